#pragma once
// The recorder's clock: the date and time last set (by the device's owner,
// or by a client's system-time write) runs on from that moment with the
// monotonic clock, in whole seconds, as a device's clock does. The record
// is the device's 12-byte date and time (u16 year, u8 month, day, a byte
// the device does not use, hour, minute, second, u32 it does not use
// either); the unused bytes are kept as set. A record that names no valid
// date and time (a fixture's bytes) is answered as set: such a clock has
// nothing to run from. Not locked: the device state's lock guards it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace devsim {

class CSimClock {
public:
    using Clock = std::chrono::steady_clock;

    void Set(const std::vector<uint8_t>& record, Clock::time_point now = Clock::now());
    // The record as the clock reads at `now`.
    std::vector<uint8_t> Read(Clock::time_point now = Clock::now()) const;
    // Off: the clock stops at what it reads now (a test that reads back
    // what it set); on: it runs on from there.
    void SetRunning(bool on, Clock::time_point now = Clock::now());

    // The record `seconds` later, its unused bytes as they are; nullopt when
    // it names no valid date and time.
    static std::optional<std::vector<uint8_t>> Advance(const std::vector<uint8_t>& record, int64_t seconds);

private:
    std::vector<uint8_t> m_record;
    Clock::time_point m_setAt{};
    bool m_bRunning = true;
};

}  // namespace devsim
