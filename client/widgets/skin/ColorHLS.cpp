/*
 * Converts COLORREF values to a packed HLS form and back; AdjustColorHLS shifts lightness and
 * saturation between the two conversions and keeps the hue byte.
 */
#include "ColorHLS.h"

#include <algorithm>

namespace {

constexpr BYTE ByteOf(DWORD v, int n) { return static_cast<BYTE>((v >> (8 * n)) & 0xFF); }

// One channel of an HLS colour: h in degrees, brought into 0..360 once.
float HueToChannel(float m1, float m2, float h) {
    // Callers pass h - 120 and h + 120 with h in 0..360, so a single wrap suffices.
    if (h < 0.0f) h += 360.0f;
    if (h > 360.0f) h -= 360.0f;
    if (h < 60.0f) return m1 + (m2 - m1) * h / 60.0f;
    if (h < 180.0f) return m2;
    if (h < 240.0f) return m1 + (m2 - m1) * (240.0f - h) / 60.0f;
    return m1;
}

// Truncates rather than rounds, then clamps to 0..255.
BYTE ToByte(float v) { return static_cast<BYTE>(std::clamp(static_cast<int>(v * 255.0f), 0, 255)); }

BYTE Adjust(BYTE v, int nPercent) {
    // Example: 150 with +20 gives 150 + 105 * 20 / 100 = 171; with -73 it gives 150 * 27 / 100 =
    // 40.
    if (nPercent > 0) return static_cast<BYTE>(v + (255 - v) * nPercent / 100);
    if (nPercent < 0) return static_cast<BYTE>(v * (100 + nPercent) / 100);
    return v;
}

}  // namespace

HLSCOLOR ColorToHLS(COLORREF cr) {
    float r = ByteOf(cr, 0);
    float g = ByteOf(cr, 1);
    float b = ByteOf(cr, 2);
    float mx = std::max({r, g, b});
    float mn = std::min({r, g, b});
    // Lightness in 0..1, the mean of max and min over 255.
    float l = (mx + mn) / 510.0f;
    float h = 0.0f;
    float s = 0.0f;
    if (mx != mn) {
        float delta = mx - mn;
        s = l <= 0.5f ? delta / (mx + mn) : delta / (510.0f - mx - mn);
        // On ties, blue is tested first, then green.
        if (b == mx)
            h = 60.0f * (4.0f + (r - g) / delta);
        else if (g == mx)
            h = 60.0f * (2.0f + (b - r) / delta);
        else
            h = 60.0f * (6.0f + (g - b) / delta);
        if (h > 360.0f) h -= 360.0f;
    }
    // Degrees are truncated into a byte: 180 degrees becomes 127.
    auto hue = static_cast<DWORD>(std::clamp(static_cast<int>(h * 255.0f / 360.0f), 0, 255));
    return hue | static_cast<DWORD>(ToByte(l)) << 8 | static_cast<DWORD>(ToByte(s)) << 16;
}

COLORREF HLSToColor(HLSCOLOR hls) {
    BYTE lum = ByteOf(hls, 1);
    float s = ByteOf(hls, 2) / 255.0f;
    // A grey returns its lightness byte in all three channels, skipping the float path.
    if (ByteOf(hls, 2) == 0) return RGB(lum, lum, lum);
    float l = lum / 255.0f;
    float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    float m1 = 2.0f * l - m2;
    float h = ByteOf(hls, 0) * 360.0f / 255.0f;
    // Red takes the hue 120 degrees ahead and blue 120 behind.
    return RGB(ToByte(HueToChannel(m1, m2, h + 120.0f)), ToByte(HueToChannel(m1, m2, h)),
               ToByte(HueToChannel(m1, m2, h - 120.0f)));
}

COLORREF AdjustColorHLS(COLORREF cr, int nLumPercent, int nSatPercent) {
    HLSCOLOR hls = ColorToHLS(cr);
    BYTE h = ByteOf(hls, 0);
    BYTE l = Adjust(ByteOf(hls, 1), nLumPercent);
    BYTE s = Adjust(ByteOf(hls, 2), nSatPercent);
    return HLSToColor(h | static_cast<DWORD>(l) << 8 | static_cast<DWORD>(s) << 16);
}
