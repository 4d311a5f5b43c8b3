#pragma once
// Helpers of the video-on-demand tests: free UDP ports, a sender of
// transport streams in datagrams from a chosen local address, and the
// openssl encryption of key-frame payloads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "DecoderTestMedia.h"
#include "NetTestUtil.h"

namespace vodtest {

// A UDP port that was free a moment ago.
inline uint16_t FreeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(addr);
    (void)!bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    (void)!getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size);
    close(s);
    return ntohs(addr.sin_port);
}

// A datagram socket bound to the local address `from` that sends
// transport stream bytes to `to`:port in datagrams of seven packets (a
// multicast group goes out on lo).
class TsSender {
public:
    TsSender(const std::string& to, uint16_t port, const std::string& from = "127.0.0.1")
        : m_sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        m_ok = m_sock >= 0 && bind(m_sock, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
        setsockopt(m_sock, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof(local.sin_addr));
        m_dest.sin_family = AF_INET;
        m_dest.sin_port = htons(port);
        m_ok = m_ok && inet_pton(AF_INET, to.c_str(), &m_dest.sin_addr) == 1;
    }
    ~TsSender() {
        if (m_sock >= 0) close(m_sock);
    }
    TsSender(const TsSender&) = delete;
    TsSender& operator=(const TsSender&) = delete;

    // pauseEvery: datagrams between two pauses of a millisecond; 0: none.
    bool Send(const uint8_t* data, size_t len, size_t pauseEvery = 0) {
        for (size_t at = 0; m_ok && at < len; at += kDatagram) {
            const size_t n = std::min(kDatagram, len - at);
            m_ok = sendto(m_sock, data + at, n, 0, reinterpret_cast<sockaddr*>(&m_dest), sizeof(m_dest)) ==
                   static_cast<ssize_t>(n);
            if (pauseEvery != 0 && ++m_sent % pauseEvery == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_ok;
    }

private:
    static constexpr size_t kDatagram = 7 * 188;
    int m_sock = -1;
    bool m_ok = false;
    sockaddr_in m_dest{};
    size_t m_sent = 0;
};

// Sends bytes in datagrams of seven packets, a little apart, from the
// local address `from` to `to`:port (a multicast group goes out on lo).
inline bool SendTs(const std::vector<uint8_t>& ts, const std::string& to, uint16_t port,
                   const std::string& from = "127.0.0.1") {
    TsSender sender(to, port, from);
    return sender.Send(ts.data(), ts.size(), 8);
}

// The key as openssl takes it: hex of the 16 ASCII digits.
inline std::string KeyHex() {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : nettest::kKeyText) {
        hex += digits[static_cast<uint8_t>(c) >> 4];
        hex += digits[static_cast<uint8_t>(c) & 0xF];
    }
    return hex;
}

// Encrypts whole 16-byte blocks with AES-128 in ECB mode without padding,
// as "openssl enc -aes-128-ecb -nopad" does, under the test key.
inline std::vector<uint8_t> OpensslEncrypt(const std::vector<uint8_t>& plain) {
    CTempDir dir;
    WriteFileBytes(dir.Path("plain"), plain);
    RunCommand("openssl enc -aes-128-ecb -nopad -K " + KeyHex() + " -in '" + dir.Path("plain") + "' -out '" +
               dir.Path("cipher") + "'");
    return ReadFileBytes(dir.Path("cipher"));
}

}  // namespace vodtest
