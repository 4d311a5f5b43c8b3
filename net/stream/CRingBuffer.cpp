#include "stream/CRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CAutoLock.h"

CRingBuffer::CRingBuffer(uint32_t capacity) : m_dwCapacity(capacity) {
    try {
        // Not cleared: pages are touched only as the ring fills.
        m_buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    } catch (const std::bad_alloc&) {
        m_buffer.reset();
    }
}

void CRingBuffer::Clear() {
    m_dwRead = 0;
    m_dwWrite = 0;
    m_dwStored = 0;
    ++m_qwGeneration;
}

bool CRingBuffer::Write(const uint8_t* data, uint32_t len) {
    if (data == nullptr || len == 0 || !m_buffer) return false;
    CAutoLock guard(m_lock);
    if (len > m_dwCapacity - m_dwStored) {
        Clear();
        return false;
    }
    const uint32_t first = std::min(len, m_dwCapacity - m_dwWrite);
    std::memcpy(m_buffer.get() + m_dwWrite, data, first);
    std::memcpy(m_buffer.get(), data + first, len - first);
    m_dwWrite = (m_dwWrite + len) % m_dwCapacity;
    m_dwStored += len;
    return true;
}

bool CRingBuffer::Peek(uint8_t* dst, uint32_t* len, uint32_t offset, bool lock) {
    if (len == nullptr) return false;
    CAutoLock guard(lock ? &m_lock : nullptr);
    if (dst == nullptr || m_dwStored == 0 || *len == 0 || offset >= m_dwStored) {
        *len = 0;
        return false;
    }
    const uint32_t n = std::min(*len, m_dwStored - offset);
    const uint32_t start = static_cast<uint32_t>((static_cast<uint64_t>(m_dwRead) + offset) % m_dwCapacity);
    const uint32_t first = std::min(n, m_dwCapacity - start);
    std::memcpy(dst, m_buffer.get() + start, first);
    std::memcpy(dst + first, m_buffer.get(), n - first);
    *len = n;
    return true;
}

void CRingBuffer::Consume(uint32_t n, bool lock) {
    CAutoLock guard(lock ? &m_lock : nullptr);
    n = std::min(n, m_dwStored);
    if (n == 0) return;
    m_dwStored -= n;
    // An emptied ring starts over at its beginning: a reader that keeps up
    // then keeps the stream within the first pages of the buffer, instead of
    // walking through all of it, touching a fresh page every few frames.
    m_dwRead = m_dwStored == 0 ? 0 : static_cast<uint32_t>((static_cast<uint64_t>(m_dwRead) + n) % m_dwCapacity);
    if (m_dwStored == 0) m_dwWrite = 0;
}

uint32_t CRingBuffer::GetDataLen() {
    CAutoLock guard(m_lock);
    return m_dwStored;
}

uint32_t CRingBuffer::GetReadPtr(const uint8_t** p) const {
    if (p != nullptr) *p = m_buffer ? m_buffer.get() + m_dwRead : nullptr;
    return std::min(m_dwStored, m_dwCapacity - m_dwRead);
}
