#pragma once
// The result of one record, segment, picture or bookmark search: fixed-size
// device records in the order the device sent them, and the read cursor of
// the Next exports.
//
// Threads: the search fills the list on its own thread before anyone else
// can see it; afterwards Next may run on any thread, so the cursor and the
// copy-out are guarded by m_lock.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CRecordList {
public:
    explicit CRecordList(size_t recordSize) : m_recordSize(recordSize) {}
    CRecordList(const CRecordList&) = delete;
    CRecordList& operator=(const CRecordList&) = delete;

    size_t RecordSize() const { return m_recordSize; }
    size_t Count() const;
    // Appends count whole records from data (count * RecordSize bytes).
    void Append(const uint8_t* data, size_t count);
    // Copies the record at the cursor to out (RecordSize bytes) and moves
    // the cursor on; false at the end, where the cursor then stays.
    bool Next(void* out);
    // A copy of record i, for tests and callers that want random access.
    std::vector<uint8_t> Record(size_t i) const;

private:
    const size_t m_recordSize;
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_bytes;  // guarded by m_lock; Count() records back to back
    size_t m_readIndex = 0;        // guarded by m_lock
};
