#pragma once
// The two program tables the demuxer follows: the PAT (which PID carries
// the program's PMT) and the PMT (which PIDs carry its video and audio).
// Each is read from the payload of the packet that starts it; a section
// with another table id, a length beyond that payload or a CRC-32 that does
// not hold is refused.
#include <cstdint>

#include "recfile/CCrc32.h"
#include "recfile/TsStreamTypes.h"

struct TsPat {
    uint16_t wProgram = 0;
    uint16_t wPmtPid = 0;
    uint8_t byVersion = 0;

    bool operator==(const TsPat&) const = default;
};

struct TsPmt {
    uint16_t wProgram = 0;
    uint8_t byVersion = 0;
    uint16_t wPcrPid = 0;
    uint8_t byVideoType = 0;
    uint16_t wVideoPid = 0;  // 0: none
    uint8_t byAudioType = 0;
    uint16_t wAudioPid = 0;  // 0: none

    bool operator==(const TsPmt&) const = default;
};

// The first program of the PAT (entries of program 0 name the network
// table, not a program, and are passed over).
bool ParsePat(const CCrc32& crc, const uint8_t* payload, uint32_t len, TsPat* out);
// The stream types 0x1B (video) and 0x0F, 0x11, 0xFF (audio), and private
// data (0x06) that a registration descriptor names as this library's
// G.711 or PCM audio (TsStreamTypes.h); a later entry of a kind replaces an
// earlier one, other streams are ignored. log: one line per entry.
bool ParsePmt(const CCrc32& crc, const uint8_t* payload, uint32_t len, TsPmt* out, bool log = true);
