#include "vod/CTsEsOutput.h"

#include "CByteReader.h"
#include "CDebugLog.h"
#include "recfile/CTsMuxChannel.h"
#include "vod/TsSectionParse.h"

namespace {

constexpr uint32_t kPesFixed = 9;  // start code, stream id, length, two flag bytes, header length
constexpr uint32_t kPesMinimum = 10;
constexpr uint8_t kPtsOnly = 0x2;
constexpr uint8_t kPtsAndDts = 0x3;
constexpr uint32_t kPrivateLen = QVMX_FRAMEHEAD_SIZE;

uint64_t DecodeTimeStamp(const uint8_t* p) {
    return (static_cast<uint64_t>(p[0] >> 1) & 0x07) << 30 | static_cast<uint64_t>(p[1]) << 22 |
           static_cast<uint64_t>(p[2] >> 1) << 15 | static_cast<uint64_t>(p[3]) << 7 | static_cast<uint64_t>(p[4] >> 1);
}

// The private header of the PES extension (PES_extension_flag_2 with a
// field of exactly the header's length), when the optional fields lead
// there; reader stands after the time stamps.
const uint8_t* FindPrivateHeader(CByteReader& reader, uint8_t flags) {
    if ((flags & 0x01) == 0) return nullptr;  // PES_extension_flag
    if (flags & 0x20) reader.Skip(6);          // ESCR
    if (flags & 0x10) reader.Skip(3);          // ES_rate
    if (flags & 0x08) reader.Skip(1);          // DSM trick mode
    if (flags & 0x04) reader.Skip(1);          // additional copy info
    if (flags & 0x02) reader.Skip(2);          // PES CRC
    const uint8_t ext = reader.U8();
    if (ext & 0x80) reader.Skip(16);           // PES private data
    if (ext & 0x40) reader.Skip(reader.U8());  // pack header
    if (ext & 0x20) reader.Skip(2);            // program packet sequence counter
    if (ext & 0x10) reader.Skip(2);            // P-STD buffer
    if ((ext & 0x01) == 0 || !reader.Ok()) return nullptr;
    if ((reader.U8() & 0x7F) != kPrivateLen) return nullptr;
    return reader.View(kPrivateLen);
}

QVMX_FrameHead_t DefaultHeader(uint32_t payloadLen, uint64_t pts, uint8_t streamType) {
    QVMX_FrameHead_t head{};
    head.abyStartCode[2] = 1;
    head.dwPayloadLen = payloadLen;
    head.qwTimeStamp = pts * 100 / 9;
    if (streamType == kTsTypeH264) {
        head.byFrameType = QVMX_FRAME_P;
    } else if (streamType == kTsTypeAacAdts || streamType == kTsTypeAacLatm) {
        head.byFrameType = QVMX_FRAME_AUDIO;
        // ADTS frames carry their own format, so the decoder can play them.
        if (streamType == kTsTypeAacAdts) head.byAudioCodec = ACODEC_AAC;
    } else {
        head.byFrameType = 0xA5;  // not a frame type the assembler takes
    }
    return head;
}

}  // namespace

void CTsEsOutput::OnPesFrame(uint8_t* pes, uint32_t len, uint32_t pid, uint8_t streamType) {
    if (pes == nullptr || len < kPesMinimum) {
        g_DebugLog.Trace("[TIP]no es stream!\n");
        return;
    }
    const uint32_t headerLen = kPesFixed + pes[8];
    if (headerLen > len) {
        g_DebugLog.Trace("[TIP]no es stream!\n");
        return;
    }
    const uint8_t flags = pes[7];
    CByteReader reader(pes + kPesFixed, headerLen - kPesFixed);
    const uint8_t timeStamps = static_cast<uint8_t>(flags >> 6);
    if (timeStamps == kPtsOnly || timeStamps == kPtsAndDts) {
        const uint8_t* pts = reader.View(5);
        if (pts != nullptr) m_qwLastPts = DecodeTimeStamp(pts);
        if (timeStamps == kPtsAndDts) reader.Skip(5);
    }
    const uint32_t payloadLen = len - headerLen;
    QVMX_FrameHead_t head{};
    if (const uint8_t* priv = FindPrivateHeader(reader, flags)) head = CTsMuxChannel::HeadOfPrivate(priv);
    if (head.dwPayloadLen == 0) head = DefaultHeader(payloadLen, m_qwLastPts, streamType);
    if (head.dwPayloadLen != payloadLen) return;
    if (m_callback) m_callback(pes + headerLen, payloadLen, pid, head);
}
