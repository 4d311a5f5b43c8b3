/*
 * Input runs each block through three stages in turn: PAT search, PMT search and demultiplexing.
 * Each stage walks the packets with Walk, which carries the bytes of an unfinished packet over in
 * m_kept. A stage that changes the state returns the offset behind the packet that did so, and
 * Input starts the next stage there on the same block. While demultiplexing, table packets go to
 * OnTablePacket and packets of a followed PID go to OnTsPacket, which rebuilds the PES in that
 * slot's buffer and hands each complete one to m_output.
 */
#include "vod/CTsDemux.h"

#include <climits>
#include <cstring>

#include "CDebugLog.h"

CTsDemux::CTsDemux() {
    // The buffers are left uninitialized; dwLen alone says how many bytes of each are valid.
    for (auto& slot : m_slots) slot.pes = std::make_unique_for_overwrite<uint8_t[]>(kPesCapacity);
    Reset();
}

void CTsDemux::Reset() {
    m_dwKept = 0;
    for (auto& slot : m_slots) {
        slot.bUsed = false;
        slot.byType = 0;
        slot.wPid = kTsNullPid;
        slot.dwLen = 0;
        slot.byLastCounter = 0;
    }
    m_bPatFound = false;
    m_bPmtFound = false;
    m_pat = TsPat{};
    m_pmt = TsPmt{};
}

template <class OnPacket>
int32_t CTsDemux::Walk(const uint8_t* data, uint32_t len, OnPacket&& onPacket) {
    // Null or oversized input counts as empty, so kept bytes stay kept.
    if (data == nullptr || len > INT32_MAX) len = 0;  // blocks are at most a datagram's size
    uint32_t pos = 0;
    if (m_dwKept > 0) {
        // Example: 100 bytes kept and 50 arriving are kept as 150; with 300 arriving, the first 88
        // complete the kept packet and the walk goes on at offset 88.
        if (m_dwKept + len < kTsPacketSize) {
            if (len > 0) std::memcpy(m_kept.data() + m_dwKept, data, len);
            m_dwKept += len;
            return -1;
        }
        const uint32_t need = kTsPacketSize - m_dwKept;
        std::memcpy(m_kept.data() + m_dwKept, data, need);
        m_dwKept = 0;
        pos = need;
        if (onPacket(m_kept.data())) return static_cast<int32_t>(pos);
    }
    // Runs only while more than one packet's bytes remain: a last stretch of exactly 188 bytes is
    // kept for the next call rather than handled now.
    while (len - pos > kTsPacketSize) {
        const TsSync sync = SyncPacket(data + pos, len - pos);
        if (sync.kind == TsSync::None) {
            // With no sync found, the rest of the block is dropped and nothing is kept.
            pos = len;
            break;
        }
        pos += static_cast<uint32_t>(sync.at);
        // When more bytes are needed, those from the sync position on are kept.
        if (sync.kind == TsSync::NeedMore) break;
        if (onPacket(data + pos)) return static_cast<int32_t>(pos + kTsPacketSize);
        pos += kTsPacketSize;
    }
    m_dwKept = len - pos;
    if (m_dwKept > 0) std::memcpy(m_kept.data(), data + pos, m_dwKept);
    return -1;
}

int32_t CTsDemux::FindPat(const uint8_t* data, uint32_t len) {
    return Walk(data, len, [this](const uint8_t* p) {
        TsPacketInfo packet;
        if (!ParseTsHeader(p, &packet) || packet.wPid != 0) return false;
        if (!ParsePat(m_crc, packet.pPayload, packet.dwPayloadLen, &m_pat)) return false;
        m_bPatFound = true;
        return true;
    });
}

int32_t CTsDemux::FindPmt(const uint8_t* data, uint32_t len) {
    return Walk(data, len, [this](const uint8_t* p) {
        TsPacketInfo packet;
        if (!ParseTsHeader(p, &packet) || packet.wPid != m_pat.wPmtPid) return false;
        if (!ParsePmt(m_crc, packet.pPayload, packet.dwPayloadLen, &m_pmt)) return false;
        m_bPmtFound = true;
        AssignSlots();
        return true;
    });
}

void CTsDemux::AssignSlots() {
    auto valid = [](uint16_t pid) { return pid > 0 && pid < kTsNullPid; };
    struct Want {
        uint16_t wPid = kTsNullPid;
        uint8_t byType = 0;
    };
    std::array<Want, kSlots> want{};
    int next = 0;
    // Video takes the first slot when present and audio the next free one, so an audio-only
    // program puts audio in slot 0.
    if (valid(m_pmt.wVideoPid)) want[next++] = {m_pmt.wVideoPid, m_pmt.byVideoType};
    if (valid(m_pmt.wAudioPid)) want[next] = {m_pmt.wAudioPid, m_pmt.byAudioType};
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = m_slots[i];
        const bool used = want[i].wPid != kTsNullPid;
        // An unchanged slot keeps its PES under way; any change empties it.
        if (slot.bUsed == used && slot.wPid == want[i].wPid && slot.byType == want[i].byType) continue;
        slot.bUsed = used;
        slot.wPid = want[i].wPid;
        slot.byType = want[i].byType;
        slot.dwLen = 0;
        slot.byLastCounter = 0;
    }
}

bool CTsDemux::OnTablePacket(const TsPacketInfo& packet) {
    // Tables are read only from packets that start a unit.
    if (!packet.bUnitStart) return false;
    if (packet.wPid == 0) {
        TsPat pat;
        // An identical PAT is ignored; a new one clears m_bPmtFound and returns true, so Demux
        // stops and Input resumes with FindPmt behind this packet.
        if (!ParsePat(m_crc, packet.pPayload, packet.dwPayloadLen, &pat) || pat == m_pat) return false;
        g_DebugLog.Trace("[TIP]TS: a new program %u (PAT version %u): its PMT is looked for on PID %u\n",
                         pat.wProgram, pat.byVersion, pat.wPmtPid);
        m_pat = pat;
        m_bPmtFound = false;
        return true;
    }
    TsPmt pmt;
    // The PMT is parsed into a copy first for the comparison; a change is parsed again into m_pmt
    // and the slots are reassigned without stopping the walk.
    if (!ParsePmt(m_crc, packet.pPayload, packet.dwPayloadLen, &pmt, false) || pmt == m_pmt) return false;
    g_DebugLog.Trace("[TIP]TS: program %u changed (PMT version %u)\n", pmt.wProgram, pmt.byVersion);
    ParsePmt(m_crc, packet.pPayload, packet.dwPayloadLen, &m_pmt);
    AssignSlots();
    return false;
}

int32_t CTsDemux::Demux(const uint8_t* data, uint32_t len) {
    return Walk(data, len, [this](const uint8_t* p) {
        TsPacketInfo packet;
        if (!ParseTsHeader(p, &packet)) return false;
        if (packet.wPid == 0 || packet.wPid == m_pat.wPmtPid) return OnTablePacket(packet);
        for (auto& slot : m_slots) {
            if (slot.bUsed && slot.wPid == packet.wPid) {
                OnTsPacket(slot, packet);
                break;
            }
        }
        return false;
    });
}

void CTsDemux::OnTsPacket(Slot& slot, const TsPacketInfo& packet) {
    if (packet.pPayload == nullptr) return;
    if (packet.bUnitStart) {
        // A unit start completes the previous PES of this slot, which is handed on before its
        // buffer is reused.
        if (slot.dwLen > 0) m_output.OnPesFrame(slot.pes.get(), slot.dwLen, slot.wPid, slot.byType);
        std::memcpy(slot.pes.get(), packet.pPayload, packet.dwPayloadLen);
        slot.dwLen = packet.dwPayloadLen;
        slot.byLastCounter = packet.byCounter;
        return;
    }
    // Continuation packets before the first unit start, or after a drop, are ignored until the
    // next start.
    if (slot.dwLen == 0) return;
    // The counter has four bits, so 0 follows 15; a repeated or skipped counter drops the PES
    // under way.
    if (packet.byCounter != ((slot.byLastCounter + 1) & 0x0F)) {
        slot.dwLen = 0;
        g_DebugLog.Trace("[ERROR]TS: continuity counter error!\n");
        return;
    }
    // Written as a subtraction so that the sum cannot overflow; dwLen stays within kPesCapacity.
    if (packet.dwPayloadLen > kPesCapacity - slot.dwLen) {
        g_DebugLog.Trace("[ERROR]PES: so big pes, drop!\n");
        slot.dwLen = 0;
        return;
    }
    std::memcpy(slot.pes.get() + slot.dwLen, packet.pPayload, packet.dwPayloadLen);
    slot.dwLen += packet.dwPayloadLen;
    slot.byLastCounter = packet.byCounter;
}

void CTsDemux::Input(const uint8_t* data, uint32_t len) {
    if (data == nullptr || len > INT32_MAX) return;
    // Each step goes on where the one before stopped; a changed PAT sends
    // the walk back to the PMT's search.
    for (uint32_t at = 0;;) {
        const int32_t next = !m_bPatFound   ? FindPat(data + at, len - at)
                             : !m_bPmtFound ? FindPmt(data + at, len - at)
                                            : Demux(data + at, len - at);
        // -1 means the stage took the rest of the block.
        if (next < 0) return;
        at += static_cast<uint32_t>(next);
    }
}
