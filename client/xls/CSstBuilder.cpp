#include "CSstBuilder.h"

#include <algorithm>

#include "BiffIds.h"
#include "CBiffRecords.h"
#include "CByteWriter.h"

namespace {
bool Compressible(const std::u16string& s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}
}  // namespace

uint32_t CSstBuilder::Add(const std::u16string& text) {
    ++m_total;
    auto [it, added] = m_index.emplace(text, static_cast<uint32_t>(m_strings.size()));
    if (added) m_strings.push_back(text);
    return it->second;
}

// EXTSST must fit into one record, so the buckets stay at most 128.
size_t CSstBuilder::StringsPerBucket() const { return std::max<size_t>(8, (m_strings.size() + 127) / 128); }

// The payloads of SST and its CONTINUE records; `buckets` gets, for every
// StringsPerBucket()-th string, its record and its offset in that payload.
std::vector<std::vector<uint8_t>> CSstBuilder::LayOut(std::vector<std::pair<size_t, size_t>>& buckets) const {
    constexpr size_t kMax = BiffId::kMaxPayload;
    std::vector<std::vector<uint8_t>> records(1);
    CByteWriter(records[0]).U32(m_total);
    CByteWriter(records[0]).U32(static_cast<uint32_t>(m_strings.size()));
    const size_t perBucket = StringsPerBucket();
    for (size_t i = 0; i < m_strings.size(); ++i) {
        const std::u16string& s = m_strings[i];
        const bool compressed = Compressible(s);
        const size_t width = compressed ? 1 : 2;
        // The header with at least one character, or the whole string.
        size_t need = 3 + (m_bKeepWhole ? s.size() * width : std::min<size_t>(s.size(), 1) * width);
        if (kMax - records.back().size() < std::min(need, kMax)) records.emplace_back();
        if (i % perBucket == 0) buckets.emplace_back(records.size() - 1, records.back().size());
        CByteWriter(records.back()).U16(static_cast<uint16_t>(s.size()));
        records.back().push_back(compressed ? 0 : 1);
        size_t done = 0;
        for (;;) {
            std::vector<uint8_t>& rec = records.back();
            const size_t n = std::min((kMax - rec.size()) / width, s.size() - done);
            CByteWriter w(rec);
            for (size_t k = done; k < done + n; ++k) {
                if (compressed)
                    w.U8(static_cast<uint8_t>(s[k]));
                else
                    w.U16(s[k]);
            }
            done += n;
            if (done == s.size()) break;
            records.emplace_back();
            records.back().push_back(compressed ? 0 : 1);
        }
    }
    return records;
}

void CSstBuilder::Write(CBiffRecords& out) const {
    std::vector<std::pair<size_t, size_t>> buckets;
    const std::vector<std::vector<uint8_t>> records = LayOut(buckets);
    std::vector<size_t> starts;
    for (size_t i = 0; i < records.size(); ++i)
        starts.push_back(out.Add(i == 0 ? BiffId::kSst : BiffId::kContinue, records[i]));

    // Each bucket names where its first string starts: the stream position
    // and the offset from the start of its record, header included.
    std::vector<uint8_t> ext;
    CByteWriter w(ext);
    w.U16(static_cast<uint16_t>(StringsPerBucket()));
    for (const auto& [record, offset] : buckets) {
        w.U32(static_cast<uint32_t>(starts[record] + 4 + offset));
        w.U16(static_cast<uint16_t>(4 + offset));
        w.U16(0);
    }
    out.Add(BiffId::kExtSst, ext);
}
