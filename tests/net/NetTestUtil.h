#pragma once
// Helpers of the network library's tests.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "CDeviceKey.h"

namespace nettest {

inline const std::string kKeyText = "1234567890123456";

inline DeviceKey_t TestKey() {
    DeviceKey_t key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(kKeyText[i]);
    return key;
}

inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

inline int OpenFdCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// The process's descriptor count settles at `count` within about a second.
inline bool WaitForFdCount(int count) {
    for (int i = 0; i < 100 && OpenFdCount() != count; ++i) usleep(10000);
    return OpenFdCount() == count;
}

// A loopback listener whose accept queue is full and never served, so that
// a connect to it never completes. Everything is closed by the destructor.
class CFullBacklogListener {
public:
    CFullBacklogListener() {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(addr);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_listener, 0) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        for (int i = 0; i < 4; ++i) {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            (void)!connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
            m_fillers.push_back(s);
        }
        // Give the kernel time to move the fillers into the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~CFullBacklogListener() {
        for (int s : m_fillers) close(s);
        if (m_listener >= 0) close(m_listener);
    }
    CFullBacklogListener(const CFullBacklogListener&) = delete;
    CFullBacklogListener& operator=(const CFullBacklogListener&) = delete;

    // 0 when the listener could not be set up.
    uint16_t Port() const { return m_port; }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

// Both ends of a connected local stream pair; closed by the destructor.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
    ~SocketPair() {
        for (int s : fd)
            if (s >= 0) close(s);
    }
    std::vector<uint8_t> ReadAvailable(int which) const {
        std::vector<uint8_t> out(65536);
        ssize_t n = recv(fd[which], out.data(), out.size(), MSG_DONTWAIT);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }
    void Write(int which, const std::vector<uint8_t>& bytes) const {
        (void)!send(fd[which], bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
};

}  // namespace nettest
