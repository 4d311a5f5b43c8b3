/*
 * Looks sheets up by name through a case-insensitive linear scan.
 */
#include "CXlsBook.h"

#include "CUtfText.h"

int CXlsBook::FindSheet(std::string_view name) const {
    for (size_t i = 0; i < sheets.size(); ++i)
        if (CUtfText::EqualNoCase(sheets[i].name, name)) return static_cast<int>(i);
    return -1;
}
