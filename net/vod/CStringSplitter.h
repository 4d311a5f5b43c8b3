#pragma once
// Splits a text at a separator: each match ends a part (possibly empty),
// the search goes on one character after the match's first character, and
// the text after the last match is a part only when it is not empty.
// "a::b" at ":" gives a, "" and b; "a:" gives a; "xabyabz" at "ab" gives
// x, by and bz.
#include <string>
#include <vector>

class CStringSplitter {
public:
    // An empty source or separator leaves no parts (with a line on the
    // standard output).
    void Split(const std::string& source, const std::string& separator);
    // The part at the cursor, and advances; empty once none is left.
    std::string Next();
    const std::vector<std::string>& Parts() const { return m_parts; }

private:
    std::string m_strSource;
    std::string m_strSeparator;
    std::vector<std::string> m_parts;
    size_t m_cursor = 0;
};
