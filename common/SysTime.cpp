/*
 * Supplies wall-clock microseconds, sleeps, a millisecond tick that a test may replace, and the
 * test scaling of periods, whose divisor is read from the environment once and kept.
 */
#include "SysTime.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<uint64_t (*)()> g_tickSource{nullptr};

uint32_t TimeDivisor() {
    static const uint32_t divisor = [] {
        const char* text = std::getenv("ORV_TEST_TIME_DIVISOR");
        if (text == nullptr) return 1u;
        long value = std::strtol(text, nullptr, 10);
        // Text that is not a number gives 0, and any value outside 2..99999 leaves times unscaled;
        // 10 turns 1000 ms into 100.
        return value > 1 && value < 100000 ? static_cast<uint32_t>(value) : 1u;
    }();
    return divisor;
}
}  // namespace

int64_t MyGetSysUTime() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<int64_t>(ms) * 1000;
}

void MySleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t OrvTickMs() {
    if (auto source = g_tickSource.load()) return source();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void OrvSetTickSourceForTest(uint64_t (*source)()) { g_tickSource.store(source); }

uint32_t OrvScaledMs(uint32_t ms) {
    uint32_t scaled = ms / TimeDivisor();
    // With divisor 10, 5 ms gives 0, which is lifted to 1.
    return scaled == 0 ? 1 : scaled;
}
