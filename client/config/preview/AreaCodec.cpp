/*
 * Copies arrays of areas between a block image and ORV_Net_Rect_t values, 16 bytes per area from a
 * given offset.
 */
#include "AreaCodec.h"

#include "CBlockImage.h"

void ReadAreas(const CBlockImage& block, size_t offset, ORV_Net_Rect_t* areas, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Example: with offset 8, area 2 starts at byte 8 + 32 = 40.
        const size_t at = offset + sizeof(ORV_Net_Rect_t) * i;
        areas[i] = {block.I32(at), block.I32(at + 4), block.I32(at + 8), block.I32(at + 12)};
    }
}

void WriteAreas(CBlockImage& block, size_t offset, const ORV_Net_Rect_t* areas, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const size_t at = offset + sizeof(ORV_Net_Rect_t) * i;
        const int32_t fields[4] = {areas[i].left, areas[i].top, areas[i].width, areas[i].height};
        // A negative field is written as its two's-complement u32 bit pattern, which ReadAreas
        // reads back as the same i32.
        for (size_t f = 0; f < 4; ++f) block.PutU32(at + 4 * f, static_cast<uint32_t>(fields[f]));
    }
}
