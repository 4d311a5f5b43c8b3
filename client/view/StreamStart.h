#pragma once
// What a live view or playback started without waiting for the device
// shows meanwhile. The device answers such a start on the stream's own
// connection, later; the library tells a refusal only through the stream's
// state (ORV_Net_RealPlayIsHaveVideo fails with the device's result as the
// last error), a picture only through the draw callback (a new display
// counts as showing video for its first moments), and nothing at all when
// the device stays silent: a stream that has shown nothing once the
// library's own wait for an answer is over is taken for a device that did
// not answer (one that answered and sends no picture within that time is
// taken so too). GUI thread.
#include <cstdint>

#include "ORV_Net_SDK.h"

// The start request of live views and playbacks: no wait for the answer.
constexpr uint8_t kStartWithoutWaiting = 0;

// How long the library waits for the answer to a start (its answer wait).
constexpr uint32_t kStreamAnswerWaitMs = 5200;

struct StreamStart {
    enum class State { Waiting, Showing, Refused };
    State eState = State::Waiting;
    uint32_t dwError = 0;  // Refused: the device's result (170: it closed the connection unanswered)
};

// bPictureDrawn: the stream's draw callback has seen a picture. Waiting
// also for a handle that is no longer there: whoever ended it says so.
StreamStart StreamStartState(uint32_t hPlay, bool bPictureDrawn);
