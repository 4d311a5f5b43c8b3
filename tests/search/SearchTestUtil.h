#pragma once
// Helpers of the discovery tests: the private-namespace guard, free ports,
// log capture and polling waits.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DebugSink.h"

namespace searchtest {

// True only inside a network namespace whose one interface is loopback, so
// that nothing a test sends can leave the machine.
inline bool InPrivateLoopbackNamespace(std::string* why) {
    struct if_nameindex* list = if_nameindex();
    if (list == nullptr) {
        *why = "cannot list network interfaces";
        return false;
    }
    std::string others;
    int count = 0;
    for (struct if_nameindex* it = list; it->if_index != 0; ++it) {
        ++count;
        if (std::string(it->if_name) != "lo") others += std::string(" ") + it->if_name;
    }
    if_freenameindex(list);
    if (count == 1 && others.empty()) return true;
    *why = "network interfaces besides lo:" + others +
           "; run inside a private namespace (scripts/test, or unshare --net with lo up and "
           "224.0.0.0/4 routed to lo): these tests send multicast";
    return false;
}

#define SEARCH_REQUIRE_PRIVATE_NETNS()                                   \
    do {                                                                 \
        std::string why_;                                                \
        if (!searchtest::InPrivateLoopbackNamespace(&why_)) GTEST_SKIP() << why_; \
    } while (0)

// UDP sockets bound to `count` consecutive ports; they hold the ports until
// destroyed. Empty when none of a few random ranges was free.
class PortBlock {
public:
    explicit PortBlock(int count) {
        std::mt19937 rng(static_cast<unsigned>(getpid()) ^
                         static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 50 && m_fds.empty(); ++attempt) {
            uint16_t base = static_cast<uint16_t>(20000 + rng() % (60000 - 20000 - count));
            if (TakeRange(base, count)) m_base = base;
        }
    }
    ~PortBlock() { Release(); }
    PortBlock(const PortBlock&) = delete;
    PortBlock& operator=(const PortBlock&) = delete;

    bool Ok() const { return !m_fds.empty(); }
    uint16_t Base() const { return m_base; }
    // Frees the ports (for a test that only wanted a free range) or the
    // last n of them.
    void Release(size_t n = SIZE_MAX) {
        while (n-- > 0 && !m_fds.empty()) {
            close(m_fds.back());
            m_fds.pop_back();
        }
    }

private:
    bool TakeRange(uint16_t base, int count) {
        for (int i = 0; i < count; ++i) {
            int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_ANY);
            addr.sin_port = htons(static_cast<uint16_t>(base + i));
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
                if (fd >= 0) close(fd);
                Release();
                return false;
            }
            m_fds.push_back(fd);
        }
        return true;
    }

    std::vector<int> m_fds;
    uint16_t m_base = 0;
};

// Collects this module's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        OrvSetDebugSinkForTest([this](const char* line) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.emplace_back(line);
        });
    }
    ~LogCapture() { OrvSetDebugSinkForTest({}); }
    bool Has(const std::string& text) const {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& line : m_lines)
            if (line == text) return true;
        return false;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Polls `done` every 5 ms until it holds or `limit` passes.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace searchtest
