/*
 * Appends timestamped lines to one file for many threads. Open installs the descriptor under the
 * mutex, Write formats the line outside it and writes under it, and Sink wraps Write with a fixed
 * device number, so the journal must outlive every sink it hands out.
 */
#include "CDevsimJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

CDevsimJournal::~CDevsimJournal() {
    if (m_fd >= 0) close(m_fd);
}

bool CDevsimJournal::Open(const std::string& path, std::string* why) {
    // O_APPEND makes each write land at the file's current end.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "cannot open the journal " + path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // A second Open closes the earlier file, and later lines go to the new one.
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    return true;
}

void CDevsimJournal::Write(int device, const std::string& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char head[48];
    std::snprintf(head, sizeof(head), "%02d:%02d:%02d.%03ld dev=%d ", local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000, device);
    std::string text = head + line + "\n";
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd < 0) return;
    // A journal that cannot be written must not stop the devices.
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(m_fd, text.data() + done, text.size() - done);
        // An interrupted write is retried; any other failure, or a write of zero bytes, silently
        // drops the rest of the line.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::function<void(const std::string&)> CDevsimJournal::Sink(int device) {
    return [this, device](const std::string& line) { Write(device, line); };
}
