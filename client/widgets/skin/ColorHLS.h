#pragma once
// Lighter and darker variants of a COLORREF through the HLS colour model,
// as the menus and the time line use them. Pure functions, any thread.
//
// A packed HLS value holds hue (0..255 for 0..360 degrees) in byte 0,
// lightness in byte 1 and saturation in byte 2. Both conversions compute in
// single precision and truncate, so that the greys of the menus come out
// exactly (0x969696 lightened by 20 % is 0xABABAB).
#include "WinTypes.h"

using HLSCOLOR = DWORD;

HLSCOLOR ColorToHLS(COLORREF cr);
COLORREF HLSToColor(HLSCOLOR hls);

// Moves lightness and saturation by a percentage each: p > 0 moves the
// component that share of the way to 255, p < 0 scales it by (100 + p) %,
// 0 keeps it. A grey stays grey (its saturation is 0).
COLORREF AdjustColorHLS(COLORREF cr, int nLumPercent, int nSatPercent);
