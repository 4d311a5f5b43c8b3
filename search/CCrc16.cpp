/*
 * Computes the payload checksum bit by bit, lowest bit first.
 */
#include "CCrc16.h"

uint16_t CCrc16::Modbus(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    // A null buffer gives 0xFFFF, as an empty one does.
    if (data == nullptr) return crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}
