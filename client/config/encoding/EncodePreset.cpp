/*
 * Reads one preset's three i32 out of a reference-quality table, after checking the table's size
 * and both indexes.
 */
#include "EncodePreset.h"

#include "CByteReader.h"

std::optional<EncodePreset> LookUpPreset(const uint8_t* table, size_t size, int resolution, int quality) {
    if (table == nullptr || size != kRefQualitySize || resolution < 0 || resolution > 7 || quality < 0 || quality > 6)
        return std::nullopt;
    // Example: resolution 2 and quality 3 give 1 + 17 * 12 = 205. The last entry, 7 and 6, gives
    // 661, and its 12 bytes end exactly at 673.
    size_t offset = 1 + static_cast<size_t>(resolution * 7 + quality) * 12;
    CByteReader reader(table + offset, size - offset);
    EncodePreset preset;
    preset.nRateCtrl = reader.I32();
    preset.nBitRate = reader.I32();
    preset.nFrameRate = reader.I32();
    return preset;
}
