/*
 * Converts a DeviceRecord to and from the fixed packed layout in CDeviceRecordCodec.h, one field
 * at a time through CByteWriter and CByteReader, and tests whether raw bytes look like a record
 * the client wrote. The static_asserts tie the offset constants to the field sizes, so resizing a
 * field without moving kOffLive, kOffPlayBack, kOffDownload and kRecordSize stops the build.
 * Encode and Decode must visit the same fields in the same order and widths. HoldsText keeps its
 * own copy of the text offsets.
 */
#include "CDeviceRecordCodec.h"

#include "CByteReader.h"
#include "CByteWriter.h"

static_assert(sizeof(ORV_Net_DevCapacity_t) == 74, "capacity record as the device sends it");
// The sum runs handle, name, IP, port, MAC, user, password, reserved, 32 channel names of 32
// bytes, the two flag bytes and the 74-byte capacity, giving 1256.
static_assert(4 + 32 + 18 + 2 + 18 + 32 + 32 + 18 + 32 * 32 + 1 + 1 + 74 == CDeviceRecordCodec::kOffLive);
static_assert(CDeviceRecordCodec::kOffLive + 16 * 8 == CDeviceRecordCodec::kOffPlayBack);
static_assert(CDeviceRecordCodec::kOffPlayBack + 16 * 18 == CDeviceRecordCodec::kOffDownload);
// 1672 + 16 × 1053 = 18520, and 16 records of that size make the 296,320-byte file.
static_assert(CDeviceRecordCodec::kOffDownload + 16 * 1053 == CDeviceRecordCodec::kRecordSize);
static_assert(CDeviceRecordCodec::kFileSize == 296320);

// Appends and never clears out, so calls in slot order build the whole file; the reserve avoids
// regrowth while one record is added.
void CDeviceRecordCodec::Encode(const DeviceRecord& r, std::vector<uint8_t>& out) {
    out.reserve(out.size() + kRecordSize);
    CByteWriter w(out);
    w.U32(r.dwLoginHandle);
    w.Bytes(r.szDevName, sizeof(r.szDevName));
    w.Bytes(r.szIP, sizeof(r.szIP));
    w.U16(r.wPort);
    w.Bytes(r.szMAC, sizeof(r.szMAC));
    w.Bytes(r.szUserName, sizeof(r.szUserName));
    w.Bytes(r.szPassword, sizeof(r.szPassword));
    w.Bytes(r.szReserved, sizeof(r.szReserved));
    w.Bytes(r.szChannelName, sizeof(r.szChannelName));
    w.U8(r.bManualAlarm);
    w.U8(r.bArmed);
    // The capacity struct is copied as raw bytes, so its in-memory size must stay 74, which the
    // static_assert above enforces.
    w.Bytes(&r.stCapacity, sizeof(r.stCapacity));
    for (const LiveEntry& e : r.stLive) {
        w.U32(e.hRealPlay);
        w.U8(e.byChannel);
        w.U8(e.byTransMode);
        w.U8(e.byStream);
        w.U8(e.bRecording);
    }
    for (const PlayBackEntry& e : r.stPlayBack) {
        w.U8(e.byChannel);
        w.U32(e.hPlayBack);
        w.I32(e.nState);
        // A zero stands where the window handle sits, so each playback entry stays 18 bytes wide.
        w.U32(0);  // pane window
        w.I32(e.nSpeed);
        w.U8(e.byFlag);
    }
    for (const DownloadEntry& e : r.stDownload) {
        w.U32(e.hDownload);
        w.U8(e.byRes);
        for (int32_t v : e.iRes) w.I32(v);
        w.Bytes(e.szPath, sizeof(e.szPath));
    }
}

bool CDeviceRecordCodec::Decode(CByteReader& rd, DeviceRecord& r) {
    // Checking the whole record up front means a short input changes nothing in r; a reader
    // failure found later still shows through rd.Ok().
    if (rd.Remaining() < kRecordSize) return false;
    r.dwLoginHandle = rd.U32();
    rd.Bytes(r.szDevName, sizeof(r.szDevName));
    rd.Bytes(r.szIP, sizeof(r.szIP));
    r.wPort = rd.U16();
    rd.Bytes(r.szMAC, sizeof(r.szMAC));
    rd.Bytes(r.szUserName, sizeof(r.szUserName));
    rd.Bytes(r.szPassword, sizeof(r.szPassword));
    rd.Bytes(r.szReserved, sizeof(r.szReserved));
    rd.Bytes(r.szChannelName, sizeof(r.szChannelName));
    r.bManualAlarm = rd.U8();
    r.bArmed = rd.U8();
    rd.Bytes(&r.stCapacity, sizeof(r.stCapacity));
    for (LiveEntry& e : r.stLive) {
        e.hRealPlay = rd.U32();
        e.byChannel = rd.U8();
        e.byTransMode = rd.U8();
        e.byStream = rd.U8();
        e.bRecording = rd.U8();
    }
    for (PlayBackEntry& e : r.stPlayBack) {
        e.byChannel = rd.U8();
        e.hPlayBack = rd.U32();
        e.nState = rd.I32();
        rd.Skip(4);  // pane window
        // The window field is skipped in the file and reset to null here.
        e.hPaneWnd = nullptr;
        e.nSpeed = rd.I32();
        e.byFlag = rd.U8();
    }
    for (DownloadEntry& e : r.stDownload) {
        e.hDownload = rd.U32();
        e.byRes = rd.U8();
        for (int32_t& v : e.iRes) v = rd.I32();
        rd.Bytes(e.szPath, sizeof(e.szPath));
    }
    return rd.Ok();
}

namespace {
// A text of a fixed field: up to its terminator, or the whole field.
bool IsText(const uint8_t* p, size_t size) {
    // Stops at the first NUL, so bytes after a terminator are never checked; a field with no
    // terminator is checked whole, and an empty field passes. Bytes 0x80 and above count as text.
    for (size_t i = 0; i < size && p[i] != 0; ++i)
        if (p[i] < 0x20 || p[i] == 0x7F) return false;
    return true;
}
}  // namespace

bool CDeviceRecordCodec::HoldsText(const uint8_t* p) {
    // These offsets match the header table; the password at 106 and the reserved field at 138 are
    // not checked.
    constexpr size_t kOffName = 4, kOffIP = 36, kOffMAC = 56, kOffUser = 74, kOffChannels = 156;
    constexpr size_t kName = kNameField, kAddress = 18;
    if (!IsText(p + kOffName, kName) || !IsText(p + kOffIP, kAddress) || !IsText(p + kOffMAC, kAddress) ||
        !IsText(p + kOffUser, kName))
        return false;
    for (size_t k = 0; k < kChannelNameCount; ++k)
        if (!IsText(p + kOffChannels + k * kName, kName)) return false;
    return true;
}
