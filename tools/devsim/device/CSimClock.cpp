/*
 * Keeps a device date-and-time record together with the steady-clock instant it was set, and
 * derives each read by advancing the record by the whole seconds elapsed since then. SetRunning
 * folds the elapsed time into the stored record before switching, so stopping freezes the current
 * reading and restarting runs on from it. Advance converts the record to seconds since the civil
 * epoch, adds, and converts back.
 */
#include "CSimClock.h"

namespace devsim {

namespace {
constexpr size_t kRecord = 12;
constexpr size_t kYearAt = 0, kMonthAt = 2, kDayAt = 3, kHourAt = 5, kMinuteAt = 6, kSecondAt = 7;
constexpr int64_t kSecondsPerDay = 86400;
}  // namespace

void CSimClock::Set(const std::vector<uint8_t>& record, Clock::time_point now) {
    m_record = record;
    m_setAt = now;
}

std::vector<uint8_t> CSimClock::Read(Clock::time_point now) const {
    // A stopped clock, or a read at or before the set instant, answers the record as set.
    if (!m_bRunning || now <= m_setAt) return m_record;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_setAt).count();
    // Elapsed time is truncated to whole seconds; a record Advance rejects is answered unchanged.
    return Advance(m_record, elapsed).value_or(m_record);
}

void CSimClock::SetRunning(bool on, Clock::time_point now) {
    if (on == m_bRunning) return;
    m_record = Read(now);
    m_setAt = now;
    m_bRunning = on;
}

std::optional<std::vector<uint8_t>> CSimClock::Advance(const std::vector<uint8_t>& record, int64_t seconds) {
    using namespace std::chrono;
    if (record.size() != kRecord) return std::nullopt;
    const year_month_day date{year{record[kYearAt] | record[kYearAt + 1] << 8}, month{record[kMonthAt]},
                              day{record[kDayAt]}};
    const int hour = record[kHourAt], minute = record[kMinuteAt], second = record[kSecondAt];
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    const int64_t at = sys_days{date}.time_since_epoch().count() * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    const int64_t then = at + seconds;
    // Division truncates toward zero, so a negative remainder is moved into the previous day: then
    // = -1 gives days 0 and within -1, corrected to days -1 and within 86399, which is 23:59:59.
    int64_t days = then / kSecondsPerDay, within = then % kSecondsPerDay;
    if (within < 0) {
        within += kSecondsPerDay;
        --days;
    }
    const year_month_day next{sys_days{std::chrono::days{days}}};
    const int nextYear = static_cast<int>(next.year());
    // The year must fit the record's two-byte field.
    if (nextYear < 0 || nextYear > 0xFFFF) return std::nullopt;

    std::vector<uint8_t> out = record;
    out[kYearAt] = static_cast<uint8_t>(nextYear);
    out[kYearAt + 1] = static_cast<uint8_t>(nextYear >> 8);
    out[kMonthAt] = static_cast<uint8_t>(static_cast<unsigned>(next.month()));
    out[kDayAt] = static_cast<uint8_t>(static_cast<unsigned>(next.day()));
    out[kHourAt] = static_cast<uint8_t>(within / 3600);
    out[kMinuteAt] = static_cast<uint8_t>(within / 60 % 60);
    out[kSecondAt] = static_cast<uint8_t>(within % 60);
    return out;
}

}  // namespace devsim
