/*
 * Collects one framed, encrypted answer from the front of a byte stream and checks it. Feed first
 * gathers the fixed-length head and checks its magic and body length, then gathers the body over
 * as many calls as it takes. Once the frame is whole, Open decrypts it, decodes the message head
 * and keeps the result if the command matches.
 */
#include "stream/CStartAnswer.h"

#include <algorithm>
#include <array>

#include "CByteReader.h"
#include "core/QVMX_MsgHead.h"

namespace {
constexpr size_t kHeadLen = static_cast<size_t>(CCryptSocket::kRecvHeadLen);
// The longest frame a protocol message makes: its body is the plain length
// and the message padded to whole 16-byte blocks.
constexpr size_t kMaxBody = 4 + (kMsgBufSize + 15) / 16 * 16;
}  // namespace

CStartAnswer::CStartAnswer(std::unique_ptr<CCryptSocket> crypt, uint8_t cls, uint8_t sub)
    : m_crypt(std::move(crypt)), m_byClass(cls), m_bySub(sub) {}

CStartAnswer::Step CStartAnswer::Feed(const uint8_t* data, size_t len, size_t* used) {
    *used = 0;
    if (m_frameLen == 0) {
        const size_t take = std::min(kHeadLen - m_frame.size(), len);
        m_frame.insert(m_frame.end(), data, data + take);
        *used = take;
        if (m_frame.size() < kHeadLen) return Step::More;
        CByteReader r(m_frame.data(), kHeadLen);
        const uint16_t magic = r.U16();
        const uint32_t bodyLen = r.U32();
        // A body under 20 bytes cannot hold the 4-byte plain length and one 16-byte block. A bad
        // head ends the reading with None, and the head bytes taken so far stay in m_frame.
        if (magic != CCryptSocket::kMagic || bodyLen < 4 + 16 || bodyLen > kMaxBody) return Step::None;
        m_frameLen = kHeadLen + bodyLen;
    }
    const size_t take = std::min(m_frameLen - m_frame.size(), len - *used);
    m_frame.insert(m_frame.end(), data + *used, data + *used + take);
    *used += take;
    // Bytes beyond the frame's end are left unused for the caller; Open runs only on the call that
    // completes the frame.
    return m_frame.size() < m_frameLen ? Step::More : Open();
}

CStartAnswer::Step CStartAnswer::Open() {
    std::array<uint8_t, kMsgBufSize> plain{};
    const int got = m_crypt ? m_crypt->OpenBody(m_frame.data() + kHeadLen, static_cast<uint32_t>(m_frameLen - kHeadLen),
                                                plain.data(), static_cast<int>(plain.size()))
                            : 0;
    QVMX_MsgHead_t head{};
    if (got <= 0 || !DecodeMsgHead(plain.data(), static_cast<size_t>(got), &head)) return Step::None;
    // The answer's subcommand is the request's plus one, wrapped to eight bits: a request sub of
    // 255 matches an answer sub of 0.
    if (head.byClass != m_byClass || head.bySubCmd != static_cast<uint8_t>(m_bySub + 1)) return Step::None;
    m_dwResult = head.dwResult;
    return Step::Answered;
}
