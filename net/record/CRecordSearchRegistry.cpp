/*
 * Keeps search lists by handle and kind; handles come from one process-wide counter, each naming a
 * shared list that Next copies from outside the lock and that Close or Clear drops.
 */
#include "record/CRecordSearchRegistry.h"

#include "CHandleTable.h"
#include "core/NetLastError.h"

namespace {
CHandleIds& SearchIds() {
    static CHandleIds ids(CRecordSearchRegistry::kFirstHandle);
    return ids;
}
}  // namespace

uint32_t CRecordSearchRegistry::Add(RecordSearchKind kind, std::unique_ptr<CRecordList> list) {
    if (!list) return 0;
    // Drawn before the lock from the static counter that every registry shares.
    uint32_t id = SearchIds().Next();
    std::lock_guard<std::mutex> guard(m_lock);
    m_searches.emplace(id, Entry{kind, std::shared_ptr<CRecordList>(std::move(list))});
    return id;
}

bool CRecordSearchRegistry::Next(RecordSearchKind kind, uint32_t handle, void* out) {
    std::shared_ptr<CRecordList> list;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_searches.find(handle);
        if (it == m_searches.end() || it->second.eKind != kind) return false;
        list = it->second.list;
    }
    return list->Next(out);
}

bool CRecordSearchRegistry::Close(RecordSearchKind kind, uint32_t handle) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_searches.find(handle);
    if (it == m_searches.end() || it->second.eKind != kind) return FailWith(NET_ERR_NO_HANDLE);
    m_searches.erase(it);
    return true;
}

size_t CRecordSearchRegistry::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_searches.size();
}

void CRecordSearchRegistry::Clear() {
    // The lists are destroyed when this map leaves scope, after the lock is released.
    std::map<uint32_t, Entry> all;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        all.swap(m_searches);
    }
}
