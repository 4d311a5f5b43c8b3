#pragma once
// Writes a workbook as a BIFF8 .xls file: a workbook stream of our own
// inside libgsf's compound-file writer. Globals: BOF, CODEPAGE (UTF-16),
// WINDOW1, FONT, the style XFs and the cell XFs for text, general numbers
// and the built-in date, date-time and time formats, STYLE, the sheet list,
// the shared strings (SST, CONTINUE, EXTSST), EOF; then every sheet: BOF,
// DIMENSIONS, WINDOW2, its cells (LABELSST for text, NUMBER for the rest),
// EOF. The file is replaced atomically.
#include <cstdint>
#include <string>
#include <vector>

#include "CXlsBook.h"

class CXlsWriter {
public:
    // The workbook stream; false when the book breaks a limit of the format
    // (`error` says which).
    static bool WriteStream(const CXlsBook& book, std::vector<uint8_t>& stream, std::string& error);
    // The whole file at `path`, written all or not at all.
    static bool WriteFile(const std::string& path, const CXlsBook& book, std::string& error);
};
