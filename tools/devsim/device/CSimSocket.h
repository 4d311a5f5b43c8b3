#pragma once
// One accepted TCP connection of the simulator: owns the descriptor and does
// every wait in poll together with the simulator's stop eventfd, so that a
// stop is seen at once. Reads belong to the connection's own thread; sends
// may come from any thread (the caller serialises them); Shutdown may come
// from any thread and wakes both. The descriptor is closed by the destructor
// only, after the reading thread was joined.
#include <cstddef>
#include <cstdint>

namespace devsim {

class CSimSocket {
public:
    enum class Result { Ok, Timeout, Closed, Stopped };
    enum class Wake { Timeout, Input, Event, Stopped };

    CSimSocket(int fd, int wakeFd) : m_fd(fd), m_wakeFd(wakeFd) {}
    ~CSimSocket();
    CSimSocket(const CSimSocket&) = delete;
    CSimSocket& operator=(const CSimSocket&) = delete;

    // Reads exactly len bytes. The first byte may take firstWaitMs (-1 = no
    // limit); every later pause may take at most gapMs.
    Result ReadExact(uint8_t* buf, size_t len, int firstWaitMs, int gapMs);
    // Sends all bytes (MSG_NOSIGNAL); false when the peer is gone or a stop
    // came.
    bool SendAll(const uint8_t* buf, size_t len);
    // Sleeps up to ms; false when the stop came first.
    bool Pause(uint32_t ms) const;
    // Whether the peer has closed its side (EOF or error readable now).
    bool PeerClosed() const;
    // Waits up to timeoutMs (-1: no limit) for the first of: the stop, input
    // (or the peer's close) on the socket, a signal on eventFd.
    Wake WaitAny(int eventFd, int timeoutMs) const;
    // Reads and drops what the peer has sent; false at its close or an error.
    bool DrainInput();

    void Shutdown();        // FIN to the peer, wakes blocked calls
    void ShutdownRead();    // wakes a blocked read without telling the peer
    void SetResetOnClose(); // the later close sends RST instead of FIN

private:
    Result WaitReadable(int timeoutMs) const;

    int m_fd;      // owned
    int m_wakeFd;  // the simulator's stop eventfd, not owned
};

}  // namespace devsim
