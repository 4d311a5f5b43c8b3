/*
 * Runs RTSP control requests over one nonblocking TCP socket. connect_and_setup connects, sends
 * SETUP through send_setup and SendRequest, reads the answer with rtsp_try_recv, reconnects to the
 * Location of a 302, and on 200 keeps the session id and starts the keep-alive timer. Command and
 * noteLiveness then go through Request, which pairs one SendRequest with one rtsp_try_recv. Every
 * blocking step waits in Wait, which also watches an eventfd that the destructor signals so that
 * waits end at once. Failing steps store their code through Fail, and FailSetup also drops the
 * connection, URL and session.
 */
#include "vod/CRtspSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "ORV_Net_SDK.h"
#include "vod/RtspTrace.h"
#include "vod/RtspUrl.h"

namespace {

// One CSeq sequence for every session of the process.
std::atomic<uint32_t> g_cseq{1};

constexpr uint32_t kKeepAliveStepMs = 250;
// 5000 ms, the bound for a connect and for each stall of a send.
constexpr int kWaitMs = CRtspSession::kWaitSeconds * 1000;
// At most 64 KiB is discarded before a request, so a server that keeps sending cannot hold the
// request back indefinitely.
constexpr size_t kStaleLimit = 64 * 1024;

std::string Masked(const std::string& url) { return MaskUrlCredentials(url); }

// "Date: Tue, 04 Mar 2025 10:00:00 GMT", with English names whatever the
// locale.
std::string DateLine() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    char line[64];
    // The modulo keeps each index inside its table whatever gmtime_r left in the fields; the line
    // ends in CRLF so SendRequest can place it as a header line.
    std::snprintf(line, sizeof(line), "Date: %s, %02d %s %04d %02d:%02d:%02d GMT\r\n", kDays[t.tm_wday % 7],
                  t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return line;
}

// "udp=a.b.c.d:port" as the receiver writes it.
bool ParseTransport(const char* transport, in_addr* address, uint16_t* port) {
    if (transport == nullptr || std::strncmp(transport, "udp=", 4) != 0) return false;
    const char* host = transport + 4;
    const char* colon = std::strchr(host, ':');
    // The host part must be non-empty and shorter than INET_ADDRSTRLEN.
    if (colon == nullptr || colon == host || colon - host >= INET_ADDRSTRLEN) return false;
    const std::string text(host, colon);
    if (inet_pton(AF_INET, text.c_str(), address) != 1) return false;
    uint32_t value = 0;
    const char* p = colon + 1;
    for (; *p >= '0' && *p <= '9' && value <= 65535; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (*p != '\0' || p == colon + 1 || value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

bool IsLoopback(uint32_t networkOrder) { return (ntohl(networkOrder) >> 24) == 127; }

// Measured on the steady clock, so changes to the wall clock neither stretch nor cut a wait.
int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A failed eventfd leaves m_wakeFd at -1; Wait then polls only the socket, and the destructor
// cannot wake it early.
CRtspSession::CRtspSession() { m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CRtspSession::~CRtspSession() {
    // The flag and the eventfd write come before StopTimer and before m_lock, so a keep-alive
    // callback blocked in Wait gets -1 and releases m_lock instead of holding the destructor back.
    m_bClosing = true;
    // The counter is never read back, so every later poll sees the eventfd readable and returns at
    // once.
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof(one));
    }
    m_keepAlive.StopTimer();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Tells the server to stop sending; its answer is not waited for.
        if (m_sock >= 0 && m_bSetUp) {
            RtspPrint("send TEARDOWN(session=%s)\n", m_strSession.c_str());
            // With m_bClosing set, a send that would block fails at once in Wait, so the TEARDOWN
            // goes out only if the socket takes it without waiting.
            SendRequest("TEARDOWN", "Session: " + m_strSession + "\r\n");
        }
        CloseControl();
    }
    if (m_wakeFd >= 0) close(m_wakeFd);
}

std::string CRtspSession::Session() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strSession;
}

std::string CRtspSession::Url() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strUrl;
}

// Stores code for LastFailure, which reads the atomic without m_lock, and returns -1 so callers
// can return it directly.
int CRtspSession::Fail(uint32_t code) {
    m_dwFailure = code;
    return -1;
}

// Also clears m_bSetUp, so the destructor sends no TEARDOWN on a closed socket, and zeroes
// m_dwServer, so ServerAddress reads 0 while idle.
void CRtspSession::CloseControl() {
    if (m_sock >= 0) close(m_sock);
    m_sock = -1;
    m_bSetUp = false;
    m_dwServer = 0;
}

// Leaves the session as it is before any setup: no socket, an empty URL and the session id "-1".
int CRtspSession::FailSetup(uint32_t code) {
    CloseControl();
    m_strUrl.clear();
    m_strSession = "-1";
    return Fail(code);
}

// 1 when the control socket is ready for events, 0 after ms, -1 when the
// session is being destroyed or the wait failed.
int CRtspSession::Wait(short events, int ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        pollfd fds[2] = {{m_sock, events, 0}, {m_wakeFd, POLLIN, 0}};
        // The remaining time is recomputed on each pass, so retries after EINTR keep the total
        // within ms; once it runs out, poll is called with 0 and only checks.
        const int64_t left = ms - MsSince(start);
        const int ready = poll(fds, m_wakeFd >= 0 ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR) continue;
        // A wake-up or the closing flag wins over a ready socket. With no eventfd only one entry
        // is polled, and fds[1].revents keeps its initial 0.
        if (ready < 0 || m_bClosing || fds[1].revents != 0) return -1;
        return ready == 0 ? 0 : 1;
    }
}

int CRtspSession::rtsp_connect(const std::string& url) {
    RtspUrl parsed;
    if (!ParseRtspUrl(url, &parsed)) {
        RtspPrint("Bad RTSP URL %s\n", Masked(url).c_str());
        return Fail(NET_ERR_ILLEGAL_PARAM);
    }
    RtspPrint("rtsp_connect hostname %s port %d\n", parsed.strHost.c_str(), parsed.wPort);
    // Nonblocking, so the connect below is bounded by Wait.
    m_sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_sock < 0) return Fail(NET_ERR_SOCKET_CREATE);
    RtspPrint("rtsp_connect socket ok fd %d\n", m_sock);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(parsed.wPort);
    addr.sin_addr.s_addr = parsed.dwAddress;
    int result = connect(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    // For a connect still in progress, writability within 5 s means it finished, and SO_ERROR then
    // says whether it succeeded; a timeout or a wake-up leaves result at -1.
    if (result < 0 && errno == EINPROGRESS && Wait(POLLOUT, kWaitMs) == 1) {
        int error = 0;
        socklen_t size = sizeof(error);
        result = getsockopt(m_sock, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? 0 : -1;
    }
    if (result < 0) {
        CloseControl();
        return Fail(NET_ERR_CONNECT);
    }
    // Set only once connected; send_setup tests it for loopback.
    m_dwServer = parsed.dwAddress;
    char peer[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &addr.sin_addr, peer, sizeof(peer));
    RtspPrint("tcp connected to %s:%d\n", peer, parsed.wPort);
    return m_sock;
}

bool CRtspSession::SendAll(const char* data, size_t len) {
    size_t done = 0;
    while (done < len) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. Partial sends
        // go on from done; a full send buffer waits up to 5 s for room each time, and 0 or any
        // other error ends with false.
        const ssize_t sent = send(m_sock, data + done, len - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(POLLOUT, kWaitMs) == 1) continue;
        return false;
    }
    return true;
}

// Whatever the server sent that no request asked for (a late answer to a
// request that timed out) must not be taken for the next answer.
void CRtspSession::DropStale() {
    char scrap[1024];
    for (size_t dropped = 0; dropped < kStaleLimit;) {
        // MSG_DONTWAIT returns at once when nothing is pending; a closed peer (0) also ends the
        // loop, leaving the next send or receive to fail.
        const ssize_t got = recv(m_sock, scrap, sizeof(scrap), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        dropped += static_cast<size_t>(got);
    }
}

int64_t CRtspSession::SendRequest(const char* method, const std::string& lines) {
    if (m_sock < 0) return Fail(NET_ERR_SOCKET_EXCEPTION);
    DropStale();
    // Shared by every session, so each request of the process gets its own CSeq; it is returned as
    // int64_t so that every uint32_t value stays non-negative and -1 still means failure.
    const uint32_t cseq = g_cseq.fetch_add(1);
    char request[kBufferSize];
    // The address goes in as plain text, never as a format.
    const int len = std::snprintf(request, sizeof(request), "%s %s RTSP/1.0\r\nCSeq: %u\r\n%s%s\r\n", method,
                                  m_strUrl.c_str(), cseq, DateLine().c_str(), lines.c_str());
    // snprintf returns the length it needed, so sizeof(request) or more means the request did not
    // fit; it is rejected rather than sent cut short.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(request)) {
        RtspPrint("encode error\n");
        return Fail(NET_ERR_ILLEGAL_PARAM);
    }
    if (!SendAll(request, static_cast<size_t>(len))) return Fail(NET_ERR_SEND);
    return cseq;
}

bool CRtspSession::send_setup(const char* transport) {
    RtspPrint("send_setup:trans =%s\n", transport != nullptr ? transport : "");
    in_addr destination{};
    uint16_t port = 0;
    if (!ParseTransport(transport, &destination, &port)) {
        Fail(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    // A server elsewhere reaches this host by the address of the control
    // connection, not by loopback.
    if (IsLoopback(destination.s_addr) && !IsLoopback(m_dwServer.load())) {
        sockaddr_in local{};
        socklen_t size = sizeof(local);
        if (getsockname(m_sock, reinterpret_cast<sockaddr*>(&local), &size) == 0) destination = local.sin_addr;
    }
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &destination, address, sizeof(address));
    // The line shows the destination the request carries, not the one asked for.
    const std::string sent = "udp=" + std::string(address) + ":" + std::to_string(port);
    RtspPrint("send SETUP(url=%s,trans=%s,range=%s)\n", Masked(m_strUrl).c_str(), sent.c_str(), "N/A");
    std::string lines = "Transport: MP2T/H2221/UDP;unicast;destination=";
    lines += address;
    lines += ";client_port=" + std::to_string(port) + ";mode=\"PLAY\"\r\n";
    return SendRequest("SETUP", lines) >= 0;
}

int CRtspSession::rtsp_try_recv(int seconds, RtspResponse* response) {
    char buffer[kBufferSize + 1] = {};
    size_t used = 0;
    size_t headEnd = 0;
    const auto start = std::chrono::steady_clock::now();
    const int64_t limitMs = static_cast<int64_t>(seconds) * 1000;
    // Reads more of the message into the buffer (or, with discard, into
    // scrap); false (after the line that says why) when nothing more comes.
    auto readMore = [&](char* into, size_t room) -> ssize_t {
        for (;;) {
            const int64_t left = limitMs - MsSince(start);
            // Waits in slices of at most 1 s and recomputes what is left after each, so the whole
            // receive stays within seconds.
            const int ready = left > 0 ? Wait(POLLIN, static_cast<int>(std::min<int64_t>(left, 1000))) : 0;
            if (ready < 0) return Fail(NET_ERR_SOCKET_EXCEPTION);
            if (ready == 0) {
                if (MsSince(start) < limitMs) continue;
                RtspPrint("recv timeout in %d sec\n", seconds);
                return Fail(NET_ERR_RECV_TIMEOUT);
            }
            const ssize_t got = recv(m_sock, into, room, MSG_DONTWAIT);
            // A socket reported readable can still give EAGAIN; the loop then waits again.
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            // 0 means the server closed the connection.
            if (got <= 0) {
                RtspPrint("recv error\n");
                return Fail(NET_ERR_SOCKET_EXCEPTION);
            }
            return got;
        }
    };
    for (;;) {
        // The head and the blank line that ends it must fit in kBufferSize bytes; each pass
        // searches the whole filled part again, so a blank line split between two reads is still
        // found.
        const char* end = static_cast<const char*>(memmem(buffer, used, "\r\n\r\n", 4));
        if (end != nullptr) {
            headEnd = static_cast<size_t>(end - buffer) + 4;
            break;
        }
        if (used == kBufferSize) {
            RtspPrint("recv buffer full\n");
            return Fail(NET_ERR_PACKET_SIZE);
        }
        const ssize_t got = readMore(buffer + used, kBufferSize - used);
        if (got < 0) return -1;
        used += static_cast<size_t>(got);
    }
    const std::string head(buffer, headEnd);
    RtspPrint("TCP recv:\n%s", MaskUrlCredentials(head).c_str());
    if (!ParseRtspResponse(head.data(), head.size(), response)) {
        RtspPrint("decode error\n");
        return Fail(NET_ERR_CONNECT);
    }
    // The body is read and dropped, so that it is never taken for the head
    // of the next answer.
    uint64_t body = std::min<uint64_t>(used - headEnd, response->qwContentLength);
    char scrap[1024];
    while (body < response->qwContentLength) {
        const ssize_t got = readMore(scrap, std::min<uint64_t>(sizeof(scrap), response->qwContentLength - body));
        if (got < 0) return -1;
        body += static_cast<uint64_t>(got);
    }
    return 0;
}

int CRtspSession::Request(const char* method, RtspResponse* response) {
    if (SendRequest(method, "Session: " + m_strSession + "\r\n") < 0) return -1;
    // A session torn down once is not torn down again by the destructor.
    if (std::strcmp(method, "TEARDOWN") == 0) m_bSetUp = false;
    if (rtsp_try_recv(kWaitSeconds, response) < 0) return -1;
    // Any status, 200 or not, is returned; only a message that is not a response counts as a
    // failure.
    if (response->dwKind != RtspResponse::kResponse) return Fail(NET_ERR_CONNECT);
    return response->iStatus;
}

int CRtspSession::connect_and_setup(const char* url, const char* transport) {
    // m_lock is held through every attempt, so Command and the keep-alive wait until setup ends.
    std::lock_guard<std::mutex> guard(m_lock);
    CloseControl();
    m_dwFailure = 0;
    m_strSession = "-1";
    m_strUrl = url != nullptr ? url : "";
    RtspPrint("connect_and_setup enter\n");
    // The first attempt plus up to four redirects; a fifth 302 leaves the loop and fails with
    // NET_ERR_CONNECT.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (rtsp_connect(m_strUrl) < 0) {
            RtspPrint("connect_and_setup rtsp_connect err\n");
            // FailSetup stores again the code that the failing step recorded.
            return FailSetup(m_dwFailure.load());
        }
        if (!send_setup(transport)) {
            RtspPrint("connect_and_setup send_setup err\n");
            return FailSetup(m_dwFailure.load());
        }
        RtspResponse response;
        if (rtsp_try_recv(kWaitSeconds, &response) < 0) {
            RtspPrint("connect_and_setup rtsp_try_recv err\n");
            return FailSetup(m_dwFailure.load());
        }
        if (response.dwKind != RtspResponse::kResponse) {
            RtspPrint("connect_and_setup not RTSP_EX_RESPONSE\n");
            return FailSetup(NET_ERR_CONNECT);
        }
        if (response.iStatus == 302) {
            if (response.strLocation.empty()) return FailSetup(NET_ERR_CONNECT);
            // The next attempt connects to the Location and sends the same transport.
            m_strUrl = response.strLocation;
            CloseControl();
            continue;
        }
        if (response.iStatus != 200) return FailSetup(NET_ERR_CONNECT);
        // Without a Session header the id stays "-1" and is sent back as such.
        if (!response.strSession.empty()) m_strSession = response.strSession;
        m_bSetUp = true;
        RtspPrint("connect_and_setup sucess fd %d,sessionid:%s\n", m_sock, m_strSession.c_str());
        // A timer already running from an earlier setup is left as it is.
        if (!m_keepAlive.IsRunning()) {
            RtspPrint("note liveness timer start.\n");
            m_keepAlive.SetStepMs(kKeepAliveStepMs);
            m_keepAlive.StartTimer(kKeepAliveMs, this, &CRtspSession::noteLiveness, 0);
        }
        return m_sock;
    }
    return FailSetup(NET_ERR_CONNECT);
}

int CRtspSession::Command(const char* command) {
    const std::string name = command != nullptr ? command : "";
    // An unknown name returns -1 before m_lock is taken and without changing LastFailure.
    const char* method = name == "play" ? "PLAY" : name == "teardown" ? "TEARDOWN" : name == "option" ? "OPTIONS" : nullptr;
    if (method == nullptr) {
        RtspPrint("unknown command %s\n", name.c_str());
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (name == "play")
        RtspPrint("send PLAY(session=%s, url=%s, range=%s)\n", m_strSession.c_str(), Masked(m_strUrl).c_str(), "");
    else if (name == "teardown")
        RtspPrint("send TEARDOWN(session=%s)\n", m_strSession.c_str());
    else
        RtspPrint("send OPTIONS(session=%s)\n", m_strSession.c_str());
    RtspResponse response;
    // With no control socket, SendRequest fails with NET_ERR_SOCKET_EXCEPTION.
    return Request(method, &response);
}

void CRtspSession::noteLiveness(uintptr_t) {
    if (m_bClosing) return;
    RtspPrint("noteLiveness is called!\n");
    // Any answer, whatever its status, counts as alive; only -1 leads to the teardown.
    if (Command("option") != -1) {
        RtspPrint("noteLiveness ok!\n");
        return;
    }
    // The failure may come from the destructor waking the wait; the destructor's own TEARDOWN is
    // then left to run.
    if (m_bClosing) return;
    RtspPrint("noteLiveness error!\n");
    m_keepAlive.StopTimer();  // on its own thread: the timer ends after this call
    Command("teardown");
}
