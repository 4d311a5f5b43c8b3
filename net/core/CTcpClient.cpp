/*
 * Opens IPv4 TCP connections to devices and sends and receives on them, either as raw bytes or
 * through encrypted frames. Connect makes a non-blocking socket so the connect can be bounded by
 * Poll, then turns it back to blocking for later calls. TcpSend and TcpRecv check their arguments,
 * wait with Poll where needed, and, in crypt mode, build a fresh CCryptSocket from the key stored
 * by SetCryptKey for each call. Failures are reported through SetLastError with a protocol error
 * code, which TcpRecv can leave untouched when asked.
 */
#include "core/CTcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CDebugLog.h"
#include "core/CCryptSocket.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"
#include "SysTime.h"
#include "WaitBounds.h"

namespace {

// Connect's common failure exit: closes the socket, records code and returns -1.
int Fail(int* s, uint32_t code) {
    CTcpClient::CloseSocket(s);
    SetLastError(code);
    return -1;
}

// Reads the file status flags and sets or clears only O_NONBLOCK, so other flags stay as they are.
bool SetBlocking(int s, bool blocking) {
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0;
}

}  // namespace

// Wipes this object's copy of the key.
CTcpClient::~CTcpClient() { explicit_bzero(m_key.data(), m_key.size()); }

// Crypt sends and receives are refused until this has been called once.
void CTcpClient::SetCryptKey(const DeviceKey_t& key) {
    m_key = key;
    m_bHaveKey = true;
}

// Each object gets its own copy of the key and its own schedules.
std::unique_ptr<CCryptSocket> CTcpClient::NewCrypt() const { return std::make_unique<CCryptSocket>(m_key); }

int CTcpClient::Poll(int s, short events, int waitMs) {
    // A negative waitMs counts as 0, so poll only checks the current state.
    const uint64_t deadline = OrvTickMs() + static_cast<uint64_t>(std::max(waitMs, 0));
    for (;;) {
        pollfd pfd{s, events, 0};
        const uint64_t now = OrvTickMs();
        // After an EINTR poll restarts with only the time left, so signals do not lengthen the
        // total wait.
        const int ready = poll(&pfd, 1, now < deadline ? static_cast<int>(deadline - now) : 0);
        if (ready < 0 && errno == EINTR) continue;
        return ready;
    }
}

int CTcpClient::SocketWaitMs(uint32_t timeoutMs) {
    return static_cast<int>(WaitBounds::SocketWait(std::chrono::milliseconds(timeoutMs)).count());
}

// Setting -1 makes a second close of the same variable do nothing.
void CTcpClient::CloseSocket(int* s) {
    if (s == nullptr || *s < 0) return;
    close(*s);
    *s = -1;
}

int CTcpClient::Connect(const char* ip, uint16_t port) {
    if (ip == nullptr || *ip == '\0') {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Dotted IPv4 text only: host names are not resolved.
    if (inet_pton(AF_INET, ip, &addr.sin_addr) != 1) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return -1;
    }
    // SOCK_CLOEXEC keeps the socket out of child processes started with exec.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        SetLastError(NET_ERR_SOCKET_CREATE);
        return -1;
    }
    // Non-blocking, so connect returns at once and the wait can be bounded by Poll.
    if (!SetBlocking(s, false)) return Fail(&s, NET_ERR_SOCKET_OPTION);
    // The error code is the one the protocol gives; the log line adds the
    // system's reason (refused, unreachable, timed out).
    auto failed = [&](uint32_t code, const char* reason) {
        g_DebugLog.Trace("[ERROR]Connect(%s:%u) false: %s\n", ip, static_cast<unsigned>(port), reason);
        return Fail(&s, code);
    };
    int rc = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    if (rc != 0) {
        // A refusal reported at once is the same outcome as one reported
        // later as the socket's pending error.
        if (errno != EINPROGRESS && errno != EINTR) return failed(NET_ERR_SOCKET_OPTION, std::strerror(errno));
        // The wait is rounded down to whole thousands, at least 1000: a timeout of 2500 gives
        // 2000, one of 300 gives 1000.
        int waitMs = static_cast<int>(std::max<uint32_t>(1, GetConnectTimeout() / 1000) * 1000);
        int ready = Poll(s, POLLOUT, waitMs);
        if (ready == 0) return failed(NET_ERR_CONNECT, "timed out");
        if (ready < 0) return failed(NET_ERR_CONNECT, std::strerror(errno));
        // A socket that became writable may still have failed; SO_ERROR gives the connect's own
        // result.
        int pending = 0;
        socklen_t size = sizeof(pending);
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) return failed(NET_ERR_SOCKET_OPTION, std::strerror(errno));
        if (pending != 0) return failed(NET_ERR_SOCKET_OPTION, std::strerror(pending));
    }
    // Back to blocking, so later sends block; waits on receive are bounded by Poll instead.
    if (!SetBlocking(s, true)) return Fail(&s, NET_ERR_SOCKET_OPTION);
    return s;
}

int CTcpClient::TcpRecv(int s, uint8_t* buf, int len, uint32_t timeoutMs, bool crypt, bool setError) {
    auto fail = [setError](int result, uint32_t code) {
        if (setError) SetLastError(code);
        return result;
    };
    if (buf == nullptr || len < 1) return fail(-1, NET_ERR_ILLEGAL_PARAM);
    if (s < 0) return fail(-1, NET_ERR_SOCKET_EXCEPTION);
    // Returns 0 with NET_ERR_RECV_TIMEOUT when nothing arrives in time, and -1 when poll fails.
    int ready = Poll(s, POLLIN, SocketWaitMs(timeoutMs));
    if (ready == 0) return fail(0, NET_ERR_RECV_TIMEOUT);
    if (ready < 0) return fail(-1, NET_ERR_SOCKET_EXCEPTION);
    if (crypt) {
        if (!m_bHaveKey) return fail(-1, NET_ERR_SOCKET_EXCEPTION);
        // Reads exactly one frame, so got is the plain length of that frame and never more than
        // len.
        CCryptSocket framing(m_key);
        int got = framing.Recv(s, buf, len, 0);
        if (got < 0) return fail(got, NET_ERR_SOCKET_EXCEPTION);
        // A refused frame also ends here, so it is reported as a time-out.
        if (got == 0) return fail(0, NET_ERR_RECV_TIMEOUT);
        return got;
    }
    for (;;) {
        // A single recv: the result may be shorter than len, and 0 (peer closed) counts as
        // failure.
        ssize_t got = recv(s, buf, static_cast<size_t>(len), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return fail(-1, NET_ERR_SOCKET_EXCEPTION);
        return static_cast<int>(got);
    }
}

bool CTcpClient::TcpSend(int s, const uint8_t* buf, int len, bool crypt) {
    if (s < 0) {
        SetLastError(NET_ERR_SOCKET_EXCEPTION);
        return false;
    }
    if (buf == nullptr || len < 1) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    if (crypt) {
        if (!m_bHaveKey) {
            SetLastError(NET_ERR_SEND);
            return false;
        }
        CCryptSocket framing(m_key);
        // Send returns len only once the whole frame has been written.
        if (framing.Send(s, buf, len, 0) != len) {
            SetLastError(NET_ERR_SEND);
            return false;
        }
        return true;
    }
    int sent = 0;
    while (sent < len) {
        // Loops over partial sends; MSG_NOSIGNAL stops SIGPIPE, and a result of 0 counts as
        // failure so the loop cannot spin.
        ssize_t n = send(s, buf + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastError(NET_ERR_SEND);
            return false;
        }
        sent += static_cast<int>(n);
    }
    return true;
}
