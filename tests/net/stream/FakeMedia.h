#pragma once
// A stand-in for the decoder and player libraries, for the pipeline tests:
// it counts what it is handed, can hold decoding back, and checks that every
// picture and sound block it made comes back exactly once.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "stream/StreamMediaApi.h"

namespace streamtest {

struct FakeMedia {
    // Live objects and buffers.
    std::atomic<int> videoDecoders{0};
    std::atomic<int> audioDecoders{0};
    std::atomic<int> displays{0};
    std::atomic<int> audioOuts{0};
    std::atomic<int> pictures{0};  // made and not released
    std::atomic<int> sounds{0};
    // Totals.
    std::atomic<int> decoded{0};
    std::atomic<int> shown{0};
    std::atomic<int> played{0};
    std::atomic<int> badReleases{0};
    // Decoding waits while the gate is shut.
    std::mutex gateLock;
    std::condition_variable gateCv;
    bool gateOpen = true;
    std::atomic<int> waitingInDecode{0};
    std::atomic<bool> failDecoders{false};
    // No sound output can be made (a machine without a sound card).
    std::atomic<bool> noSoundCard{false};
    // Sound blocks released on a thread that decodes.
    std::atomic<int> soundsBackFromDecode{0};
    // Sees every frame handed to a decode, on the decode thread; set it
    // while no pipeline runs.
    std::function<void(const ORV_Decoder_Frame_t& frame)> onDecode;
    // The time stamps of the pictures and sound blocks the outputs took, in
    // the order they took them.
    std::mutex outputLock;
    std::vector<uint64_t> shownStamps;   // guarded by outputLock
    std::vector<uint64_t> playedStamps;  // guarded by outputLock

    void Reset();
    void ShutGate();
    void OpenGate();
    bool Balanced() const {
        return videoDecoders == 0 && audioDecoders == 0 && displays == 0 && audioOuts == 0 && pictures == 0 &&
               sounds == 0 && badReleases == 0;
    }
};

FakeMedia& Fake();
const StreamMediaApi& FakeApi();

}  // namespace streamtest
