/*
 * Split stores the source and separator, clears the parts and the cursor, and fills the parts
 * once; Next hands them out in order.
 */
#include "vod/CStringSplitter.h"

#include <cstdio>

void CStringSplitter::Split(const std::string& source, const std::string& separator) {
    m_strSource = source;
    m_strSeparator = separator;
    m_parts.clear();
    m_cursor = 0;
    if (source.empty() || separator.empty()) {
        std::printf("String or Spliter is empty!\n");
        return;
    }
    size_t from = 0;
    for (size_t match = source.find(separator); match != std::string::npos; match = source.find(separator, from)) {
        m_parts.push_back(source.substr(from, match - from));
        // Only one character is skipped, so matches may overlap: "aaa" at "aa" gives "", "" and
        // "a".
        from = match + 1;
    }
    if (from < source.size()) m_parts.push_back(source.substr(from));
}

std::string CStringSplitter::Next() { return m_cursor < m_parts.size() ? m_parts[m_cursor++] : std::string(); }
