/*
 * Each call appends at the end of the referenced vector, which must outlive the writer; values go
 * least significant byte first, so U16(0x1234) appends 0x34 then 0x12.
 */
#pragma once
// Little-endian writer that appends to a byte vector.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class CByteWriter {
public:
    explicit CByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void U8(uint8_t v) { m_out.push_back(v); }
    void U16(uint16_t v) { PutLe(v, 2); }
    void U32(uint32_t v) { PutLe(v, 4); }
    void U64(uint64_t v) { PutLe(v, 8); }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        if (n != 0) m_out.insert(m_out.end(), p, p + n);
    }
    void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
    // A text in a fixed field: cut to size - 1 bytes, zero-padded.
    void FixedText(std::string_view text, size_t size) {
        if (size == 0) return;
        // With size 4, "abcdef" gives n 3, so "abc" and one zero are written; "ab" gives two
        // zeros, so the field always ends in a zero byte.
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        Bytes(text.data(), n);
        Zeros(size - n);
    }
    size_t Size() const { return m_out.size(); }

private:
    void PutLe(uint64_t v, size_t n) {
        // Byte i of the value is bits 8i upward; bits beyond n bytes are dropped.
        for (size_t i = 0; i < n; ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& m_out;
};
