// The stream receiver of one device: one thread over all its stream
// connections (socket pairs stand in for the device here).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "DebugSink.h"
#include "FakeMedia.h"
#include "NetTestUtil.h"
#include "StreamTestUtil.h"
#include "stream/CStreamRecv.h"

using namespace streamtest;

namespace {

// The device's end of one stream connection; the library gets the other.
struct DeviceEnd {
    int fd = -1;
    int clientFd = -1;
    DeviceEnd() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            fd = pair[0];
            clientFd = pair[1];
        }
    }
    ~DeviceEnd() { Close(); }
    DeviceEnd(const DeviceEnd&) = delete;
    DeviceEnd& operator=(const DeviceEnd&) = delete;
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    bool Send(const std::vector<uint8_t>& bytes) const {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
};

struct Counter {
    std::atomic<uint32_t> frames{0};
    static uint32_t Callback(uint32_t, uint32_t, void*, uint32_t, void* user) {
        ++static_cast<Counter*>(user)->frames;
        return 0;
    }
};

// Every frame record the data callback received, as its header bytes and
// its payload.
struct FrameRecorder {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> frames;  // guarded by lock
    static uint32_t Callback(uint32_t, uint32_t, void* data, uint32_t length, void* user) {
        auto* self = static_cast<FrameRecorder*>(user);
        const auto* frame = static_cast<const ORV_Decoder_Frame_t*>(data);
        const auto* head = reinterpret_cast<const uint8_t*>(&frame->stFrameHead);
        std::vector<uint8_t> bytes(head, head + QVMX_FRAMEHEAD_SIZE);
        bytes.insert(bytes.end(), frame->pPayload, frame->pPayload + frame->stFrameHead.dwPayloadLen);
        bytes.resize(length);  // a wrong length shows as a difference
        std::lock_guard<std::mutex> guard(self->lock);
        self->frames.push_back(std::move(bytes));
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return frames.size();
    }
};

using nettest::WaitFor;

// A device that keeps sending numbered frames until told to stop.
class FrameSender {
public:
    explicit FrameSender(const DeviceEnd& end) : m_end(end), m_thread([this] { Run(); }) {}
    ~FrameSender() {
        m_run = false;
        m_thread.join();
    }
    FrameSender(const FrameSender&) = delete;
    FrameSender& operator=(const FrameSender&) = delete;

private:
    void Run() {
        for (uint32_t n = 1; m_run; ++n) {
            const uint8_t no = static_cast<uint8_t>(n);
            if (!m_end.Send(Frame(n % 25 == 1 ? kI : kP, no, 500))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const DeviceEnd& m_end;
    std::atomic<bool> m_run{true};
    std::thread m_thread;
};

class StreamRecvTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake().Reset();
        m_threads = nettest::BaselineThreadCount();
        m_fds = nettest::OpenFdCount();
    }
    void TearDown() override {
        EXPECT_TRUE(Fake().Balanced());
        EXPECT_TRUE(nettest::WaitForThreadCount(m_threads)) << nettest::ThreadCount() << " threads, " << m_threads
                                                            << " before";
        EXPECT_TRUE(nettest::WaitForFdCount(m_fds)) << "a descriptor outlived the test";
    }
    static std::shared_ptr<CStreamEntry> Start(CStreamRecv& recv, DeviceEnd& end, Counter& counter,
                                               uint8_t channel = 0) {
        return Start(recv, end, &Counter::Callback, &counter, channel);
    }
    static std::shared_ptr<CStreamEntry> Start(CStreamRecv& recv, DeviceEnd& end, ORV_Net_RealDataCB fn,
                                               void* user, uint8_t channel = 0) {
        ORV_Net_RealPlayInfo_t info{};
        info.head[0] = 1;
        auto entry = recv.StartRealPlay(end.clientFd, channel, nullptr, &info, fn, user, NET_CBMODE_FRAME);
        if (entry) end.clientFd = -1;  // the receiver's now
        return entry;
    }

    int m_threads = 0;
    int m_fds = 0;
};

}  // namespace

TEST_F(StreamRecvTest, AStopLeavesTheOtherStreamsRunning) {
    CStreamRecv recv(FakeApi());
    DeviceEnd endA, endB;
    Counter a, b;
    auto entryA = Start(recv, endA, a, 1);
    auto entryB = Start(recv, endB, b, 2);
    ASSERT_TRUE(entryA && entryB);
    EXPECT_NE(entryA->Handle(), entryB->Handle());
    EXPECT_EQ(recv.FindBySocket(static_cast<uint32_t>(entryB->Socket())), entryB->Handle());
    const uint32_t handleA = entryA->Handle();
    entryA.reset();
    {
        FrameSender sendA(endA), sendB(endB);
        ASSERT_TRUE(WaitFor([&] { return a.frames > 20 && b.frames > 20; }));
        EXPECT_TRUE(recv.StopStream(handleA));
        const uint32_t atStop = a.frames;
        const uint32_t bAtStop = b.frames;
        ASSERT_TRUE(WaitFor([&] { return b.frames > bAtStop + 50; })) << "the other stream goes on";
        EXPECT_EQ(a.frames, atStop) << "nothing of a stopped stream arrives after its stop";
        EXPECT_FALSE(recv.FindStream(handleA));
        EXPECT_FALSE(recv.StopStream(handleA));
    }
    EXPECT_EQ(recv.Count(), 1u);
}

// A connection that the device closes keeps its handle until it is
// stopped, and costs the other streams nothing.
TEST_F(StreamRecvTest, ConnectionClosedByTheDevice) {
    CStreamRecv recv(FakeApi());
    DeviceEnd endA, endB;
    Counter a, b;
    const uint32_t handleA = Start(recv, endA, a)->Handle();
    const uint32_t handleB = Start(recv, endB, b)->Handle();
    ASSERT_TRUE(endA.Send(Cat({Frame(kI, 1, 100), Frame(kP, 2, 10)})));
    ASSERT_TRUE(WaitFor([&] { return a.frames == 2; }));
    endA.Close();
    ASSERT_TRUE(endB.Send(Frame(kI, 1, 100)));
    ASSERT_TRUE(WaitFor([&] { return b.frames == 1; }));
    EXPECT_TRUE(recv.FindStream(handleA));
    EXPECT_TRUE(recv.StopStream(handleA));
    EXPECT_TRUE(recv.StopStream(handleB));
}

// A device that closes the connection part of the way into a header: that
// header can never complete, and the frame in front of it is handed on
// rather than kept waiting for it.
TEST_F(StreamRecvTest, ConnectionClosedInsideAHeader) {
    CStreamRecv recv(FakeApi());
    DeviceEnd end;
    FrameRecorder got;
    const uint32_t handle = Start(recv, end, &FrameRecorder::Callback, &got)->Handle();
    const auto key = Frame(kI, 1, 3000);
    const auto last = Frame(kP, 2, 1200);
    const auto third = Frame(kP, 3, 500);
    ASSERT_TRUE(end.Send(key));
    ASSERT_TRUE(end.Send(Cat({last, std::vector<uint8_t>(third.begin(), third.begin() + 20)})));
    end.Close();
    ASSERT_TRUE(WaitFor([&] { return got.Count() == 2; })) << got.Count() << " frames";
    EXPECT_TRUE(recv.StopStream(handle));
    EXPECT_EQ(got.frames[0], key);
    EXPECT_EQ(got.frames[1], last);
}

// Frames that arrive in pieces all reach the data callback, in order: bytes
// in front of the first frame, a header split, a payload split, a frame
// complete while the header behind it is not, a frame that ends a piece.
// The pre-processing thread is woken only when a piece completes a frame,
// and no such piece goes without a wake.
TEST_F(StreamRecvTest, FramesInPiecesAllArriveInOrder) {
    CStreamRecv recv(FakeApi());
    DeviceEnd end;
    FrameRecorder got;
    const uint32_t handle = Start(recv, end, &FrameRecorder::Callback, &got)->Handle();
    const std::vector<uint8_t> junk(7, 0xEE);
    const std::vector<std::vector<uint8_t>> frames = {Frame(kI, 1, 3000), Frame(kP, 2, 700), Frame(kP, 3, 50),
                                                      Frame(kP, 4, 10)};
    const auto all = Cat({junk, frames[0], frames[1], frames[2], frames[3]});
    const size_t a = junk.size();
    const size_t b = a + frames[0].size();
    const size_t c = b + frames[1].size();
    const size_t d = c + frames[2].size();
    const size_t cuts[] = {3, a + 20, a + 44 + 1000, b, b + 10, c + 43, c + 60, d, all.size()};
    size_t from = 0;
    for (size_t cut : cuts) {
        ASSERT_TRUE(end.Send(std::vector<uint8_t>(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(cut))));
        from = cut;
        // Most likely a read of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WaitFor([&] { return got.Count() == frames.size(); })) << got.Count() << " frames";
    EXPECT_TRUE(recv.StopStream(handle));
    EXPECT_EQ(got.frames, frames);
}

TEST_F(StreamRecvTest, MoreThanSixtyFourStreams) {
    CStreamRecv recv(FakeApi());
    constexpr int kStreams = 100;
    std::vector<std::unique_ptr<DeviceEnd>> ends;
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < kStreams; ++i) {
        ends.push_back(std::make_unique<DeviceEnd>());
        counters.push_back(std::make_unique<Counter>());
        ASSERT_TRUE(Start(recv, *ends.back(), *counters.back()));
    }
    for (auto& end : ends) ASSERT_TRUE(end->Send(Frame(kI, 1, 64)));
    EXPECT_TRUE(WaitFor([&] {
        for (auto& c : counters)
            if (c->frames != 1) return false;
        return true;
    }));
    recv.CloseAllStreams();
    EXPECT_EQ(recv.Count(), 0u);
}

// The end of a receiver says so once, and warns only about a thread that
// would not end.
TEST_F(StreamRecvTest, StopLogLines) {
    auto recv = std::make_unique<CStreamRecv>(FakeApi());
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    recv.reset();
    OrvSetDebugSinkForTest({});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[TIP]CStreamRecv::StopThread()\n"), 1);
    for (const auto& line : lines) EXPECT_EQ(line.find("return false"), std::string::npos) << line;
}

TEST_F(StreamRecvTest, InvalidTransportModeLeavesTheSocketToTheCaller) {
    CStreamRecv recv(FakeApi());
    DeviceEnd end;
    ORV_Net_RealPlayInfo_t info{};
    info.eTransMode = 1;
    Counter counter;
    EXPECT_FALSE(recv.StartRealPlay(end.clientFd, 0, nullptr, &info, &Counter::Callback, &counter, NET_CBMODE_FRAME));
    EXPECT_NE(fcntl(end.clientFd, F_GETFD), -1) << "the socket is still open";
    close(end.clientFd);
}

// Starts and stops while frames are in flight leave no thread, descriptor
// or buffer behind.
TEST_F(StreamRecvTest, StartStopCycles) {
    CStreamRecv recv(FakeApi());
    DeviceEnd steady;
    Counter steadyCount;
    ASSERT_TRUE(Start(recv, steady, steadyCount));
    FrameSender steadySender(steady);
    for (int i = 0; i < 200; ++i) {
        DeviceEnd end;
        Counter counter;
        auto entry = Start(recv, end, counter);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(end.Send(Cat({Frame(kI, 1, 2000), Frame(kP, 2, 2000), Frame(kP, 3, 100)})));
        if (i % 10 == 0) {
            ASSERT_TRUE(WaitFor([&] { return counter.frames == 3; }));
        }
        const uint32_t handle = entry->Handle();
        entry.reset();
        ASSERT_TRUE(recv.StopStream(handle));
    }
    const uint32_t before = steadyCount.frames;
    EXPECT_TRUE(WaitFor([&] { return steadyCount.frames > before + 20; }));
    recv.CloseAllStreams();
}
