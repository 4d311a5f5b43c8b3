// The part wait of one frame in real time: a body cut by more than 5 s fails.
#include "SessionFixture.h"

using namespace nettest;

namespace {

TEST_F(SessionTest, SplitAnswerBeyondFiveSecondsFailsInRealTime) {
    ASSERT_TRUE(Login());
    devsim::CommandScript split;
    split.wCmd = devsim::CMD_USER_LIST;
    split.iTimes = 1;
    split.splitAt = {60};
    split.dwSplitGapMs = 5600;
    m_sim->AddScript(split);
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_session->GetUserList(users.data()));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(GetLastError(), 173u);
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
}

}  // namespace
