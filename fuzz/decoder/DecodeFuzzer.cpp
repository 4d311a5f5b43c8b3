// Feeds frames built from the input through both decode exports. The first
// byte picks the path, the next 44 are the frame header as a device would
// send it, the rest is the payload (its length is what the frame assembler
// would have written into the header). Decoders live across inputs, so that
// codec state carries over as it does in a stream.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ORV_Decoder_SDK.h"

namespace {

struct Decoders {
    Decoders() {
        ORV_Decoder_InitProtocol();
        hVideo = ORV_Decoder_CreateVideoDecoder();
        hAudio = ORV_Decoder_CreateAudioDecoder();
    }
    ORV_Decoder_VideoHandle_t hVideo = 0;
    ORV_Decoder_AudioHandle_t hAudio = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Decoders decoders;
    if (size < 1 + QVMX_FRAMEHEAD_SIZE) return 0;
    const uint8_t mode = data[0];
    ORV_Decoder_Frame_t frame{};
    std::memcpy(&frame.stFrameHead, data + 1, QVMX_FRAMEHEAD_SIZE);
    std::vector<uint8_t> payload(data + 1 + QVMX_FRAMEHEAD_SIZE, data + size);
    frame.stFrameHead.dwPayloadLen = static_cast<uint32_t>(payload.size());
    frame.pPayload = payload.empty() ? nullptr : payload.data();
    const auto len = static_cast<int32_t>(QVMX_FRAMEHEAD_SIZE + payload.size());

    if (mode & 0x80) {
        ORV_Decoder_PCMFrame_t pcm{};
        if (ORV_Decoder_AudioDecode(decoders.hAudio, &frame, len, &pcm) && pcm.iDataLen > 0) {
            volatile uint8_t last = pcm.pData[pcm.iDataLen - 1];
            (void)last;
        }
        ORV_Decoder_ReleasePCMFrame(&pcm);
        if (mode & 0x40) ORV_Decoder_ResetAudioDecoder(decoders.hAudio);
        return 0;
    }
    ORV_Decoder_ThrowBFrame(decoders.hVideo, mode & 0x02);
    ORV_Decoder_YUVFrame_t yuv{};
    if (ORV_Decoder_VideoDecode(decoders.hVideo, &frame, len, &yuv, (mode & 0x01) != 0)) {
        volatile uint8_t last = yuv.pY[static_cast<size_t>(yuv.iHeight) * yuv.iStrideY - 1];
        last = yuv.pU[static_cast<size_t>(yuv.iHeight / 2) * yuv.iStrideU - 1];
        last = yuv.pV[static_cast<size_t>(yuv.iHeight / 2) * yuv.iStrideV - 1];
        (void)last;
    }
    ORV_Decoder_ReleaseYUVFrame(&yuv);
    if (mode & 0x40) ORV_Decoder_ResetVideoDecoder(decoders.hVideo);
    return 0;
}
