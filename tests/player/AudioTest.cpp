/*
 * Drives the audio output CAudioPlay, the capture manager and the player API through SDL's dummy,
 * disk and alsa drivers. Blocks come from a BlockPool whose Release is registered as the release
 * function, so tests count what came back and TearDown checks nothing was lost. The disk driver
 * writes played sound to a file and reads capture from another, so bytes can be compared; the
 * clock tests inject a tick or time source and move it by hand to hit exact boundaries. Log lines
 * are caught through a debug sink, stderr through a temporary file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CAudioCaptureManage.h"
#include "CAudioPlay.h"
#include "DebugSink.h"
#include "ORV_Player_SDK.h"
#include "SysTime.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty vector, since the stream then yields nothing.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test picks its SDL driver; SDL reads it when its audio subsystem
// starts, which happens afresh in every test (all outputs are gone between).
class AudioTest : public ::testing::Test {
protected:
    void UseDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
    std::string TempFile(const char* name) {
        // The process id prefix keeps two test processes sharing the temporary directory apart;
        // each path is remembered so TearDown deletes it.
        auto path = fs::temp_directory_path() / (std::to_string(getpid()) + name);
        m_files.push_back(path.string());
        return path.string();
    }
    void TearDown() override {
        for (const auto& f : m_files) fs::remove(f);
        // Puts the driver back to dummy so a later test that sets none does not inherit disk or
        // alsa.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Every block made must have come back through the player or been freed by the test after
        // a refusal, with no bad release seen by the pool.
        EXPECT_EQ(m_pool.Outstanding(), 0u);
        EXPECT_EQ(m_pool.BadReleases(), 0u);
    }
    bool Push(CAudioPlay& out, ORV_Decoder_PCMFrame_t block) {
        // A refused block stays the caller's, so the test frees it itself to keep the outstanding
        // count at zero.
        if (out.Push(&block)) return true;
        m_pool.FreeRefused(block);
        return false;
    }
    // Lets the card play out what is queued before the output closes.
    static void PlayOut(CAudioPlay& play) {
        WaitUntil([&] { return play.SoundCard().QueuedBytes() == 0; }, 5000, false);
        std::this_thread::sleep_for(200ms);  // the last buffer SDL took is written
    }
    // The sound between the silence SDL writes before the first block and
    // after the last one.
    static std::vector<uint8_t> Trimmed(std::vector<uint8_t> bytes) {
        // For example {0,0,5,0,7,0} gives {5,0,7}: zeros inside the sound are kept, and all-zero
        // input gives an empty vector because first is then not before last.
        auto first = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
        auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](uint8_t b) { return b != 0; }).base();
        return first < last ? std::vector<uint8_t>(first, last) : std::vector<uint8_t>{};
    }

    BlockPool m_pool;
    std::vector<std::string> m_files;
};

TEST_F(AudioTest, DiskOutputHoldsThePushedBlocksInOrder) {
    UseDriver("disk");
    const std::string out = TempFile("_out.raw");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    std::vector<uint8_t> expected;
    {
        CAudioPlay play;
        play.SetReleaseFun(&BlockPool::Release, &m_pool);
        // A lead longer than the stream: a starved test machine then delays
        // the card's writes but cannot make it run dry mid-stream.
        play.SoundCard().SetMinLeadMs(2000);
        ASSERT_TRUE(play.Init(1));
        for (int i = 0; i < 25; ++i) {
            ORV_Decoder_PCMFrame_t block = m_pool.Make(1, 8000, 320, static_cast<uint8_t>(i * 7));
            // The bytes are copied out before the push, because after it the block belongs to the
            // player and may be released at any moment.
            expected.insert(expected.end(), block.pData, block.pData + block.iDataLen);
            ASSERT_TRUE(Push(play, block));
        }
        ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 25; }, 5000, false));
        // One open shows that blocks of one format share a single device.
        EXPECT_EQ(play.SoundCard().OpenCount(), 1u);
        EXPECT_EQ(play.SoundCard().OpenSampleRate(), 8000);
        EXPECT_EQ(play.SoundCard().OpenChannels(), 1);
        PlayOut(play);
    }
    // The closing brace destroyed the output, so the disk file is complete before it is read.
    const auto written = Trimmed(ReadAll(out));
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST_F(AudioTest, IdleOutputClosesAfterASecondAndReopens) {
    UseDriver("dummy");
    CAudioPlay play;
    play.SetReleaseFun(&BlockPool::Release, &m_pool);
    ASSERT_TRUE(play.Init(1));
    ASSERT_TRUE(Push(play, m_pool.Make(1, 8000, 320, 1)));
    ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 1; }, 3000, false));
    const auto played = std::chrono::steady_clock::now();
    EXPECT_FALSE(play.SoundCard().IsStopped());
    ASSERT_TRUE(WaitUntil([&] { return play.SoundCard().IsStopped(); }, 3000, false));
    // 800 ms rather than a full second allows for scheduling slack between the release and the
    // timestamp taken after it.
    EXPECT_GE(std::chrono::steady_clock::now() - played, 800ms);
    // A block after the close reopens the device, which the open count of 2 confirms.
    ASSERT_TRUE(Push(play, m_pool.Make(1, 8000, 320, 2)));
    ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 2; }, 3000, false));
    EXPECT_FALSE(play.SoundCard().IsStopped());
    EXPECT_EQ(play.SoundCard().OpenCount(), 2u);
}

// Atomic because the output's thread reads the fake ticks while the test thread moves them.
std::atomic<uint64_t> g_tick{0};
uint64_t FakeTick() { return g_tick.load(); }

// The idle second measured on an injected clock: open at 999 ms, closed at 1000.
TEST_F(AudioTest, IdleCloseBoundaryOnAnInjectedClock) {
    UseDriver("dummy");
    // Any start value works; only the steps of 999 and then 1 after the release matter.
    g_tick = 5'000'000;
    OrvSetTickSourceForTest(&FakeTick);
    {
        CAudioPlay play;
        play.SetReleaseFun(&BlockPool::Release, &m_pool);
        ASSERT_TRUE(play.Init(1));
        ASSERT_TRUE(Push(play, m_pool.Make(1, 8000, 320, 1)));
        ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 1; }, 3000, false));
        g_tick += 999;
        // The sleep gives the output's thread time to look at the clock, so still being open shows
        // that 999 was not enough.
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(play.SoundCard().IsStopped());
        g_tick += 1;
        EXPECT_TRUE(WaitUntil([&] { return play.SoundCard().IsStopped(); }, 1000, false));
    }
    // Restores the real tick source for the tests that follow.
    OrvSetTickSourceForTest(nullptr);
}

TEST_F(AudioTest, FormatChangeReopensTheOutput) {
    UseDriver("disk");
    const std::string out = TempFile("_fmt.raw");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    std::vector<uint8_t> second;
    {
        CAudioPlay play;
        play.SetReleaseFun(&BlockPool::Release, &m_pool);
        play.SoundCard().SetMinLeadMs(2000);
        ASSERT_TRUE(play.Init(1));
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(Push(play, m_pool.Make(1, 8000, 320, 3)));
        ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 5; }, 3000, false));
        for (int i = 0; i < 10; ++i) {
            ORV_Decoder_PCMFrame_t block = m_pool.Make(2, 16000, 1280, static_cast<uint8_t>(i));
            second.insert(second.end(), block.pData, block.pData + block.iDataLen);
            ASSERT_TRUE(Push(play, block));
        }
        ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 15; }, 3000, false));
        EXPECT_EQ(play.SoundCard().OpenCount(), 2u);
        EXPECT_EQ(play.SoundCard().OpenSampleRate(), 16000);
        EXPECT_EQ(play.SoundCard().OpenChannels(), 2);
        PlayOut(play);
    }
    // The reopened device wrote its file afresh, with only the new stream.
    const auto written = Trimmed(ReadAll(out));
    EXPECT_EQ(written.size(), second.size());
    EXPECT_TRUE(written == second);
}

std::atomic<uint64_t> g_nowUs{0};
uint64_t FakeNowUs() { return g_nowUs.load(); }

// A block stamped 500 ms after the first waits in the queue until its time.
TEST_F(AudioTest, BlocksWaitForTheirTime) {
    UseDriver("dummy");
    // The stamps 10,000,000 and 10,500,000 lie 500,000 apart, and the clock is then moved by
    // 499,999 and by 1, so the second block is due exactly at the second step.
    g_nowUs = 7'000'000'000ull;
    CReferenceClock::SetNowSourceForTest(&FakeNowUs);
    {
        CAudioPlay play;
        play.SetReleaseFun(&BlockPool::Release, &m_pool);
        ASSERT_TRUE(play.Init(1));
        ASSERT_TRUE(Push(play, m_pool.Make(1, 8000, 320, 1, 10'000'000)));
        ASSERT_TRUE(Push(play, m_pool.Make(1, 8000, 320, 1, 10'500'000)));
        // While the clock stands still only the first block comes back.
        ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 1; }, 2000, false));
        g_nowUs += 499'999;
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(m_pool.Released(), 1u);
        // One unit short of its time the second block is still queued, neither played nor dropped.
        EXPECT_EQ(play.QueuedCount(), 1u);
        g_nowUs += 1;
        EXPECT_TRUE(WaitUntil([&] { return m_pool.Released() == 2; }, 2000, false));
    }
    CReferenceClock::SetNowSourceForTest(nullptr);
}

TEST_F(AudioTest, SeveralOutputsPlayAtOnceThroughTheApi) {
    UseDriver("dummy");
    ASSERT_TRUE(ORV_Player_InitProtocol());
    ASSERT_TRUE(ORV_Player_RigisterReleasePCMFun(&BlockPool::Release, &m_pool));
    std::vector<ORV_Player_AudioHandle_t> outputs;
    // Three outputs then get ten blocks each, pushed round-robin, 30 in all.
    for (int i = 0; i < 3; ++i) {
        outputs.push_back(ORV_Player_CreateAudioPlay());
        ASSERT_NE(outputs.back(), 0u);
    }
    EXPECT_EQ(ORV_Player_GetAudioPlayCount(), 3u);
    for (int i = 0; i < 10; ++i)
        for (auto h : outputs) {
            ORV_Decoder_PCMFrame_t block = m_pool.Make(1, 16000, 640, 5);
            if (!ORV_Player_AudioPlay(h, &block)) m_pool.FreeRefused(block);
        }
    // Half of them having come back shows the outputs play side by side.
    ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() >= 15; }, 3000, false));
    // A stopped output refuses blocks; playing again takes them.
    EXPECT_TRUE(ORV_Player_StopSound(outputs[0]));
    ORV_Decoder_PCMFrame_t refused = m_pool.Make(1, 16000, 640, 5);
    EXPECT_FALSE(ORV_Player_AudioPlay(outputs[0], &refused));
    m_pool.FreeRefused(refused);
    EXPECT_TRUE(ORV_Player_PlaySound(outputs[0]));
    // A second PlaySound on a running output fails.
    EXPECT_FALSE(ORV_Player_PlaySound(outputs[0]));  // already running
    // Setting the volume is refused on this output, which reads back 0.
    EXPECT_FALSE(ORV_Player_SetVolume(outputs[0], 50));
    EXPECT_EQ(ORV_Player_GetVolume(outputs[0]), 0);
    EXPECT_TRUE(ORV_Player_DeleteAudioPlay(outputs[1]));
    // The handle is gone after the first delete, so the second one fails.
    EXPECT_FALSE(ORV_Player_DeleteAudioPlay(outputs[1]));
    ORV_Player_FreeProtocol();  // the rest still queued come back here
    // All 30 pushed blocks must be back once FreeProtocol returns; the refused one was freed by
    // the test and is not counted here.
    EXPECT_EQ(m_pool.Released(), 30u);
}

TEST_F(AudioTest, WithoutAnAudioDriverCreationFails) {
    UseDriver("no-such-driver");
    std::vector<std::string> log;
    std::mutex logLock;
    // The sink may be called from other threads, so lines are collected under a lock.
    OrvSetDebugSinkForTest([&](const char* line) {
        std::lock_guard<std::mutex> guard(logLock);
        log.emplace_back(line);
    });
    ASSERT_TRUE(ORV_Player_InitProtocol());
    EXPECT_EQ(ORV_Player_CreateAudioPlay(), 0u);
    EXPECT_EQ(ORV_Player_GetAudioPlayCount(), 0u);
    EXPECT_FALSE(ORV_Player_StartAudioCapture([](uint8_t*, uint32_t, void*) {}, nullptr));
    ORV_Player_FreeProtocol();
    // The sink is removed before the lines are read, so nothing appends to log meanwhile.
    OrvSetDebugSinkForTest({});
    bool logged = false;
    // find returning 0 means some line begins with the creation error.
    for (const auto& line : log) logged |= line.find("[ERROR]创建DirectSound失败") == 0;
    EXPECT_TRUE(logged);
}

// What the process writes to stderr between construction and Finish.
class StderrCapture {
public:
    // Flushing first sends anything already buffered to the real stderr; the saved copy of
    // descriptor 2 lets Finish put it back.
    StderrCapture() {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::tmpfile();
        // Without a temporary file stderr is left as it was, and Finish then reports that instead
        // of text.
        if (m_file != nullptr) dup2(fileno(m_file), STDERR_FILENO);
    }
    // The destructor restores stderr even when an ASSERT returns early from a lambda; a second
    // Finish does nothing because m_saved is then -1.
    ~StderrCapture() { Finish(); }
    std::string Finish() {
        std::string text;
        if (m_saved < 0) return text;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
        if (m_file == nullptr) return "<no temporary file>";
        // Reads the captured text from the file's start, 512 bytes at a time.
        std::rewind(m_file);
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof(buf), m_file)) > 0;) text.append(buf, n);
        std::fclose(m_file);
        m_file = nullptr;
        return text;
    }

private:
    int m_saved = -1;
    FILE* m_file = nullptr;
};

// SDL on ALSA with no sound card (a machine without /dev/snd): creation
// fails with its log line and handle 0, capture does not start, and
// neither SDL nor ALSA prints anything on stderr; of ALSA's complaints at
// most one line reaches the debug log in a process run.
TEST_F(AudioTest, WithoutASoundCardCreationFailsQuietly) {
    if (fs::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound cards";
    UseDriver("alsa");
    std::string printed;
    const auto log = CaptureLog([&] {
        StderrCapture stderrCapture;
        ASSERT_TRUE(ORV_Player_InitProtocol());
        EXPECT_EQ(ORV_Player_CreateAudioPlay(), 0u);
        EXPECT_EQ(ORV_Player_GetAudioPlayCount(), 0u);
        EXPECT_FALSE(ORV_Player_StartAudioCapture([](uint8_t*, uint32_t, void*) {}, nullptr));
        ORV_Player_FreeProtocol();
        // Finishing inside the lambda restores stderr before CaptureLog returns, so its own output
        // is not caught.
        printed = stderrCapture.Finish();
    });
    EXPECT_EQ(printed, "");
    // Exactly one full creation-error line, newline included, must reach the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), "[ERROR]创建DirectSound失败, 请确认声卡驱动程序安装是否正确\n"), 1);
    // rfind from 0 tests for the prefix; at most one ALSA warning line is allowed.
    EXPECT_LE(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("[WARN]ALSA lib ", 0) == 0; }),
              1);
}

struct CaptureSink {
    std::mutex lock;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> lengths;
    // Runs on the capture thread; the lock guards both vectors against the test thread calling
    // Size.
    static void OnChunk(uint8_t* data, uint32_t length, void* user) {
        auto* self = static_cast<CaptureSink*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->bytes.insert(self->bytes.end(), data, data + length);
        self->lengths.push_back(length);
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(lock);
        return bytes.size();
    }
};

TEST_F(AudioTest, CaptureDeliversContiguousChunksFromTheInputFile) {
    UseDriver("disk");
    const std::string in = TempFile("_in.raw");
    const std::string out = TempFile("_unused.raw");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
    std::vector<uint8_t> sound(12000);
    // Each byte is 1 to 255, never 0, so silence cannot pass for sound, and the i / 251 term keeps
    // the pattern from repeating every 255 bytes: i = 0 gives 1, i = 251 gives 133.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(1 + (i * 31 + i / 251) % 255);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(sound.data()), sound.size());

    CAudioCaptureManage capture;
    CaptureSink first, second;
    ASSERT_TRUE(capture.StartAudioCapture(&CaptureSink::OnChunk, &first));
    ASSERT_TRUE(WaitUntil([&] { return first.Size() >= sound.size(); }, 4000, false));
    ASSERT_TRUE(capture.StopAudioCapture());
    const size_t stopped = first.Size();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(first.Size(), stopped);  // nothing after the stop
    // Every chunk is 2000 bytes, so the 12000-byte file fills six of them.
    for (uint32_t length : first.lengths) EXPECT_EQ(length, 2000u);
    // More than the file may arrive before the stop; only its first 12000 bytes must equal the
    // file.
    ASSERT_GE(first.bytes.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), first.bytes.begin()));

    // A second start while capturing replaces the first capture.
    ASSERT_TRUE(capture.StartAudioCapture(&CaptureSink::OnChunk, &first));
    ASSERT_TRUE(capture.StartAudioCapture(&CaptureSink::OnChunk, &second));
    const size_t before = first.Size();
    ASSERT_TRUE(WaitUntil([&] { return second.Size() >= 4000; }, 3000, false));
    // The first sink got nothing after the second start.
    EXPECT_EQ(first.Size(), before);
    EXPECT_TRUE(capture.StopAudioCapture());
    EXPECT_TRUE(capture.StopAudioCapture());  // nothing running: still true
}

// The capture thread's lines name the capture object by a number of its
// own, as the other threads' lines name their handle.
TEST_F(AudioTest, CaptureThreadLinesNameTheCaptureByNumber) {
    UseDriver("dummy");
    const auto log = CaptureLog([] {
        for (int i = 0; i < 2; ++i) {
            CAudioCaptureManage capture;
            CaptureSink sink;
            ASSERT_TRUE(capture.StartAudioCapture(&CaptureSink::OnChunk, &sink));
            ASSERT_TRUE(capture.StopAudioCapture());
        }
    });
    // Matches lines such as [TIP][7]AudioCaptureThread() entry; group 1 is the number, group 2
    // entry or exit.
    const std::regex line(R"(\[TIP\]\[([0-9]+)\]AudioCaptureThread\(\) (entry|exit)\n)");
    std::vector<std::string> ids;
    for (const auto& l : log) {
        std::smatch m;
        if (std::regex_match(l, m, line)) ids.push_back(m[1].str() + " " + m[2].str());
    }
    // Each of the two captures must log one entry and then one exit, and the two numbers must
    // differ.
    ASSERT_EQ(ids.size(), 4u);
    const std::string first = ids[0].substr(0, ids[0].find(' '));
    const std::string second = ids[2].substr(0, ids[2].find(' '));
    EXPECT_EQ(ids[0], first + " entry");
    EXPECT_EQ(ids[1], first + " exit");
    EXPECT_EQ(ids[2], second + " entry");
    EXPECT_EQ(ids[3], second + " exit");
    EXPECT_NE(first, second);
}

}  // namespace
