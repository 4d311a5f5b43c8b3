#pragma once
// The shared-string table of a BIFF8 workbook: every text cell names its
// text by an index into it. Writes SST, the CONTINUE records that carry what
// does not fit into 8,224 bytes, and EXTSST, the index into the table that
// the workbook's own program expects.
//
// A string is stored compressed (one byte a code unit) when every code unit
// is below 0x100, as UTF-16LE otherwise. A string header never crosses a
// record; a string whose characters do restarts in the next record with its
// flag byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CBiffRecords;

class CSstBuilder {
public:
    // Counts one more cell that shows the text; returns the text's index.
    // Equal texts share one entry.
    uint32_t Add(const std::u16string& text);
    size_t Count() const { return m_strings.size(); }
    // Starts a new record rather than splitting a string (strings must then
    // be short): for readers that cannot join a string across records.
    void KeepStringsWhole(bool keep) { m_bKeepWhole = keep; }
    void Write(CBiffRecords& out) const;

private:
    std::vector<std::vector<uint8_t>> LayOut(std::vector<std::pair<size_t, size_t>>& buckets) const;
    size_t StringsPerBucket() const;

    std::vector<std::u16string> m_strings;
    std::unordered_map<std::u16string, uint32_t> m_index;
    uint32_t m_total = 0;
    bool m_bKeepWhole = false;
};
