#pragma once
// The one formatter of language texts used as printf formats. A language
// file is outside input: whatever conversions a text holds, formatting it
// never reads past the arguments given nor misreads their types.
//
// Conversions: %s (a text), %d %i %u %x %X (an integer), %%; each with
// printf's flags (- + space # 0), width and precision, either of them
// possibly "*" (taken from an integer argument). A conversion whose
// argument is missing or of the wrong kind, or any other conversion letter,
// prints nothing (it still takes its argument); length modifiers (h l ll z
// j t) are accepted and ignored.
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

class CFormatArg {
public:
    CFormatArg(int v) : m_kind(Kind::Signed), m_int(v), m_bits(32) {}
    CFormatArg(unsigned v) : m_kind(Kind::Unsigned), m_int(v), m_bits(32) {}
    CFormatArg(long v) : m_kind(Kind::Signed), m_int(v), m_bits(64) {}
    CFormatArg(unsigned long v) : m_kind(Kind::Unsigned), m_int(static_cast<int64_t>(v)), m_bits(64) {}
    CFormatArg(long long v) : m_kind(Kind::Signed), m_int(v), m_bits(64) {}
    CFormatArg(unsigned long long v) : m_kind(Kind::Unsigned), m_int(static_cast<int64_t>(v)), m_bits(64) {}
    CFormatArg(const QString& text) : m_kind(Kind::Text), m_text(text) {}
    // Bytes are not texts: device texts go through the GBK converter first.
    CFormatArg(const char*) = delete;

    bool IsText() const { return m_kind == Kind::Text; }
    const QString& Text() const { return m_text; }
    int64_t Signed() const;
    uint64_t Unsigned() const;

private:
    enum class Kind { Signed, Unsigned, Text };
    Kind m_kind;
    int64_t m_int = 0;
    int m_bits = 32;
    QString m_text;
};

QString FormatText(const QString& format, const std::vector<CFormatArg>& args);
inline QString FormatText(const QString& format, std::initializer_list<CFormatArg> args) {
    return FormatText(format, std::vector<CFormatArg>(args));
}
// The text of a string id in the selected language, formatted.
QString LangFormat(unsigned int nID, std::initializer_list<CFormatArg> args);
