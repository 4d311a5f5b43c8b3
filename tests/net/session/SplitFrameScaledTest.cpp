// Waits between the parts of one frame, with the slow periods divided by 10
// (the part wait of 5 s becomes 500 ms).
#include <cstdlib>

#include "SessionFixture.h"

namespace {
const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "10", 1) == 0; }();
}  // namespace

using namespace nettest;

namespace {

TEST_F(SessionTest, SplitAnswerWithinThePartWaitArrivesAndBeyondItFails) {
    ASSERT_TRUE(g_scaled);
    ASSERT_TRUE(Login());
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    struct Case {
        uint32_t gapMs;
        bool ok;
    };
    for (const Case c : {Case{250, true}, Case{800, false}}) {
        SCOPED_TRACE(c.gapMs);
        devsim::CommandScript split;
        split.wCmd = devsim::CMD_USER_LIST;
        split.iTimes = 1;
        split.splitAt = {40, 200};
        split.dwSplitGapMs = c.gapMs;
        m_sim->AddScript(split);
        SetLastError(0);
        EXPECT_EQ(m_session->GetUserList(users.data()), c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), 173u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * c.gapMs));
    }
}

}  // namespace
