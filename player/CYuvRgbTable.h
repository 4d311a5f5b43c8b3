#pragma once
// Fixed-point (scale 10000) tables that turn one YUV pixel into RGB, and the
// 24-bit BMP snapshot writer built on them.
#include <array>
#include <cstdint>

#include "ORV_Decoder_SDK.h"

struct RgbPixel {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

class CYuvRgbTable {
public:
    // The library's one table, built once on first use and never changed
    // afterwards, so any thread may read it.
    static const CYuvRgbTable& Get();

    CYuvRgbTable();
    virtual ~CYuvRgbTable() = default;

    RgbPixel Convert(uint8_t y, uint8_t u, uint8_t v) const;

private:
    std::array<int32_t, 256> m_UB{};
    std::array<int32_t, 256> m_VR{};
    std::array<int32_t, 256> m_YY{};
    std::array<int32_t, 256> m_YG{};
};

// Writes the picture as a bottom-up 24-bit BMP. The width must be a multiple
// of 4 (rows carry no padding) and the height even. On any failure no file is
// left behind. The picture is only read.
bool SaveYuvToBmp(const CYuvRgbTable& table, const ORV_Decoder_YUVFrame_t* picture, const char* path);
