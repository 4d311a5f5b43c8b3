#pragma once
// Text of the client (UTF-8) to and from the code units of a workbook
// (UTF-16). Both ways are strict: bytes that are not UTF-8, or a surrogate
// without its pair, are refused rather than replaced, so that a text read
// back is always the text that was written.
#include <string>
#include <string_view>

class CUtfText {
public:
    static bool ToUtf16(std::string_view utf8, std::u16string& out);
    static bool ToUtf8(std::u16string_view utf16, std::string& out);
    // Code units a UTF-8 text takes in a workbook; SIZE_MAX when it is not UTF-8.
    static size_t Utf16Length(std::string_view utf8);
    // Sheet names are unique without case, for every letter that has one.
    static bool EqualNoCase(std::string_view a, std::string_view b);
};
