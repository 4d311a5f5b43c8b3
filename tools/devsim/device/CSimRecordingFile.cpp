/*
 * Serves a channel's recording as bytes made on demand from the channel's cached, encoded loop.
 * SizeOf works out the byte count from the sizes of the loop's slots alone. The constructor fixes
 * the frame count and the size. Read then walks the frames in file order, builds each head in
 * LoadFrame, and copies the head and then the payload, possibly across several calls.
 */
#include "CSimRecordingFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "CSimClipCache.h"
#include "CSimDeviceState.h"

namespace devsim {

namespace {

constexpr uint64_t kUsPerSecond = 1000000;

// A clip with no pictures would divide by zero in the loop arithmetic, so it counts as recording
// nothing.
bool Usable(const CSimRecordingFile::Source& source) { return source.clip && !source.clip->video.empty(); }

// This is integer division: 25 fps gives 40000 µs and 30 fps gives 33333 µs.
uint64_t FrameUs(const SimMediaClip& clip) { return kUsPerSecond / clip.byFrameRate; }

}  // namespace

CSimRecordingFile::Source CSimRecordingFile::ChannelSource(CSimDeviceState& state, uint8_t channel) {
    Source source;
    source.byChannel = channel;
    // Only the picture description is copied out under the lock. A channel at or past wVideoIn, or
    // past the video list, gets no clip.
    std::optional<SimPicture> picture = state.With([&](SimDeviceData& d) -> std::optional<SimPicture> {
        if (channel >= std::min<size_t>(d.wVideoIn, d.video.size())) return std::nullopt;
        source.bAudio = d.video[channel].bAudio;
        return d.video[channel].main;
    });
    // Encoding takes long: never under the state lock.
    if (picture) source.clip = CSimClipCache::Get(*picture);
    return source;
}

uint64_t CSimRecordingFile::PictureCount(const SimMediaClip& clip, uint64_t startUs, uint64_t endUs) {
    if (endUs <= startUs) return 0;
    const uint64_t length = std::min(endUs - startUs, kMaxLengthUs);
    const uint64_t frameUs = FrameUs(clip);
    // Rounds up, so a partial last frame period still gets a picture; for example, 1.01 s at 25
    // fps gives 26 pictures.
    return (length + frameUs - 1) / frameUs;
}

uint64_t CSimRecordingFile::SlotBytes(const SimMediaClip& clip, bool audio, size_t index) {
    uint64_t bytes = kFrameHeadLen + clip.video[index].size();
    if (audio) bytes += kFrameHeadLen + clip.audio.size();
    return bytes;
}

uint64_t CSimRecordingFile::SizeOf(const Source& source, uint64_t startUs, uint64_t endUs) {
    if (!Usable(source)) return 0;
    const SimMediaClip& clip = *source.clip;
    const uint64_t pictures = PictureCount(clip, startUs, endUs);
    const size_t loopLength = clip.video.size();
    uint64_t loop = 0;
    uint64_t rest = 0;
    for (size_t i = 0; i < loopLength; ++i) {
        const uint64_t slot = SlotBytes(clip, source.bAudio, i);
        loop += slot;
        if (i < pictures % loopLength) rest += slot;
    }
    // Adds whole loops and then the first pictures % loopLength slots; for example, 120 pictures
    // of a 50-picture loop are two loops plus slots 0 to 19.
    return pictures / loopLength * loop + rest;
}

// This relies on m_source being declared before the counts, so the counts read the moved-in source
// and not the moved-from argument.
CSimRecordingFile::CSimRecordingFile(Source source, uint64_t startUs, uint64_t endUs)
    : m_source(std::move(source)),
      m_qwStartUs(startUs),
      m_qwFrames(Usable(m_source) ? PictureCount(*m_source.clip, startUs, endUs) * (m_source.bAudio ? 2 : 1) : 0),
      m_qwSize(SizeOf(m_source, startUs, endUs)) {}

void CSimRecordingFile::LoadFrame() {
    const SimMediaClip& clip = *m_source.clip;
    // With audio on, even frames are pictures and odd frames are the audio after them. So frames 4
    // and 5 are picture 2 and its audio, and both carry picture 2's time stamp.
    const bool audio = m_source.bAudio && m_qwFrame % 2 == 1;
    const uint64_t picture = m_source.bAudio ? m_qwFrame / 2 : m_qwFrame;
    const size_t index = static_cast<size_t>(picture % clip.video.size());
    const uint8_t type = audio ? FRAME_AUDIO : index == 0 ? FRAME_I : FRAME_P;
    m_pPayload = audio ? &clip.audio : &clip.video[index];
    SimFrameHead head = SimFrameHead::OfClip(clip, type, m_source.byChannel, m_source.bAudio);
    // The uint8_t cast wraps the count, so zero-based frame 255 gets number 0.
    head.byFrameNo = static_cast<uint8_t>(1 + m_qwFrame);
    head.dwPayloadLen = static_cast<uint32_t>(m_pPayload->size());
    head.qwTimeStamp = m_qwStartUs + picture * FrameUs(clip);
    m_head = head.Encode();
    m_copied = 0;
}

size_t CSimRecordingFile::Read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n && m_qwFrame < m_qwFrames) {
        if (m_pPayload == nullptr) LoadFrame();
        size_t take = 0;
        if (m_copied < kFrameHeadLen) {
            take = std::min(kFrameHeadLen - m_copied, n - done);
            std::memcpy(out + done, m_head.data() + m_copied, take);
        } else {
            const size_t at = m_copied - kFrameHeadLen;
            take = std::min(m_pPayload->size() - at, n - done);
            if (take > 0) std::memcpy(out + done, m_pPayload->data() + at, take);
        }
        done += take;
        m_copied += take;
        // An empty payload finishes its frame right after the head, so it never stalls the loop.
        if (m_copied == kFrameHeadLen + m_pPayload->size()) {
            ++m_qwFrame;
            m_pPayload = nullptr;
        }
    }
    return done;
}

}  // namespace devsim
