// The download receive time-out and the search packet wait at their real
// lengths (10 s and 5 s), once each.
#include "RecordFixture.h"

using namespace rectest;

namespace {

// The script generates 40000 bytes but stalls after 20000, so the download gets half the file and
// then nothing, and only the receive time-out can end it.
TEST_F(RecordTest, AStalledDownloadEndsInStateThreeAfterTenSeconds) {
    devsim::DownloadScript script;
    script.generatedSize = 40000;
    script.stallAfter = 20000;
    m_sim->SetDownloadScript(script);
    auto file = RecFile(0, 1);
    std::string path = m_dir + "/stall.H264";
    auto start = std::chrono::steady_clock::now();
    uint32_t handle = m_session->DownloadRecFile(&file, path.c_str());
    ASSERT_NE(handle, 0u);
    // The 15000 ms wait leaves room above the 10 s time-out, so reaching end state 3 shows that
    // the time-out ended the download, not the wait.
    EXPECT_EQ(WaitForEnd(handle, 15000), 3u);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the whole time-out passed before the end; the upper bound allows
    // for scheduling slack.
    EXPECT_GE(seconds, 9.9);
    EXPECT_LT(seconds, 13.0);
    // The file holds exactly the 20000 bytes that arrived before the stall.
    EXPECT_TRUE(ReadFile(path) == Generated(20000));
    EXPECT_TRUE(m_session->StopDownloadRecFile(handle));
}

// One empty answer packet without the end flag, then silence: the search ends after the 5 s packet
// wait with an empty list instead of failing.
TEST_F(RecordTest, ASilentSearchGivesWhatArrivedAfterFiveSeconds) {
    devsim::CommandScript script;
    script.wCmd = devsim::CMD_REC_SEGMENT_SEARCH;
    devsim::SimMessage empty;
    empty.SetCmd(devsim::CMD_REC_SEGMENT_SEARCH + 1);
    script.packets = std::vector<devsim::SimMessage>{empty};
    script.eAfterPackets = devsim::ReplyMode::Silent;
    m_sim->AddScript(script);
    ORV_Net_RecSearchCond_t cond{};
    auto start = std::chrono::steady_clock::now();
    auto list = m_session->SearchDevRecSegment(&cond);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0u);
    EXPECT_GE(seconds, 4.9);
    EXPECT_LT(seconds, 8.0);
}

}  // namespace
