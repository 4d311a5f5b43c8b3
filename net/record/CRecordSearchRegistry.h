#pragma once
// The open record, segment, picture and bookmark searches of the library,
// named by search handles. A handle is known only to the registry of its
// own kind: Next or Close of another kind does not find it.
//
// One registry per SDK manager; handles count process-wide, so that a
// handle kept across a re-initialisation never names a later search.
//
// Threads: any; m_lock guards the map and is held only for look-ups. A list
// found here stays alive through its shared_ptr while Next copies from it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "record/CRecordList.h"

enum class RecordSearchKind : uint8_t { Segment, Record, Picture, BookMark };

class CRecordSearchRegistry {
public:
    // Search handles start far from the device-log search's, which come
    // from a table of their own, so that no handle of one kind is ever
    // taken for another.
    static constexpr uint32_t kFirstHandle = 0x40000001;

    CRecordSearchRegistry() = default;
    CRecordSearchRegistry(const CRecordSearchRegistry&) = delete;
    CRecordSearchRegistry& operator=(const CRecordSearchRegistry&) = delete;

    // Takes the list; 0 for a null list.
    uint32_t Add(RecordSearchKind kind, std::unique_ptr<CRecordList> list);
    // Copies the record at the read cursor to out and advances; false for
    // an unknown handle, a handle of another kind, or after the last record.
    bool Next(RecordSearchKind kind, uint32_t handle, void* out);
    bool Close(RecordSearchKind kind, uint32_t handle);
    size_t Count() const;
    void Clear();

private:
    struct Entry {
        RecordSearchKind eKind;
        std::shared_ptr<CRecordList> list;
    };
    mutable std::mutex m_lock;
    std::map<uint32_t, Entry> m_searches;  // guarded by m_lock
};
