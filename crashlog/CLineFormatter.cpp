/*
 * Each append writes only while the length is below the buffer size and drops the rest, so the
 * length never passes the size; EndLine alone may overwrite a character.
 */
#include "CLineFormatter.h"

CLineFormatter& CLineFormatter::Char(char c) {
    if (m_nLen < m_nSize) m_pBuf[m_nLen++] = c;
    return *this;
}

CLineFormatter& CLineFormatter::Text(const char* text) {
    if (text == nullptr) return *this;
    for (; *text != '\0' && m_nLen < m_nSize; ++text) m_pBuf[m_nLen++] = *text;
    return *this;
}

CLineFormatter& CLineFormatter::Repeat(char c, size_t count) {
    for (size_t i = 0; i < count; ++i) Char(c);
    return *this;
}

CLineFormatter& CLineFormatter::Hex(uint64_t value, int digits) { return Digits(value, 16, digits); }

CLineFormatter& CLineFormatter::Dec(uint64_t value, int digits) { return Digits(value, 10, digits); }

CLineFormatter& CLineFormatter::Digits(uint64_t value, unsigned base, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    char tmp[32];
    int n = 0;
    // Digits come out least significant first, zero padding follows, then all are emitted in
    // reverse: Hex(0x2A, 4) fills tmp with 'A','2','0','0' and appends "002A".
    do {
        tmp[n++] = kDigits[value % base];
        value /= base;
    } while (value != 0 && n < 32);
    while (n < digits && n < 32) tmp[n++] = '0';
    while (n > 0) Char(tmp[--n]);
    return *this;
}

CLineFormatter& CLineFormatter::EndLine() {
    if (m_nSize == 0) return *this;
    if (m_nLen >= m_nSize) m_nLen = m_nSize - 1;
    m_pBuf[m_nLen++] = '\n';
    return *this;
}
