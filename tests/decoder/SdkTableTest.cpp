// The library frame: initialisation counting, handle tables, release of
// records, drop-B settings, and calls racing a tear-down.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DecoderTestMedia.h"

namespace {

// Each test starts and ends with the library not initialised.
class DecoderSdkTest : public ::testing::Test {
protected:
    // Drops users a failed test left behind; extra frees are harmless.
    void TearDown() override {
        // Freeing without a user is harmless (see the before-init test), so four frees reset any
        // number of initialisations a failed test left, up to four.
        for (int i = 0; i < 4; ++i) ORV_Decoder_FreeProtocol();
    }
};

// One 176x144 test-pattern frame encoded by libx264, built once and copied on each call. The
// folder static is declared first, so it is built before the payload's command writes into it.
std::vector<uint8_t> KeyFramePayload() {
    static CTempDir dir;
    static std::vector<uint8_t> payload = [] {
        const std::string path = dir.Path("key.h264");
        RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 1 "
                   "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path + "'");
        return ReadFileBytes(path);
    }();
    return payload;
}

// The type byte lets the same key-frame data be labelled as a B frame to exercise B-frame
// dropping.
bool DecodeKey(ORV_Decoder_VideoHandle_t h, uint8_t type, ORV_Decoder_YUVFrame_t* out) {
    CTestFrame frame(type, KeyFramePayload());
    return ORV_Decoder_VideoDecode(h, frame.Get(), frame.Len(), out, false);
}

// Releases the record whether or not decoding succeeded.
bool DecodeKeyAndRelease(ORV_Decoder_VideoHandle_t h, uint8_t type) {
    ORV_Decoder_YUVFrame_t out{};
    const bool got = DecodeKey(h, type, &out);
    ORV_Decoder_ReleaseYUVFrame(&out);
    return got;
}

// Eight mu-law bytes with attribute 0x61. On success the returned record owns data the caller must
// release.
ORV_Decoder_PCMFrame_t DecodeUlaw(ORV_Decoder_AudioHandle_t h, bool* ok) {
    CTestFrame frame(QVMX_FRAME_AUDIO, std::vector<uint8_t>(8, 0x12));
    frame.Head().byAudioCodec = ACODEC_G711U;
    frame.Head().byAudioAttr = 0x61;
    ORV_Decoder_PCMFrame_t out{};
    *ok = ORV_Decoder_AudioDecode(h, frame.Get(), frame.Len(), &out);
    return out;
}

// Before initialisation only the version calls answer: 0x00010000 and build 0. Creation returns 0,
// counts are 0, and every other call fails, including ThrowBFrame on handle 0, which succeeds once
// initialised.
TEST_F(DecoderSdkTest, EverythingButInitFreeAndVersionsFailsBeforeInit) {
    EXPECT_EQ(ORV_Decoder_GetSDKVersion(), 0x00010000u);
    EXPECT_EQ(ORV_Decoder_GetSDKBuildVersion(), 0u);
    ORV_Decoder_FreeProtocol();   // harmless without a user
    CTestFrame frame(QVMX_FRAME_I, KeyFramePayload());
    ORV_Decoder_YUVFrame_t yuv{};
    ORV_Decoder_PCMFrame_t pcm{};
    EXPECT_EQ(ORV_Decoder_CreateVideoDecoder(), 0u);
    EXPECT_EQ(ORV_Decoder_CreateAudioDecoder(), 0u);
    EXPECT_FALSE(ORV_Decoder_ResetVideoDecoder(1));
    EXPECT_FALSE(ORV_Decoder_ResetAudioDecoder(1));
    EXPECT_FALSE(ORV_Decoder_VideoDecode(1, frame.Get(), frame.Len(), &yuv, false));
    EXPECT_FALSE(ORV_Decoder_AudioDecode(1, frame.Get(), frame.Len(), &pcm));
    EXPECT_FALSE(ORV_Decoder_ThrowBFrame(0, 1));
    EXPECT_FALSE(ORV_Decoder_DeleteVideoDecoder(1));
    EXPECT_FALSE(ORV_Decoder_DeleteAudioDecoder(1));
    EXPECT_EQ(ORV_Decoder_GetVideoDecoderCount(), 0u);
    EXPECT_EQ(ORV_Decoder_GetAudioDecoderCount(), 0u);
}

// Initialisation is counted. After the first of two frees, the handle still decodes; after the
// second, the count is 0 and the handle fails.
TEST_F(DecoderSdkTest, TwoInitsNeedTwoFrees) {
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    const auto hVideo = ORV_Decoder_CreateVideoDecoder();
    const auto hAudio = ORV_Decoder_CreateAudioDecoder();
    ASSERT_NE(hVideo, 0u);
    ASSERT_NE(hAudio, 0u);
    ORV_Decoder_FreeProtocol();
    EXPECT_EQ(ORV_Decoder_GetVideoDecoderCount(), 1u);
    EXPECT_TRUE(DecodeKeyAndRelease(hVideo, QVMX_FRAME_I));
    ORV_Decoder_FreeProtocol();
    EXPECT_EQ(ORV_Decoder_GetVideoDecoderCount(), 0u);
    EXPECT_FALSE(DecodeKeyAndRelease(hVideo, QVMX_FRAME_I));

    // A new initialisation never hands out an id of the previous one.
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    // Ids keep growing across initialisations, so a stale handle from before can never become
    // valid again.
    const auto hVideo2 = ORV_Decoder_CreateVideoDecoder();
    const auto hAudio2 = ORV_Decoder_CreateAudioDecoder();
    EXPECT_GT(hVideo2, hVideo);
    EXPECT_GT(hAudio2, hAudio);
    EXPECT_FALSE(ORV_Decoder_ResetVideoDecoder(hVideo));
    EXPECT_FALSE(ORV_Decoder_ResetAudioDecoder(hAudio));
    ORV_Decoder_FreeProtocol();
}

// Deleted handles, a video id used on audio calls (and the reverse), 0 and 0xFFFFFFFF must fail on
// every call. ThrowBFrame skips 0 because 0 addresses the default setting.
TEST_F(DecoderSdkTest, StaleAndUnknownHandlesFailEverywhere) {
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    const auto hVideo = ORV_Decoder_CreateVideoDecoder();
    const auto hAudio = ORV_Decoder_CreateAudioDecoder();
    EXPECT_EQ(ORV_Decoder_GetVideoDecoderCount(), 1u);
    EXPECT_EQ(ORV_Decoder_GetAudioDecoderCount(), 1u);
    EXPECT_TRUE(ORV_Decoder_DeleteVideoDecoder(hVideo));
    EXPECT_TRUE(ORV_Decoder_DeleteAudioDecoder(hAudio));
    EXPECT_EQ(ORV_Decoder_GetVideoDecoderCount(), 0u);
    EXPECT_EQ(ORV_Decoder_GetAudioDecoderCount(), 0u);

    // A PCM frame that a valid audio handle would decode (attribute 0 falls back as in the audio
    // table), so each failure comes from the handle.
    CTestFrame frame(QVMX_FRAME_AUDIO, std::vector<uint8_t>(8, 0));
    frame.Head().byAudioCodec = ACODEC_PCM;
    for (uint32_t h : {hVideo, hAudio, 0u, 0xFFFFFFFFu}) {
        ORV_Decoder_YUVFrame_t yuv{};
        ORV_Decoder_PCMFrame_t pcm{};
        EXPECT_FALSE(ORV_Decoder_ResetVideoDecoder(h)) << h;
        EXPECT_FALSE(ORV_Decoder_ResetAudioDecoder(h)) << h;
        EXPECT_FALSE(ORV_Decoder_VideoDecode(h, frame.Get(), frame.Len(), &yuv, false)) << h;
        EXPECT_FALSE(ORV_Decoder_AudioDecode(h, frame.Get(), frame.Len(), &pcm)) << h;
        EXPECT_FALSE(ORV_Decoder_DeleteVideoDecoder(h)) << h;
        EXPECT_FALSE(ORV_Decoder_DeleteAudioDecoder(h)) << h;
        if (h != 0) {
            EXPECT_FALSE(ORV_Decoder_ThrowBFrame(h, 1)) << h;
        }
    }
    ORV_Decoder_FreeProtocol();
}

// A null output record must be refused before the frame is looked at: the rebuild marker never
// appears, and the handle still decodes a key frame afterwards.
TEST_F(DecoderSdkTest, NullOutputRecordLeavesTheHandleUntouched) {
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    const auto hVideo = ORV_Decoder_CreateVideoDecoder();
    const auto hAudio = ORV_Decoder_CreateAudioDecoder();
    CTestFrame key(QVMX_FRAME_I, KeyFramePayload());
    key.Head().byVideoAttr = 0x05;   // would rebuild the codec if it were looked at
    CLogCapture log;
    EXPECT_FALSE(ORV_Decoder_VideoDecode(hVideo, key.Get(), key.Len(), nullptr, false));
    EXPECT_FALSE(ORV_Decoder_AudioDecode(hAudio, key.Get(), key.Len(), nullptr));
    EXPECT_EQ(log.Count("重建"), 0);
    EXPECT_TRUE(DecodeKeyAndRelease(hVideo, QVMX_FRAME_I));
    ORV_Decoder_FreeProtocol();
}

// ThrowBFrame(0, 1) applies to the handles that already exist and to later ones, so all three drop
// the B-labelled frame. A per-handle 0 then re-enables decoding only for that handle.
TEST_F(DecoderSdkTest, ThrowBDefaultAndPerHandle) {
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    const auto before = ORV_Decoder_CreateVideoDecoder();
    const auto other = ORV_Decoder_CreateVideoDecoder();
    ASSERT_TRUE(ORV_Decoder_ThrowBFrame(0, 1));
    const auto after = ORV_Decoder_CreateVideoDecoder();
    EXPECT_FALSE(DecodeKeyAndRelease(before, QVMX_FRAME_B));
    EXPECT_FALSE(DecodeKeyAndRelease(other, QVMX_FRAME_B));
    EXPECT_FALSE(DecodeKeyAndRelease(after, QVMX_FRAME_B));

    ASSERT_TRUE(ORV_Decoder_ThrowBFrame(other, 0));
    EXPECT_TRUE(DecodeKeyAndRelease(other, QVMX_FRAME_B));
    EXPECT_FALSE(DecodeKeyAndRelease(before, QVMX_FRAME_B));
    EXPECT_FALSE(DecodeKeyAndRelease(after, QVMX_FRAME_B));
    ORV_Decoder_FreeProtocol();
}

// Records stay their holder's: released after their decoder, after the
// library is gone, twice, or zeroed, without harm.
TEST_F(DecoderSdkTest, ReleaseOutlivesDecoderAndLibrary) {
    // A null record is the only release that fails.
    EXPECT_FALSE(ORV_Decoder_ReleaseYUVFrame(nullptr));
    EXPECT_FALSE(ORV_Decoder_ReleasePCMFrame(nullptr));
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    const auto hVideo = ORV_Decoder_CreateVideoDecoder();
    const auto hAudio = ORV_Decoder_CreateAudioDecoder();
    ORV_Decoder_YUVFrame_t yuv{};
    ASSERT_TRUE(DecodeKey(hVideo, QVMX_FRAME_I, &yuv));
    bool ok = false;
    ORV_Decoder_PCMFrame_t pcm = DecodeUlaw(hAudio, &ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(pcm.pData, nullptr);
    // Only the video decoder is deleted; the audio handle is left for FreeProtocol to drop.
    EXPECT_TRUE(ORV_Decoder_DeleteVideoDecoder(hVideo));
    ORV_Decoder_FreeProtocol();

    // Releasing after the decoder and the library are gone succeeds and zeroes the whole record;
    // releasing that zeroed record again also returns true.
    EXPECT_TRUE(ORV_Decoder_ReleaseYUVFrame(&yuv));
    EXPECT_TRUE(ORV_Decoder_ReleasePCMFrame(&pcm));
    const ORV_Decoder_YUVFrame_t zeroYuv{};
    const ORV_Decoder_PCMFrame_t zeroPcm{};
    EXPECT_EQ(std::memcmp(&yuv, &zeroYuv, sizeof(yuv)), 0);
    EXPECT_EQ(std::memcmp(&pcm, &zeroPcm, sizeof(pcm)), 0);
    EXPECT_TRUE(ORV_Decoder_ReleaseYUVFrame(&yuv));
    EXPECT_TRUE(ORV_Decoder_ReleasePCMFrame(&pcm));
}

// Decoding threads keep running while another thread deletes their decoders
// and frees the library; every call either works or fails cleanly.
TEST_F(DecoderSdkTest, CallsRacingTearDown) {
    // Round 0 deletes both handles before freeing; rounds 1 and 2 let FreeProtocol drop them while
    // they are in use. The threads run 20 calls before the tear-down and 20 after it, so calls
    // both race it and follow it.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(ORV_Decoder_InitProtocol());
        const auto hVideo = ORV_Decoder_CreateVideoDecoder();
        const auto hAudio = ORV_Decoder_CreateAudioDecoder();
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::thread video([&] {
            while (!stop) {
                // The result is ignored: depending on timing, the call either decodes or fails.
                DecodeKeyAndRelease(hVideo, QVMX_FRAME_I);
                ++calls;
            }
        });
        std::thread audio([&] {
            while (!stop) {
                bool ok = false;
                auto pcm = DecodeUlaw(hAudio, &ok);
                ORV_Decoder_ReleasePCMFrame(&pcm);
                ++calls;
            }
        });
        while (calls < 20) std::this_thread::yield();
        if (round == 0) {
            EXPECT_TRUE(ORV_Decoder_DeleteVideoDecoder(hVideo));
            EXPECT_TRUE(ORV_Decoder_DeleteAudioDecoder(hAudio));
        }
        ORV_Decoder_FreeProtocol();
        // Snapshot of the count at the free, so the wait below ensures further calls run against
        // the freed library.
        const int atFree = calls;
        while (calls < atFree + 20) std::this_thread::yield();
        // Both threads capture locals by reference, so they must be joined before the round's
        // variables go out of scope.
        stop = true;
        video.join();
        audio.join();
    }
}

}  // namespace
