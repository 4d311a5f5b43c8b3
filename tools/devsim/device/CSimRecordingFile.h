#pragma once
// A recording as the simulated recorder keeps it and a download carries it:
// the device's recording format, frames each led by the 44-byte head
// (SimFrameHead.h) with nothing between them. The pictures are the
// channel's main-picture loop, the one its playback shows: one every 1/fps
// seconds from the recording's start until its end, the loop's key frame
// once a loop. While the channel's audio is on, an audio frame with the
// same time stamp follows each picture. Frame numbers count every frame
// from 1, modulo 256, as a stream's do.
//
// The loop is encoded once per picture in the process (CSimClipCache); a
// recording of any length repeats its payloads behind heads made anew, so
// its size follows from the loop without making it, and reading it costs a
// copy. One reader at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "SimFrameHead.h"
#include "SimStreamTypes.h"

namespace devsim {

class CSimDeviceState;

class CSimRecordingFile {
public:
    // What a channel records.
    struct Source {
        std::shared_ptr<const SimMediaClip> clip;  // null: the channel records nothing
        uint8_t byChannel = 0;
        bool bAudio = true;
    };

    // Longer recordings are cut here: a year keeps every size far inside
    // 64 bits, whatever times a record names.
    static constexpr uint64_t kMaxLengthUs = 366ull * 24 * 3600 * 1000000;

    // The channel's main picture and audio as the device holds them now,
    // its loop encoded first if no stream needed it yet; no clip for a
    // channel the device does not have or a picture that cannot be encoded.
    // Takes the state lock for a moment: never call it with the lock held.
    static Source ChannelSource(CSimDeviceState& state, uint8_t channel);
    // The bytes of the recording of [startUs, endUs).
    static uint64_t SizeOf(const Source& source, uint64_t startUs, uint64_t endUs);

    CSimRecordingFile(Source source, uint64_t startUs, uint64_t endUs);

    uint64_t Size() const { return m_qwSize; }
    // Copies the next bytes of the recording into out, up to n; returns how
    // many (fewer than n only at its end).
    size_t Read(uint8_t* out, size_t n);

private:
    static uint64_t PictureCount(const SimMediaClip& clip, uint64_t startUs, uint64_t endUs);
    // A picture of the loop with the audio frame after it.
    static uint64_t SlotBytes(const SimMediaClip& clip, bool audio, size_t index);
    // Makes the head of frame m_qwFrame and points at its payload.
    void LoadFrame();

    const Source m_source;
    const uint64_t m_qwStartUs;
    const uint64_t m_qwFrames;  // audio frames included
    const uint64_t m_qwSize;

    // The reading position: the frame being copied (in file order), its
    // head and payload (null until made), and how many of its bytes are out.
    uint64_t m_qwFrame = 0;
    std::array<uint8_t, kFrameHeadLen> m_head{};
    const std::vector<uint8_t>* m_pPayload = nullptr;
    size_t m_copied = 0;
};

}  // namespace devsim
