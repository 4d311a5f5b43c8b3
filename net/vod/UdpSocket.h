#pragma once
// The datagram sockets of network video-on-demand. Every socket is made
// non-blocking and close-on-exec; the receive thread drains it after poll
// says it is readable. Each maker returns the socket or -1 with the last
// error set (NET_ERR_SOCKET_CREATE, NET_ERR_SOCKET_BIND or
// NET_ERR_SOCKET_OPTION) and nothing left open.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kVodRecvBuffer = 128 * 1024;

// Bound to address (any address for null or empty) and port, with a
// 128 KiB receive buffer.
int UdpSockCreate(const char* address, uint16_t port);
// Bound to the interface address (any for null or empty) and port, a
// member of group on that interface, with a 128 KiB receive buffer.
int UdpMcastSockCreate(const char* group, uint16_t port, const char* interface);
// A plain socket bound to every interface at port, with the system's
// receive buffer; logs its own failures.
int UdpUnicastSockCreate(uint16_t port);
// The local port in host order, 0 for a socket that has none.
uint16_t GetSockLocalPort(int s);
// Whether this host owns the IPv4 address (network byte order): it can
// bind a socket to it.
bool IsLocalAddress(uint32_t address);
// The distinct IPv4 addresses (network byte order) of a host name or a
// dotted address, in the resolver's order; empty when it has none. May
// wait for the system's resolver.
std::vector<uint32_t> ResolveIpv4(const std::string& host);
