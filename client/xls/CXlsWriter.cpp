#include "CXlsWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "BiffIds.h"
#include "CAtomicFile.h"
#include "CBiffRecords.h"
#include "CByteWriter.h"
#include "CSstBuilder.h"
#include "CUtfText.h"

namespace {

// The cell XFs after the 15 style XFs, one per kind of cell.
constexpr uint16_t kXfGeneral = 15;
constexpr uint16_t kXfText = 16;
constexpr uint16_t kXfDate = 17;
constexpr uint16_t kXfDateTime = 18;
constexpr uint16_t kXfTime = 19;
// Built-in number formats: text "@", "m/d/yy", "m/d/yy h:mm", "h:mm:ss".
constexpr uint16_t kFormatText = 49;
constexpr uint16_t kFormatDate = 14;
constexpr uint16_t kFormatDateTime = 22;
constexpr uint16_t kFormatTime = 21;

constexpr uint32_t kMaxRows = 65536;
constexpr uint32_t kMaxCols = 256;
constexpr size_t kMinStreamSize = 4096;

uint16_t XfOf(XlsCellKind kind) {
    switch (kind) {
    case XlsCellKind::Text:
        return kXfText;
    case XlsCellKind::Number:
        return kXfGeneral;
    case XlsCellKind::Date:
        return kXfDate;
    case XlsCellKind::DateTime:
        return kXfDateTime;
    case XlsCellKind::Time:
        return kXfTime;
    }
    return kXfGeneral;
}

// A short text with its count in one byte or two and its flag byte.
void PutText(CByteWriter& w, const std::u16string& text, bool shortCount) {
    const bool compressed = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
    if (shortCount)
        w.U8(static_cast<uint8_t>(text.size()));
    else
        w.U16(static_cast<uint16_t>(text.size()));
    w.U8(compressed ? 0 : 1);
    for (char16_t c : text) {
        if (compressed)
            w.U8(static_cast<uint8_t>(c));
        else
            w.U16(c);
    }
}

std::vector<uint8_t> Window1(uint16_t activeSheet) {
    std::vector<uint8_t> p;
    CByteWriter w(p);
    w.U16(0x01E0);  // position and size of the window, in twips
    w.U16(0x005A);
    w.U16(0x3FCF);
    w.U16(0x2A4E);
    w.U16(0x0038);  // scroll bars and sheet tabs shown
    w.U16(activeSheet);
    w.U16(activeSheet);  // first tab shown
    w.U16(1);            // tabs selected
    w.U16(0x0258);       // width of the tab bar, in 1/1000 of the window
    return p;
}

std::vector<uint8_t> Font() {
    std::vector<uint8_t> p;
    CByteWriter w(p);
    w.U16(200);     // 10 points, in twips
    w.U16(0);       // plain
    w.U16(0x7FFF);  // the window text colour
    w.U16(400);     // normal weight
    w.U16(0);       // no super- or subscript
    w.U8(0);        // no underline
    w.U8(0);        // family
    w.U8(0);        // character set
    w.U8(0);
    PutText(w, u"Arial", true);
    return p;
}

std::vector<uint8_t> Xf(uint16_t format, bool style) {
    std::vector<uint8_t> p;
    CByteWriter w(p);
    w.U16(0);  // font 0
    w.U16(format);
    w.U16(style ? 0xFFF5 : 0x0001);  // locked; a style XF has no parent
    w.U8(0x20);                      // aligned at the bottom
    w.U8(0);                         // not rotated
    w.U8(0);
    // Which attributes this XF sets: a style XF other than Normal sets none,
    // a cell XF only its number format.
    w.U8(style ? 0xF4 : (format != 0 ? 0x04 : 0x00));
    w.U32(0);           // no borders
    w.U32(0);
    w.U16(0x20C0);      // default pattern colours
    return p;
}

std::vector<uint8_t> Window2(bool active) {
    std::vector<uint8_t> p;
    CByteWriter w(p);
    // Grid, headers, zeros, outline symbols, default grid colour; the
    // active sheet is also selected and shown.
    w.U16(active ? 0x06B6 : 0x00B6);
    w.U16(0);  // first row shown
    w.U16(0);  // first column shown
    w.U32(0x40);
    w.U16(0);  // zoom of the page-break preview
    w.U16(0);  // zoom of the normal view
    w.U32(0);
    return p;
}

bool Check(const CXlsBook& book, std::vector<std::u16string>& names, std::string& error) {
    for (const XlsSheet& sheet : book.sheets) {
        std::u16string name;
        if (!CUtfText::ToUtf16(sheet.name, name) || name.empty() || name.size() > 255) {
            error = "Invalid sheet name: " + sheet.name + "\n";
            return false;
        }
        names.push_back(std::move(name));
        for (const XlsCell& cell : sheet.cells) {
            if (cell.row >= kMaxRows || cell.col >= kMaxCols) {
                error = "A sheet holds at most 65536 rows and 256 columns\n";
                return false;
            }
        }
    }
    return true;
}

void WriteGlobals(CBiffRecords& out, const CXlsBook& book, const std::vector<std::u16string>& names,
                  const CSstBuilder& sst, uint16_t active, std::vector<size_t>& offsetFields) {
    out.AddBof(true, BiffId::kBofGlobals);
    out.Add(BiffId::kCodePage, {0xB0, 0x04});  // 1200: UTF-16
    out.Add(BiffId::kWindow1, Window1(active));
    // The workbook's own program expects the four default fonts (XFs use the first).
    for (int i = 0; i < 4; ++i) out.Add(BiffId::kFont, Font());
    for (int i = 0; i < 15; ++i) out.Add(BiffId::kXf, Xf(0, i != 0));
    out.Add(BiffId::kXf, Xf(0, false));
    out.Add(BiffId::kXf, Xf(kFormatText, false));
    out.Add(BiffId::kXf, Xf(kFormatDate, false));
    out.Add(BiffId::kXf, Xf(kFormatDateTime, false));
    out.Add(BiffId::kXf, Xf(kFormatTime, false));
    out.Add(BiffId::kStyle, {0x00, 0x80, 0x00, 0xFF});  // the built-in Normal style on XF 0
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<uint8_t> p;
        CByteWriter w(p);
        w.U32(0);  // where the sheet starts: patched once it is laid out
        w.U8(book.sheets[i].visibility);
        w.U8(0);  // a worksheet
        PutText(w, names[i], true);
        offsetFields.push_back(out.Add(BiffId::kBoundSheet, p) + 4);
    }
    sst.Write(out);
    out.Add(BiffId::kEof, {});
}

void WriteSheet(CBiffRecords& out, const XlsSheet& sheet, const std::vector<uint32_t>& sstIndex, bool active) {
    uint32_t rows = 0;
    uint16_t cols = 0;
    for (const XlsCell& cell : sheet.cells) {
        rows = std::max(rows, cell.row + 1);
        cols = std::max<uint16_t>(cols, static_cast<uint16_t>(cell.col + 1));
    }
    out.AddDimensions(true, rows, cols);
    out.Add(BiffId::kWindow2, Window2(active));
    std::vector<uint8_t> p;
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const XlsCell& cell = sheet.cells[i];
        p.clear();
        CByteWriter w(p);
        w.U16(static_cast<uint16_t>(cell.row));
        w.U16(cell.col);
        w.U16(XfOf(cell.kind));
        if (cell.kind == XlsCellKind::Text) {
            w.U32(sstIndex[i]);
            out.Add(BiffId::kLabelSst, p);
            continue;
        }
        uint64_t bits = 0;
        std::memcpy(&bits, &cell.number, sizeof bits);
        w.U64(bits);
        out.Add(BiffId::kNumber, p);
    }
}

// A link is followed, so that the file it names is replaced, not the link.
std::string LinkTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The workbook in the place of the file at path, all or nothing: a new file
// as any file of the user's (0666 less the umask), a replaced one with the
// old file's permission bits.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string target = LinkTarget(path);
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    CAtomicFile file;
    if (file.Open(target, 0666) && file.Write(bytes.data(), bytes.size()) &&
        (!exists || file.SetMode(old.st_mode & 07777)) && file.Commit(CAtomicFile::Sync::FileAndFolder))
        return true;
    error = "Cannot write " + path + ": " + std::strerror(errno) + "\n";
    return false;
}

}  // namespace

bool CXlsWriter::WriteStream(const CXlsBook& book, std::vector<uint8_t>& stream, std::string& error) {
    stream.clear();
    std::vector<std::u16string> names;
    if (!Check(book, names, error)) return false;

    // Shared strings first: the globals hold the table the sheets refer to.
    CSstBuilder sst;
    std::vector<std::vector<uint32_t>> sstIndex(book.sheets.size());
    for (size_t s = 0; s < book.sheets.size(); ++s) {
        for (const XlsCell& cell : book.sheets[s].cells) {
            std::u16string text;
            if (cell.kind == XlsCellKind::Text && !CUtfText::ToUtf16(cell.text, text)) {
                error = "A cell holds text that is not UTF-8\n";
                return false;
            }
            if (text.size() > 0xFFFF) {
                error = "A cell holds more than 65535 characters\n";
                return false;
            }
            sstIndex[s].push_back(cell.kind == XlsCellKind::Text ? sst.Add(text) : 0);
        }
    }
    const auto firstVisible = std::find_if(book.sheets.begin(), book.sheets.end(),
                                           [](const XlsSheet& sheet) { return sheet.visibility == 0; });
    const size_t active = firstVisible == book.sheets.end() ? 0 : firstVisible - book.sheets.begin();

    CBiffRecords out(stream);
    std::vector<size_t> offsetFields;
    WriteGlobals(out, book, names, sst, static_cast<uint16_t>(active), offsetFields);
    for (size_t s = 0; s < book.sheets.size(); ++s) {
        out.PatchU32(offsetFields[s], static_cast<uint32_t>(out.AddBof(true, BiffId::kBofWorksheet)));
        WriteSheet(out, book.sheets[s], sstIndex[s], s == active);
        out.Add(BiffId::kEof, {});
    }
    // As other writers do: a smaller stream would go into the mini stream.
    out.PadTo(kMinStreamSize);
    return true;
}

bool CXlsWriter::WriteFile(const std::string& path, const CXlsBook& book, std::string& error) {
    std::vector<Ole2Entry> streams(1);
    streams[0].name = "Workbook";
    if (!WriteStream(book, streams[0].data, error)) return false;
    streams.insert(streams.end(), book.keptStreams.begin(), book.keptStreams.end());
    std::vector<uint8_t> file;
    if (!COle2Container::Write(streams, file)) {
        error = "The workbook could not be laid out\n";
        return false;
    }
    return ReplaceFile(path, file, error);
}
