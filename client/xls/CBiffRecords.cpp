/*
 * Builds BIFF records into a caller-owned byte vector: Add writes an id, a 16-bit length and the
 * payload; AddBof and AddDimensions compose payloads for Add; PatchU32 and PadTo rewrite or extend
 * bytes already written.
 */
#include "CBiffRecords.h"

#include "BiffIds.h"
#include "CByteWriter.h"

#include <cassert>

size_t CBiffRecords::Add(uint16_t id, const uint8_t* payload, size_t size) {
    const size_t pos = m_stream.size();
    assert(size <= BiffId::kMaxPayload);
    // Without asserts, a longer payload is cut to kMaxPayload, which keeps the 16-bit length field
    // true to the bytes written.
    if (size > BiffId::kMaxPayload) size = BiffId::kMaxPayload;
    CByteWriter w(m_stream);
    w.U16(id);
    w.U16(static_cast<uint16_t>(size));
    w.Bytes(payload, size);
    return pos;
}

void CBiffRecords::Append(const std::vector<uint8_t>& records) {
    m_stream.insert(m_stream.end(), records.begin(), records.end());
}

size_t CBiffRecords::AddBof(bool biff8, uint16_t type) {
    std::vector<uint8_t> payload;
    CByteWriter w(payload);
    w.U16(biff8 ? BiffId::kBiff8 : BiffId::kBiff5);
    w.U16(type);
    w.U16(0x0DBB);  // build and year of the format's first program version
    w.U16(0x07CC);
    if (biff8) {
        w.U32(0);  // file history
        w.U32(6);  // lowest version that reads the file: BIFF8
    }
    return Add(BiffId::kBof, payload);
}

void CBiffRecords::AddDimensions(bool biff8, uint32_t rows, uint16_t cols) {
    std::vector<uint8_t> payload;
    CByteWriter w(payload);
    if (biff8) {
        w.U32(0);
        // BIFF8 row bounds are 32-bit and BIFF5 ones 16-bit, so a BIFF5 rows of 65536 would be
        // written as 0.
        w.U32(rows);
    } else {
        w.U16(0);
        w.U16(static_cast<uint16_t>(rows));
    }
    w.U16(0);
    w.U16(cols);
    w.U16(0);
    Add(BiffId::kDimensions, payload);
}

void CBiffRecords::PatchU32(size_t pos, uint32_t value) {
    // Writes little-endian; bytes that would fall past the stream's end are skipped.
    for (size_t i = 0; i < 4 && pos + i < m_stream.size(); ++i) m_stream[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

void CBiffRecords::PadTo(size_t size) {
    if (m_stream.size() < size) m_stream.resize(size, 0);
}
