/*
 * Checks the .xls layer beneath CSpreadSheet. It covers appending the log sheet to workbooks made
 * by another writer, reading a hand-built BIFF5 book and rewriting it as BIFF8, a large
 * shared-string table, how CXlsReader tells numbers from dates, and CUtfText's strict conversions.
 * ExportRow writes one header row and one data row. WorkbookStream opens the OLE2 container, and
 * RecordIds then lists the record ids of its workbook stream, so tests can inspect the record
 * layout directly. Biff5Book assembles a stream record by record with CByteWriter.
 */
#include <gtest/gtest.h>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "COle2Container.h"
#include "CSpreadSheet.h"
#include "CUtfText.h"
#include "CXlsReader.h"
#include "XlsTestUtil.h"

using namespace xlstest;

namespace {

const std::vector<std::string> kLogHeaders = {"日志时间", "日志类型", "通道", "用户名", "远程IP", "内容"};
const std::vector<std::string> kLogRow = {"2024-01-02 03:04:05:006", "系统日志", "1", "admin", "10.0.0.7", "新行"};
const char kSheet[] = "QVMX_LogList";

// A failed save is both reported to gtest and returned, so callers can ASSERT on it. The results
// of SetHeaders and PutRow are not checked here.
bool ExportRow(const std::string& path) {
    CSpreadSheet sheet(path, kSheet, true);
    sheet.BeginBatch();
    sheet.SetHeaders(kLogHeaders, false);
    sheet.PutRow(kLogRow, 0, false);
    const bool saved = sheet.Save();
    EXPECT_TRUE(saved) << sheet.strLastError;
    return saved;
}

// The first entry named "Workbook" or "Book" is returned. The optional name tells the caller which
// of the two was found.
std::vector<uint8_t> WorkbookStream(const std::string& path, std::string* name = nullptr) {
    const std::vector<uint8_t> file = ReadBytes(path);
    std::vector<Ole2Entry> entries;
    EXPECT_EQ(COle2Container::Read(file.data(), file.size(), entries), COle2Container::Result::Ok);
    for (const Ole2Entry& entry : entries) {
        if (entry.name != "Workbook" && entry.name != "Book") continue;
        if (name != nullptr) *name = entry.name;
        return entry.data;
    }
    ADD_FAILURE() << "no workbook stream";
    return {};
}

// Record ids of a stream in order, up to the padding.
std::vector<uint16_t> RecordIds(const std::vector<uint8_t>& stream) {
    std::vector<uint16_t> ids;
    CByteReader r(stream.data(), stream.size());
    while (r.Remaining() >= 4) {
        const uint16_t id = r.U16();
        if (id == 0) break;
        r.Skip(r.U16());
        ids.push_back(id);
    }
    return ids;
}

// A BIFF5 workbook (as written before BIFF8), which xlwt cannot make: a
// sheet of LABEL cells in code page 1252 and a number with a custom date
// format, in a "Book" stream.
std::vector<uint8_t> Biff5Book() {
    std::vector<uint8_t> s;
    // The length is cast to 16 bits, so any payload given here must stay below 65536 bytes.
    const auto record = [&s](uint16_t id, const std::vector<uint8_t>& payload) {
        CByteWriter w(s);
        w.U16(id);
        w.U16(static_cast<uint16_t>(payload.size()));
        w.Bytes(payload.data(), payload.size());
    };
    const auto bytes = [](std::initializer_list<uint16_t> words, const std::string& tail = {}) {
        std::vector<uint8_t> p;
        for (uint16_t v : words) CByteWriter(p).U16(v);
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    // A cell record holds the row, the column, XF index 15 and the byte length, followed by the
    // single-byte text.
    const auto label = [&](uint16_t row, uint16_t col, const std::string& cp1252) {
        record(0x0204, bytes({row, col, 15, static_cast<uint16_t>(cp1252.size())}, cp1252));
    };
    record(0x0809, bytes({0x0500, 0x0005, 0x0DBB, 0x07CC}));
    record(0x0042, bytes({1252}));
    record(0x0031, bytes({200, 0, 0x7FFF, 400, 0, 0}, std::string("\x05" "Arial", 6)));
    const std::string format = "yyyy-mm-dd";
    record(0x041E, bytes({164}, std::string(1, static_cast<char>(format.size())) + format));
    // These sixteen records fill XF indexes 0 to 15, so the record after them is index 16, which
    // the number cell uses.
    for (int i = 0; i < 16; ++i) record(0x00E0, bytes({0, 0, static_cast<uint16_t>(i < 15 ? 0xFFF5 : 0x0001), 0x20, 0, 0, 0, 0}));
    record(0x00E0, bytes({0, 164, 0x0001, 0x20, 0, 0, 0, 0}));  // XF 16: the date format
    // The offset of the first payload bytes of the next record, just past its 4-byte header. The
    // sheet's stream position is written there once it is known.
    const size_t sheetEntry = s.size() + 4;
    const std::string name = "Donn\xe9" "es";
    record(0x0085, bytes({0, 0, 0}, std::string(1, static_cast<char>(name.size())) + name));
    record(0x000A, {});
    const uint32_t sheetStart = static_cast<uint32_t>(s.size());
    // Writes sheetStart into those four bytes, lowest byte first.
    for (int i = 0; i < 4; ++i) s[sheetEntry + i] = static_cast<uint8_t>(sheetStart >> (8 * i));
    record(0x0809, bytes({0x0500, 0x0010, 0x0DBB, 0x07CC}));
    record(0x0200, bytes({0, 3, 0, 2, 0}));
    label(0, 0, "Caf\xe9");
    label(0, 1, "na\xefve");
    label(2, 1, "plain");
    // The cell's row, column and XF index 16 come first, and the double's raw bits are appended
    // after them.
    std::vector<uint8_t> number = bytes({1, 0, 16});
    const double serial = 41364;  // 2013-03-31
    uint64_t bits = 0;
    std::memcpy(&bits, &serial, sizeof bits);
    CByteWriter(number).U64(bits);
    record(0x0203, number);
    record(0x000A, {});
    std::vector<uint8_t> file;
    EXPECT_TRUE(COle2Container::Write({{"Book", false, s}}, file));
    return file;
}

class XlsFormatTest : public TempDirTest {};

}  // namespace

// Workbooks of another writer: every sheet but the log sheet keeps its
// values and their kinds, in its place; the log sheet comes last.
TEST_F(XlsFormatTest, AppendingKeepsEveryOtherSheet) {
    // For each fixture, every earlier sheet line and every sheet's cells must be unchanged, and
    // the log sheet must be the one extra sheet, placed last.
    for (const char* kind : {"mixed", "mixed1904", "longsst"}) {
        SCOPED_TRACE(kind);
        const std::string path = Path(std::string(kind) + ".xls");
        MakeFixture(kind, path);
        const DumpedBook before = Parse(Dump(path));
        ASSERT_TRUE(ExportRow(path));
        const DumpedBook after = Parse(Dump(path));
        ASSERT_EQ(after.sheetLines.size(), before.sheetLines.size() + 1);
        for (size_t i = 0; i < before.sheetLines.size(); ++i) EXPECT_EQ(after.sheetLines[i], before.sheetLines[i]);
        for (const auto& [name, cells] : before.cells) EXPECT_EQ(after.cells.at(name), cells) << name;
        EXPECT_EQ(TextGrid(path, kSheet), (std::vector<std::vector<std::string>>{kLogHeaders, kLogRow}));
    }
    // The strings xlwt split across records read back whole, by us too.
    CSpreadSheet longest(Path("longsst.xls"), "Long", false);
    ASSERT_TRUE(longest.bSheetExists);
    std::string chinese;
    for (int i = 0; i < 50; ++i) chinese += "设备日志";
    EXPECT_EQ(longest.aFieldNames[0], std::string(8100, 'a'));
    EXPECT_EQ(longest.aRows[1][0], chinese);
    EXPECT_EQ(longest.aRows[2][0], "after");
}

TEST_F(XlsFormatTest, ExistingLogSheetOfAnotherWriterIsAppendedTo) {
    const std::string path = Path("logsheet.xls");
    MakeFixture("logsheet", path);
    const DumpedBook before = Parse(Dump(path));
    ASSERT_TRUE(ExportRow(path));
    const DumpedBook after = Parse(Dump(path));
    // The Other sheet is untouched. The old log rows are copied to the backup sheet, and the log
    // sheet keeps them, followed by the new row.
    EXPECT_EQ(after.cells.at(Hex("Other")), before.cells.at(Hex("Other")));
    std::vector<std::vector<std::string>> old = {kLogHeaders};
    for (int row = 1; row <= 2; ++row) {
        old.emplace_back();
        for (int col = 0; col < 6; ++col) old.back().push_back("old " + std::to_string(row) + " " + std::to_string(col));
    }
    EXPECT_EQ(TextGrid(path, CSpreadSheet::kBackupSheet), old);
    old.push_back(kLogRow);
    EXPECT_EQ(TextGrid(path, kSheet), old);
}

TEST_F(XlsFormatTest, Biff5WorkbookIsReadAndRewrittenAsBiff8) {
    const std::string path = Path("legacy.xls");
    WriteBytes(path, Biff5Book());
    const DumpedBook before = Parse(Dump(path));
    // Parse keys sheets by the hex of their UTF-8 name, so the single-byte sheet name must have
    // been decoded to this text.
    const std::string name = Hex("Données");
    ASSERT_EQ(before.cells.count(name), 1u);
    EXPECT_EQ(before.cells.at(name),
              (std::vector<std::string>{"cell 0 0 1 " + Hex("Café"), "cell 0 1 1 " + Hex("naïve"),
                                        "cell 1 0 3 2013-03-31T00:00:00", "cell 2 1 1 " + Hex("plain")}));

    ASSERT_TRUE(ExportRow(path));
    const DumpedBook after = Parse(Dump(path));
    EXPECT_EQ(after.sheetLines[0], before.sheetLines[0]);
    EXPECT_EQ(after.cells.at(name), before.cells.at(name));
    std::string stream;
    const std::vector<uint16_t> ids = RecordIds(WorkbookStream(path, &stream));
    // The rewrite stores the stream under "Workbook", no longer under "Book".
    EXPECT_EQ(stream, "Workbook");
    const std::vector<uint8_t> bof = WorkbookStream(path);
    // Reads the first payload word of the stream's first record, which must be 0x0600 after the
    // rewrite.
    EXPECT_EQ(CByteReader(bof.data() + 4, 2).U16(), 0x0600);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 0x00FD), ids.end());  // text now in LABELSST
}

// 20,000 distinct strings make a shared-string table of many records; some
// strings cross them, compressed and wide.
TEST_F(XlsFormatTest, LargeSharedStringTableReadsBackExactly) {
    const std::string path = Path("many.xls");
    std::vector<std::vector<std::string>> expected = {{"内容"}};
    {
        CSpreadSheet sheet(path, kSheet, true);
        sheet.BeginBatch();
        ASSERT_TRUE(sheet.SetHeaders({"内容"}, false));
        for (int i = 0; i < 20000; ++i) {
            // Every third string is Chinese, so the table mixes compressed and wide strings.
            const std::string text = (i % 3 == 0 ? "日志条目 " : "entry number ") + std::to_string(i);
            expected.push_back({text});
            ASSERT_TRUE(sheet.PutRow({text}, 0, false));
        }
        ASSERT_TRUE(sheet.Save()) << sheet.strLastError;
    }
    const std::vector<uint16_t> ids = RecordIds(WorkbookStream(path));
    const auto sst = std::find(ids.begin(), ids.end(), 0x00FC);
    ASSERT_NE(sst, ids.end());
    // Counts the unbroken run of 0x003C records after the sst record. At least 20 are expected for
    // 20,000 strings.
    const auto continues = std::find_if(sst + 1, ids.end(), [](uint16_t id) { return id != 0x003C; }) - sst - 1;
    EXPECT_GE(continues, 20);
    EXPECT_EQ(*(sst + 1 + continues), 0x00FF);  // EXTSST right after

    EXPECT_EQ(TextGrid(path, kSheet), expected);
    CSpreadSheet again(path, kSheet, false);
    // Both readers must give back all 20,001 rows in order.
    EXPECT_EQ(again.aRows, expected);
}

// The cell reader counts dates up day by day; it never sees a date format on
// a number past the last day a workbook can show.
TEST_F(XlsFormatTest, NumbersNoDateCanHaveReadAsNumbers) {
    const std::string path = Path("bigdate.xls");
    MakeFixture("bigdate", path);
    CXlsBook book;
    std::string error;
    ASSERT_EQ(CXlsReader::ReadFile(path, book, error), CXlsReader::Result::Ok) << error;
    ASSERT_EQ(book.sheets.size(), 1u);
    const auto& cells = book.sheets[0].cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].kind, XlsCellKind::Number);
    // The value is printed in its shortest form, not with fixed decimals.
    EXPECT_EQ(cells[0].text, "1e+10");  // the shortest form
    EXPECT_EQ(cells[1].kind, XlsCellKind::Number);
    EXPECT_EQ(cells[1].text, "-5");
    EXPECT_EQ(cells[2].kind, XlsCellKind::Date);
    EXPECT_EQ(cells[2].text, "2013-03-31");
    // A date cell keeps its serial number alongside its text.
    EXPECT_EQ(cells[2].number, 41364);
    // Rewritten, they are plain numbers; the date stays a date.
    ASSERT_TRUE(ExportRow(path));
    // Dump's kind digit is 2 for the two plain numbers and 3 for the date.
    EXPECT_EQ(Parse(Dump(path)).cells.at(Hex("Sheet1")),
              (std::vector<std::string>{"cell 0 0 2 10000000000.0", "cell 0 1 2 -5.0", "cell 0 2 3 2013-03-31T00:00:00"}));
}

TEST(XlsText, StrictConversionAndCaseBlindNames) {
    std::u16string units;
    std::string text;
    EXPECT_TRUE(CUtfText::ToUtf16("a志😀", units));
    EXPECT_EQ(units, u"a志😀");
    EXPECT_TRUE(CUtfText::ToUtf8(units, text));
    EXPECT_EQ(text, "a志😀");
    // Each input is invalid UTF-8. Conversion must fail, and Utf16Length must report SIZE_MAX in
    // place of a length.
    for (const char* bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe5\xbf", "\xf4\x90\x80\x80"}) {
        EXPECT_FALSE(CUtfText::ToUtf16(bad, units)) << Hex(bad);
        EXPECT_EQ(CUtfText::Utf16Length(bad), SIZE_MAX);
    }
    // A lone high surrogate, and a low surrogate followed by 'a', are both refused when converting
    // to UTF-8.
    EXPECT_FALSE(CUtfText::ToUtf8(u"\xd800", text));
    EXPECT_FALSE(CUtfText::ToUtf8(std::u16string(1, u'\xdc00') + u"a", text));
    // The Chinese character takes one UTF-16 unit and the emoji takes two, a surrogate pair,
    // giving 3.
    EXPECT_EQ(CUtfText::Utf16Length("志😀"), 3u);

    // The comparison ignores case for non-ASCII letters too, and any difference in length makes
    // the names differ.
    EXPECT_TRUE(CUtfText::EqualNoCase("QVMX_LogList", "qvmx_loglist"));
    EXPECT_TRUE(CUtfText::EqualNoCase("Ärger", "äRGER"));
    EXPECT_TRUE(CUtfText::EqualNoCase("日志", "日志"));
    EXPECT_FALSE(CUtfText::EqualNoCase("日志", "日志a"));
    EXPECT_FALSE(CUtfText::EqualNoCase("CSpreadSheetBackup", "CSpreadSheetBackup2"));
}
