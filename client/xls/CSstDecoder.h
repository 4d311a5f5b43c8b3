#pragma once
// Reads the shared-string table of a BIFF8 workbook from the payloads of its
// SST record and the CONTINUE records that follow it. A string's characters
// may run on into the next record, which then starts with a flag byte that
// says how the rest is stored; everything else (headers, formatting runs,
// phonetic data) simply runs on. Every read is bounded by the payloads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CByteReader.h"

class CSstDecoder {
public:
    enum class Result { Ok, Truncated, BadText };

    explicit CSstDecoder(std::vector<std::span<const uint8_t>> payloads);
    // The strings as UTF-8, in table order.
    Result Decode(std::vector<std::string>& strings);

private:
    bool Read(uint8_t* dst, size_t n);
    bool Skip(uint64_t n);
    bool ReadChars(size_t count, bool wide, std::u16string& out);
    bool NextPayload();

    std::vector<std::span<const uint8_t>> m_payloads;
    size_t m_index = 0;
    CByteReader m_reader;
};
