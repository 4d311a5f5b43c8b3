/*
 * Converts between UTF-8 and UTF-16 and compares UTF-8 texts without case. All UTF-8 input goes
 * through NextCodePoint, which validates one code point and moves the position only on success, so
 * ToUtf16 and Utf16Length accept the same texts and Utf16Length gives the size ToUtf16 would
 * produce. ToUtf8 joins surrogate pairs itself and encodes through AppendUtf8; EqualNoCase folds
 * each code point through FoldCase and one locale created on first use.
 */
#include "CUtfText.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <limits>

namespace {

// Decodes one code point at `pos`; false on a byte sequence that is not
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
bool NextCodePoint(std::string_view s, size_t& pos, char32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    // Needs pos < s.size(); every caller loops while that holds.
    const uint8_t lead = byte(pos);
    size_t extra = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        // Continuation bytes (0x80 to 0xBF) and leads from 0xF8 up cannot start a sequence.
        return false;
    }
    // Refuses a sequence cut off by the end: a three-byte lead with only one byte after it leaves
    // size - pos = 2, not above extra = 2.
    if (s.size() - pos <= extra) return false;
    for (size_t i = 1; i <= extra; ++i) {
        const uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min catches overlong forms: C0 80 decodes to 0, below 0x80. F4 90 80 80 gives 0x110000, past
    // the limit.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += extra + 1;
    return true;
}

// Takes only code points at most 0x10FFFF that are not surrogates, as NextCodePoint and ToUtf8
// produce.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The C.UTF-8 locale knows the case of every Unicode letter, whatever
// locale the program runs in; without it only ASCII letters fold.
char32_t FoldCase(char32_t cp) {
    // Created once, on first call; a null locale means C.UTF-8 is not available and only the ASCII
    // fallback below folds.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr)) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
    return (cp >= 'a' && cp <= 'z') ? cp - 'a' + 'A' : cp;
}

}  // namespace

bool CUtfText::ToUtf16(std::string_view utf8, std::u16string& out) {
    out.clear();
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!NextCodePoint(utf8, pos, cp)) return false;
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits give 0xD83D and its low
            // ten 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return true;
}

bool CUtfText::ToUtf8(std::u16string_view utf16, std::string& out) {
    out.clear();
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A low surrogate here has no high one before it.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 == utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return false;
            // Reverses the split above: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600;
            // ++i consumes the low unit.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        }
        AppendUtf8(out, cp);
    }
    return true;
}

size_t CUtfText::Utf16Length(std::string_view utf8) {
    size_t units = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!NextCodePoint(utf8, pos, cp)) return std::numeric_limits<size_t>::max();
        // Code points from U+10000 need a surrogate pair.
        units += cp < 0x10000 ? 1 : 2;
    }
    return units;
}

bool CUtfText::EqualNoCase(std::string_view a, std::string_view b) {
    size_t pa = 0;
    size_t pb = 0;
    while (pa < a.size() && pb < b.size()) {
        char32_t ca = 0;
        char32_t cb = 0;
        // When either text is not UTF-8, the whole texts are compared byte for byte instead.
        if (!NextCodePoint(a, pa, ca) || !NextCodePoint(b, pb, cb)) return a == b;
        if (FoldCase(ca) != FoldCase(cb)) return false;
    }
    // Both must end together: "a" and "ab" differ.
    return pa == a.size() && pb == b.size();
}
