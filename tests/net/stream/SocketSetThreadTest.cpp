// The socket-set thread of the stream receivers, with epoll standing in
// where the system would refuse a socket or count the set's changes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DebugSink.h"
#include "NetTestUtil.h"
#include "stream/CSocketSetThread.h"

namespace {

using namespace std::chrono_literals;
using nettest::WaitFor;

// A socket pair: the thread watches `watched`, the test writes to `peer`.
struct Pair {
    int watched = -1;
    int peer = -1;
    Pair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) == 0) {
            watched = fds[0];
            peer = fds[1];
        }
    }
    ~Pair() {
        close(watched);
        close(peer);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    void Send() const { ASSERT_EQ(send(peer, "x", 1, MSG_NOSIGNAL), 1); }
};

// Counts what reaches epoll and refuses the sockets it is told to, as a
// system at its limit of watches does.
class CountingSetThread : public CSocketSetThread {
public:
    explicit CountingSetThread(std::mutex& lock) : CSocketSetThread(lock, "TestSetThread", 0) {}
    ~CountingSetThread() override { Stop(); }

    std::mutex countLock;
    std::map<int, int> adds;     // guarded by countLock
    std::map<int, int> deletes;  // guarded by countLock
    std::atomic<int> refused{-1};

    int Adds(int socket) {
        std::lock_guard<std::mutex> guard(countLock);
        return adds[socket];
    }
    int Deletes(int socket) {
        std::lock_guard<std::mutex> guard(countLock);
        return deletes[socket];
    }

protected:
    int Control(int op, int socket, epoll_event* event) override {
        {
            std::lock_guard<std::mutex> guard(countLock);
            if (op == EPOLL_CTL_ADD) ++adds[socket];
            if (op == EPOLL_CTL_DEL) ++deletes[socket];
        }
        if (op == EPOLL_CTL_ADD && socket == refused) {
            errno = ENOSPC;
            return -1;
        }
        return CSocketSetThread::Control(op, socket, event);
    }
};

// The owner's side: the set under its lock, and what the thread read.
class SocketSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_threads = nettest::BaselineThreadCount();
        OrvSetDebugSinkForTest([this](const char* line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log.emplace_back(line);
        });
    }
    void TearDown() override {
        OrvSetDebugSinkForTest({});
        EXPECT_TRUE(nettest::WaitForThreadCount(m_threads));
    }
    void Start(CountingSetThread& thread) {
        ASSERT_TRUE(thread.Start({[this] {
                                      m_watched = m_set;
                                      return m_set;
                                  },
                                  [this](size_t index) {
                                      char buffer[64];
                                      while (recv(m_watched[index], buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
                                      }
                                      std::lock_guard<std::mutex> guard(m_readLock);
                                      ++m_reads[m_watched[index]];
                                      return true;
                                  },
                                  [] {}}));
    }
    // Sets the watched sockets and waits until the thread watches them.
    void Watch(CountingSetThread& thread, std::vector<int> sockets) {
        std::unique_lock<std::mutex> lock(m_setLock);
        m_set = std::move(sockets);
        ASSERT_TRUE(thread.WaitSeen(lock, thread.Changed(), 5s));
    }
    int Reads(int socket) {
        std::lock_guard<std::mutex> guard(m_readLock);
        return m_reads[socket];
    }
    size_t LogLines(const std::string& text) {
        std::lock_guard<std::mutex> guard(m_logLock);
        size_t n = 0;
        for (const auto& line : m_log) n += line.find(text) != std::string::npos;
        return n;
    }

    std::mutex m_setLock;
    std::vector<int> m_set;      // guarded by m_setLock
    std::vector<int> m_watched;  // the thread's copy of the last set
    std::mutex m_readLock;
    std::map<int, int> m_reads;  // guarded by m_readLock
    std::mutex m_logLock;
    std::vector<std::string> m_log;
    int m_threads = 0;
};

}  // namespace

// A socket that epoll refuses is logged and waited on beside the others:
// nothing is read while nothing comes (the thread sleeps rather than asking
// the socket over and over), and what comes on either socket is read.
TEST_F(SocketSetTest, RefusedSocketIsLoggedAndWaitedOnAsleep) {
    Pair refused, taken;
    CountingSetThread thread(m_setLock);
    thread.refused = refused.watched;
    Start(thread);
    Watch(thread, {refused.watched, taken.watched});
    EXPECT_EQ(LogLines("epoll does not take socket " + std::to_string(refused.watched)), 1u);
    // Long enough for a thread that does not sleep to have read thousands
    // of times, on any machine.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Reads(refused.watched), 0);
    EXPECT_EQ(Reads(taken.watched), 0);
    refused.Send();
    EXPECT_TRUE(WaitFor([&] { return Reads(refused.watched) == 1; }));
    taken.Send();
    EXPECT_TRUE(WaitFor([&] { return Reads(taken.watched) == 1; }));
    EXPECT_EQ(Reads(refused.watched), 1);
}

// A change of the set reaches epoll as the difference alone: a socket that
// stays is neither taken out nor put in again, and is still read.
TEST_F(SocketSetTest, ChangeAppliesOnlyTheDifference) {
    Pair a, b, c;
    CountingSetThread thread(m_setLock);
    Start(thread);
    Watch(thread, {a.watched});
    Watch(thread, {a.watched, b.watched});
    Watch(thread, {c.watched, b.watched});
    EXPECT_EQ(thread.Adds(a.watched), 1);
    EXPECT_EQ(thread.Deletes(a.watched), 1);
    EXPECT_EQ(thread.Adds(b.watched), 1);
    EXPECT_EQ(thread.Deletes(b.watched), 0);
    EXPECT_EQ(thread.Adds(c.watched), 1);
    b.Send();
    EXPECT_TRUE(WaitFor([&] { return Reads(b.watched) == 1; }));
    c.Send();
    EXPECT_TRUE(WaitFor([&] { return Reads(c.watched) == 1; }));
    EXPECT_EQ(Reads(a.watched), 0);
}
