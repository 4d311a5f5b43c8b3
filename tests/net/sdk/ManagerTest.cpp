// The exported-call frame, the manager's life cycle and its heartbeat tick,
// with the slow periods divided by 50 (heartbeat every 100 ms).
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "DebugSink.h"
#include "ManagerFixture.h"
#include "ORV_Player_SDK.h"

namespace {
// Sets the period divisor during static initialization, so the library sees it before any test
// calls Init. The result is kept so that a test can assert that setenv succeeded.
const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "50", 1) == 0; }();
}  // namespace

using namespace nettest;

namespace {

// Every export that takes a login handle, called with a handle and valid
// arguments otherwise; each returns whether it succeeded.
struct LoginExport {
    // Used as the SCOPED_TRACE label.
    const char* name;
    // Receives the handle under test and returns the export's success.
    std::function<bool(ORV_Net_LoginHandle_t)> call;
};

// The arguments are valid apart from the handle, so a failure can come only from the frame's
// handle or init check. The tests pass 1 before Init and 12345 after it, and expect every entry to
// fail. The static buffers are shared by the lambdas, while `user` is copied into the two lambdas
// that need it.
std::vector<LoginExport> LoginExports() {
    static ORV_Net_UserInfo_t users[32];
    static uint8_t block[4096];
    static ORV_Net_LogSearchCond_t cond;
    static QVMX_Time_t times[2];
    // A short, terminated name, so that UserAdd and UserModify are not rejected for the name
    // itself.
    ORV_Net_UserInfo_t user{};
    std::strcpy(user.szUserName, "x");
    // ConfigFileImport is given a file that normally exists, so the failure must come from the
    // handle check rather than from opening the file.
    return {
        {"UserAuthGet", [](auto h) { uint32_t r; return ORV_Net_UserAuthGet(h, &r); }},
        {"UserListGet", [](auto h) { return ORV_Net_UserListGet(h, users); }},
        {"UserAdd", [user](auto h) { return ORV_Net_UserAdd(h, &user); }},
        {"UserModify", [user](auto h) { return ORV_Net_UserModify(h, &user); }},
        {"UserDelete", [](auto h) { return ORV_Net_UserDelete(h, "x"); }},
        {"UserKick", [](auto h) { return ORV_Net_UserKick(h, "x"); }},
        {"DevConfigGet", [](auto h) { uint32_t got; return ORV_Net_DevConfigGet(h, CFG_AUDIO, 0, block, 20, &got); }},
        {"DevConfigSet", [](auto h) { return ORV_Net_DevConfigSet(h, CFG_AUDIO, 0, block, 20); }},
        {"ConfigFileExport", [](auto h) { return ORV_Net_ConfigFileExport(h, "/tmp/orv-never-written"); }},
        {"ConfigFileImport", [](auto h) { return ORV_Net_ConfigFileImport(h, "/etc/hostname"); }},
        {"ManualAlarmSwitch", [](auto h) { return ORV_Net_ManualAlarmSwitch(h, true); }},
        {"ManualAlarmStatusGet", [](auto h) { uint8_t v; return ORV_Net_ManualAlarmStatusGet(h, &v); }},
        {"DefenceSwitch", [](auto h) { return ORV_Net_DefenceSwitch(h, true); }},
        {"DefenceStatusGet", [](auto h) { uint8_t v; return ORV_Net_DefenceStatusGet(h, &v); }},
        {"AlarmClear", [](auto h) { return ORV_Net_AlarmClear(h); }},
        {"DevLogSearch", [](auto h) { return ORV_Net_DevLogSearch(h, &cond) != 0; }},
        {"DevLogDelete", [](auto h) { return ORV_Net_DevLogDelete(h, 2, times); }},
        {"DevLogClear", [](auto h) { return ORV_Net_DevLogClear(h); }},
        {"RealPlayStart", [](auto h) {
             // A zeroed info; only the handle check is meant to reject the call.
             ORV_Net_RealPlayInfo_t info{};
             return ORV_Net_RealPlayStart(h, 0, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME) != 0;
         }},
        {"PlayBackStart", [](auto h) {
             ORV_Net_PlayBackInfo_t info{};
             return ORV_Net_PlayBackStart(h, 0, nullptr, &info, nullptr, nullptr) != 0;
         }},
        {"Logout", [](auto h) { return ORV_Net_Logout(h); }},
    };
}

// Exports whose output pointer the frame checks first.
std::vector<std::pair<const char*, std::function<bool()>>> NullOutCalls() {
    // Each entry passes null for one output pointer, with handle 1. The three HandleInfoGet
    // entries each leave a different pointer null, so every pointer's check is exercised. Both
    // frame tests expect GetLastError 163 for each entry.
    return {
        {"SDKStatusGet", [] { return ORV_Net_SDKStatusGet(nullptr); }},
        {"HandleInfoGet type", [] { uint32_t l; uint8_t c; return ORV_Net_HandleInfoGet(1, nullptr, &l, &c); }},
        {"HandleInfoGet login", [] { uint32_t t; uint8_t c; return ORV_Net_HandleInfoGet(1, &t, nullptr, &c); }},
        {"HandleInfoGet channel", [] { uint32_t t, l; return ORV_Net_HandleInfoGet(1, &t, &l, nullptr); }},
        {"UserAuthGet", [] { return ORV_Net_UserAuthGet(1, nullptr); }},
        {"DevConfigGet", [] { uint8_t b[4]; return ORV_Net_DevConfigGet(1, CFG_TIME_ZONE, 0, b, 4, nullptr); }},
        {"ManualAlarmStatusGet", [] { return ORV_Net_ManualAlarmStatusGet(1, nullptr); }},
        {"DefenceStatusGet", [] { return ORV_Net_DefenceStatusGet(1, nullptr); }},
        {"DevLogSearchNext", [] { return ORV_Net_DevLogSearchNext(1, nullptr); }},
        {"RealPlayAudioStatusGet", [] { return ORV_Net_RealPlayAudioStatusGet(1, nullptr); }},
        {"PlayBackAudioStatusGet", [] { return ORV_Net_PlayBackAudioStatusGet(1, nullptr); }},
        {"PlayBackCurrentTimeGet", [] { return ORV_Net_PlayBackCurrentTimeGet(1, nullptr); }},
        {"RecPlayPosGet", [] { return ORV_Net_RecPlayPosGet(1, nullptr); }},
        {"RecPlayCurInfoGet speed", [] { uint32_t s; return ORV_Net_RecPlayCurInfoGet(1, nullptr, nullptr, &s); }},
        {"RecPlayCurInfoGet state", [] { uint32_t c; return ORV_Net_RecPlayCurInfoGet(1, nullptr, &c, nullptr); }},
        {"RecPlayTotleTimeGet", [] { return ORV_Net_RecPlayTotleTimeGet(1, nullptr); }},
        {"RecPlayPlayedTimeGet", [] { return ORV_Net_RecPlayPlayedTimeGet(1, nullptr); }},
        {"RecPlayAudioStatusGet", [] { return ORV_Net_RecPlayAudioStatusGet(1, nullptr); }},
    };
}

// Before Init, a null output pointer still sets the thread's system last error to 163, while
// ORV_Net_LastErrorGet reports 160. Every other failure leaves the system error as it found it,
// and nothing reaches the device.
TEST_F(ManagerTest, FrameBeforeInitNullOutputIs163AndEverythingElseFailsQuietly) {
    ASSERT_TRUE(g_scaled);
    for (auto& [name, call] : NullOutCalls()) {
        SCOPED_TRACE(name);
        // Cleared so that the 163 can come only from this call.
        SetLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(GetLastError(), 163u);
        EXPECT_EQ(ORV_Net_LastErrorGet(), 160u);
    }
    for (auto& e : LoginExports()) {
        SCOPED_TRACE(e.name);
        // A marker that a quiet failure must leave in place.
        SetLastError(42);
        EXPECT_FALSE(e.call(1));
        EXPECT_EQ(GetLastError(), 42u);
        EXPECT_EQ(ORV_Net_LastErrorGet(), 160u);
    }
    SetLastError(42);
    // Login before Init must fail without connecting; the simulator's empty received list confirms
    // this afterwards.
    EXPECT_EQ(ORV_Net_Login("127.0.0.1", m_sim->Port(), "admin", "admin123"), 0u);
    QVMX_Log_t log;
    EXPECT_FALSE(ORV_Net_DevLogSearchNext(1, &log));
    EXPECT_FALSE(ORV_Net_DevLogSearchClose(1));
    EXPECT_FALSE(ORV_Net_ConnectTimeSet(3000, 0));
    EXPECT_FALSE(ORV_Net_RegisterDevNotifyCB(nullptr, nullptr));
    EXPECT_FALSE(ORV_Net_DebugLogToFile(false, nullptr));
    EXPECT_EQ(ORV_Net_RecPlayStart(nullptr, "/tmp/no-such.dat"), 0u);
    EXPECT_FALSE(ORV_Net_RecPlayStop(1));
    // Checked once for the whole block of calls above: none of them changed the marker.
    EXPECT_EQ(GetLastError(), 42u);
    EXPECT_TRUE(m_sim->Received().empty());
    // The version getters work without Init.
    EXPECT_EQ(ORV_Net_SDKVersionGet(), 0x00010000u);
    EXPECT_EQ(ORV_Net_SDKBuildVersionGet(), 1u);
    // Cleanup with nothing initialized still returns true.
    EXPECT_TRUE(ORV_Net_Cleanup());
}

// After Init, an unknown login handle gives 161 and a null output gives 163. An unknown operation
// handle gives 162 only where the export reports it: HandleInfoGet and DevLogSearchNext leave the
// previous error (7), while DevLogSearchClose sets 162.
TEST_F(ManagerTest, FrameAfterInitUnknownLoginIs161AndUnknownHandlesSetNothing) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    for (auto& e : LoginExports()) {
        SCOPED_TRACE(e.name);
        SetLastError(0);
        EXPECT_FALSE(e.call(12345));
        EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
    }
    for (auto& [name, call] : NullOutCalls()) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
    }
    SetLastError(7);
    uint32_t type = 0, login = 0;
    uint8_t channel = 0;
    QVMX_Log_t log;
    EXPECT_FALSE(ORV_Net_HandleInfoGet(5, &type, &login, &channel));
    EXPECT_FALSE(ORV_Net_DevLogSearchNext(5, &log));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 7u);
    EXPECT_FALSE(ORV_Net_DevLogSearchClose(5));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);

    // Goes past the exports to the manager itself. FindOpSession on an unmapped handle also sets
    // 162.
    auto manager = CNetSdkManage::Get();
    EXPECT_EQ(manager->FindOpSession(5, &type, &channel), nullptr);
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    // The first mapping of handle 5 is accepted and a second one for the same handle is refused.
    // HandleInfoGet then shows that the first mapping (NET_OP_UPGRADE, login 99) is the one kept.
    EXPECT_TRUE(manager->AddDevChanMap(5, NET_OP_UPGRADE, 99, 0));
    EXPECT_FALSE(manager->AddDevChanMap(5, NET_OP_REALPLAY, 98, 1));
    ASSERT_TRUE(ORV_Net_HandleInfoGet(5, &type, &login, &channel));
    EXPECT_EQ(type, static_cast<uint32_t>(NET_OP_UPGRADE));
    EXPECT_EQ(login, 99u);
    // The handle is now mapped, so the error moves from 162 to 161.
    EXPECT_EQ(manager->FindOpSession(5, &type, &channel), nullptr);
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);  // the entry names a session that is not there
}

// Init is counted: the first Cleanup leaves the library initialized, so a login and a call on it
// still work. The second Cleanup ends it, logs the session out at the device and leaves
// LastErrorGet at 160. A third Cleanup still returns true.
TEST_F(ManagerTest, InitTwiceNeedsCleanupTwice) {
    ASSERT_TRUE(ORV_Net_Init("a", "b"));
    ASSERT_TRUE(ORV_Net_Init("a", "b"));
    EXPECT_TRUE(ORV_Net_Cleanup());
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    uint32_t level = 9;
    EXPECT_TRUE(ORV_Net_UserAuthGet(login, &level));
    EXPECT_TRUE(ORV_Net_Cleanup());
    EXPECT_EQ(ORV_Net_LastErrorGet(), 160u);
    // The message text for an uninitialized library, as returned while no manager exists.
    EXPECT_STREQ(ORV_Net_ErrorMsgGet(nullptr, 1), "SDK Uninitialized");
    EXPECT_TRUE(ORV_Net_Cleanup());
    EXPECT_TRUE(m_sim->WaitForCmd(devsim::CMD_LOGOUT, 1, 2000));
}

// A login handle does not carry over into a new manager: after Cleanup and Init, the old handle
// gives 161 while the new login works and is the only session counted. A second Logout of the same
// handle fails with 161.
TEST_F(ManagerTest, InitLoginCleanupThenInitAndLoginAgain) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ORV_Net_LoginHandle_t first = Login();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(ORV_Net_Cleanup());
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ORV_Net_LoginHandle_t second = Login();
    ASSERT_NE(second, 0u);
    uint32_t level = 9;
    EXPECT_FALSE(ORV_Net_UserAuthGet(first, &level));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
    EXPECT_TRUE(ORV_Net_UserAuthGet(second, &level));
    // The level reported for the fixture's default login; this test expects 0.
    EXPECT_EQ(level, 0u);
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwSessions, 1u);
    EXPECT_TRUE(ORV_Net_Logout(second));
    EXPECT_FALSE(ORV_Net_Logout(second));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
}

// Neither the environment variable nor the configuration folder provides a key file. Login must
// then fail with 174 before anything is sent to the device.
TEST_F(ManagerTest, LoginWithoutKeyFileFailsWithAClearError) {
    unsetenv("ORV_DEVICE_KEY_FILE");
    setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);  // no ORVClient/device.key there
    ASSERT_TRUE(ORV_Net_Init("", ""));
    EXPECT_EQ(Login(), 0u);
    EXPECT_EQ(ORV_Net_LastErrorGet(), 174u);
    EXPECT_TRUE(m_sim->Received().empty());
    unsetenv("XDG_CONFIG_HOME");
}

// Each problem with the key file has a log line of its own that names it and
// the path looked at; no line ever holds a key.
TEST_F(ManagerTest, KeyFileProblemsSayWhatIsWrongAndWhere) {
    // A well-formed key that differs from kKeyText. The test also checks that it never appears in
    // a log line.
    const std::string otherKey = "6543210987654321";
    // `make` prepares the path for the case, and `says` is the text a log line must contain along
    // with that path.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"no file", [](const std::string&) {}, "no key file at"},
        {"directory", [](const std::string& p) { mkdir(p.c_str(), 0700); }, "is not a regular file"},
        {"mode 0644",
         [](const std::string& p) {
             // The right key, but readable by group and others; the case expects this to be
             // refused on the mode alone.
             std::ofstream(p) << kKeyText << "\n";
             chmod(p.c_str(), 0644);
         },
         "can be read by group or others (mode 644)"},
        {"15 digits",
         [](const std::string& p) {
             // Only the first 15 characters of the key, for the length check.
             std::ofstream(p) << kKeyText.substr(0, 15);
             chmod(p.c_str(), 0600);
         },
         "holds 15 characters"},
        {"letters",
         [](const std::string& p) {
             // Sixteen characters with letters in them, for the digit check.
             std::ofstream(p) << "12345678901234ab";
             chmod(p.c_str(), 0600);
         },
         "not a digit"},
        {"another key",
         [&otherKey](const std::string& p) {
             // Right length, right mode and only digits, yet not the device's key. The login
             // reaches the device and fails there, and the log must say the key probably differs.
             std::ofstream(p) << otherKey;
             chmod(p.c_str(), 0600);
         },
         "probably differs from the device's"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh path per case (key0, key1, ...), so no file left by an earlier case can change
        // the outcome.
        const std::string path = m_dir + "/key" + std::to_string(n++);
        c.make(path);
        setenv("ORV_DEVICE_KEY_FILE", path.c_str(), 1);
        std::vector<std::string> lines;
        // The sink may be called from library threads, so appends are serialized.
        std::mutex lock;
        OrvSetDebugSinkForTest([&](const char* text) {
            std::lock_guard<std::mutex> guard(lock);
            lines.emplace_back(text);
        });
        // Each case runs a full Init, failed login and Cleanup with only the key file changed.
        ASSERT_TRUE(ORV_Net_Init("", ""));
        EXPECT_EQ(Login(), 0u);
        EXPECT_TRUE(ORV_Net_Cleanup());
        // The sink is removed before `lines` and `lock` go out of scope at the end of the
        // iteration, since it refers to both.
        OrvSetDebugSinkForTest({});
        bool said = false;
        for (const auto& line : lines) {
            // A single line must name both the problem and the path; the two found in different
            // lines do not count.
            said |= line.find(c.says) != std::string::npos && line.find(path) != std::string::npos;
            // The first 15 characters of the key appear in both kKeyText and the 15-digit file, so
            // this search catches either one being logged.
            EXPECT_EQ(line.find(kKeyText.substr(0, 15)), std::string::npos) << line;
            EXPECT_EQ(line.find(otherKey), std::string::npos) << line;
        }
        EXPECT_TRUE(said);
    }
}

// A refused connection keeps the protocol's code and logs the system's reason.
TEST_F(ManagerTest, RefusedConnectionLogsItsReason) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    uint16_t port = m_sim->Port();
    // The port is kept from before the stop, so the login targets an address where the connection
    // is refused.
    m_sim->Stop();  // nothing listens there any more
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    EXPECT_EQ(ORV_Net_Login("127.0.0.1", port, "admin", "admin123"), 0u);
    OrvSetDebugSinkForTest({});
    // 168 is the code a refused connection keeps, while the log line carries the system's reason
    // text.
    EXPECT_EQ(ORV_Net_LastErrorGet(), 168u);
    bool said = false;
    for (const auto& line : lines) said |= line.find("Connection refused") != std::string::npos;
    EXPECT_TRUE(said);
}

// When heartbeats fail, each session raises one disconnect event, and its handle-map entries are
// removed at once. The session itself stays counted until the sweep. Calls made on it in the
// meantime give 161.
TEST_F(ManagerTest, HeartbeatLossRaisesOneEventEmptiesTheMapAndIsSweptAtTheEleventhTick) {
    EventLog events;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events));
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    ORV_Net_LoginHandle_t other = Login("operator", "op123");
    ASSERT_NE(other, 0u);
    auto manager = CNetSdkManage::Get();
    // Three operation entries across the two sessions. After the disconnects, the test checks that
    // these entries are gone.
    manager->AddDevChanMap(1001, NET_OP_REALPLAY, login, 2);
    manager->AddDevChanMap(1002, NET_OP_UPGRADE, login, 0);
    manager->AddDevChanMap(1003, NET_OP_REALPLAY, other, 0);
    // Both heartbeats are seen before failures are scripted, so the sessions were healthy to begin
    // with.
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_HEARTBEAT, 2, 3000));

    // From now on the device refuses every heartbeat of both sessions; only
    // the first session is watched for the sweep.
    devsim::CommandScript miss;
    // No iTimes is set, so the refusal applies to every later heartbeat, as the comment above
    // says.
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    m_sim->AddScript(miss);
    ASSERT_TRUE(events.WaitFor(2, 3000));
    // Three heartbeat periods at 100 ms, long enough for any extra event to arrive before the
    // count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> guard(events.lock);
        ASSERT_EQ(events.events.size(), 2u);  // one per session, never more
        for (const auto& event : events.events) EXPECT_EQ(+event.dwEvent, static_cast<uint32_t>(NET_EVT_DISCONNECTED));
        // The two events carry different handles, one for each session.
        EXPECT_NE(+events.events[0].dwHandle, +events.events[1].dwHandle);
    }
    uint32_t type = 0, owner = 0;
    uint8_t channel = 0;
    EXPECT_FALSE(ORV_Net_HandleInfoGet(1001, &type, &owner, &channel));
    EXPECT_FALSE(ORV_Net_HandleInfoGet(1003, &type, &owner, &channel));

    // Logged out but still registered until the eleventh tick.
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwSessions, 2u);
    uint32_t level = 0;
    EXPECT_FALSE(ORV_Net_UserAuthGet(login, &level));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
    ORV_Net_UserInfo_t users[32];
    EXPECT_FALSE(ORV_Net_UserListGet(login, users));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u) << "asks a device that is gone";

    // Polls for up to 300 × 20 ms, 6 s, until the sweep has removed both sessions.
    for (int i = 0; i < 300 && status.dwSessions != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    }
    EXPECT_EQ(status.dwSessions, 0u);
    EXPECT_FALSE(ORV_Net_UserListGet(login, users));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
    // The sweep raises no further events.
    EXPECT_EQ(events.Count(), 2u);
}

// A script limited to two refusals: two missed heartbeats followed by a good one must neither
// raise an event nor end the session.
TEST_F(ManagerTest, TwoMissedHeartbeatsThenSuccessRaiseNothing) {
    EventLog events;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events));
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    devsim::CommandScript miss;
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    miss.iTimes = 2;
    m_sim->AddScript(miss);
    // Five heartbeats in all, so at least three came after the two refusals.
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_HEARTBEAT, 5, 3000));
    EXPECT_EQ(events.Count(), 0u);
    uint32_t level = 9;
    EXPECT_TRUE(ORV_Net_UserAuthGet(login, &level));
}

// After the heartbeat loss has logged the session out, Logout still returns true and frees it. It
// sets 161 so the caller can tell the session was already logged out.
TEST_F(ManagerTest, LogoutOfASessionTheHeartbeatLoggedOutSucceeds) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    devsim::CommandScript miss;
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    m_sim->AddScript(miss);
    uint32_t level = 0;
    // Polls for up to 200 × 10 ms until the session stops answering.
    for (int i = 0; i < 200 && ORV_Net_UserAuthGet(login, &level); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
    // Cleared so that the 161 checked next must come from Logout itself.
    SetLastError(0);
    EXPECT_TRUE(ORV_Net_Logout(login));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);  // released, and the caller learns it was no longer logged in
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwSessions, 0u);
}

// A call that waits on the device keeps the manager it started on; when it
// returns after Cleanup, Init and a new login, that old manager ends with
// what it held and nothing of the new one.
TEST_F(ManagerTest, ACallThatOutlivesCleanupLeavesTheNextManagerAlone) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ORV_Net_LoginHandle_t old = Login();
    ASSERT_NE(old, 0u);
    // Delays the reply to the next log search by 1.5 s, so that the search is still waiting while
    // Cleanup, Init and a new login run.
    devsim::CommandScript slow;
    slow.wCmd = devsim::CMD_LOG_SEARCH;
    slow.iTimes = 1;
    slow.dwDelayMs = 1500;
    m_sim->AddScript(slow);
    ORV_Net_SearchHandle_t oldSearch = 0;
    // The thread writes `oldSearch` by reference; the join below comes before the value is read.
    std::thread search([&] {
        ORV_Net_LogSearchCond_t cond{};
        oldSearch = ORV_Net_DevLogSearch(old, &cond);
    });
    // Cleanup must start only after the search request has reached the device, so the call is
    // really in flight.
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_LOG_SEARCH, 1, 3000));
    ASSERT_TRUE(ORV_Net_Cleanup());
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    EXPECT_NE(login, old);  // never the same id, also across managers
    search.join();
    // The old call still completes and returns a handle from the old manager.
    EXPECT_NE(oldSearch, 0u);

    uint32_t level = 9;
    EXPECT_TRUE(ORV_Net_UserAuthGet(login, &level));
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    // Only the new login is counted; the old manager's session did not carry over.
    EXPECT_EQ(status.dwSessions, 1u);
    QVMX_Log_t log;
    EXPECT_FALSE(ORV_Net_DevLogSearchNext(oldSearch, &log));  // the old manager's search went with it
    ORV_Net_LogSearchCond_t cond{};
    ORV_Net_SearchHandle_t fresh = ORV_Net_DevLogSearch(login, &cond);
    EXPECT_NE(fresh, 0u);
    // The new manager's search handle is a different value from the old one.
    EXPECT_NE(fresh, oldSearch);
    EXPECT_TRUE(ORV_Net_DevLogSearchClose(fresh));
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// A login whose last step, the user list, the device answers 400 ms late:
// `meanwhile` runs on another thread while the login waits for it.
ORV_Net_LoginHandle_t SlowLogin(devsim::CDeviceSimulator& sim, const std::function<ORV_Net_LoginHandle_t()>& login,
                                const std::function<void()>& meanwhile) {
    // Only the next user-list reply is delayed, and only once.
    devsim::CommandScript slow;
    slow.wCmd = devsim::CMD_USER_LIST;
    slow.iTimes = 1;
    slow.dwDelayMs = 400;
    sim.AddScript(slow);
    // Captures by reference; the join before the return keeps `sim` and `meanwhile` alive for as
    // long as the thread uses them.
    std::thread other([&] {
        // `meanwhile` runs only after the login has sent the user-list request, so the login is
        // known to be in progress. If the request is not seen within 3 s, `meanwhile` does not
        // run.
        if (sim.WaitForCmd(devsim::CMD_USER_LIST, 1, 3000)) meanwhile();
    });
    const ORV_Net_LoginHandle_t handle = login();
    other.join();
    return handle;
}

// The device may push an event as soon as the message connection is open,
// before the login has returned: it carries the handle the login returns.
TEST_F(ManagerTest, EventsPushedDuringTheLoginCarryItsHandle) {
    EventLog events;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events));
    ORV_Net_LoginHandle_t login =
        SlowLogin(*m_sim, [this] { return Login(); }, [this] { m_sim->PushEvent(NET_EVT_REBOOT, 0); });
    ASSERT_NE(login, 0u);
    ASSERT_TRUE(events.WaitFor(1));
    std::lock_guard<std::mutex> guard(events.lock);
    // The pushed event carries the same handle the login returned.
    EXPECT_EQ(+events.events[0].dwHandle, login);
}

// Two threads send requests on one session while the timer thread sends heartbeats on it. No
// request may fail.
TEST_F(ManagerTest, TwoThreadsOnOneSessionWhileHeartbeatsRun) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    std::atomic<int> failures{0};
    auto heartbeats = [&] { return m_sim->ReceivedCmd(devsim::CMD_HEARTBEAT).size(); };
    auto worker = [&](int which) {
        // Until several heartbeats went out on the timer thread meanwhile.
        for (int i = 0; i < 2000 && (i < 40 || heartbeats() < 3); ++i) {
            bool ok = false;
            if (which == 0) {
                ORV_Net_UserInfo_t users[32];
                ok = ORV_Net_UserListGet(login, users);
            } else {
                uint8_t armed = 0;
                // Even and odd passes alternate arming and disarming, each followed by a read, so
                // both writes and reads interleave with the other thread.
                ok = ORV_Net_DefenceSwitch(login, i % 2 == 0) && ORV_Net_DefenceStatusGet(login, &armed);
            }
            if (!ok) ++failures;
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Shows that the requests really overlapped with heartbeats.
    EXPECT_GE(heartbeats(), 3u);
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// A client that logs a device out from inside that device's event callback
// (on the device's own message thread) must not pull the session from under
// that thread.
TEST_F(ManagerTest, LogoutFromInsideTheEventCallback) {
    // On its first call, the callback logs out the session that raised the event and records the
    // result. Later calls return at once, so exactly one logout is attempted.
    struct Logger {
        std::atomic<int> calls{0};
        std::atomic<bool> result{false};
        std::atomic<bool> done{false};  // set once the logout inside the callback has returned
        static void Callback(const ORV_Net_DevNotify_t* event, void* user) {
            auto* self = static_cast<Logger*>(user);
            // The post-increment makes only the call that saw 0 go on.
            if (self->calls++ != 0) return;
            self->result = ORV_Net_Logout(event->dwHandle);
            self->done = true;
        }
    } logger;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&Logger::Callback, &logger));
    ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    // The test requires the push to report 1 before waiting on the logout.
    ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
    ORV_Net_SDKStatus_t status{};
    // Polls for up to 300 × 10 ms until the session is gone and the logout inside the callback has
    // returned.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
        if (status.dwSessions == 0 && logger.done) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status.dwSessions, 0u);
    EXPECT_TRUE(logger.result);
    EXPECT_EQ(logger.calls.load(), 1);
    EXPECT_TRUE(m_sim->WaitForCmd(devsim::CMD_LOGOUT, 1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few ticks reap it
}

// A callback registered while a login is still in progress is the one that
// login's events reach, and the user value with it.
TEST_F(ManagerTest, ALoginInProgressTakesTheCallbackRegisteredMeanwhile) {
    EventLog before, after;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &before));
    const ORV_Net_LoginHandle_t login = SlowLogin(
        *m_sim, [this] { return Login(); }, [&] { ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &after); });
    ASSERT_NE(login, 0u);
    ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
    EXPECT_TRUE(after.WaitFor(1));
    EXPECT_EQ(before.Count(), 0u);
}

// Once RegisterDevNotifyCB or Cleanup has returned, no call of the callback
// it replaced starts: they wait for a call of it in progress on another
// thread. A callback that registers another from inside itself does not
// wait for itself.
TEST_F(ManagerTest, NoCallOfAReplacedCallbackStartsOnceTheReplacementReturns) {
    // Counts each call, then blocks the calling thread until Release. WaitForCall waits up to 3 s
    // for the first call.
    struct Blocking {
        std::mutex lock;
        std::condition_variable changed;
        int calls = 0;
        bool release = false;
        static void Callback(const ORV_Net_DevNotify_t*, void* user) {
            auto* self = static_cast<Blocking*>(user);
            std::unique_lock<std::mutex> guard(self->lock);
            ++self->calls;
            self->changed.notify_all();
            self->changed.wait(guard, [self] { return self->release; });
        }
        bool WaitForCall() {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, std::chrono::seconds(3), [this] { return calls > 0; });
        }
        void Release() {
            std::lock_guard<std::mutex> guard(lock);
            release = true;
            changed.notify_all();
        }
        int Calls() {
            std::lock_guard<std::mutex> guard(lock);
            return calls;
        }
    };
    EventLog replacement;
    // The three ways a callback can be replaced. Each one is run against a fresh Init with a
    // blocked call in progress.
    const std::vector<std::pair<const char*, std::function<void()>>> replacers = {
        {"RegisterDevNotifyCB(NULL)", [] { ORV_Net_RegisterDevNotifyCB(nullptr, nullptr); }},
        {"RegisterDevNotifyCB(another)", [&] { ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &replacement); }},
        {"Cleanup", [] { ORV_Net_Cleanup(); }},
    };
    for (const auto& [name, replace] : replacers) {
        SCOPED_TRACE(name);
        Blocking old;
        ASSERT_TRUE(ORV_Net_Init("", ""));
        ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&Blocking::Callback, &old));
        ASSERT_NE(Login(), 0u);
        // The old callback is now running on the message thread and blocked inside itself.
        ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
        ASSERT_TRUE(old.WaitForCall());
        std::atomic<bool> returned{false};
        std::thread replacer([&] {
            replace();
            returned = true;
        });
        // While the old call stays blocked, the replacement must not return. 200 ms is the window
        // given for that.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(returned) << "returned while a call of the old callback ran";
        old.Release();
        replacer.join();
        // This push comes after the replacement has returned. If the old callback were called
        // again, its count would rise above 1.
        m_sim->PushEvent(NET_EVT_REBOOT, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(old.Calls(), 1);
        while (CNetSdkManage::Get()) ORV_Net_Cleanup();
    }

    // On each event it registers `next` from inside the callback. That registration must return
    // rather than wait for the callback it is running in.
    struct Registrar {
        EventLog* next = nullptr;
        std::atomic<bool> registered{false};
        static void Callback(const ORV_Net_DevNotify_t*, void* user) {
            auto* self = static_cast<Registrar*>(user);
            self->registered = ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, self->next);
        }
    } registrar;
    EventLog next;
    registrar.next = &next;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&Registrar::Callback, &registrar));
    ASSERT_NE(Login(), 0u);
    ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
    // The registration made inside the callback returned true.
    ASSERT_TRUE(WaitFor([&] { return registrar.registered.load(); }, 3000));
    ASSERT_EQ(m_sim->PushEvent(NET_EVT_REBOOT, 0), 1);
    // The next event reaches the callback that was registered from inside the old one.
    EXPECT_TRUE(next.WaitFor(1));
}

// Cleanup logs every session out: all the logouts go out before it waits
// for any, so that devices that do not answer cost one wait together (here
// sixteen logins to a device that leaves logouts unanswered).
TEST_F(ManagerTest, CleanupSendsEveryLogoutBeforeItWaitsForAny) {
    // Sixteen sessions on one simulated device.
    constexpr size_t kLogins = 16;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    for (size_t i = 0; i < kLogins; ++i) ASSERT_NE(Login(), 0u) << i;
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_LOGOUT;
    // No logout is answered, so every logout runs until its own wait expires.
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    const auto start = std::chrono::steady_clock::now();
    // Cleanup runs on its own thread so the test can count logouts while Cleanup is still waiting.
    std::thread cleanup([] { ORV_Net_Cleanup(); });
    // Each wait is 5.2 s: one after the other, the second logout would come
    // only after the first wait.
    EXPECT_TRUE(m_sim->WaitForCmd(devsim::CMD_LOGOUT, kLogins, 3000))
        << m_sim->ReceivedCmd(devsim::CMD_LOGOUT).size() << " logouts went out";
    cleanup.join();
    // Records how long Cleanup took, for information only; nothing asserts on it.
    RecordProperty("cleanup_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - start)
                                                      .count()));
    // Cleanup has ended the manager even though no logout was answered.
    EXPECT_EQ(CNetSdkManage::Get(), nullptr);
}

// A program that uses the decoder and player libraries itself and the
// network library without them (Init without paths): the network library's
// last Cleanup leaves them to the program.
TEST_F(ManagerTest, CleanupFreesOnlyTheMediaLibrariesItsInitStarted) {
    ASSERT_TRUE(ORV_Decoder_InitProtocol());
    ASSERT_TRUE(ORV_Player_InitProtocol());
    const ORV_Decoder_VideoHandle_t decoder = ORV_Decoder_CreateVideoDecoder();
    ASSERT_NE(decoder, 0u);
    // Init with null paths loads no media libraries, so Cleanup must not free the decoder and
    // player that the program itself set up.
    ASSERT_TRUE(ORV_Net_Init(nullptr, nullptr));
    ASSERT_TRUE(ORV_Net_Cleanup());
    // The program's decoder must still exist, new decoders must still be created, and the player
    // must still answer.
    EXPECT_EQ(ORV_Decoder_GetVideoDecoderCount(), 1u) << "the program's decoder went";
    const ORV_Decoder_VideoHandle_t another = ORV_Decoder_CreateVideoDecoder();
    EXPECT_NE(another, 0u) << "new decoders are refused";
    ORV_Player_DebugConf_t conf{};
    EXPECT_TRUE(ORV_Player_GetDebugConf(0, &conf)) << "the player was freed";
    // The program frees its own objects and libraries in reverse order of creation.
    ORV_Decoder_DeleteVideoDecoder(another);
    ORV_Decoder_DeleteVideoDecoder(decoder);
    ORV_Player_FreeProtocol();
    ORV_Decoder_FreeProtocol();
}

TEST_F(ManagerTest, DebugLogToFileSendsLaterLinesToTheFile) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    std::string path = m_dir + "/net.log";
    // Lines logged from now on go to this file until it is switched off.
    ASSERT_TRUE(ORV_Net_DebugLogToFile(true, path.c_str()));
    // A login with a wrong password fails and writes an error line, which the test then searches
    // for.
    EXPECT_EQ(Login("admin", "wrong"), 0u);
    ASSERT_TRUE(ORV_Net_DebugLogToFile(false, nullptr));
    std::ifstream file(path);
    // Reads the whole file into one string.
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("[ERROR]Login(ip=127.0.0.1"), std::string::npos);
    EXPECT_EQ(text.find("wrong"), std::string::npos);  // the password is never logged
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it names users and devices
}

}  // namespace
