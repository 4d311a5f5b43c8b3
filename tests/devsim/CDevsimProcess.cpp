/*
 * Runs a program as a child whose standard output is a pipe, reads that output back line by line
 * under a deadline, and ends the child. Start must run first: ReadLine polls the read end it
 * keeps, and Terminate and the destructor wait on the pid it records. Text read beyond a newline
 * waits in m_pending for the next ReadLine.
 */
#include "CDevsimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// Terminate sets m_pid to -1, so only a child still running is killed here; waitpid then reaps it
// so no zombie is left.
CDevsimProcess::~CDevsimProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_outFd >= 0) close(m_outFd);
}

bool CDevsimProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<const char*> argv = {program.c_str()};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        // Only the child runs this branch; the copy on descriptor 1 does not carry O_CLOEXEC, so
        // it survives execv while both original pipe ends close.
        dup2(out[1], 1);
        execv(program.c_str(), const_cast<char* const*>(argv.data()));
        // Reached only when execv fails.
        _exit(127);
    }
    // The parent drops its write end so that read returns 0 once the child's output closes, which
    // ends ReadLine.
    close(out[1]);
    m_outFd = out[0];
    return m_pid > 0;
}

std::optional<std::string> CDevsimProcess::ReadLine(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{m_outFd, POLLIN, 0};
        // Text read so far but not yet ended by a newline stays in m_pending for a later call.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buf[512];
        ssize_t n = read(m_outFd, buf, sizeof(buf));
        if (n <= 0) return std::nullopt;
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

int CDevsimProcess::Terminate() {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
