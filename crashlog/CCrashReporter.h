#pragma once
// The crash reporter: one static object of the library. Its construction at
// load installs a handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and
// SIGABRT (keeping the previous dispositions) and gives the loading thread,
// normally the main thread, an alternate signal stack so that a stack
// overflow can still be reported; its destruction at unload puts the
// previous dispositions back. Worker threads get their own alternate stacks
// from the thread class of the other libraries.
//
// On a fatal signal the handler appends a four-line report to the file named
// after the program (see CReportPath), then hands the signal on: to the
// previous handler if there was one, else to the default action, so that
// the process still dies of the same signal. The handler only uses
// async-signal-safe calls and static or stack memory.
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "CLocalClock.h"

class CCrashReporter {
public:
    static constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
    static constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
    static constexpr char kReportTag[] = "ZYKSEH";

    CCrashReporter();
    ~CCrashReporter();
    CCrashReporter(const CCrashReporter&) = delete;
    CCrashReporter& operator=(const CCrashReporter&) = delete;

    const char* ReportPath() const { return m_szReportPath; }

private:
    static void OnSignal(int signo, siginfo_t* info, void* context);

    void Install();
    void Uninstall();
    void SetUpAltStack();
    void TearDownAltStack();
    void Handle(int signo, siginfo_t* info, void* context);
    void ReportOnce(int signo, const siginfo_t* info, const void* context);
    void WriteReport(int fd, int signo, const siginfo_t* info, uintptr_t pc, uintptr_t sp) const;
    static void PassOn(int signo, siginfo_t* info, void* context, const struct sigaction& previous);

    // Written at load and unload only (before the handler is installed and
    // after it is removed); the handler only reads them.
    char m_szReportPath[PATH_MAX] = {};  // empty: no report can be written
    CLocalClock m_clock;
    struct sigaction m_oldActions[kSignalCount] = {};
    bool m_bInstalled[kSignalCount] = {};
    void* m_pAltStack = nullptr;  // mmap'ed; owned; includes a guard page
    size_t m_nAltStackSize = 0;
    pid_t m_altStackTid = 0;      // the thread whose alternate stack it is

    // The thread that is writing a report, 0 when none: one report at a time,
    // since the map and section readers use static buffers.
    static std::atomic<pid_t> s_reportingTid;
    // The last fault reported, written by the reporting thread: a previous
    // handler that returns from a fault lets it repeat, and one report of it
    // is enough.
    static pid_t s_lastTid;
    static int s_lastSigno;
    static uintptr_t s_lastPc;
    static std::atomic<CCrashReporter*> s_pInstance;
};
