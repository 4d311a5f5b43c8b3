#pragma once
// Bounds-checked little-endian reader over a byte range that came from
// outside (a device, a datagram, a file). Reading past the end yields zeros
// and sets the overrun flag; it never touches memory beyond the range.
#include <cstddef>
#include <cstdint>
#include <cstring>

class CByteReader {
public:
    CByteReader(const void* data, size_t size)
        : m_pData(static_cast<const uint8_t*>(data)), m_size(data == nullptr ? 0 : size) {}

    size_t Remaining() const { return m_size - m_pos; }
    size_t Position() const { return m_pos; }
    bool Overrun() const { return m_bOverrun; }
    bool Ok() const { return !m_bOverrun; }

    uint8_t U8() { return static_cast<uint8_t>(ReadLe(1)); }
    uint16_t U16() { return static_cast<uint16_t>(ReadLe(2)); }
    uint32_t U32() { return static_cast<uint32_t>(ReadLe(4)); }
    uint64_t U64() { return ReadLe(8); }
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64() { return static_cast<int64_t>(U64()); }

    // Copies n bytes; on overrun the destination is zero-filled.
    void Bytes(void* dst, size_t n) {
        if (!Take(n)) {
            std::memset(dst, 0, n);
            return;
        }
        std::memcpy(dst, m_pData + m_pos - n, n);
    }
    // A view of the next n bytes, or null on overrun.
    const uint8_t* View(size_t n) { return Take(n) ? m_pData + m_pos - n : nullptr; }
    void Skip(size_t n) { Take(n); }

private:
    bool Take(size_t n) {
        if (m_bOverrun || n > Remaining()) {
            m_bOverrun = true;
            m_pos = m_size;
            return false;
        }
        m_pos += n;
        return true;
    }
    uint64_t ReadLe(size_t n) {
        if (!Take(n)) return 0;
        uint64_t value = 0;
        for (size_t i = 0; i < n; ++i) value |= static_cast<uint64_t>(m_pData[m_pos - n + i]) << (8 * i);
        return value;
    }

    const uint8_t* m_pData;
    size_t m_size;
    size_t m_pos = 0;
    bool m_bOverrun = false;
};
