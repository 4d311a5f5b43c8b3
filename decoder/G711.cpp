/*
 * Expands G.711 A-law and mu-law codes to 16-bit samples through two 256-entry tables built at
 * compile time from the header's conversion functions. The static_asserts pin known entries of
 * each table, so any change to a conversion that moves them stops the build.
 */
#include "G711.h"

#include <array>

namespace G711 {
namespace {

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> MakeTable() {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = Expand(static_cast<uint8_t>(i));
    return table;
}

constexpr auto kAlaw = MakeTable<AlawToLinear>();
constexpr auto kUlaw = MakeTable<UlawToLinear>();

static_assert(kAlaw[0xD5] == 8 && kAlaw[0x55] == -8 && kAlaw[0xAA] == 32256 && kAlaw[0x2A] == -32256);
static_assert(kUlaw[0xFF] == 0 && kUlaw[0x80] == 32124 && kUlaw[0x00] == -32124);

void Expand(const std::array<int16_t, 256>& table, const uint8_t* in, uint32_t n, uint8_t* out) {
    for (uint32_t i = 0; i < n; ++i) {
        // Going through uint16_t keeps the two's-complement bits: -8 becomes 0xFFF8, so the output
        // is F8 then FF, low byte first.
        const auto sample = static_cast<uint16_t>(table[in[i]]);
        out[2 * i] = static_cast<uint8_t>(sample & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
}

}  // namespace

void ExpandAlaw(const uint8_t* in, uint32_t n, uint8_t* out) { Expand(kAlaw, in, n, out); }
void ExpandUlaw(const uint8_t* in, uint32_t n, uint8_t* out) { Expand(kUlaw, in, n, out); }

}  // namespace G711
