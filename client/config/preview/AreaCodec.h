#pragma once
// Areas (left, top, width, height: four little-endian i32, 16 bytes each)
// as the privacy-mask and motion blocks hold them, in and out of a block
// image.
#include <cstddef>

#include "PreviewGeometry.h"

class CBlockImage;

void ReadAreas(const CBlockImage& block, size_t offset, ORV_Net_Rect_t* areas, size_t count);
void WriteAreas(CBlockImage& block, size_t offset, const ORV_Net_Rect_t* areas, size_t count);
