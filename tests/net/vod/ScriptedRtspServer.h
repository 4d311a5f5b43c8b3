#pragma once
// An RTSP server for the tests on 127.0.0.1: it records every request it
// receives (method, address, headers, arrival time, connection) and answers
// each with what its script returns for it, or stays silent when the script
// returns an empty text. One thread serves every connection; the
// destructor ends it and closes everything.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vodtest {

struct RtspRequest {
    std::string method;
    std::string url;
    std::string text;  // the whole request
    uint32_t cseq = 0;
    int connection = 0;  // 1 for the first connection accepted, and so on
    std::chrono::steady_clock::time_point at;

    // The value of a header (first occurrence, name in any case), empty
    // when absent.
    std::string Header(const std::string& name) const;
};

// "RTSP/1.0 <status> <reason>" with the request's CSeq and extra header
// lines (each ending in CRLF), then the empty line.
std::string Answer(const RtspRequest& request, int status, const std::string& lines = "");

class CScriptedRtspServer {
public:
    // index: the request's position among all requests, from 0.
    using Script = std::function<std::string(const RtspRequest& request, size_t index)>;

    explicit CScriptedRtspServer(Script script);
    ~CScriptedRtspServer();
    CScriptedRtspServer(const CScriptedRtspServer&) = delete;
    CScriptedRtspServer& operator=(const CScriptedRtspServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Url(const std::string& path = "/stream") const;
    std::vector<RtspRequest> Requests();
    // Waits until n requests have arrived; false after ms.
    bool WaitRequests(size_t n, int ms);
    // Connections accepted, and how many of them the client has closed.
    int Accepted();
    int ClosedByClient();
    bool WaitClosed(int n, int ms);

private:
    void Serve();
    void Handle(int connection, int fd, std::string& pending);

    Script m_script;
    int m_listener = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<RtspRequest> m_requests;  // guarded by m_lock
    int m_accepted = 0;                   // guarded by m_lock
    int m_closed = 0;                     // guarded by m_lock

    std::thread m_thread;
};

}  // namespace vodtest
