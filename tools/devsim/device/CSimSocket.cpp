/*
 * Wraps the blocking calls of one connection so that every wait also polls the simulator's stop
 * eventfd. Reads return Stopped or Timeout instead of hanging, Pause ends early on a stop, and
 * WaitAny lets a stream loop react to input, its own event or the stop. EINTR is retried wherever
 * a call can be interrupted.
 */
#include "CSimSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace devsim {

CSimSocket::~CSimSocket() {
    if (m_fd >= 0) close(m_fd);
}

CSimSocket::Result CSimSocket::WaitReadable(int timeoutMs) const {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        int rc = poll(fds, 2, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return Result::Closed;
        if (rc == 0) return Result::Timeout;
        // The stop descriptor is checked before the socket, so a stop wins when both are ready. A
        // hang-up or error on the socket returns Ok, and the following recv then reports it as
        // Closed.
        if (fds[1].revents != 0) return Result::Stopped;
        return Result::Ok;
    }
}

CSimSocket::Result CSimSocket::ReadExact(uint8_t* buf, size_t len, int firstWaitMs, int gapMs) {
    size_t got = 0;
    while (got < len) {
        // Only the wait for the first byte uses firstWaitMs. For example, with len 32, if 10 bytes
        // came and then nothing for gapMs, Timeout is returned and those 10 bytes are lost to the
        // caller.
        Result wait = WaitReadable(got == 0 ? firstWaitMs : gapMs);
        if (wait != Result::Ok) return wait;
        ssize_t n = recv(m_fd, buf + got, len - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Result::Closed;
        got += static_cast<size_t>(n);
    }
    return Result::Ok;
}

bool CSimSocket::SendAll(const uint8_t* buf, size_t len) {
    size_t sent = 0;
    while (sent < len) {
        ssize_t n = send(m_fd, buf + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool CSimSocket::Pause(uint32_t ms) const {
    pollfd fd{m_wakeFd, POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The remaining time is recomputed from a fixed deadline so an interrupted poll does not
        // restart the full sleep, and rounded up so the pause never ends early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        int rc = poll(&fd, 1, static_cast<int>(left.count()));
        if (rc > 0) return false;
        if (rc < 0 && errno != EINTR) return true;
    }
}

bool CSimSocket::PeerClosed() const {
    pollfd fd{m_fd, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return false;
    if ((fd.revents & (POLLERR | POLLHUP)) != 0) return true;
    uint8_t byte = 0;
    ssize_t n = recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // MSG_PEEK leaves any waiting data for the reader. Zero means an orderly close, and an error
    // other than would-block also counts as closed.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

CSimSocket::Wake CSimSocket::WaitAny(int eventFd, int timeoutMs) const {
    pollfd fds[3] = {{m_wakeFd, POLLIN, 0}, {m_fd, POLLIN, 0}, {eventFd, POLLIN, 0}};
    for (;;) {
        int rc = poll(fds, 3, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0 || fds[0].revents != 0) return Wake::Stopped;
        if (rc == 0) return Wake::Timeout;
        if (fds[1].revents != 0) return Wake::Input;
        return Wake::Event;
    }
}

bool CSimSocket::DrainInput() {
    uint8_t scratch[4096];
    for (;;) {
        ssize_t n = recv(m_fd, scratch, sizeof(scratch), MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        // Reading stops only at would-block (all drained, true), end of file or an error (false).
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void CSimSocket::Shutdown() { shutdown(m_fd, SHUT_RDWR); }

void CSimSocket::ShutdownRead() { shutdown(m_fd, SHUT_RD); }

void CSimSocket::SetResetOnClose() {
    // Linger on with a zero timeout makes the later close drop unsent data and reset the
    // connection.
    linger off{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
}

}  // namespace devsim
