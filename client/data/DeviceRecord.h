#pragma once
// One device of the client's table: where it is, how to log in, what the
// last login learnt (name, MAC, channel names, capacity) and, per pane, what
// of it is shown or transferred. Texts are GBK bytes in fixed fields, as
// the device and the device-table file have them (CGbkCodec converts at
// the GUI). The record lives in memory with natural layout;
// CDeviceRecordCodec reads and writes its 18,520-byte file form.
//
// Owned by CClientData; GUI thread only.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "ORV_Net_SDK.h"

constexpr int kDeviceCount = 16;
constexpr int kPaneCount = 16;
constexpr int kChannelNameCount = 32;
constexpr int kNameField = 32;

// An index of the device table.
constexpr bool ValidDevice(int d) { return d >= 0 && d < kDeviceCount; }

// The device's live stream in live pane i.
struct LiveEntry {
    uint32_t hRealPlay = 0;
    uint8_t byChannel = 0xFF;   // 0xFF: none
    uint8_t byTransMode = 0;    // given back to the start request on reopening
    uint8_t byStream = 1;       // 0 main, 1 sub
    uint8_t bRecording = 0;     // a local recording of this stream runs
    QString strRecordFile;      // the file it was started in; not stored in the file

    void Reset() { *this = LiveEntry(); }
};

// The device's remote playback in playback pane i.
struct PlayBackEntry {
    uint8_t byChannel = 0;
    uint32_t hPlayBack = 0;
    int32_t nState = 3;           // 1 playing, 3 idle, 10 stepping
    QPointer<QWidget> hPaneWnd;   // the pane it plays in; not stored in the file
    int32_t nSpeed = 0;           // speed index
    uint8_t byFlag = 1;           // the playback bar's pane byte

    void Reset() { *this = PlayBackEntry(); }
};

// A download slot: only ever reset (the download dialog tracks downloads).
struct DownloadEntry {
    uint32_t hDownload = 0;
    uint8_t byRes = 0;
    int32_t iRes[6] = {};
    char szPath[1024] = {};
};

struct DeviceRecord {
    uint32_t dwLoginHandle = 0;  // 0: logged out
    char szDevName[kNameField] = {};  // the slot is in use when it is not empty
    char szIP[18] = {};
    uint16_t wPort = 0;
    char szMAC[18] = {};
    char szUserName[kNameField] = {};
    char szPassword[kNameField] = {};  // held only from typing until the login succeeded
    char szReserved[18] = {};          // only ever written empty
    char szChannelName[kChannelNameCount][kNameField] = {};
    uint8_t bManualAlarm = 0;
    uint8_t bArmed = 1;
    ORV_Net_DevCapacity_t stCapacity = {};
    LiveEntry stLive[kPaneCount];
    PlayBackEntry stPlayBack[kPaneCount];
    DownloadEntry stDownload[kPaneCount];

    // A new record: channel names Channel01..Channel32, all else reset.
    DeviceRecord();

    bool IsUsed() const { return szDevName[0] != '\0'; }

    // Logged out with nothing shown: playbacks and downloads the record
    // still holds are stopped, the entries reset, the password wiped. Name,
    // address, port, MAC, user, channel names and capacity stay.
    void ResetRuntime();
    // The same for a record read from a file: its handles belong to no
    // session of this process, so nothing is stopped, only cleared.
    void ClearRuntime();
    // Every text field ends within its field.
    void TerminateTexts();
};

// The device's number of channels: the sum of the capacity record's two
// channel counts (its bytes 63 and 69, which the structure leaves reserved).
int DeviceChannelCount(const DeviceRecord& dev);
// Copies at most maxChars bytes of a device text (GBK, up to its NUL, within
// srcSize) into a field, never cutting a character in two, always
// terminated and zero-filled behind (CGbkCodec::CopyField).
void CopyTextField(char* dst, size_t dstSize, const void* src, size_t srcSize, size_t maxChars);
// Overwrites memory with zeros in a way the compiler cannot drop.
void SecureZero(void* p, size_t n);
