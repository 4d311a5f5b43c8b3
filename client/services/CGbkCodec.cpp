/*
 * Converts between GBK byte fields and QString with iconv descriptors, each owned by a CIconv that
 * lives for a single call. Decoding runs iconv over the whole field, and on each failure it writes
 * one U+FFFD and may skip a byte. Encoding goes one character at a time through ForEachChar, so
 * each character's result is judged alone, and a failed character leaves the descriptor reset.
 * CopyField needs no iconv: it walks the raw bytes and counts 0x81–0xFE as a lead byte that takes
 * a second byte.
 */
#include "CGbkCodec.h"

#include <iconv.h>

#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// One conversion descriptor for the life of a call.
class CIconv {
public:
    CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~CIconv() {
        if (Ok()) iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts as much as it can; returns the errno that stopped it (0 when
    // all input was converted).
    int Convert(const char** in, size_t* inLeft, char** out, size_t* outLeft) {
        size_t r = iconv(m_cd, const_cast<char**>(in), inLeft, out, outLeft);
        return r == static_cast<size_t>(-1) ? errno : 0;
    }
    void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

const char kReplacementUtf8[] = "\xEF\xBF\xBD";

// The GBK bytes of one character given as UTF-8, or nothing.
std::optional<std::string> EncodeOne(CIconv& cd, const QByteArray& utf8) {
    char buffer[16];
    const char* in = utf8.constData();
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* out = buffer;
    size_t outLeft = sizeof(buffer);
    if (cd.Convert(&in, &inLeft, &out, &outLeft) != 0) {
        cd.Reset();
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(out - buffer));
}

template <typename Fn>
bool ForEachChar(const QString& text, Fn&& fn) {
    CIconv cd("GBK", "UTF-8");
    if (!cd.Ok()) return false;
    for (uint code : text.toUcs4()) {
        char32_t c = code;
        QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
        // A callback returning false stops the loop, yet the result stays true, because true only
        // means the descriptor opened.
        if (!fn(EncodeOne(cd, utf8))) return true;
    }
    return true;
}

}  // namespace

QString CGbkCodec::ToUnicode(const char* field, size_t fieldSize) {
    QString text = ToUnicodeRaw(field, fieldSize);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    return text;
}

QString CGbkCodec::ToUnicodeRaw(const char* field, size_t fieldSize) {
    if (field == nullptr || fieldSize == 0) return {};
    size_t length = strnlen(field, fieldSize);
    CIconv cd("UTF-8", "GBK");
    if (!cd.Ok()) return QString::fromLatin1(field, static_cast<qsizetype>(length));
    // The buffer holds four bytes per input byte plus slack. A GBK pair becomes at most three
    // UTF-8 bytes, and a bad byte becomes one three-byte replacement, so the buffer never runs
    // short.
    std::vector<char> utf8(length * 4 + 4);
    const char* in = field;
    size_t inLeft = length;
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    while (inLeft > 0) {
        int error = cd.Convert(&in, &inLeft, &out, &outLeft);
        if (error == 0) break;
        // A byte that starts no GBK character, or a character cut off at the
        // end of the field: one replacement each, then go on.
        std::memcpy(out, kReplacementUtf8, 3);
        out += 3;
        outLeft -= 3;
        // EILSEQ skips the offending byte and goes on. EINVAL, a character cut at the field's end,
        // ends the text after its one replacement. Example: bytes 41 FF 42 give "A", U+FFFD, "B".
        if (error != EILSEQ) break;
        ++in;
        --inLeft;
        cd.Reset();
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(out - utf8.data()));
}

bool CGbkCodec::FromUnicode(const QString& text, char* field, size_t fieldSize) {
    if (field == nullptr || fieldSize == 0) return false;
    std::memset(field, 0, fieldSize);
    size_t used = 0;
    bool whole = true;
    bool converted = ForEachChar(text, [&](std::optional<std::string> gbk) {
        if (!gbk) {
            whole = false;
            gbk = "?";
        }
        // fieldSize - 1 keeps the last byte for the terminator. With fieldSize 4, "ab中" writes a
        // and b (used 2), then 2 + 2 > 3 stops before 中, and the call returns false.
        if (used + gbk->size() > fieldSize - 1) {
            whole = false;
            return false;
        }
        std::memcpy(field + used, gbk->data(), gbk->size());
        used += gbk->size();
        return true;
    });
    return converted && whole;
}

std::optional<std::string> CGbkCodec::ToGbk(const QString& text) {
    std::string bytes;
    bool all = true;
    bool converted = ForEachChar(text, [&](std::optional<std::string> gbk) {
        if (!gbk) {
            all = false;
            // Unlike FromUnicode, the first character without GBK ends the walk, and the whole
            // result is nothing.
            return false;
        }
        bytes += *gbk;
        return true;
    });
    if (!converted || !all) return std::nullopt;
    return bytes;
}

void CGbkCodec::CopyField(char* dst, size_t dstSize, const void* src, size_t srcSize, size_t maxBytes) {
    if (dst == nullptr || dstSize == 0) return;
    std::memset(dst, 0, dstSize);
    if (src == nullptr) return;
    const auto* bytes = static_cast<const unsigned char*>(src);
    size_t length = strnlen(static_cast<const char*>(src), srcSize);
    size_t limit = std::min(maxBytes, dstSize - 1);
    size_t kept = 0;
    while (kept < length) {
        bool lead = bytes[kept] >= 0x81 && bytes[kept] <= 0xFE;
        // A lead byte without its second byte is half a character an
        // earlier cut left: it goes too.
        if (lead && kept + 1 >= length) break;
        size_t width = lead ? 2 : 1;
        // Example with limit 3 and bytes 41 B0 A1 42: 41 is kept (1), the pair B0 A1 is kept (1 +
        // 2 = 3), and 42 would pass the limit, so three bytes are copied.
        if (kept + width > limit) break;
        kept += width;
    }
    std::memcpy(dst, bytes, kept);
}
