#pragma once
// Local wall-clock time that a signal handler may read: the UTC offset is
// taken once when the library loads (localtime_r is not async-signal-safe),
// and the date is computed from CLOCK_REALTIME with integer arithmetic. A
// daylight-saving change after load is therefore not followed.
#include <cstdint>

struct CivilTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class CLocalClock {
public:
    // Takes the current UTC offset of the local time zone. Call outside
    // signal handlers.
    void Init();
    // The local time now. Async-signal-safe.
    CivilTime Now() const;

    // Seconds since 1970-01-01 00:00:00 (may be negative) to a date and time.
    static CivilTime ToCivil(int64_t seconds);

private:
    long m_lUtcOffset = 0;  // seconds east of UTC; written by Init only
};
