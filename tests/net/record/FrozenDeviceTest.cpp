// A device that stops answering (a stand-alone simulator frozen with
// SIGSTOP: its connections stay open, nothing comes back) while downloads
// run: once the heartbeat has failed, a client that stops them all is not
// held up by each stop request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DebugSink.h"
#include "DevsimProcess.h"
#include "NetTestUtil.h"
#include "ORV_Net_SDK.h"

namespace {

const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "2", 1) == 0; }();

// Lines of the library's log, from any thread.
struct LogLines {
    std::mutex lock;
    std::vector<std::string> lines;
    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST(FrozenDevice, StoppingFourDownloadsTakesLessThanTwoSeconds) {
    ASSERT_TRUE(g_scaled);
    char dir[] = "/tmp/orvfrozenXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string keyPath = std::string(dir) + "/device.key", accountPath = std::string(dir) + "/accounts";
    std::ofstream(keyPath) << nettest::kKeyText << "\n";
    chmod(keyPath.c_str(), 0600);
    std::ofstream(accountPath) << "admin:admin123:0\n";
    setenv("ORV_DEVICE_KEY_FILE", keyPath.c_str(), 1);
    {
        nettest::CDevsimProcess device(keyPath, accountPath);
        ASSERT_NE(device.Port(), 0);
        ASSERT_TRUE(ORV_Net_Init("", ""));
        ORV_Net_LoginHandle_t login = ORV_Net_Login("127.0.0.1", device.Port(), "admin", "admin123");
        ASSERT_NE(login, 0u);

        ORV_Net_RecFile_t record{};
        record.ullFileSize = 1ull << 40;  // longer than the test: still running when frozen
        std::vector<ORV_Net_DownloadHandle_t> downloads;
        for (int i = 0; i < 4; ++i) {
            downloads.push_back(ORV_Net_RecDownloadStart(login, &record, "/dev/null"));
            ASSERT_NE(downloads.back(), 0u);
        }
        LogLines log;
        OrvSetDebugSinkForTest([&log](const char* text) {
            std::lock_guard<std::mutex> guard(log.lock);
            log.lines.emplace_back(text);
        });
        device.Freeze();
        for (int i = 0; i < 1000 && !log.Has("KeepHeard abnormity"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(log.Has("KeepHeard abnormity"));

        auto started = std::chrono::steady_clock::now();
        for (auto download : downloads) EXPECT_FALSE(ORV_Net_RecDownloadStop(download));
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took, std::chrono::seconds(2));
        OrvSetDebugSinkForTest({});
        ORV_Net_SDKStatus_t status{};
        ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
        EXPECT_EQ(status.dwDownloads, 0u);  // torn down locally all the same

        device.Thaw();
        ORV_Net_Logout(login);
        EXPECT_TRUE(ORV_Net_Cleanup());
    }
    unsetenv("ORV_DEVICE_KEY_FILE");
    std::string cmd = std::string("rm -rf ") + dir;
    (void)!std::system(cmd.c_str());
}

}  // namespace
