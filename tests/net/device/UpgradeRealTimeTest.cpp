// The upgrade's wait for the end of a part, in real time (60 s).
#include <chrono>
#include <thread>

#include "MaintFixture.h"

using namespace nettest;

namespace {

TEST_F(MaintTest, APartEndNeverAnsweredFailsAfterSixtySeconds) {
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_UPGRADE_PART_END;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    auto package = Package::Make({5000});
    TempFile file(package.bytes);
    auto task = CUpgradeTask::Start(m_session, file.path.c_str(), 0);
    ASSERT_TRUE(task);
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_UPGRADE_PART_END, 1, 5000));
    const auto sent = std::chrono::steady_clock::now();
    while (task->IsWorkerRunning() && std::chrono::steady_clock::now() - sent < std::chrono::seconds(70))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_FALSE(task->IsWorkerRunning());
    EXPECT_EQ(task->GetState(), 5u);
    // The wait ends at the first receive time-out (3.2 s) past 60 s.
    EXPECT_GE(waited.count(), 59900);
    EXPECT_LE(waited.count(), 64500);
    task->Stop();
}

}  // namespace
