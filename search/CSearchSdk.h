#pragma once
// The state behind the library's exports: the one search object with its
// count of users, and the open snapshots. The exports use one process-wide
// instance with the product's settings; tests make their own.
#include <cstdint>
#include <memory>
#include <mutex>

#include "CDevSearch.h"
#include "CDevSnapshot.h"
#include "CHandleTable.h"
#include "ORV_Search_SDK.h"

class CSearchSdk {
public:
    explicit CSearchSdk(CDevSearch::Config config = CDevSearch::Config()) : m_config(std::move(config)) {}
    ~CSearchSdk();
    CSearchSdk(const CSearchSdk&) = delete;
    CSearchSdk& operator=(const CSearchSdk&) = delete;

    bool InitProtocol();
    void FreeProtocol();
    bool DevSearch(bool bWait, uint32_t dwWaitMs);
    QS_FindHandle_t FindDevStatus(int32_t iDevType);
    bool FindDevStatusNext(QS_FindHandle_t hFind, QS_DevStatus_t* pDevStatus);
    bool FindDevStatusClose(QS_FindHandle_t hFind);

    // Internal accessors, not exported: the search object (null when not
    // initialised), kept alive by the returned pointer; the user count.
    std::shared_ptr<CDevSearch> GetSearch() const;
    uint32_t GetRefCount() const;

private:
    const CDevSearch::Config m_config;

    // m_lock guards the search object and the user count. The object is used
    // outside the lock through a copy of the pointer, so that a long wait in
    // DevSearch never blocks the other exports.
    mutable std::mutex m_lock;
    std::shared_ptr<CDevSearch> m_pSearch;
    uint32_t m_dwRefCount = 0;

    // Open snapshots; the table has its own lock, and its ids are never
    // reused for the life of this object, across free and init.
    CHandleTable<CDevSnapshot> m_snapshots;
};
