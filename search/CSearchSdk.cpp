/*
 * Shares one CDevSearch among counted InitProtocol and FreeProtocol calls, and hands out find
 * handles over snapshots of its table. m_lock guards only the pointer and the count. Each call
 * copies the shared_ptr out under the lock and uses it outside, so a concurrent FreeProtocol
 * cannot destroy the object under a running call. Find handles are dropped when the last reference
 * goes.
 */
#include "CSearchSdk.h"

#include <new>

#include "CDebugLog.h"

CSearchSdk::~CSearchSdk() {
    // The pointer is moved out under the lock and released after it, so the threads are joined
    // without holding m_lock.
    std::shared_ptr<CDevSearch> search;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        search = std::move(m_pSearch);
        m_dwRefCount = 0;
    }
    m_snapshots.RemoveAll();
}

bool CSearchSdk::InitProtocol() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pSearch) {
        try {
            // A CDevSearch whose socket failed is still kept and counted; its searches then report
            // false.
            m_pSearch = std::make_shared<CDevSearch>(m_config);
        } catch (const std::bad_alloc&) {
            g_DebugLog.Trace("[ERROR]QS_InitProtocol() out of memory\n");
            // Out of memory leaves the count unchanged.
            return false;
        }
    }
    ++m_dwRefCount;
    if (m_dwRefCount > 1) g_DebugLog.Trace("[TIP]CDevSearch RefCount=%d\n", static_cast<int>(m_dwRefCount));
    return true;
}

void CSearchSdk::FreeProtocol() {
    std::shared_ptr<CDevSearch> last;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // An unmatched Free is ignored, so the count never goes below zero.
        if (m_dwRefCount == 0) return;
        if (--m_dwRefCount != 0) return;
        last = std::move(m_pSearch);
    }
    m_snapshots.RemoveAll();
    // `last` stops the threads and closes the socket here, unless a caller
    // still runs inside DevSearch; then it goes when that call returns.
}

std::shared_ptr<CDevSearch> CSearchSdk::GetSearch() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pSearch;
}

uint32_t CSearchSdk::GetRefCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dwRefCount;
}

bool CSearchSdk::DevSearch(bool bWait, uint32_t dwWaitMs) {
    std::shared_ptr<CDevSearch> search = GetSearch();
    return search && search->DevSearch(bWait, dwWaitMs);
}

QS_FindHandle_t CSearchSdk::FindDevStatus(int32_t iDevType) {
    std::shared_ptr<CDevSearch> search = GetSearch();
    if (!search) return 0;
    try {
        // The records are copied now, and later table changes do not reach the handle; 0 means no
        // search object or no memory.
        return m_snapshots.Add(std::make_shared<CDevSnapshot>(iDevType, search->FindDevStatus(iDevType)));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool CSearchSdk::FindDevStatusNext(QS_FindHandle_t hFind, QS_DevStatus_t* pDevStatus) {
    if (pDevStatus == nullptr) return false;
    std::shared_ptr<CDevSnapshot> snapshot = m_snapshots.Find(hFind);
    // An unknown or closed handle gives false.
    return snapshot && snapshot->Next(pDevStatus);
}

bool CSearchSdk::FindDevStatusClose(QS_FindHandle_t hFind) { return m_snapshots.Remove(hFind) != nullptr; }
