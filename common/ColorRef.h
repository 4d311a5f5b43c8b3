#pragma once
// Colours of the API are 0x00BBGGRR values; this is the one place that turns
// them into Qt colours.
#include <QColor>
#include <cstdint>

inline QColor ColorFromColorRef(uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}
