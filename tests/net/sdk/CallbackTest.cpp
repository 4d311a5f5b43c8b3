// Calls made from inside the library's callbacks: a call never waits for a
// callback in progress on its own thread, nor for one whose thread waits for
// it in turn, and ORV_Net_Cleanup is refused there. Each step that could
// deadlock runs under a watchdog that ends the program, naming the step.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeadlockWatchdog.h"
#include "ManagerFixture.h"
#include "stream/StreamTime.h"

using namespace nettest;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadlock = 20s;

// A meeting of n threads that gives up after a while: a thread that never
// comes fails the test instead of holding the others.
class CMeeting {
public:
    explicit CMeeting(int n) : m_left(n) {}
    bool Arrive() {
        std::unique_lock<std::mutex> guard(m_lock);
        if (--m_left <= 0) m_all.notify_all();
        return m_all.wait_for(guard, 5s, [this] { return m_left <= 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_all;
    int m_left;
};

// A second device beside the fixture's, with a login to it.
struct SecondDevice {
    devsim::CDeviceSimulator sim{kKeyText};
    ORV_Net_LoginHandle_t login = 0;
    bool Start() {
        if (!sim.Start()) return false;
        login = ORV_Net_Login("127.0.0.1", sim.Port(), "admin", "admin123");
        return login != 0;
    }
};

// A playback of an hour of recordings an hour ago, at the fastest speed:
// the device sends far more than a disk buffer holds within a second.
ORV_Net_PlayBackInfo_t FastPlayBackInfo() {
    const time_t start = time(nullptr) - 3600;
    ORV_Net_PlayBackInfo_t info{};
    MyMKSysUTime(static_cast<uint64_t>(start) * 1000000, &info.StartTime);
    MyMKSysUTime(static_cast<uint64_t>(start + 3600) * 1000000, &info.StopTime);
    info.HighQuality = 1;
    info.block = 1;
    return info;
}

}  // namespace

class CallbackTest : public ManagerTest {
protected:
    // Kept until the fixture's Cleanup has ended: a test that failed early
    // leaves its deadlock there.
    std::unique_ptr<CDeadlockWatchdog> m_watchdog =
        std::make_unique<CDeadlockWatchdog>("the test with its Cleanup", 3 * kDeadlock);
};

// The notify callbacks of two devices that replace the callback at the same
// moment: neither waits for the other's call, which waits for its own.
// Then every callback replaces it while both devices push 200 events each.
// Cleanup returns after both.
TEST_F(CallbackTest, CallbacksOfTwoDevicesReplaceTheCallbackAtOnce) {
    struct Replacer {
        CMeeting meeting{2};
        std::atomic<bool> meet{true};
        std::atomic<int> calls{0};
        std::atomic<int> replaced{0};
        static void Callback(const ORV_Net_DevNotify_t*, void* user) {
            auto* self = static_cast<Replacer*>(user);
            ++self->calls;
            if (self->meet) self->meeting.Arrive();
            if (ORV_Net_RegisterDevNotifyCB(&Callback, user)) ++self->replaced;
        }
    } replacer;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&Replacer::Callback, &replacer));
    ASSERT_NE(Login(), 0u);
    SecondDevice second;
    ASSERT_TRUE(second.Start());
    {
        CDeadlockWatchdog watchdog("two callbacks replacing the callback at once", kDeadlock);
        ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
        ASSERT_EQ(second.sim.PushEvent(NET_EVT_REBOOT, 0), 1);
        ASSERT_TRUE(WaitFor([&] { return replacer.replaced == 2; }, 10000)) << replacer.replaced;
    }
    replacer.meet = false;
    {
        CDeadlockWatchdog watchdog("callbacks replacing the callback while two devices push 200 events each", kDeadlock);
        auto push = [](devsim::CDeviceSimulator& sim) {
            for (int i = 0; i < 200; ++i) sim.PushEvent(NET_EVT_MOTION, 0);
        };
        std::thread first([&] { push(*m_sim); });
        push(second.sim);
        first.join();
        EXPECT_TRUE(WaitFor([&] { return replacer.calls == 402; }, 15000)) << replacer.calls;
        EXPECT_EQ(replacer.replaced.load(), replacer.calls.load());
    }
    CDeadlockWatchdog watchdog("Cleanup after the callbacks", kDeadlock);
    EXPECT_TRUE(ORV_Net_Cleanup());
}

// ORV_Net_Cleanup from inside a callback of the library is refused with
// 176: it cannot end the thread it runs on, nor wait for the callback it is
// inside. The library stays as it was (the user is still counted), and a
// Cleanup from the program's own thread afterwards ends it.
TEST_F(CallbackTest, CleanupInsideACallbackIsRefused) {
    struct Inside {
        std::atomic<int> calls{0};
        std::atomic<bool> returned{false};
        std::atomic<bool> result{true};
        std::atomic<uint32_t> error{0};
        void Cleanup() {
            if (calls++ != 0) return;
            result = ORV_Net_Cleanup();
            error = ORV_Net_LastErrorGet();
            returned = true;
        }
        static void Notify(const ORV_Net_DevNotify_t*, void* user) { static_cast<Inside*>(user)->Cleanup(); }
        static uint32_t Data(uint32_t, uint32_t, void*, uint32_t, void* user) {
            static_cast<Inside*>(user)->Cleanup();
            return 0;
        }
    };
    const std::vector<std::pair<const char*, std::function<void(Inside&)>>> callbacks = {
        {"notify callback", [this](Inside& inside) {
             ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&Inside::Notify, &inside));
             ASSERT_NE(Login(), 0u);
             ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
         }},
        {"data callback", [this](Inside& inside) {
             const ORV_Net_LoginHandle_t login = Login();
             ASSERT_NE(login, 0u);
             auto info = LiveInfo(2);
             ASSERT_NE(ORV_Net_RealPlayStart(login, 0, nullptr, &info, &Inside::Data, &inside, NET_CBMODE_FRAME), 0u);
         }},
    };
    for (const auto& [name, start] : callbacks) {
        SCOPED_TRACE(name);
        Inside inside;
        ASSERT_TRUE(ORV_Net_Init("", ""));
        start(inside);
        {
            CDeadlockWatchdog watchdog(std::string("Cleanup inside the ") + name, kDeadlock);
            ASSERT_TRUE(WaitFor([&] { return inside.returned.load(); }, 10000));
        }
        EXPECT_FALSE(inside.result);
        EXPECT_EQ(inside.error.load(), static_cast<uint32_t>(NET_ERR_IN_CALLBACK));
        EXPECT_NE(CNetSdkManage::Get(), nullptr) << "the last user's Cleanup went on";
        CDeadlockWatchdog watchdog("Cleanup after the callback", kDeadlock);
        EXPECT_TRUE(ORV_Net_Cleanup());
        EXPECT_EQ(CNetSdkManage::Get(), nullptr);
    }
}

// A stream's data callback that replaces the notify callback while a
// notify callback stops that stream: the stop waits for the data callback,
// which waits for the notify call. The replacement does not wait for a call
// whose thread waits for it.
TEST_F(CallbackTest, ADataCallbackAndANotifyCallbackWaitingForEachOther) {
    struct Crossing {
        CMeeting meeting{2};
        std::atomic<uint32_t> stream{0};
        std::atomic<int> dataCalls{0};
        std::atomic<bool> replaced{false};
        std::atomic<bool> stopped{false};
        static void Notify(const ORV_Net_DevNotify_t*, void* user) {
            auto* self = static_cast<Crossing*>(user);
            if (!self->meeting.Arrive()) return;
            self->stopped = ORV_Net_RealPlayStop(self->stream);
        }
        static uint32_t Data(uint32_t, uint32_t, void*, uint32_t, void* user) {
            auto* self = static_cast<Crossing*>(user);
            if (self->dataCalls++ != 0 || !self->meeting.Arrive()) return 0;
            // Give the stop the time to reach the stream.
            std::this_thread::sleep_for(200ms);
            self->replaced = ORV_Net_RegisterDevNotifyCB(&Notify, user);
            return 0;
        }
    } crossing;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&Crossing::Notify, &crossing));
    ASSERT_NE(Login(), 0u);
    SecondDevice second;
    ASSERT_TRUE(second.Start());
    auto info = LiveInfo(2);
    crossing.stream =
        ORV_Net_RealPlayStart(second.login, 0, nullptr, &info, &Crossing::Data, &crossing, NET_CBMODE_FRAME);
    ASSERT_NE(crossing.stream.load(), 0u);
    ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
    CDeadlockWatchdog watchdog("a data callback and a notify callback waiting for each other", kDeadlock);
    EXPECT_TRUE(WaitFor([&] { return crossing.replaced && crossing.stopped; }, 10000));
    EXPECT_TRUE(ORV_Net_Cleanup());
}

// The caller holds a lock of its own around the stop of a recording while
// the recording's NET_EVT_SAVE_FAILED callback waits for that lock: the
// stop does not wait for the callback, and reports the failure itself.
TEST_F(CallbackTest, ARecordingStopDoesNotWaitForItsFailureEvent) {
    struct Failures {
        std::mutex callerLock;
        std::atomic<bool> entered{false};
        std::atomic<int> told{0};
        static void Callback(const ORV_Net_DevNotify_t* event, void* user) {
            if (event->dwEvent != NET_EVT_SAVE_FAILED) return;
            auto* self = static_cast<Failures*>(user);
            self->entered = true;
            std::lock_guard<std::mutex> guard(self->callerLock);
            ++self->told;
        }
    } failures;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&Failures::Callback, &failures));
    const ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    auto info = FastPlayBackInfo();
    const uint32_t playback = ORV_Net_PlayBackStart(login, 3, nullptr, &info, nullptr, nullptr);
    ASSERT_NE(playback, 0u);
    ASSERT_TRUE(ORV_Net_PlayBackControl(playback, NET_PLAY_SPEED, NET_SPEED_64X));
    std::unique_lock<std::mutex> held(failures.callerLock);
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(playback, "/dev/full", NET_SAVE_FRAME));
    ASSERT_TRUE(WaitFor([&] { return failures.entered.load(); }, 30000));
    {
        CDeadlockWatchdog watchdog("a recording stop under a lock its failure callback takes", kDeadlock);
        SetLastError(0);
        EXPECT_FALSE(ORV_Net_RealPlayDataSaveStop(playback));
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_FILE_OPEN));
    }
    held.unlock();
    EXPECT_TRUE(WaitFor([&] { return failures.told == 1; }));
    EXPECT_TRUE(ORV_Net_PlayBackStop(playback));
}
