#pragma once
// Helpers of the video-on-demand tests: free UDP ports, a sender of
// transport streams in datagrams from a chosen local address, and the
// openssl encryption of key-frame payloads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Sends bytes in datagrams of seven packets, a little apart, from the
// local address `from` to `to`:port (a multicast group goes out on lo).
inline bool SendTs(const std::vector<uint8_t>& ts, const std::string& to, uint16_t port,
                   const std::string& from = "127.0.0.1") {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        if (s >= 0) close(s);
        return false;
    }
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof(local.sin_addr));
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(port);
    inet_pton(AF_INET, to.c_str(), &dest.sin_addr);
    bool ok = true;
    size_t count = 0;
    for (size_t at = 0; at < ts.size(); at += 7 * 188, ++count) {
        const size_t n = std::min<size_t>(7 * 188, ts.size() - at);
        ok = ok && sendto(s, ts.data() + at, n, 0, reinterpret_cast<sockaddr*>(&dest), sizeof(dest)) ==
                       static_cast<ssize_t>(n);
        if (count % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(s);
    return ok;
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
