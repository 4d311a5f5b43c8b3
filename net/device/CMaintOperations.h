#pragma once
// The disk formats and firmware upgrades that the library runs for its
// callers, by handle. The exported functions register a handle here and in
// the manager's device/channel map; the manager stops what a device still
// runs when the device goes (logout, lost heartbeat) and clears everything
// when it ends.
//
// One object per SDK manager; format handles count process-wide, so that a
// handle kept across a re-initialisation never names a later format.
// m_lock guards both tables; it is never held while a request is sent or a
// worker is waited for: entries are taken out of the table first and
// stopped afterwards.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "device/CUpgradeTask.h"

class CNMMaintainProtocol;

class CMaintOperations {
public:
    // Format handles live in a range of their own among operation handles.
    static constexpr uint32_t kFirstFormatId = 0x03000001;

    CMaintOperations() = default;
    ~CMaintOperations() { Clear(); }
    CMaintOperations(const CMaintOperations&) = delete;
    CMaintOperations& operator=(const CMaintOperations&) = delete;

    uint32_t AddFormat(uint8_t disk);
    bool FindFormat(uint32_t handle, uint8_t* disk) const;
    bool RemoveFormat(uint32_t handle);

    // The task's id is its handle.
    uint32_t AddUpgrade(std::shared_ptr<CUpgradeTask> task);
    std::shared_ptr<CUpgradeTask> FindUpgrade(uint32_t handle) const;
    std::shared_ptr<CUpgradeTask> RemoveUpgrade(uint32_t handle);

    // The stop of a format (type 3) or an upgrade (type 4) handle, as its
    // stop export runs it but for the map entry, which the caller removes:
    // the entry line of the log (unless the caller wrote it), the stop
    // request to the device, and the handle freed in every case. session
    // may be null (a session that is gone): no request is sent then. The
    // result is the format stop request's, true for an upgrade stop, false
    // without a session; other types are ignored (false).
    bool StopOperation(uint32_t type, uint32_t handle, CNMMaintainProtocol* session, bool log = true);
    // "[TEST]StopDiskFormat(%d)" or "[TEST]StopUpgrade(%d)".
    static void LogStop(uint32_t type, uint32_t handle);
    // Frees every format handle and stops every upgrade (library cleanup).
    void Clear();

    size_t UpgradeCount() const;
    size_t FormatCount() const;

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, uint8_t> m_formats;                         // handle -> disk; guarded by m_lock
    std::map<uint32_t, std::shared_ptr<CUpgradeTask>> m_upgrades;  // guarded by m_lock
};
