// The frozen disk of the tests leaves no frozen mount behind, also when the
// test that froze it dies with a thread blocked on it: killed (as at its
// time-out) or aborted. The test runs in a program of its own (this one,
// started again for the helper below) and is made to die there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "FrozenDisk.h"

namespace {

constexpr const char* kFolderVar = "ORV_FROZEN_DISK_FOLDER";
constexpr const char* kEndVar = "ORV_FROZEN_DISK_END";

bool Mounted(const std::string& mountPoint) {
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line))
        if (line.find(" " + mountPoint + " ") != std::string::npos) return true;
    return false;
}

// The helper's word ("frozen" or "no disk"), past the test runner's lines;
// empty when none came within ms.
std::string ReadWord(int fd, int ms) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) break;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "frozen" || line == "no disk") return line;
        line.clear();
    }
    return {};
}

bool Reaped(pid_t pid, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// Run by the test below in a program of its own: freezes a disk, blocks a
// thread in a write on it, says so, and then dies as asked (aborts, or
// waits to be killed).
TEST(FrozenDiskHelper, DISABLED_DieWhileFrozen) {
    const char* folder = std::getenv(kFolderVar);
    const char* end = std::getenv(kEndVar);
    if (folder == nullptr || end == nullptr) GTEST_SKIP() << "run by FrozenDisk.ThawedWhenTheTestDies";
    auto* disk = new CFrozenDisk(folder);  // never destroyed: the program dies with it frozen
    if (!disk->Ok()) {
        std::printf("no disk\n");
        std::fflush(stdout);
        return;
    }
    const int fd = open(disk->Path("held").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(disk->Freeze());
    std::thread([fd] { (void)!write(fd, "held", 4); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("frozen\n");
    std::fflush(stdout);
    if (std::strcmp(end, "abort") == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    for (;;) pause();
}

TEST(FrozenDisk, ThawedWhenTheTestDies) {
    for (const char* end : {"kill", "abort"}) {
        SCOPED_TRACE(end);
        char folder[] = "/tmp/orvfrozenXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string mountPoint = std::string(folder) + "/mnt";
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        const pid_t helper = fork();
        if (helper == 0) {
            dup2(out[1], 1);
            setenv(kFolderVar, folder, 1);
            setenv(kEndVar, end, 1);
            execl("/proc/self/exe", "test_common", "--gtest_filter=FrozenDiskHelper.DISABLED_DieWhileFrozen",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        ASSERT_GT(helper, 0);
        const std::string said = ReadWord(out[0], 60000);
        close(out[0]);
        if (said == "no disk") {
            Reaped(helper, 10000);
            rmdir(folder);
            GTEST_SKIP() << "no file system can be frozen here (root, a loop device and mkfs.ext4)";
        }
        EXPECT_EQ(said, "frozen");
        if (std::strcmp(end, "kill") == 0) kill(helper, SIGKILL);

        const bool ended = Reaped(helper, 10000);
        bool unmounted = false;
        for (int i = 0; i < 500 && !(unmounted = !Mounted(mountPoint)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(ended) << "the helper cannot end: its thread is still held by the frozen disk";
        EXPECT_TRUE(unmounted) << "the frozen disk is still mounted";
        if (!ended || !unmounted) {
            // What the watchdog did not do, so that the machine is left clean.
            (void)!std::system(("fsfreeze -u '" + mountPoint + "' >/dev/null 2>&1").c_str());
            kill(helper, SIGKILL);
            Reaped(helper, 10000);
            (void)!std::system(("umount '" + mountPoint + "' >/dev/null 2>&1").c_str());
        }
        std::remove((std::string(folder) + "/disk.img").c_str());
        rmdir(mountPoint.c_str());
        rmdir(folder);
    }
}
