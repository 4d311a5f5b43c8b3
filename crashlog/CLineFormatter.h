#pragma once
// Builds one report line in a caller-owned buffer without touching the heap,
// stdio or locale, so that it may run inside a signal handler. Text that does
// not fit is cut, but a line ended with EndLine always keeps its "\n", so a
// long module path never runs into the next line of the report.
#include <cstddef>
#include <cstdint>

class CLineFormatter {
public:
    static constexpr size_t kLineSize = 1024;

    CLineFormatter(char* buffer, size_t size) : m_pBuf(buffer), m_nSize(size) {}

    CLineFormatter& Text(const char* text);
    CLineFormatter& Char(char c);
    CLineFormatter& Repeat(char c, size_t count);
    // Upper-case hexadecimal, padded with zeros to at least `digits`.
    CLineFormatter& Hex(uint64_t value, int digits);
    // Decimal, padded with zeros to at least `digits`.
    CLineFormatter& Dec(uint64_t value, int digits);
    // Appends "\n", replacing the last character when the buffer is full.
    CLineFormatter& EndLine();

    const char* Data() const { return m_pBuf; }
    size_t Length() const { return m_nLen; }

private:
    CLineFormatter& Digits(uint64_t value, unsigned base, int digits);

    char* m_pBuf;        // owned by the caller
    size_t m_nSize;
    size_t m_nLen = 0;
};
