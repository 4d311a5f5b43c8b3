/*
 * Checks CSpreadSheet writing the log sheet into .xls files inside a temporary folder. Export
 * drives one whole export and records what each call reported. The files are then checked three
 * ways: with TextGrid and with Dump/Parse from XlsTestUtil, and by reopening them with
 * CSpreadSheet in read mode. The cases cover a new workbook, repeated exports into one file with
 * its backup sheet, the format's row, column and cell limits, and refused workbooks that must stay
 * byte-identical. They also cover a read-only folder and the required file extension.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>

#include "COle2Container.h"
#include "CSpreadSheet.h"
#include "XlsTestUtil.h"

using namespace xlstest;

namespace {

using Grid = std::vector<std::vector<std::string>>;

// These names serve both as the header row an export writes and as the first row the checks expect
// to read back.
const std::vector<std::string> kLogHeaders = {"日志时间", "日志类型", "通道", "用户名", "远程IP", "内容"};
const char kSheet[] = "QVMX_LogList";

// One export as the device-log dialog runs it, and what its calls returned.
struct ExportResult {
    bool bUnreadable = false;
    bool bBackup = false;
    bool bHeaders = false;
    std::string headerError;
    bool bSaved = false;
    std::string saveError;
};

// strLastError is copied twice, after SetHeaders and after Save, so a header error is not lost
// behind the save's message. PutRow's results are ignored, so a refused row shows only in the
// file's content.
ExportResult Export(const std::string& path, const std::vector<std::string>& headers, const Grid& rows) {
    ExportResult result;
    CSpreadSheet sheet(path, kSheet, true);
    // Both flags are read straight after construction, before BeginBatch, so they describe the
    // file as it was opened.
    result.bUnreadable = sheet.WorkbookUnreadable();
    result.bBackup = sheet.bBackup;
    sheet.BeginBatch();
    result.bHeaders = sheet.SetHeaders(headers, false);
    result.headerError = sheet.strLastError;
    for (const auto& row : rows) sheet.PutRow(row, 0, false);
    result.bSaved = sheet.Save();
    result.saveError = sheet.strLastError;
    return result;
}

// Builds an expected grid: the header row first, then each part's rows in the order given. For
// example, a header with {&kRowsA, &kRowsB} gives 1 + 2 + 1 = 4 rows.
Grid WithHeader(const std::vector<std::string>& header, std::initializer_list<const Grid*> parts) {
    Grid grid{header};
    for (const Grid* part : parts) grid.insert(grid.end(), part->begin(), part->end());
    return grid;
}

// The rows hold an empty field, non-ASCII text, an empty remote IP, and an apostrophe and
// brackets, so every text must come back exactly as written.
const Grid kRowsA = {{"2024-01-02 03:04:05:006", "系统日志", "", "admin", "10.0.0.7", "登录成功"},
                     {"2024-01-02 03:04:06:000", "报警日志", "0", "admin", "", "通道01 移动侦测"}};
const Grid kRowsB = {{"2024-02-01 00:00:00:000", "操作日志", "3", "op", "10.0.0.8", "it's [done]"}};
const Grid kRowsC = {{"2024-03-01 00:00:00:000", "操作日志", "4", "op", "10.0.0.9", "third"}};

class SpreadSheetTest : public TempDirTest {};

}  // namespace

// The third row has only three values. TextGrid shows it with three, while CSpreadSheet's reader
// pads it to the six header columns with empty strings.
TEST_F(SpreadSheetTest, NewWorkbookHoldsEveryTextAsWritten) {
    const std::string path = Path("logs.xls");
    const Grid rows = {{"2024-01-02 03:04:05:006", "系统日志", "", "admin", "10.0.0.7", "设备重启"},
                       {"x", "y", "1", "O'Brien", "a]b", "outside the BMP: 😀𠀋"},
                       {"only three", "values", "here"}};
    const ExportResult result = Export(path, kLogHeaders, rows);
    EXPECT_FALSE(result.bUnreadable);
    EXPECT_TRUE(result.bHeaders);
    ASSERT_TRUE(result.bSaved) << result.saveError;

    const Grid expected = WithHeader(kLogHeaders, {&rows});
    EXPECT_EQ(TextGrid(path, kSheet), expected);
    // Our own reader gives the same table back, without a backup of a new sheet.
    CSpreadSheet again(path, "qvmx_loglist", false);
    EXPECT_TRUE(again.bSheetExists);
    EXPECT_EQ(again.aFieldNames, kLogHeaders);
    ASSERT_EQ(again.aRows.size(), 4u);
    EXPECT_EQ(again.aRows[3], (std::vector<std::string>{"only three", "values", "here", "", "", ""}));
    // One sheet line means no backup sheet is made when the workbook is new.
    EXPECT_EQ(Parse(Dump(path)).sheetLines.size(), 1u);
}

// The writer's edge cases, each a sequence of exports into one file.
TEST_F(SpreadSheetTest, ExportsIntoExistingWorkbooks) {
    // The expected outcome of one export. bBackupAfter is what bBackup reports right after the
    // constructor has seen the file written by the previous steps.
    struct Step {
        std::vector<std::string> headers;
        Grid rows;
        bool bHeaders;
        std::string headerError;
        bool bBackupAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Grid sheet;
        std::optional<Grid> backup;
    };
    const std::vector<std::string> other = {"Name", "Value"};
    const Grid otherRows = {{"x", "1"}};
    std::vector<std::string> merged = other;
    merged.insert(merged.end(), kLogHeaders.begin(), kLogHeaders.end());
    // SetHeaders returns false with this text when the header row already exists in the sheet, yet
    // the rows of that export are still appended.
    const std::string duplicate = "Duplicate header row field:日志时间\n";
    // In the second case the third export reports no backup, while the backup sheet still holds
    // only kRowsA. In the third case the merged header is the other names followed by the log
    // headers, and each export's rows start at column 0.
    const Case cases[] = {
        {"same header: backup, header kept, rows after the old",
         {{kLogHeaders, kRowsA, true, "", true}, {kLogHeaders, kRowsB, false, duplicate, true}},
         WithHeader(kLogHeaders, {&kRowsA, &kRowsB}),
         WithHeader(kLogHeaders, {&kRowsA})},
        {"second backup fails, rows still written",
         {{kLogHeaders, kRowsA, true, "", true},
          {kLogHeaders, kRowsB, false, duplicate, true},
          {kLogHeaders, kRowsC, false, duplicate, false}},
         WithHeader(kLogHeaders, {&kRowsA, &kRowsB, &kRowsC}),
         WithHeader(kLogHeaders, {&kRowsA})},
        {"other names merge, rows fill from the left",
         {{other, otherRows, true, "", true}, {kLogHeaders, kRowsA, true, "", true}},
         WithHeader(merged, {&otherRows, &kRowsA}),
         WithHeader(other, {&otherRows})},
        {"duplicate names in one header",
         {{{"A", "B", "A"}, {{"1", "2"}}, false, "Duplicate header row field:A\n", true}},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the case's index, so every case writes its own file: edge0.xls, edge1.xls
        // and so on.
        const std::string path = Path(std::string("edge") + std::to_string(&c - cases) + ".xls");
        for (const Step& step : c.steps) {
            const ExportResult result = Export(path, step.headers, step.rows);
            EXPECT_EQ(result.bHeaders, step.bHeaders);
            // The error text is compared only when the headers are refused; after a success
            // strLastError is not checked.
            if (!step.bHeaders) {
                EXPECT_EQ(result.headerError, step.headerError);
            }
            EXPECT_EQ(result.bBackup, step.bBackupAfter);
            EXPECT_TRUE(result.bSaved) << result.saveError;
        }
        EXPECT_EQ(TextGrid(path, kSheet), c.sheet);
        const DumpedBook book = Parse(Dump(path));
        // Parse keys sheets by the hex of their name. The backup sheet must appear once when a
        // backup grid is expected, and not at all for the duplicate-header case.
        EXPECT_EQ(book.cells.count(Hex(CSpreadSheet::kBackupSheet)), c.backup ? 1u : 0u);
        if (c.backup) {
            EXPECT_EQ(TextGrid(path, CSpreadSheet::kBackupSheet), *c.backup);
        }
    }
}

TEST_F(SpreadSheetTest, RowColumnAndCellLimitsOfTheFormat) {
    const std::string wide = Path("wide.xls");
    CSpreadSheet sheet(wide, kSheet, true);
    sheet.BeginBatch();
    std::vector<std::string> names;
    // There are 257 names, one over the limit. After pop_back, exactly 256 are accepted, the last
    // being C255.
    for (int c = 0; c < 257; ++c) names.push_back("C" + std::to_string(c));
    EXPECT_FALSE(sheet.SetHeaders(names, false));
    EXPECT_EQ(sheet.strLastError, "A sheet holds at most 256 columns\n");
    names.pop_back();
    ASSERT_TRUE(sheet.SetHeaders(names, false));
    // The longest cell: 32,767 UTF-16 code units, Chinese so that it is
    // stored wide and runs over several records.
    std::string longest;
    // The character is one UTF-16 unit, so 32767 copies reach the limit exactly, and appending "x"
    // makes 32768, which PutRow refuses.
    for (int i = 0; i < 32767; ++i) longest += "志";
    EXPECT_FALSE(sheet.PutRow({longest + "x"}, 0, false));
    EXPECT_EQ(sheet.strLastError, "A cell holds at most 32767 characters\n");
    // Bytes that are not valid UTF-8 are refused with their own message, before anything is
    // written.
    EXPECT_FALSE(sheet.PutRow({"\xff\xfe"}, 0, false));
    EXPECT_EQ(sheet.strLastError, "A value is not UTF-8 text\n");
    // A row of two values under 256 headers is accepted; the other columns stay empty.
    ASSERT_TRUE(sheet.PutRow({longest, "b"}, 0, false));
    ASSERT_TRUE(sheet.Save()) << sheet.strLastError;
    const std::vector<std::string> lines = Dump(wide);
    // Dump prints each cell as row, column, a kind digit and the value. The header C255 must land
    // in row 0, column 255, and the long text in row 1, column 0.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cell 0 255 1 " + Hex("C255")), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cell 1 0 1 " + Hex(longest)), lines.end());
    CSpreadSheet wideAgain(wide, kSheet, false);
    EXPECT_EQ(wideAgain.nColumnCount, 256);
    EXPECT_EQ(wideAgain.aRows[1][0], longest);

    const std::string longPath = Path("long.xls");
    CSpreadSheet rows(longPath, kSheet, true);
    rows.BeginBatch();
    ASSERT_TRUE(rows.SetHeaders({"n"}, false));
    while (rows.nRowCount < CSpreadSheet::kMaxRows) ASSERT_TRUE(rows.PutRow({std::to_string(rows.nRowCount)}, 0, false));
    EXPECT_FALSE(rows.PutRow({"one too many"}, 0, false));
    EXPECT_EQ(rows.strLastError, "A sheet holds at most 65536 rows\n");
    ASSERT_TRUE(rows.Save()) << rows.strLastError;
    // The last dumped cell is row 65535, so all 65536 rows, the header included, reached the file.
    EXPECT_EQ(Dump(longPath).back(), "cell 65535 0 1 " + Hex("65535"));
    CSpreadSheet longAgain(longPath, kSheet, false);
    EXPECT_EQ(longAgain.nRowCount, 65536);
    EXPECT_EQ(longAgain.aRows.back()[0], "65535");
}

// A workbook that cannot be read, or whose rewrite would lose content, is
// left byte for byte as it was.
TEST_F(SpreadSheetTest, RefusedWorkbooksStayUntouched) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* error;
    };
    // Returns a maker that writes the named XlsTestUtil fixture to the given path.
    const auto fixture = [](const char* kind) { return [kind](const std::string& path) { MakeFixture(kind, path); }; };
    // Starts from a valid log-sheet fixture and inserts one zero-filled record with the given id
    // into the workbook stream; globals is passed on to InsertRecord.
    const auto patched = [](uint16_t id, bool globals) {
        return [id, globals](const std::string& path) {
            MakeFixture("logsheet", path);
            std::vector<uint8_t> payload(id == 0x002F ? 54 : 26, 0);
            RewriteStream(path, [&](std::vector<uint8_t>& stream) { InsertRecord(stream, id, payload, globals); });
        };
    };
    const Case cases[] = {
        {"formula", fixture("formula"), "formulas"},
        {"boolean", fixture("boolean"), "TRUE/FALSE"},
        {"comment", patched(0x001C, false), "comments"},
        {"object", patched(0x005D, false), "drawings"},
        {"encrypted", patched(0x002F, true), "encrypted"},
        {"VBA storage",
         [](const std::string& path) {
             MakeFixture("logsheet", path);
             AddStorage(path, "_VBA_PROJECT_CUR");
         },
         "macros"},
        {".xlsx renamed", fixture("xlsx"), "not an Excel"},
        {"truncated",
         [](const std::string& path) {
             MakeFixture("logsheet", path);
             std::vector<uint8_t> bytes = ReadBytes(path);
             bytes.resize(bytes.size() / 2);
             WriteBytes(path, bytes);
         },
         "not an Excel"},
        {"random bytes",
         [](const std::string& path) {
             std::vector<uint8_t> bytes(8192);
             uint32_t x = 2463534242u;
             for (auto& b : bytes) {
                 // One xorshift step per byte. The fixed seed gives the same 8192 bytes on every
                 // run.
                 x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                 b = static_cast<uint8_t>(x);
             }
             WriteBytes(path, bytes);
         },
         "not an Excel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("refused") + std::to_string(&c - cases) + ".xls";
        const std::string path = Path(name);
        c.make(path);
        // The hash is taken before the export. Afterwards the hash must match and the folder must
        // hold only this file, so no temporary or partial file may remain.
        const std::string before = Sha256(path);
        const ExportResult result = Export(path, kLogHeaders, kRowsA);
        EXPECT_TRUE(result.bUnreadable);
        EXPECT_FALSE(result.bSaved);
        EXPECT_NE(result.saveError.find(c.error), std::string::npos) << result.saveError;
        EXPECT_EQ(Sha256(path), before);
        EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{name});
        // The file is removed so the next case's folder check sees only its own file.
        std::filesystem::remove(path);
    }
}

TEST_F(SpreadSheetTest, ReadOnlyFolderLeavesTheOldFile) {
    const std::string path = Path("logs.xls");
    ASSERT_TRUE(Export(path, kLogHeaders, kRowsA).bSaved);
    const std::string before = Sha256(path);
    // The folder becomes read-only, so no new file can be created next to the old one.
    ASSERT_EQ(chmod(m_dir.c_str(), 0555), 0);
    // Root writes anywhere: the export runs in a child without those rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // When running as root, the group ids are changed before the user ids, because after
        // giving up the user id the process could no longer change its group.
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(3);
        const ExportResult result = Export(path, kLogHeaders, kRowsB);
        _exit(result.bSaved ? 1 : (result.saveError.find("Cannot write") == 0 ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The permissions are restored before the checks, so the folder is writable again whatever
    // they find.
    chmod(m_dir.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Sha256(path), before);
    EXPECT_EQ(FolderEntries(m_dir), std::vector<std::string>{"logs.xls"});
}

// The extension is checked before anything touches the disk. The export reports the file as
// unreadable and leaves the folder empty.
TEST_F(SpreadSheetTest, FileNameMustEndInXls) {
    const std::string path = Path("logs.txt");
    const ExportResult result = Export(path, kLogHeaders, kRowsA);
    EXPECT_TRUE(result.bUnreadable);
    EXPECT_FALSE(result.bSaved);
    EXPECT_EQ(result.saveError, "The file name must end in .xls\n");
    EXPECT_TRUE(FolderEntries(m_dir).empty());
    // Upper case is fine.
    EXPECT_TRUE(Export(Path("LOGS.XLS"), kLogHeaders, kRowsA).bSaved);
}
