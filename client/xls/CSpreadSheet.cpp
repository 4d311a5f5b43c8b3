/*
 * Keeps one sheet of an .xls workbook in memory as rows of UTF-8 text and writes it back by
 * rereading the workbook and replacing or appending that sheet. The constructor loads the sheet
 * and, with backup on, saves a copy by swapping strSheet around one Save. The header sits both in
 * aRows[0] and in aFieldNames. PutRow checks and stores a row, then saves unless a batch is open,
 * and a successful Save ends the batch. ReadWorkbook refreshes m_strWorkbookError on every call.
 */
#include "CSpreadSheet.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "CUtfText.h"
#include "CXlsBook.h"
#include "CXlsWriter.h"

namespace {

// Compares the last four characters without case, so "BOOK.XLS" passes and a path shorter than
// four characters fails.
bool HasXlsExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".xls";
}

// Stays as the error only when the extension check fails, because then the reader never runs.
const char kNotXls[] = "The file name must end in .xls\n";

}  // namespace

CSpreadSheet::CSpreadSheet(std::string file, std::string sheet, bool backup)
    : bBackup(backup), strSheet(std::move(sheet)), strFile(std::move(file)) {
    // Backs up only a sheet that loaded with cells. Clearing bSheetExists makes Save treat the
    // backup sheet as new, so it fails if that sheet already holds cells. bBackup then records
    // whether the copy was written.
    if (!Load() || !bBackup || !bSheetExists) return;
    const std::string sheetName = strSheet;
    strSheet = kBackupSheet;
    bSheetExists = false;
    bBackup = Save();
    bSheetExists = true;
    strSheet = sheetName;
}

// What stands in for the spreadsheet driver's connection: its failure is the
// workbook error that the caller shows.
CXlsReader::Result CSpreadSheet::ReadWorkbook(CXlsBook& book) {
    std::string error = kNotXls;
    const CXlsReader::Result result =
        HasXlsExtension(strFile) ? CXlsReader::ReadFile(strFile, book, error) : CXlsReader::Result::Failed;
    m_strWorkbookError.clear();
    // Only Failed marks the workbook unusable; any other result that is not Ok makes Load stop but
    // still lets Save proceed.
    if (result == CXlsReader::Result::Failed) m_strWorkbookError = strLastError = error;
    return result;
}

bool CSpreadSheet::Load() {
    CXlsBook book;
    if (ReadWorkbook(book) != CXlsReader::Result::Ok) return false;
    const int index = book.FindSheet(strSheet);
    if (index < 0) return false;
    const XlsSheet& sheet = book.sheets[index];
    // A sheet without cells loads as absent, so the next header put creates it and Save fills it
    // instead of refusing it.
    if (sheet.cells.empty()) {
        nColumnCount = 0;
        bSheetExists = false;
        return true;
    }
    uint16_t cols = 0;
    for (const XlsCell& cell : sheet.cells) cols = std::max<uint16_t>(cols, static_cast<uint16_t>(cell.col + 1));
    // The row count comes from the last cell's row: cells at (0,0) and (4,2) give 5 rows of 3
    // columns, with the gaps left as empty strings.
    aRows.assign(sheet.cells.back().row + 1, std::vector<std::string>(cols));
    for (const XlsCell& cell : sheet.cells) aRows[cell.row][cell.col] = cell.text;
    // A column without a name is named as the spreadsheet driver named it.
    for (uint16_t c = 0; c < cols; ++c)
        if (aRows[0][c].empty()) aRows[0][c] = "F" + std::to_string(c + 1);
    aFieldNames = aRows[0];
    bSheetExists = true;
    nRowCount = static_cast<int>(aRows.size());
    nColumnCount = cols;
    return true;
}

bool CSpreadSheet::CheckValues(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        const size_t length = CUtfText::Utf16Length(value);
        // Utf16Length reports text that is not UTF-8 by returning the largest size_t.
        if (length == std::numeric_limits<size_t>::max()) {
            strLastError = "A value is not UTF-8 text\n";
            return false;
        }
        if (length > kMaxCellLength) {
            strLastError = "A cell holds at most 32767 characters\n";
            return false;
        }
    }
    return true;
}

bool CSpreadSheet::CheckSheetName() {
    const size_t length = CUtfText::Utf16Length(strSheet);
    const bool ok = length >= 1 && length <= 31 && strSheet.find_first_of("[]:*?/\\") == std::string::npos &&
                    strSheet.front() != '\'' && strSheet.back() != '\'';
    if (!ok) strLastError = "Invalid sheet name: " + strSheet + "\n";
    return ok;
}

bool CSpreadSheet::SetHeaders(const std::vector<std::string>& names, bool replace) {
    if (!bSheetExists) {
        if (!PutRow(names, 1, true)) return false;
        nColumnCount = static_cast<int>(names.size());
        nRowCount = static_cast<int>(aRows.size());
        return true;
    }
    if (replace) return PutRow(names, 1, true);
    for (const std::string& name : names) {
        // Only clashes with existing names are checked here; repeats among the new names
        // themselves are caught by the set in PutRow.
        if (std::find(aFieldNames.begin(), aFieldNames.end(), name) != aFieldNames.end()) {
            strLastError = "Duplicate header row field:" + name + "\n";
            return false;
        }
    }
    std::vector<std::string> merged = aFieldNames;
    merged.insert(merged.end(), names.begin(), names.end());
    if (merged.size() > kMaxColumns) {
        strLastError = "A sheet holds at most 256 columns\n";
        return false;
    }
    if (!PutRow(merged, 1, true)) {
        strLastError = "Problems with adding headers\n";
        return false;
    }
    nColumnCount = std::max(nColumnCount, static_cast<int>(merged.size()));
    return true;
}

// The header row is always replaced and data rows always appended: the
// replace flag has nothing left to choose.
bool CSpreadSheet::PutRow(const std::vector<std::string>& values, int row, bool) {
    if (row != 0 && row != 1) {
        strLastError = "Only the header row (1) or a new row (0) can be put\n";
        return false;
    }
    if (!CheckValues(values)) return false;
    if (row == 1) {
        std::set<std::string> seen;
        for (const std::string& value : values) {
            if (!seen.insert(value).second) {
                strLastError = "Duplicate header row field:" + value + "\n";
                return false;
            }
        }
        if (values.size() > kMaxColumns) {
            strLastError = "A sheet holds at most 256 columns\n";
            return false;
        }
        nColumnCount = static_cast<int>(values.size());
        aFieldNames = values;
    }
    // For the header row this check always passes, since aFieldNames was just set to values. It
    // limits data rows to the header's width.
    if (values.size() > aFieldNames.size()) {
        strLastError = "Number of columns to be added cannot be greater than the number of fields\n";
        return false;
    }
    // On an empty sheet the header is appended instead, so it still becomes row 0.
    if (row == 1 && !aRows.empty()) {
        aRows[0] = values;
    } else {
        if (aRows.size() >= kMaxRows) {
            strLastError = "A sheet holds at most 65536 rows\n";
            return false;
        }
        aRows.push_back(values);
    }
    nRowCount = static_cast<int>(aRows.size());
    // A save that fails is reported, not hidden behind a put that succeeded.
    return bBatch || Save();
}

bool CSpreadSheet::Save() {
    CXlsBook book;
    // Unlike Load, any result but Failed lets the save go on.
    if (ReadWorkbook(book) == CXlsReader::Result::Failed) return false;
    const int index = book.FindSheet(strSheet);
    // Creating a sheet that already holds cells fails, as creating a table
    // that exists does; an empty one is simply filled.
    if (!bSheetExists && index >= 0 && !book.sheets[index].cells.empty()) {
        strLastError = "Sheet " + strSheet + " already exists\n";
        return false;
    }
    // Only a new sheet's name is checked; an existing sheet keeps its stored name and visibility.
    if (index < 0 && !CheckSheetName()) return false;

    XlsSheet sheet;
    sheet.name = index >= 0 ? book.sheets[index].name : strSheet;
    sheet.visibility = index >= 0 ? book.sheets[index].visibility : 0;
    // The driver's text columns: every value a text cell, an empty one no cell.
    for (size_t r = 0; r < aRows.size(); ++r) {
        const std::vector<std::string>& values = r == 0 ? aFieldNames : aRows[r];
        for (size_t c = 0; c < values.size(); ++c) {
            if (values[c].empty()) continue;
            sheet.cells.push_back({static_cast<uint32_t>(r), static_cast<uint16_t>(c), XlsCellKind::Text, 0, values[c]});
        }
    }
    if (index >= 0)
        book.sheets[index] = std::move(sheet);
    else
        book.sheets.push_back(std::move(sheet));
    std::string error;
    if (!CXlsWriter::WriteFile(strFile, book, error)) {
        strLastError = error;
        return false;
    }
    // After a write the sheet exists, so a later Save replaces it instead of refusing it as
    // already present.
    bSheetExists = true;
    nColumnCount = static_cast<int>(aFieldNames.size());
    bBatch = false;
    return true;
}
