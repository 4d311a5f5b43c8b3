/*
 * Tests of the upgrade task against the device simulator. Each test writes a package to a
 * temporary file, and CUpgradeTask::Start sends the start command and leaves the parts to a worker
 * thread. The tests then check what the simulator received, the task's state and percent, and the
 * session's progress and stop calls. Time is scaled by an environment variable set at static
 * initialisation, before any test runs. WaitUntil polls the states the worker sets on its own
 * thread.
 */
#include <chrono>
#include <cstdlib>
#include <thread>

#include "DebugSink.h"
#include "MaintFixture.h"
#include "SysTime.h"

using namespace nettest;

namespace {

// The 60 s wait for the end of a part becomes 1.2 s.
const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "50", 1) == 0; }();

// Polls pred every 5 ms, ms / 5 times (2000 tries for the default 10 s), then asks once more so
// that a predicate that turns true during the last sleep still counts.
template <class Pred>
bool WaitUntil(Pred pred, int ms = 10000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

class UpgradeTest : public MaintTest {
protected:
    // force reaches the device as the first byte of the start command, as the forced case checks.
    std::shared_ptr<CUpgradeTask> Start(const Package& package, uint8_t force = 0) {
        TempFile file(package.bytes);
        return CUpgradeTask::Start(m_session, file.path.c_str(), force);
    }
};

TEST_F(UpgradeTest, EveryPartArrivesWholeInChunksAndTheStatesGoTwoThreeOne) {
    ASSERT_TRUE(g_scaled);
    m_sim->SetUpgradeEndDelay(0);
    m_sim->SetUpgradeProgress({40, 100});
    // A slow answer to the first part entry lets the test see state 2.
    devsim::CommandScript slow;
    slow.wCmd = devsim::CMD_UPGRADE_PART;
    slow.iTimes = 1;
    slow.dwDelayMs = 300;
    m_sim->AddScript(slow);

    auto package = Package::Make({10000, 3000});
    auto task = Start(package);
    ASSERT_TRUE(task) << GetLastError();
    auto start = m_sim->ReceivedCmd(devsim::CMD_UPGRADE_START);
    ASSERT_EQ(start.size(), 1u);
    // The start command carries 77 bytes: the force byte, then the package's first 76 bytes, which
    // are 20 bytes plus one 28-byte record for each of the two parts.
    EXPECT_EQ(start[0].msg.data.size(), 77u);
    EXPECT_EQ(start[0].msg.data[0], 0);
    EXPECT_EQ(std::vector<uint8_t>(start[0].msg.data.begin() + 1, start[0].msg.data.end()),
              std::vector<uint8_t>(package.bytes.begin(), package.bytes.begin() + 76));

    EXPECT_TRUE(WaitUntil([&] { return task->GetState() == NET_TASK_RUNNING; }));
    ASSERT_TRUE(WaitUntil([&] { return !task->IsWorkerRunning(); }));
    EXPECT_EQ(task->GetState(), uint32_t{NET_TASK_UPGRADE_WRITING});
    EXPECT_EQ(task->GetPercent(), 100u);

    auto parts = m_sim->UpgradeParts();
    ASSERT_EQ(parts.size(), 2u);
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].strSha256, Sha256Hex(package.parts[i].data(), package.parts[i].size())) << i;
        // Part i's head is its 28-byte record at 20 + 28 * i: bytes 20 to 47 for part 0, and 48 to
        // 75 for part 1.
        EXPECT_EQ(parts[i].head, std::vector<uint8_t>(package.bytes.begin() + 20 + 28 * static_cast<long>(i),
                                                      package.bytes.begin() + 48 + 28 * static_cast<long>(i)));
    }
    std::vector<size_t> chunks;
    for (const auto& m : m_sim->ReceivedCmd(devsim::CMD_UPGRADE_DATA)) chunks.push_back(m.msg.data.size());
    // Chunks never span parts: the 10,000-byte part goes as 4080 + 4080 + 1840, and the 3000-byte
    // part fits one chunk.
    EXPECT_EQ(chunks, (std::vector<size_t>{4080, 4080, 1840, 3000}));
    // Everything went over one connection of its own.
    auto data = m_sim->ReceivedCmd(devsim::CMD_UPGRADE_DATA);
    EXPECT_EQ(data.front().dwConnId, start[0].dwConnId);
    EXPECT_EQ(data.front().eRole, devsim::ConnRole::Data);

    uint32_t percent = 0, state = 0;
    // Each call takes the simulator's next progress answer, 40 and then 100, both in state 3. The
    // third returns state 1, and only two progress commands ever reach the simulator.
    ASSERT_TRUE(m_session->UpgradeProgress(*task, &percent, &state));
    EXPECT_EQ(percent, 40u);
    EXPECT_EQ(state, 3u);
    ASSERT_TRUE(m_session->UpgradeProgress(*task, &percent, &state));
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(state, 3u);
    ASSERT_TRUE(m_session->UpgradeProgress(*task, &percent, &state));
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_PROGRESS).size(), 2u);

    EXPECT_TRUE(m_session->StopUpgrade(*task));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_STOP).size(), 1u);
}

TEST_F(UpgradeTest, ProgressAnswerOfAnotherLengthFails) {
    m_sim->SetUpgradeEndDelay(0);
    auto task = Start(Package::Make({100}));
    ASSERT_TRUE(task);
    ASSERT_TRUE(WaitUntil([&] { return !task->IsWorkerRunning(); }));
    // A three-byte progress answer fails with 164 and leaves percent at the 7 it held.
    Script(devsim::CMD_UPGRADE_PROGRESS, {100, 0, 0});
    uint32_t percent = 7, state = 0;
    EXPECT_FALSE(m_session->UpgradeProgress(*task, &percent, &state));
    EXPECT_EQ(GetLastError(), 164u);
    EXPECT_EQ(percent, 7u);
    task->Stop();
}

TEST_F(UpgradeTest, SameOrLowerVersionIsRefusedUnlessForced) {
    // The device's refusal code 15 comes back as the last error, and no part is sent.
    m_sim->SetUpgradeStartResult(15);
    m_sim->SetUpgradeEndDelay(0);
    auto package = Package::Make({500});
    EXPECT_FALSE(Start(package));
    EXPECT_EQ(GetLastError(), 15u);
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_PART).empty());

    auto task = Start(package, 1);
    ASSERT_TRUE(task);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_START).back().msg.data[0], 1);
    ASSERT_TRUE(WaitUntil([&] { return !task->IsWorkerRunning(); }));
    EXPECT_EQ(task->GetState(), 3u);
    task->Stop();
}

TEST_F(UpgradeTest, PackagesThatAreNotWhatTheirHeaderSaysSendNothing) {
    auto consistent = Package::Make({100, 200});
    auto shortBody = consistent.bytes;
    shortBody.pop_back();
    // Each package disagrees with its own header, so each is rejected with 163 before any start
    // command. A missing path and a directory give 174 instead, and a null path gives 163.
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(27, 0),
        shortBody,
        Package::Make({100}, 21).bytes,
        Package::Make({100, 200}, 20, 3).bytes,
    };
    for (const auto& bytes : bad) {
        TempFile file(bytes);
        EXPECT_FALSE(CUpgradeTask::Start(m_session, file.path.c_str(), 1));
        EXPECT_EQ(GetLastError(), 163u);
    }
    EXPECT_FALSE(CUpgradeTask::Start(m_session, "/nonexistent/upgrade.img", 1));
    EXPECT_EQ(GetLastError(), 174u);
    EXPECT_FALSE(CUpgradeTask::Start(m_session, "/tmp", 1));
    EXPECT_EQ(GetLastError(), 174u);
    EXPECT_FALSE(CUpgradeTask::Start(m_session, nullptr, 1));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_START).empty());
    // The session's own three; the last of them may still be on its way to
    // the simulator when the login returns, so wait for it before counting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The fixture's session opens three connections, so the count shows that the rejected starts
    // opened none.
    while (m_sim->Connections().size() < 3u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m_sim->Connections().size(), 3u);
}

TEST_F(UpgradeTest, APartEndThatIsNeverAnsweredFailsAfterTheWait) {
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_UPGRADE_PART_END;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    // The part end goes out after the start, so the worker cannot give up
    // before the whole wait has passed since then; taking the time when the
    // simulator is seen to have it would start the count late under load.
    const uint64_t startedAt = OrvTickMs();
    auto task = Start(Package::Make({5000}));
    ASSERT_TRUE(task);
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_UPGRADE_PART_END, 1, 5000));
    ASSERT_TRUE(WaitUntil([&] { return !task->IsWorkerRunning(); }));
    const uint64_t waited = OrvTickMs() - startedAt;
    EXPECT_EQ(task->GetState(), 5u);
    // The worker may give up only after the whole scaled 60 s has passed. No end command follows a
    // part end that got no answer.
    EXPECT_GE(waited, OrvScaledMs(60000));
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_END).empty());
    uint32_t percent = 0, state = 0;
    ASSERT_TRUE(m_session->UpgradeProgress(*task, &percent, &state));
    EXPECT_EQ(state, 5u);
    EXPECT_EQ(percent, 100u);  // every byte went out before the wait
    task->Stop();
}

TEST_F(UpgradeTest, StopWhileTheDeviceFinishesGivesStateFour) {
    // With no end delay the device never reports that it finished, so the worker is still waiting
    // 100 ms after the end command. StopUpgrade returns only once the worker has ended, and the
    // state is then 4.
    m_sim->SetUpgradeEndDelay(std::nullopt);
    auto task = Start(Package::Make({100}));
    ASSERT_TRUE(task);
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_UPGRADE_END, 1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(task->IsWorkerRunning());
    EXPECT_TRUE(m_session->StopUpgrade(*task));
    EXPECT_FALSE(task->IsWorkerRunning());
    EXPECT_EQ(task->GetState(), 4u);
}

TEST_F(UpgradeTest, StopDuringTheTransferEndsTheWorkerAndItsConnection) {
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    // 6 MB keeps the transfer running past 3 %. The stop must end it within 2 s, before 100 % and
    // before any part end.
    auto task = Start(Package::Make({6u * 1024 * 1024}));
    ASSERT_TRUE(task);
    ASSERT_TRUE(WaitUntil([&] { return task->GetPercent() >= 3; }));
    const auto before = OrvTickMs();
    EXPECT_TRUE(m_session->StopUpgrade(*task));
    EXPECT_LT(OrvTickMs() - before, 2000u);
    EXPECT_FALSE(task->IsWorkerRunning());
    EXPECT_LT(task->GetPercent(), 100u);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_STOP).size(), 1u);
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_PART_END).empty());
    // The sink is removed only after the task is gone, so the worker's entry and exit lines are
    // both captured.
    task.reset();
    OrvSetDebugSinkForTest({});
    bool entry = false, exit = false;
    for (const auto& line : lines) {
        entry |= line.find("]UpgradeThread() entry") != std::string::npos;
        exit |= line.find("]UpgradeThread() exit") != std::string::npos;
    }
    EXPECT_TRUE(entry && exit);
    // The upgrade connection is gone; the fixture checks every descriptor.
    EXPECT_TRUE(WaitUntil([&] { return m_sim->OpenConnectionCount() == 3; }, 2000));
}

TEST_F(UpgradeTest, ADeviceThatHangsUpFailsTheUpgrade) {
    devsim::CommandScript drop;
    drop.wCmd = devsim::CMD_UPGRADE_PART;
    // The simulator closes the connection instead of answering the part command, which leaves the
    // task in failure state 5.
    drop.eMode = devsim::ReplyMode::Close;
    m_sim->AddScript(drop);
    auto task = Start(Package::Make({100}));
    ASSERT_TRUE(task);
    ASSERT_TRUE(WaitUntil([&] { return !task->IsWorkerRunning(); }));
    EXPECT_EQ(task->GetState(), 5u);
    task.reset();  // the destructor stops and closes
}

}  // namespace
