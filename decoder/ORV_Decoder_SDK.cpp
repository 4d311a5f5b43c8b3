// The decoder library's exported functions. Nothing may throw across them:
// each body that allocates is wrapped so that a failure becomes false or 0.
#include "ORV_Decoder_SDK.h"

#include <exception>
#include <mutex>

#include "CDecoderSdkManage.h"

// Loading the crash reporter is what installs its handler; the call only
// makes the dependency explicit. Weak so that the unit tests, which link the
// internals without it, still link.
extern "C" void ZYKSEH_Enable(void) __attribute__((weak));

// Gives the functions C names and default visibility, so they stay exported when the library is
// built with hidden symbols.
#define ORV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Only exceptions derived from std::exception become the failure value; Result is deduced from
// that value, so it must have the export's return type.
template <class Body, class Result>
Result Guarded(Result failure, Body&& body) {
    try {
        return body();
    } catch (const std::exception&) {
        return failure;
    }
}

}  // namespace

ORV_EXPORT bool ORV_Decoder_InitProtocol(void) {
    // A weak symbol that was not linked in has a null address, so the call is skipped rather than
    // made through null.
    if (ZYKSEH_Enable != nullptr) ZYKSEH_Enable();
    return Guarded(false, [] { return CDecoderSdkManage::AddUser(); });
}

ORV_EXPORT void ORV_Decoder_FreeProtocol(void) { CDecoderSdkManage::RemoveUser(); }

ORV_EXPORT uint32_t ORV_Decoder_GetSDKVersion(void) { return ORV_DECODER_SDK_VERSION; }

ORV_EXPORT uint32_t ORV_Decoder_GetSDKBuildVersion(void) { return ORV_DECODER_SDK_BUILD_VERSION; }

ORV_EXPORT ORV_Decoder_VideoHandle_t ORV_Decoder_CreateVideoDecoder(void) {
    auto sdk = CDecoderSdkManage::Get();
    if (!sdk) return 0;
    // 0u makes Result unsigned, matching the uint32_t that CreateVideoDecoder returns, and 0 is
    // also the value that handle creation uses for failure.
    return Guarded(0u, [&] { return sdk->CreateVideoDecoder(); });
}

ORV_EXPORT ORV_Decoder_AudioHandle_t ORV_Decoder_CreateAudioDecoder(void) {
    auto sdk = CDecoderSdkManage::Get();
    if (!sdk) return 0;
    return Guarded(0u, [&] { return sdk->CreateAudioDecoder(); });
}

// Reset reopens the codec: OpenCodec closes the open context first, so any reference frames are
// dropped and the next frame must start a new stream.
ORV_EXPORT bool ORV_Decoder_ResetVideoDecoder(ORV_Decoder_VideoHandle_t hVideo) {
    auto sdk = CDecoderSdkManage::Get();
    if (!sdk) return false;
    auto decoder = sdk->FindVideoDecoder(hVideo);
    if (!decoder) return false;
    // The lock waits out any decode still running on another thread; without it the codec would be
    // closed under that decode.
    std::lock_guard<std::mutex> guard(decoder->CallLock());
    return decoder->OpenCodec();
}

ORV_EXPORT bool ORV_Decoder_ResetAudioDecoder(ORV_Decoder_AudioHandle_t hAudio) {
    auto sdk = CDecoderSdkManage::Get();
    if (!sdk) return false;
    auto decoder = sdk->FindAudioDecoder(hAudio);
    if (!decoder) return false;
    std::lock_guard<std::mutex> guard(decoder->CallLock());
    // Reset only closes the AAC state, and it reports true whether or not any was open.
    decoder->CloseAac();
    return true;
}

ORV_EXPORT bool ORV_Decoder_VideoDecode(ORV_Decoder_VideoHandle_t hVideo, const ORV_Decoder_Frame_t* pFrame,
                                        int32_t iFrameLen, ORV_Decoder_YUVFrame_t* pOut, bool bPackPlanes) {
    // The output record is checked before the lookup, so a null record fails without touching the
    // decoder table.
    if (pOut == nullptr) return false;
    auto sdk = CDecoderSdkManage::Get();
    if (!sdk) return false;
    auto decoder = sdk->FindVideoDecoder(hVideo);
    if (!decoder) return false;
    // A concurrent DeleteVideoDecoder takes this same lock, so it waits until this decode returns
    // before it gives up its reference.
    std::lock_guard<std::mutex> guard(decoder->CallLock());
    return decoder->VideoDecode(pFrame, iFrameLen, pOut, bPackPlanes);
}

// Needs no initialised library: a record stays its holder's after the
// decoder, or the whole library state, is gone.
ORV_EXPORT bool ORV_Decoder_ReleaseYUVFrame(ORV_Decoder_YUVFrame_t* pYUV) {
    if (pYUV == nullptr) return false;
    // FreeYUVFrame zeroes the record, so releasing the same record twice, or a record that was
    // never filled, does nothing harmful.
    CVideoDecoder::FreeYUVFrame(pYUV);
    return true;
}

ORV_EXPORT bool ORV_Decoder_ThrowBFrame(ORV_Decoder_VideoHandle_t hVideo, int32_t iThrowB) {
    auto sdk = CDecoderSdkManage::Get();
    if (!sdk) return false;
    // Handle 0 sets the default for later decoders and for every decoder in the table. A negative
    // iThrowB wraps to a large unsigned value here.
    return sdk->ThrowBFrame(hVideo, static_cast<uint32_t>(iThrowB));
}

ORV_EXPORT bool ORV_Decoder_AudioDecode(ORV_Decoder_AudioHandle_t hAudio, const ORV_Decoder_Frame_t* pFrame,
                                        int32_t iFrameLen, ORV_Decoder_PCMFrame_t* pOut) {
    if (pOut == nullptr) return false;
    auto sdk = CDecoderSdkManage::Get();
    if (!sdk) return false;
    auto decoder = sdk->FindAudioDecoder(hAudio);
    if (!decoder) return false;
    std::lock_guard<std::mutex> guard(decoder->CallLock());
    return decoder->AudioDecode(pFrame, iFrameLen, pOut);
}

// Like ReleaseYUVFrame, works whether or not the library is initialised.
ORV_EXPORT bool ORV_Decoder_ReleasePCMFrame(ORV_Decoder_PCMFrame_t* pPCM) {
    if (pPCM == nullptr) return false;
    CAudioDecoder::FreePCMFrame(pPCM);
    return true;
}

ORV_EXPORT bool ORV_Decoder_DeleteVideoDecoder(ORV_Decoder_VideoHandle_t hVideo) {
    auto sdk = CDecoderSdkManage::Get();
    // Short-circuit: with no library state the handle is never looked up, and the result is false.
    return sdk && sdk->DeleteVideoDecoder(hVideo);
}

ORV_EXPORT bool ORV_Decoder_DeleteAudioDecoder(ORV_Decoder_AudioHandle_t hAudio) {
    auto sdk = CDecoderSdkManage::Get();
    return sdk && sdk->DeleteAudioDecoder(hAudio);
}

ORV_EXPORT uint32_t ORV_Decoder_GetVideoDecoderCount(void) {
    auto sdk = CDecoderSdkManage::Get();
    // Counts read as 0 while the library is not initialised.
    return sdk ? sdk->GetVideoDecoderCount() : 0;
}

ORV_EXPORT uint32_t ORV_Decoder_GetAudioDecoderCount(void) {
    auto sdk = CDecoderSdkManage::Get();
    return sdk ? sdk->GetAudioDecoderCount() : 0;
}
