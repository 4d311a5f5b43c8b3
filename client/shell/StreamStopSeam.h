#pragma once
// The stops of live and playback streams, and the B-frame default of the
// decoders. The network library does not export its stream pipeline yet:
// until it does, these do nothing and report that nothing was done. Every caller in the client goes through
// here, so that taking the exports in is a change of this pair of files.
#include <cstdint>

bool StreamRealPlayStop(uint32_t hRealPlay);
bool StreamPlayBackStop(uint32_t hPlayBack);
// The network library's default for every new video decoder: drop B-frames.
bool StreamBFrameThrow(uint32_t hRealPlay, bool bThrow);
