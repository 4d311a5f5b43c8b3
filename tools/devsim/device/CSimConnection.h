#pragma once
// One accepted connection and the thread that serves it: reads frames,
// records and hands every message to the command handler, which answers on
// this same thread. Other threads only send pushed messages (Send) or end
// the connection (Shutdown, Reset).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CDeviceSimulator.h"
#include "CSimSocket.h"
#include "CThread.h"

namespace devsim {

class CSimServer;

// Protocol progress of multi-message exchanges on one connection; touched
// only by the connection's thread.
struct SimConnProgress {
    // configuration import
    bool bImporting = false;
    uint32_t dwImportSize = 0;
    std::vector<uint8_t> importBytes;
    // firmware upgrade
    bool bUpgrade = false;
    bool bPartOpen = false;
    bool bPartOverrun = false;
    uint32_t dwPartSize = 0;
    UpgradePart part;
    // picture browsing: the picture shown now
    size_t pictureCursor = 0;
};

class CSimConnection {
public:
    CSimConnection(uint32_t id, int fd, int wakeFd, CSimServer& server);
    ~CSimConnection();
    CSimConnection(const CSimConnection&) = delete;
    CSimConnection& operator=(const CSimConnection&) = delete;

    bool Start();
    // Wakes the thread (shutdown of the socket) and joins it.
    void Stop();
    bool Finished() const { return m_bFinished.load(); }

    uint32_t Id() const { return m_dwId; }
    ConnRole Role() const;
    std::string User() const;
    uint32_t Level() const;
    bool Authenticated() const;
    std::optional<uint32_t> ClientSocket() const;
    ConnectionInfo Info() const;

    // Sends one message as a frame; thread-safe. splitAt cuts the frame into
    // pieces with gapMs between them.
    bool Send(const SimMessage& msg, FrameFault fault = FrameFault::None, const std::vector<size_t>& splitAt = {},
              uint32_t gapMs = 0, std::optional<int16_t> wDataLen = std::nullopt);
    bool SendRaw(const uint8_t* data, size_t len);
    bool Pause(uint32_t ms) { return m_socket.Pause(ms); }
    bool PeerClosed() const { return m_socket.PeerClosed(); }
    // For a stream served on this connection's thread.
    CSimSocket::Wake WaitAny(int eventFd, int timeoutMs) const { return m_socket.WaitAny(eventFd, timeoutMs); }
    bool DrainInput() { return m_socket.DrainInput(); }
    // Ends the connection: FIN (Close) or RST (Reset); the thread then ends.
    void Close();
    void Reset();
    bool Closing() const { return m_bClosing.load(); }

    // Handler side, on this connection's thread only.
    void SetRole(ConnRole role);
    void SetAccount(const std::string& user, uint32_t level);
    void SetClientSocket(uint32_t value);
    SimConnProgress& Progress() { return m_progress; }

private:
    static unsigned ThreadProc(void* context);
    void Run();
    // One frame from the client; false when the connection is to end.
    bool ReadFrame(std::vector<uint8_t>& plain);

    const uint32_t m_dwId;
    CSimServer& m_server;
    CSimSocket m_socket;
    CThread m_thread;
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bReset{false};  // the close is to be an RST: never shut the write side

    mutable std::mutex m_infoLock;  // guards the four members below
    ConnRole m_eRole = ConnRole::Unknown;
    std::string m_strUser;
    uint32_t m_dwLevel = 1;
    std::optional<uint32_t> m_clientSocket;

    std::mutex m_sendLock;  // one frame at a time on the wire

    SimConnProgress m_progress;  // connection thread only
};

}  // namespace devsim
