#pragma once
// A table of objects named by 32-bit handles. Ids come from a counter, start
// at 1 and are never reused within a process run, so a stale handle can
// never reach a newer object. Objects are held by shared_ptr: an object
// found here stays alive while a caller uses it even when another thread
// removes it from the table.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A source of ids of one kind. Tables that replace one another (those of a
// library object made anew at each initialisation) share a process-wide
// source, so that a handle kept from an earlier table never names an
// object of a later one. `first` lets ids start elsewhere (e.g. so that a
// formula fed by ids avoids reserved values); after the last value the
// count starts again at `first`, never at 0.
class CHandleIds {
public:
    explicit CHandleIds(uint32_t first = 1) : m_first(first == 0 ? 1 : first), m_next(m_first) {}
    CHandleIds(const CHandleIds&) = delete;
    CHandleIds& operator=(const CHandleIds&) = delete;

    uint32_t Next() {
        uint32_t id = m_next.load();
        while (!m_next.compare_exchange_weak(id, id + 1 == 0 ? m_first : id + 1)) {
        }
        return id;
    }

private:
    const uint32_t m_first;
    std::atomic<uint32_t> m_next;
};

template <class T>
class CHandleTable {
public:
    // Ids from a counter of the table's own.
    explicit CHandleTable(uint32_t first = 1) : m_ownIds(first), m_ids(&m_ownIds) {}
    // Ids from a source that outlives the table.
    explicit CHandleTable(CHandleIds& ids) : m_ids(&ids) {}

    uint32_t Add(std::shared_ptr<T> object) {
        if (!object) return 0;
        uint32_t id = m_ids->Next();
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.emplace(id, std::move(object));
        return id;
    }

    // An id for an object that has to know its id before it is added (with
    // Insert); an id taken and never inserted is simply not used.
    uint32_t NewId() { return m_ids->Next(); }

    bool Insert(uint32_t id, std::shared_ptr<T> object) {
        if (!object || id == 0) return false;
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items.emplace(id, std::move(object)).second;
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
    CHandleIds m_ownIds;
    CHandleIds* m_ids;
    mutable std::mutex m_lock;
    std::map<uint32_t, std::shared_ptr<T>> m_items;  // guarded by m_lock
};
