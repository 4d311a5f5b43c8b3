#pragma once
// orv_devsim run as a child process by a test: its standard output read a
// line at a time with a time limit, SIGTERM and the exit status at the end.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class CDevsimProcess {
public:
    CDevsimProcess() = default;
    ~CDevsimProcess();  // kills a child still running
    CDevsimProcess(const CDevsimProcess&) = delete;
    CDevsimProcess& operator=(const CDevsimProcess&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& args);
    // The next line of its standard output (without the newline), or none
    // when timeoutMs passed or the output ended first.
    std::optional<std::string> ReadLine(int timeoutMs);
    // SIGTERM, then the exit status (-1 when it did not exit normally).
    int Terminate();

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    std::string m_pending;
};
