#pragma once
// A byte ring of fixed capacity with one lock: one thread writes what
// arrives, another peeks and consumes from the read side.
//
// An overflowing write empties the ring (its own bytes included) and fails:
// the reader then resynchronises on whatever arrives next. Each such
// emptying counts up the ring's generation, so that a reader who looked at
// the stored bytes before can tell whether they are still the same bytes.
#include <cstdint>
#include <memory>

#include "CCritSec.h"

class CRingBuffer {
public:
    explicit CRingBuffer(uint32_t capacity);
    virtual ~CRingBuffer() = default;
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    bool Write(const uint8_t* data, uint32_t len);
    // Copies up to *len stored bytes starting offset bytes after the read
    // position, without consuming them; *len becomes the number copied.
    // False (with *len 0) when nothing lies there.
    bool Peek(uint8_t* dst, uint32_t* len, uint32_t offset, bool lock = true);
    // Drops n bytes at the read side (at most what is stored).
    void Consume(uint32_t n, bool lock = true);
    uint32_t GetDataLen();
    uint32_t Capacity() const { return m_dwCapacity; }
    // False when the buffer could not be allocated (every write then fails).
    bool IsAllocated() const { return m_buffer != nullptr; }
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    // The read position and the stored bytes that lie there without
    // wrapping; the caller holds the lock.
    uint32_t GetReadPtr(const uint8_t** p) const;
    // How often an overflow has emptied the ring; the caller holds the lock.
    uint64_t Generation() const { return m_qwGeneration; }

protected:
    CCritSec& RingLock() { return m_lock; }

private:
    void Clear();

    const uint32_t m_dwCapacity;
    std::unique_ptr<uint8_t[]> m_buffer;  // null when it could not be allocated
    CCritSec m_lock;
    uint32_t m_dwRead = 0;    // guarded by m_lock
    uint32_t m_dwWrite = 0;   // guarded by m_lock
    uint32_t m_dwStored = 0;  // guarded by m_lock
    uint64_t m_qwGeneration = 0;  // guarded by m_lock
};
