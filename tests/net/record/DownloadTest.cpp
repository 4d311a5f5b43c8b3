// Record downloads against the device simulator: file contents for every
// way the end marker can arrive, split files, stalls, resets, progress and
// stops; the receive time-out is divided by 10.
#include <cstring>

#include "FileSizeLimit.h"
#include "RecordFixture.h"

namespace {
// Runs during static initialization, so the variable is already set when the first test of this
// binary starts; the third argument 1 replaces any value the environment already held.
const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "10", 1) == 0; }();
}  // namespace

using namespace rectest;
using devsim::CommandScript;
using devsim::DownloadScript;

namespace {

// Each case scripts how the simulator frames the data and the end marker; whatever the framing,
// the file must hold exactly the generated bytes, report 100 % and leave no numbered split file.
TEST_F(RecordTest, DownloadedFilesHoldExactlyWhatCameBeforeTheMarker) {
    struct Case {
        const char* name;
        uint64_t size;
        size_t chunk;
        uint32_t gapMs;
        bool split;
        // Puts the marker into the last data chunk instead of sending it after that chunk.
        bool inLast;
    };
    // "marker ends a 4096-byte send" carries 4080 + 4096 × 5 = 24,560 bytes: five full chunks and
    // 4080 bytes in the sixth, which the marker closes at 4096; "empty recording" checks that 0
    // bytes still completes at 100 %.
    const Case cases[] = {
        {"marker as its own send", 50000, 4096, 2, false, false},
        {"marker cut across two sends", 50000, 4096, 2, true, false},
        {"marker ends a 4096-byte send", 4080 + 4096 * 5, 4096, 5, false, true},
        {"marker cut, its first half on the last send", 30001, 1000, 1, true, true},
        {"fast, large sends", 3 * 1024 * 1024 + 7, 256 * 1024, 0, false, false},
        {"empty recording", 0, 4096, 0, false, false},
    };
    // Gives each case its own file, so a file left by an earlier case cannot pass a later case's
    // check.
    int n = 0;
    for (const auto& c : cases) {
        DownloadScript script;
        script.generatedSize = c.size;
        script.chunkSize = c.chunk;
        script.dwChunkGapMs = c.gapMs;
        script.bSplitMarker = c.split;
        script.bMarkerInLastChunk = c.inLast;
        m_sim->SetDownloadScript(script);
        auto file = RecFile(3, 9);
        std::string path = m_dir + "/case" + std::to_string(n++) + ".H264";
        // A handle of 0 means the start was refused.
        uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
        ASSERT_NE(handle, 0u) << c.name;
        // State 1 is the end through the marker; the other tests use 2 for running, 3 for a
        // time-out and 4 for a receive error.
        ASSERT_EQ(WaitForEnd(handle), 1u) << c.name;
        EXPECT_EQ(Percent(handle), 100u) << c.name;
        // The comparison sits inside EXPECT_TRUE so that a failure prints the size and not
        // megabytes of bytes.
        EXPECT_TRUE(ReadFile(path) == Generated(c.size)) << c.name << ": " << ReadFile(path).size() << " bytes";
        EXPECT_FALSE(FileExists(CDownloadTask::SplitFileName(path, 1))) << c.name;
        // A download that ended by itself still has to be stopped, and that stop succeeds.
        EXPECT_TRUE(m_session->StopDownloadRecFile(handle)) << c.name;
    }
    EXPECT_EQ(m_session->DownloadCount(), 0u);
    // All cases request the same record, so the first start command stands for every case.
    auto starts = m_sim->ReceivedCmd(devsim::CMD_REC_DOWNLOAD_START);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0].msg.byChannel, 3);
    // 38 bytes: 4 leading bytes, then the 34 bytes of the raw record, which the next check
    // compares.
    EXPECT_EQ(starts[0].msg.data.size(), 38u);
    EXPECT_EQ(std::vector<uint8_t>(starts[0].msg.data.begin() + 4, starts[0].msg.data.end()), Raw(RecFile(3, 9)));
    auto stops = m_sim->ReceivedCmd(devsim::CMD_REC_DOWNLOAD_STOP);
    // One stop per case, each sent on the command connection and not on the data connection.
    ASSERT_EQ(stops.size(), std::size(cases));
    EXPECT_EQ(stops[0].msg.byChannel, 3);
    EXPECT_EQ(stops[0].eRole, devsim::ConnRole::Command);
}

// However the transfer ends by itself, the worker closes the data
// connection: the device does not keep one per finished download until the
// caller stops it.
TEST_F(RecordTest, ATransferThatEndsByItselfClosesItsConnection) {
    struct Case {
        const char* name;
        std::optional<uint64_t> stallAfter;
        std::optional<uint64_t> resetAfter;
        uint32_t state;
    };
    const Case cases[] = {
        {"end marker", std::nullopt, std::nullopt, 1},
        {"time-out", 5000, std::nullopt, 3},
        {"receive error", std::nullopt, 5000, 4},
    };
    // Counts the data connections that the simulator still sees open.
    auto openData = [this] {
        size_t open = 0;
        for (const auto& c : m_sim->Connections()) open += c.eRole == devsim::ConnRole::Data && c.bOpen;
        return open;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadScript script;
        script.generatedSize = 20000;
        script.stallAfter = c.stallAfter;
        script.resetAfter = c.resetAfter;
        m_sim->SetDownloadScript(script);
        auto file = RecFile(1, 2);
        std::string path = m_dir + "/end" + std::to_string(n++) + ".H264";
        uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
        ASSERT_NE(handle, 0u);
        // A stall after 5000 bytes ends in 3 and a reset after 5000 bytes ends in 4.
        ASSERT_EQ(WaitForEnd(handle), c.state);
        bool closed = false;
        // The close can follow the state change, so this polls for up to 200 × 10 ms = 2 s.
        for (int i = 0; i < 200 && !closed; ++i) {
            closed = openData() == 0;
            if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(closed);
        // The result is not checked here; only the close before it is.
        m_session->StopDownloadRecFile(handle);
    }
}

// The device knows a download's connection by the number its stop names. A
// download that ended by itself keeps that number until its stop, so that
// a stop made after the next download has started ends only its own.
TEST_F(RecordTest, TheStopOfADownloadThatEndedByItselfLeavesTheNextOneRunning) {
    DownloadScript script;
    script.generatedSize = 200000;
    // The reset after 5000 of 200,000 bytes ends this download in state 4 while the caller still
    // holds its handle.
    script.resetAfter = 5000;
    m_sim->SetDownloadScript(script);
    auto file = RecFile(1, 2);
    const uint32_t ended = m_session->DownloadRecFile(&file, (m_dir + "/ended.H264").c_str());
    ASSERT_NE(ended, 0u);
    ASSERT_EQ(WaitForEnd(ended), 4u);
    script.resetAfter.reset();
    script.chunkSize = 1000;
    // 200,000 bytes in 1000-byte chunks at 50 ms is 200 × 50 ms = 10 s, so the second download is
    // still running during every check below.
    script.dwChunkGapMs = 50;  // a transfer of 10 s
    m_sim->SetDownloadScript(script);
    const uint32_t next = m_session->DownloadRecFile(&file, (m_dir + "/next.H264").c_str());
    ASSERT_NE(next, 0u);
    uint32_t percent = 0, state = 0;
    // Waits up to 500 × 10 ms = 5 s for the second download to reach state 2.
    for (int i = 0; i < 500 && state != 2; ++i) {
        ASSERT_TRUE(m_session->DownloadProgressGet(next, &percent, &state));
        if (state != 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(state, 2u);
    // Stops the download that ended earlier only after the next one has opened its data
    // connection.
    m_session->StopDownloadRecFile(ended);
    size_t open = 0;
    for (const auto& c : m_sim->Connections()) open += c.eRole == devsim::ConnRole::Data && c.bOpen;
    // Exactly one open data connection means the next download's connection survived.
    EXPECT_EQ(open, 1u) << "the stop ended the next download's connection";
    ASSERT_TRUE(m_session->DownloadProgressGet(next, &percent, &state));
    EXPECT_EQ(state, 2u);
    EXPECT_TRUE(m_session->StopDownloadRecFile(next));
}

TEST_F(RecordTest, LargeDownloadsSplitIntoNumberedFilesBesideTheFirst) {
    // Lowers the split point to 10,000 bytes so that 45,000 bytes must be spread over several
    // files.
    CDownloadTask::SetSplitSizeForTest(10000);
    DownloadScript script;
    script.generatedSize = 45000;
    script.chunkSize = 4096;
    // The file is switched between reads, so the chunks must arrive in
    // separate reads even on a slow (sanitized) build.
    script.dwChunkGapMs = 20;
    m_sim->SetDownloadScript(script);
    auto file = RecFile(0, 1);
    std::string path = m_dir + "/cam.H264";
    uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(WaitForEnd(handle), 1u);

    // The first file keeps the plain name; the parts that follow are cam_1.H264, cam_2.H264 and
    // on.
    std::vector<uint8_t> joined = ReadFile(path);
    EXPECT_GE(joined.size(), 10000u);
    uint32_t parts = 0;
    // Stops at the first missing number; every part except the last must have reached the limit.
    for (uint32_t n = 1; FileExists(m_dir + "/cam_" + std::to_string(n) + ".H264"); ++n) {
        auto part = ReadFile(m_dir + "/cam_" + std::to_string(n) + ".H264");
        if (FileExists(m_dir + "/cam_" + std::to_string(n + 1) + ".H264")) {
            EXPECT_GE(part.size(), 10000u) << n;
        }
        joined.insert(joined.end(), part.begin(), part.end());
        parts = n;
    }
    // If the file is switched once it holds at least 10,000 bytes and each 4096-byte chunk is its
    // own read, a switch falls after three chunks (12,288 bytes): three full files and a fourth of
    // 8136 bytes, so cam_1 to cam_3.
    EXPECT_GE(parts, 2u);  // reads may merge sends, so files may hold more than the limit
    EXPECT_LE(parts, 4u);
    // The plain file and the parts, joined in number order, must give back the whole stream.
    EXPECT_TRUE(joined == Generated(45000));
    EXPECT_TRUE(m_session->StopDownloadRecFile(handle));
}

TEST_F(RecordTest, StallResetAndUnwritableSplitFileEndInTheirStates) {
    struct Case {
        const char* name;
        std::optional<uint64_t> stall, reset;
        bool blockSplit;
        uint32_t state;
        uint64_t kept;
    };
    // A stall or a reset after 20,000 bytes keeps exactly those bytes; the blocked split keeps the
    // first file only, so its size is checked as a range.
    const Case cases[] = {
        {"stall", 20000, std::nullopt, false, 3, 20000},
        {"reset", std::nullopt, 20000, false, 4, 20000},
        {"split file cannot be made", std::nullopt, std::nullopt, true, 3, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        DownloadScript script;
        script.generatedSize = 40000;
        script.chunkSize = 4096;
        script.dwChunkGapMs = 20;  // separate reads, so that the split point is reached
        script.stallAfter = c.stall;
        script.resetAfter = c.reset;
        m_sim->SetDownloadScript(script);
        std::string path = m_dir + "/s" + std::to_string(n++) + ".H264";
        if (c.blockSplit) {
            CDownloadTask::SetSplitSizeForTest(10000);
            // A directory at the first split file's path makes creating that file fail once the
            // 10,000-byte point is reached.
            mkdir(CDownloadTask::SplitFileName(path, 1).c_str(), 0700);  // a folder where the file would go
        }
        auto file = RecFile(1, 2);
        uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
        ASSERT_NE(handle, 0u) << c.name;
        EXPECT_EQ(WaitForEnd(handle), c.state) << c.name;
        auto kept = ReadFile(path);
        if (c.kept != 0) {
            EXPECT_EQ(kept.size(), c.kept) << c.name;
        } else {
            EXPECT_GE(kept.size(), 10000u) << c.name;  // the first file is full, the next cannot be made
            EXPECT_LT(kept.size(), 40000u) << c.name;
        }
        // Whatever was kept must be an unbroken prefix of the generated stream.
        EXPECT_TRUE(kept == Generated(kept.size())) << c.name;
        EXPECT_TRUE(m_session->StopDownloadRecFile(handle)) << c.name;
        // Puts the split size back after each case, so the blocked case's 10,000 bytes do not
        // reach the cases or tests after it.
        CDownloadTask::SetSplitSizeForTest(0);
    }
}

// A finished download stays as it was while the same record is downloaded
// again, and after that download failed or was stopped; only a completed
// one replaces it, and no temporary file is left either way.
TEST_F(RecordTest, OnlyACompletedDownloadReplacesAnEarlierFile) {
    struct Case {
        const char* name;
        std::optional<uint64_t> stall, reset;
        bool stopMidway;
        uint32_t state;
    };
    const Case cases[] = {
        {"stopped midway", std::nullopt, std::nullopt, true, 2},
        {"no data in time", 50000, std::nullopt, false, 3},
        {"connection reset", std::nullopt, 50000, false, 4},
        {"completed", std::nullopt, std::nullopt, false, 1},
    };
    // Different sizes and fills, so the file's bytes tell which download wrote it.
    const std::vector<uint8_t> first = Bytes(100000, 1);
    const std::vector<uint8_t> second = Bytes(120000, 2);
    auto file = RecFile(1, 2);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory per case, so the closing directory listing sees only this case's files.
        const std::string dir = m_dir + "/" + std::to_string(n++);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        const std::string path = dir + "/cam.H264";
        DownloadScript whole;
        whole.content = first;
        m_sim->SetDownloadScript(whole);
        uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(WaitForEnd(handle), 1u);
        EXPECT_TRUE(m_session->StopDownloadRecFile(handle));
        ASSERT_TRUE(ReadFile(path) == first);

        DownloadScript again;
        again.content = second;
        again.chunkSize = 4096;
        again.stallAfter = c.stall;
        again.resetAfter = c.reset;
        if (c.stopMidway) {
            // 100 MiB in 4096-byte chunks at 5 ms is 25,600 × 5 ms = 128 s, so the download is
            // still running when it is stopped.
            again.generatedSize = 100 * 1024 * 1024;  // steady, far from its end
            again.dwChunkGapMs = 5;
        }
        m_sim->SetDownloadScript(again);
        handle = m_session->DownloadRecFile(&file, path.c_str());
        ASSERT_NE(handle, 0u);
        if (c.stopMidway) {
            // Bytes arrive beside the file, which stays as it was.
            EXPECT_TRUE(nettest::WaitFor(
                [&] {
                    // Waits up to 20,000 ms for a non-empty file ending in ".part" beside the
                    // target.
                    for (const std::string& name : DirEntries(dir))
                        if (name.size() > 9 && name.compare(name.size() - 5, 5, ".part") == 0 &&
                            !ReadFile(dir + "/" + name).empty())
                            return true;
                    return false;
                },
                20000));
            EXPECT_TRUE(ReadFile(path) == first) << "while the second download runs";
            uint32_t percent = 0, state = 0;
            ASSERT_TRUE(m_session->DownloadProgressGet(handle, &percent, &state));
            EXPECT_EQ(state, c.state);
        } else {
            EXPECT_EQ(WaitForEnd(handle), c.state);
        }
        EXPECT_TRUE(m_session->StopDownloadRecFile(handle));
        // The target takes the second content only on state 1; stopped, stalled and reset
        // downloads leave the first.
        const std::vector<uint8_t>& expected = c.state == 1 ? second : first;
        EXPECT_TRUE(ReadFile(path) == expected) << ReadFile(path).size() << " bytes";
        // Only cam.H264 may remain, so no ".part" file survives the stop.
        EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"cam.H264"});
    }
}

TEST_F(RecordTest, PercentFollowsTheAnnouncedSizeAndStaysBelow100UntilTheMarker) {
    struct Case {
        const char* name;
        uint64_t announced;
    };
    const Case cases[] = {{"more than announced", 1000}, {"announced 0", 0}};
    // With no marker, every byte arrives and then nothing, so the percent must halt at 99 whether
    // the announced size is too small or 0.
    for (const auto& c : cases) {
        DownloadScript script;
        script.generatedSize = 30000;
        script.announcedSize = c.announced;
        script.chunkSize = 4096;
        script.bSendMarker = false;  // all bytes, then nothing
        m_sim->SetDownloadScript(script);
        auto file = RecFile(1, 2);
        std::string path = m_dir + "/p.H264";
        uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
        ASSERT_NE(handle, 0u);
        uint32_t percent = 0, state = 0;
        // Polls every 5 ms for up to about half a second until the percent reaches 99.
        for (int i = 0; i < 100 && percent != 99; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(m_session->DownloadProgressGet(handle, &percent, &state));
        }
        EXPECT_EQ(percent, 99u) << c.name;
        EXPECT_TRUE(m_session->StopDownloadRecFile(handle));
    }

    DownloadScript half;
    half.generatedSize = 40000;
    half.chunkSize = 4096;
    // Stalls after 20,000 of 40,000 bytes, so the percent should settle at 20,000 / 40,000 = 50
    // while the state is still 2.
    half.stallAfter = 20000;
    m_sim->SetDownloadScript(half);
    auto file = RecFile(1, 2);
    std::string path = m_dir + "/half.H264";
    uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
    ASSERT_NE(handle, 0u);
    uint32_t percent = 0, state = 0;
    for (int i = 0; i < 200 && percent < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(m_session->DownloadProgressGet(handle, &percent, &state));
    }
    EXPECT_EQ(percent, 50u);
    EXPECT_EQ(state, 2u);
    EXPECT_TRUE(m_session->StopDownloadRecFile(handle));
}

TEST_F(RecordTest, StopFreesTheTaskMidTransferAndWhenTheDeviceIsSilent) {
    m_sim->SetDownloadScript(SlowDownload());
    auto file = RecFile(2, 3);
    std::string path = m_dir + "/stop.H264";
    // Takes the counts before any download, so the end of the test can show both tasks gave back
    // their threads and descriptors.
    const int fds = StableCount(nettest::OpenFdCount);
    const int threads = StableCount(nettest::ThreadCount);
    uint32_t first = m_session->DownloadRecFile(&file, path.c_str());
    // Two downloads of the same record into different files get different handles.
    uint32_t second = m_session->DownloadRecFile(&file, (path + "2").c_str());
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint32_t percent = 0, state = 0;
    ASSERT_TRUE(m_session->DownloadProgressGet(first, &percent, &state));
    EXPECT_EQ(state, 2u);
    EXPECT_TRUE(m_session->StopDownloadRecFile(first));
    // After a stop the handle is gone, so both progress and a second stop fail.
    EXPECT_FALSE(m_session->DownloadProgressGet(first, &percent, &state));
    EXPECT_FALSE(m_session->StopDownloadRecFile(first));
    // A download stopped midway with no earlier file keeps what it had received at the target.
    EXPECT_FALSE(ReadFile(path).empty());

    CommandScript silent;
    silent.wCmd = devsim::CMD_REC_DOWNLOAD_STOP;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    // The device never answers this stop, so the call fails, yet the task is still removed and its
    // thread and descriptors freed.
    EXPECT_FALSE(m_session->StopDownloadRecFile(second));
    EXPECT_EQ(m_session->DownloadCount(), 0u);
    EXPECT_TRUE(WaitForThreadCount(threads)) << ThreadCount() << " threads, " << threads << " before";
    EXPECT_TRUE(nettest::WaitForFdCount(fds));
}

TEST_F(RecordTest, FailedStartsLeaveNothingOpen) {
    auto file = RecFile(0, 0);
    int fds = StableCount(nettest::OpenFdCount);
    EXPECT_EQ(m_session->DownloadRecFile(nullptr, "/tmp/x"), 0u);
    EXPECT_EQ(m_session->DownloadRecFile(&file, nullptr), 0u);
    EXPECT_EQ(m_session->DownloadRecFile(&file, ""), 0u);
    std::string longPath(5000, 'a');
    EXPECT_EQ(m_session->DownloadRecFile(&file, longPath.c_str()), 0u);
    // Only the over-long path is checked for its error code; the null and empty arguments are
    // checked only for the 0 handle.
    EXPECT_EQ(GetLastError(), 163u);

    EXPECT_EQ(m_session->DownloadRecFile(&file, (m_dir + "/no/such/folder/x.H264").c_str()), 0u);
    EXPECT_EQ(GetLastError(), 174u);

    CommandScript shortAnswer;
    shortAnswer.wCmd = devsim::CMD_REC_DOWNLOAD_START;
    shortAnswer.data = std::vector<uint8_t>{1, 2, 3, 4};
    // The script answers a single start, so the start after it gets the normal reply again.
    shortAnswer.iTimes = 1;
    m_sim->AddScript(shortAnswer);
    EXPECT_EQ(m_session->DownloadRecFile(&file, (m_dir + "/a.H264").c_str()), 0u);
    // The device's 4-byte answer is too short to accept.
    EXPECT_EQ(GetLastError(), 164u);

    CommandScript refused;
    refused.wCmd = devsim::CMD_REC_DOWNLOAD_START;
    refused.result = 4;
    refused.iTimes = 1;
    m_sim->AddScript(refused);
    EXPECT_EQ(m_session->DownloadRecFile(&file, (m_dir + "/b.H264").c_str()), 0u);
    // The device's result code 4 is passed through unchanged as the last error.
    EXPECT_EQ(GetLastError(), 4u);
    // A refused start creates no file at the target.
    EXPECT_FALSE(FileExists(m_dir + "/b.H264"));
    EXPECT_EQ(m_session->DownloadCount(), 0u);
    EXPECT_TRUE(nettest::WaitForFdCount(fds));
    EXPECT_EQ(m_session->PicDownloadStart(nullptr, "/tmp/x"), 0u);
}

// A download that a full disk ends before it wrote a byte leaves nothing
// at the target, and no temporary file.
TEST_F(RecordTest, AFullDiskLeavesNoEmptyFileAtTheTarget) {
    DownloadScript script;
    script.generatedSize = 40000;
    m_sim->SetDownloadScript(script);
    auto file = RecFile(1, 4);
    const std::string path = m_dir + "/full.H264";
    uint32_t state = 0;
    uint32_t handle = 0;
    {
        // The block bounds `full`, so its limit of 0 covers the start and the wait but not the
        // checks after it.
        CFileSizeLimit full(0);
        ASSERT_TRUE(full.Ok());
        handle = m_session->DownloadRecFile(&file, path.c_str());
        ASSERT_NE(handle, 0u);
        state = WaitForEnd(handle);
    }
    // The failed write ends the download in state 3.
    EXPECT_EQ(state, 3u);
    EXPECT_FALSE(FileExists(path));
    // The directory must be empty: no target and no ".part" file.
    EXPECT_TRUE(DirEntries(m_dir).empty());
    EXPECT_TRUE(m_session->StopDownloadRecFile(handle));
}

TEST_F(RecordTest, ASessionThatGoesAwayEndsItsDownloads) {
    m_sim->SetDownloadScript(SlowDownload());
    auto file = RecFile(2, 3);
    // Both downloads are still running when the session is destroyed.
    ASSERT_NE(m_session->DownloadRecFile(&file, (m_dir + "/a.H264").c_str()), 0u);
    ASSERT_NE(m_session->DownloadRecFile(&file, (m_dir + "/b.H264").c_str()), 0u);
    m_session.reset();  // the fixture checks that no descriptor stays open
}

}  // namespace
