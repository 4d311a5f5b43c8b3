/*
 * Holds a fixed-size block in a byte vector and reads and writes fields in little-endian order
 * after a bounds check. Any access outside the block reads 0 and writes nothing.
 */
#include "CBlockImage.h"

#include <cstring>

#include "CByteReader.h"
#include "DeviceRecord.h"

void CBlockImage::Accept(const uint8_t* data, int nIndex) {
    // Copies exactly Size() bytes, so the caller's data must hold at least that many.
    std::memcpy(m_bytes.data(), data, m_bytes.size());
    m_nIndex = nIndex;
    m_bLoaded = true;
}

uint64_t CBlockImage::Get(size_t offset, size_t width) const {
    if (!Fits(offset, width)) return 0;
    CByteReader reader(m_bytes.data() + offset, width);
    switch (width) {
        case 1: return reader.U8();
        case 2: return reader.U16();
        case 4: return reader.U32();
        case 8: return reader.U64();
        // Widths other than 1, 2, 4 or 8 read as 0.
        default: return 0;
    }
}

int64_t CBlockImage::GetSigned(size_t offset, size_t width) const {
    uint64_t value = Get(offset, width);
    switch (width) {
        // Sign-extends from the field's width: 2-byte 0xFFFE becomes -2.
        case 1: return static_cast<int8_t>(value);
        case 2: return static_cast<int16_t>(value);
        case 4: return static_cast<int32_t>(value);
        default: return static_cast<int64_t>(value);
    }
}

void CBlockImage::Put(size_t offset, size_t width, uint64_t value) {
    if (!Fits(offset, width) || width > 8) return;
    // The low byte comes first: Put(o, 2, 0x1234) writes 0x34 then 0x12.
    for (size_t i = 0; i < width; ++i) m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

const char* CBlockImage::Field(size_t offset, size_t width) const {
    return Fits(offset, width) ? reinterpret_cast<const char*>(m_bytes.data() + offset) : nullptr;
}

char* CBlockImage::Field(size_t offset, size_t width) {
    return Fits(offset, width) ? reinterpret_cast<char*>(m_bytes.data() + offset) : nullptr;
}

void CBlockImage::Wipe() { SecureZero(m_bytes.data(), m_bytes.size()); }
