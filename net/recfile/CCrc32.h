#pragma once
// The CRC-32 of MPEG-2 sections (ISO/IEC 13818-1): polynomial 0x04C11DB7,
// initial value 0xFFFFFFFF, most significant bit first, no reflection and
// no final inversion. The muxer's PAT and PMT carry it, and the demuxer
// checks it.
#include <array>
#include <cstddef>
#include <cstdint>

class CCrc32 {
public:
    CCrc32();
    virtual ~CCrc32() = default;

    // 0xFFFFFFFF for an empty run.
    uint32_t Crc(const uint8_t* data, size_t len) const;

private:
    std::array<uint32_t, 256> m_table{};  // fixed at construction
};
