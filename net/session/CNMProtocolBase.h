#pragma once
// The transport of one device session, shared (as a virtual base) by every
// feature class of the session: device address and credentials, the three
// long-lived connections (heartbeat, command, message), the thread that
// reads pushed messages, and the request operations every feature uses.
//
// Threads and locks:
// - address, credentials and key: written by SetLoginInfo / SetCryptKey on
//   the thread that logs in, before any other thread uses the session; read
//   afterwards only.
// - m_sockCmd and m_cmdOwed: guarded by m_cmdLock, which is also held for
//   each request and its answer (by a pending request from its send to the
//   end of its wait), so that two threads never interleave on the command
//   connection.
// - m_sockHeart and m_heartOwed: guarded by m_heartLock (the manager's timer
//   thread uses them).
// - m_sockRecvMsg: owned by the message thread while it runs; set before it
//   starts and closed only after it has been joined.
// - m_closeLock: one closer at a time; sockets are shut down (which wakes any
//   reader) under it, and closed only under it plus the socket's own lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/CCmdPairMap.h"
#include "CCritSec.h"
#include "core/CTcpClient.h"
#include "CThread.h"
#include "WaitBounds.h"
#include "core/QVMX_MsgHead.h"
#include "session/CAnswerReader.h"
#include "session/CMissedRequests.h"
#include "session/COwedAnswers.h"

constexpr uint32_t kRequestTimeoutMs = WaitBounds::Ms(WaitBounds::kRequestTimeout);
constexpr uint32_t kHeartTimeoutMs = WaitBounds::Ms(WaitBounds::kHeartTimeout);
constexpr uint32_t kPacketTimeoutMs = WaitBounds::Ms(WaitBounds::kPacketTimeout);

class CNMProtocolBase : public CCmdPairMap, public CTcpClient {
public:
    // Called on the message thread with every message read from the message
    // connection; message is valid for `size` bytes during the call only.
    using MsgHandler = void (*)(const uint8_t* message, int size, void* user);

    CNMProtocolBase();
    ~CNMProtocolBase() override;
    CNMProtocolBase(const CNMProtocolBase&) = delete;
    CNMProtocolBase& operator=(const CNMProtocolBase&) = delete;

    // False with 163 for a null or empty address, user or password, a port
    // of 0, or a text longer than its field (19 bytes of address, 31 of
    // user or password): a cut credential would only log in as someone else.
    bool SetLoginInfo(const char* ip, uint16_t port, const char* user, const char* password);
    void BuildMsgHead(QVMX_MsgHead_t* head, uint8_t channel, uint8_t cls, uint8_t sub, uint8_t flag) const;

    // Sends a request and waits for its answer on s. On entry *len is the
    // number of data bytes to send (0 = none); on success it is the answer's
    // data length, clamped to what arrived and to cap, and the data (when
    // data is given) are in data[0..*len) with the type byte in *type.
    // Every request waits the socket wait of timeoutMs in all for its own
    // answer, skipping (and logging once) whatever else the device sends
    // meanwhile; a failure always sets the last error. On the long-lived
    // connections the late answers of earlier requests are taken out of
    // its way (COwedAnswers).
    bool Request(int s, uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* type, uint8_t* data, int* len,
                 uint8_t flag, uint32_t timeoutMs, int cap = static_cast<int>(kMsgMaxData));
    // Sends one message without reading an answer; false without an error
    // code for no socket.
    bool SendRequest(int s, uint8_t cls, uint8_t sub, uint8_t channel, uint8_t type, const uint8_t* data, int len,
                     uint8_t flag);
    // Any heartbeat answer that comes within the wait counts as the device
    // answering: a late answer of an earlier heartbeat as well, when this
    // one's own does not come in time.
    bool HeartRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint32_t timeoutMs);
    bool CmdRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint32_t timeoutMs);
    bool CmdRequestData(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* type, uint8_t* data, int* len,
                        uint32_t timeoutMs, int cap = static_cast<int>(kMsgMaxData));
    // A request on the command connection that ends something the caller
    // tears down locally in any case: a download stop, a browse close, a
    // format or upgrade stop, a logout. It waits its whole wait for a device
    // that answers. A device that has missed a request (a heartbeat, or a
    // request on any connection of the login: here, or that of a stream, a
    // search or a download; and said nothing since) is sent it but not
    // waited for:
    // what has come is read. Once one of them has gone unanswered after the
    // heartbeat failed, the others are not sent at all (173 at once) until
    // the device answers a heartbeat again. A caller that closes many things
    // of a silent device is thus not held up by each of them.
    bool StopRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* data, int* len);
    // StopRequest in two steps: SendStopRequest sends it and keeps the
    // command connection for it (other requests of the session wait), and
    // AwaitRequest waits for its answer until its own wait, counted from the
    // send, is over. The logouts of many sessions go out together this way
    // and then share their waits. Both steps on one thread; a null pending
    // request (the send failed, the last error set) awaits nothing.
    class CPendingRequest;
    using PendingRequest = std::unique_ptr<CPendingRequest>;
    PendingRequest SendStopRequest(uint8_t cls, uint8_t sub, uint8_t channel, const uint8_t* data, int len);
    bool AwaitRequest(PendingRequest pending, uint8_t* data, int* len);
    // The outcome of each heartbeat, which stop-type requests go by.
    void NoteHeartbeat(bool answered);
    // A request on the command connection whose answer the caller can do
    // without (a stream stop, a key-frame request). It waits at most waitMs,
    // and no longer than waitMs after an earlier one went unanswered for
    // its whole wait with nothing read from the device since: such a device
    // is taken for silent until something comes, so that stopping many
    // streams of a frozen device costs one wait. Not at all once the
    // heartbeat has failed and a stop-type request gone unanswered. A
    // best-effort request (sent for its effect alone) that goes unanswered
    // does not make the device silent. Answers that come later are taken
    // out of the way of the next request.
    bool QuickCmdRequest(uint8_t cls, uint8_t sub, uint8_t channel, const uint8_t* data, int len, uint32_t waitMs,
                         bool bestEffort = false);
    // A best-effort request on the command connection whose answer nobody
    // waits for: sent at once, whatever earlier requests of its command
    // still owe. Its answer, when it comes within answerMs and the late
    // margin, is taken out of the way of later requests. False (the last
    // error set) only when it could not be sent.
    bool CmdRequestUnawaited(uint8_t cls, uint8_t sub, uint8_t channel, const uint8_t* data, int len,
                             uint32_t answerMs);

    // A new connection to the device with one request answered on it: the
    // connection (the caller closes it), or -1 when the request failed.
    int ConnectRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* type, uint8_t* data, int* len, uint8_t flag,
                       uint32_t timeoutMs);
    // A new connection with one message sent on it; -1 when that failed.
    int ConnectSend(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t type, const uint8_t* data, int len);
    // One data packet of a multi-packet answer: on entry *len is the
    // capacity of out; on success the packet's data length (clamped to it).
    // False also for a message without data (wDataLen below 1); *arrived
    // then tells it apart from a failed read. *result: the packet's result
    // field, whenever a message arrived.
    bool RecvPacket(int s, uint8_t* out, int* len, uint8_t* lastFlag, bool* arrived = nullptr,
                    uint32_t* result = nullptr);
    // The first packet of a search answer that carries a result other than
    // 0 and no records is the device refusing the search: false, with that
    // result as the last error. An empty answer with result 0 is a search
    // that found nothing.
    static bool AcceptFirstPacket(uint32_t result, size_t dataLen);
    // Packets until total bytes have arrived; never writes past total.
    bool RecvPackets(int s, uint8_t* out, int total);
    // For the answers read on a connection of its own without Request or
    // RecvPacket (which note them themselves): the device sent nothing for
    // a request's whole wait there (a miss of the login, as one on the
    // command connection is), or it sent something (a sign of life).
    void NoteUnanswered() { m_misses.Missed(); }
    void NoteHeard() { m_misses.Heard(); }
    static bool CheckResult(uint32_t result);

    void SetHeartSocket(int s);
    void SetCmdSocket(int s);
    bool StartRecvMsg(int s);
    void Net_CloseAllSocket();
    void SetMsgHandler(MsgHandler handler, void* user);

    bool IsLoggedIn() const { return m_bLogin.load(); }
    uint32_t GetUserRightLevel() const { return m_dwUserRight.load(); }
    const char* GetDevIP() const { return m_szDevIP; }
    uint16_t GetDevPort() const { return m_wDevPort; }
    const char* GetUserName() const { return m_szUserName; }
    bool IsRecvMsgRunning() const { return m_RecvMsgThread.IsThreadRunning(); }
    // Whether the caller runs on this session's message thread (inside the
    // notify callback of a pushed event).
    bool IsOnRecvMsgThread() const { return m_RecvMsgThread.IsCallingThread(); }
    int GetCmdSocketForTest() const { return m_sockCmd; }

protected:
    static constexpr size_t kIpLen = 20;
    static constexpr size_t kCredLen = 32;

    // Set at login, read-only afterwards.
    char m_szDevIP[kIpLen] = {};
    uint16_t m_wDevPort = 0;
    char m_szUserName[kCredLen] = {};
    char m_szPassword[kCredLen] = {};  // wiped on destruction; never logged

    // Written by the login thread and the timer thread.
    std::atomic<bool> m_bLogin{false};
    std::atomic<uint32_t> m_dwUserRight{1};

    CCritSec m_cmdLock;
    CCritSec m_heartLock;
    std::mutex m_closeLock;
    int m_sockHeart = -1;    // guarded by m_heartLock
    int m_sockCmd = -1;      // guarded by m_cmdLock
    int m_sockRecvMsg = -1;  // owned by the message thread while it runs

    // The misses of the command connection and of the connections of the
    // login's streams, searches and downloads, and its signs of life.
    CMissedRequests m_misses;
    COwedAnswers m_cmdOwed{*this, &m_misses};  // guarded by m_cmdLock
    COwedAnswers m_heartOwed{*this};           // guarded by m_heartLock

    std::atomic<bool> m_bHeartFailed{false};
    std::atomic<bool> m_bStopUnanswered{false};

    std::atomic<bool> m_bRecvMsgRun{false};
    CThread m_RecvMsgThread;
    MsgHandler m_pfnMsgHandler = nullptr;  // set at construction, before the thread runs
    void* m_pMsgUser = nullptr;

private:
    // The header fields of a request.
    struct RequestOf {
        uint8_t cls = 0;
        uint8_t sub = 0;
        uint8_t channel = 0;
        uint8_t flag = 0;
    };
    // How long a request waits for its answer, from the call on.
    struct AnswerWait {
        uint32_t dwWaitMs = 0;      // the whole wait
        bool bQuick = false;        // cut short while the device is silent
        bool bStop = false;         // going unanswered makes the device silent
        bool bAnyAnswer = false;    // an answer of the command counts, whoever's (the heartbeat)
        bool bBestEffort = false;   // sent for its effect alone
        bool bHeartFailed = false;  // a stop-type request sent once the heartbeat had failed
        // The socket wait of a time-out.
        static AnswerWait Whole(uint32_t timeoutMs) {
            AnswerWait wait;
            wait.dwWaitMs = static_cast<uint32_t>(CTcpClient::SocketWaitMs(timeoutMs));
            return wait;
        }
    };
    // Request on s, whose earlier unanswered requests `owed` lists; the
    // caller holds the connection's lock.
    bool OwedRequest(int s, COwedAnswers& owed, const RequestOf& req, uint8_t* type, uint8_t* data, int* len,
                     const AnswerWait& wait, int cap);
    // The two halves of OwedRequest: false when the request could not go
    // out (the last error set).
    bool SendPending(CPendingRequest& pending, uint8_t type, const uint8_t* data, int len, bool awaitEarlier);
    bool AwaitPending(CPendingRequest& pending, uint8_t* type, uint8_t* data, int* len, int cap);
    // The wait of a stop-type request, or nothing when it is not to be sent.
    std::optional<AnswerWait> StopWait();
    // Whether the device missed its last heartbeat, or let a request go
    // unanswered on any connection of the login and has neither said
    // anything nor answered a heartbeat since.
    bool MissedRequest() const;
    // The answer in buf (got bytes, header decoded) handed to the caller as
    // Request describes.
    static bool TakeAnswer(const uint8_t* buf, int got, const QVMX_MsgHead_t& answer, uint8_t cls, uint8_t sub,
                           uint8_t* type, uint8_t* data, int* len, int cap);
    static unsigned RecvMsgThread(void* context);
    void RecvMsgLoop();
    void StopRecvMsgThread();
};

// One request from its send to the end of its wait for its answer.
class CNMProtocolBase::CPendingRequest {
public:
    CPendingRequest(CNMProtocolBase& base, int s, COwedAnswers& owed, const RequestOf& req, const AnswerWait& wait,
                    std::unique_lock<CCritSec> guard = {});
    // Its caller no longer waits: an answer that comes now is a late one.
    ~CPendingRequest();
    CPendingRequest(const CPendingRequest&) = delete;
    CPendingRequest& operator=(const CPendingRequest&) = delete;

    // When the wait is over: the whole wait from the call on, cut short
    // for a quick request while the device is silent.
    uint64_t Deadline() const;
    // The last message read answered the command, but not this request.
    void NoteOther(const CCmdPairMap& pairs);

    std::unique_lock<CCritSec> m_guard;  // the connection's lock, when the request holds it itself
    const int m_sock;
    COwedAnswers& m_owed;
    const RequestOf m_req;
    const AnswerWait m_wait;
    const COwedAnswers::Asked m_asked;
    CAnswerReader m_reader;
    uint64_t m_ticket = 0;
    uint64_t m_sentMs = 0;
    bool m_bOtherAnswer = false;
};
