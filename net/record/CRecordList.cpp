/*
 * Stores records back to back in one byte vector and derives counts and positions by dividing by
 * m_recordSize.
 */
#include "record/CRecordList.h"

#include <cstring>

size_t CRecordList::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_recordSize == 0 ? 0 : m_bytes.size() / m_recordSize;
}

void CRecordList::Append(const uint8_t* data, size_t count) {
    if (data == nullptr || count == 0) return;
    std::lock_guard<std::mutex> guard(m_lock);
    // Copies count * m_recordSize bytes; with count 3 and size 34 that is 102 bytes.
    m_bytes.insert(m_bytes.end(), data, data + count * m_recordSize);
}

bool CRecordList::Next(void* out) {
    if (out == nullptr || m_recordSize == 0) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // The cursor is not advanced past the end, so later calls keep returning false.
    if (m_readIndex >= m_bytes.size() / m_recordSize) return false;
    std::memcpy(out, m_bytes.data() + m_readIndex * m_recordSize, m_recordSize);
    ++m_readIndex;
    return true;
}

std::vector<uint8_t> CRecordList::Record(size_t i) const {
    std::lock_guard<std::mutex> guard(m_lock);
    // An out-of-range index or a zero record size gives an empty vector.
    if (m_recordSize == 0 || i >= m_bytes.size() / m_recordSize) return {};
    auto first = m_bytes.begin() + static_cast<std::ptrdiff_t>(i * m_recordSize);
    return {first, first + static_cast<std::ptrdiff_t>(m_recordSize)};
}
