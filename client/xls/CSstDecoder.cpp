/*
 * Decodes the shared-string table by treating the SST and CONTINUE payloads as one byte stream.
 * Read and Skip cross payload borders silently; ReadChars alone, at a border inside a string's
 * characters, consumes the next payload's flag byte and may switch width. All three advance one
 * cursor (m_index and m_reader), which NextPayload only moves forward, so Decode must call them in
 * stream order: the two counts, then each string's header, characters and skipped extras.
 */
#include "CSstDecoder.h"

#include <algorithm>

#include "CUtfText.h"

// m_payloads is declared before m_reader, so the moved vector is in place when the reader is
// pointed at its first payload; with no payloads every read fails.
CSstDecoder::CSstDecoder(std::vector<std::span<const uint8_t>> payloads)
    : m_payloads(std::move(payloads)),
      m_reader(m_payloads.empty() ? nullptr : m_payloads[0].data(), m_payloads.empty() ? 0 : m_payloads[0].size()) {}

bool CSstDecoder::NextPayload() {
    // At the last payload the cursor stays at its end, so every later read fails too.
    if (m_index + 1 >= m_payloads.size()) return false;
    ++m_index;
    m_reader = CByteReader(m_payloads[m_index].data(), m_payloads[m_index].size());
    return true;
}

bool CSstDecoder::Read(uint8_t* dst, size_t n) {
    while (n > 0) {
        if (m_reader.Remaining() == 0 && !NextPayload()) return false;
        // Example: 5 bytes left and n = 8 takes 5, moves on, then takes 3.
        const size_t take = std::min(n, m_reader.Remaining());
        m_reader.Bytes(dst, take);
        dst += take;
        n -= take;
    }
    return true;
}

bool CSstDecoder::Skip(uint64_t n) {
    while (n > 0) {
        if (m_reader.Remaining() == 0 && !NextPayload()) return false;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, m_reader.Remaining()));
        m_reader.Skip(take);
        n -= take;
    }
    return true;
}

bool CSstDecoder::ReadChars(size_t count, bool wide, std::u16string& out) {
    out.clear();
    while (out.size() < count) {
        const size_t width = wide ? 2 : 1;
        // Whole characters only: with count 10, compressed, and 4 bytes left, 4 are read before
        // the border.
        const size_t n = std::min(count - out.size(), m_reader.Remaining() / width);
        for (size_t i = 0; i < n; ++i) out += static_cast<char16_t>(wide ? m_reader.U16() : m_reader.U8());
        if (out.size() == count) break;
        // The characters go on in the next record, after its flag byte.
        if (!NextPayload() || m_reader.Remaining() == 0) return false;
        // Bit 0 of the new flag byte sets the width for the rest, so one string may change width
        // midway.
        wide = (m_reader.U8() & 0x01) != 0;
    }
    return true;
}

CSstDecoder::Result CSstDecoder::Decode(std::vector<std::string>& strings) {
    strings.clear();
    uint8_t head[8];
    if (!Read(head, sizeof head)) return Result::Truncated;
    CByteReader counts(head, sizeof head);
    counts.U32();  // cells that use the table
    const uint32_t unique = counts.U32();
    size_t total = 0;
    for (const auto& p : m_payloads) total += p.size();
    // Every string takes at least three bytes: a count that claims more
    // cannot be true, and must not size the table.
    strings.reserve(std::min<size_t>(unique, total / 3));
    std::u16string units;
    for (uint32_t i = 0; i < unique; ++i) {
        // Count, flags, then formatting runs and phonetic size when flagged.
        uint8_t h[9];
        if (!Read(h, 3)) return Result::Truncated;
        const uint8_t flags = h[2];
        // Flags 0x0D add 2 bytes of run count and 4 of phonetic size, a 9-byte header, hence h[9].
        const size_t optional = ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
        if (!Read(h + 3, optional)) return Result::Truncated;
        CByteReader r(h, 3 + optional);
        const size_t count = r.U16();
        r.U8();
        const uint32_t runs = (flags & 0x08) ? r.U16() : 0;
        const uint32_t phonetic = (flags & 0x04) ? r.U32() : 0;
        if (!ReadChars(count, (flags & 0x01) != 0, units)) return Result::Truncated;
        // Each run takes 4 bytes; in 64 bits the sum cannot wrap, e.g. 3 runs and 10 phonetic
        // bytes skip 22.
        if (!Skip(uint64_t{runs} * 4 + phonetic)) return Result::Truncated;
        std::string text;
        if (!CUtfText::ToUtf8(units, text)) return Result::BadText;
        strings.push_back(std::move(text));
    }
    return Result::Ok;
}
