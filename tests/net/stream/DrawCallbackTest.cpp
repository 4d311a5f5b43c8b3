// Calls made from inside a live view's draw callback, on the stream's
// display thread: a stop of that stream does not wait for the display
// thread it runs on, and ORV_Net_Cleanup is refused there.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "DeadlockWatchdog.h"
#include "LiveFixture.h"
#include "ORV_Player_SDK.h"

using namespace streamtest;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadlock = 20s;

// Makes one call from inside the draw callback, then counts the calls that
// come after it returned.
struct Drawn {
    enum class Call { Stop, Cleanup };
    Call call = Call::Stop;
    std::atomic<uint32_t> handle{0};
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> result{false};
    std::atomic<uint32_t> error{0};
    std::atomic<int> callsAfter{0};
    static void Callback(HWND, HDC, void* user) {
        auto* self = static_cast<Drawn*>(user);
        if (self->returned) ++self->callsAfter;
        if (self->calls++ != 0) return;
        self->result = self->call == Call::Stop ? ORV_Net_RealPlayStop(self->handle) : ORV_Net_Cleanup();
        self->error = ORV_Net_LastErrorGet();
        self->returned = true;
    }
};

}  // namespace

class DrawCallbackTest : public LiveTest {
protected:
    // Made before the fixture counts the threads, and kept until its
    // Cleanup has ended: a test that failed early leaves its deadlock there.
    void SetUp() override {
        m_watchdog = std::make_unique<CDeadlockWatchdog>("the test with its Cleanup", 3 * kDeadlock);
        LiveTest::SetUp();
    }
    uint32_t StartDrawn(Drawn* drawn) {
        const uint32_t h = StartLive(0, NewWindow(), nullptr, 2);
        drawn->handle = h;
        EXPECT_TRUE(ORV_Net_RealPlayDrawCBRegister(h, &Drawn::Callback, drawn));
        return h;
    }

    std::unique_ptr<CDeadlockWatchdog> m_watchdog;
};

// The stop returns at once; the display goes once the callback has
// returned (on the GUI thread, which made it), and the callback is not
// called again.
TEST_F(DrawCallbackTest, AStopInsideItsOwnDrawCallback) {
    Drawn drawn;
    ASSERT_NE(StartDrawn(&drawn), 0u);
    {
        CDeadlockWatchdog watchdog("a stop inside its own draw callback", kDeadlock);
        ASSERT_TRUE(PumpUntil([&] { return drawn.returned.load(); }, 15000));
    }
    EXPECT_TRUE(drawn.result);
    EXPECT_TRUE(PumpUntil([] { return ORV_Player_GetVideoDisplayCount() == 0; }, 3000))
        << ORV_Player_GetVideoDisplayCount() << " displays left";
    Pump(300);
    EXPECT_EQ(drawn.callsAfter.load(), 0);
}

// Refused with 176: the last Cleanup would end the display thread it runs
// on. The stream goes on, and a Cleanup of the program's own ends it.
TEST_F(DrawCallbackTest, CleanupInsideADrawCallbackIsRefused) {
    Drawn drawn;
    drawn.call = Drawn::Call::Cleanup;
    ASSERT_NE(StartDrawn(&drawn), 0u);
    {
        CDeadlockWatchdog watchdog("Cleanup inside a draw callback", kDeadlock);
        ASSERT_TRUE(PumpUntil([&] { return drawn.returned.load(); }, 15000));
    }
    EXPECT_FALSE(drawn.result);
    EXPECT_EQ(drawn.error.load(), static_cast<uint32_t>(NET_ERR_IN_CALLBACK));
    EXPECT_TRUE(PumpUntil([&] { return drawn.callsAfter > 0; }, 5000)) << "the stream stopped";
    CDeadlockWatchdog watchdog("Cleanup after the draw callback", kDeadlock);
    EXPECT_TRUE(ORV_Net_Cleanup());
}
