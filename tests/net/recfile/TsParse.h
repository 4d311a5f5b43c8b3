#pragma once
// A small transport-stream reader for the tests, written apart from the
// muxer: packets with their header fields, PSI sections, time stamps, and
// a check of the continuity counters and section CRCs as a stream reader
// would make it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace tsparse {

struct Packet {
    std::vector<uint8_t> raw;  // 188 bytes
    uint16_t pid = 0;
    bool unitStart = false;
    uint8_t counter = 0;
    uint8_t adaptationControl = 0;  // 1 payload, 2 adaptation, 3 both
    int adaptationLength = -1;      // -1: no adaptation field
    std::vector<uint8_t> payload;
};

inline std::vector<Packet> Packets(const std::vector<uint8_t>& ts) {
    std::vector<Packet> out;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        Packet p;
        p.raw.assign(ts.begin() + at, ts.begin() + at + 188);
        p.pid = static_cast<uint16_t>((p.raw[1] & 0x1F) << 8 | p.raw[2]);
        p.unitStart = (p.raw[1] & 0x40) != 0;
        p.counter = p.raw[3] & 0x0F;
        p.adaptationControl = (p.raw[3] >> 4) & 0x03;
        size_t payloadAt = 4;
        if (p.adaptationControl & 0x2) {
            p.adaptationLength = p.raw[4];
            payloadAt = 5 + p.raw[4];
        }
        if ((p.adaptationControl & 0x1) && payloadAt < 188) p.payload.assign(p.raw.begin() + payloadAt, p.raw.end());
        out.push_back(std::move(p));
    }
    return out;
}

// The section of a PSI packet (pointer field 0), CRC included.
inline std::vector<uint8_t> Section(const Packet& p) {
    if (p.payload.size() < 4) return {};
    const size_t length = 3 + ((p.payload[2] & 0x0F) << 8 | p.payload[3]);
    if (1 + length > p.payload.size()) return {};
    return std::vector<uint8_t>(p.payload.begin() + 1, p.payload.begin() + 1 + length);
}

// The 33-bit value of a PTS or DTS field.
inline uint64_t DecodeTimeStamp(const uint8_t* p) {
    return (uint64_t(p[0] >> 1) & 0x07) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 | uint64_t(p[3]) << 7 |
           uint64_t(p[4] >> 1);
}

// MPEG-2 CRC-32, bit by bit.
inline uint32_t Crc32(const uint8_t* data, size_t len) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

struct Report {
    size_t packets = 0;
    size_t counterGaps = 0;  // a packet with payload whose counter is not the last + 1
    size_t sections = 0;
    size_t badSections = 0;  // PAT or PMT whose CRC does not hold
};

inline Report Check(const std::vector<uint8_t>& ts) {
    Report r;
    std::map<uint16_t, uint8_t> last;
    std::map<uint16_t, bool> isSection = {{0, true}};
    for (const auto& p : Packets(ts)) {
        ++r.packets;
        if (isSection[p.pid] && p.unitStart) {
            const auto s = Section(p);
            ++r.sections;
            if (s.size() < 4 || Crc32(s.data(), s.size()) != 0) ++r.badSections;
            if (p.pid == 0 && s.size() >= 16) isSection[static_cast<uint16_t>((s[10] & 0x1F) << 8 | s[11])] = true;
        }
        if (!(p.adaptationControl & 0x1)) {
            if (last.count(p.pid) && last[p.pid] != p.counter) ++r.counterGaps;
            continue;
        }
        if (last.count(p.pid) && ((last[p.pid] + 1) & 0x0F) != p.counter) ++r.counterGaps;
        last[p.pid] = p.counter;
    }
    return r;
}

}  // namespace tsparse
