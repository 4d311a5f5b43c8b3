#pragma once
// A locked vector of owned objects in insertion order. Elements are destroyed
// through their virtual destructors when they leave by deletion. Every
// operation holds the lock for its whole duration, callbacks included.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "CAutoLock.h"
#include "CDebugLog.h"

enum PtrVec_ForEach_e {
    PTRVEC_CALL_ALL = 1,
    PTRVEC_FIND_FIRST = 2,
    PTRVEC_DELETE_ALL_IF = 3,
    PTRVEC_DELETE_FIRST_IF = 4,
};

template <class T>
class CPtrVectorTemplate {
public:
    using Callback = bool (*)(T* element, void* context);

    CPtrVectorTemplate() = default;
    ~CPtrVectorTemplate() { DeleteAllPtrObject(); }
    CPtrVectorTemplate(const CPtrVectorTemplate&) = delete;
    CPtrVectorTemplate& operator=(const CPtrVectorTemplate&) = delete;

    // Takes ownership. A pointer already present is refused and logged; the
    // caller keeps it in that case and nothing is destroyed.
    bool AddPtrObject(std::unique_ptr<T> element) {
        CAutoLock guard(m_lock);
        if (!element) return false;
        if (IndexOf(element.get()) >= 0) {
            g_DebugLog.Trace("[ERROR]CPtrVectorTemplate::AddPtrObject(%lld)已存在\n",
                             static_cast<long long>(reinterpret_cast<intptr_t>(element.get())));
            element.release();  // the caller's copy stays the owner of the duplicate
            return false;
        }
        m_items.push_back(std::move(element));
        return true;
    }

    T* FindPtrObject(const void* pointer) {
        CAutoLock guard(m_lock);
        if (pointer == nullptr) return nullptr;
        int i = IndexOf(pointer);
        return i >= 0 ? m_items[i].get() : nullptr;
    }

    bool DeletePtrObject(const void* pointer) {
        CAutoLock guard(m_lock);
        int i = IndexOf(pointer);
        if (i < 0) return false;
        m_items.erase(m_items.begin() + i);
        return true;
    }

    void DeleteAllPtrObject() {
        CAutoLock guard(m_lock);
        // Destroy in order, as the owners expect.
        for (auto& item : m_items) item.reset();
        m_items.clear();
    }

    intptr_t ForEachPtrObject(int mode, Callback callback, void* context) {
        CAutoLock guard(m_lock);
        if (callback == nullptr) return 0;
        switch (mode) {
            case PTRVEC_CALL_ALL:
                for (size_t i = 0; i < m_items.size(); ++i) callback(m_items[i].get(), context);
                return 1;
            case PTRVEC_FIND_FIRST:
                for (auto& item : m_items)
                    if (callback(item.get(), context)) return reinterpret_cast<intptr_t>(item.get());
                return 0;
            case PTRVEC_DELETE_ALL_IF:
            case PTRVEC_DELETE_FIRST_IF: {
                bool deleted = false;
                for (size_t i = 0; i < m_items.size();) {
                    if (!callback(m_items[i].get(), context)) {
                        ++i;
                        continue;
                    }
                    m_items[i].reset();
                    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
                    deleted = true;
                    if (mode == PTRVEC_DELETE_FIRST_IF) break;
                }
                return deleted ? 1 : 0;
            }
            default:
                return 0;
        }
    }

    size_t GetSize() {
        CAutoLock guard(m_lock);
        return m_items.size();
    }

private:
    int IndexOf(const void* pointer) const {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == pointer) return static_cast<int>(i);
        return -1;
    }

    CCritSec m_lock;
    std::vector<std::unique_ptr<T>> m_items;  // guarded by m_lock
};

// Frees every record of a vector of plain record buffers and empties it.
template <class R>
void ClearPtrVector(std::vector<std::unique_ptr<R>>* records) {
    if (records == nullptr) return;
    records->clear();
}
