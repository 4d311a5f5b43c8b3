/*
 * Builds the discovery socket on a local CUniqueFd: create it, bind the first free port of the
 * range, join the group and set the options. Only when every step succeeds is the descriptor moved
 * into m_fd, so any failure closes the new socket and leaves the object without one.
 */
#include "CMcastSock.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

#include "CDebugLog.h"

bool CMcastSock::Open(uint16_t firstPort, int extraTries, const std::string& group) {
    // Any earlier socket is closed and the recorded port cleared before the new attempt.
    Close();
    m_wBoundPort = 0;
    CUniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!fd.Valid()) return false;
    if (!BindInRange(fd.Get(), firstPort, extraTries)) {
        g_DebugLog.Trace("[ERROR]try %d bind failed\n", extraTries);
        return false;
    }

    ip_mreq mreq{};
    int off = 0;
    int on = 1;
    int ttl = 1;
    // Loopback delivers this host's own multicast, and a TTL of 1 keeps it on the local link.
    if (inet_pton(AF_INET, group.c_str(), &mreq.imr_multiaddr) != 1 ||
        setsockopt(fd.Get(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof(off)) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof(on)) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) != 0) {
        g_DebugLog.Trace("[ERROR]setsockopt failed\n");
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

bool CMcastSock::BindInRange(int fd, uint16_t firstPort, int extraTries) {
    for (int i = 0; i <= extraTries; ++i) {
        int port = firstPort + i;
        // The range stops at 65535: a first port of 65500 with 50 extra tries tries only 36 ports.
        if (port > 65535) break;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
            // Recorded even when a later step of Open fails.
            m_wBoundPort = static_cast<uint16_t>(port);
            return true;
        }
    }
    return false;
}

bool CMcastSock::SendTo(const void* data, size_t size, const sockaddr_in& dst) const {
    if (!m_fd.Valid()) return false;
    for (;;) {
        ssize_t sent = ::sendto(m_fd.Get(), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&dst),
                                sizeof(dst));
        // A partial send counts as failure.
        if (sent >= 0) return static_cast<size_t>(sent) == size;
        if (errno != EINTR) return false;
    }
}
