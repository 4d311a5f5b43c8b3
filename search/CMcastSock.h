#pragma once
// The discovery socket: UDP, bound to the first free port of a range, member
// of the reply group only (IP_MULTICAST_ALL off), multicast sent from it
// stays on the local link (TTL 1) and is looped back to listeners on this
// host, such as a simulated device.
//
// Life cycle: Open once, then SendTo from any thread and receive on one
// thread; the owner closes it (destructor or Close) only after every
// thread that uses it has been joined.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "CUniqueFd.h"

class CMcastSock {
public:
    // Binds `firstPort`, then each of the next `extraTries` ports in turn,
    // and joins `group`. Failures are logged; false leaves no socket.
    bool Open(uint16_t firstPort, int extraTries, const std::string& group);
    void Close() { m_fd.Reset(); }

    bool IsOpen() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }
    uint16_t GetBoundPort() const { return m_wBoundPort; }

    // One datagram to `dst`; false on a send error. EINTR is retried.
    bool SendTo(const void* data, size_t size, const sockaddr_in& dst) const;

private:
    bool BindInRange(int fd, uint16_t firstPort, int extraTries);

    CUniqueFd m_fd;             // set by Open, closed by the owner
    uint16_t m_wBoundPort = 0;  // set by Open
};
