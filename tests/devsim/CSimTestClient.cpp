/*
 * Speaks the simulator's framed protocol over one loopback TCP connection. Outgoing messages are
 * encoded by CSimMessageCodec, framed and encrypted by the CSimCrypt built from the key, and
 * written whole by SendRaw. Every read goes through RecvRaw, which bounds the wait by a deadline;
 * Recv builds one encrypted message from it, RecvFrame one unencrypted media frame, and
 * RecvLogAnswer gathers a log search answer over several messages. A failed connect leaves m_fd at
 * -1, which Connected reports.
 */
#include "CSimTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "CByteReader.h"
#include "CSimMessageCodec.h"

using namespace devsim;

CSimTestClient::CSimTestClient(const std::string& key, uint16_t port) : m_crypt(key) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

CSimTestClient::~CSimTestClient() {
    if (m_fd >= 0) close(m_fd);
}

bool CSimTestClient::SendRaw(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; partial sends loop
        // until every byte is out.
        ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool CSimTestClient::Send(const SimMessage& msg) {
    return SendRaw(m_crypt.EncodeFrame(CSimMessageCodec::Encode(msg), FrameFault::None));
}

bool CSimTestClient::Request(uint16_t cmd, const std::string& user, const std::string& password,
                             const std::vector<uint8_t>& data, uint8_t channel, uint8_t flag) {
    SimMessage msg;
    msg.SetCmd(cmd);
    msg.strUserName = user;
    msg.strPassword = password;
    msg.byChannel = channel;
    msg.byFlag = flag;
    msg.data = data;
    return Send(msg);
}

std::vector<uint8_t> CSimTestClient::RecvRaw(size_t n, int timeoutMs) {
    std::vector<uint8_t> out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{m_fd, POLLIN, 0};
        int rc = poll(&fd, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        uint8_t buf[8192];
        // Asks for no more than is still missing, so bytes of the next frame stay in the socket
        // for the next call.
        ssize_t got = recv(m_fd, buf, std::min(sizeof(buf), n - out.size()), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

std::optional<SimMessage> CSimTestClient::Recv(int timeoutMs) {
    auto head = RecvRaw(CSimCrypt::kFrameHeadLen, timeoutMs);
    if (head.size() != CSimCrypt::kFrameHeadLen) return std::nullopt;
    CByteReader reader(head.data(), head.size());
    // The head is read as a 2-byte magic, then a 4-byte body length that counts the 4 bytes from
    // offset 6 plus the cipher; a body below 4 or above 64 KiB is refused before any more is read.
    if (reader.U16() != kFrameMagic) return std::nullopt;
    uint32_t body = reader.U32();
    if (body < 4 || body > 64 * 1024) return std::nullopt;
    auto cipher = RecvRaw(body - 4, timeoutMs);
    if (cipher.size() != body - 4) return std::nullopt;
    // DecodeBody gets the body as sent: head bytes from offset 6 on, then the cipher.
    std::vector<uint8_t> full(head.begin() + 6, head.end());
    full.insert(full.end(), cipher.begin(), cipher.end());
    auto plain = m_crypt.DecodeBody(full.data(), full.size());
    if (!plain) return std::nullopt;
    return CSimMessageCodec::Decode(*plain);
}

std::optional<CSimTestClient::Frame> CSimTestClient::RecvFrame(int timeoutMs) {
    auto head = RecvRaw(kFrameHeadLen, timeoutMs);
    // Media frames are not decrypted here: the header's dwPayloadLen says how many raw bytes
    // follow it.
    auto decoded = SimFrameHead::Decode(head.data(), head.size());
    if (!decoded) return std::nullopt;
    Frame frame{*decoded, RecvRaw(decoded->dwPayloadLen, timeoutMs)};
    if (frame.payload.size() != decoded->dwPayloadLen) return std::nullopt;
    return frame;
}

std::optional<CSimTestClient::LogAnswer> CSimTestClient::RecvLogAnswer(int timeoutMs) {
    // Each entry is 81 fixed bytes, a 4-byte text length at offset 81, then the text; an entry
    // with a 10-byte text takes 95 bytes of the packet.
    constexpr size_t kFixed = 81, kEntryHead = kFixed + 4;
    LogAnswer out;
    for (;;) {
        auto packet = Recv(timeoutMs);
        // A missing packet or a nonzero result fails the whole answer, even after earlier packets
        // were gathered.
        if (!packet || packet->dwResult != 0) return std::nullopt;
        const std::vector<uint8_t>& data = packet->data;
        out.packets.push_back(data.size());
        size_t at = 0;
        while (at + kEntryHead <= data.size()) {
            const uint32_t length = CByteReader(data.data() + at + kFixed, 4).U32();
            if (at + kEntryHead + length > data.size()) return std::nullopt;
            out.heads.emplace_back(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + kFixed));
            out.texts.emplace_back(reinterpret_cast<const char*>(data.data() + at + kEntryHead), length);
            at += kEntryHead + length;
        }
        // Leftover bytes too few for an entry head mean the packet did not hold whole entries.
        if (at != data.size()) return std::nullopt;
        // A nonzero byFlag marks the last packet; zero means more follow.
        if (packet->byFlag != 0) return out;
    }
}

bool CSimTestClient::WaitClosed(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{m_fd, POLLIN, 0};
        int rc = poll(&fd, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        uint8_t buf[4096];
        ssize_t got = recv(m_fd, buf, sizeof(buf), 0);
        // Data still arriving is read and dropped; only EOF or a receive error counts as closed.
        if (got <= 0) return true;
    }
}

void CSimTestClient::Abort() {
    if (m_fd < 0) return;
    // Linger on with a zero timeout makes close send RST rather than a normal FIN.
    linger off{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
    close(m_fd);
    m_fd = -1;
}
