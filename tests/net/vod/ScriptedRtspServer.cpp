/*
 * Runs a loopback RTSP server on one thread. The constructor opens the listener and an eventfd,
 * then starts Serve, which polls the eventfd, the listener and every open connection. Each
 * connection's bytes gather in its own pending buffer; Handle cuts complete requests from it,
 * records them under m_lock, wakes waiters on m_changed and sends whatever the script returns.
 * Test threads read the shared counts and requests only through the locked accessors, and the
 * destructor signals the eventfd so Serve leaves its loop before the thread is joined and the
 * descriptors are closed.
 */
#include "ScriptedRtspServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "NetTestUtil.h"

namespace vodtest {

std::string RtspRequest::Header(const std::string& name) const {
    // Scanning starts after the request line. It stops when only a final CRLF remains or when no
    // further CRLF is found.
    size_t at = text.find("\r\n");
    while (at != std::string::npos && at + 2 < text.size()) {
        const size_t start = at + 2;
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t colon = line.find(':');
        // The colon must sit exactly at name.size(), so a longer name that shares the prefix does
        // not match. For "cseq: 7", the colon is at 4, the spaces are skipped and the value is
        // "7".
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            return line.substr(v);
        }
        at = end;
    }
    return {};
}

std::string Answer(const RtspRequest& request, int status, const std::string& lines) {
    static const std::map<int, const char*> kReasons = {{200, "OK"}, {302, "Moved Temporarily"},
                                                        {404, "Not Found"}, {454, "Session Not Found"},
                                                        {500, "Internal Server Error"}};
    const auto reason = kReasons.find(status);
    // An unknown status gets the reason "Status". Only one CRLF follows lines, so each extra line
    // must end in its own CRLF for that CRLF to close the head.
    return "RTSP/1.0 " + std::to_string(status) + " " + (reason != kReasons.end() ? reason->second : "Status") +
           "\r\nCSeq: " + std::to_string(request.cseq) + "\r\n" + lines + "\r\n";
}

CScriptedRtspServer::CScriptedRtspServer(Script script) : m_script(std::move(script)) {
    sockaddr_in addr{};
    m_listener = nettest::LoopbackListener(8, &addr);
    if (m_listener < 0) std::abort();
    m_port = ntohs(addr.sin_port);
    // The eventfd carries no data; it exists only so that poll in Serve can be woken.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Serve(); });
}

CScriptedRtspServer::~CScriptedRtspServer() {
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
    m_thread.join();
    close(m_listener);
    close(m_wakeFd);
}

std::string CScriptedRtspServer::Url(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<RtspRequest> CScriptedRtspServer::Requests() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

bool CScriptedRtspServer::WaitRequests(size_t n, int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_requests.size() >= n; });
}

int CScriptedRtspServer::Accepted() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_accepted;
}

int CScriptedRtspServer::ClosedByClient() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closed;
}

bool CScriptedRtspServer::WaitClosed(int n, int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_closed >= n; });
}

void CScriptedRtspServer::Handle(int connection, int fd, std::string& pending) {
    for (;;) {
        // One read may hold several requests, so the loop continues until no blank line remains.
        // An incomplete tail stays in pending for the next recv.
        const size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) return;
        RtspRequest request;
        request.text = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        request.connection = connection;
        request.at = std::chrono::steady_clock::now();
        const size_t first = request.text.find(' ');
        const size_t second = request.text.find(' ', first + 1);
        request.method = request.text.substr(0, first);
        // The URL is taken only when both spaces exist. A missing CSeq makes strtoul return 0.
        if (first != std::string::npos && second != std::string::npos)
            request.url = request.text.substr(first + 1, second - first - 1);
        request.cseq = static_cast<uint32_t>(std::strtoul(request.Header("CSeq").c_str(), nullptr, 10));
        size_t index = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The index is the size before the push, so the first request ever recorded gets 0.
            index = m_requests.size();
            m_requests.push_back(request);
        }
        m_changed.notify_all();
        // The script runs on the server thread without m_lock held.
        const std::string reply = m_script(request, index);
        if (!reply.empty()) (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

void CScriptedRtspServer::Serve() {
    struct Connection {
        int fd;
        int number;
        std::string pending;
    };
    std::vector<Connection> connections;
    for (;;) {
        std::vector<pollfd> fds = {{m_wakeFd, POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents != 0) break;
        // Connections are walked backwards, so erasing entry i leaves the unvisited entries below
        // it at their indices. Entry i still matches fds[i + 2], because new connections are
        // appended only after this loop.
        for (size_t i = connections.size(); i-- > 0;) {
            if (fds[i + 2].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = recv(connections[i].fd, buffer, sizeof(buffer), 0);
            // End of stream and a receive error are both counted as a close by the client.
            if (got <= 0) {
                close(connections[i].fd);
                connections.erase(connections.begin() + static_cast<long>(i));
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    ++m_closed;
                }
                m_changed.notify_all();
                continue;
            }
            connections[i].pending.append(buffer, static_cast<size_t>(got));
            Handle(connections[i].number, connections[i].fd, connections[i].pending);
        }
        if (fds[1].revents != 0) {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                // The connection number is ++m_accepted, so the first accepted connection is 1.
                // The new socket is polled from the next round.
                connections.push_back({fd, ++m_accepted, {}});
            }
        }
    }
    for (const auto& c : connections) close(c.fd);
}

}  // namespace vodtest
