#pragma once
// Writes a table (a header row of column names and rows of text values)
// into one sheet of a workbook file (.xls), keeping every other sheet. The
// whole sheet lives in memory: an existing sheet is read first (and, with
// backup on, copied to the sheet "CSpreadSheetBackup"), header and rows are
// collected, and a save rewrites the workbook from memory, atomically.
//
// Texts in and out are UTF-8. A workbook that cannot be read, or that holds
// what a rewrite from cell values would lose (formulas, comments, drawings,
// macros, ...), is never written: WorkbookUnreadable() tells the caller and
// every save fails with the reason.
//
// A plain object of one thread; the caller owns it.
#include <string>
#include <vector>

#include "CXlsReader.h"

class CSpreadSheet {
public:
    static constexpr const char* kBackupSheet = "CSpreadSheetBackup";
    // Limits of the format: rows (header included), columns, characters (UTF-16 code units) in a cell.
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr size_t kMaxCellLength = 32767;

    // Reads the sheet if the workbook has it and, when `backup` is on and it
    // has a header, copies it to the backup sheet.
    CSpreadSheet(std::string file, std::string sheet, bool backup);

    void BeginBatch() { bBatch = true; }
    // Sets the header row; without `replace` the names go after those of an
    // existing sheet (none may repeat one of them).
    bool SetHeaders(const std::vector<std::string>& names, bool replace);
    // Row 1 is the header row; row 0 appends a data row of at most as many
    // values as there are columns.
    bool PutRow(const std::vector<std::string>& values, int row, bool replace);
    // Rewrites the workbook with the sheet as held in memory.
    bool Save();

    // The workbook exists but could not be read or may not be rewritten;
    // WorkbookError() says why. Nothing will be written to it.
    bool WorkbookUnreadable() const { return !m_strWorkbookError.empty(); }
    const std::string& WorkbookError() const { return m_strWorkbookError; }

    bool bSheetExists = false;  // the sheet holds a header row (read, or created by a save)
    bool bBackup;               // copy an existing sheet first; then: whether the copy succeeded
    bool bBatch = false;        // changes wait for Save
    int nRowCount = 0;          // rows held, the header included
    int nColumnCount = 0;
    std::string strSheet;
    std::string strFile;
    std::string strLastError;
    std::vector<std::string> aFieldNames;
    std::vector<std::vector<std::string>> aRows;  // row 1 (the header) first

private:
    CXlsReader::Result ReadWorkbook(CXlsBook& book);
    bool Load();
    bool CheckValues(const std::vector<std::string>& values);
    bool CheckSheetName();
    std::string m_strWorkbookError;
};
