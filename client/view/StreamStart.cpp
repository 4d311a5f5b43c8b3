#include "StreamStart.h"

#include "NetGate.h"

StreamStart StreamStartState(uint32_t hPlay, bool bPictureDrawn) {
    if (bPictureDrawn) return {StreamStart::State::Showing, 0};
    // A call that succeeds leaves the last error as it was: a code that no
    // refusal has goes first (a look-up without its out-records gives 163),
    // so that what the state call leaves tells a refusal from a stream that
    // shows nothing yet.
    NetCall<ORV_Net_HandleInfoGet>(hPlay, nullptr, nullptr, nullptr);
    if (NetCall<ORV_Net_RealPlayIsHaveVideo>(hPlay)) return {};
    const uint32_t dwError = NetCall<ORV_Net_LastErrorGet>();
    switch (dwError) {
        case NET_ERR_ILLEGAL_PARAM:  // nothing shown yet (or no display)
        case NET_ERR_UNINIT:
        case NET_ERR_NOT_LOGIN:
        case NET_ERR_NO_HANDLE:
            return {};
        default: return {StreamStart::State::Refused, dwError};
    }
}
