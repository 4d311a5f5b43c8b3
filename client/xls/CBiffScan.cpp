/*
 * Vets a BIFF5 or BIFF8 workbook stream and, when it passes, keeps the number and text cells of
 * each worksheet along with a reduced copy of the stream in m_copy. Scan reads records in turn,
 * and Record routes each one by m_where: Start expects the globals BOF, Globals gathers code page,
 * date mode, FORMAT, XF, BOUNDSHEET and SST records, Between expects each sheet's BOF, and Sheet
 * collects cell records into the current Substream. The first refusal or damage ends the scan with
 * that Result. Finish then pairs sheet entries with substreams by offset, enforces the size caps
 * and calls BuildCopy, and m_sheets receives each sheet's cells in sheet-list order.
 */
#include "CBiffScan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "BiffIds.h"
#include "CBiffRecords.h"
#include "CByteReader.h"
#include "CByteWriter.h"
#include "CSstBuilder.h"
#include "CSstDecoder.h"

namespace {

using Result = CBiffScan::Result;

// The cell reader keeps fixed tables of 8,192 XF and 2,048 FORMAT records.
constexpr size_t kMaxXf = 8192;
constexpr size_t kMaxFormats = 2048;
// An XF index past every XF: the cell reader then sees no number format.
constexpr uint16_t kNoXf = 0xFFFF;
// The cell reader holds (last row + 1) x (last column + 1) cells of 16 bytes
// for every sheet at once: all sheets together stay within 512 MiB.
constexpr uint64_t kMaxCellArea = uint64_t{1} << 25;
// Cells of all sheets together: one sheet's full grid.
constexpr size_t kMaxCells = size_t{1} << 24;
// It refuses a larger shared-string table.
constexpr size_t kMaxSharedStrings = 1024 * 1024;
constexpr size_t kCopyMinSize = 4096;

std::vector<uint8_t> Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

double ToDouble(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Bit 1 marks a 30-bit signed integer; otherwise the upper 30 bits are a double's high word. Bit 0
// divides by 100. Example: 0x0F gives 3, then 0.03.
double RkValue(uint32_t rk) {
    const double v = (rk & 0x02) ? static_cast<double>(static_cast<int32_t>(rk) >> 2)
                                 : ToDouble(static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32);
    return (rk & 0x01) ? v / 100 : v;
}

// One bit per cell of a 65536 x 256 grid; row 2, column 5 gives bit 517, which is word 8, bit 5.
size_t CellBit(uint16_t row, uint16_t col) { return size_t{row} << 8 | col; }

void SetXf(std::vector<uint8_t>& payload, size_t offset, uint16_t xf) {
    payload[offset] = static_cast<uint8_t>(xf);
    payload[offset + 1] = static_cast<uint8_t>(xf >> 8);
}

// Text that the cell reader converts with iconv, which fails on a surrogate
// without its pair and ends the text at a NUL.
bool ValidText(const uint8_t* chars, size_t count, bool wide) {
    // Byte text fails only on a NUL; UTF-16LE text also fails on a lone low surrogate, or on a
    // high one not followed by a low one.
    if (!wide) return std::find(chars, chars + count, 0) == chars + count;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t u = static_cast<uint16_t>(chars[2 * i] | chars[2 * i + 1] << 8);
        if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) return false;
        if (u < 0xD800 || u > 0xDBFF) continue;
        if (++i == count) return false;
        const uint16_t low = static_cast<uint16_t>(chars[2 * i] | chars[2 * i + 1] << 8);
        if (low < 0xDC00 || low > 0xDFFF) return false;
    }
    return true;
}

// Records whose content a rewrite from cell values would lose.
Result Refusal(uint16_t id) {
    // Ok means the record gives no reason to refuse; Record checks this before any other handling,
    // both in the globals and in sheets.
    switch (id) {
    case BiffId::kFormula:
    case BiffId::kFormula3:
    case BiffId::kFormula4:
    case BiffId::kArray:
    case BiffId::kShrFmla:
    case BiffId::kTable:
    case BiffId::kString:
        return Result::Formulas;
    case BiffId::kBoolErr:
    case 0x0005:  // BIFF2 BOOLERR
        return Result::BoolErr;
    case BiffId::kNote:
        return Result::Comments;
    case BiffId::kObj:
    case BiffId::kTxo:
    case BiffId::kMsoDrawingGroup:
    case BiffId::kMsoDrawing:
    case BiffId::kMsoDrawingSelection:
    case BiffId::kImData:
    case BiffId::kBgPicture:
        return Result::Drawings;
    case BiffId::kHLink:
        return Result::Hyperlinks;
    case BiffId::kFilePass:
        return Result::Encrypted;
    case BiffId::kObProj:
        return Result::Macros;
    case BiffId::kSxView:
        return Result::PivotTables;
    case 0x0002:  // BIFF2 INTEGER, NUMBER and LABEL: cells no reader of these versions sees
    case 0x0003:
    case 0x0004:
        return Result::Damaged;
    default:
        return Result::Ok;
    }
}

std::string Holds(const char* what) {
    return std::string("The workbook holds ") + what + ", which rewriting it would lose; choose another file\n";
}

}  // namespace

std::string CBiffScan::Describe(Result result) {
    switch (result) {
    case Result::Ok:
        return {};
    case Result::NotWorkbook:
        return "The file is not an Excel 97-2003 or 5.0/95 workbook (.xls)\n";
    case Result::Damaged:
        return "The workbook is damaged and cannot be read\n";
    case Result::Encrypted:
        return "The workbook is encrypted and cannot be read\n";
    case Result::Formulas:
        return Holds("formulas");
    case Result::BoolErr:
        return Holds("TRUE/FALSE or error values");
    case Result::Comments:
        return Holds("comments");
    case Result::Drawings:
        return Holds("drawings, pictures, charts or embedded objects");
    case Result::Hyperlinks:
        return Holds("hyperlinks");
    case Result::Macros:
        return Holds("macros");
    case Result::PivotTables:
        return Holds("pivot tables");
    case Result::OtherContent:
        return Holds("other embedded content");
    case Result::BadText:
        return "The workbook holds text that is not valid Unicode\n";
    case Result::TooLarge:
        return "The workbook is too large to be rewritten\n";
    }
    return {};
}

CBiffScan::Result CBiffScan::Scan(std::span<const uint8_t> stream) {
    *this = CBiffScan();
    // State was reset just before, so one object can scan several streams in turn.
    CByteReader r(stream.data(), stream.size());
    bool bEnd = false;
    while (!bEnd) {
        // Only between substreams is a tail of under four bytes a normal end.
        if (m_where == Where::Between && r.Remaining() < 4) break;
        const size_t pos = r.Position();
        const uint16_t id = r.U16();
        const uint16_t size = r.U16();
        const uint8_t* payload = size <= BiffId::kMaxPayload ? r.View(size) : nullptr;
        // No payload (a length over kMaxPayload, or View yielding null) means "not a workbook" at
        // the very first record and damage after it.
        if (payload == nullptr) return m_where == Where::Start ? Result::NotWorkbook : Result::Damaged;
        // Between substreams anything but a BOF (zero padding, mostly) ends the records.
        if (m_where == Where::Between && id != BiffId::kBof) {
            // bEnd stops the loop after this record, which is not scanned.
            bEnd = true;
            continue;
        }
        // pos is the header's offset, which becomes a substream's offset when this record is a
        // sheet BOF.
        const Result result = Record(id, {payload, size}, pos);
        if (result != Result::Ok) return result;
    }
    return Finish();
}

CBiffScan::Result CBiffScan::Record(uint16_t id, std::span<const uint8_t> payload, size_t pos) {
    if (m_where == Where::Start) return Start(id, payload);
    if (m_where == Where::Between) return Between(payload, pos);
    const Result refusal = Refusal(id);
    if (refusal != Result::Ok) return refusal;
    // CONTINUE records of the SST join its payload list for the decoder; elsewhere they are
    // ignored unless they follow a copied record.
    if (id == BiffId::kContinue) {
        if (m_bInSst) {
            m_sstPayloads.push_back(payload);
            return Result::Ok;
        }
        // A continued cell or sheet name would be read cut short.
        return m_bPrevCopied ? Result::Damaged : Result::Ok;
    }
    // Any other record ends an SST run and clears the copied flag, so a CONTINUE is judged only
    // against the record just before it.
    m_bInSst = false;
    m_bPrevCopied = false;
    return m_where == Where::Globals ? Globals(id, payload) : Sheet(id, payload);
}

CBiffScan::Result CBiffScan::Start(uint16_t id, std::span<const uint8_t> payload) {
    CByteReader r(payload.data(), payload.size());
    const uint16_t version = r.U16();
    const uint16_t type = r.U16();
    // The first record must be a BOF whose type is the globals substream; r.Ok fails on a payload
    // too short for both fields.
    if (id != BiffId::kBof || !r.Ok() || type != BiffId::kBofGlobals) return Result::NotWorkbook;
    if (version != BiffId::kBiff8 && version != BiffId::kBiff5) return Result::NotWorkbook;
    // The version fixed here decides every later layout: BIFF8 text flags, the SST and 32-bit
    // DIMENSIONS rows.
    m_bBiff8 = version == BiffId::kBiff8;
    m_where = Where::Globals;
    return Result::Ok;
}

CBiffScan::Result CBiffScan::Between(std::span<const uint8_t> payload, size_t pos) {
    CByteReader r(payload.data(), payload.size());
    r.U16();
    const uint16_t type = r.U16();
    if (!r.Ok()) return Result::Damaged;
    switch (type) {
    case BiffId::kBofWorksheet:
        // Only the cells of the sheet before are marked.
        if (!m_substreams.empty())
            for (const BiffCell& cell : m_substreams.back().cells) m_used[CellBit(cell.row, cell.col) / 64] = 0;
        // The BOF's own offset is stored; it is the value a BOUNDSHEET entry must hold to name
        // this substream.
        m_substreams.emplace_back().offset = static_cast<uint32_t>(pos);
        m_where = Where::Sheet;
        return Result::Ok;
    case BiffId::kBofChart:
        return Result::Drawings;
    case BiffId::kBofMacroSheet:
    case BiffId::kBofVbModule:
        return Result::Macros;
    default:
        // Any other substream type, including a second globals BOF, counts as damage.
        return Result::Damaged;
    }
}

CBiffScan::Result CBiffScan::Globals(uint16_t id, std::span<const uint8_t> payload) {
    CByteReader r(payload.data(), payload.size());
    switch (id) {
    case BiffId::kEof:
        // The EOF of the globals decodes the SST, so every later LABELSST is checked against the
        // finished string table.
        return EndGlobals();
    case BiffId::kCodePage:
        m_codePage = r.U16();
        return r.Ok() ? Result::Ok : Result::Damaged;
    case BiffId::kDateMode:
        m_bDate1904 = r.U16() != 0;
        return r.Ok() ? Result::Ok : Result::Damaged;
    case BiffId::kFormat:
        return AddFormat(payload);
    case BiffId::kXf:
        // Only four bytes are required; the whole payload is kept for the copy, up to kMaxXf
        // records.
        if (payload.size() < 4 || m_xfs.size() >= kMaxXf) return Result::Damaged;
        m_xfs.emplace_back(payload.begin(), payload.end());
        m_bPrevCopied = true;
        return Result::Ok;
    case BiffId::kBoundSheet:
        return AddSheetEntry(payload);
    case BiffId::kSst:
        // An SST in BIFF5, or a second SST, counts as damage.
        if (!m_bBiff8 || m_bSstSeen) return Result::Damaged;
        m_bSstSeen = m_bInSst = true;
        m_sstPayloads.push_back(payload);
        return Result::Ok;
    // A nested BOF, or a cell record before the globals end, counts as damage.
    case BiffId::kBof:
    case BiffId::kNumber:
    case BiffId::kRk:
    case BiffId::kMulRk:
    case BiffId::kLabel:
    case BiffId::kLabelSst:
    case BiffId::kRString:
        return Result::Damaged;
    default:
        // Every other globals record is accepted and left out of the copy.
        return Result::Ok;
    }
}

CBiffScan::Result CBiffScan::EndGlobals() {
    m_where = Where::Between;
    if (!m_bSstSeen) return Result::Ok;
    // The collected payloads move into the decoder; clear leaves the vector empty and usable after
    // the move.
    CSstDecoder decoder(std::move(m_sstPayloads));
    m_sstPayloads.clear();
    switch (decoder.Decode(m_strings)) {
    case CSstDecoder::Result::Truncated:
        return Result::Damaged;
    case CSstDecoder::Result::BadText:
        return Result::BadText;
    case CSstDecoder::Result::Ok:
        break;
    }
    // The string count is checked only after the whole table is decoded.
    return m_strings.size() > kMaxSharedStrings ? Result::TooLarge : Result::Ok;
}

CBiffScan::Result CBiffScan::AddFormat(std::span<const uint8_t> payload) {
    // The cap is checked before parsing, so the 2,049th FORMAT fails whatever it holds.
    if (m_formats.size() >= kMaxFormats) return Result::Damaged;
    CByteReader r(payload.data(), payload.size());
    const uint16_t index = r.U16();
    std::vector<uint8_t> copy;
    CByteWriter w(copy);
    w.U16(index);
    if (m_bBiff8) {
        const uint16_t count = r.U16();
        const uint8_t flags = r.U8();
        // The rich-text run count (flag 0x08) and extension size (flag 0x04) are skipped; the copy
        // keeps only the wide flag and the characters, dropping any data those fields describe.
        r.Skip(((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0));
        const bool wide = (flags & 0x01) != 0;
        const uint8_t* chars = r.View(count * (wide ? 2u : 1u));
        if (chars == nullptr) return Result::Damaged;
        if (!ValidText(chars, count, wide)) return Result::BadText;
        // The reader takes an empty format for a crafted file.
        if (count == 0) return Result::Ok;
        w.U16(count);
        w.U8(wide ? 1 : 0);
        w.Bytes(chars, count * (wide ? 2u : 1u));
    } else {
        const uint8_t count = r.U8();
        const uint8_t* chars = r.View(count);
        if (chars == nullptr) return Result::Damaged;
        if (!ValidText(chars, count, false)) return Result::BadText;
        // The reader takes a BIFF5 format's length from the byte after the
        // count and reads the text from that byte on: give it that shape. A
        // length byte past ASCII might not convert in the workbook's code
        // page; such a long format is left out (its cells read as numbers).
        if (count == 0 || count >= 0x7F) return Result::Ok;
        // Example: the four-character format 0.00 is written as 04 05 followed by its four bytes.
        w.U8(count);
        w.U8(static_cast<uint8_t>(count + 1));
        w.Bytes(chars, count);
    }
    m_formats.push_back(std::move(copy));
    m_bPrevCopied = true;
    return Result::Ok;
}

CBiffScan::Result CBiffScan::AddSheetEntry(std::span<const uint8_t> payload) {
    CByteReader r(payload.data(), payload.size());
    SheetEntry entry;
    entry.offset = r.U32();
    entry.visibility = r.U8() & 0x03;
    const uint8_t type = r.U8();
    const uint8_t count = r.U8();
    const bool wide = m_bBiff8 && (r.U8() & 0x01) != 0;
    // chars is read before the type checks, but only a worksheet entry needs it.
    const uint8_t* chars = r.View(count * (wide ? 2u : 1u));
    if (type == 1 || type == 6) return Result::Macros;
    if (type == 2) return Result::Drawings;
    if (type != 0 || count == 0 || chars == nullptr) return Result::Damaged;
    if (!ValidText(chars, count, wide)) return Result::BadText;
    // Only the visibility bits survive; the offset is written as 0 for BuildCopy to patch, and the
    // type as 0.
    CByteWriter w(entry.payload);
    w.U32(0);
    w.U8(entry.visibility);
    w.U8(0);
    w.U8(count);
    if (m_bBiff8) w.U8(wide ? 1 : 0);
    w.Bytes(chars, count * (wide ? 2u : 1u));
    m_entries.push_back(std::move(entry));
    m_bPrevCopied = true;
    return Result::Ok;
}

CBiffScan::Result CBiffScan::Sheet(uint16_t id, std::span<const uint8_t> payload) {
    switch (id) {
    case BiffId::kEof:
        // A sheet's EOF returns to Between, where only a BOF or the end may follow.
        m_where = Where::Between;
        return Result::Ok;
    case BiffId::kBof:
        return Result::Damaged;
    case BiffId::kNumber:
    case BiffId::kRk:
        return AddNumber(id, payload);
    case BiffId::kMulRk:
        return AddMulRk(payload);
    case BiffId::kLabel:
    case BiffId::kRString:
        return AddLabel(payload);
    case BiffId::kLabelSst:
        return AddLabelSst(payload);
    default:
        // Any other sheet record is accepted but not copied, so a sheet's copy holds only cells.
        return Result::Ok;
    }
}

CBiffScan::Result CBiffScan::AddCell(uint16_t row, uint16_t col, BiffCell cell) {
    // BIFF5 DIMENSIONS count rows in 16 bits.
    if (col >= 256 || (!m_bBiff8 && row == 0xFFFF)) return Result::Damaged;
    // m_cellCount spans all sheets, so the cap applies to the whole workbook.
    if (++m_cellCount > kMaxCells) return Result::TooLarge;
    // Two values for one cell: which one the workbook shows is not defined.
    if (m_used.empty()) m_used.resize(size_t{65536} * 256 / 64);
    // m_used is allocated on the first cell as 262,144 words, one bit per possible cell; Between
    // clears the previous sheet's bits when the next worksheet starts.
    const size_t bit = CellBit(row, col);
    if (m_used[bit / 64] & (uint64_t{1} << (bit % 64))) return Result::Damaged;
    m_used[bit / 64] |= uint64_t{1} << (bit % 64);
    Substream& s = m_substreams.back();
    // rows and cols grow to one past the highest row and column seen, which is the extent
    // AddDimensions writes.
    s.rows = std::max<uint32_t>(s.rows, row + 1u);
    s.cols = std::max<uint32_t>(s.cols, col + 1u);
    cell.row = row;
    cell.col = col;
    s.cells.push_back(cell);
    return Result::Ok;
}

// The cell reader counts a date up day by day from its first day: a number
// that no date can have must not reach it with a date format.
bool CBiffScan::MaybeDate(double value) const {
    // Example: in the 1904 system, 2957004 gives serial 2958466 and counts as no date; negatives
    // and NaN fail value >= 0.
    const double serial = m_bDate1904 ? value + BiffId::k1904Offset : value;
    return value >= 0 && serial < BiffId::kPastLastDate;
}

void CBiffScan::CopyCell(uint16_t id, std::vector<uint8_t> payload) {
    // Cell records go into the current substream's own buffer; BuildCopy appends that buffer after
    // the sheet's BOF and DIMENSIONS.
    CBiffRecords(m_substreams.back().records).Add(id, payload);
    m_bPrevCopied = true;
}

// NUMBER holds a double, RK a packed number; both after row, column and XF.
CBiffScan::Result CBiffScan::AddNumber(uint16_t id, std::span<const uint8_t> payload) {
    CByteReader r(payload.data(), payload.size());
    const uint16_t row = r.U16();
    const uint16_t col = r.U16();
    r.U16();
    const double value = id == BiffId::kRk ? RkValue(r.U32()) : ToDouble(r.U64());
    if (!r.Ok()) return Result::Damaged;
    const Result result = AddCell(row, col, {.source = BiffCell::Source::Number, .value = value});
    if (result != Result::Ok) return result;
    // The copy ends where reading stopped, at 14 bytes for NUMBER and 10 for RK, so any extra
    // trailing bytes are dropped.
    std::vector<uint8_t> copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(r.Position()));
    if (!MaybeDate(value)) SetXf(copy, 4, kNoXf);
    CopyCell(id, std::move(copy));
    return Result::Ok;
}

CBiffScan::Result CBiffScan::AddMulRk(std::span<const uint8_t> payload) {
    // Row, first column, six bytes per cell (XF and RK value), last column.
    if (payload.size() < 12 || (payload.size() - 6) % 6 != 0) return Result::Damaged;
    // Example: an 18-byte payload holds (18 - 6) / 6 = 2 cells; the minimum of 12 means at least
    // one.
    const size_t count = (payload.size() - 6) / 6;
    CByteReader r(payload.data(), payload.size());
    const uint16_t row = r.U16();
    const uint16_t first = r.U16();
    std::vector<uint8_t> copy(payload.begin(), payload.end());
    for (size_t k = 0; k < count; ++k) {
        r.U16();
        const double value = RkValue(r.U32());
        // Columns are capped at 0xFFFF before the cast, and AddCell then rejects anything from 256
        // up.
        const Result result = AddCell(row, static_cast<uint16_t>(std::min<size_t>(first + k, 0xFFFF)),
                                      {.source = BiffCell::Source::Number, .value = value});
        if (result != Result::Ok) return result;
        if (!MaybeDate(value)) SetXf(copy, 4 + 6 * k, kNoXf);
    }
    // The trailing last-column field must agree with the first column and the count; for example,
    // first 3 with 2 cells needs 4.
    if (r.U16() != first + count - 1) return Result::Damaged;
    CopyCell(BiffId::kMulRk, std::move(copy));
    return Result::Ok;
}

CBiffScan::Result CBiffScan::AddLabel(std::span<const uint8_t> payload) {
    CByteReader r(payload.data(), payload.size());
    const uint16_t row = r.U16();
    const uint16_t col = r.U16();
    const uint16_t xf = r.U16();
    const uint16_t count = r.U16();
    bool wide = false;
    if (m_bBiff8) {
        const uint8_t flags = r.U8();
        r.Skip(((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0));
        wide = (flags & 0x01) != 0;
    }
    // BIFF5 labels have no flag byte and are always one byte per character.
    const uint8_t* chars = r.View(count * (wide ? 2u : 1u));
    if (chars == nullptr) return Result::Damaged;
    if (!ValidText(chars, count, wide)) return Result::BadText;
    // An empty text is an empty cell (and the reader refuses it).
    if (count == 0) return Result::Ok;
    const Result result = AddCell(row, col, {.source = BiffCell::Source::Label});
    if (result != Result::Ok) return result;
    // A plain LABEL also for a rich-text RSTRING, which the reader skips.
    std::vector<uint8_t> copy;
    // The flag byte keeps only the wide bit, and for RSTRING the formatting runs after the text
    // are dropped.
    CByteWriter w(copy);
    w.U16(row);
    w.U16(col);
    w.U16(xf);
    w.U16(count);
    if (m_bBiff8) w.U8(wide ? 1 : 0);
    w.Bytes(chars, count * (wide ? 2u : 1u));
    CopyCell(BiffId::kLabel, std::move(copy));
    return Result::Ok;
}

CBiffScan::Result CBiffScan::AddLabelSst(std::span<const uint8_t> payload) {
    CByteReader r(payload.data(), payload.size());
    const uint16_t row = r.U16();
    const uint16_t col = r.U16();
    r.U16();
    const uint32_t index = r.U32();
    // A LABELSST with no SST before it fails here, because m_strings is then empty.
    if (!m_bBiff8 || !r.Ok() || index >= m_strings.size()) return Result::Damaged;
    // A cell whose shared string is empty is dropped from the copy, just as an empty LABEL is.
    if (m_strings[index].empty()) return Result::Ok;
    const Result result = AddCell(row, col, {.source = BiffCell::Source::Shared, .sst = index});
    if (result != Result::Ok) return result;
    m_bAnyShared = true;
    // Ten bytes: row, column, XF and the 32-bit index; r.Ok above proves they exist.
    CopyCell(BiffId::kLabelSst, std::vector<uint8_t>(payload.begin(), payload.begin() + 10));
    return Result::Ok;
}

CBiffScan::Result CBiffScan::Finish() {
    // Scanning must end between substreams, with one BOUNDSHEET per worksheet substream.
    if (m_where != Where::Between || m_entries.size() != m_substreams.size()) return Result::Damaged;
    std::unordered_map<uint32_t, size_t> byOffset;
    for (size_t k = 0; k < m_substreams.size(); ++k) byOffset.emplace(m_substreams[k].offset, k);
    // Every sheet of the list names its own substream.
    std::vector<size_t> substreamOf(m_entries.size());
    std::vector<bool> taken(m_substreams.size(), false);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto it = byOffset.find(m_entries[i].offset);
        // An unknown offset, or one named twice, counts as damage, so the pairing is one to one.
        if (it == byOffset.end() || taken[it->second]) return Result::Damaged;
        taken[it->second] = true;
        substreamOf[i] = it->second;
    }
    uint64_t area = 0;
    // Each sheet's area is rows times columns. A full 65536 x 256 sheet is 2^24, so two full
    // sheets reach the cap of 2^25 and pass, while a third exceeds it.
    for (const Substream& s : m_substreams) area += uint64_t{s.rows} * s.cols;
    if (area > kMaxCellArea) return Result::TooLarge;

    BuildCopy(substreamOf);
    // Sheets follow BOUNDSHEET order, which may differ from the order of the substreams.
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_sheets.push_back({m_entries[i].visibility, std::move(m_substreams[substreamOf[i]].cells)});
    return Result::Ok;
}

void CBiffScan::BuildCopy(const std::vector<size_t>& substreamOf) {
    CBiffRecords out(m_copy);
    out.AddBof(m_bBiff8, BiffId::kBofGlobals);
    // BIFF8 text is Unicode whatever code page the workbook names; BIFF5
    // text needs its code page before any sheet name is read.
    out.Add(BiffId::kCodePage, Le16(m_bBiff8 ? 1200 : m_codePage.value_or(1252)));
    // DATEMODE is written only for the 1904 system.
    if (m_bDate1904) out.Add(BiffId::kDateMode, Le16(1));
    for (const auto& format : m_formats) out.Add(BiffId::kFormat, format);
    for (const auto& xf : m_xfs) out.Add(BiffId::kXf, xf);
    std::vector<size_t> offsetFields;
    // The returned header position plus 4 skips the id and length to reach the 32-bit offset
    // field, which is patched once sheet starts are known.
    for (const SheetEntry& entry : m_entries) offsetFields.push_back(out.Add(BiffId::kBoundSheet, entry.payload) + 4);
    // The copy's SST holds each string's index as decimal text (0, 1, 2 ...), not the text itself;
    // cells keep the real index in BiffCell::sst.
    if (m_bAnyShared) {
        CSstBuilder placeholders;
        placeholders.KeepStringsWhole(true);
        for (size_t i = 0; i < m_strings.size(); ++i) {
            const std::string digits = std::to_string(i);
            placeholders.Add(std::u16string(digits.begin(), digits.end()));
        }
        placeholders.Write(out);
    }
    out.Add(BiffId::kEof, {});

    std::vector<size_t> starts;
    for (const Substream& s : m_substreams) {
        // Substreams are written in stream order, and each BOF position is kept for patching.
        starts.push_back(out.AddBof(m_bBiff8, BiffId::kBofWorksheet));
        out.AddDimensions(m_bBiff8, s.rows, static_cast<uint16_t>(s.cols));
        out.Append(s.records);
        out.Add(BiffId::kEof, {});
    }
    // Entry i gets the start of the substream it named, looked up through substreamOf.
    for (size_t i = 0; i < offsetFields.size(); ++i)
        out.PatchU32(offsetFields[i], static_cast<uint32_t>(starts[substreamOf[i]]));
    // A stream this small would go into the container's mini stream.
    out.PadTo(kCopyMinSize);
}
