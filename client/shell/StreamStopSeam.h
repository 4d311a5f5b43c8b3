#pragma once
// The stops of live and playback streams. The network library does not
// export its stream pipeline yet: until it does, these two do nothing and
// report that nothing was stopped. Every caller in the client goes through
// here, so that taking the exports in is a change of this pair of files.
#include <cstdint>

bool StreamRealPlayStop(uint32_t hRealPlay);
bool StreamPlayBackStop(uint32_t hPlayBack);
