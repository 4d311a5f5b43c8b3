// Runs the crash helpers from copies in a temporary folder and checks the
// reports they leave: line formats, code and name, the module, section and
// offset (resolved back to the faulting function with readelf and addr2line),
// the signal the process died of, and that reports are appended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Seconds the helper's local clock runs ahead of UTC; this must agree with kTz. For example, a
// stamp of 12:00:00 gives timegm 12:00 UTC, and subtracting 10800 gives the real instant, 09:00
// UTC.
constexpr long kTzEastSeconds = 3 * 3600;
constexpr const char* kTz = "TZ=UTC-3";  // POSIX: three hours east of UTC

// One parsed report. The time is the stamp's broken-down local time; address and offset are the
// 16-digit hex fields as numbers; section is the hex section number, where "0E" gives 14; module
// is the rest of the fault line.
struct Report {
    std::tm time{};
    std::string code;
    std::string name;
    uint64_t address = 0;
    unsigned section = 0;
    uint64_t offset = 0;
    std::string module;
};

// Copies of the helpers and the library in a folder whose name has a dot.
class CrashFolder {
public:
    // If mkdtemp fails, both paths stay empty and the destructor removes nothing. The library copy
    // sits in the dot-named folder because the chain helper loads it from its own folder.
    CrashFolder() {
        char tmpl[] = "/tmp/zykseh-test-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made == nullptr) return;
        m_root = made;
        m_dir = m_root / "with.dot";
        fs::create_directory(m_dir);
        fs::copy_file(ZYKSEH_LIBRARY, m_dir / ZYKSEH_SONAME);
    }
    // The error_code overload keeps a failed cleanup from throwing out of a destructor.
    ~CrashFolder() {
        std::error_code ec;
        if (!m_root.empty()) fs::remove_all(m_root, ec);
    }
    // Also makes the sub-folder that `name` may name.
    fs::path Add(const char* source, const std::string& name) const {
        // Tests use the returned full path both to run the helper and to compare against the
        // module a report names.
        const fs::path to = m_dir / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(source, to, fs::copy_options::overwrite_existing);
        // owner_all gives the copy execute permission, so that execle and strace can run it.
        fs::permissions(to, fs::perms::owner_all);
        return to;
    }
    const fs::path& Dir() const { return m_dir; }

private:
    fs::path m_root;
    fs::path m_dir;
};

// Runs `program mode` and returns its wait status; -1 when it hangs.
int RunHelper(const fs::path& program, const char* mode) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // 8 << 20 is 8388608 bytes, used as both the soft and the hard limit.
        const struct rlimit stack {8 << 20, 8 << 20};
        setrlimit(RLIMIT_STACK, &stack);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // execle takes char* entries, so the text is copied into a writable buffer; "TZ=UTC-3"
        // needs 9 of its 16 bytes.
        char tz[16];
        snprintf(tz, sizeof(tz), "%s", kTz);
        char* env[] = {tz, nullptr};
        const std::string path = program.string();
        execle(path.c_str(), path.c_str(), mode, static_cast<char*>(nullptr), env);
        // Reached only when execle fails; _exit leaves the copied parent state, such as stdio
        // buffers and atexit handlers, untouched.
        _exit(127);
    }
    int status = 0;
    // Polls without blocking every 10 ms for 2000 rounds, which is about 20 seconds, before the
    // helper counts as hung.
    for (int i = 0; i < 2000; ++i) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The blocking waitpid after SIGKILL reaps the child, so no zombie is left.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// A missing file gives an empty string, which ParseReports turns into zero reports.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Splits a report file into reports; the whole file must consist of them.
std::vector<Report> ParseReports(const std::string& text) {
    // Each report is exactly four lines: a banner with date and time, the 8-digit code and its
    // name, then the fault line (note the two spaces after the colon) with address, section:offset
    // and module, and finally an empty line.
    static const std::regex kReport(
        "==========\\[ZYKSEH\\]\\[(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\\]==========\n"
        "Exception code: ([0-9A-F]{8}) ([A-Z_]*)\n"
        "Fault address:  ([0-9A-F]{16}) ([0-9A-F]{2,}):([0-9A-F]{16}) ([^\n]*)\n"
        "\n");
    std::vector<Report> out;
    auto it = text.cbegin();
    std::smatch m;
    while (it != text.cend()) {
        // match_continuous anchors each match at `it`, so any stray byte between or after reports
        // fails the test instead of being skipped.
        if (!std::regex_search(it, text.cend(), m, kReport, std::regex_constants::match_continuous)) {
            ADD_FAILURE() << "not a report at: " << std::string(it, text.cend());
            break;
        }
        Report r;
        // struct tm counts years from 1900 and months from 0, so "2026-03" becomes tm_year 126 and
        // tm_mon 2.
        r.time.tm_year = std::stoi(m[1]) - 1900;
        r.time.tm_mon = std::stoi(m[2]) - 1;
        r.time.tm_mday = std::stoi(m[3]);
        r.time.tm_hour = std::stoi(m[4]);
        r.time.tm_min = std::stoi(m[5]);
        r.time.tm_sec = std::stoi(m[6]);
        r.code = m[7];
        r.name = m[8];
        r.address = std::stoull(m[9], nullptr, 16);
        r.section = static_cast<unsigned>(std::stoul(m[10], nullptr, 16));
        r.offset = std::stoull(m[11], nullptr, 16);
        r.module = m[12];
        out.push_back(r);
        // The next report must begin right where this whole match ended.
        it = m[0].second;
    }
    return out;
}

// Runs the command through the shell and returns all its standard output, or "" when popen fails.
std::string Command(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p) != nullptr) out += buf;
    pclose(p);
    return out;
}

// The link-time address of section `number` of `module`, from readelf.
bool SectionAddress(const std::string& module, unsigned number, uint64_t* address) {
    // Keys are built with "[%2u]" to match readelf's right-aligned numbers: 5 becomes "[ 5]" and
    // 14 becomes "[14]". The fields after the key are name, type and address, and the first
    // matching line wins.
    const std::string table = Command("readelf -SW '" + module + "'");
    char key[16];
    snprintf(key, sizeof(key), "[%2u]", number);
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + strlen(key)));
        std::string name, type, addr;
        fields >> name >> type >> addr;
        *address = std::stoull(addr, nullptr, 16);
        return true;
    }
    return false;
}

std::string FunctionAt(const std::string& module, uint64_t address) {
    char hex[32];
    snprintf(hex, sizeof(hex), "0x%llx", static_cast<unsigned long long>(address));
    const std::string out = Command("addr2line -f -e '" + module + "' " + hex);
    return out.substr(0, out.find('\n'));
}

// The function that addr2line finds at the report's section and offset.
std::string FaultingFunction(const Report& r) {
    uint64_t sectionAddr = 0;
    if (!SectionAddress(r.module, r.section, &sectionAddr)) {
        ADD_FAILURE() << r.module << " has no section " << r.section;
        return "";
    }
    // The section's link address plus the offset, e.g. 0x1040 + 0x25 = 0x1065; the run-time
    // address minus this is the load bias.
    const uint64_t linkAddress = sectionAddr + r.offset;
    // The subtraction is unsigned, so a wrapped result still keeps its remainder modulo 4096,
    // because 2^64 is a multiple of 4096.
    EXPECT_EQ(0u, (r.address - linkAddress) % 4096) << "load bias must be page-aligned";
    return FunctionAt(r.module, linkAddress);
}

struct CrashCase {
    const char* mode;
    int signo;
    const char* code;
    const char* name;
    const char* function;  // nullptr: the fault lies in the C library
};

// Makes gtest print the mode instead of the struct's raw bytes.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.mode; }

class CrashReport : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReport, DescribesTheFaultAndDiesOfTheSameSignal) {
    const CrashCase& c = GetParam();
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CRASHER, "crasher.bin");

    // before and after bracket the run, and the stamp may lie up to one second outside them.
    const time_t before = time(nullptr);
    const int status = RunHelper(program, c.mode);
    const time_t after = time(nullptr);
    // ASSERT rather than EXPECT, because WTERMSIG has no meaning for a status that is not
    // signalled.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(c.signo, WTERMSIG(status));

    // The report name replaces the program's extension: "crasher.bin" writes "crasher.RPT".
    const std::vector<Report> reports = ParseReports(ReadFile(folder.Dir() / "crasher.RPT"));
    ASSERT_EQ(1u, reports.size());
    const Report& r = reports[0];
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.name, r.name);

    // Local time of the helper's zone, three hours east of UTC.
    std::tm stamp = r.time;
    // timegm reads the local stamp as if it were UTC; subtracting the zone offset gives epoch
    // seconds to compare with time().
    const time_t when = timegm(&stamp) - kTzEastSeconds;
    EXPECT_LE(before - 1, when);
    EXPECT_GE(after + 1, when);

    if (c.function != nullptr) {
        EXPECT_EQ(program.string(), r.module);
    } else {
        EXPECT_NE(std::string::npos, r.module.find("/libc.so")) << r.module;
    }
    // This runs in the abort case too, where only a known, non-empty name is required.
    const std::string function = FaultingFunction(r);
    if (c.function != nullptr) {
        EXPECT_EQ(c.function, function);
    } else {
        EXPECT_NE("??", function);
        EXPECT_FALSE(function.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Helper, CrashReport,
    ::testing::Values(
        CrashCase{"segv", SIGSEGV, "C0000005", "ACCESS_VIOLATION", "CrashBySegv"},
        CrashCase{"divzero", SIGFPE, "C0000094", "INT_DIVIDE_BY_ZERO", "CrashByDivision"},
        CrashCase{"illegal", SIGILL, "C000001D", "ILLEGAL_INSTRUCTION", "CrashByIllegalInstruction"},
        CrashCase{"trap", SIGTRAP, "80000003", "BREAKPOINT", "CrashByBreakpoint"},
        CrashCase{"abort", SIGABRT, "40000015", "ABORT", nullptr},
        CrashCase{"overflow", SIGSEGV, "C00000FD", "STACK_OVERFLOW", "Recurse"},
        CrashCase{"overflow-thread", SIGSEGV, "C00000FD", "STACK_OVERFLOW", "Recurse"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
        // gtest test names allow only letters, digits and underscores, so "overflow-thread"
        // becomes "overflow_thread".
        std::string name = info.param.mode;
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

TEST(CrashReportFile, TwoRunsOfAProgramWithoutExtensionAppendTwoReports) {
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CRASHER, "crasher");
    // The second run must add a report after the first one, in run order.
    EXPECT_EQ(SIGSEGV, WTERMSIG(RunHelper(program, "segv")));
    EXPECT_EQ(SIGFPE, WTERMSIG(RunHelper(program, "divzero")));

    const std::vector<Report> reports = ParseReports(ReadFile(folder.Dir() / "crasher.RPT"));
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("ACCESS_VIOLATION", reports[0].name);
    EXPECT_EQ("INT_DIVIDE_BY_ZERO", reports[1].name);
    // Nothing else was written: no report named after the folder's dot, and
    // the program file itself is untouched.
    std::vector<std::string> names;
    // Names are sorted so the comparison does not depend on directory order.
    for (const auto& entry : fs::directory_iterator(folder.Dir())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"crasher", "crasher.RPT", ZYKSEH_SONAME}), names);
    // The program file must stay byte for byte equal to the file it was copied from.
    EXPECT_EQ(ReadFile(ZYKSEH_CRASHER), ReadFile(program));
}

// The report is opened write-through, so that it is on the disk when the
// process dies, also if the machine loses power right after.
TEST(CrashReportFile, IsOpenedWriteThrough) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CRASHER, "crasher");
    const fs::path trace = folder.Dir() / "open.trace";
    // -f also traces any threads and child processes, and only open and openat calls reach the
    // trace file.
    const std::string command = "strace -f -e trace=open,openat -o '" + trace.string() + "' '" + program.string() +
                                "' segv >/dev/null 2>&1";
    (void)!std::system(command.c_str());
    std::string report;
    std::istringstream lines(ReadFile(trace));
    // Keeps the last traced line that names the report file.
    for (std::string line; std::getline(lines, line);)
        if (line.find("crasher.RPT") != std::string::npos) report = line;
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report.find("O_DSYNC"), std::string::npos) << report;
}

TEST(CrashReportFile, NeverFollowsALinkInPlaceOfTheReport) {
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CRASHER, "crasher.bin");
    const fs::path victim = folder.Dir() / "victim.txt";
    // The temporary stream is flushed and closed at the end of this full expression, before the
    // link is made.
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, folder.Dir() / "crasher.RPT");
    EXPECT_EQ(SIGSEGV, WTERMSIG(RunHelper(program, "segv")));
    EXPECT_EQ("keep", ReadFile(victim));
}

TEST(CrashReportFile, CutsAnOverlongModulePathButEndsTheLine) {
    CrashFolder folder;
    std::string sub;
    // Six folder names of 200 letters plus a slash add 1206 characters, enough to push the fault
    // line past its limit.
    for (int i = 0; i < 6; ++i) sub += std::string(200, static_cast<char>('a' + i)) + "/";
    const fs::path program = folder.Add(ZYKSEH_CRASHER, sub + "crasher");
    // The library copy goes beside the deep program, which is where the helpers expect to find it.
    fs::copy_file(ZYKSEH_LIBRARY, program.parent_path() / ZYKSEH_SONAME);
    EXPECT_EQ(SIGSEGV, WTERMSIG(RunHelper(program, "segv")));
    // A second run checks that the cut line still ends, so the appended report parses.
    EXPECT_EQ(SIGSEGV, WTERMSIG(RunHelper(program, "segv")));

    const std::string text = ReadFile(program.string() + ".RPT");
    const std::vector<Report> reports = ParseReports(text);
    ASSERT_EQ(2u, reports.size());
    // find returning 0 means the reported module is a leading part of the real path.
    EXPECT_EQ(0u, program.string().find(reports[0].module));  // a cut prefix
    EXPECT_LT(reports[0].module.size(), program.string().size());
    const size_t line3 = text.find("Fault address:");
    // From the start of "Fault address:" to the line feed is 1023 bytes, so the whole line is 1024
    // bytes.
    EXPECT_EQ(1023u, text.find('\n', line3) - line3);  // 1024 bytes with the line feed
}

#ifdef ZYKSEH_CRASHER_LLD
// lld lets a read-only segment and the code segment share a file page, so
// the code's mapping lies in the file range of two segments.
TEST(CrashReportFile, LocatesCodeWhenSegmentsShareAFilePage) {
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CRASHER_LLD, "crasher.lld");
    // The lld-linked copy must pass the same segv checks, and its fault must still map back to
    // CrashBySegv.
    EXPECT_EQ(SIGSEGV, WTERMSIG(RunHelper(program, "segv")));
    const std::vector<Report> reports = ParseReports(ReadFile(folder.Dir() / "crasher.RPT"));
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(program.string(), reports[0].module);
    EXPECT_EQ("CrashBySegv", FaultingFunction(reports[0]));
}
#endif

TEST(CrashReportChain, HandsTheSignalToTheHandlerThatWasThereBefore) {
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CHAINER, "chainer");
    // The helper installs an SA_SIGINFO handler that exits with 42 before loading the library;
    // exit code 42 plus one report shows the library first reported the fault, then passed it on.
    const int status = RunHelper(program, "chain");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(42, WEXITSTATUS(status));
    const std::vector<Report> reports = ParseReports(ReadFile(folder.Dir() / "chainer.RPT"));
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("ACCESS_VIOLATION", reports[0].name);
    EXPECT_EQ(program.string(), reports[0].module);
}

TEST(CrashReportChain, AFaultRepeatedByAReturningHandlerIsReportedOnce) {
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CHAINER, "chainer");
    // The helper's handler returns, so the fault repeats, and the third call exits with 43; a
    // single report shows the repeats were not written again.
    const int status = RunHelper(program, "returning");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(43, WEXITSTATUS(status));
    EXPECT_EQ(1u, ParseReports(ReadFile(folder.Dir() / "chainer.RPT")).size());
}

TEST(CrashReportChain, UnloadingRestoresThePreviousHandlers) {
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CHAINER, "chainer");
    // Exit codes 10 to 13 mark which step in the helper failed; 0 means all six signals had other
    // handlers while the library was loaded and PlainHandler again after dlclose.
    const int status = RunHelper(program, "unload");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(CrashReportChain, AnIgnoredSignalSentByKillStaysIgnored) {
    CrashFolder folder;
    const fs::path program = folder.Add(ZYKSEH_CHAINER, "chainer");
    // SIGTRAP is set to SIG_IGN before loading, and the signal is then sent with kill; the helper
    // must live on, and no report file may appear.
    const int status = RunHelper(program, "ignored");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_FALSE(fs::exists(folder.Dir() / "chainer.RPT"));
}

}  // namespace
