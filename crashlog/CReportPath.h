#pragma once
// The rule that names the report file after the program file: an extension
// of three or more characters after the last "." of the file name is
// replaced by "RPT" (program.exe -> program.RPT); any other name gets ".RPT"
// appended (program -> program.RPT, tool.v2 -> tool.v2.RPT). Only the file
// name counts, never a "." in a folder name, and a leading "." starts a
// hidden name rather than an extension. The result never equals the program
// path, so a report can never be written into the program itself.
#include <cstddef>

class CReportPath {
public:
    // False (and `out` empty) when `programPath` is empty or the result
    // does not fit in `outSize` bytes with its terminating zero.
    static bool Build(const char* programPath, char* out, size_t outSize);
};
