/*
 * Runs the simulated device's TCP listener on loopback and owns the connections it accepts. Start
 * binds the socket and launches the accept thread. That thread polls the listening socket, a wake
 * eventfd that ends it, and a reap eventfd that connections signal through NotifyFinished.
 * m_connLock guards the live list, the list being reaped and the closed infos, and other threads
 * act on connections through Snapshot copies. Stop wakes and joins the thread, then closes and
 * joins every connection.
 */
#include "CSimServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "CSimConnection.h"
#include "DebugSink.h"
#include "SimJournal.h"
#include "SimScriptList.h"
#include "SysTime.h"

namespace devsim {

CSimServer::CSimServer(const std::string& key) : m_crypt(key), m_handler(*this) {}

CSimServer::~CSimServer() { Stop(); }

bool CSimServer::Start(uint16_t port) {
    // Fails, before any socket is made, while already running or when the crypt built from the key
    // is not valid.
    if (IsRunning() || !m_crypt.Valid()) return false;
    // Non-blocking: GoDown may take what the accept thread's poll saw.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Port 0 leaves the choice of port to the system; getsockname reads back the port actually
    // bound, and m_wPort keeps it.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    m_reapFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0 || m_reapFd < 0) {
        close(fd);
        // Stop closes whichever eventfd did open and resets both to -1.
        Stop();
        return false;
    }
    m_listenFd = fd;
    m_wPort = ntohs(addr.sin_port);
    if (!m_acceptThread.StartThread(&CSimServer::AcceptProc, this)) {
        Stop();
        return false;
    }
    return true;
}

void CSimServer::Stop() {
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        // Signals the wake eventfd, and the accept loop returns once it sees it readable.
        while (write(m_wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    }
    m_acceptThread.WaitForExit(300, "[WARN][devsim]accept thread did not end\n");
    Reap(true);
    {
        // The listening socket is closed under m_connLock because GoDown accepts on it under the
        // same lock.
        std::lock_guard<std::mutex> guard(m_connLock);
        if (m_listenFd >= 0) close(m_listenFd);
        m_listenFd = -1;
    }
    // Resetting to -1 makes a second Stop, such as the destructor's, do nothing here, and makes
    // later NotifyFinished calls do nothing.
    for (int* fd : {&m_wakeFd, &m_reapFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    m_wPort = 0;
}

unsigned CSimServer::AcceptProc(void* context) {
    static_cast<CSimServer*>(context)->AcceptLoop();
    return 0;
}

void CSimServer::AcceptLoop() {
    for (;;) {
        pollfd fds[3] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {m_reapFd, POLLIN, 0}};
        int rc = poll(fds, 3, -1);
        if (rc < 0 && errno == EINTR) continue;
        // A poll error other than EINTR, or any event on the wake fd, ends the thread.
        if (rc < 0 || fds[1].revents != 0) return;
        if (fds[2].revents != 0) {
            uint64_t count = 0;
            // Reading the eventfd clears its counter, so several finished connections cost only
            // one Reap.
            while (read(m_reapFd, &count, sizeof(count)) < 0 && errno == EINTR) {
            }
            Reap(false);
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        std::shared_ptr<CSimConnection> conn;
        int err = 0;
        {
            std::lock_guard<std::mutex> guard(m_connLock);
            int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                err = errno;
            } else {
                conn = std::make_shared<CSimConnection>(m_dwNextConnId++, fd, m_wakeFd, *this);
                m_conns.push_back(conn);
            }
        }
        if (!conn) {
            // Out of descriptors or a connection that died in the queue:
            // do not spin on a listening socket that stays readable.
            if (err != EINTR && err != EAGAIN && err != ECONNABORTED) {
                pollfd wake{m_wakeFd, POLLIN, 0};
                // Waits up to 50 ms, but on the wake fd, so Stop still ends the wait at once.
                poll(&wake, 1, 50);
            }
            continue;
        }
        // A connection whose thread never started is closed and reaped through the same signal a
        // finished one uses.
        if (!conn->Start()) {
            OrvDebugOutput("[ERROR][devsim]connection thread did not start\n");
            conn->Close();
            NotifyFinished();
        }
    }
}

void CSimServer::NotifyFinished() {
    uint64_t one = 1;
    while (m_reapFd >= 0 && write(m_reapFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void CSimServer::Reap(bool all) {
    std::vector<std::shared_ptr<CSimConnection>> ended;
    {
        std::lock_guard<std::mutex> guard(m_connLock);
        auto split = std::stable_partition(m_conns.begin(), m_conns.end(),
                                           [all](const auto& c) { return !all && !c->Finished(); });
        ended.assign(split, m_conns.end());
        m_conns.erase(split, m_conns.end());
        // They move into m_reaping under the same lock, so Connections still lists them while they
        // are joined outside it.
        m_reaping.insert(m_reaping.end(), ended.begin(), ended.end());
    }
    // Wake every thread first: one may be blocked sending on another's
    // connection (a pushed event), which only that one's shutdown ends.
    if (all) {
        for (auto& conn : ended) conn->Close();
    }
    for (auto& conn : ended) {
        // Joining happens without m_connLock held, so Connections and Snapshot stay usable while a
        // thread takes time to end.
        conn->Stop();
        ConnectionInfo info = conn->Info();
        // The last Info is kept with bOpen false, so Connections still reports the connection
        // after it is gone.
        info.bOpen = false;
        std::lock_guard<std::mutex> guard(m_connLock);
        m_reaping.erase(std::find(m_reaping.begin(), m_reaping.end(), conn));
        m_closedInfos.push_back(info);
    }
    // Destroying the objects closes their sockets, now that their threads
    // are joined.
}

std::vector<std::shared_ptr<CSimConnection>> CSimServer::Snapshot() const {
    std::lock_guard<std::mutex> guard(m_connLock);
    // Returns copies of the pointers, so callers iterate without the lock and each connection
    // lives at least until they drop it.
    return m_conns;
}

void CSimServer::AddScript(const CommandScript& script) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_scripts.push_back(script);
}

void CSimServer::ClearScripts() {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    m_scripts.clear();
}

std::optional<CommandScript> CSimServer::TakeScript(uint16_t cmd) {
    std::lock_guard<std::mutex> guard(m_scriptLock);
    // Matches scripts by command number only; the list's own TakeScript decides which one is
    // taken.
    return devsim::TakeScript(m_scripts, [cmd](const CommandScript& s) { return s.wCmd == cmd; });
}

void CSimServer::Record(const CSimConnection& conn, const SimMessage& msg, const std::vector<uint8_t>& plain) {
    // Nothing is kept while recording is off, so WaitForCmd never sees messages from that time.
    if (!m_bRecording.load()) return;
    ReceivedMessage rec;
    rec.dwConnId = conn.Id();
    rec.eRole = conn.Role();
    rec.msg = msg;
    rec.plain = plain;
    rec.qwTickMs = OrvTickMs();
    {
        std::lock_guard<std::mutex> guard(m_recvLock);
        m_received.push_back(std::move(rec));
    }
    // Notifies after unlocking, which wakes WaitForCmd callers so they recount.
    m_recvCond.notify_all();
}

std::vector<ReceivedMessage> CSimServer::Received() const {
    std::lock_guard<std::mutex> guard(m_recvLock);
    return m_received;
}

void CSimServer::ClearReceived() {
    std::lock_guard<std::mutex> guard(m_recvLock);
    m_received.clear();
}

bool CSimServer::WaitForCmd(uint16_t cmd, size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_recvLock);
    // Recounts all kept messages with the command on each wake. A count of 0 is met at once, and
    // messages dropped by ClearReceived no longer count.
    return m_recvCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = std::count_if(m_received.begin(), m_received.end(),
                                 [cmd](const ReceivedMessage& r) { return r.msg.Cmd() == cmd; });
        return n >= count;
    });
}

void CSimServer::SetJournal(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> guard(m_journalLock);
    m_journal = std::move(sink);
}

void CSimServer::Journal(const CSimConnection& conn, const SimMessage& msg, std::optional<uint32_t> result) {
    std::lock_guard<std::mutex> guard(m_journalLock);
    // The sink runs under m_journalLock, so lines never interleave and SetJournal waits for a
    // running call. A sink that called SetJournal would therefore deadlock.
    if (m_journal) m_journal(SimJournalLine(conn.Id(), conn.Role(), msg, result));
}

std::vector<ConnectionInfo> CSimServer::Connections() const {
    std::vector<ConnectionInfo> out;
    {
        // One lock over all three lists: a connection being reaped moves
        // from one to the next under it, and is seen exactly once. Info
        // takes only the connection's own leaf lock.
        std::lock_guard<std::mutex> guard(m_connLock);
        out = m_closedInfos;
        for (const auto& conn : m_conns) out.push_back(conn->Info());
        for (const auto& conn : m_reaping) out.push_back(conn->Info());
    }
    // Sorted by id, because closed, live and reaping entries are gathered in separate groups.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.dwConnId < b.dwConnId; });
    return out;
}

size_t CSimServer::OpenConnectionCount() const {
    auto conns = Snapshot();
    return static_cast<size_t>(std::count_if(conns.begin(), conns.end(), [](const auto& c) { return !c->Closing(); }));
}

int CSimServer::PushToMessageConnections(const SimMessage& msg, FrameFault fault, const std::string* user) {
    int sent = 0;
    for (const auto& conn : Snapshot()) {
        // Only message-role connections that are not already closing get the push; a null user
        // means every user.
        if (conn->Closing() || conn->Role() != ConnRole::Message) continue;
        if (user != nullptr && conn->User() != *user) continue;
        // Counts only the sends that report success.
        if (conn->Send(msg, fault)) ++sent;
    }
    return sent;
}

int CSimServer::CloseConnections(std::optional<ConnRole> role, const std::string* user, bool reset) {
    int closed = 0;
    for (const auto& conn : Snapshot()) {
        if (conn->Closing()) continue;
        if (role && conn->Role() != *role) continue;
        if (user != nullptr && conn->User() != *user) continue;
        if (reset)
            conn->Reset();
        else
            conn->Close();
        ++closed;
    }
    return closed;
}

void CSimServer::GoDown() {
    // Accepting and entering a connection happen under this lock, so once
    // the queue is drained every connection made before is in m_conns.
    {
        std::lock_guard<std::mutex> guard(m_connLock);
        while (m_listenFd >= 0) {
            int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            // Each queued connection is accepted and closed at once, until accept reports none
            // left.
            if (fd < 0) break;
            close(fd);
        }
    }
    // Then closes every live connection, whatever its role or user.
    CloseConnections(std::nullopt, nullptr, false);
}

int CSimServer::CloseByClientSocket(uint32_t clientSocket) {
    int closed = 0;
    for (const auto& conn : Snapshot()) {
        if (conn->Closing() || conn->ClientSocket() != clientSocket) continue;
        conn->Close();
        ++closed;
    }
    return closed;
}

bool CSimServer::UserLoggedIn(const std::string& user) const {
    for (const auto& conn : Snapshot()) {
        // Only a command-role connection that is not already closing counts as a logged-in user.
        if (!conn->Closing() && conn->Role() == ConnRole::Command && conn->User() == user) return true;
    }
    return false;
}

}  // namespace devsim
