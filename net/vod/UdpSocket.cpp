/*
 * Makes the non-blocking IPv4 datagram sockets for video-on-demand reception and answers two
 * address questions. Each maker runs its steps in order: parse the address, create the socket,
 * bind it, then set options. Any failing step goes through Abandon, so the error code is set and
 * no descriptor stays open. IsLocalAddress probes by binding a throwaway socket, and ResolveIpv4
 * turns resolver results into a list without repeats.
 */
#include "vod/UdpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "CDebugLog.h"
#include "core/NetLastError.h"

namespace {

// Closes the socket, sets the code and gives -1: every failing step ends
// the same way.
int Abandon(int s, uint32_t code) {
    // A negative s stands for a failure before any socket existed, so nothing is closed.
    if (s >= 0) close(s);
    SetLastError(code);
    return -1;
}

// address must already be in network byte order; port is given in host order and converted here.
bool BindTo(int s, uint32_t address, uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    return bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

bool SetReceiveBuffer(int s) {
    int size = kVodRecvBuffer;
    // Only a failing setsockopt or getsockopt fails the socket; the size read back decides
    // nothing.
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0) return false;
    socklen_t len = sizeof(size);
    return getsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0;
}

// An IPv4 address of text, any address for null or empty; false when the
// text is none.
bool AddressOf(const char* text, uint32_t* out) {
    *out = htonl(INADDR_ANY);
    if (text == nullptr || *text == '\0') return true;
    in_addr addr{};
    // inet_pton takes only a dotted IPv4 address; no host name is resolved here.
    if (inet_pton(AF_INET, text, &addr) != 1) return false;
    *out = addr.s_addr;
    return true;
}

// Both flags are set at creation, so no step is needed between socket() and first use.
int NewDatagramSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

}  // namespace

int UdpSockCreate(const char* address, uint16_t port) {
    uint32_t local = 0;
    if (!AddressOf(address, &local)) return Abandon(-1, NET_ERR_ILLEGAL_PARAM);
    const int s = NewDatagramSocket();
    if (s < 0) return Abandon(s, NET_ERR_SOCKET_CREATE);
    if (!BindTo(s, local, port)) return Abandon(s, NET_ERR_SOCKET_BIND);
    if (!SetReceiveBuffer(s)) return Abandon(s, NET_ERR_SOCKET_OPTION);
    return s;
}

int UdpMcastSockCreate(const char* group, uint16_t port, const char* interface) {
    in_addr groupAddr{};
    uint32_t local = 0;
    if (group == nullptr || inet_pton(AF_INET, group, &groupAddr) != 1 || !AddressOf(interface, &local))
        return Abandon(-1, NET_ERR_ILLEGAL_PARAM);
    const int s = NewDatagramSocket();
    if (s < 0) return Abandon(s, NET_ERR_SOCKET_CREATE);
    const int on = 1;
    (void)setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // The socket is bound to the interface address, or any address, not to the group.
    if (!BindTo(s, local, port)) {
        g_DebugLog.Trace("[ERROR]%s%s\n", "bind:", std::strerror(errno));
        return Abandon(s, NET_ERR_SOCKET_BIND);
    }
    ip_mreq membership{};
    membership.imr_multiaddr = groupAddr;
    // An interface of null or empty gives the any-address here, so the system picks the interface
    // for the join.
    membership.imr_interface.s_addr = local;
    if (setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0 || !SetReceiveBuffer(s)) {
        // strerror(errno) is evaluated before Trace runs, so it describes whichever call failed.
        g_DebugLog.Trace("[ERROR]%s%s\n", "setsockopt:", std::strerror(errno));
        return Abandon(s, NET_ERR_SOCKET_OPTION);
    }
    return s;
}

int UdpUnicastSockCreate(uint16_t port) {
    const int s = NewDatagramSocket();
    if (s < 0) {
        g_DebugLog.Trace("[ERROR]socket(SOCK_DGRAM) return false\n");
        return Abandon(s, NET_ERR_SOCKET_CREATE);
    }
    // Unlike UdpSockCreate, the receive buffer is left at the system's size.
    if (!BindTo(s, htonl(INADDR_ANY), port)) {
        g_DebugLog.Trace("[ERROR]bind() return false\n");
        return Abandon(s, NET_ERR_SOCKET_BIND);
    }
    return s;
}

uint16_t GetSockLocalPort(int s) {
    if (s < 0) return 0;
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    // A failed getsockname or a non-IPv4 socket gives 0.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) return 0;
    return ntohs(addr.sin_port);
}

bool IsLocalAddress(uint32_t address) {
    const int s = NewDatagramSocket();
    if (s < 0) return false;
    // Binding port 0 to an address fails unless a local interface carries it. The probe socket is
    // closed either way.
    const bool local = BindTo(s, address, 0);
    close(s);
    return local;
}

std::vector<uint32_t> ResolveIpv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // An empty host returns an empty list without asking the resolver.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return {};
    // freeaddrinfo runs on every return from here on.
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);
    std::vector<uint32_t> out;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        // The same address can come back more than once, so the first occurrence is kept and the
        // order is preserved.
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    return out;
}
