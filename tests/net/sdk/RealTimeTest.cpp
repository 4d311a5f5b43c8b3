// The slow waits in real time: the part wait of one frame and the
// heartbeat period.
#include "ManagerFixture.h"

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

TEST_F(ManagerTest, FirstHeartbeatGoesOutAfterFiveSeconds) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    auto start = std::chrono::steady_clock::now();
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_HEARTBEAT, 1, 8000));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(4000));  // login may fall anywhere in the period
    EXPECT_LT(took, std::chrono::milliseconds(7500));
    auto heartbeat = m_sim->ReceivedCmd(devsim::CMD_HEARTBEAT);
    EXPECT_EQ(heartbeat[0].plain.size(), 81u);
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// A device whose listen queue is full never completes the connect: the
// login gives up after the connect wait that ORV_Net_ConnectTimeSet set.
TEST_F(ManagerTest, ConnectTimeSetLengthensTheConnectWait) {
    CFullBacklogListener device;
    ASSERT_NE(device.Port(), 0);
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_ConnectTimeSet(3000, 1));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ORV_Net_Login("127.0.0.1", device.Port(), "admin", "admin123"), 0u);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ORV_Net_LastErrorGet(), 171u);
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    EXPECT_LT(took, std::chrono::milliseconds(3900));
}

}  // namespace
