// Feeds the workbook reader arbitrary bytes, in one of four ways chosen by
// the first byte: as a whole file (the compound-file layer first), as the
// workbook stream (the record walk first), or as byte edits of one of two
// valid workbook streams (reaching deep into the walk and the cell reader
// at once: one from our writer, one with the records other writers use).
// A workbook that reads must read back the same after our rewrite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BiffIds.h"
#include "CBiffRecords.h"
#include "CByteWriter.h"
#include "COle2Container.h"
#include "CXlsBook.h"
#include "CXlsReader.h"
#include "CXlsWriter.h"

namespace {

// Builds a record body from 16-bit words, each appended through CByteWriter, followed by raw tail
// bytes. Callers build the tail with an explicit length so that its embedded NUL bytes are kept.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words, const std::string& tail = {}) {
    std::vector<uint8_t> p;
    for (uint16_t v : words) CByteWriter(p).U16(v);
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// The stream our writer produces: a second sheet with visibility 1, non-ASCII names and text, a
// 9000-character string and a cell of each number kind.
std::vector<uint8_t> OurStream() {
    CXlsBook book;
    book.sheets.push_back({"Logs", 0, {}});
    book.sheets.push_back({"隐藏", 1, {}});
    auto& cells = book.sheets[0].cells;
    cells.push_back({0, 0, XlsCellKind::Text, 0, "日志时间"});
    cells.push_back({0, 1, XlsCellKind::Text, 0, "plain"});
    cells.push_back({1, 0, XlsCellKind::Text, 0, std::string(9000, 'x')});
    cells.push_back({1, 1, XlsCellKind::Number, 2.5, "2.5"});
    cells.push_back({2, 0, XlsCellKind::Date, 41364, "2013-03-31"});
    cells.push_back({2, 1, XlsCellKind::DateTime, 41364.5, "2013-03-31 12:00:00"});
    cells.push_back({2, 2, XlsCellKind::Time, 0.25, "06:00:00"});
    book.sheets[1].cells.push_back({3, 7, XlsCellKind::Text, 0, "设备"});
    std::vector<uint8_t> stream;
    std::string error;
    CXlsWriter::WriteStream(book, stream, error);
    return stream;
}

// RK, MULRK, NUMBER with a custom date format, LABEL, RSTRING, rich and
// phonetic shared strings, 1904 dates.
std::vector<uint8_t> OtherStream() {
    std::vector<uint8_t> s;
    CBiffRecords out(s);
    out.AddBof(true, BiffId::kBofGlobals);
    out.Add(BiffId::kCodePage, Words({1200}));
    out.Add(BiffId::kDateMode, Words({1}));
    out.Add(BiffId::kFormat, Words({164, 16}, std::string("\0yyyy-mm-dd hh:mm", 17)));
    // These 16 XF records take indices 0 to 15, so the next one is index 16. The cells use 15 for
    // general cells and 16 for the NUMBER cell, which thereby gets the custom format 164.
    for (int i = 0; i < 16; ++i) out.Add(BiffId::kXf, Words({0, 0, 1, 0x20, 0, 0, 0, 0, 0, 0x20C0}));
    out.Add(BiffId::kXf, Words({0, 164, 1, 0x20, 0, 0, 0, 0, 0, 0x20C0}));
    // Each entry is the offset that Add returns plus 4; once the sheet's BOF is written, PatchU32
    // stores that BOF's position there.
    const size_t entry1 = out.Add(BiffId::kBoundSheet, Words({0, 0, 0}, std::string("\x02\x00" "S1", 4))) + 4;
    const size_t entry2 = out.Add(BiffId::kBoundSheet, Words({0, 0, 0x0001}, std::string("\x02\x01" "S\0" "2\0", 6))) + 4;
    std::vector<uint8_t> sst = Words({3, 0, 3, 0});
    // The length 6 + 11 + 11 is given explicitly because the bytes contain NULs, which a C-string
    // constructor would stop at.
    const std::string strings("\x03\x00\x00" "abc"
                              "\x02\x00\x08\x01\x00" "de" "\x00\x00\x00\x00"
                              "\x01\x00\x05\x02\x00\x00\x00" "\x2F\x75" "\x00\x00",
                              6 + 11 + 11);
    sst.insert(sst.end(), strings.begin(), strings.end());
    out.Add(BiffId::kSst, sst);
    out.Add(BiffId::kEof, {});
    out.PatchU32(entry1, static_cast<uint32_t>(out.AddBof(true, BiffId::kBofWorksheet)));
    out.AddDimensions(true, 4, 6);
    out.Add(BiffId::kRk, Words({0, 0, 15, 0x0192, 0}));
    out.Add(BiffId::kMulRk, Words({0, 1, 15, 0x0192, 0, 15, 0x0007, 0x4059, 2}));
    out.Add(BiffId::kNumber, Words({1, 0, 16, 0, 0, 0, 0x40E4}));
    out.Add(BiffId::kLabel, Words({1, 1, 15, 3}, std::string("\0xyz", 4)));
    out.Add(BiffId::kRString, Words({1, 2, 15, 2}, std::string("\0ok\x00\x00", 5)));
    out.Add(BiffId::kLabelSst, Words({2, 0, 15, 1, 0}));
    out.Add(BiffId::kLabelSst, Words({3, 5, 15, 2, 0}));
    out.Add(BiffId::kBlank, Words({3, 0, 15}));
    out.Add(BiffId::kEof, {});
    out.PatchU32(entry2, static_cast<uint32_t>(out.AddBof(true, BiffId::kBofWorksheet)));
    out.Add(BiffId::kLabelSst, Words({0, 0, 15, 0, 0}));
    out.Add(BiffId::kEof, {});
    return s;
}

// Wraps a workbook stream as the single "Workbook" entry of a compound file, so that the stream
// modes still pass through the container reader.
std::vector<uint8_t> InContainer(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> file;
    COle2Container::Write({{"Workbook", false, stream}}, file);
    return file;
}

// The bitwise comparison separates -0.0 from 0.0, while any NaN matches any other NaN whatever its
// bits.
bool SameNumber(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool Same(const CXlsBook& a, const CXlsBook& b) {
    if (a.sheets.size() != b.sheets.size()) return false;
    for (size_t s = 0; s < a.sheets.size(); ++s) {
        const XlsSheet& x = a.sheets[s];
        const XlsSheet& y = b.sheets[s];
        if (x.name != y.name || x.visibility != y.visibility || x.cells.size() != y.cells.size()) return false;
        for (size_t i = 0; i < x.cells.size(); ++i) {
            const XlsCell& c = x.cells[i];
            const XlsCell& d = y.cells[i];
            if (c.row != d.row || c.col != d.col || c.kind != d.kind) return false;
            // Text cells are compared by text; every other kind is compared by number only.
            if (c.kind == XlsCellKind::Text ? c.text != d.text : !SameNumber(c.number, d.number)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The two seed streams are built once per process and copied for each input that edits them.
    static const std::vector<uint8_t> ours = OurStream();
    static const std::vector<uint8_t> other = OtherStream();
    // Empty input has no mode byte; the upper limit keeps each run short.
    if (size == 0 || size > 65536) return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    std::vector<uint8_t> file;
    if (mode == 0) {
        file.assign(data, data + size);
    } else if (mode == 1) {
        file = InContainer(std::vector<uint8_t>(data, data + size));
    } else {
        std::vector<uint8_t> stream = mode == 2 ? ours : other;
        // Each full 3-byte group is one edit: the first two bytes form an index, low byte first,
        // taken modulo the stream size, and the third byte is written there. For example, 10 02 7F
        // sets stream[0x0210 % size] = 0x7F. One or two leftover bytes are ignored.
        for (size_t i = 0; i + 3 <= size; i += 3) stream[(data[i] | data[i + 1] << 8) % stream.size()] = data[i + 2];
        file = InContainer(stream);
    }

    CXlsBook book;
    std::string error;
    if (!CXlsReader::ReadBytes(file.data(), file.size(), book, error)) {
        // A rejected workbook must always come with an error text.
        if (error.empty()) __builtin_trap();
        return 0;
    }
    std::vector<uint8_t> rewritten;
    CXlsBook again;
    // Whatever the reader accepts, the writer must be able to write.
    if (!CXlsWriter::WriteStream(book, rewritten, error)) __builtin_trap();
    const std::vector<uint8_t> rewrittenFile = InContainer(rewritten);
    // Writing and reading again must give back the same sheets and cells, kind for kind.
    if (!CXlsReader::ReadBytes(rewrittenFile.data(), rewrittenFile.size(), again, error) || !Same(book, again))
        __builtin_trap();
    return 0;
}
