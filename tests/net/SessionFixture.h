/*
 * Fixture for tests of one CNMUserProtocol session against a device simulator on loopback. SetUp
 * records the open descriptor count, starts the simulator and builds a session with the test key,
 * the event recorder and login id 77. TearDown destroys the session before stopping the simulator,
 * then expects the descriptor count to settle back. EventLog collects pushed notifications from
 * the session's callback under a mutex, and tests poll it with WaitFor.
 */
#pragma once
// A device simulator and a session of the library talking to it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CDeviceSimulator.h"
#include "CNMUserProtocol.h"
#include "NetLastError.h"
#include "NetTestUtil.h"

namespace nettest {

// Events the notify callback received, in order.
struct EventLog {
    std::mutex lock;
    std::vector<ORV_Net_DevNotify_t> events;

    // Static so it can be passed as a plain function pointer; user carries the EventLog, and
    // *event is copied so the caller's record can be reused once this returns.
    static void Callback(const ORV_Net_DevNotify_t* event, void* user) {
        auto* self = static_cast<EventLog*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->events.push_back(*event);
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }
    // Polls every 10 ms for ms/10 rounds, then checks once more. For example, the default 3000
    // gives 300 polls, about 3 s, while a ms below 10 goes straight to the final check.
    bool WaitFor(size_t count, int ms = 3000) {
        for (int i = 0; i < ms / 10; ++i) {
            if (Count() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Count() >= count;
    }
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_fdsBefore = OpenFdCount();
        m_sim = std::make_unique<devsim::CDeviceSimulator>(kKeyText);
        ASSERT_TRUE(m_sim->Start());
        m_session = NewSession();
    }
    void TearDown() override {
        // The session goes first so that its sockets close while the simulator still runs; the
        // descriptor check then waits up to about a second.
        m_session.reset();
        m_sim->Stop();
        m_sim.reset();
        EXPECT_TRUE(WaitForFdCount(m_fdsBefore)) << "a socket outlived the test: " << OpenFdCount() << " vs "
                                                 << m_fdsBefore;
    }
    // Each session gets the same key, callback target and login id, so a second session from a
    // test behaves like the fixture's own.
    std::unique_ptr<CNMUserProtocol> NewSession() {
        auto session = std::make_unique<CNMUserProtocol>();
        session->SetCryptKey(TestKey());
        session->SetNotifyCallback(&EventLog::Callback, &m_events);
        session->SetLoginId(77);
        return session;
    }
    bool Login(const char* user = "admin", const char* password = "admin123") {
        return m_session->Login("127.0.0.1", m_sim->Port(), user, password);
    }
    // A message with only its command set and every other field left at its default.
    static devsim::SimMessage Stray(uint16_t cmd) {
        devsim::SimMessage msg;
        msg.SetCmd(cmd);
        return msg;
    }

    int m_fdsBefore = 0;
    EventLog m_events;
    std::unique_ptr<devsim::CDeviceSimulator> m_sim;
    std::unique_ptr<CNMUserProtocol> m_session;
};

}  // namespace nettest
