#pragma once
// G.711 expansion to 16-bit linear samples (A-law: +-8 .. +-32256,
// mu-law: 0 .. +-32124).
#include <cstdint>

namespace G711 {

constexpr int16_t AlawToLinear(uint8_t code) {
    const int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0) t += 8;
    else if (seg == 1) t += 0x108;
    else t = (t + 0x108) << (seg - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

constexpr int16_t UlawToLinear(uint8_t code) {
    constexpr int kBias = 0x84;
    const int u = ~code & 0xFF;
    int t = ((u & 0x0F) << 3) + kBias;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? (kBias - t) : (t - kBias));
}

// Expands n codes into n little-endian 16-bit samples at out (2n bytes).
void ExpandAlaw(const uint8_t* in, uint32_t n, uint8_t* out);
void ExpandUlaw(const uint8_t* in, uint32_t n, uint8_t* out);

}  // namespace G711
