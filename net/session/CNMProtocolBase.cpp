/*
 * Implements the session transport: checking and storing the login fields, building message
 * headers, and sending requests on the command and heartbeat connections and waiting for their
 * answers. OwedRequest builds a CPendingRequest, SendPending first reads any late answers that
 * earlier requests of the same command may still get, then sends and registers a ticket with
 * COwedAnswers, and AwaitPending reads until the reader settles on that ticket or the deadline
 * passes. m_bHeartFailed, m_bStopUnanswered and m_misses are shared across threads and decide how
 * long a stop-type or quick request waits, or whether it goes out at all. Closing always shuts a
 * socket down under m_closeLock first, which wakes its reader, and only then takes that socket's
 * own lock to close it.
 */
#include "session/CNMProtocolBase.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "CAutoLock.h"
#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"
#include "SysTime.h"

namespace {

using MsgBuffer = std::array<uint8_t, kMsgBufSize>;

// Request buffers carry the session's credentials: wipe them when done.
struct ScopedWipe {
    // A reference only: the ScopedWipe is declared after its buffer, so it is destroyed, and
    // wipes, before the buffer goes away on every return path.
    MsgBuffer& buf;
    ~ScopedWipe() { explicit_bzero(buf.data(), buf.size()); }
};

// Rejects null, empty, or text of size characters or more, so a terminator always fits: with size
// 20, a 19-character address passes and a 20-character one fails. The field is left untouched on
// failure and zero-padded on success.
bool CopyField(char* field, size_t size, const char* text) {
    if (text == nullptr || *text == '\0') return false;
    size_t n = std::strlen(text);
    if (n >= size) return false;
    std::memset(field, 0, size);
    std::memcpy(field, text, n);
    return true;
}

// shutdown, not close: a blocked reader wakes with an error while the descriptor stays valid for
// the thread still using it. Negative descriptors are ignored.
void ShutdownSocket(int s) {
    if (s >= 0) shutdown(s, SHUT_RDWR);
}

}  // namespace

CNMProtocolBase::CNMProtocolBase() = default;

// The sockets are closed first (which also stops the message thread), and the credentials are
// wiped afterwards.
CNMProtocolBase::~CNMProtocolBase() {
    Net_CloseAllSocket();
    explicit_bzero(m_szUserName, sizeof(m_szUserName));
    explicit_bzero(m_szPassword, sizeof(m_szPassword));
}

// The fields are filled into locals first, so the members change only when all four inputs pass.
// The password copy is wiped on both paths.
bool CNMProtocolBase::SetLoginInfo(const char* ip, uint16_t port, const char* user, const char* password) {
    char ipField[kIpLen];
    char userField[kCredLen];
    char passField[kCredLen];
    // Short-circuits at the first failure; the port is checked before any text.
    bool ok = port != 0 && CopyField(ipField, sizeof(ipField), ip) && CopyField(userField, sizeof(userField), user) &&
              CopyField(passField, sizeof(passField), password);
    if (ok) {
        std::memcpy(m_szDevIP, ipField, sizeof(ipField));
        m_wDevPort = port;
        std::memcpy(m_szUserName, userField, sizeof(userField));
        std::memcpy(m_szPassword, passField, sizeof(passField));
    }
    explicit_bzero(passField, sizeof(passField));
    if (!ok) SetLastError(NET_ERR_ILLEGAL_PARAM);
    return ok;
}

void CNMProtocolBase::BuildMsgHead(QVMX_MsgHead_t* head, uint8_t channel, uint8_t cls, uint8_t sub,
                                   uint8_t flag) const {
    // A null head is ignored without setting an error.
    if (head == nullptr) return;
    head->byZero = 0;
    head->byHeadLen = static_cast<uint8_t>(kMsgHeadLen);
    head->byChannel = channel;
    head->byClass = cls;
    head->bySubCmd = sub;
    head->byFlag = flag;
    // Every header carries the session's user name and password, which is why request buffers and
    // headers are wiped after use.
    std::memcpy(head->szUserName, m_szUserName, sizeof(head->szUserName));
    std::memcpy(head->szPassword, m_szPassword, sizeof(head->szPassword));
}

// Any result other than 0 is stored as the last error unchanged.
bool CNMProtocolBase::CheckResult(uint32_t result) {
    if (result == 0) return true;
    SetLastError(result);
    return false;
}

bool CNMProtocolBase::SendRequest(int s, uint8_t cls, uint8_t sub, uint8_t channel, uint8_t type, const uint8_t* data,
                                  int len, uint8_t flag) {
    // No socket returns false without an error code, as the header states. A negative len is
    // treated as no data.
    if (s < 0) return false;
    if (len > static_cast<int>(kMsgMaxData)) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    MsgBuffer buf{};
    ScopedWipe wipe{buf};
    QVMX_MsgHead_t head{};
    BuildMsgHead(&head, channel, cls, sub, flag);
    // The type byte precedes the data and is counted in wDataLen: for len 10, wDataLen is 11 and
    // the bytes sent are kMsgHeadLen + 11.
    if (data != nullptr && len >= 1) {
        buf[kMsgTypeOffset] = type;
        std::memcpy(buf.data() + kMsgDataOffset, data, static_cast<size_t>(len));
        head.wDataLen = static_cast<int16_t>(len + 1);
    }
    EncodeMsgHead(head, buf.data());
    // The head holds the credentials; buf is wiped by ScopedWipe.
    explicit_bzero(&head, sizeof(head));
    int total = static_cast<int>(kMsgHeadLen) + (data != nullptr && len >= 1 ? len + 1 : 0);
    return TcpSend(s, buf.data(), total, true);
}

bool CNMProtocolBase::TakeAnswer(const uint8_t* buf, int got, const QVMX_MsgHead_t& answer, uint8_t cls, uint8_t sub,
                                 uint8_t* type, uint8_t* data, int* len, int cap) {
    // The device's result is checked before the data length, so a refused request reports the
    // device's code.
    if (!CheckResult(answer.dwResult)) return false;
    int dataLen = MsgDataLength(answer, static_cast<size_t>(got));
    if (dataLen < 0) {
        g_DebugLog.Trace("[ERROR]Request(0x%02X%02X) answer with wDataLen %d\n", cls, sub, answer.wDataLen);
        SetLastError(NET_ERR_PACKET_SIZE);
        return false;
    }
    // For example, dataLen 300 with cap 256 copies 256 bytes and reports 256; a negative cap
    // yields 0. *type is set only when data is copied.
    dataLen = std::min(dataLen, std::max(cap, 0));
    if (len != nullptr) *len = dataLen;
    if (dataLen >= 1 && data != nullptr) {
        std::memcpy(data, buf + kMsgDataOffset, static_cast<size_t>(dataLen));
        if (type != nullptr) *type = buf[kMsgTypeOffset];
    }
    return true;
}

bool CNMProtocolBase::Request(int s, uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* type, uint8_t* data, int* len,
                              uint8_t flag, uint32_t timeoutMs, int cap) {
    // A connection of its own owes nothing, but what the device misses or
    // answers there counts for its login.
    COwedAnswers none(*this, &m_misses);
    return OwedRequest(s, none, RequestOf{cls, sub, channel, flag}, type, data, len, AnswerWait::Whole(timeoutMs), cap);
}

CNMProtocolBase::CPendingRequest::CPendingRequest(CNMProtocolBase& base, int s, COwedAnswers& owed,
                                                  const RequestOf& req, const AnswerWait& wait,
                                                  std::unique_lock<CCritSec> guard)
    : m_guard(std::move(guard)),
      m_sock(s),
      m_owed(owed),
      m_req(req),
      m_wait(wait),
      m_asked{req.cls, req.sub, req.channel, OrvTickMs() + wait.dwWaitMs, wait.bBestEffort},
      m_reader(base, s, owed, req.cls, req.sub) {}

CNMProtocolBase::CPendingRequest::~CPendingRequest() {
    // A ticket of 0 means the request was never sent. Otherwise Release marks any answer that
    // comes later as late.
    if (m_ticket != 0) m_owed.Release(m_ticket);
}

uint64_t CNMProtocolBase::CPendingRequest::Deadline() const {
    // For a quick request while the device is silent, the deadline is the earlier of the due time
    // and silence start plus the wait: due 5000, silent since 1000, wait 2000 gives 3000.
    const auto silent = m_owed.SilentSince();
    return m_wait.bQuick && silent ? std::min(m_asked.dueMs, *silent + m_wait.dwWaitMs) : m_asked.dueMs;
}

void CNMProtocolBase::CPendingRequest::NoteOther(const CCmdPairMap& pairs) {
    const QVMX_MsgHead_t& head = m_reader.Head();
    // The flag is sticky. Only a successful answer (result 0) that the pair map matches to this
    // request's command counts.
    m_bOtherAnswer = m_bOtherAnswer || (head.dwResult == 0 && pairs.IsAnswer(m_req.cls, m_req.sub, head.byClass,
                                                                             head.bySubCmd));
}

// The request waits its whole wait for its own answer, whatever else the
// device sends meanwhile. A quick request waits less while the device is
// silent (see QuickCmdRequest); anything read from it gives the request
// its whole wait again.
bool CNMProtocolBase::OwedRequest(int s, COwedAnswers& owed, const RequestOf& req, uint8_t* type, uint8_t* data,
                                  int* len, const AnswerWait& wait, int cap) {
    CPendingRequest pending(*this, s, owed, req, wait);
    // Data is sent only when both len and data are given and *len is positive.
    const int sendLen = len != nullptr && data != nullptr && *len > 0 ? *len : 0;
    if (!SendPending(pending, type != nullptr ? *type : 0, data, sendLen, true)) return false;
    return AwaitPending(pending, type, data, len, cap);
}

bool CNMProtocolBase::SendPending(CPendingRequest& pending, uint8_t type, const uint8_t* data, int len,
                                  bool awaitEarlier) {
    if (pending.m_sock < 0) return FailWith(NET_ERR_SOCKET_EXCEPTION);
    // Late answers that an earlier request of the command may still get
    // come first; the request goes out at its deadline in any case.
    while (awaitEarlier) {
        // WaitsFor gives the time until which earlier requests may still be answered, or nothing.
        // A time-out before the deadline loops to ask again, and reaching the deadline sends the
        // request anyway.
        const auto until = pending.m_owed.WaitsFor(pending.m_asked, OrvTickMs());
        if (!until) break;
        const CAnswerReader::Got got = pending.m_reader.Next(std::min(*until, pending.Deadline()));
        if (got == CAnswerReader::Got::Failed) return false;
        if (got == CAnswerReader::Got::TimedOut && OrvTickMs() >= pending.Deadline()) break;
        if (got == CAnswerReader::Got::Message) pending.NoteOther(*this);
    }
    const RequestOf& req = pending.m_req;
    // The send time is recorded before sending; it dates the ticket and, for a stop-type request,
    // the start of silence.
    pending.m_sentMs = OrvTickMs();
    if (!SendRequest(pending.m_sock, req.cls, req.sub, req.channel, type, data, len, req.flag)) return false;
    pending.m_ticket = pending.m_owed.Sent(pending.m_asked, pending.m_sentMs);
    return true;
}

bool CNMProtocolBase::AwaitPending(CPendingRequest& pending, uint8_t* type, uint8_t* data, int* len, int cap) {
    CAnswerReader& reader = pending.m_reader;
    for (;;) {
        const CAnswerReader::Got got = reader.Next(pending.Deadline());
        if (got == CAnswerReader::Got::Failed) return false;
        if (got == CAnswerReader::Got::TimedOut) break;
        // Settled is the ticket the message just read answered. Only this request's own ticket
        // ends the wait; anything else is only noted.
        if (reader.Settled() == pending.m_ticket)
            return TakeAnswer(reader.Bytes(), reader.Size(), reader.Head(), pending.m_req.cls, pending.m_req.sub, type,
                              data, len, cap);
        pending.NoteOther(*this);
    }
    // For the heartbeat (bAnyAnswer), another answer of the command during the wait counts as
    // success, with no data.
    if (pending.m_wait.bAnyAnswer && pending.m_bOtherAnswer) {
        if (len != nullptr) *len = 0;
        return true;
    }
    // bStop additionally marks the device silent from the send time, which shortens later quick
    // and stop-type waits.
    pending.m_owed.Unanswered(pending.m_ticket);
    if (pending.m_wait.bStop) pending.m_owed.StopUnanswered(pending.m_sentMs);
    return FailWith(NET_ERR_RECV_TIMEOUT);
}

bool CNMProtocolBase::HeartRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint32_t timeoutMs) {
    // The heart lock is held through send and wait, so SetHeartSocket and closing wait for the
    // request to end.
    CAutoLock guard(m_heartLock);
    int len = 0;
    AnswerWait wait = AnswerWait::Whole(timeoutMs);
    wait.bAnyAnswer = true;
    return OwedRequest(m_sockHeart, m_heartOwed, RequestOf{cls, sub, channel, 0}, nullptr, nullptr, &len, wait,
                       static_cast<int>(kMsgMaxData));
}

bool CNMProtocolBase::CmdRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint32_t timeoutMs) {
    CAutoLock guard(m_cmdLock);
    int len = 0;
    return OwedRequest(m_sockCmd, m_cmdOwed, RequestOf{cls, sub, channel, 0}, nullptr, nullptr, &len,
                       AnswerWait::Whole(timeoutMs), static_cast<int>(kMsgMaxData));
}

bool CNMProtocolBase::CmdRequestData(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* type, uint8_t* data, int* len,
                                     uint32_t timeoutMs, int cap) {
    CAutoLock guard(m_cmdLock);
    return OwedRequest(m_sockCmd, m_cmdOwed, RequestOf{cls, sub, channel, 0}, type, data, len,
                       AnswerWait::Whole(timeoutMs), cap);
}

bool CNMProtocolBase::QuickCmdRequest(uint8_t cls, uint8_t sub, uint8_t channel, const uint8_t* data, int len,
                                      uint32_t waitMs, bool bestEffort) {
    // The payload is copied into a full-size local buffer because OwedRequest writes the answer
    // back into data; that answer is discarded.
    std::array<uint8_t, kMsgMaxData> request{};
    if (len < 0 || len > static_cast<int>(request.size())) return FailWith(NET_ERR_ILLEGAL_PARAM);
    if (len > 0 && data != nullptr) std::memcpy(request.data(), data, static_cast<size_t>(len));
    // A silent device gets no wait: only what has already arrived is read.
    AnswerWait wait;
    // Zero wait: only what has already arrived is read.
    wait.dwWaitMs = m_bHeartFailed && m_bStopUnanswered ? 0 : waitMs;
    wait.bQuick = true;
    wait.bStop = !bestEffort;
    wait.bBestEffort = bestEffort;
    uint8_t type = 0;
    CAutoLock guard(m_cmdLock);
    return OwedRequest(m_sockCmd, m_cmdOwed, RequestOf{cls, sub, channel, 0}, &type, request.data(), &len, wait,
                       static_cast<int>(request.size()));
}

bool CNMProtocolBase::CmdRequestUnawaited(uint8_t cls, uint8_t sub, uint8_t channel, const uint8_t* data, int len,
                                          uint32_t answerMs) {
    AnswerWait wait;
    wait.dwWaitMs = answerMs;
    wait.bBestEffort = true;
    CAutoLock guard(m_cmdLock);
    // awaitEarlier is false, so the request goes out at once. The pending request is destroyed on
    // return, which releases its ticket and makes any later answer a late one.
    CPendingRequest pending(*this, m_sockCmd, m_cmdOwed, RequestOf{cls, sub, channel, 0}, wait);
    return SendPending(pending, 0, data, len, false);
}

bool CNMProtocolBase::MissedRequest() const { return m_bHeartFailed.load() || m_misses.Missing(); }

// Three outcomes: nothing (not sent) after the heartbeat failed and a stop went unanswered; zero
// wait when a request was missed; otherwise the whole kRequestTimeoutMs.
std::optional<CNMProtocolBase::AnswerWait> CNMProtocolBase::StopWait() {
    const bool heartFailed = m_bHeartFailed.load();
    if (heartFailed && m_bStopUnanswered.load()) return std::nullopt;
    AnswerWait wait;  // none: only what has come is read
    if (!MissedRequest()) wait = AnswerWait::Whole(kRequestTimeoutMs);
    wait.bHeartFailed = heartFailed;
    return wait;
}

CNMProtocolBase::PendingRequest CNMProtocolBase::SendStopRequest(uint8_t cls, uint8_t sub, uint8_t channel,
                                                                 const uint8_t* data, int len) {
    // The lock is moved into the pending request, so the command connection stays held until
    // AwaitRequest destroys it. Every early return releases the lock with it.
    std::unique_lock<CCritSec> guard(m_cmdLock);
    const std::optional<AnswerWait> wait = StopWait();
    if (!wait) {
        SetLastError(NET_ERR_RECV_TIMEOUT);
        return nullptr;
    }
    auto pending = std::make_unique<CPendingRequest>(*this, m_sockCmd, m_cmdOwed, RequestOf{cls, sub, channel, 0},
                                                     *wait, std::move(guard));
    if (!SendPending(*pending, 0, data, len, true)) return nullptr;
    return pending;
}

bool CNMProtocolBase::AwaitRequest(PendingRequest pending, uint8_t* data, int* len) {
    if (!pending) return false;
    uint8_t type = 0;
    const bool ok = AwaitPending(*pending, &type, data, len, static_cast<int>(kMsgMaxData));
    // Only a stop request sent after the heartbeat failed can block later ones;
    // NoteHeartbeat(true) clears this.
    if (!ok && pending->m_wait.bHeartFailed) m_bStopUnanswered = true;
    return ok;
}

bool CNMProtocolBase::StopRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* data, int* len) {
    const int sendLen = len != nullptr && data != nullptr && *len > 0 ? *len : 0;
    // One buffer serves both as the data sent and as the answer received.
    return AwaitRequest(SendStopRequest(cls, sub, channel, data, sendLen), data, len);
}

void CNMProtocolBase::NoteHeartbeat(bool answered) {
    // A failure only sets the flag. An answer also lifts the stop block and counts as a sign of
    // life for m_misses.
    m_bHeartFailed = !answered;
    if (!answered) return;
    m_bStopUnanswered = false;
    m_misses.Heard();
}

int CNMProtocolBase::ConnectRequest(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t* type, uint8_t* data, int* len,
                                    uint8_t flag, uint32_t timeoutMs) {
    int s = Connect(m_szDevIP, m_wDevPort);
    if (s < 0) return -1;
    // On failure the new socket is closed here, so the caller never gets a half-used connection.
    if (!Request(s, cls, sub, channel, type, data, len, flag, timeoutMs)) {
        CloseSocket(&s);
        return -1;
    }
    return s;
}

int CNMProtocolBase::ConnectSend(uint8_t cls, uint8_t sub, uint8_t channel, uint8_t type, const uint8_t* data,
                                 int len) {
    int s = Connect(m_szDevIP, m_wDevPort);
    if (s < 0) return -1;
    if (!SendRequest(s, cls, sub, channel, type, data, len, 0)) {
        CloseSocket(&s);
        return -1;
    }
    return s;
}

bool CNMProtocolBase::RecvPacket(int s, uint8_t* out, int* len, uint8_t* lastFlag, bool* arrived, uint32_t* result) {
    if (arrived != nullptr) *arrived = false;
    // arrived is reset before any check, so false with arrived false means nothing was read.
    if (s < 0 || out == nullptr || len == nullptr || *len < 1) return false;
    MsgBuffer buf{};
    int got = TcpRecv(s, buf.data(), static_cast<int>(buf.size()), kPacketTimeoutMs, true, true);
    if (got < 1) return false;
    if (arrived != nullptr) *arrived = true;
    // Any message counts as a sign of life, even one without data.
    m_misses.Heard();
    QVMX_MsgHead_t head{};
    DecodeMsgHead(buf.data(), static_cast<size_t>(got), &head);
    if (result != nullptr) *result = head.dwResult;
    if (head.wDataLen < 1) return false;
    int dataLen = std::min(MsgDataLength(head, static_cast<size_t>(got)), *len);
    if (dataLen > 0) std::memcpy(out, buf.data() + kMsgDataOffset, static_cast<size_t>(dataLen));
    *len = dataLen;
    if (lastFlag != nullptr) *lastFlag = head.byFlag;
    return true;
}

bool CNMProtocolBase::AcceptFirstPacket(uint32_t result, size_t dataLen) {
    // It is a refusal only when the result is nonzero and no data came; data with a nonzero result
    // is still accepted.
    if (result == 0 || dataLen != 0) return true;
    g_DebugLog.Trace("[WARN]search refused by the device with result %u\n", static_cast<unsigned>(result));
    return CheckResult(result);
}

bool CNMProtocolBase::RecvPackets(int s, uint8_t* out, int total) {
    if (s < 0 || out == nullptr || total < 1) return false;
    std::array<uint8_t, kMsgMaxData> packet{};
    int have = 0;
    // Ends on the byte count alone, whatever the last-packet flag says: for total 1000, packets of
    // 600 and 600 contribute 600 and then 400.
    while (have < total) {
        int len = static_cast<int>(packet.size());
        uint8_t last = 0;
        if (!RecvPacket(s, packet.data(), &len, &last)) return false;
        int take = std::min(len, total - have);
        std::memcpy(out + have, packet.data(), static_cast<size_t>(take));
        have += take;
    }
    return true;
}

void CNMProtocolBase::SetHeartSocket(int s) {
    // Shutdown first makes a heartbeat request blocked on the old socket fail and release
    // m_heartLock; only then can the lock be taken to close it. Owed answers of the old connection
    // are cleared with it.
    std::lock_guard<std::mutex> closing(m_closeLock);
    ShutdownSocket(m_sockHeart);
    CAutoLock guard(m_heartLock);
    CloseSocket(&m_sockHeart);
    m_sockHeart = s;
    m_heartOwed.Clear();
}

void CNMProtocolBase::SetCmdSocket(int s) {
    std::lock_guard<std::mutex> closing(m_closeLock);
    ShutdownSocket(m_sockCmd);
    CAutoLock guard(m_cmdLock);
    CloseSocket(&m_sockCmd);
    m_sockCmd = s;
    m_cmdOwed.Clear();
}

void CNMProtocolBase::SetMsgHandler(MsgHandler handler, void* user) {
    m_pfnMsgHandler = handler;
    m_pMsgUser = user;
}

void CNMProtocolBase::StopRecvMsgThread() {
    // The run flag is cleared before shutdown, so the woken loop sees it and exits instead of
    // retrying.
    m_bRecvMsgRun = false;
    ShutdownSocket(m_sockRecvMsg);
    m_RecvMsgThread.WaitForExit(300, "[WARN]RecvMsgThread() return false\n");
}

bool CNMProtocolBase::StartRecvMsg(int s) {
    std::lock_guard<std::mutex> closing(m_closeLock);
    // The old thread is stopped before its socket is replaced. The socket is assigned before the
    // start because the loop reads m_sockRecvMsg once on entry.
    StopRecvMsgThread();
    CloseSocket(&m_sockRecvMsg);
    m_sockRecvMsg = s;
    m_bRecvMsgRun = true;
    if (!m_RecvMsgThread.StartThread(&CNMProtocolBase::RecvMsgThread, this)) {
        m_bRecvMsgRun = false;
        return false;
    }
    return true;
}

void CNMProtocolBase::Net_CloseAllSocket() {
    std::lock_guard<std::mutex> closing(m_closeLock);
    g_DebugLog.Trace("[TIP]Net_CloseAllSocket()\n");
    // Wake every reader first; a request in progress then fails at once and
    // releases its lock, and the message thread leaves its loop.
    ShutdownSocket(m_sockHeart);
    ShutdownSocket(m_sockCmd);
    StopRecvMsgThread();
    // If the thread did not exit in time, its socket is left open rather than closed under a
    // running reader.
    if (!m_RecvMsgThread.IsThreadRunning()) CloseSocket(&m_sockRecvMsg);
    {
        CAutoLock guard(m_heartLock);
        CloseSocket(&m_sockHeart);
        m_heartOwed.Clear();
    }
    // The heartbeat connection is closed before the command one, each under its own lock and never
    // both at once.
    CAutoLock guard(m_cmdLock);
    CloseSocket(&m_sockCmd);
    m_cmdOwed.Clear();
}

unsigned CNMProtocolBase::RecvMsgThread(void* context) {
    if (context == nullptr) return 0;
    // Returns 0 only for a null context, otherwise 1 once the loop ends.
    static_cast<CNMProtocolBase*>(context)->RecvMsgLoop();
    return 1;
}

void CNMProtocolBase::RecvMsgLoop() {
    g_DebugLog.Trace("[TIP]RecvMsgThread entry\n");
    // Read once; a later change of m_sockRecvMsg does not affect this loop.
    const int s = m_sockRecvMsg;
    if (s < 0) {
        g_DebugLog.Trace("[ERROR]m_sockRecvMsg is 0\n");
        return;
    }
    MsgBuffer buf{};
    while (m_bRecvMsgRun) {
        buf.fill(0);
        int got = TcpRecv(s, buf.data(), static_cast<int>(buf.size()), kHeartTimeoutMs, true, false);
        // Nothing within the wait: sleep briefly and check the run flag again. A negative result
        // (error or shutdown) ends the loop.
        if (got == 0) {
            MySleep(1);
            continue;
        }
        if (got < 0) break;
        if (m_pfnMsgHandler != nullptr) m_pfnMsgHandler(buf.data(), got, m_pMsgUser);
    }
    g_DebugLog.Trace("[TIP]RecvMsgThread exit\n");
}
