/*
 * Builds a 256-entry table for the polynomial, shifting most significant bit first, and computes
 * the CRC one byte per table lookup from the all-ones start value.
 */
#include "recfile/CCrc32.h"

namespace {
constexpr uint32_t kPolynomial = 0x04C11DB7;
}  // namespace

CCrc32::CCrc32() {
    for (uint32_t i = 0; i < m_table.size(); ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
        m_table[i] = c;
    }
}

uint32_t CCrc32::Crc(const uint8_t* data, size_t len) const {
    uint32_t crc = 0xFFFFFFFFu;
    if (data == nullptr) return crc;
    for (size_t i = 0; i < len; ++i) crc = (crc << 8) ^ m_table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}
