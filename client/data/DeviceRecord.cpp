/*
 * Implements the record's resets and text termination, plus the zeroing and GBK field-copy
 * helpers. ResetRuntime stops this process's playbacks and downloads before ClearEntries zeroes
 * their handles, while ClearRuntime only zeroes them.
 */
#include "DeviceRecord.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "CGbkCodec.h"
#include "StreamStops.h"

namespace {

template <size_t N>
void Terminate(char (&field)[N]) {
    // Forces the last byte to NUL, so a field read full from a file still ends within it.
    field[N - 1] = '\0';
}

// A name an earlier cut left with half a character at its end loses that
// half.
template <size_t N>
void TerminateName(char (&field)[N]) {
    // CopyField reads the old bytes from this copy while it refills the field, keeping at most N -
    // 1 bytes so the NUL fits.
    char copy[N];
    std::memcpy(copy, field, N);
    CGbkCodec::CopyField(field, N, copy, N, N - 1);
}

void ClearEntries(DeviceRecord& r) {
    r.dwLoginHandle = 0;
    r.bManualAlarm = 0;
    // Armed is the reset state, the same as the field's default.
    r.bArmed = 1;
    for (LiveEntry& live : r.stLive) live.Reset();
    for (PlayBackEntry& play : r.stPlayBack) play.Reset();
    for (DownloadEntry& down : r.stDownload) down = DownloadEntry();
    // Every reset wipes the password as well.
    SecureZero(r.szPassword, sizeof(r.szPassword));
}

}  // namespace

void SecureZero(void* p, size_t n) {
    // Stores through a volatile pointer are observable, so the zeroing loop is not removed.
    volatile auto* bytes = static_cast<volatile unsigned char*>(p);
    while (n-- > 0) *bytes++ = 0;
}

void CopyTextField(char* dst, size_t dstSize, const void* src, size_t srcSize, size_t maxChars) {
    CGbkCodec::CopyField(dst, dstSize, src, srcSize, maxChars);
}

DeviceRecord::DeviceRecord() {
    for (int i = 0; i < kChannelNameCount; ++i)
        std::snprintf(szChannelName[i], kNameField, "Channel%02d", i + 1);
}

void DeviceRecord::ResetRuntime() {
    // On device tasks: the window waits for no device's acknowledgement.
    for (PlayBackEntry& play : stPlayBack) StopStreamLater(play.hPlayBack, true);
    // The handles must be stopped before ClearEntries zeroes them; in the reverse order they would
    // be lost.
    for (DownloadEntry& down : stDownload) StopDownloadLater(down.hDownload);
    ClearEntries(*this);
}

void DeviceRecord::ClearRuntime() { ClearEntries(*this); }

void DeviceRecord::TerminateTexts() {
    TerminateName(szDevName);
    Terminate(szIP);
    Terminate(szMAC);
    Terminate(szUserName);
    Terminate(szPassword);
    Terminate(szReserved);
    for (auto& name : szChannelName) TerminateName(name);
    Terminate(stCapacity.szSerial);
}

int DeviceChannelCount(const DeviceRecord& dev) {
    // The asserts pin the layout the offsets rely on: byte 63 is byRes2[6] and byte 69 is
    // byRes2[12].
    static_assert(sizeof(ORV_Net_DevCapacity_t) == 74 && offsetof(ORV_Net_DevCapacity_t, byRes2) == 57);
    return dev.stCapacity.byRes2[63 - 57] + dev.stCapacity.byRes2[69 - 57];
}
