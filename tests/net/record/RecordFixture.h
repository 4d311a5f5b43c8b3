#pragma once
// A device simulator and a session made of the login and record features,
// plus helpers for record files and downloads.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CDeviceSimulator.h"
#include "session/CNMLoginProtocol.h"
#include "record/CNMRecordProtocol.h"
#include "core/NetLastError.h"
#include "NetTestUtil.h"

namespace rectest {

class RecordSession : public CNMLoginProtocol, public CNMRecordProtocol {
public:
    ~RecordSession() override { Logout(); }
};

inline std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 13);
    return out;
}

// A download that runs on for a long while (100 MiB, 4 KiB every 5 ms):
// one to stop, or to have ended, in the middle.
inline devsim::DownloadScript SlowDownload() {
    devsim::DownloadScript slow;
    slow.generatedSize = 100 * 1024 * 1024;
    slow.chunkSize = 4096;
    slow.dwChunkGapMs = 5;
    return slow;
}

inline ORV_Net_RecFile_t RecFile(uint8_t channel, uint8_t seed) {
    auto raw = Bytes(sizeof(ORV_Net_RecFile_t), seed);
    raw[0] = channel;
    ORV_Net_RecFile_t file{};
    std::memcpy(&file, raw.data(), sizeof(file));
    return file;
}

inline std::vector<uint8_t> Raw(const ORV_Net_RecFile_t& file) {
    const auto* p = reinterpret_cast<const uint8_t*>(&file);
    return {p, p + sizeof(file)};
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> DirEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<uint8_t> Generated(uint64_t size) {
    std::vector<uint8_t> out(size);
    for (uint64_t i = 0; i < size; ++i) out[i] = devsim::CDeviceSimulator::DownloadByte(i);
    return out;
}

// count() once it has settled: the simulator accepts connections and starts
// their threads on threads of its own, so after a login or a close its
// descriptors and threads may still be on their way.
inline int StableCount(int (*count)()) {
    int last = count();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int now = count();
        if (now == last) return now;
        last = now;
    }
    return last;
}

using nettest::ThreadCount;
using nettest::WaitForThreadCount;

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/orvrecXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_fdsBefore = nettest::OpenFdCount();
        m_sim = std::make_unique<devsim::CDeviceSimulator>(nettest::kKeyText);
        ASSERT_TRUE(m_sim->Start());
        m_session = NewSession();
        ASSERT_TRUE(m_session->Login("127.0.0.1", m_sim->Port(), "admin", "admin123"));
    }
    void TearDown() override {
        CDownloadTask::SetSplitSizeForTest(0);
        m_session.reset();
        m_sim->Stop();
        m_sim.reset();
        EXPECT_TRUE(nettest::WaitForFdCount(m_fdsBefore))
            << "a descriptor outlived the test: " << nettest::OpenFdCount() << " vs " << m_fdsBefore;
        std::string cmd = "rm -rf " + m_dir;
        (void)!std::system(cmd.c_str());
    }
    std::unique_ptr<RecordSession> NewSession() {
        auto session = std::make_unique<RecordSession>();
        session->SetCryptKey(nettest::TestKey());
        return session;
    }
    // Waits until the download has left the starting and running states.
    uint32_t WaitForEnd(uint32_t handle, int ms = 20000) {
        uint32_t percent = 0, state = 0;
        for (int i = 0; i < ms / 10; ++i) {
            if (!m_session->DownloadProgressGet(handle, &percent, &state)) return 0;
            if (state != 0 && state != 2) return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return state;
    }
    uint32_t Percent(uint32_t handle) {
        uint32_t percent = 0, state = 0;
        m_session->DownloadProgressGet(handle, &percent, &state);
        return percent;
    }

    std::string m_dir;
    int m_fdsBefore = 0;
    std::unique_ptr<devsim::CDeviceSimulator> m_sim;
    std::unique_ptr<RecordSession> m_session;
};

}  // namespace rectest
