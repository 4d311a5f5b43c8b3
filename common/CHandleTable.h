#pragma once
// A table of objects named by 32-bit handles. Ids come from a per-table
// counter, start at 1 and are never reused within a process run, so a stale
// handle can never reach a newer object. Objects are held by shared_ptr: an
// object found here stays alive while a caller uses it even when another
// thread removes it from the table.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

template <class T>
class CHandleTable {
public:
    // `first` lets a table start its ids elsewhere (e.g. so that a formula
    // fed by ids avoids reserved values).
    explicit CHandleTable(uint32_t first = 1) : m_next(first == 0 ? 1 : first) {}

    uint32_t Add(std::shared_ptr<T> object) {
        if (!object) return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        uint32_t id = m_next++;
        if (m_next == 0) m_next = 1;
        m_items.emplace(id, std::move(object));
        return id;
    }

    std::shared_ptr<T> Find(uint32_t id) const {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_items.find(id);
        return it == m_items.end() ? nullptr : it->second;
    }

    // Removes and returns the object, so that the caller destroys it (or
    // stops its threads) outside the table's lock.
    std::shared_ptr<T> Remove(uint32_t id) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_items.find(id);
        if (it == m_items.end()) return nullptr;
        auto object = std::move(it->second);
        m_items.erase(it);
        return object;
    }

    std::vector<std::pair<uint32_t, std::shared_ptr<T>>> RemoveAll() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::pair<uint32_t, std::shared_ptr<T>>> all(m_items.begin(), m_items.end());
        m_items.clear();
        return all;
    }

    // A copy of the current entries, in id order, taken under the lock.
    std::vector<std::pair<uint32_t, std::shared_ptr<T>>> Snapshot() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return {m_items.begin(), m_items.end()};
    }

    uint32_t FindId(const std::function<bool(const T&)>& match) const {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [id, object] : m_items)
            if (match(*object)) return id;
        return 0;
    }

    size_t Size() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items.size();
    }

private:
    mutable std::mutex m_lock;
    uint32_t m_next;                                  // guarded by m_lock
    std::map<uint32_t, std::shared_ptr<T>> m_items;   // guarded by m_lock
};
