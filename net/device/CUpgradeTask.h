#pragma once
// One firmware upgrade: the package read into memory, a connection of its
// own to the device, and the worker that sends the package part by part.
//
// Life cycle: Start (checks the package, asks the device on a new
// connection, starts the worker) -> any number of GetState / GetPercent /
// SetDone -> Stop (also run by the destructor) -> destruction. Stop wakes
// the worker by shutting the connection down, waits for it (1000 polls of
// 10 ms, then joins) and closes the connection only after that, so the task
// is never freed while its worker runs.
//
// Threads: the worker alone sends and receives on m_sock and writes the
// percent and, but for SetDone, the state; any thread reads them (atomics).
// m_stopLock serialises stoppers. The package bytes are written before the
// worker starts and only read afterwards.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "session/CNMProtocolBase.h"
#include "CThread.h"
#include "WaitBounds.h"
#include "ORV_Net_SDK.h"
#include "core/QVMX_Cmd.h"

class CUpgradeTask {
public:
    static constexpr size_t kHeadLen = 20;
    static constexpr size_t kEntryLen = 28;
    static constexpr size_t kMinPackage = kHeadLen + kEntryLen;
    // The start request carries the force byte, the header and every entry.
    static constexpr uint32_t kMaxParts = (kMsgMaxData - 1 - kHeadLen) / kEntryLen;  // 145
    static constexpr size_t kChunk = 4080;
    static constexpr uint32_t kPartEndWaitMs = 60000;
    static constexpr uint32_t kAnswerPollMs = 3000;
    static constexpr int kStopPolls = WaitBounds::kWorkerStopPolls;
    // Upgrade handles live in a range of their own among operation handles.
    static constexpr uint32_t kFirstId = 0x04000001;

    // The number of parts of a package image, or 0 when its header does not
    // describe the file: a header length other than 20, no parts, more parts
    // than one start request can carry, or entries and part sizes that run
    // past the end of the file.
    static uint32_t CheckPackage(const uint8_t* data, size_t size);

    // Whole percent of a package sent; 64-bit, so that packages above
    // 42 MB do not overflow.
    static uint32_t Percent(uint64_t sent, uint64_t total) {
        return total == 0 ? 0 : static_cast<uint32_t>(sent * 100 / total);
    }

    // Reads the package at path, checks it (163 when it is not a package:
    // nothing is sent), sends the start request with the force byte on a new
    // connection to the device and starts the worker. Null with the last
    // error set on failure (174 unreadable file, 175 no memory, the device's
    // refusal such as 14 or 15). The task keeps owner alive while it lives.
    static std::shared_ptr<CUpgradeTask> Start(std::shared_ptr<CNMProtocolBase> owner, const char* path,
                                               uint8_t force);

    CUpgradeTask(std::shared_ptr<CNMProtocolBase> owner, int sock, std::vector<uint8_t> package, uint32_t parts);
    ~CUpgradeTask();
    CUpgradeTask(const CUpgradeTask&) = delete;
    CUpgradeTask& operator=(const CUpgradeTask&) = delete;

    uint32_t GetId() const { return m_dwId; }
    uint32_t GetState() const { return m_dwState.load(); }
    uint32_t GetPercent() const { return m_dwPercent.load(); }
    // The device reported 100 percent of writing the package.
    void SetDone() { m_dwState.store(NET_TASK_DONE); }
    bool IsWorkerRunning() const { return m_thread.IsThreadRunning(); }
    // Idempotent; see the life cycle above.
    void Stop();

private:
    enum class WaitEnd { Answer, Failed, Stopped, TimedOut };

    static unsigned UpgradeThread(void* context);
    bool StartWorker();
    void Run();
    // False when the worker is to end (state already set).
    bool SendPart(uint32_t index, const uint8_t*& data);
    // Waits for the answer of request cmd on the upgrade connection;
    // limitMs 0 = no limit.
    WaitEnd WaitAnswer(QVMX_Cmd_e cmd, uint32_t limitMs);
    bool Running() const { return m_bRun.load(); }

    const uint32_t m_dwId;
    std::shared_ptr<CNMProtocolBase> m_owner;  // the session's transport; outlives the worker

    int m_sock;                       // owned by the worker while it runs; closed by Stop after the join
    const std::vector<uint8_t> m_package;  // the whole file
    const uint32_t m_dwParts;

    std::atomic<uint32_t> m_dwPercent{0};
    std::atomic<uint32_t> m_dwState{0};
    std::atomic<bool> m_bRun{true};

    std::mutex m_stopLock;
    CThread m_thread;
};
