// The search, picture and download exports through the exported-call frame,
// against the device simulator; slow waits divided by 10.
#include <cstring>
#include <functional>

#include "ManagerFixture.h"
#include "record/CDownloadTask.h"
#include "DebugSink.h"
#include "RecordFixture.h"

namespace {
// Runs during static initialization, so the divisor is already in the environment when each test's
// SetUp calls ORV_Net_Init.
const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "10", 1) == 0; }();
}  // namespace

using namespace nettest;
using rectest::Bytes;
using rectest::RecFile;

namespace {

// Each test starts with the library initialized and one login open on the fixture's simulator.
// SetUp runs the base setup first, and a failed ASSERT there ends the test before its body runs.
class RecordExportsTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        ASSERT_TRUE(ORV_Net_Init("", ""));
        m_login = Login();
        ASSERT_NE(m_login, 0u);
    }
    // Fills every one of the 16 channel slots with the indices 0 through 15, so searches built
    // from this condition cover each channel.
    ORV_Net_RecSearchCond_t AllChannels() const {
        ORV_Net_RecSearchCond_t cond{};
        cond.byChanNum = 16;
        for (uint8_t i = 0; i < 16; ++i) cond.byChannels[i] = i;
        cond.dwRecType = 7;
        cond.byLockFilter = 2;
        return cond;
    }
    // Zero until SetUp logs in; zero is also the failed-login value that SetUp asserts against.
    ORV_Net_LoginHandle_t m_login = 0;
};

TEST_F(RecordExportsTest, SearchHandlesWalkTheirRecordsOnceAndCloseOnce) {
    std::vector<std::vector<uint8_t>> stored;
    // RecFile(i, i) puts channel i in byte 0 and seeds the rest with i, so each of the five stored
    // records has distinct raw bytes that can be compared in order.
    for (uint8_t i = 0; i < 5; ++i) stored.push_back(rectest::Raw(RecFile(i, i)));
    m_sim->SetSearchRecords(devsim::CMD_REC_SEARCH, stored);
    auto cond = AllChannels();
    ORV_Net_SearchHandle_t search = ORV_Net_RecSearch(m_login, &cond);
    ASSERT_NE(search, 0u);

    // Clears the last error first, so the 163 seen next can only come from the null record
    // pointer.
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_RecSearchNext(search, nullptr));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
    ORV_Net_PicFile_t pic{};
    // A record-search handle is refused by the picture and bookmark calls, because each kind of
    // search is looked up in its own registry.
    EXPECT_FALSE(ORV_Net_PicSearchNext(search, &pic));  // another kind's registry
    EXPECT_FALSE(ORV_Net_BookMarkSearchClose(search));
    ORV_Net_RecFile_t rec{};
    // Yields all five records in stored order, which shows that the failed calls above consumed
    // nothing.
    for (const auto& expected : stored) {  // the null pointer did not move the cursor
        ASSERT_TRUE(ORV_Net_RecSearchNext(search, &rec));
        EXPECT_EQ(rectest::Raw(rec), expected);
    }
    // The end of the list stays an end: repeated calls keep failing rather than wrapping around.
    EXPECT_FALSE(ORV_Net_RecSearchNext(search, &rec));
    EXPECT_FALSE(ORV_Net_RecSearchNext(search, &rec));
    // Close frees the handle exactly once; after it, both close and next fail, as does the zero
    // handle.
    EXPECT_TRUE(ORV_Net_RecSearchClose(search));
    EXPECT_FALSE(ORV_Net_RecSearchClose(search));
    EXPECT_FALSE(ORV_Net_RecSearchNext(search, &rec));
    EXPECT_FALSE(ORV_Net_RecSearchNext(0, &rec));

    ORV_Net_SearchHandle_t segments = ORV_Net_RecSegmentSearch(m_login, &cond);
    ORV_Net_SearchHandle_t pictures = ORV_Net_PicSearch(m_login, &cond);
    ORV_Net_BookMarkSearchCond_t markCond{};
    ORV_Net_SearchHandle_t marks = ORV_Net_BookMarkSearch(m_login, &markCond);
    ASSERT_NE(segments, 0u);
    ASSERT_NE(pictures, 0u);
    ASSERT_NE(marks, 0u);
    ORV_Net_RecSegment_t segment{};
    // Either outcome passes: the segment list is read only if the simulator holds segment records.
    EXPECT_TRUE(ORV_Net_RecSegmentNext(segments, &segment) || m_sim->SearchRecords(devsim::CMD_REC_SEGMENT_SEARCH).empty());
    EXPECT_TRUE(ORV_Net_RecSegmentClose(segments));
    EXPECT_TRUE(ORV_Net_PicSearchClose(pictures));
    // Left open: cleanup frees it.
    EXPECT_EQ(ORV_Net_RecSearch(m_login + 1000, &cond), 0u);
    // A login handle that was never issued (m_login + 1000) fails with 161.
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
}

TEST_F(RecordExportsTest, EveryExportBeforeInitIsRefusedWithoutAnError) {
    ASSERT_TRUE(ORV_Net_Cleanup());
    auto cond = AllChannels();
    ORV_Net_RecFile_t rec{};
    uint32_t size = 0, percent = 0, state = 0;
    // A nonzero mark that none of the refusals below may overwrite.
    SetLastError(7);
    EXPECT_EQ(ORV_Net_RecSearch(m_login, &cond), 0u);
    EXPECT_FALSE(ORV_Net_RecSearchNext(1, &rec));
    EXPECT_FALSE(ORV_Net_RecLock(m_login, 1, &rec));
    EXPECT_EQ(ORV_Net_RecDownloadStart(m_login, &rec, "/tmp/x"), 0u);
    EXPECT_FALSE(ORV_Net_RecDownloadStop(1));
    EXPECT_FALSE(ORV_Net_PicBrowseNext(1, &size, nullptr));
    EXPECT_FALSE(ORV_Net_PicDownloadStop(1));
    // Before init these calls leave the thread's error untouched, while the library's own last
    // error reads 160.
    EXPECT_EQ(GetLastError(), 7u);
    EXPECT_EQ(ORV_Net_LastErrorGet(), 160u);
    // A null output pointer is reported differently: these calls set GetLastError to 163 even
    // though the library is not initialized.
    EXPECT_FALSE(ORV_Net_RecDownloadProgressGet(1, nullptr, &state));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_FALSE(ORV_Net_PicDownloadProgressGet(1, &percent, nullptr));
    EXPECT_FALSE(ORV_Net_PicBrowsePrev(1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), 163u);
}

TEST_F(RecordExportsTest, DownloadHandlesAreMappedTypedAndFreedByTheirStop) {
    devsim::DownloadScript script;
    // 20000 bytes in 4096-byte chunks makes four full chunks (16384) plus a last one of 3616.
    script.generatedSize = 20000;
    script.chunkSize = 4096;
    m_sim->SetDownloadScript(script);
    auto file = RecFile(5, 1);
    std::string path = m_dir + "/d.H264";
    ORV_Net_DownloadHandle_t download = ORV_Net_RecDownloadStart(m_login, &file, path.c_str());
    ASSERT_NE(download, 0u);
    // The outputs are preset to values that differ from the expected ones, so passing proves
    // HandleInfoGet wrote each of them.
    uint32_t type = 9, login = 0;
    uint8_t channel = 0;
    ASSERT_TRUE(ORV_Net_HandleInfoGet(download, &type, &login, &channel));
    EXPECT_EQ(type, static_cast<uint32_t>(NET_OP_RECDOWNLOAD));
    EXPECT_EQ(login, m_login);
    // The channel is 5 because RecFile(5, 1) writes 5 into byte 0 of the record.
    EXPECT_EQ(channel, 5);
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwDownloads, 1u);

    uint32_t percent = 0, state = 0;
    // Polls up to 500 times at 10 ms, about 5 s, until the state reads 1.
    for (int i = 0; i < 500 && state != 1; ++i) {
        ASSERT_TRUE(ORV_Net_RecDownloadProgressGet(download, &percent, &state));
        usleep(10000);
    }
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(percent, 100u);
    // The target file holds exactly the simulator's generated 20000 bytes.
    EXPECT_TRUE(rectest::ReadFile(path) == rectest::Generated(20000));

    // Handles of other kinds and unknown handles.
    SetLastError(0);
    // A wrong-kind handle fails here without changing the library's last error, which stays 0.
    EXPECT_FALSE(ORV_Net_PicBrowseClose(download));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 0u);
    EXPECT_FALSE(ORV_Net_PicDownloadStop(download));
    // Neither wrong-kind call removed the download's entry.
    EXPECT_TRUE(ORV_Net_HandleInfoGet(download, &type, &login, &channel));
    // A handle that was never issued fails with 162.
    EXPECT_FALSE(ORV_Net_RecDownloadProgressGet(download + 1, &percent, &state));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);

    EXPECT_TRUE(ORV_Net_RecDownloadStop(download));  // finished, and still freed by its stop
    EXPECT_FALSE(ORV_Net_HandleInfoGet(download, &type, &login, &channel));
    // A second stop finds no entry and fails with 162.
    EXPECT_FALSE(ORV_Net_RecDownloadStop(download));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwDownloads, 0u);
}

TEST_F(RecordExportsTest, PictureDownloadNeverSucceedsAndBrowsingIsMapped) {
    ORV_Net_PicFile_t pic{};
    SetLastError(5);
    // A picture download start returns 0 and leaves the earlier last error (5) in place.
    EXPECT_EQ(ORV_Net_PicDownloadStart(m_login, &pic, "/tmp/never"), 0u);
    EXPECT_EQ(ORV_Net_LastErrorGet(), 5u);
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    EXPECT_FALSE(ORV_Net_PicDownloadStop(12345));
    OrvSetDebugSinkForTest({});
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    bool logged = false;
    // The stop call logs its trace line with the handle it was given, even though the handle is
    // unknown.
    for (const auto& line : lines) logged |= line.find("[TEST]StopDownloadPicFile(12345)") != std::string::npos;
    EXPECT_TRUE(logged);
    uint32_t percent = 0, state = 0;
    EXPECT_FALSE(ORV_Net_PicDownloadProgressGet(12345, &percent, &state));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);

    // Two pictures of 5000 and 6000 bytes with seeds 1 and 2, so each has its own content.
    m_sim->SetPictures({Bytes(5000, 1), Bytes(6000, 2)});
    ORV_Net_OpHandle_t browse = ORV_Net_PicBrowse(m_login, &pic);
    ASSERT_NE(browse, 0u);
    uint32_t type = 0, login = 0;
    uint8_t channel = 9;
    ASSERT_TRUE(ORV_Net_HandleInfoGet(browse, &type, &login, &channel));
    EXPECT_EQ(type, static_cast<uint32_t>(NET_OP_PICBROWSE));
    // The channel is preset to 9, and the zeroed picture record yields channel 0.
    EXPECT_EQ(channel, 0);
    uint32_t size = 0;
    // A call with a null buffer only reports the size: 6000, the second picture.
    ASSERT_TRUE(ORV_Net_PicBrowseNext(browse, &size, nullptr));
    EXPECT_EQ(size, 6000u);
    std::vector<uint8_t> buffer(6000);
    // Size is in-out: it goes in as the buffer capacity (6000) and comes back as the first
    // picture's 5000 bytes, which are then compared.
    size = 6000;
    ASSERT_TRUE(ORV_Net_PicBrowsePrev(browse, &size, buffer.data()));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), Bytes(5000, 1));
    EXPECT_FALSE(ORV_Net_RecDownloadStop(browse));  // wrong kind: entry kept
    EXPECT_TRUE(ORV_Net_HandleInfoGet(browse, &type, &login, &channel));
    EXPECT_TRUE(ORV_Net_PicBrowseClose(browse));
    EXPECT_FALSE(ORV_Net_HandleInfoGet(browse, &type, &login, &channel));
}

TEST_F(RecordExportsTest, LogoutStopsTheDevicesDownloadsAndBrowses) {
    // A slow download is still running when Logout is called.
    m_sim->SetDownloadScript(rectest::SlowDownload());
    auto file = RecFile(1, 1);
    ORV_Net_DownloadHandle_t download = ORV_Net_RecDownloadStart(m_login, &file, (m_dir + "/l.H264").c_str());
    ASSERT_NE(download, 0u);
    ORV_Net_PicFile_t pic{};
    ORV_Net_OpHandle_t browse = ORV_Net_PicBrowse(m_login, &pic);
    ASSERT_NE(browse, 0u);
    // Waits up to 2000 for the simulator to have received one command 0x0523 before logging out.
    ASSERT_TRUE(m_sim->WaitForCmd(0x0523, 1, 2000));
    EXPECT_TRUE(ORV_Net_Logout(m_login));
    // Logout sent exactly one download stop and one 0x0527 command, then dropped both handles.
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_REC_DOWNLOAD_STOP).size(), 1u);
    EXPECT_EQ(m_sim->ReceivedCmd(0x0527).size(), 1u);
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwDownloads, 0u);
    EXPECT_EQ(status.dwPicBrowses, 0u);
    uint32_t percent = 0, state = 0;
    // The download handle is gone with its login.
    EXPECT_FALSE(ORV_Net_RecDownloadProgressGet(download, &percent, &state));
}

// A download that the library ends keeps its handle until the caller stops
// it: the heartbeat loses the device, the session is later removed, and all
// the while the progress reports the failed end (state 4); what was written
// stays at the target (nothing was there), no temporary file is left, and
// the stop frees the handle with true.
TEST_F(RecordExportsTest, ADownloadTheLibraryEndsKeepsItsHandleUntilItsStop) {
    EventLog events;
    // Counts device notifications, so the test can wait for the heartbeat to report the loss.
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events));
    m_sim->SetDownloadScript(rectest::SlowDownload());
    auto file = RecFile(3, 1);
    const std::string path = m_dir + "/ended.H264";
    const ORV_Net_DownloadHandle_t download = ORV_Net_RecDownloadStart(m_login, &file, path.c_str());
    ASSERT_NE(download, 0u);
    uint32_t percent = 0, state = 0;
    // Waits for state 2, one of the two states the fixture's WaitForEnd treats as still going.
    ASSERT_TRUE(WaitFor([&] { return ORV_Net_RecDownloadProgressGet(download, &percent, &state) && state == 2; }));

    // Answers the heartbeat with result 1, so the heartbeat fails.
    devsim::CommandScript miss;
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    m_sim->AddScript(miss);
    ASSERT_TRUE(events.WaitFor(1, 10000)) << "the heartbeat lost the device";
    // Zeroes the outputs before each call, so values left from an earlier call cannot satisfy the
    // check.
    auto reportsEnd = [&] {
        percent = state = 0;
        return ORV_Net_RecDownloadProgressGet(download, &percent, &state) && state == 4;
    };
    EXPECT_TRUE(WaitFor(reportsEnd, 5000)) << "state " << state;
    ASSERT_TRUE(WaitFor([&] { return Status().dwSessions == 0; }, 15000)) << "the session is removed";
    // The ended state survives the removal of the session.
    EXPECT_TRUE(reportsEnd()) << "state " << state;
    // The 100 MiB slow download was cut short, so the percentage stays below 100.
    EXPECT_LT(percent, 100u);
    EXPECT_EQ(Status().dwDownloads, 1u);
    uint32_t type = 9, login = 0;
    uint8_t channel = 0;
    EXPECT_TRUE(ORV_Net_HandleInfoGet(download, &type, &login, &channel));
    EXPECT_EQ(login, m_login);
    const auto kept = rectest::ReadFile(path);
    EXPECT_GT(kept.size(), 0u);
    // What was written is a non-empty prefix of the generated stream, kept at the target.
    EXPECT_TRUE(kept == rectest::Generated(kept.size()));
    // Only the key and the target are in the folder, so no temporary file was left beside them.
    EXPECT_EQ(rectest::DirEntries(m_dir), (std::vector<std::string>{"device.key", "ended.H264"}));

    EXPECT_TRUE(ORV_Net_RecDownloadStop(download));
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_RecDownloadProgressGet(download, &percent, &state));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    EXPECT_FALSE(ORV_Net_RecDownloadStop(download));
    EXPECT_EQ(Status().dwDownloads, 0u);
}

TEST_F(RecordExportsTest, ListOperationsGoThroughTheFrame) {
    std::vector<ORV_Net_RecFile_t> files(121);
    ORV_Net_BookMark_t mark{};
    // 121 records are refused with 163 while 120 are accepted, so 120 is the largest list one call
    // takes.
    EXPECT_FALSE(ORV_Net_RecLock(m_login, 121, files.data()));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
    EXPECT_TRUE(ORV_Net_RecLock(m_login, 120, files.data()));
    EXPECT_TRUE(ORV_Net_RecUnlock(m_login, 120, files.data()));
    // A count of zero is refused with the same 163.
    EXPECT_FALSE(ORV_Net_RecDelete(m_login, 0, files.data()));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
    EXPECT_TRUE(ORV_Net_BookMarkAdd(m_login, &mark));
    EXPECT_TRUE(ORV_Net_BookMarkDelete(m_login, 1, &mark));
    // An unknown login fails with 161 even though the record pointer is null.
    EXPECT_FALSE(ORV_Net_PicDelete(m_login + 1000, 1, nullptr));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
    // The last lock command the simulator received carried 4080 bytes of data, which is 120 times
    // 34.
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_REC_LOCK).back().msg.data.size(), 4080u);
}

// A search the device refuses (a first answer with a result and no records,
// marked last or not) fails with that result; one that finds nothing (an
// empty, marked answer with result 0) is an empty list.
TEST_F(RecordExportsTest, ASearchTheDeviceRefusesFailsWithItsResult) {
    // Each entry holds a search kind's name, its device command, and closures that open and close
    // a search of that kind.
    struct Kind {
        const char* name;
        uint16_t cmd;
        std::function<ORV_Net_SearchHandle_t()> search;
        std::function<bool(ORV_Net_SearchHandle_t)> close;
    };
    auto cond = AllChannels();
    ORV_Net_BookMarkSearchCond_t markCond{};
    ORV_Net_LogSearchCond_t logCond{};
    const std::vector<Kind> kinds = {
        {"records", devsim::CMD_REC_SEARCH, [&] { return ORV_Net_RecSearch(m_login, &cond); },
         [](auto h) { return ORV_Net_RecSearchClose(h); }},
        {"segments", devsim::CMD_REC_SEGMENT_SEARCH, [&] { return ORV_Net_RecSegmentSearch(m_login, &cond); },
         [](auto h) { return ORV_Net_RecSegmentClose(h); }},
        {"pictures", devsim::CMD_PIC_SEARCH, [&] { return ORV_Net_PicSearch(m_login, &cond); },
         [](auto h) { return ORV_Net_PicSearchClose(h); }},
        {"bookmarks", devsim::CMD_BOOKMARK_SEARCH, [&] { return ORV_Net_BookMarkSearch(m_login, &markCond); },
         [](auto h) { return ORV_Net_BookMarkSearchClose(h); }},
        {"logs", devsim::CMD_LOG_SEARCH, [&] { return ORV_Net_DevLogSearch(m_login, &logCond); },
         [](auto h) { return ORV_Net_DevLogSearchClose(h); }},
    };
    // Builds a reply whose command is the request's plus one, carrying the given result and flag.
    auto answer = [](uint16_t cmd, uint32_t result, uint8_t flag) {
        devsim::SimMessage packet;
        packet.SetCmd(static_cast<uint16_t>(cmd + 1));
        packet.dwResult = result;
        packet.byFlag = flag;
        return packet;
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Queues three one-use scripts for this kind in order, so the three searches below meet
        // them one after another.
        m_sim->ClearScripts();
        devsim::CommandScript refused;  // the device's own refusal: one answer, unmarked
        refused.wCmd = kind.cmd;
        refused.iTimes = 1;
        refused.result = devsim::RES_NO_PERMISSION;
        m_sim->AddScript(refused);
        devsim::CommandScript marked;
        marked.wCmd = kind.cmd;
        marked.iTimes = 1;
        marked.packets = std::vector<devsim::SimMessage>{answer(kind.cmd, 3, 1)};
        m_sim->AddScript(marked);
        // A copy of the marked script keeps its command and its single use; only the packets
        // change, to an empty, marked answer with result 0.
        devsim::CommandScript nothing = marked;
        nothing.packets = std::vector<devsim::SimMessage>{answer(kind.cmd, 0, 1)};
        m_sim->AddScript(nothing);

        SetLastError(0);
        EXPECT_EQ(kind.search(), 0u);
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(devsim::RES_NO_PERMISSION));
        EXPECT_EQ(kind.search(), 0u) << "refused in a packet marked last";
        EXPECT_EQ(ORV_Net_LastErrorGet(), 3u);
        // An answer with result 0, marked and holding no records, yields a valid handle for an
        // empty list, which closes normally.
        const ORV_Net_SearchHandle_t empty = kind.search();
        EXPECT_NE(empty, 0u) << "a day without records";
        EXPECT_TRUE(kind.close(empty));
    }
}

}  // namespace
