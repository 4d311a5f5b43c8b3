#pragma once
// A small RTSP/1.0 client for one video-on-demand stream: it asks a server
// to send an MPEG-TS stream by UDP to a local port (SETUP, following up to
// four redirects), starts it (PLAY), keeps the session alive with an
// OPTIONS every 3 s on a timer thread, and ends it (TEARDOWN). The stream
// itself never passes through here.
//
// Requests are made one at a time: a request and the wait for its answer
// hold m_lock, so the keep-alive never interleaves with a caller's request.
// Every wait (connect, answer) is bounded by 5 s and also ends at once when
// the session is destroyed. Destroying a set-up session sends a TEARDOWN
// (without waiting for the answer) and closes the control connection.
//
// Diagnostic lines go to the standard output (RtspTrace.h), with the
// credentials of addresses masked. The SETUP's destination is the one asked
// for, except that a loopback destination given to a server elsewhere
// becomes this host's address on the control connection (that server would
// send to itself); the "send SETUP(...)" line shows what was sent.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "CTimerThread.h"
#include "vod/RtspResponse.h"

class CRtspSession {
public:
    static constexpr uint32_t kKeepAliveMs = 3000;
    static constexpr int kWaitSeconds = 5;
    static constexpr int kMaxAttempts = 5;
    static constexpr size_t kBufferSize = 4096;

    CRtspSession();
    ~CRtspSession();
    CRtspSession(const CRtspSession&) = delete;
    CRtspSession& operator=(const CRtspSession&) = delete;

    // Connects to url and sets up the stream to the address and port of
    // transport ("udp=a.b.c.d:port"); on success starts the keep-alive and
    // returns the control socket (owned by the session), else -1 with the
    // session idle again and LastFailure saying why.
    int connect_and_setup(const char* url, const char* transport);
    // "play", "teardown" or "option": the status of the server's answer,
    // whatever it is, or -1 (no answer, or not set up).
    int Command(const char* command);
    // The keep-alive timer's callback: an OPTIONS; when it goes unanswered,
    // the timer stops and a TEARDOWN is sent.
    void noteLiveness(uintptr_t user);

    // NET_ERR_ILLEGAL_PARAM (a bad address or transport), NET_ERR_SOCKET_CREATE,
    // NET_ERR_CONNECT (unreachable, refused, or an answer that is not a
    // success), NET_ERR_SEND, NET_ERR_RECV_TIMEOUT, NET_ERR_SOCKET_EXCEPTION
    // (the connection broke); 0 when nothing failed yet.
    uint32_t LastFailure() const { return m_dwFailure.load(); }
    // The server of the set-up connection (IPv4, network byte order); 0
    // while idle.
    uint32_t ServerAddress() const { return m_dwServer.load(); }
    std::string Session();
    std::string Url();
    bool KeepAliveRunning() const { return m_keepAlive.IsRunning(); }

private:
    // Each of these runs under m_lock.
    int rtsp_connect(const std::string& url);
    bool send_setup(const char* transport);
    // Builds and sends one request on the control socket; its CSeq or -1.
    int64_t SendRequest(const char* method, const std::string& lines);
    int rtsp_try_recv(int seconds, RtspResponse* response);
    int Request(const char* method, RtspResponse* response);
    int Wait(short events, int ms);
    bool SendAll(const char* data, size_t len);
    void DropStale();
    void CloseControl();
    int FailSetup(uint32_t code);
    int Fail(uint32_t code);

    std::mutex m_lock;
    std::string m_strUrl;             // guarded by m_lock
    std::string m_strSession = "-1";  // guarded by m_lock: sent back as the server gave it
    int m_sock = -1;                  // guarded by m_lock
    bool m_bSetUp = false;            // guarded by m_lock
    std::atomic<uint32_t> m_dwServer{0};
    std::atomic<uint32_t> m_dwFailure{0};

    // Ends every wait once the session is being destroyed; set at
    // construction, closed last.
    int m_wakeFd = -1;
    std::atomic<bool> m_bClosing{false};

    CTimerThread m_keepAlive;
};
