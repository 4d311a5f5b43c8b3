#pragma once
// The record walk over the workbook stream of a BIFF5 ("Book") or BIFF8
// ("Workbook") file. It decides whether the workbook can be rewritten from
// its cell values without losing anything a user put there (formulas,
// booleans, comments, drawings, charts, hyperlinks, macros, pivot tables,
// encryption refuse it), and it checks every record that the cell reader
// (libfreexl) will see, because that library trusts lengths it reads.
//
// The cell reader is then given a copy of the stream that holds only what it
// reads, laid out the way it reads safely: one BOF and DIMENSIONS per sheet
// that cover the cells, FORMAT and XF, the sheet list, the cells, and a
// shared-string table of placeholders ("0", "1", ...) in place of the real
// one, which this walk decodes itself (the library cannot join a string that
// runs over more than two records). Numbers that no date can have lose their
// date format in the copy, so the library never counts days up to them.
//
// Every read is bounded by the stream; the walk is linear in its size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct BiffCell {
    enum class Source : uint8_t { Number, Label, Shared };
    uint16_t row = 0;
    uint16_t col = 0;
    Source source = Source::Number;
    double value = 0;  // Number: the value as stored
    uint32_t sst = 0;  // Shared: index into SharedStrings()
};

struct BiffSheet {
    uint8_t visibility = 0;  // 0 visible, 1 hidden, 2 very hidden
    std::vector<BiffCell> cells;  // in stream order
};

class CBiffScan {
public:
    enum class Result {
        Ok,
        NotWorkbook,
        Damaged,
        Encrypted,
        Formulas,
        BoolErr,
        Comments,
        Drawings,
        Hyperlinks,
        Macros,
        PivotTables,
        OtherContent,  // streams or storages beside the workbook (not found by the walk)
        BadText,
        TooLarge,
    };

    Result Scan(std::span<const uint8_t> stream);
    // The text for a user, ending in a newline as the writer's texts do.
    static std::string Describe(Result result);

    bool IsBiff8() const { return m_bBiff8; }
    bool Date1904() const { return m_bDate1904; }
    // In the order of the workbook's sheet list.
    const std::vector<BiffSheet>& Sheets() const { return m_sheets; }
    const std::vector<std::string>& SharedStrings() const { return m_strings; }
    // The workbook stream to give the cell reader.
    const std::vector<uint8_t>& ReaderCopy() const { return m_copy; }

private:
    enum class Where { Start, Globals, Between, Sheet };
    struct SheetEntry {
        uint32_t offset = 0;
        uint8_t visibility = 0;
        std::vector<uint8_t> payload;  // as the copy holds it; offset patched later
    };
    struct Substream {
        uint32_t offset = 0;
        std::vector<uint8_t> records;  // the copied cell records
        std::vector<BiffCell> cells;
        uint32_t rows = 0;  // last used row + 1
        uint32_t cols = 0;
    };

    Result Record(uint16_t id, std::span<const uint8_t> payload, size_t pos);
    Result Start(uint16_t id, std::span<const uint8_t> payload);
    Result Between(std::span<const uint8_t> payload, size_t pos);
    Result Globals(uint16_t id, std::span<const uint8_t> payload);
    Result Sheet(uint16_t id, std::span<const uint8_t> payload);
    Result EndGlobals();
    Result AddFormat(std::span<const uint8_t> payload);
    Result AddSheetEntry(std::span<const uint8_t> payload);
    Result AddNumber(uint16_t id, std::span<const uint8_t> payload);
    Result AddMulRk(std::span<const uint8_t> payload);
    Result AddLabel(std::span<const uint8_t> payload);
    Result AddLabelSst(std::span<const uint8_t> payload);
    Result AddCell(uint16_t row, uint16_t col, BiffCell cell);
    void CopyCell(uint16_t id, std::vector<uint8_t> payload);
    bool MaybeDate(double value) const;
    Result Finish();
    void BuildCopy(const std::vector<size_t>& substreamOfSheet);

    Where m_where = Where::Start;
    bool m_bBiff8 = false;
    bool m_bDate1904 = false;
    bool m_bPrevCopied = false;  // a CONTINUE after such a record would carry what the reader misses
    bool m_bInSst = false;
    bool m_bSstSeen = false;
    bool m_bAnyShared = false;
    std::optional<uint16_t> m_codePage;
    std::vector<std::vector<uint8_t>> m_formats;
    std::vector<std::vector<uint8_t>> m_xfs;
    std::vector<SheetEntry> m_entries;
    std::vector<std::span<const uint8_t>> m_sstPayloads;
    std::vector<std::string> m_strings;
    std::vector<Substream> m_substreams;
    std::vector<uint64_t> m_used;  // cells of the current sheet, a bit each (row << 8 | col)
    size_t m_cellCount = 0;
    std::vector<BiffSheet> m_sheets;
    std::vector<uint8_t> m_copy;
};
