#pragma once
// TCP connections to a device and whole protocol messages over them, framed
// and encrypted with the device key. -1 means "no socket".
//
// The connect time-out and the key are set before the session is used by
// other threads (login) and only read afterwards, except SetConnectTimeout,
// which is atomic.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/CDeviceKey.h"

class CCryptSocket;

class CTcpClient {
public:
    static constexpr uint32_t kDefaultConnectMs = 1000;

    CTcpClient() = default;
    virtual ~CTcpClient();

    void SetConnectTimeout(uint32_t ms) { m_dwConnectMs.store(ms); }
    uint32_t GetConnectTimeout() const { return m_dwConnectMs.load(); }
    void SetCryptKey(const DeviceKey_t& key);
    bool HasCryptKey() const { return m_bHaveKey; }
    // The framing with this client's key, for a message read from bytes
    // that came another way (the answer at the front of a stream).
    std::unique_ptr<CCryptSocket> NewCrypt() const;

    // A connected, blocking TCP socket, or -1 with the last error set
    // (163 bad address, 167 no socket, 168 option or refused, 171 no
    // answer within the connect wait).
    int Connect(const char* ip, uint16_t port);

    // Waits up to the socket wait of timeoutMs for data, then receives one
    // message (crypt) or whatever one receive returns. >= 1 bytes, 0 when
    // nothing usable came in time, negative when the connection failed or
    // was closed. With setError a failure sets 173, 170 or 163.
    int TcpRecv(int s, uint8_t* buf, int len, uint32_t timeoutMs, bool crypt, bool setError);
    // Sends the whole message; false with 170, 163 or 172.
    bool TcpSend(int s, const uint8_t* buf, int len, bool crypt);

    // poll() of one socket for events, EINTR retried against the time left
    // of waitMs: >0 ready, 0 time-out, <0 error.
    static int Poll(int s, short events, int waitMs);
    // max(1, t / 1000) whole seconds plus 200 ms.
    static int SocketWaitMs(uint32_t timeoutMs);
    static void CloseSocket(int* s);

private:
    std::atomic<uint32_t> m_dwConnectMs{kDefaultConnectMs};
    DeviceKey_t m_key{};  // set by SetCryptKey before use; wiped on destruction
    bool m_bHaveKey = false;
};
