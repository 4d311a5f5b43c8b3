/*
 * Keeps the per-device record's runtime state resettable and its text fields terminated.
 * ResetRuntime stops any playback and download handle still open in the SDK before ClearEntries
 * zeros the handles, entries and password. ClearRuntime clears them without stopping anything.
 * CopyTextField and Terminate keep every char field ending in a NUL.
 */
#include "DeviceRecord.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

template <size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

void ClearEntries(DeviceRecord& r) {
    r.dwLoginHandle = 0;
    r.bManualAlarm = 0;
    // After a clear the device counts as armed and its manual alarm as off.
    r.bArmed = 1;
    for (LiveEntry& live : r.stLive) live.Reset();
    for (PlayBackEntry& play : r.stPlayBack) play.Reset();
    for (DownloadEntry& down : r.stDownload) down = DownloadEntry();
    SecureZero(r.szPassword, sizeof(r.szPassword));
}

}  // namespace

void SecureZero(void* p, size_t n) {
    // The writes go through a volatile pointer so the compiler cannot drop them as dead stores.
    volatile auto* bytes = static_cast<volatile unsigned char*>(p);
    while (n-- > 0) *bytes++ = 0;
}

void CopyTextField(char* dst, size_t dstSize, const void* src, size_t srcSize, size_t maxChars) {
    if (dst == nullptr || dstSize == 0) return;
    // The destination is zeroed first, so it is all NULs when src is null or empty, and the copy
    // below is always terminated.
    std::memset(dst, 0, dstSize);
    if (src == nullptr) return;
    // strnlen stops at srcSize, so a source without a NUL is not read past its size.
    size_t n = strnlen(static_cast<const char*>(src), srcSize);
    if (n > maxChars) n = maxChars;
    // For example, with dstSize 32, maxChars 40 and a 50-byte source, 31 bytes are copied and the
    // last byte stays 0.
    if (n > dstSize - 1) n = dstSize - 1;
    std::memcpy(dst, src, n);
}

DeviceRecord::DeviceRecord() {
    for (int i = 0; i < kChannelNameCount; ++i)
        std::snprintf(szChannelName[i], kNameField, "Channel%02d", i + 1);
}

void DeviceRecord::ResetRuntime() {
    for (PlayBackEntry& play : stPlayBack)
        if (play.hPlayBack != 0) ORV_Net_PlayBackStop(play.hPlayBack);
    for (DownloadEntry& down : stDownload)
        if (down.hDownload != 0) ORV_Net_RecDownloadStop(down.hDownload);
    ClearEntries(*this);
}

void DeviceRecord::ClearRuntime() { ClearEntries(*this); }

void DeviceRecord::TerminateTexts() {
    Terminate(szDevName);
    Terminate(szIP);
    Terminate(szMAC);
    Terminate(szUserName);
    Terminate(szPassword);
    Terminate(szReserved);
    for (auto& name : szChannelName) Terminate(name);
    Terminate(stCapacity.szSerial);
}

int DeviceChannelCount(const DeviceRecord& dev) {
    static_assert(sizeof(ORV_Net_DevCapacity_t) == 74 && offsetof(ORV_Net_DevCapacity_t, byRes2) == 57);
    // The sum of bytes 63 and 69 of the capacity record. The static_assert stops the build if the
    // struct's size or byRes2's offset moves, since the indexes 6 and 12 depend on both.
    return dev.stCapacity.byRes2[63 - 57] + dev.stCapacity.byRes2[69 - 57];
}
