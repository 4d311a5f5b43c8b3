#pragma once
// A workbook as the spreadsheet writer keeps it between reading and
// rewriting: every sheet's cell values and their kinds, nothing of their
// formatting. Texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "COle2Container.h"

enum class XlsCellKind : uint8_t { Text, Number, Date, DateTime, Time };

struct XlsCell {
    uint32_t row = 0;
    uint16_t col = 0;
    XlsCellKind kind = XlsCellKind::Text;
    double number = 0;  // all kinds but Text; dates as serial days since 1899-12-30
    std::string text;   // every kind: the value as the edited sheet shows it
};

struct XlsSheet {
    std::string name;
    uint8_t visibility = 0;      // 0 visible, 1 hidden, 2 very hidden
    std::vector<XlsCell> cells;  // by row, then column; no empty ones
};

class CXlsBook {
public:
    // The sheet named `name` without regard to case, or -1.
    int FindSheet(std::string_view name) const;

    std::vector<XlsSheet> sheets;
    // Streams beside the workbook that go into the new file as they were
    // (the document's summary properties).
    std::vector<Ole2Entry> keptStreams;
};
