/*
 * Keeps the open disk-format and upgrade handles of one manager in two maps under one mutex. Stops
 * and Clear first take entries out of the maps under the lock, then send the stop request or stop
 * the task after the lock is released. A format handle is drawn from a process-wide counter and
 * maps to its disk number. An upgrade handle is the task's own id and maps to the task.
 */
#include "device/CMaintOperations.h"

#include <vector>

#include "CDebugLog.h"
#include "CHandleTable.h"
#include "device/CNMMaintainProtocol.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"

namespace {
CHandleIds& FormatIds() {
    // A function-local static: it is created on first use, it outlives any one manager, and every
    // manager draws from it.
    static CHandleIds ids(CMaintOperations::kFirstFormatId);
    return ids;
}
}  // namespace

uint32_t CMaintOperations::AddFormat(uint8_t disk) {
    // The counter advances before m_lock is taken, so a handle costs no time under the table lock.
    uint32_t handle = FormatIds().Next();
    std::lock_guard<std::mutex> guard(m_lock);
    m_formats.emplace(handle, disk);
    return handle;
}

bool CMaintOperations::FindFormat(uint32_t handle, uint8_t* disk) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_formats.find(handle);
    if (it == m_formats.end()) return false;
    if (disk != nullptr) *disk = it->second;
    return true;
}

bool CMaintOperations::RemoveFormat(uint32_t handle) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_formats.erase(handle) != 0;
}

uint32_t CMaintOperations::AddUpgrade(std::shared_ptr<CUpgradeTask> task) {
    if (!task) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    uint32_t handle = task->GetId();
    // emplace leaves an existing entry with the same id in place, but the id is still returned.
    m_upgrades.emplace(handle, std::move(task));
    return handle;
}

std::shared_ptr<CUpgradeTask> CMaintOperations::FindUpgrade(uint32_t handle) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_upgrades.find(handle);
    return it == m_upgrades.end() ? nullptr : it->second;
}

std::shared_ptr<CUpgradeTask> CMaintOperations::RemoveUpgrade(uint32_t handle) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_upgrades.find(handle);
    if (it == m_upgrades.end()) return nullptr;
    // The task leaves the table under the lock, so the caller can stop it without holding m_lock.
    auto task = std::move(it->second);
    m_upgrades.erase(it);
    return task;
}

void CMaintOperations::LogStop(uint32_t type, uint32_t handle) {
    // %d of the int cast: the first format handle prints as 50331649.
    if (type == NET_OP_DISKFORMAT) g_DebugLog.Trace("[TEST]StopDiskFormat(%d)\n", static_cast<int>(handle));
    if (type == NET_OP_UPGRADE) g_DebugLog.Trace("[TEST]StopUpgrade(%d)\n", static_cast<int>(handle));
}

bool CMaintOperations::StopOperation(uint32_t type, uint32_t handle, CNMMaintainProtocol* session, bool log) {
    if (log) LogStop(type, handle);
    if (type == NET_OP_DISKFORMAT) {
        uint8_t disk = 0;
        if (!FindFormat(handle, &disk)) return false;
        // The disk number comes from the table. Without a session nothing is sent and the result
        // is false, but the handle is freed on the next line either way.
        bool stopped = session != nullptr && session->DiskFormatStop(disk);
        RemoveFormat(handle);
        return stopped;
    }
    if (type == NET_OP_UPGRADE) {
        // Removed before stopping, so a second stop of the same handle finds nothing and returns
        // false.
        auto task = RemoveUpgrade(handle);
        if (!task) return false;
        if (session == nullptr) {
            // With no session left to ask the device, only the local task is stopped.
            task->Stop();
            return false;
        }
        return session->StopUpgrade(*task);
    }
    return false;
}

void CMaintOperations::Clear() {
    std::map<uint32_t, std::shared_ptr<CUpgradeTask>> upgrades;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The swap empties m_upgrades under the lock. The tasks are stopped below, after the lock
        // is released, because a stop may wait for a worker.
        upgrades.swap(m_upgrades);
        m_formats.clear();
    }
    for (auto& [handle, task] : upgrades) task->Stop();
}

size_t CMaintOperations::UpgradeCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_upgrades.size();
}

size_t CMaintOperations::FormatCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_formats.size();
}
