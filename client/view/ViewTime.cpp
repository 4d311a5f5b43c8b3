#include "ViewTime.h"

#include <ctime>

std::optional<int64_t> DevTimeToTime64(const QVMX_Time_t& t) {
    if (t.wYear < 1970 || t.byMonth < 1 || t.byMonth > 12 || t.byDay < 1 || t.byDay > 31 || t.byHour > 23 ||
        t.byMinute > 59 || t.bySecond > 59)
        return std::nullopt;
    tm local{};
    local.tm_year = t.wYear - 1900;
    local.tm_mon = t.byMonth - 1;
    local.tm_mday = t.byDay;
    local.tm_hour = t.byHour;
    local.tm_min = t.byMinute;
    local.tm_sec = t.bySecond;
    // 0 would put summer times an hour off: the zone decides.
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    // mktime moves a day past the month's end into the next month: that
    // record named no real day.
    if (when == static_cast<time_t>(-1) || local.tm_mday != t.byDay || when < 0) return std::nullopt;
    return static_cast<int64_t>(when);
}

QVMX_Time_t DevTimeOf(const QDate& date, const QTime& time) {
    QVMX_Time_t t{};
    t.wYear = static_cast<uint16_t>(date.year());
    t.byMonth = static_cast<uint8_t>(date.month());
    t.byDay = static_cast<uint8_t>(date.day());
    t.byHour = static_cast<uint8_t>(time.hour());
    t.byMinute = static_cast<uint8_t>(time.minute());
    t.bySecond = static_cast<uint8_t>(time.second());
    return t;
}
