/*
 * Formats a language text as printf would, but only from a list of typed arguments. CFormatter
 * walks the format once, copying plain characters and parsing each directive's flags, width,
 * precision and length modifiers; it then takes the next argument and prints it only when its kind
 * fits the conversion. LangFormat feeds it the selected language's text.
 */
#include "CheckedFormat.h"

#include <algorithm>

#include "CLangManager.h"

int64_t CFormatArg::Signed() const {
    // A 32-bit unsigned argument printed with %d has its bits read as signed, as printf would:
    // 4294967295u gives -1.
    if (m_kind == Kind::Unsigned && m_bits == 32) return static_cast<int32_t>(static_cast<uint32_t>(m_int));
    return m_int;
}

uint64_t CFormatArg::Unsigned() const {
    // As printf reads a 32-bit argument for %u and %x.
    if (m_bits == 32) return static_cast<uint32_t>(m_int);
    return static_cast<uint64_t>(m_int);
}

namespace {

struct Spec {
    bool bLeft = false, bPlus = false, bSpace = false, bAlt = false, bZero = false;
    int nWidth = 0;
    int nPrecision = -1;  // -1: none
    bool bBad = false;    // a "*" without an integer argument
};

class CFormatter {
public:
    // Holds references to the format and the arguments, so it must not outlive the call that made
    // it.
    CFormatter(const QString& format, const std::vector<CFormatArg>& args) : m_fmt(format), m_args(args) {}

    QString Run() {
        while (m_pos < m_fmt.size()) {
            QChar c = m_fmt[m_pos++];
            if (c != '%') {
                m_out += c;
                continue;
            }
            Directive();
        }
        return m_out;
    }

private:
    const CFormatArg* NextArg() { return m_next < m_args.size() ? &m_args[m_next++] : nullptr; }
    bool More() const { return m_pos < m_fmt.size(); }
    // Past the end it gives a null QChar, which matches no flag, digit or conversion.
    QChar Peek() const { return More() ? m_fmt[m_pos] : QChar(); }

    // A number written in the format, or "*" taken from the arguments.
    int Number(Spec& spec, bool* star) {
        *star = false;
        // A "*" uses up the next argument; a missing or text one marks the spec bad, so the
        // conversion prints nothing but still takes its own argument.
        if (Peek() == '*') {
            ++m_pos;
            *star = true;
            const CFormatArg* arg = NextArg();
            if (arg == nullptr || arg->IsText()) {
                spec.bBad = true;
                return 0;
            }
            int64_t v = arg->Signed();
            // Clamped to ±100000 so a huge argument cannot ask for an enormous pad.
            return static_cast<int>(std::max<int64_t>(-100000, std::min<int64_t>(v, 100000)));
        }
        int value = 0;
        // Only ASCII digits count, and the value saturates: "%99999999d" asks for a width of
        // 100000.
        while (More() && Peek().isDigit() && Peek().unicode() < 128) {
            value = std::min(value * 10 + (Peek().unicode() - '0'), 100000);
            ++m_pos;
        }
        return value;
    }

    void Directive() {
        if (Peek() == '%') {
            ++m_pos;
            m_out += '%';
            return;
        }
        Spec spec;
        // Flags may repeat and come in any order; the loop stops at the first other character
        // without consuming it.
        for (bool flag = true; flag && More();) {
            switch (Peek().unicode()) {
                case '-': spec.bLeft = true; break;
                case '+': spec.bPlus = true; break;
                case ' ': spec.bSpace = true; break;
                case '#': spec.bAlt = true; break;
                case '0': spec.bZero = true; break;
                default: flag = false; continue;
            }
            ++m_pos;
        }
        bool star = false;
        spec.nWidth = Number(spec, &star);
        // As in printf, a negative "*" width means '-' with its absolute value: "%*d" with -5 and
        // 42 gives "42   ".
        if (star && spec.nWidth < 0) {
            spec.bLeft = true;
            spec.nWidth = -spec.nWidth;
        }
        if (Peek() == '.') {
            ++m_pos;
            spec.nPrecision = Number(spec, &star);
            // A negative precision, possible only through "*", counts as none.
            if (spec.nPrecision < 0) spec.nPrecision = -1;
        }
        while (More() && QString("hlqLjzt").contains(Peek())) ++m_pos;
        if (!More()) return;  // a directive cut off at the end prints nothing
        QChar conv = m_fmt[m_pos++];
        const CFormatArg* arg = NextArg();
        // The argument is taken before any check, so a conversion that prints nothing still uses
        // one up and the later ones stay aligned.
        if (arg == nullptr || spec.bBad) return;
        switch (conv.unicode()) {
            case 's':
                if (arg->IsText()) Pad(spec, Truncated(arg->Text(), spec.nPrecision));
                return;
            case 'd':
            case 'i':
                if (!arg->IsText()) Integer(spec, arg->Signed());
                return;
            case 'u':
            case 'x':
            case 'X':
                if (!arg->IsText()) Unsigned(spec, arg->Unsigned(), conv.unicode());
                return;
            default:
                return;
        }
    }

    static QString Truncated(const QString& text, int precision) {
        return precision >= 0 && precision < text.size() ? text.left(precision) : text;
    }

    void Integer(const Spec& spec, int64_t value) {
        // Negating through uint64_t gives the magnitude even for the lowest int64_t, whose
        // negation would overflow.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        QString sign = value < 0 ? "-" : spec.bPlus ? "+" : spec.bSpace ? " " : "";
        Digits(spec, QString::number(magnitude), sign);
    }

    void Unsigned(const Spec& spec, uint64_t value, char16_t conv) {
        if (conv == 'u') {
            Digits(spec, QString::number(value), "");
            return;
        }
        QString digits = QString::number(value, 16);
        if (conv == 'X') digits = digits.toUpper();
        // '#' adds a prefix only to a nonzero value: "%#x" of 255 gives "0xff", of 0 gives "0".
        QString prefix = spec.bAlt && value != 0 ? (conv == 'X' ? "0X" : "0x") : "";
        Digits(spec, digits, prefix);
    }

    // Precision: at least that many digits (0 with value 0 prints none);
    // '0' pads between sign and digits unless left-justified or precise.
    void Digits(const Spec& spec, QString digits, const QString& prefix) {
        if (spec.nPrecision >= 0) {
            // Example: "%.3d" of 7 becomes "007"; with a precision the '0' flag is ignored.
            if (spec.nPrecision == 0 && digits == "0") digits.clear();
            if (digits.size() < spec.nPrecision) digits = QString(spec.nPrecision - digits.size(), '0') + digits;
        } else if (spec.bZero && !spec.bLeft) {
            // Zeros fill the width after the sign or prefix: "%05d" of -42 gives "-" plus "0042",
            // that is "-0042".
            int fill = spec.nWidth - static_cast<int>(prefix.size() + digits.size());
            if (fill > 0) digits = QString(fill, '0') + digits;
        }
        Pad(spec, prefix + digits);
    }

    void Pad(const Spec& spec, const QString& body) {
        // A body as wide as the width or wider is printed whole, never cut.
        int fill = spec.nWidth - static_cast<int>(body.size());
        if (fill <= 0) {
            m_out += body;
        } else if (spec.bLeft) {
            m_out += body + QString(fill, ' ');
        } else {
            m_out += QString(fill, ' ') + body;
        }
    }

    const QString& m_fmt;
    const std::vector<CFormatArg>& m_args;
    qsizetype m_pos = 0;
    size_t m_next = 0;
    QString m_out;
};

}  // namespace

QString FormatText(const QString& format, const std::vector<CFormatArg>& args) {
    return CFormatter(format, args).Run();
}

QString LangFormat(unsigned int nID, std::initializer_list<CFormatArg> args) {
    // The selected language's text is the format; ints and QStrings convert to CFormatArg
    // implicitly.
    return FormatText(LangText(nID), std::vector<CFormatArg>(args));
}
