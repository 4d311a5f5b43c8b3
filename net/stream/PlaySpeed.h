#pragma once
// Playback speed of a remote playback: a speed value, a power of two from 1
// to 4096 with 64 for normal speed, and the speed code the device is told.
#include <cstdint>

constexpr uint32_t kPlaySpeedNormal = 64;
constexpr uint32_t kPlaySpeedMin = 1;
constexpr uint32_t kPlaySpeedMax = 4096;

// ORV_Net_PlaySpeed_e of a speed value; 0 (normal) for any other value.
constexpr uint32_t PlaySpeedCode(uint32_t speed) {
    switch (speed) {
        case 128: return 1;
        case 256: return 2;
        case 512: return 3;
        case 1024: return 4;
        case 2048: return 5;
        case 4096: return 6;
        case 32: return 7;
        case 16: return 8;
        case 8: return 9;
        case 4: return 10;
        case 2: return 11;
        case 1: return 12;
        default: return 0;
    }
}
