#pragma once
// Reads a workbook file (.xls, BIFF5 or BIFF8) into memory: libgsf opens the
// compound file, the record walk decides whether the workbook can be
// rewritten without loss, libfreexl reads every sheet's cells. Nothing is
// ever written here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CXlsBook.h"

class CXlsReader {
public:
    enum class Result { Ok, Missing, Failed };

    // Missing: there is no file at `path` (a new workbook). Failed: `error`
    // says why, in words for the user.
    static Result ReadFile(const std::string& path, CXlsBook& book, std::string& error);
    // The same from the bytes of a file.
    static bool ReadBytes(const uint8_t* data, size_t size, CXlsBook& book, std::string& error);
    // A number as the edited sheet shows it: C locale, the shortest form
    // that reads back as the same number.
    static std::string NumberText(double value);
};
