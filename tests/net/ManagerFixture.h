/*
 * Fixture for tests that drive the library only through its exported calls. SetUp writes a key
 * file into a fresh temporary directory, points ORV_DEVICE_KEY_FILE at it, counts open descriptors
 * and starts a device simulator with the same key text. TearDown undoes this in reverse. Login
 * connects to the simulator over loopback.
 */
#pragma once
// The library initialised through its exports with a key file of its own,
// and a device simulator to log in to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "CDeviceSimulator.h"
#include "NetTestUtil.h"
#include "ORV_Net_SDK.h"
#include "CNetSdkManage.h"
#include "SessionFixture.h"

namespace nettest {

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX suffix in place, so the buffer must be writable; the
        // rewritten path is kept in m_dir.
        char dir[] = "/tmp/orvmgrXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        std::string keyPath = m_dir + "/device.key";
        std::ofstream(keyPath) << kKeyText << "\n";
        // Mode 0600 matters because the key loader refuses a file that others can read (see the
        // DeviceKey tests).
        chmod(keyPath.c_str(), 0600);
        setenv("ORV_DEVICE_KEY_FILE", keyPath.c_str(), 1);
        // The count is taken after the key file stream has closed and before the simulator opens
        // sockets, so TearDown can require the count to come back to exactly this value.
        m_fdsBefore = OpenFdCount();
        m_sim = std::make_unique<devsim::CDeviceSimulator>(kKeyText);
        ASSERT_TRUE(m_sim->Start());
    }
    void TearDown() override {
        while (CNetSdkManage::Get()) ORV_Net_Cleanup();
        // The simulator is stopped only after the loop above has cleaned the library up until no
        // manager remains.
        m_sim->Stop();
        m_sim.reset();
        EXPECT_TRUE(WaitForFdCount(m_fdsBefore)) << "a socket outlived the test";
        // Removes the temporary directory with the key file inside it; the shell's status is
        // ignored.
        std::string cmd = "rm -rf " + m_dir;
        (void)!std::system(cmd.c_str());
        unsetenv("ORV_DEVICE_KEY_FILE");
    }
    // Returns the handle ORV_Net_Login gives for the simulator's loopback port, with an admin
    // account by default.
    ORV_Net_LoginHandle_t Login(const char* user = "admin", const char* password = "admin123") {
        return ORV_Net_Login("127.0.0.1", m_sim->Port(), user, password);
    }

    std::string m_dir;
    int m_fdsBefore = 0;
    std::unique_ptr<devsim::CDeviceSimulator> m_sim;
};

}  // namespace nettest
