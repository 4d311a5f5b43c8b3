/*
 * AudioDecode reads the codec and attribute byte from the frame head and picks a path: PCM is
 * copied, G.711 is expanded to twice its length, and AAC goes to DecodeAac. DecodeAac opens the
 * FAAD2 instance on demand and collects several decoded frames in m_DecPCMBuf before copying them
 * out. Each successful result is a fresh malloc'd block. The instance is closed after repeated
 * errors and reopened by the next AAC frame.
 */
#include "CAudioDecoder.h"

#include <neaacdec.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "G711.h"

namespace {

// Indexed by the rate bits; a 0 entry marks an index that ParseAudioAttr refuses.
constexpr int kRates[16] = {0, 8000, 16000, 24000, 32000, 44100, 48000, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Devices that leave the attribute byte empty send G.711 telephony audio;
// these are what a player can still open.
constexpr int kFallbackRate = 8000;
constexpr int kFallbackChannels = 1;

NeAACDecHandle AsFaad(void* handle) { return static_cast<NeAACDecHandle>(handle); }

}  // namespace

CAudioDecoder::CAudioDecoder() {
    try {
        // On failure the buffer stays empty and DecodeAac refuses every AAC frame.
        m_DecPCMBuf.resize(kDecPCMBufSize);
    } catch (const std::bad_alloc&) {
        g_DebugLog.Trace("[ERROR]Audio DecPCMBuf new return false\n");
    }
}

CAudioDecoder::~CAudioDecoder() { CloseAac(); }

void CAudioDecoder::CloseAac() {
    if (m_hAac == nullptr) return;
    NeAACDecClose(AsFaad(m_hAac));
    m_hAac = nullptr;
}

bool CAudioDecoder::ParseAudioAttr(uint8_t attr, int* rate, int* bits, int* channels) {
    const int rateValue = kRates[attr & QVMX_AUDIOATTR_RATE_MASK];
    if (rateValue == 0) return false;
    *rate = rateValue;
    const int width = (attr >> QVMX_AUDIOATTR_BITS_SHIFT) & QVMX_AUDIOATTR_BITS_MASK;
    if (width == 0) return false;
    *bits = 8 * width;
    const int chan = (attr >> QVMX_AUDIOATTR_CHAN_SHIFT) & QVMX_AUDIOATTR_CHAN_MASK;
    if (chan != 1 && chan != 2) return false;
    *channels = chan;
    return true;
}

void CAudioDecoder::FreePCMFrame(ORV_Decoder_PCMFrame_t* frame) {
    std::free(frame->pData);
    std::memset(frame, 0, sizeof(*frame));
}

bool CAudioDecoder::AudioDecode(const ORV_Decoder_Frame_t* frame, int32_t frameLen, ORV_Decoder_PCMFrame_t* out) {
    if (frame == nullptr || frameLen == 0 || out == nullptr) return false;
    // A refused block must never carry a stale pointer or sizes.
    std::memset(out, 0, sizeof(*out));
    const QVMX_FrameHead_t& head = frame->stFrameHead;
    // Set before any check, so a refused block still carries the time stamp.
    out->i64TimeStamp = head.qwTimeStamp;
    if (head.dwPayloadLen == 0 || frame->pPayload == nullptr) return false;
    const uint8_t* data = frame->pPayload;
    const uint32_t len = head.dwPayloadLen;

    int rate = kFallbackRate;
    int bits = 16;
    int channels = kFallbackChannels;
    // Its result is ignored: a refused byte leaves the defaults or the parts already written, such
    // as a valid rate with the fallback channel count.
    ParseAudioAttr(head.byAudioAttr, &rate, &bits, &channels);

    switch (head.byAudioCodec) {
    case ACODEC_PCM: {
        if (len > INT32_MAX) return false;
        auto* block = static_cast<uint8_t*>(std::malloc(len));
        if (block == nullptr) return false;
        std::memcpy(block, data, len);
        out->pData = block;
        out->iDataLen = static_cast<int32_t>(len);
        break;
    }
    case ACODEC_G711A:
    case ACODEC_G711U: {
        // Each G.711 byte becomes one 2-byte sample, so 160 input bytes give 320, and the doubled
        // length must still fit iDataLen.
        if (len > INT32_MAX / 2) return false;
        auto* block = static_cast<uint8_t*>(std::malloc(2 * static_cast<size_t>(len)));
        if (block == nullptr) return false;
        if (head.byAudioCodec == ACODEC_G711A) G711::ExpandAlaw(data, len, block);
        else G711::ExpandUlaw(data, len, block);
        out->pData = block;
        out->iDataLen = static_cast<int32_t>(2 * len);
        break;
    }
    case ACODEC_AAC:
        // DecodeAac fills channels and rate from the decoder, not from the attribute byte.
        return DecodeAac(data, len, out);
    default:
        return false;
    }
    out->iChannels = channels;
    out->iSampleRate = rate;
    return true;
}

bool CAudioDecoder::OpenAac(const uint8_t* data, uint32_t len) {
    m_hAac = NeAACDecOpen();
    if (m_hAac == nullptr) return false;
    unsigned long rate = 0;
    unsigned char channels = 0;
    // Only the init result is used; the rate and channels it reports are ignored, because each
    // decoded frame's info supplies them.
    if (NeAACDecInit(AsFaad(m_hAac), const_cast<unsigned char*>(data), len, &rate, &channels) < 0) {
        g_DebugLog.Trace("[ERROR]NeAACDecInit() false\n");
        // Closed so that the next frame initialises a fresh instance instead
        // of decoding with one that never learned the stream's format.
        CloseAac();
        return false;
    }
    return true;
}

// One device frame may carry several AAC frames; their output is collected
// and handed out as one block. Any refusal drops what was collected.
bool CAudioDecoder::DecodeAac(const uint8_t* data, uint32_t len, ORV_Decoder_PCMFrame_t* out) {
    if (m_DecPCMBuf.empty()) return false;
    uint32_t collected = 0;
    uint32_t remaining = len;
    int channels = 0;
    int rate = 0;
    while (remaining > 0) {
        // Opens lazily, also after CloseAac has dropped a failing instance.
        if (m_hAac == nullptr && !OpenAac(data, remaining)) return false;
        NeAACDecFrameInfo info{};
        void* samples = NeAACDecDecode(AsFaad(m_hAac), &info, const_cast<unsigned char*>(data), remaining);
        if (info.error != 0) {
            g_DebugLog.Trace("[ERROR]NeAACDecDecode() error=%d\n", static_cast<int>(info.error));
            // With a limit of 5, the sixth consecutive error closes the instance; the next AAC
            // frame then opens a new one.
            if (++m_iErrorCount > kMaxAacErrors && m_hAac != nullptr) {
                g_DebugLog.Trace("[WARN]NeAACDecDecode() error 5 time -> NeAACDecClose\n");
                CloseAac();
            }
            return false;
        }
        if (samples == nullptr) {
            g_DebugLog.Trace("[ERROR]NeAACDecDecode() return NULL\n");
            return false;
        }
        m_iErrorCount = 0;
        // Two bytes per sample, counted over all channels: 1024 stereo frames give 2048 samples,
        // which is 4096 bytes.
        const uint64_t bytes = 2 * static_cast<uint64_t>(info.samples);
        if (collected + bytes > kDecPCMBufSize) {
            g_DebugLog.Trace("[ERROR]预留1024X1024的PCMBUF长度不够\n");
            return false;
        }
        std::memcpy(m_DecPCMBuf.data() + collected, samples, bytes);
        collected += static_cast<uint32_t>(bytes);
        // The last decoded frame's channels and rate describe the whole block.
        channels = info.channels;
        rate = static_cast<int>(info.samplerate);
        // A step that consumes nothing would repeat forever on the same bytes.
        if (info.bytesconsumed == 0 || info.bytesconsumed > remaining) break;
        data += info.bytesconsumed;
        remaining -= static_cast<uint32_t>(info.bytesconsumed);
    }
    if (collected == 0) return false;
    // m_DecPCMBuf is reused by the next call, so the caller gets its own copy.
    auto* block = static_cast<uint8_t*>(std::malloc(collected));
    if (block == nullptr) return false;
    std::memcpy(block, m_DecPCMBuf.data(), collected);
    out->pData = block;
    out->iDataLen = static_cast<int32_t>(collected);
    out->iChannels = channels;
    out->iSampleRate = rate;
    return true;
}
