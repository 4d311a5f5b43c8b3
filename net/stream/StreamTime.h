#pragma once
// Frame time stamps as device dates.
#include <cstdint>

#include "ORV_Net_SDK.h"

// Local date and time of a time stamp in microseconds since 1970 (64-bit
// seconds: no end in 2038). Byte 4 of out is left as it was, its last four
// bytes become 0. False (logged) when the time cannot be converted.
bool MyMKSysUTime(uint64_t microseconds, QVMX_Time_t* out);
