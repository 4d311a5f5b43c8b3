/*
 * Reads one message at a time from a request's socket, waiting no longer than the request's end.
 * Each message is paired with the connection's owed requests, and one that settles none is
 * counted. The destructor logs that count once.
 */
#include "session/CAnswerReader.h"

#include <poll.h>

#include <cstring>

#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"
#include "SysTime.h"
#include "WaitBounds.h"

namespace {
// The wait for the rest of a message whose first bytes have come.
constexpr uint32_t kMessageRestMs = WaitBounds::Ms(WaitBounds::kMessageRest);
}  // namespace

CAnswerReader::CAnswerReader(CTcpClient& tcp, int s, COwedAnswers& owed, uint8_t cls, uint8_t sub)
    : m_tcp(tcp), m_sock(s), m_owed(owed), m_cls(cls), m_sub(sub) {}

CAnswerReader::~CAnswerReader() {
    explicit_bzero(m_buf.data(), m_buf.size());
    if (m_unrequested == 0) return;
    g_DebugLog.Trace("[WARN]Request(0x%02X%02X): skipped %d message(s) answering nothing asked, the first 0x%04X\n",
                     m_cls, m_sub, m_unrequested, m_firstUnrequested);
}

CAnswerReader::Got CAnswerReader::Next(uint64_t endMs) {
    const uint64_t now = OrvTickMs();
    // A deadline already past polls with 0, so a message already waiting is still read; for
    // example, endMs 1000 at now 1200 waits 0 ms.
    const int ready = CTcpClient::Poll(m_sock, POLLIN, endMs > now ? static_cast<int>(endMs - now) : 0);
    if (ready == 0) return Got::TimedOut;
    if (ready < 0) {
        SetLastError(NET_ERR_SOCKET_EXCEPTION);
        return Got::Failed;
    }
    // A message without data must never show the previous one's bytes.
    m_buf.fill(0);
    m_head = QVMX_MsgHead_t{};
    m_settled = 0;
    m_got = m_tcp.TcpRecv(m_sock, m_buf.data(), static_cast<int>(m_buf.size()), kMessageRestMs, true, true);
    if (m_got < 1) return Got::Failed;
    // Any bytes at all count as a sign of life, even ones that settle nothing.
    m_owed.Heard();
    if (DecodeMsgHead(m_buf.data(), static_cast<size_t>(m_got), &m_head))
        m_settled = m_owed.Settle(m_head, OrvTickMs());
    // Only the first unrequested message's class and sub-command are kept; a head that failed to
    // decode leaves both 0.
    if (m_settled == 0 && m_unrequested++ == 0)
        m_firstUnrequested = static_cast<uint16_t>(m_head.byClass << 8 | m_head.bySubCmd);
    return Got::Message;
}
