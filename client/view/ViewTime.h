#pragma once
// Times of the viewing windows: device date-time records read as local
// time (daylight saving as the zone has it), 64-bit throughout. A record
// that is year 0, lies before 1970 or names no real moment (month 13, day
// 0, hour 24...) is "no time": nothing starts or moves to it (a playback
// position read before the first frame may be all zero).
#include <QDate>
#include <QTime>
#include <cstdint>
#include <optional>

#include "ORV_Net_SDK.h"

// Seconds since 1970-01-01 00:00 UTC of a local date-time; nothing for no
// time.
std::optional<int64_t> DevTimeToTime64(const QVMX_Time_t& t);
inline bool IsNoTime(const QVMX_Time_t& t) { return !DevTimeToTime64(t).has_value(); }

// The device date-time record of a date and a time picked in a dialog.
QVMX_Time_t DevTimeOf(const QDate& date, const QTime& time);
