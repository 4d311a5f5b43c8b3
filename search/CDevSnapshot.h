#pragma once
// One snapshot of the device table behind a QS_FindHandle_t: the copies
// taken when it was opened and the read index of QS_FindDevStatusNext.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ORV_Search_SDK.h"

class CDevSnapshot {
public:
    CDevSnapshot(int32_t iDevType, std::vector<QS_DevStatus_t> records)
        : m_iDevType(iDevType), m_records(std::move(records)) {}

    // Copies the next record into *out (the caller's memory). The index moves
    // on with every call, also past the end, so an exhausted snapshot stays
    // exhausted.
    bool Next(QS_DevStatus_t* out) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t index = m_nReadIndex++;
        if (index >= m_records.size()) return false;
        *out = m_records[index];
        return true;
    }

    int32_t GetDevType() const { return m_iDevType; }
    size_t GetCount() const { return m_records.size(); }

private:
    // Set at construction, never changed.
    const int32_t m_iDevType;
    const std::vector<QS_DevStatus_t> m_records;

    // m_lock guards the read index: two threads may walk one handle.
    std::mutex m_lock;
    size_t m_nReadIndex = 0;
};
