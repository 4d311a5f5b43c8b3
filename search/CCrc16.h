#pragma once
// The 16-bit checksum of discovery payloads: polynomial 0xA001 (0x8005
// reflected), initial value 0xFFFF, no final XOR.
#include <cstddef>
#include <cstdint>

class CCrc16 {
public:
    static uint16_t Modbus(const uint8_t* data, size_t size);
};
