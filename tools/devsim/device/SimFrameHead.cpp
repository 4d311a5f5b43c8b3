/*
 * Builds, serialises and parses the 44-byte frame header of the simulated media stream. OfClip
 * fills the fields known from the clip and the frame type, and the caller then sets the number,
 * length and time stamp. Encode writes the fields in fixed order, with reserved runs as zeros.
 * Decode reads them back in the same order, so the two must change together.
 */
#include "SimFrameHead.h"

#include <algorithm>
#include <vector>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "SimStreamTypes.h"

namespace devsim {

SimFrameHead SimFrameHead::OfClip(const SimMediaClip& clip, uint8_t type, uint8_t channel, bool audioOn) {
    SimFrameHead head;
    head.byFrameType = type;
    head.byChannel = channel;
    head.byFrameRate = clip.byFrameRate;
    // Audio frames return early, with width and height left at 0.
    if (type == FRAME_AUDIO) {
        head.byAudioCodec = kAudioCodecG711A;
        head.byAudioAttr = kAudioAttrG711;
        return head;
    }
    head.wWidth = clip.wWidth;
    head.wHeight = clip.wHeight;
    // Devices announce a stream's audio on its pictures: a recording that
    // starts at a key frame learns the audio format there.
    if (audioOn) head.byAudioAttr = kAudioAttrG711;
    return head;
}

std::array<uint8_t, kFrameHeadLen> SimFrameHead::Encode() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(kFrameHeadLen);
    CByteWriter w(bytes);
    w.Bytes("\x00\x00\x01", 3);
    w.U8(byFrameType);
    w.U8(byChannel);
    w.Zeros(3);
    w.U8(byAudioCodec);
    w.U8(byVideoAttr);
    w.U8(byFrameNo);
    w.U8(byFrameRate);
    w.U32(0);
    w.U32(dwPayloadLen);
    w.U32(dwCoverAlarm);
    w.U16(wHeight);
    w.U16(wWidth);
    w.U32(dwMotionMask);
    w.U64(qwTimeStamp);
    w.U8(byAudioAttr);
    w.Zeros(3);
    // Copying into a zeroed fixed array gives exactly 44 bytes, provided the writes above add up
    // to kFrameHeadLen.
    std::array<uint8_t, kFrameHeadLen> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

std::optional<SimFrameHead> SimFrameHead::Decode(const uint8_t* p, size_t len) {
    if (p == nullptr || len < kFrameHeadLen || p[0] != 0 || p[1] != 0 || p[2] != 1) return std::nullopt;
    // The reader is bounded to the header; reserved bytes are skipped unchecked, and the final
    // three are not read.
    CByteReader r(p, kFrameHeadLen);
    r.Skip(3);
    SimFrameHead h;
    h.byFrameType = r.U8();
    h.byChannel = r.U8();
    r.Skip(3);
    h.byAudioCodec = r.U8();
    h.byVideoAttr = r.U8();
    h.byFrameNo = r.U8();
    h.byFrameRate = r.U8();
    r.Skip(4);
    h.dwPayloadLen = r.U32();
    h.dwCoverAlarm = r.U32();
    h.wHeight = r.U16();
    h.wWidth = r.U16();
    h.dwMotionMask = r.U32();
    h.qwTimeStamp = r.U64();
    h.byAudioAttr = r.U8();
    return h;
}

}  // namespace devsim
