#pragma once
// Clocks of the suite.
#include <cstdint>

// Wall-clock time in microseconds since 1970-01-01 UTC, millisecond resolution
// (always a multiple of 1000).
int64_t MyGetSysUTime();

void MySleep(uint32_t ms);

// Millisecond tick from the monotonic clock, 64 bits wide so that it never
// wraps. Tests may inject their own source.
uint64_t OrvTickMs();
void OrvSetTickSourceForTest(uint64_t (*source)());

// Periods and time-outs that make tests slow (heartbeat, sweep, discovery
// ageing, upgrade waits) go through this: divided by ORV_TEST_TIME_DIVISOR
// when that variable is set to an integer above 1, unchanged otherwise.
// Never below 1 ms.
uint32_t OrvScaledMs(uint32_t ms);
