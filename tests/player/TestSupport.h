#pragma once
// Shared pieces of the threaded player tests: the offscreen application,
// an event pump, and pools of heap-allocated pictures and sound blocks that
// check every record comes back exactly once.
#include <QApplication>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ORV_Player_SDK.h"

QApplication& TestApp();
// Runs the GUI thread's events (deferred deletions included) for ms.
void PumpEvents(int ms);
// Polls cond every few ms (pumping events when asked) until it holds or
// timeoutMs passes.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs, bool pump = true);
// The debug log lines written while run runs.
std::vector<std::string> CaptureLog(const std::function<void()>& run);

class PicturePool {
public:
    // A picture of uniform colour with heap planes (strides wider than rows).
    ORV_Decoder_YUVFrame_t Make(int32_t w, int32_t h, uint8_t y, uint8_t u, uint8_t v, uint64_t timeStamp = 0);
    // The release callback: frees the planes, zeroes the record and notes a
    // second or unknown hand-back.
    static void Release(ORV_Decoder_YUVFrame_t* picture, void* user);
    // A picture the player refused stays the caller's.
    void FreeRefused(ORV_Decoder_YUVFrame_t& picture);

    size_t Outstanding();
    size_t Released();
    size_t BadReleases();

private:
    void Forget(ORV_Decoder_YUVFrame_t& picture, bool viaCallback);

    std::mutex m_lock;
    std::set<uint8_t*> m_live;  // guarded by m_lock
    size_t m_released = 0;
    size_t m_bad = 0;
};

class BlockPool {
public:
    ORV_Decoder_PCMFrame_t Make(int32_t channels, int32_t rate, int32_t bytes, uint8_t seed, uint64_t timeStamp = 0);
    static void Release(ORV_Decoder_PCMFrame_t* block, void* user);
    void FreeRefused(ORV_Decoder_PCMFrame_t& block);

    size_t Outstanding();
    size_t Released();
    size_t BadReleases();

private:
    void Forget(ORV_Decoder_PCMFrame_t& block, bool viaCallback);

    std::mutex m_lock;
    std::set<uint8_t*> m_live;  // guarded by m_lock
    size_t m_released = 0;
    size_t m_bad = 0;
};
