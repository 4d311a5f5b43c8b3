/*
 * Wraps one message in the device protocol's encrypted frame and takes it off again. Send pads the
 * message to whole 16-byte blocks, encrypts each block on its own with the device key and writes
 * the frame until the socket has taken it all. Recv reads the 6-byte head, checks the magic and
 * body length against the caller's capacity, reads the body into m_frame and hands it to OpenBody,
 * which decrypts a copy and returns the plain length. Both key schedules are set up by the
 * constructor, and the destructor wipes them together with m_frame.
 */
#include "core/CCryptSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "SysTime.h"

// A DeviceKey_t is always 16 bytes, so both schedules are accepted here.
CCryptSocket::CCryptSocket(const DeviceKey_t& key) {
    AesSetEncryptKey(key.data(), static_cast<uint32_t>(key.size()), &m_encKey);
    AesSetDecryptKey(key.data(), static_cast<uint32_t>(key.size()), &m_decKey);
}

CCryptSocket::~CCryptSocket() {
    explicit_bzero(&m_encKey, sizeof(m_encKey));
    explicit_bzero(&m_decKey, sizeof(m_decKey));
    if (!m_frame.empty()) explicit_bzero(m_frame.data(), m_frame.size());
}

std::vector<uint8_t> CCryptSocket::BuildFrame(const uint8_t* data, int len) {
    std::vector<uint8_t> frame;
    if (data == nullptr || len < 1) return frame;
    const auto plain = static_cast<uint32_t>(len);
    // Rounds up to whole blocks: len 20 gives padded 32, a body length of 36 and a 42-byte frame.
    const uint32_t padded = (plain + 15) / 16 * 16;
    frame.reserve(kFrameHeadLen + padded);
    CByteWriter w(frame);
    w.U16(kMagic);
    // The body length counts the 4-byte plain-length field as well as the cipher text.
    w.U32(padded + 4);
    w.U32(plain);
    // The resize zero-fills the padding after the message, so every padded frame is encrypted over
    // the same zero fill.
    frame.resize(kFrameHeadLen + padded, 0);
    std::memcpy(frame.data() + kFrameHeadLen, data, plain);
    // Each block is encrypted with no chaining, in place in the frame.
    for (uint32_t off = 0; off < padded; off += 16) {
        uint8_t* block = frame.data() + kFrameHeadLen + off;
        AesEncryptBlock(block, block, &m_encKey);
    }
    return frame;
}

int CCryptSocket::Send(int s, const uint8_t* data, int len, int flags) {
    if (data == nullptr || len < 1 || s < 0) return 0;
    std::vector<uint8_t> frame = BuildFrame(data, len);
    size_t sent = 0;
    // send may take part of the frame; the loop goes on from where it stopped and restarts on
    // EINTR, and MSG_NOSIGNAL stops a closed peer from raising SIGPIPE.
    while (sent < frame.size()) {
        ssize_t n = send(s, frame.data() + sent, frame.size() - sent, flags | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return static_cast<int>(n);
        sent += static_cast<size_t>(n);
    }
    // Reports the caller's length, not the larger frame size.
    return len;
}

int CCryptSocket::ReadFull(int s, uint8_t* out, int n, int flags) {
    int have = 0;
    while (have < n) {
        pollfd pfd{s, POLLIN, 0};
        // The wait applies to each part, so a frame that trickles in may take longer than
        // kPartWaitMs in all.
        int ready = poll(&pfd, 1, static_cast<int>(OrvScaledMs(kPartWaitMs)));
        if (ready < 0 && errno == EINTR) continue;
        // poll 0 (time-out) returns 0; a poll failure returns its negative result.
        if (ready <= 0) return ready;
        ssize_t got = recv(s, out + have, static_cast<size_t>(n - have), flags);
        if (got < 0 && errno == EINTR) continue;
        // A peer that closed the connection can send nothing more: report it
        // as a failure, so that no reader spins on it.
        if (got <= 0) return -1;
        have += static_cast<int>(got);
    }
    return have;
}

int CCryptSocket::Recv(int s, uint8_t* buf, int cap, int flags) {
    if (buf == nullptr || cap < 1 || s < 0) return 0;
    // The head holds only the magic and body length; the plain length is read later from the body
    // by OpenBody.
    uint8_t head[kRecvHeadLen] = {};
    int got = ReadFull(s, head, kRecvHeadLen, flags);
    if (got <= 0) return got;
    CByteReader r(head, sizeof(head));
    uint16_t magic = r.U16();
    uint32_t bodyLen = r.U32();
    if (magic != kMagic || bodyLen < 1) return 0;
    // The frame buffer holds cap plain bytes and the frame around them.
    if (bodyLen > static_cast<uint32_t>(cap) + 20) return 0;
    // Kept in the member so the destructor can wipe the received cipher text.
    m_frame.assign(bodyLen, 0);
    got = ReadFull(s, m_frame.data(), static_cast<int>(bodyLen), flags);
    if (got <= 0) return got;
    return OpenBody(m_frame.data(), bodyLen, buf, cap);
}

// Example: bodyLen 36 gives 32 bytes of cipher text, and a plain length from 1 to 32 that also
// fits cap is accepted.
int CCryptSocket::OpenBody(const uint8_t* body, uint32_t bodyLen, uint8_t* buf, int cap) {
    if (body == nullptr || buf == nullptr || cap < 1 || bodyLen < 4) return 0;
    CByteReader r(body, bodyLen);
    uint32_t plain = r.U32();
    const uint32_t cipherLen = bodyLen - 4;
    if (cipherLen % 16 != 0 || plain == 0 || plain > cipherLen || plain > static_cast<uint32_t>(cap)) return 0;
    // Decrypts a copy, so the caller's body is left as received and only plain bytes reach buf.
    std::vector<uint8_t> clear(body + 4, body + bodyLen);
    for (uint32_t off = 0; off < cipherLen; off += 16) AesDecryptBlock(&clear[off], &clear[off], &m_decKey);
    std::memcpy(buf, clear.data(), plain);
    // The decrypted padding and message are wiped from the copy before it is freed.
    explicit_bzero(clear.data(), clear.size());
    return static_cast<int>(plain);
}
