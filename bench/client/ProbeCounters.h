#pragma once
// What the probe preloaded into ORVClient counts, in a file that it and
// bench_client both map. Shown pictures are counted when their display
// hands them back: it does so once the next picture has replaced them on
// the screen.
#include <atomic>
#include <cstdint>

struct ProbeCounters {
    std::atomic<uint64_t> decoded{0};    // pictures out of the video decoders
    std::atomic<uint64_t> sound{0};      // sound blocks out of the audio decoders
    std::atomic<uint64_t> refused{0};    // pictures the displays refused
    std::atomic<uint64_t> shown{0};      // pictures handed back by the displays
    std::atomic<uint64_t> shownMain{0};  // of those, the main stream's (704 wide)
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// The main stream's picture width (704x576, D1).
constexpr int32_t kMainStreamWidth = 704;
