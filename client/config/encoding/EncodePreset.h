#pragma once
// The reference settings a device gives for a quality preset: its
// reference-quality table of one channel and stream (673 bytes: the stream
// byte, then for resolutions 0..7 and quality levels 0..6 three i32 each,
// rate control, bit-rate cap in kbit/s and frame rate, at
// 1 + (resolution * 7 + quality) * 12). A pure look-up, for the encoding
// pages and their table test.
#include <cstddef>
#include <cstdint>
#include <optional>

struct EncodePreset {
    int32_t nRateCtrl = 0;
    int32_t nBitRate = 0;
    int32_t nFrameRate = 0;
};

constexpr size_t kRefQualitySize = 673;

// Nothing for a resolution outside 0..7, a quality outside 0..6 or a table
// of another size.
std::optional<EncodePreset> LookUpPreset(const uint8_t* table, size_t size, int resolution, int quality);
