#pragma once
// A device simulator and a logged-in session with the maintenance and
// encoding features, plus helpers that build upgrade packages.
#include <gtest/gtest.h>
#include <dirent.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CByteWriter.h"
#include "CDeviceSimulator.h"
#include "device/CNMEncodeProtocol.h"
#include "session/CNMLoginProtocol.h"
#include "device/CNMMaintainProtocol.h"
#include "core/NetLastError.h"
#include <thread>

#include "NetTestUtil.h"

namespace nettest {

class MaintSession : public CNMLoginProtocol, public CNMMaintainProtocol, public CNMEncodeProtocol {};

inline std::string Sha256Hex(const uint8_t* data, size_t size) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(data, size, digest);
    std::string hex;
    char two[3];
    for (unsigned char c : digest) {
        std::snprintf(two, sizeof(two), "%02x", c);
        hex += two;
    }
    return hex;
}

// A package of parts with the given sizes (bytes are a pattern that differs
// per part); `declared` replaces the part count of the header when given.
struct Package {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> parts;

    static Package Make(const std::vector<uint32_t>& sizes, uint32_t headLen = 20, int declared = -1) {
        Package p;
        CByteWriter w(p.bytes);
        w.U32(headLen);
        w.U32(0x11111111);
        w.U32(0x22222222);
        w.U32(0x01020304);
        w.U32(declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            w.U32(static_cast<uint32_t>(0xA0 + i));
            w.U32(sizes[i]);
            w.Zeros(20);
        }
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::vector<uint8_t> part(sizes[i]);
            for (uint32_t b = 0; b < sizes[i]; ++b) part[b] = static_cast<uint8_t>(b * 7 + i * 13 + b / 251);
            w.Bytes(part.data(), part.size());
            p.parts.push_back(std::move(part));
        }
        return p;
    }
};

// A file in the test's temporary folder, removed at the end.
struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        char name[] = "/tmp/orv_maint_XXXXXX";
        int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            (void)!write(fd, bytes.data(), bytes.size());
            close(fd);
        }
    }
    ~TempFile() { unlink(path.c_str()); }
};

class MaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ThreadSanitizer starts a helper thread of its own with the
        // process's first thread; let that happen before the count.
        std::thread([] {}).join();
        m_fdsBefore = OpenFdCount();
        m_threadsBefore = ThreadCount();
        m_sim = std::make_unique<devsim::CDeviceSimulator>(kKeyText);
        ASSERT_TRUE(m_sim->Start());
        m_session = std::make_shared<MaintSession>();
        m_session->SetCryptKey(TestKey());
        ASSERT_TRUE(m_session->Login("127.0.0.1", m_sim->Port(), "admin", "admin123"));
    }
    void TearDown() override {
        m_session.reset();
        m_sim->Stop();
        m_sim.reset();
        EXPECT_TRUE(WaitForFdCount(m_fdsBefore)) << "a socket outlived the test: " << OpenFdCount() << " vs "
                                                 << m_fdsBefore;
        for (int i = 0; i < 100 && ThreadCount() != m_threadsBefore; ++i) usleep(10000);
        EXPECT_EQ(ThreadCount(), m_threadsBefore) << "a thread outlived the test";
    }
    void Script(uint16_t cmd, std::vector<uint8_t> data, int times = 1) {
        devsim::CommandScript s;
        s.wCmd = cmd;
        s.iTimes = times;
        s.data = std::move(data);
        m_sim->AddScript(s);
    }
    void ScriptMode(uint16_t cmd, devsim::ReplyMode mode, int times = 1) {
        devsim::CommandScript s;
        s.wCmd = cmd;
        s.iTimes = times;
        s.eMode = mode;
        m_sim->AddScript(s);
    }

    int m_fdsBefore = 0;
    int m_threadsBefore = 0;
    std::unique_ptr<devsim::CDeviceSimulator> m_sim;
    std::shared_ptr<MaintSession> m_session;
};

}  // namespace nettest
