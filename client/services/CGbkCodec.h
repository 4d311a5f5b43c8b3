#pragma once
// Device texts are GBK bytes in fixed fields (names, users, channel names,
// discovery fields); the GUI shows Unicode. This is the one place that
// converts between them, with iconv.
#include <QString>
#include <cstddef>
#include <optional>
#include <string>

class CGbkCodec {
public:
    // The text of a field of fieldSize bytes, read up to its first NUL or
    // its end (a device may fill a field without a terminator); bytes that
    // are not GBK become U+FFFD. Control characters (line feeds, tabs,
    // carriage returns...) become spaces: a name is shown on one line.
    static QString ToUnicode(const char* field, size_t fieldSize);
    template <size_t N>
    static QString ToUnicode(const char (&field)[N]) {
        return ToUnicode(field, N);
    }
    // The same with control characters kept (file names mark them).
    static QString ToUnicodeRaw(const char* field, size_t fieldSize);

    // Writes the text into a field of fieldSize bytes as GBK, cut before the
    // first character that would not fit with the terminator, zero-filled
    // behind; a character GBK lacks becomes "?". True when the whole text
    // went in unchanged.
    static bool FromUnicode(const QString& text, char* field, size_t fieldSize);
    template <size_t N>
    static bool FromUnicode(const QString& text, char (&field)[N]) {
        return FromUnicode(text, field, N);
    }

    // Copies a device text as bytes: up to its first NUL within srcSize, at
    // most maxBytes bytes and what the field holds with its terminator,
    // never cutting a double-byte character in two (a lead byte that ends
    // the text is dropped); zero-filled behind.
    static void CopyField(char* dst, size_t dstSize, const void* src, size_t srcSize, size_t maxBytes);

    // The GBK bytes of the text; nothing when a character is not in GBK.
    static std::optional<std::string> ToGbk(const QString& text);
};
