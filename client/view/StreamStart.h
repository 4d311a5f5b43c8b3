#pragma once
// What a live view or playback started without waiting for the device
// shows meanwhile. The device answers such a start on the stream's own
// connection, later; the library tells what came of it through the
// stream's state: ORV_Net_RealPlayIsHaveVideo fails with the device's
// result as the last error on a refusal, and with a receive time-out (173)
// once its wait for the answer is over unanswered. A picture is told by the
// draw callback (a new display counts as showing video for its first
// moments). A start the device accepted waits for its first picture however
// long that takes: the client keeps no clock of its own. GUI thread.
#include <cstdint>

#include "ORV_Net_SDK.h"

// The start request of live views and playbacks: no wait for the answer.
constexpr uint8_t kStartWithoutWaiting = 0;

struct StreamStart {
    enum class State { Waiting, Showing, Refused };
    State eState = State::Waiting;
    uint32_t dwError = 0;  // Refused: why (the device's result; 170: it closed the connection, 173: no answer)
};

// bPictureDrawn: the stream's draw callback has seen a picture. Waiting
// also for a handle that is no longer there: whoever ended it says so.
StreamStart StreamStartState(uint32_t hPlay, bool bPictureDrawn);
