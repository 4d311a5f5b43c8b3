#pragma once
// The entries of one device-log search packet. Pure: never reads beyond the
// packet's data, whatever the entries' own lengths say.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ORV_Net_SDK.h"

static_assert(sizeof(QVMX_Time_t) == 12);
static_assert(sizeof(ORV_Net_LogSearchCond_t) == 28);
static_assert(sizeof(QVMX_Log_t) == 337);

constexpr size_t kLogFixedLen = 81;   // the entry up to its text
constexpr size_t kLogEntryMinLen = 85;  // fixed part and the text length

// Appends the packet's entries to out. An entry whose text length is 256 or
// more, or whose text runs past the data, ends the packet; the entries
// before it stay. False only for null arguments or an empty packet.
bool ParseLogList(std::vector<QVMX_Log_t>* out, const uint8_t* data, int len);
