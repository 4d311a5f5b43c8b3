// Waits for callbacks in progress: never for one on the waiting thread,
// nor for one whose thread waits for the waiting one, directly or through
// others; every other call in progress is waited for. Each case runs under
// a watchdog that ends the program when a wait never ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CCallbackWaits.h"
#include "DeadlockWatchdog.h"

using namespace std::chrono_literals;

namespace {

// A flag that threads wait for, with a bound so that a fault fails the
// test instead of holding it.
class CFlag {
public:
    void Set() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_set = true;
        m_changed.notify_all();
    }
    bool Wait(std::chrono::milliseconds ms = 5000ms) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, ms, [this] { return m_set; });
    }
    bool IsSet() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_set;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Sources of callbacks: any addresses will do.
const int kFirst = 0, kSecond = 0, kThird = 0;

constexpr auto kDeadlock = 20s;

}  // namespace

// A wait made inside a callback of the source it waits for does not wait
// for itself; a call on another thread is waited for until it returns, and
// one that began with a later tag is not.
TEST(CallbackWaits, WaitsForOtherThreadsCallsOnly) {
    CDeadlockWatchdog watchdog("a wait for callbacks", kDeadlock);
    {
        CCallbackWaits::CInside inside(&kFirst);
        CCallbackWaits::WaitForCalls(&kFirst);
        EXPECT_TRUE(CCallbackWaits::InsideAny());
    }
    EXPECT_FALSE(CCallbackWaits::InsideAny());

    CFlag entered, release;
    std::thread caller([&] {
        CCallbackWaits::CInside inside(&kFirst, 1);
        entered.Set();
        release.Wait();
    });
    ASSERT_TRUE(entered.Wait());
    CCallbackWaits::WaitForCalls(&kFirst, 1);  // a call of tag 1 is not below 1
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        CCallbackWaits::WaitForCalls(&kFirst, 2);
        waited = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(waited) << "returned while a call ran on another thread";
    release.Set();
    waiter.join();
    caller.join();
    EXPECT_TRUE(waited);
}

// Two callbacks that each wait for the other's source, and three in a
// circle with a join in it: no wait in the circle waits for a thread that
// waits for it. The join cannot give way; the waits around it do.
TEST(CallbackWaits, CirclesOfWaitsEnd) {
    CDeadlockWatchdog watchdog("callbacks waiting in a circle", kDeadlock);
    {
        CFlag firstIn, secondIn;
        std::thread first([&] {
            CCallbackWaits::CInside inside(&kFirst);
            firstIn.Set();
            ASSERT_TRUE(secondIn.Wait());
            CCallbackWaits::WaitForCalls(&kSecond);
        });
        std::thread second([&] {
            CCallbackWaits::CInside inside(&kSecond);
            secondIn.Set();
            ASSERT_TRUE(firstIn.Wait());
            CCallbackWaits::WaitForCalls(&kFirst);
        });
        first.join();
        second.join();
    }
    // first waits for second's callback, second (inside it) joins third,
    // third waits for first's callback.
    CFlag firstIn, secondIn, thirdIn, thirdEnded;
    std::atomic<bool> secondJoined{false};
    std::thread third([&] {
        {
            CCallbackWaits::CInside inside(&kThird);
            thirdIn.Set();
            ASSERT_TRUE(firstIn.Wait());
            std::this_thread::sleep_for(100ms);  // first and second wait now
            CCallbackWaits::WaitForCalls(&kFirst);
        }
        thirdEnded.Set();
    });
    std::thread second([&, id = third.get_id()] {
        CCallbackWaits::CInside inside(&kSecond);
        secondIn.Set();
        CCallbackWaits::CWaiting joining(id);
        secondJoined = thirdEnded.Wait(10000ms);
    });
    std::thread first([&] {
        CCallbackWaits::CInside inside(&kFirst);
        firstIn.Set();
        ASSERT_TRUE(secondIn.Wait());
        CCallbackWaits::WaitForCalls(&kSecond);
    });
    first.join();
    second.join();
    third.join();
    EXPECT_TRUE(secondJoined);
}

// A wait for a callback whose thread waits for something else (a chain,
// not a circle) is a wait like any other: it ends when that callback does.
TEST(CallbackWaits, AChainIsWaitedFor) {
    CDeadlockWatchdog watchdog("a chain of waits", kDeadlock);
    CFlag secondIn, thirdIn, release;
    std::thread third([&] {
        CCallbackWaits::CInside inside(&kThird);
        thirdIn.Set();
        release.Wait();
    });
    ASSERT_TRUE(thirdIn.Wait());
    std::thread second([&] {
        CCallbackWaits::CInside inside(&kSecond);
        secondIn.Set();
        CCallbackWaits::WaitForCalls(&kThird);
    });
    ASSERT_TRUE(secondIn.Wait());
    std::atomic<bool> waited{false};
    std::thread first([&] {
        CCallbackWaits::CInside inside(&kFirst);
        CCallbackWaits::WaitForCalls(&kSecond);
        waited = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(waited) << "returned while the chain's callbacks ran";
    release.Set();
    first.join();
    second.join();
    third.join();
    EXPECT_TRUE(waited);
}
