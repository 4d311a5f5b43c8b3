#pragma once
// The 188-byte packets of the muxer's transport stream: the PAT and PMT
// (with their own continuity counters), the PCR packet and the PES packets
// of one frame. Every operation appends whole packets to the caller's
// vector. Owned by one muxer context and used under the muxer's lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recfile/CCrc32.h"

class CTsPacketWriter {
public:
    static constexpr size_t kPacket = 188;
    static constexpr size_t kPayload = 184;
    static constexpr size_t kPrivateMax = 128;  // the longest private header a PES extension carries

    struct PmtStream {
        uint8_t byType = 0;
        uint16_t wPid = 0;
        uint32_t dwRegistration = 0;  // format identifier of a registration descriptor; 0: none
    };

    void AppendPat(std::vector<uint8_t>& out, uint16_t pmtPid);
    // version: the PMT's version_number (5 bits), raised by the caller
    // whenever the streams change.
    void AppendPmt(std::vector<uint8_t>& out, uint16_t pmtPid, uint16_t pcrPid, uint8_t version,
                   const PmtStream* streams, size_t count);
    // An adaptation-only packet whose PCR base is 2 x clock (90 kHz);
    // counter is that of the last packet sent on the PID.
    static void AppendPcr(std::vector<uint8_t>& out, uint16_t pid, uint8_t counter, uint32_t clock);
    // The PES header: PTS and DTS (90 kHz = 2 x the 45 kHz values given;
    // a pts of 0 leaves both out) and, when 1 to 128 bytes long, the
    // private header in the PES extension.
    static std::vector<uint8_t> PesHeader(uint8_t streamId, uint32_t pts, uint32_t dts, const uint8_t* priv,
                                          size_t privLen);
    // The PES header and the payload cut into packets; counter advances
    // modulo 16 with every packet.
    static void AppendPes(std::vector<uint8_t>& out, uint16_t pid, uint8_t* counter, const std::vector<uint8_t>& header,
                          const uint8_t* payload, size_t payloadLen);

private:
    // A PSI packet: the section after a pointer field of 0, padded with 0xFF.
    static void AppendSection(std::vector<uint8_t>& out, uint16_t pid, uint8_t* counter,
                              const std::vector<uint8_t>& section);
    void AppendCrc(std::vector<uint8_t>& section) const;

    CCrc32 m_crc;
    uint8_t m_byPatCounter = 0;  // 4 bits
    uint8_t m_byPmtCounter = 0;  // 4 bits
};
