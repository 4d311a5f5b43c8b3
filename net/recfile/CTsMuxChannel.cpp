/*
 * Builds the MPEG-TS packets of one stream key. The constructor fixes the PIDs. Mux decides for
 * each frame whether a PCR packet and the PAT and PMT go ahead of it, then puts the byte-swapped
 * frame header in the PES extension and the payload in PES packets through CTsPacketWriter. Frame
 * counts, continuity counters and the PMT version live in the object, so a key's frames must pass
 * through one instance in their order.
 */
#include "recfile/CTsMuxChannel.h"

#include <algorithm>
#include <cstring>

#include "recfile/TsStreamTypes.h"

namespace {

constexpr uint16_t kPidMask = 0x1FFF;
constexpr uint32_t kPcrEvery = 5;
constexpr uint32_t kTablesEvery = 10;

// Turns the words of the header that the PES extension carries big-endian
// from one byte order to the other; its own inverse.
void SwapCarriedWords(std::array<uint8_t, QVMX_FRAMEHEAD_SIZE>& bytes) {
    for (auto word = bytes.begin() + 12; word != bytes.begin() + 32; word += 4) std::reverse(word, word + 4);
    std::reverse(bytes.begin() + 32, bytes.begin() + 40);
}

}  // namespace

CTsMuxChannel::CTsMuxChannel(uint32_t key) : m_dwKey(key) {
    // Only the low 16 bits of the key count: key 1 gives PMT 32, video 33 and audio 34, and key
    // 0x10001 gives the same PIDs.
    const auto k16 = static_cast<uint16_t>(key);
    m_wPmtPid = static_cast<uint16_t>((k16 + 1) * 16);
    m_streams[kSlotVideo].wPid = static_cast<uint16_t>(k16 * 16 + 17);
    m_streams[kSlotAudio].wPid = static_cast<uint16_t>(k16 * 16 + 18);
    m_streams[kSlotVideo].byStreamId = kTsStreamIdVideo;
    m_streams[kSlotPrivate].byStreamId = kTsStreamIdPrivate1;
    m_streams[kSlotVideo].byType = kTsTypeH264;
    // The private slot keeps PID 0, so AppendTables leaves it out of the PMT and Mux returns false
    // for it.
    m_streams[kSlotPrivate].byType = 0x88;
    m_streams[kSlotVideo].bDeclared = true;
    m_streams[kSlotPrivate].bDeclared = true;
    m_wPcrPid = m_streams[kSlotVideo].wPid;
}

bool CTsMuxChannel::DeclareAudio(uint8_t codec) {
    StreamSlot& s = m_streams[kSlotAudio];
    // Only the first audio frame's codec counts; later calls return false, so Mux adds tables for
    // the audio just once.
    if (s.bDeclared) return false;
    s.bDeclared = true;
    s.byStreamId = kTsStreamIdPrivate1;
    s.byType = kTsTypePrivatePes;
    switch (codec) {
        case ACODEC_AAC:
            s.byStreamId = kTsStreamIdAudio;
            s.byType = kTsTypeAacAdts;
            break;
        case ACODEC_G711A: s.dwRegistration = kTsRegG711ALaw; break;
        case ACODEC_G711U: s.dwRegistration = kTsRegG711MuLaw; break;
        case ACODEC_PCM: s.dwRegistration = kTsRegPcm; break;
        default: break;
    }
    // The version wraps in five bits (31 goes to 0); before the first tables it stays 0, since no
    // reader has seen an earlier PMT.
    if (m_bTablesSent) m_byPmtVersion = static_cast<uint8_t>((m_byPmtVersion + 1) & 0x1F);
    return true;
}

std::array<uint8_t, QVMX_FRAMEHEAD_SIZE> CTsMuxChannel::PrivateHeader(const QVMX_FrameHead_t& head) {
    std::array<uint8_t, QVMX_FRAMEHEAD_SIZE> out{};
    std::memcpy(out.data(), &head, out.size());
    SwapCarriedWords(out);
    return out;
}

QVMX_FrameHead_t CTsMuxChannel::HeadOfPrivate(const uint8_t* priv) {
    std::array<uint8_t, QVMX_FRAMEHEAD_SIZE> bytes{};
    std::memcpy(bytes.data(), priv, bytes.size());
    SwapCarriedWords(bytes);
    QVMX_FrameHead_t head{};
    std::memcpy(&head, bytes.data(), sizeof(head));
    return head;
}

void CTsMuxChannel::AppendTables(std::vector<uint8_t>& out) {
    CTsPacketWriter::PmtStream streams[kSlots];
    size_t count = 0;
    for (const auto& s : m_streams)
        if (s.wPid != 0 && s.bDeclared)
            streams[count++] = {s.byType, static_cast<uint16_t>(s.wPid & kPidMask), s.dwRegistration};
    m_writer.AppendPat(out, static_cast<uint16_t>(m_wPmtPid & kPidMask));
    m_writer.AppendPmt(out, static_cast<uint16_t>(m_wPmtPid & kPidMask), static_cast<uint16_t>(m_wPcrPid & kPidMask),
                       m_byPmtVersion, streams, count);
    m_bTablesSent = true;
}

bool CTsMuxChannel::Mux(uint32_t slot, const ORV_Decoder_Frame_t& frame, uint32_t clock, bool withTables,
                        std::vector<uint8_t>& out) {
    if (slot >= kSlots || m_streams[slot].wPid == 0) return false;
    const QVMX_FrameHead_t& head = frame.stFrameHead;
    if (frame.pPayload == nullptr || head.dwPayloadLen == 0) return false;
    StreamSlot& s = m_streams[slot];
    const uint16_t pid = static_cast<uint16_t>(s.wPid & kPidMask);

    // The count is read before it goes up, so the PCR comes with video frames 1, 6, 11 and so on.
    // Having no payload, the PCR packet repeats the last continuity counter (15 before any video
    // packet) rather than advancing it.
    if (s.wPid == m_wPcrPid && m_frameCounts[slot] % kPcrEvery == 0)
        CTsPacketWriter::AppendPcr(out, pid, static_cast<uint8_t>((s.byCounter - 1) & 0x0F), clock);
    const uint32_t count = ++m_frameCounts[slot];
    bool tables = withTables || !m_bAnyFrame;
    if (slot == kSlotAudio && DeclareAudio(head.byAudioCodec)) tables = true;
    // The count now numbers the frame from 1, so tables come with the 10th, 20th and later frames.
    if (count % kTablesEvery == 0) {
        if (slot == kSlotVideo) tables = true;
        if (slot == kSlotAudio && m_frameCounts[kSlotVideo] == 0) tables = true;
    }
    m_bAnyFrame = true;
    if (tables) AppendTables(out);

    // A clock of 0 gives PTS 16800 and DTS 15000, in 45 kHz ticks that PesHeader doubles to 90
    // kHz.
    s.dwLastPts = clock + kPtsLead;
    s.dwLastDts = clock + kDtsLead;
    const auto priv = PrivateHeader(head);
    const auto pes = CTsPacketWriter::PesHeader(s.byStreamId, s.dwLastPts, s.dwLastDts, priv.data(), priv.size());
    CTsPacketWriter::AppendPes(out, pid, &s.byCounter, pes, frame.pPayload, head.dwPayloadLen);
    return true;
}
