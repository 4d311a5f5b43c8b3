#pragma once
// The listening side of the simulator: the accept thread, the list of
// connections, the record of received messages and the command scripts.
// The device's own data live in CSimDeviceState; what each command does is
// CSimCommandHandler.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CDeviceSimulator.h"
#include "CSimCommandHandler.h"
#include "CSimCrypt.h"
#include "CSimDeviceState.h"
#include "CSimStreamTable.h"
#include "CThread.h"

namespace devsim {

class CSimConnection;

class CSimServer {
public:
    explicit CSimServer(const std::string& key);
    ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    bool Start(uint16_t port);
    void Stop();
    bool IsRunning() const { return m_listenFd >= 0; }
    uint16_t Port() const { return m_wPort; }

    const CSimCrypt& Crypt() const { return m_crypt; }
    CSimDeviceState& State() { return m_state; }
    CSimCommandHandler& Handler() { return m_handler; }
    CSimStreamTable& Streams() { return m_streams; }
    const CSimStreamTable& Streams() const { return m_streams; }

    // Scripts.
    void AddScript(const CommandScript& script);
    void ClearScripts();
    std::optional<CommandScript> TakeScript(uint16_t cmd);

    // Received messages.
    void Record(const CSimConnection& conn, const SimMessage& msg, const std::vector<uint8_t>& plain);
    std::vector<ReceivedMessage> Received() const;
    void ClearReceived();
    void SetRecording(bool on) {
        m_bRecording.store(on);
        m_streams.SetKeepHistory(on);
    }
    bool WaitForCmd(uint16_t cmd, size_t count, uint32_t timeoutMs) const;

    // The journal (CDeviceSimulator::SetJournal).
    void SetJournal(std::function<void(const std::string&)> sink);
    void Journal(const CSimConnection& conn, const SimMessage& msg, std::optional<uint32_t> result);

    // Connections, from any thread.
    std::vector<ConnectionInfo> Connections() const;
    size_t OpenConnectionCount() const;
    // Sends msg on every open message connection (of `user` when given).
    int PushToMessageConnections(const SimMessage& msg, FrameFault fault, const std::string* user = nullptr);
    // Ends every open connection that matches; returns how many.
    int CloseConnections(std::optional<ConnRole> role, const std::string* user, bool reset);
    // The device goes down: every connection ends, those the kernel has
    // completed but the accept thread has not taken yet as well (a client
    // that has just connected a socket it has sent nothing on yet).
    void GoDown();
    // The open data connection that announced this client socket value.
    int CloseByClientSocket(uint32_t clientSocket);
    bool UserLoggedIn(const std::string& user) const;
    // Tells the accept thread that a connection has ended and can be reaped.
    void NotifyFinished();

private:
    static unsigned AcceptProc(void* context);
    void AcceptLoop();
    void Reap(bool all);
    std::vector<std::shared_ptr<CSimConnection>> Snapshot() const;

    CSimCrypt m_crypt;          // read-only after construction
    CSimDeviceState m_state;    // locks itself
    CSimCommandHandler m_handler;
    CSimStreamTable m_streams;  // locks itself

    // Owned by the thread that calls Start and Stop (the listening socket is
    // also read by GoDown, under m_connLock).
    int m_listenFd = -1;
    int m_wakeFd = -1;   // stop signal: readable once Stop began, seen by every poll
    int m_reapFd = -1;   // a connection ended
    uint16_t m_wPort = 0;
    CThread m_acceptThread;

    // Guards m_conns, m_reaping, m_closedInfos and m_dwNextConnId; held
    // from accept to the connection's entry so that GoDown misses none.
    mutable std::mutex m_connLock;
    std::vector<std::shared_ptr<CSimConnection>> m_conns;
    // Taken out of m_conns, its thread not joined yet: still listed by
    // Connections, so that a connection that closes is counted once.
    std::vector<std::shared_ptr<CSimConnection>> m_reaping;
    std::vector<ConnectionInfo> m_closedInfos;
    uint32_t m_dwNextConnId = 1;

    mutable std::mutex m_recvLock;  // guards m_received
    mutable std::condition_variable m_recvCond;
    std::vector<ReceivedMessage> m_received;
    std::atomic<bool> m_bRecording{true};

    // Held while the sink runs, so that a replaced sink is never called
    // after SetJournal returns.
    std::mutex m_journalLock;  // guards m_journal
    std::function<void(const std::string&)> m_journal;

    std::mutex m_scriptLock;  // guards m_scripts
    std::vector<CommandScript> m_scripts;
};

}  // namespace devsim
