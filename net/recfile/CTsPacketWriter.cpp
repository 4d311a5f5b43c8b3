/*
 * Appends MPEG-TS packets to a byte vector: PAT and PMT sections with their CRC, adaptation-only
 * PCR packets, and PES packets split over as many packets as the payload needs. Each packet starts
 * with PutPid and is padded or stuffed to full size, so out grows by whole packets. The PAT and
 * PMT continuity counters live in the writer; the PES and PCR counters belong to the caller, which
 * passes them in.
 */
#include "recfile/CTsPacketWriter.h"

#include "recfile/TsStreamTypes.h"

namespace {

constexpr uint8_t kSync = 0x47;
constexpr uint8_t kUnitStart = 0x40;
constexpr uint8_t kPayloadOnly = 0x10;
constexpr uint8_t kAdaptationOnly = 0x20;
constexpr uint8_t kAdaptationAndPayload = 0x30;

void PutPid(std::vector<uint8_t>& out, uint16_t pid, bool unitStart) {
    out.push_back(kSync);
    // The transport error and priority bits stay 0, and only the PID's low 13 bits are kept.
    out.push_back(static_cast<uint8_t>((unitStart ? kUnitStart : 0) | ((pid >> 8) & 0x1F)));
    out.push_back(static_cast<uint8_t>(pid & 0xFF));
}

// The five bytes of a 33-bit time stamp of 2 x value (90 kHz) behind a
// four-bit prefix, with marker bits.
void PutTimeStamp(std::vector<uint8_t>& out, uint8_t prefix, uint32_t value) {
    // For example, 16800 becomes 33600. The five bytes carry bits 32-30, 29-22, 21-15, 14-7 and
    // 6-0, and the first, third and fifth bytes end in a marker bit.
    const uint64_t ts = static_cast<uint64_t>(value) * 2;
    out.push_back(static_cast<uint8_t>(prefix << 4 | ((ts >> 29) & 0x0E) | 1));
    out.push_back(static_cast<uint8_t>(ts >> 22));
    out.push_back(static_cast<uint8_t>(((ts >> 14) & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(ts >> 7));
    out.push_back(static_cast<uint8_t>(((ts << 1) & 0xFE) | 1));
}

// The adaptation field that fills `gap` bytes of a packet: its length
// byte, then (for two bytes or more) empty flags and stuffing.
void PutStuffing(std::vector<uint8_t>& out, size_t gap) {
    out.push_back(static_cast<uint8_t>(gap - 1));
    if (gap < 2) return;
    out.push_back(0x00);
    out.insert(out.end(), gap - 2, 0xFF);
}

}  // namespace

void CTsPacketWriter::AppendSection(std::vector<uint8_t>& out, uint16_t pid, uint8_t* counter,
                                    const std::vector<uint8_t>& section) {
    const size_t start = out.size();
    PutPid(out, pid, true);
    out.push_back(static_cast<uint8_t>(kPayloadOnly | *counter));
    *counter = static_cast<uint8_t>((*counter + 1) & 0x0F);
    out.push_back(0x00);  // pointer field
    out.insert(out.end(), section.begin(), section.end());
    // Bytes after the section are filled with 0xFF up to a whole packet, so the section must fit
    // after the five bytes written ahead of it.
    out.resize(start + kPacket, 0xFF);
}

void CTsPacketWriter::AppendCrc(std::vector<uint8_t>& section) const {
    const uint32_t crc = m_crc.Crc(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(crc >> shift));
}

void CTsPacketWriter::AppendPat(std::vector<uint8_t>& out, uint16_t pmtPid) {
    // Section length 13 counts the five bytes after the length field, one program entry (program 1
    // and the PMT PID) and the CRC; 0xC1 marks version 0 as current.
    std::vector<uint8_t> section = {0x00, 0xB0, 13,   0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x01,
                                    static_cast<uint8_t>(0xE0 | ((pmtPid >> 8) & 0x1F)),
                                    static_cast<uint8_t>(pmtPid & 0xFF)};
    AppendCrc(section);
    AppendSection(out, 0, &m_byPatCounter, section);
}

void CTsPacketWriter::AppendPmt(std::vector<uint8_t>& out, uint16_t pmtPid, uint16_t pcrPid, uint8_t version,
                                const PmtStream* streams, size_t count) {
    constexpr size_t kRegistrationLen = 6;
    // 13 covers the nine fixed bytes after the length field plus the CRC. Each stream adds 5, and
    // a registration adds 6 more, so video alone plus audio with a registration gives 13 + 10 + 6
    // = 29.
    size_t length = 13 + 5 * count;
    for (size_t i = 0; i < count; ++i) length += streams[i].dwRegistration != 0 ? kRegistrationLen : 0;
    std::vector<uint8_t> section = {0x02,
                                    static_cast<uint8_t>(0xB0 | ((length >> 8) & 0x0F)),
                                    static_cast<uint8_t>(length & 0xFF),
                                    0x00,
                                    0x01,
                                    static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)),
                                    0x00,
                                    0x00,
                                    static_cast<uint8_t>(0xE0 | ((pcrPid >> 8) & 0x1F)),
                                    static_cast<uint8_t>(pcrPid & 0xFF),
                                    0xF0,
                                    0x00};
    for (size_t i = 0; i < count; ++i) {
        const uint32_t reg = streams[i].dwRegistration;
        section.push_back(streams[i].byType);
        section.push_back(static_cast<uint8_t>(0xE0 | ((streams[i].wPid >> 8) & 0x1F)));
        section.push_back(static_cast<uint8_t>(streams[i].wPid & 0xFF));
        section.push_back(0xF0);
        // The ES info length is 6 for the registration descriptor (tag, length 4, then the
        // four-byte format id big-endian) and 0 without one.
        section.push_back(reg != 0 ? kRegistrationLen : 0);
        if (reg == 0) continue;
        section.push_back(kTsRegistrationTag);
        section.push_back(4);
        for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(reg >> shift));
    }
    AppendCrc(section);
    AppendSection(out, pmtPid, &m_byPmtCounter, section);
}

void CTsPacketWriter::AppendPcr(std::vector<uint8_t>& out, uint16_t pid, uint8_t counter, uint32_t clock) {
    const size_t start = out.size();
    PutPid(out, pid, true);
    // The counter is used as given and not advanced, since a packet without payload repeats it.
    out.push_back(static_cast<uint8_t>(kAdaptationOnly | (counter & 0x0F)));
    // 183 adaptation bytes fill the packet after its four header bytes and this length byte; past
    // the flags and PCR, the resize fills them with 0xFF.
    out.push_back(183);
    out.push_back(0x10);  // PCR only
    // These 32 bits are the top of the 33 base bits and the lowest base bit is 0, so the base is
    // twice the clock, in 90 kHz as in the PES time stamps.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(clock >> shift));
    out.push_back(0x7E);  // lowest base bit 0, reserved bits, extension high bit 0
    out.push_back(0x00);
    out.resize(start + kPacket, 0xFF);
}

std::vector<uint8_t> CTsPacketWriter::PesHeader(uint8_t streamId, uint32_t pts, uint32_t dts, const uint8_t* priv,
                                                size_t privLen) {
    // Packet length 0 leaves the PES unbounded; 0x84 sets the marker bits and data alignment.
    std::vector<uint8_t> h = {0x00, 0x00, 0x01, streamId, 0x00, 0x00, 0x84};
    // Private data outside 1 to kPrivateMax bytes is left out altogether.
    const bool withPrivate = priv != nullptr && privLen >= 1 && privLen <= kPrivateMax;
    // A PTS of 0 drops both time stamps, because a DTS is written only together with a PTS.
    const bool withPts = pts != 0;
    if (withPrivate) {
        h.push_back(withPts ? 0xC1 : 0x01);
        // The header data length is 10 for PTS and DTS, plus the extension flags byte, its length
        // byte and the private data.
        h.push_back(static_cast<uint8_t>((withPts ? 12 : 2) + privLen));
    } else {
        h.push_back(withPts ? 0xC0 : 0x00);
        h.push_back(withPts ? 10 : 0);
    }
    if (withPts) {
        PutTimeStamp(h, 0x3, pts);
        PutTimeStamp(h, 0x1, dts);
    }
    if (withPrivate) {
        h.push_back(0x01);  // only PES_extension_flag_2
        h.push_back(static_cast<uint8_t>(0x80 | privLen));
        h.insert(h.end(), priv, priv + privLen);
    }
    return h;
}

void CTsPacketWriter::AppendPes(std::vector<uint8_t>& out, uint16_t pid, uint8_t* counter,
                                const std::vector<uint8_t>& header, const uint8_t* payload, size_t payloadLen) {
    const size_t headLen = header.size();
    auto next = [counter] {
        const uint8_t c = *counter;
        *counter = static_cast<uint8_t>((c + 1) & 0x0F);
        return c;
    };
    size_t done = 0;
    PutPid(out, pid, true);
    // A PES shorter than one packet's payload is stuffed ahead of its header. One that fills the
    // packet exactly takes the else branch, and the loop below does not run.
    if (headLen + payloadLen < kPayload) {
        out.push_back(static_cast<uint8_t>(kAdaptationAndPayload | next()));
        PutStuffing(out, kPayload - headLen - payloadLen);
        out.insert(out.end(), header.begin(), header.end());
        done = payloadLen;
    } else {
        out.push_back(static_cast<uint8_t>(kPayloadOnly | next()));
        out.insert(out.end(), header.begin(), header.end());
        done = kPayload - headLen;
    }
    out.insert(out.end(), payload, payload + done);
    // Taking kPayload as 184, a 30-byte header and a 400-byte payload give 154 bytes in the first
    // packet, 184 in the second, and 62 behind 122 bytes of stuffing in the third.
    while (done < payloadLen) {
        const size_t m = payloadLen - done < kPayload ? payloadLen - done : kPayload;
        PutPid(out, pid, false);
        if (m == kPayload) {
            out.push_back(static_cast<uint8_t>(kPayloadOnly | next()));
        } else {
            out.push_back(static_cast<uint8_t>(kAdaptationAndPayload | next()));
            PutStuffing(out, kPayload - m);
        }
        out.insert(out.end(), payload + done, payload + done + m);
        done += m;
    }
}
