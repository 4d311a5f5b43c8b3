// The recording format the simulator's downloads carry, on a made-up loop:
// the size known beforehand is the size read, and every frame's head is
// re-stamped from the recording's start whatever the reads' sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "CSimRecordingFile.h"
#include "SimFrameHead.h"

using namespace devsim;

namespace {

// The start time in microseconds. At 25 pictures a second, each picture lasts 40000 µs.
constexpr uint64_t kStart = 1700000000000000ull;
constexpr uint64_t kFrameUs = 40000;

// A loop of three pictures of different sizes at 25 a second, and an audio
// payload.
std::shared_ptr<const SimMediaClip> SmallClip() {
    auto clip = std::make_shared<SimMediaClip>();
    clip->wWidth = 352;
    clip->wHeight = 288;
    clip->byFrameRate = 25;
    clip->video = {std::vector<uint8_t>(300, 0x11), std::vector<uint8_t>(20, 0x22), std::vector<uint8_t>(7, 0x33)};
    clip->audio = std::vector<uint8_t>(320, 0xD5);
    return clip;
}

// Reads chunk by chunk until a read comes back short. When the data ends exactly on a chunk
// boundary, one more read returns 0 and ends the loop.
std::vector<uint8_t> ReadAll(CSimRecordingFile& file, size_t chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(chunk);
    for (;;) {
        const size_t n = file.Read(buf.data(), buf.size());
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
        if (n < chunk) return out;
    }
}

}  // namespace

TEST(SimRecordingFile, TheLoopRepeatsBehindHeadsStampedFromTheRecordingsStart) {
    struct Case {
        const char* name;
        uint64_t lengthUs;
        bool audio;
        uint64_t pictures;
    };
    // The picture count is the length divided by 40000 µs, rounded up. 1 µs gives 1 picture, 40000
    // gives 1, 40001 gives 2, and 200·40000−5 gives 200. With audio, each picture is followed by
    // one audio frame, so the frame count doubles.
    const Case cases[] = {
        {"empty", 0, true, 0},
        {"a microsecond holds a picture", 1, true, 1},
        {"exactly one picture", kFrameUs, true, 1},
        {"just over one picture", kFrameUs + 1, true, 2},
        {"one loop, silent", 3 * kFrameUs, false, 3},
        {"loops and a part, silent", 11 * kFrameUs, false, 11},
        {"frame numbers wrap", 200 * kFrameUs - 5, true, 200},
    };
    const auto clip = SmallClip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Channel 5, with or without audio as the case says.
        const CSimRecordingFile::Source source{clip, 5, c.audio};
        CSimRecordingFile file(source, kStart, kStart + c.lengthUs);
        const std::vector<uint8_t> bytes = ReadAll(file, 1000);
        EXPECT_EQ(file.Size(), bytes.size());
        EXPECT_EQ(CSimRecordingFile::SizeOf(source, kStart, kStart + c.lengthUs), bytes.size());
        // A second file read one byte at a time must produce the same bytes, so the frame heads
        // cannot depend on the read sizes.
        CSimRecordingFile again(source, kStart, kStart + c.lengthUs);
        EXPECT_TRUE(ReadAll(again, 1) == bytes) << "reads of one byte give the same bytes";

        uint64_t frame = 0;
        for (size_t at = 0; at < bytes.size(); ++frame) {
            auto head = SimFrameHead::Decode(&bytes[at], bytes.size() - at);
            ASSERT_TRUE(head) << "frame " << frame << " at " << at;
            ASSERT_LE(at + kFrameHeadLen + head->dwPayloadLen, bytes.size());
            const std::vector<uint8_t> payload(bytes.begin() + static_cast<long>(at + kFrameHeadLen),
                                               bytes.begin() + static_cast<long>(at + kFrameHeadLen + head->dwPayloadLen));
            at += kFrameHeadLen + head->dwPayloadLen;
            // With audio, frames alternate between a picture and its audio, and both carry the
            // picture's time. For example, frame 5 is the audio of picture 2, stamped kStart +
            // 80000.
            const uint64_t picture = c.audio ? frame / 2 : frame;
            // Frame numbers count from 1 and wrap through a byte. With 400 frames, frame 255 is
            // numbered 0.
            EXPECT_EQ(head->byFrameNo, static_cast<uint8_t>(frame + 1)) << frame;
            EXPECT_EQ(head->qwTimeStamp, kStart + picture * kFrameUs) << frame;
            EXPECT_EQ(head->byChannel, 5);
            if (c.audio && frame % 2 == 1) {
                EXPECT_EQ(head->byFrameType, FRAME_AUDIO) << frame;
                EXPECT_EQ(head->byAudioCodec, kAudioCodecG711A);
                EXPECT_EQ(head->byAudioAttr, kAudioAttrG711);
                EXPECT_TRUE(payload == clip->audio) << frame;
                continue;
            }
            EXPECT_EQ(head->byFrameType, picture % 3 == 0 ? FRAME_I : FRAME_P) << frame;
            EXPECT_TRUE(payload == clip->video[picture % 3]) << frame;
            EXPECT_EQ(head->wWidth, 352);
            EXPECT_EQ(head->wHeight, 288);
            EXPECT_EQ(head->byFrameRate, 25);
            EXPECT_EQ(head->byAudioAttr, c.audio ? kAudioAttrG711 : 0);
        }
        // Every frame was decoded, so the count checks that nothing trails after the last head.
        EXPECT_EQ(frame, c.pictures * (c.audio ? 2 : 1));
    }
}

TEST(SimRecordingFile, NothingToRecordOrTimesBeyondAYear) {
    // A source without a clip records nothing, whatever the time span.
    const CSimRecordingFile::Source none{nullptr, 0, true};
    CSimRecordingFile nothing(none, kStart, kStart + 60 * 1000000ull);
    uint8_t byte = 0;
    EXPECT_EQ(nothing.Size(), 0u);
    EXPECT_EQ(nothing.Read(&byte, 1), 0u) << "a channel without a picture records nothing";

    const CSimRecordingFile::Source source{SmallClip(), 0, true};
    // An end before the start gives a size of 0 rather than wrapping around.
    EXPECT_EQ(CSimRecordingFile::SizeOf(source, kStart, kStart - 1), 0u) << "an end before the start";
    const uint64_t year = CSimRecordingFile::SizeOf(source, 0, CSimRecordingFile::kMaxLengthUs);
    // A lower bound on the size: a year of pictures, each taking at least two heads, the 7-byte
    // smallest picture and the 320-byte audio.
    EXPECT_GT(year, CSimRecordingFile::kMaxLengthUs / kFrameUs * (2 * kFrameHeadLen + 7 + 320));
    EXPECT_EQ(CSimRecordingFile::SizeOf(source, 0, std::numeric_limits<uint64_t>::max()), year)
        << "longer records are cut at a year instead of overflowing";
}
