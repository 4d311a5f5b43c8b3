#pragma once
// The 22-byte head that leads every discovery datagram, little-endian:
//   0 dwCRC (CRC-16 of the payload in the low half, 0 in requests)
//   4 dwVersionFlag, 8 dwProtocolFlag, 12 dwCmdID (2 bytes),
//  14 iDevType, 18 iDataLen (payload bytes that follow).
#include <cstddef>
#include <cstdint>
#include <vector>

class CPacketHead {
public:
    static constexpr size_t kSize = 22;
    static constexpr uint32_t kVersionFlag = 0x00010001;
    static constexpr uint32_t kProtocolFlag = 0x00010001;

    uint32_t dwCRC = 0;
    uint32_t dwVersionFlag = kVersionFlag;
    uint32_t dwProtocolFlag = kProtocolFlag;
    uint16_t dwCmdID = 0;
    int32_t iDevType = 0;
    // Kept unsigned: a length from outside is never allowed to go negative.
    uint32_t dwDataLen = 0;

    // False when fewer than kSize bytes are given.
    bool Decode(const uint8_t* data, size_t size);
    void Encode(std::vector<uint8_t>& out) const;

    // The search request: the head alone, command 1, type 0, no payload.
    static std::vector<uint8_t> SearchRequest();
};
