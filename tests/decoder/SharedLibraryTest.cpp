// The built shared library itself (not the internals): it loads with its
// dependencies, and its records have the layout C callers see.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ORV_Decoder_SDK.h"

// Compiled as C in PublicHeaderC.c, this returns the record sizes and the offset of dwCoverAlarm
// as a C compiler lays them out, and 0 for any other selector.
extern "C" size_t OrvDecoderCSizeOf(int which);

// Decodes four A-law codes through the exported calls. 0xD5/0x55 and 0xAA/0x2A differ only in
// their top bit, and their expected samples differ only in sign.
TEST(DecoderSharedLibrary, DecodesThroughTheExports) {
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    const auto hVideo = ORV_Decoder_CreateVideoDecoder();
    const auto hAudio = ORV_Decoder_CreateAudioDecoder();
    ASSERT_NE(hVideo, 0u);
    ASSERT_NE(hAudio, 0u);

    std::vector<uint8_t> payload = {0xD5, 0x55, 0xAA, 0x2A};
    ORV_Decoder_Frame_t frame{};
    frame.stFrameHead.abyStartCode[2] = 1;
    frame.stFrameHead.byFrameType = QVMX_FRAME_AUDIO;
    frame.stFrameHead.byAudioCodec = ACODEC_G711A;
    frame.stFrameHead.byAudioAttr = 0x61;
    frame.stFrameHead.dwPayloadLen = static_cast<uint32_t>(payload.size());
    frame.pPayload = payload.data();
    ORV_Decoder_PCMFrame_t pcm{};
    ASSERT_TRUE(ORV_Decoder_AudioDecode(hAudio, &frame, static_cast<int32_t>(44 + payload.size()), &pcm));
    ASSERT_EQ(pcm.iDataLen, 8);
    // The samples are read in native byte order.
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.pData);
    EXPECT_EQ(samples[0], 8);
    EXPECT_EQ(samples[1], -8);
    EXPECT_EQ(samples[2], 32256);
    EXPECT_EQ(samples[3], -32256);
    EXPECT_TRUE(ORV_Decoder_ReleasePCMFrame(&pcm));

    EXPECT_TRUE(ORV_Decoder_DeleteVideoDecoder(hVideo));
    EXPECT_TRUE(ORV_Decoder_DeleteAudioDecoder(hAudio));
    ORV_Decoder_FreeProtocol();
    // This test initialised once, so the single free leaves the library uninitialised and creation
    // returns 0.
    EXPECT_EQ(ORV_Decoder_CreateVideoDecoder(), 0u);
}

// A mismatch here would mean C callers read the record fields at different offsets than the
// library writes them.
TEST(DecoderSharedLibrary, CSeesTheSameLayout) {
    EXPECT_EQ(OrvDecoderCSizeOf(0), sizeof(QVMX_FrameHead_t));
    EXPECT_EQ(OrvDecoderCSizeOf(1), sizeof(ORV_Decoder_Frame_t));
    EXPECT_EQ(OrvDecoderCSizeOf(2), sizeof(ORV_Decoder_YUVFrame_t));
    EXPECT_EQ(OrvDecoderCSizeOf(3), sizeof(ORV_Decoder_PCMFrame_t));
    EXPECT_EQ(OrvDecoderCSizeOf(4), offsetof(ORV_Decoder_YUVFrame_t, dwCoverAlarm));
}
