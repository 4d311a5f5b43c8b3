// A program that ends while a recording's writer still drains (a client
// closed while it records to a slow disk): its end takes no longer than
// the library's Cleanup bounds, and the file holds whole frames, each once,
// with at most one cut frame at its end. The program (orv_exit_while_
// writing) links the library and records a stand-alone simulator's fast
// playback; the disk is a pipe read at 60 KB/s, and an ext4 frozen during
// the stop and thawed 0.2 s into the program's end where this machine can
// freeze one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DevsimProcess.h"
#include "FrozenDisk.h"
#include "NetTestUtil.h"
#include "ORV_Net_SDK.h"
#include "QVMX_FrameHead.h"
#include "WaitBounds.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long ORV_Net_Cleanup waits for the writers of the recordings it
// ended, and what the program's end may add to that on a loaded machine.
constexpr auto kCleanupWait = WaitBounds::kCleanupWriterWait;
constexpr auto kEndSlack = std::chrono::milliseconds(1000);

int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

void Append(const char* variable, const std::string& option) {
    const char* now = std::getenv(variable);
    setenv(variable, (now != nullptr && *now != '\0' ? std::string(now) + ":" : std::string()).append(option).c_str(), 1);
}

// The program, with its standard input and output on pipes of ours.
class CRecordingProgram {
public:
    CRecordingProgram(uint16_t port, const std::string& file) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) return;
        const std::string portText = std::to_string(port);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // Its end is what is measured, not a leak check of its threads
            // nor the second ThreadSanitizer waits for reports at exit.
            Append("ASAN_OPTIONS", "detect_leaks=0");
            Append("TSAN_OPTIONS", "atexit_sleep_ms=0");
            execl(EXIT_WHILE_WRITING_PATH, "orv_exit_while_writing", portText.c_str(), file.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~CRecordingProgram() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_in);
        close(m_out);
    }
    CRecordingProgram(const CRecordingProgram&) = delete;
    CRecordingProgram& operator=(const CRecordingProgram&) = delete;

    // Its next line, or empty when none came within ms.
    std::string Line(int ms) {
        std::string line;
        for (const auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c = 0;
            if (read(m_out, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    void Stop() const { (void)!write(m_in, "stop\n", 5); }
    // Whether it ended within ms, with status 0.
    bool Ended(int ms) {
        for (const auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool Reaped() const { return m_reaped; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
};

// Reads a pipe at about 60 KB/s until its writers have closed it and
// Finish has been called; then what is left at once.
class CSlowReader {
public:
    explicit CSlowReader(const std::string& fifo) {
        m_fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread = std::thread([this] { Read(); });
    }
    ~CSlowReader() { Finish(); }
    CSlowReader(const CSlowReader&) = delete;
    CSlowReader& operator=(const CSlowReader&) = delete;
    bool Ok() const { return m_fd >= 0; }
    // The writers are gone: what is still in the pipe, then the end.
    std::vector<uint8_t> Finish() {
        m_writersGone = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        return m_bytes;
    }

private:
    // A writer that is still there after Finish (a program that did not
    // end) is given up on after a few seconds.
    void Read() {
        uint8_t buf[65536];
        Clock::time_point giveUp = Clock::time_point::max();
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            poll(&p, 1, 100);
            const bool gone = m_writersGone;
            if (gone && giveUp == Clock::time_point::max()) giveUp = Clock::now() + std::chrono::seconds(5);
            const ssize_t n = read(m_fd, buf, gone ? sizeof(buf) : 6000);
            if (n > 0) m_bytes.insert(m_bytes.end(), buf, buf + n);
            if ((n == 0 && gone) || Clock::now() > giveUp) return;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_writersGone{false};
    std::vector<uint8_t> m_bytes;  // the reader thread's until it is joined
    std::thread m_thread;
};

// Whole frames from a key frame on, each once: numbered one after the one
// before, or a key frame after frames dropped for a disk that did not keep
// up, and pictures whose time never goes back; after them at most one cut
// frame. How many whole frames there are goes to *frames.
::testing::AssertionResult WholeFramesOnce(const std::vector<uint8_t>& bytes, size_t* frames) {
    *frames = 0;
    size_t at = 0;
    uint8_t number = 0;
    uint64_t pictureTime = 0;
    for (; at + QVMX_FRAMEHEAD_SIZE <= bytes.size(); ++*frames) {
        QVMX_FrameHead_t h{};
        std::memcpy(&h, &bytes[at], sizeof(h));
        const bool known = h.byFrameType == QVMX_FRAME_I || h.byFrameType == QVMX_FRAME_P ||
                           h.byFrameType == QVMX_FRAME_AUDIO;
        if (h.abyStartCode[0] != 0 || h.abyStartCode[1] != 0 || h.abyStartCode[2] != 1 || !known)
            return ::testing::AssertionFailure() << "no frame head at byte " << at << " of " << bytes.size()
                                                 << ", after " << *frames << " frames";
        const size_t end = at + QVMX_FRAMEHEAD_SIZE + h.dwPayloadLen;
        if (end > bytes.size()) break;  // the cut frame at the end
        if (*frames == 0 && h.byFrameType != QVMX_FRAME_I)
            return ::testing::AssertionFailure() << "the file does not begin with a key frame";
        if (*frames != 0 && h.byFrameNo != static_cast<uint8_t>(number + 1) && h.byFrameType != QVMX_FRAME_I)
            return ::testing::AssertionFailure() << "frame " << int{h.byFrameNo} << " at byte " << at << " follows "
                                                 << int{number};
        if (h.byFrameType != QVMX_FRAME_AUDIO) {
            if (h.qwTimeStamp < pictureTime)
                return ::testing::AssertionFailure() << "the pictures' time goes back at byte " << at;
            pictureTime = h.qwTimeStamp;
        }
        number = h.byFrameNo;
        at = end;
    }
    return ::testing::AssertionSuccess();
}

class ExitWhileWritingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/orvexitXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        const std::string key = m_dir + "/device.key", accounts = m_dir + "/accounts";
        std::ofstream(key) << nettest::kKeyText << "\n";
        chmod(key.c_str(), 0600);
        std::ofstream(accounts) << "admin:admin123:0\n";
        setenv("ORV_DEVICE_KEY_FILE", key.c_str(), 1);
        m_device = std::make_unique<nettest::CDevsimProcess>(key, accounts);
        ASSERT_NE(m_device->Port(), 0);
    }
    void TearDown() override {
        m_device.reset();
        (void)!std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string m_dir;
    std::unique_ptr<nettest::CDevsimProcess> m_device;
};

}  // namespace

// The disk is a pipe read at 60 KB/s: the writer holds megabytes when the
// program ends. The program's end adds nothing to Cleanup's wait, and the
// pipe gets whole frames, each once.
TEST_F(ExitWhileWritingTest, OntoASlowPipe) {
    const std::string fifo = m_dir + "/slow.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CSlowReader reader(fifo);
    ASSERT_TRUE(reader.Ok());
    CRecordingProgram program(m_device->Port(), fifo);
    ASSERT_EQ(program.Line(30000), "recording");
    program.Stop();
    ASSERT_EQ(program.Line(10000), "cleanup");
    const auto cleanup = Clock::now();
    ASSERT_EQ(program.Line(10000), "ended");
    const auto ended = Clock::now();
    EXPECT_TRUE(program.Ended(30000));
    const auto gone = Clock::now();
    EXPECT_LE(gone - cleanup, kCleanupWait + kEndSlack)
        << "Cleanup took " << Ms(ended - cleanup) << " ms, the program's end " << Ms(gone - ended) << " ms more";
    EXPECT_GE(ended - cleanup, kCleanupWait - nettest::kClockSlack) << "Cleanup did not wait for the writer";
    const auto bytes = reader.Finish();
    size_t frames = 0;
    EXPECT_TRUE(WholeFramesOnce(bytes, &frames));
    EXPECT_GT(frames, 20u) << bytes.size() << " bytes";
}

// An ext4 frozen while the program records (its writer blocks in a write),
// stopped, and thawed 0.2 s after Cleanup has returned, while the program
// ends: the end waits for the disk no longer than it stays frozen, and the
// file holds whole frames, each once, at most one cut at its end.
TEST_F(ExitWhileWritingTest, OntoADiskFrozenAtTheStop) {
    CFrozenDisk disk(m_dir);
    if (!disk.Ok()) GTEST_SKIP() << "no file system can be frozen here (root, a loop device and mkfs.ext4)";
    const std::string file = disk.Path("rec.dat");
    CRecordingProgram program(m_device->Port(), file);
    ASSERT_EQ(program.Line(30000), "recording");
    ASSERT_TRUE(disk.Freeze(30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writer blocks, frames queue up
    program.Stop();
    EXPECT_EQ(program.Line(10000), "cleanup");
    const auto cleanup = Clock::now();
    EXPECT_EQ(program.Line(10000), "ended");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    disk.Thaw();
    const auto thawed = Clock::now();
    EXPECT_TRUE(program.Ended(30000));
    const auto gone = Clock::now();
    EXPECT_LE(gone - cleanup, kCleanupWait + kEndSlack) << "the program ended " << Ms(gone - thawed)
                                                        << " ms after the thaw";
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t frames = 0;
    EXPECT_TRUE(WholeFramesOnce(bytes, &frames));
    EXPECT_GT(frames, 20u) << bytes.size() << " bytes";
}
