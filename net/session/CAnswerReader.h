#pragma once
// The messages one request reads from its connection while it waits for
// its answer. Each is paired with the requests the connection still owes
// (the request's own among them once it is sent); a message that answers
// nothing asked (one the device sends unasked, or an answer that came too
// late) is skipped and counted, and the count is logged once, when the
// request ends.
//
// Used under the connection's lock, on the requesting thread only.
#include <array>
#include <cstdint>

#include "core/CTcpClient.h"
#include "core/QVMX_MsgHead.h"
#include "session/COwedAnswers.h"

class CAnswerReader {
public:
    enum class Got { Message, TimedOut, Failed };

    CAnswerReader(CTcpClient& tcp, int s, COwedAnswers& owed, uint8_t cls, uint8_t sub);
    ~CAnswerReader();
    CAnswerReader(const CAnswerReader&) = delete;
    CAnswerReader& operator=(const CAnswerReader&) = delete;

    // The next message, waiting until endMs (OrvTickMs) at most. Failed
    // (with the last error set) when the connection failed or sent what is
    // no message; TimedOut (nothing set) when nothing came in time.
    Got Next(uint64_t endMs);
    // Of the last message: the ticket of the owed request it settled (0:
    // none), its decoded head, and its bytes.
    uint64_t Settled() const { return m_settled; }
    const QVMX_MsgHead_t& Head() const { return m_head; }
    const uint8_t* Bytes() const { return m_buf.data(); }
    int Size() const { return m_got; }

private:
    CTcpClient& m_tcp;
    const int m_sock;
    COwedAnswers& m_owed;
    const uint8_t m_cls;
    const uint8_t m_sub;
    std::array<uint8_t, kMsgBufSize> m_buf{};  // answers may carry passwords: wiped at the end
    int m_got = 0;
    QVMX_MsgHead_t m_head{};
    uint64_t m_settled = 0;
    int m_unrequested = 0;
    uint16_t m_firstUnrequested = 0;
};
