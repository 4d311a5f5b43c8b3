#include "CCrashReporter.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <time.h>
#include <unistd.h>

#include "CExceptionCode.h"
#include "CFaultLocator.h"
#include "CLineFormatter.h"
#include "CReportPath.h"

std::atomic<pid_t> CCrashReporter::s_reportingTid{0};
std::atomic<CCrashReporter*> CCrashReporter::s_pInstance{nullptr};
pid_t CCrashReporter::s_lastTid = 0;
int CCrashReporter::s_lastSigno = 0;
uintptr_t CCrashReporter::s_lastPc = 0;

namespace {

constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kAddressDigits = static_cast<int>(sizeof(uintptr_t) * 2);
// How long a crashing thread waits for another one's report: 200 x 10 ms.
constexpr int kWaitPolls = 200;

int SlotOf(int signo) {
    for (size_t i = 0; i < CCrashReporter::kSignalCount; ++i) {
        if (CCrashReporter::kSignals[i] == signo) return static_cast<int>(i);
    }
    return -1;
}

void InstructionAndStack(const void* context, uintptr_t* pc, uintptr_t* sp) {
    *pc = 0;
    *sp = 0;
    if (context == nullptr) return;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    *pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    *sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    *pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
    *sp = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
#endif
}

// The four lines of one report, each cut at the line size. Guarded by
// s_reportingTid: only the reporting thread touches it.
char g_report[4 * CLineFormatter::kLineSize];

// Lines are collected into one buffer and written with one write, so that a
// report is appended whole even when another process appends to the same
// file, or this process dies while another of its threads reports.
class CReportBuffer {
public:
    CLineFormatter NextLine() const {
        const size_t left = sizeof(g_report) - m_nUsed;
        return CLineFormatter(g_report + m_nUsed, left < CLineFormatter::kLineSize ? left : CLineFormatter::kLineSize);
    }
    void Add(const CLineFormatter& line) { m_nUsed += line.Length(); }
    const char* Data() const { return g_report; }
    size_t Length() const { return m_nUsed; }

private:
    size_t m_nUsed = 0;
};

void WriteAll(int fd, const CReportBuffer& report) {
    const char* p = report.Data();
    size_t left = report.Length();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a report that cannot be written is given up
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void SleepTenMs() {
    struct timespec ts {0, 10 * 1000 * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

CCrashReporter::CCrashReporter() { Install(); }

CCrashReporter::~CCrashReporter() { Uninstall(); }

void CCrashReporter::Install() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe));
    if (n > 0 && static_cast<size_t>(n) < sizeof(exe)) {
        exe[n] = '\0';
        CReportPath::Build(exe, m_szReportPath, sizeof(m_szReportPath));
    }
    m_clock.Init();
    SetUpAltStack();
    s_pInstance.store(this);

    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction sa {};
        sa.sa_sigaction = &CCrashReporter::OnSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        m_bInstalled[i] = sigaction(kSignals[i], &sa, &m_oldActions[i]) == 0;
    }
}

void CCrashReporter::Uninstall() {
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (!m_bInstalled[i]) continue;
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
        // A handler installed after ours stays: it may chain to what it saw.
        const bool ours = (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &CCrashReporter::OnSignal;
        if (ours) sigaction(kSignals[i], &m_oldActions[i], nullptr);
        m_bInstalled[i] = false;
    }
    s_pInstance.store(nullptr);
    TearDownAltStack();
}

void CCrashReporter::SetUpAltStack() {
    stack_t current {};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = kAltStackSize + page;
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;
    mprotect(mem, page, PROT_NONE);  // an overflow of the handler itself faults
    stack_t ss {};
    ss.ss_sp = static_cast<char*>(mem) + page;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mem, size);
        return;
    }
    m_pAltStack = mem;
    m_nAltStackSize = size;
    m_altStackTid = gettid();
}

void CCrashReporter::TearDownAltStack() {
    if (m_pAltStack == nullptr) return;
    // Another thread's alternate stack cannot be switched off from here;
    // it then stays mapped, since that thread may still use it.
    if (gettid() != m_altStackTid) return;
    stack_t current {};
    if (sigaltstack(nullptr, &current) != 0) return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const bool active = current.ss_sp == static_cast<char*>(m_pAltStack) + page && (current.ss_flags & SS_DISABLE) == 0;
    if (active) {
        if ((current.ss_flags & SS_ONSTACK) != 0) return;  // unloaded from inside a handler
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(m_pAltStack, m_nAltStackSize);
    m_pAltStack = nullptr;
}

void CCrashReporter::OnSignal(int signo, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    CCrashReporter* self = s_pInstance.load();
    if (self != nullptr) {
        self->Handle(signo, info, context);
    } else {
        // Reached through a handler that chained to us after unload.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        PassOn(signo, info, context, dfl);
    }
    errno = savedErrno;
}

void CCrashReporter::Handle(int signo, siginfo_t* info, void* context) {
    const int slot = SlotOf(signo);
    if (slot < 0) return;
    const struct sigaction& previous = m_oldActions[slot];
    // A signal that was ignored before we came and was sent, not raised by a
    // fault, is still ignored and is no crash. abort() overrides an ignore.
    const bool sent = info == nullptr || info->si_code <= 0;
    const bool ignored = previous.sa_handler == SIG_IGN;
    if (ignored && sent && signo != SIGABRT) return;

    ReportOnce(signo, info, context);
    PassOn(signo, info, context, previous);
}

void CCrashReporter::ReportOnce(int signo, const siginfo_t* info, const void* context) {
    if (m_szReportPath[0] == '\0') return;
    const pid_t self = gettid();
    for (int i = 0;; ++i) {
        pid_t expected = 0;
        if (s_reportingTid.compare_exchange_strong(expected, self)) break;
        // A fault inside our own report on this thread: give that report up.
        if (expected == self || i >= kWaitPolls) return;
        SleepTenMs();
    }
    uintptr_t pc = 0, sp = 0;
    InstructionAndStack(context, &pc, &sp);
    const bool repeated = s_lastTid == self && s_lastSigno == signo && s_lastPc == pc;
    s_lastTid = self;
    s_lastSigno = signo;
    s_lastPc = pc;
    const int fd = repeated ? -1 : open(m_szReportPath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_DSYNC, 0644);
    if (fd >= 0) {
        // Only ever append to a plain file: a FIFO or device would block
        // the dying process or receive a report it should not.
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) WriteReport(fd, signo, info, pc, sp);
        close(fd);
    }
    s_reportingTid.store(0);
}

void CCrashReporter::WriteReport(int fd, int signo, const siginfo_t* info, uintptr_t pc, uintptr_t sp) const {
    CReportBuffer report;

    const CivilTime t = m_clock.Now();
    CLineFormatter header = report.NextLine();
    header.Repeat('=', 10).Char('[').Text(kReportTag).Text("][");
    if (t.year < 0) header.Char('-');
    header.Dec(static_cast<uint64_t>(t.year < 0 ? -t.year : t.year), 1).Char('-');
    header.Dec(static_cast<uint64_t>(t.month), 2).Char('-').Dec(static_cast<uint64_t>(t.day), 2).Char(' ');
    header.Dec(static_cast<uint64_t>(t.hour), 2).Char(':').Dec(static_cast<uint64_t>(t.minute), 2).Char(':');
    header.Dec(static_cast<uint64_t>(t.second), 2).Char(']').Repeat('=', 10).EndLine();
    report.Add(header);

    const bool fault = info != nullptr && info->si_code > 0;
    const uintptr_t data = fault ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    const bool wantHole = signo == SIGSEGV && fault;

    FaultLocation where;
    FaultHole hole;
    const bool mapped = CFaultLocator::Locate(pc, &where, data, wantHole ? &hole : nullptr);
    const bool overflow = wantHole && CFaultLocator::IsStackOverflow(data, sp, mapped ? &hole : nullptr);

    const uint32_t code = CExceptionCode::FromSignal(signo, info != nullptr ? info->si_code : 0, overflow);
    CLineFormatter codeLine = report.NextLine();
    codeLine.Text("Exception code: ").Hex(code, 8).Char(' ').Text(CExceptionCode::Name(code)).EndLine();
    report.Add(codeLine);

    CLineFormatter addressLine = report.NextLine();
    addressLine.Text("Fault address:  ").Hex(pc, kAddressDigits).Char(' ');
    addressLine.Hex(where.section, 2).Char(':').Hex(where.offset, kAddressDigits).Char(' ');
    addressLine.Text(where.modulePath).EndLine();
    report.Add(addressLine);

    CLineFormatter empty = report.NextLine();
    empty.EndLine();
    report.Add(empty);
    WriteAll(fd, report);
}

void CCrashReporter::PassOn(int signo, siginfo_t* info, void* context, const struct sigaction& previous) {
    // SIG_DFL and SIG_IGN share the union with a handler, whatever the flags say.
    const bool function = previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
    if (function && (previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(signo, info, context);
        return;
    }
    if (function) {
        previous.sa_handler(signo);
        return;
    }
    // Default action: the signal stays blocked until this handler returns,
    // so the process then dies of it, whether the fault would repeat or not.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signo, &dfl, nullptr);
    raise(signo);
}
