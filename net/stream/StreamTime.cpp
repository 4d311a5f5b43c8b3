/*
 * Converts a microsecond time stamp to the local calendar date and time in a QVMX_Time_t, dropping
 * everything below a second.
 */
#include "stream/StreamTime.h"

#include <ctime>

#include "CDebugLog.h"

bool MyMKSysUTime(uint64_t microseconds, QVMX_Time_t* out) {
    if (out == nullptr) return false;
    const uint64_t seconds = microseconds / 1000000;
    const auto t = static_cast<time_t>(seconds);
    tm local{};
    // Rejects seconds that do not survive the cast to time_t, a failed local conversion, and years
    // too large for the 16-bit wYear.
    if (static_cast<uint64_t>(t) != seconds || localtime_r(&t, &local) == nullptr || local.tm_year + 1900 > 65535) {
        g_DebugLog.Trace("[ERROR]MyMKSysUTime(%llu) return false\n", static_cast<unsigned long long>(microseconds));
        return false;
    }
    out->wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out->byMonth = static_cast<uint8_t>(local.tm_mon + 1);
    out->byDay = static_cast<uint8_t>(local.tm_mday);
    out->byHour = static_cast<uint8_t>(local.tm_hour);
    out->byMinute = static_cast<uint8_t>(local.tm_min);
    out->bySecond = static_cast<uint8_t>(local.tm_sec);
    // Example: 1500000 µs gives second 1 after 1970 and dwMillisec 0.
    out->dwMillisec = 0;
    return true;
}
