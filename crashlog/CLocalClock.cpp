/*
 * Turns CLOCK_REALTIME seconds plus the offset saved by Init into a civil date with integer
 * arithmetic only, so Now reads no time-zone data.
 */
#include "CLocalClock.h"

#include <ctime>

void CLocalClock::Init() {
    const time_t now = time(nullptr);
    struct tm local {};
    // If localtime_r fails, the offset stays 0 and Now reports UTC.
    if (localtime_r(&now, &local) != nullptr) m_lUtcOffset = local.tm_gmtoff;
}

CivilTime CLocalClock::Now() const {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ToCivil(static_cast<int64_t>(ts.tv_sec) + m_lUtcOffset);
}

CivilTime CLocalClock::ToCivil(int64_t seconds) {
    constexpr int64_t kDay = 86400;
    int64_t days = seconds / kDay;
    int64_t rest = seconds % kDay;
    // Floors the division for times before 1970: -1 gives days -1 and rest 86399, which the steps
    // below turn into 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    // Days to proleptic Gregorian date, counting in 400-year eras from
    // 0000-03-01 so that the leap day ends each year.
    const int64_t z = days + 719468;
    // Floors z to its 400-year era of 146097 days, also for negative z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    CivilTime t;
    t.year = static_cast<int>(year);
    t.month = static_cast<int>(month);
    t.day = static_cast<int>(day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}
