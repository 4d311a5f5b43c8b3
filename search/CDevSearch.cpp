/*
 * Runs discovery. The constructor sets up the request destination, then Start opens the socket,
 * the wake eventfd, the receive thread and the timer, and the first search is sent. The receive
 * thread blocks in poll on both descriptors and passes each datagram, with its sender's dotted
 * address, to the table. The timer callback searches again once dwResearchMs has passed and ages
 * the table on every tick. Teardown clears m_bOpen and writes the eventfd so the blocked poll
 * returns, then stops the timer, and only after that closes the socket.
 */
#include "CDevSearch.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>

#include "CDebugLog.h"
#include "CPacketHead.h"
#include "SysTime.h"

namespace {
// The largest head plus payload a reply may have.
constexpr size_t kRecvSize = CPacketHead::kSize + CDevStatusTable::kMaxPayload;
}  // namespace

CDevSearch::CDevSearch(const Config& config) : m_config(config), m_table(config.nMaxRecords) {
    m_requestDst.sin_family = AF_INET;
    m_requestDst.sin_port = htons(m_config.wRequestPort);
    inet_pton(AF_INET, m_config.strRequestGroup.c_str(), &m_requestDst.sin_addr);

    Start();
    // If Start failed, this returns false without sending anything.
    DevSearch(false, 0);
}

// Without a socket the object still lives: searches then give false and the
// table stays empty.
void CDevSearch::Start() {
    if (!m_sock.Open(m_config.wRecvPort, m_config.iExtraBindTries, m_config.strReplyGroup)) {
        g_DebugLog.Trace("[ERROR]CreateMCastSock() return false\n");
        return;
    }
    // A failed eventfd leaves m_bOpen false, so no receive thread starts, but the timer below
    // still runs; its searches then fail at the m_bOpen check while ageing goes on.
    m_wakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Set before the thread starts: its loop runs while the flag is set.
    m_bOpen = m_wakeFd.Valid();
    if (m_bOpen && !m_recvThread.StartThread(&CDevSearch::ThreadRecDevStatus, this)) m_bOpen = false;
    m_qwLastSearchMs = OrvTickMs();
    m_timer.SetStepMs(m_config.dwTimerStepMs);
    m_timer.StartTimer(m_config.dwTickMs, this, &CDevSearch::OnSearchTimer, 0);
}

CDevSearch::~CDevSearch() {
    StopRecThread();
    m_timer.StopTimer();
    m_sock.Close();
}

void CDevSearch::StopRecThread() {
    m_bOpen = false;
    if (m_recvThread.IsThreadRunning()) {
        uint64_t one = 1;
        // Writing 1 makes the eventfd readable, which wakes the poll in RecvLoop; a write cut
        // short by a signal is retried.
        while (write(m_wakeFd.Get(), &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    }
    // The result is only logged; the destructor goes on to stop the timer either way.
    bool ended = m_recvThread.WaitForExit(300);
    g_DebugLog.Trace(ended ? "[TIP]StopRecThread() return true\n" : "[TIP]StopRecThread() return false\n");
}

bool CDevSearch::DevSearch(bool bWait, uint32_t dwWaitMs) {
    if (!m_bOpen) return false;
    std::vector<uint8_t> request = CPacketHead::SearchRequest();
    if (!m_sock.SendTo(request.data(), request.size(), m_requestDst)) {
        g_DebugLog.Trace("[ERROR]DevSearch() sendto() return false\n");
        return false;
    }
    g_DebugLog.Trace("[TIP]Search Device\n");
    if (bWait) MySleep(dwWaitMs);
    return true;
}

unsigned CDevSearch::ThreadRecDevStatus(void* context) {
    g_DebugLog.Trace("[TIP]CDevSearch::ThreadRecDevStatus() entry\n");
    static_cast<CDevSearch*>(context)->RecvLoop();
    g_DebugLog.Trace("[TIP]CDevSearch::ThreadRecDevStatus() exit\n");
    return 0;
}

void CDevSearch::RecvLoop() {
    uint8_t buffer[kRecvSize];
    pollfd fds[2] = {{m_sock.Fd(), POLLIN, 0}, {m_wakeFd.Get(), POLLIN, 0}};
    while (m_bOpen) {
        // A timeout of -1 waits without limit, so only a datagram, a wake or a signal returns.
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked before the socket, so a stop wins over datagrams still queued.
        if (fds[1].revents != 0) break;  // a stop
        if (fds[0].revents == 0) continue;

        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        // The buffer holds kRecvSize bytes, so recvfrom cuts any longer datagram to that size.
        // MSG_DONTWAIT keeps a readiness with nothing to read from blocking the loop.
        ssize_t got = recvfrom(m_sock.Fd(), buffer, sizeof(buffer), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (got < 0) continue;  // EINTR, EAGAIN or a queued error: skip it
        char sender[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, sender, sizeof(sender));
        m_table.HandleDatagram(buffer, static_cast<size_t>(got), sender);
    }
}

void CDevSearch::OnSearchTimer(uintptr_t) {
    uint64_t now = OrvTickMs();
    // Unsigned tick difference. With the default 5000 ms tick and 15000 ms period, the ticks at
    // 5000 and 10000 ms skip and the one at 15000 ms searches.
    if (now - m_qwLastSearchMs >= m_config.dwResearchMs) {
        m_qwLastSearchMs = now;
        DevSearch(false, 0);
    }
    // Ageing runs on every tick, whether or not a search was sent.
    m_table.OnSearchTick();
    ++m_qwTicks;
}
