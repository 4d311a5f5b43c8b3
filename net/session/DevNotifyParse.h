#pragma once
// Turns one message that a device pushed on the message connection into the
// event record of the notify callback. Pure: reads only the size bytes
// given, whatever the message's own lengths say.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ORV_Net_SDK.h"

static_assert(sizeof(ORV_Net_DevNotify_t) == 4110);

// Maps the stream connection named in a playback-end event to the playback
// handle that uses it (0 when none).
using PlaybackBySocketFn = std::function<uint32_t(uint32_t socketValue)>;

// Fills *out (zeroed first) for the session named by loginHandle.
void ParseDevNotify(const uint8_t* message, size_t size, uint32_t loginHandle, const PlaybackBySocketFn& playback,
                    ORV_Net_DevNotify_t* out);
