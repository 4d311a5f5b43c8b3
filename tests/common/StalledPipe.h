#pragma once
// A pipe (FIFO) that no one reads, where a file's writes block as on a
// stalled mount once its buffer is full. Drain reads it until its writers
// have closed it, or for ms at most; what it read is returned.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CStalledPipe {
public:
    explicit CStalledPipe(std::string path) : m_path(std::move(path)) { m_ok = mkfifo(m_path.c_str(), 0600) == 0; }
    bool Ok() const { return m_ok; }
    const std::string& Path() const { return m_path; }

    std::vector<uint8_t> Drain(int ms = 20000) const {
        std::vector<uint8_t> out;
        const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return out;
        uint8_t buf[65536];
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             std::chrono::steady_clock::now() < end;) {
            pollfd pfd{fd, POLLIN, 0};
            poll(&pfd, 1, 100);
            const ssize_t n = read(fd, buf, sizeof(buf));
            if (n == 0) break;  // no writer any more
            if (n > 0) out.insert(out.end(), buf, buf + n);
        }
        close(fd);
        return out;
    }

private:
    std::string m_path;
    bool m_ok = false;
};
