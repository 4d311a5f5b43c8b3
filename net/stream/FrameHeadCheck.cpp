/*
 * Checks the frame header bytes of device streams. A header is 00 00 01 followed by a type byte
 * from QVMX_FRAME_P to QVMX_FRAME_AUDIO; the other tests narrow that type or map it to the SDK's
 * frame kinds. ParseAudioAttr splits the audio format byte into rate, width and channels.
 */
#include "stream/FrameHeadCheck.h"

#include "ORV_Net_SDK.h"

namespace {

// Reads only p[0] to p[2], and rejects null before any read.
bool HasStartCode(const uint8_t* p) { return p != nullptr && p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

bool IsFrameHead(const uint8_t* p) { return HasStartCode(p) && p[3] >= QVMX_FRAME_P && p[3] <= QVMX_FRAME_AUDIO; }

bool IsKeyOrAudioFrame(const uint8_t* p, bool videoOnly) {
    if (!IsFrameHead(p)) return false;
    return p[3] == QVMX_FRAME_I || (!videoOnly && p[3] == QVMX_FRAME_AUDIO);
}

bool IsAudioFrame(const uint8_t* p) { return HasStartCode(p) && p[3] == QVMX_FRAME_AUDIO; }

uint32_t GetFrameKind(const uint8_t* p) {
    if (!IsFrameHead(p)) return 0;
    switch (p[3]) {
        case QVMX_FRAME_I: return NET_FRAME_I;
        case QVMX_FRAME_B: return NET_FRAME_B;
        case QVMX_FRAME_AUDIO: return NET_FRAME_AUDIO;
        default: return NET_FRAME_P;  // A0 and A3
    }
}

bool IsSyncStart(const uint8_t* p) { return IsFrameHead(p) && p[3] != QVMX_FRAME_A3; }

bool ParseAudioAttr(uint8_t attr, uint32_t* rate, uint32_t* bits, uint32_t* channels) {
    static constexpr uint32_t kRates[] = {0, 8000, 16000, 24000, 32000, 44100, 48000};
    const uint32_t rateIndex = attr & QVMX_AUDIOATTR_RATE_MASK;
    const uint32_t width = (attr >> QVMX_AUDIOATTR_BITS_SHIFT) & QVMX_AUDIOATTR_BITS_MASK;
    const uint32_t chan = (attr >> QVMX_AUDIOATTR_CHAN_SHIFT) & QVMX_AUDIOATTR_CHAN_MASK;
    // Every part is checked before any output is written, so a false result leaves the outputs
    // untouched. For example, rate index 2 and width 2 give 16000 Hz and 16 bits.
    if (rateIndex < 1 || rateIndex > 6 || width == 0 || chan == 0 || chan == 3) return false;
    if (rate != nullptr) *rate = kRates[rateIndex];
    if (bits != nullptr) *bits = width * 8;
    if (channels != nullptr) *channels = chan;
    return true;
}
