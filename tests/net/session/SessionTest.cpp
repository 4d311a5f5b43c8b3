#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DebugSink.h"
#include "DecoderTestMedia.h"
#include "SessionFixture.h"
#include "SysTime.h"
#include "core/QVMX_Cmd.h"
#include "session/COwedAnswers.h"

using namespace nettest;
using devsim::CommandScript;

namespace {

constexpr uint16_t kAnswerOf(uint16_t request) { return static_cast<uint16_t>(request + 1); }

TEST_F(SessionTest, LoginOpensThreeConnectionsAndLogoutClosesThem) {
    ASSERT_TRUE(Login());
    EXPECT_TRUE(m_session->IsLoggedIn());
    EXPECT_TRUE(m_session->IsRecvMsgRunning());
    uint32_t level = 9;
    ASSERT_TRUE(m_session->GetUserRight(&level));
    EXPECT_EQ(level, 0u);
    auto login = m_sim->ReceivedCmd(devsim::CMD_LOGIN);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].msg.strUserName, "admin");
    EXPECT_EQ(login[0].msg.strPassword, "admin123");
    EXPECT_EQ(login[0].plain.size(), 81u);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_MSG_CHANNEL).size(), 1u);

    EXPECT_TRUE(m_session->Logout());
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_LOGOUT).size(), 1u);
    EXPECT_FALSE(m_session->IsLoggedIn());
    EXPECT_FALSE(m_session->IsRecvMsgRunning());
    EXPECT_EQ(m_session->GetCmdSocketForTest(), -1);
    EXPECT_FALSE(m_session->GetUserRight(&level));
    EXPECT_EQ(GetLastError(), 161u);
}

TEST_F(SessionTest, OperatorGetsLevelOneAndSoDoesAnUnreadableList) {
    ASSERT_TRUE(Login("operator", "op123"));
    uint32_t level = 9;
    ASSERT_TRUE(m_session->GetUserRight(&level));
    EXPECT_EQ(level, 1u);

    CommandScript broken;
    broken.wCmd = devsim::CMD_USER_LIST;
    broken.result = 5;
    m_sim->AddScript(broken);
    auto admin = NewSession();
    ASSERT_TRUE(admin->Login("127.0.0.1", m_sim->Port(), "admin", "admin123"));
    ASSERT_TRUE(admin->GetUserRight(&level));
    EXPECT_EQ(level, 1u);
}

TEST_F(SessionTest, RefusedLoginGivesTheDeviceResultAndLeavesNoSocket) {
    int before = OpenFdCount();
    EXPECT_FALSE(Login("admin", "wrong"));
    EXPECT_EQ(GetLastError(), 7u);
    // The simulator lives in this process: give it time to close its end.
    EXPECT_TRUE(WaitForFdCount(before));
    EXPECT_FALSE(m_session->IsLoggedIn());
}

TEST_F(SessionTest, LoginWithoutKeyFailsClearlyAndSendsNothing) {
    auto session = std::make_unique<CNMUserProtocol>();
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    EXPECT_FALSE(session->Login("127.0.0.1", m_sim->Port(), "admin", "admin123"));
    OrvSetDebugSinkForTest({});
    EXPECT_EQ(GetLastError(), 174u);
    EXPECT_TRUE(m_sim->Received().empty());
    bool said = false;
    for (const auto& line : lines) {
        said |= line.find("no valid device key") != std::string::npos;
        EXPECT_EQ(line.find("admin123"), std::string::npos);
    }
    EXPECT_TRUE(said);
}

TEST_F(SessionTest, LoginArgumentsAreChecked) {
    const char* longName = "abcdefghijabcdefghijabcdefghijXY";  // 32 bytes
    struct Case {
        const char *ip, *user, *password;
        uint16_t port;
    };
    const Case cases[] = {
        {"", "admin", "admin123", 1}, {"127.0.0.1", "", "admin123", 1}, {"127.0.0.1", "admin", nullptr, 1},
        {"127.0.0.1", "admin", "admin123", 0}, {"127.0.0.1", longName, "x", 1}, {"127.0.0.1", "admin", longName, 1},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(m_session->Login(c.ip, c.port, c.user, c.password));
        EXPECT_EQ(GetLastError(), 163u);
    }
    EXPECT_TRUE(m_sim->Received().empty());
}

// Messages that answer nothing asked, before the answer or instead of it:
// the request waits its whole wait for its own answer, skips them with one
// log line, and a failure sets the last error.
TEST_F(SessionTest, RequestWaitsItsWholeWaitWhateverElseComes) {
    ASSERT_TRUE(Login());
    struct Case {
        int strays;
        devsim::ReplyMode mode;
    };
    for (const Case c : {Case{2, devsim::ReplyMode::Answer}, Case{12, devsim::ReplyMode::Answer},
                         Case{40, devsim::ReplyMode::Answer}, Case{12, devsim::ReplyMode::Silent}}) {
        const bool answered = c.mode == devsim::ReplyMode::Answer;
        SCOPED_TRACE(std::to_string(c.strays) + (answered ? " before the answer" : " and no answer"));
        CommandScript script;
        script.wCmd = devsim::CMD_USER_ADD;
        script.iTimes = 1;
        script.eMode = c.mode;
        script.result = devsim::RES_OK;  // whatever the empty request would get
        for (int i = 0; i < c.strays; ++i) script.stray.push_back(Stray(kAnswerOf(devsim::CMD_USER_LIST)));
        m_sim->AddScript(script);
        CLogCapture log;
        SetLastError(0);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = m_session->QuickCmdRequest(0x01, 0x07, 0, nullptr, 0, 500);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(ok, answered);
        EXPECT_EQ(log.Count("answering nothing asked"), 1);
        if (!answered) {
            EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
            EXPECT_GE(took, std::chrono::milliseconds(450)) << "gave up before its wait was over";
        }
    }
}

// The device leaves one request unanswered and answers the rest at once:
// the calls after it get their own answers, each at once (the first after
// the late-answer margin); one answered late within the margin is still
// set aside, never taken for the next call's.
TEST_F(SessionTest, AnUnansweredRequestLeavesTheLaterOnesOfItsCommandAlone) {
    ASSERT_TRUE(Login());
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    CommandScript silent;
    silent.wCmd = devsim::CMD_USER_LIST;
    silent.iTimes = 1;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    EXPECT_FALSE(m_session->GetUserList(users.data()));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
    for (int i = 0; i < 4; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(m_session->GetUserList(users.data())) << "call " << i << ", error " << GetLastError();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(1)) << "call " << i;
        if (i == 0)
            RecordProperty("first_call_ms",
                           static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }

    CommandScript late;
    late.wCmd = devsim::CMD_USER_LIST;
    late.iTimes = 1;
    late.dwDelayMs = 5400;  // 0.2 s past the 5.2 s wait
    m_sim->AddScript(late);
    CommandScript refused;
    refused.wCmd = devsim::CMD_USER_LIST;
    refused.iTimes = 1;
    refused.result = devsim::RES_NO_PERMISSION;
    m_sim->AddScript(refused);
    EXPECT_FALSE(m_session->GetUserList(users.data()));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
    EXPECT_FALSE(m_session->GetUserList(users.data())) << "took the late answer for its own";
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(devsim::RES_NO_PERMISSION));
    EXPECT_TRUE(m_session->GetUserList(users.data()));
}

TEST_F(SessionTest, DeviceLengthsAreClampedAndNegativeOnesRefused) {
    ASSERT_TRUE(Login());
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    std::vector<uint8_t> one(140, 0);
    std::memcpy(one.data(), "solo", 4);

    CommandScript huge;
    huge.wCmd = devsim::CMD_USER_LIST;
    huge.iTimes = 1;
    huge.data = one;
    huge.wDataLen = 32767;
    m_sim->AddScript(huge);
    ASSERT_TRUE(m_session->GetUserList(users.data()));
    EXPECT_STREQ(users[0].szUserName, "solo");
    EXPECT_EQ(users[1].szUserName[0], 0);

    CommandScript negative = huge;
    negative.wDataLen = -1;
    m_sim->AddScript(negative);
    EXPECT_FALSE(m_session->GetUserList(users.data()));
    EXPECT_EQ(GetLastError(), 164u);

    CommandScript odd = huge;
    odd.data = std::vector<uint8_t>(141, 1);
    odd.wDataLen.reset();
    m_sim->AddScript(odd);
    users[0].szUserName[0] = 'Q';
    EXPECT_FALSE(m_session->GetUserList(users.data()));
    EXPECT_EQ(GetLastError(), 164u);
    EXPECT_EQ(users[0].szUserName[0], 'Q');
}

TEST_F(SessionTest, UserListOfThreeFillsThreeRecordsAndZeroesTheRest) {
    m_sim->SetAccounts({{"admin", "admin123", "boss", 0, {}}, {"op", "op1", "", 1, {}}, {"guest", "g", "", 1, {}}});
    ASSERT_TRUE(Login());
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    std::memset(users.data(), 0x55, users.size() * sizeof(ORV_Net_UserInfo_t));
    ASSERT_TRUE(m_session->GetUserList(users.data()));
    EXPECT_STREQ(users[0].szUserName, "admin");
    EXPECT_STREQ(users[2].szUserName, "guest");
    EXPECT_EQ(users[1].dwLevel, 1u);
    const auto* rest = reinterpret_cast<const uint8_t*>(&users[3]);
    for (size_t i = 0; i < 29 * sizeof(ORV_Net_UserInfo_t); ++i) ASSERT_EQ(rest[i], 0) << i;
}

TEST_F(SessionTest, UserOperationsSendTheirRecordsAndRefuseBadArguments) {
    ASSERT_TRUE(Login());
    ORV_Net_UserInfo_t user{};
    std::strcpy(user.szUserName, "newbie");
    std::strcpy(user.szPassword, "pw");
    user.dwLevel = 1;
    EXPECT_TRUE(m_session->AddUser(&user));
    auto add = m_sim->ReceivedCmd(devsim::CMD_USER_ADD);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].msg.wDataLen, 141);
    EXPECT_EQ(add[0].msg.data.size(), 140u);

    EXPECT_TRUE(m_session->KickUser("newbie"));
    EXPECT_TRUE(m_session->DeleteUser("newbie"));
    auto del = m_sim->ReceivedCmd(devsim::CMD_USER_DELETE);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].msg.wDataLen, 8);  // "newbie" and its terminator, plus the type byte

    std::memset(user.szUserName, 'x', sizeof(user.szUserName));  // no terminator
    const std::string longName(32, 'y');
    SetLastError(0);
    EXPECT_FALSE(m_session->AddUser(nullptr));
    EXPECT_EQ(GetLastError(), 163u);
    SetLastError(0);
    EXPECT_FALSE(m_session->ModifyUser(&user));
    EXPECT_EQ(GetLastError(), 163u);
    SetLastError(0);
    EXPECT_FALSE(m_session->DeleteUser(nullptr));
    EXPECT_EQ(GetLastError(), 163u);
    SetLastError(0);
    EXPECT_FALSE(m_session->KickUser(longName.c_str()));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_USER_MODIFY).size(), 0u);
}

TEST_F(SessionTest, PushedEventsReachTheCallbackWithTheLoginId) {
    ASSERT_TRUE(Login());
    ASSERT_EQ(m_sim->PushEvent(84, 3, {1}), 1);
    ASSERT_EQ(m_sim->PushEvent(11, 0, {'n', 'v', 'r', 0}), 1);
    ASSERT_TRUE(m_events.WaitFor(2));
    std::lock_guard<std::mutex> guard(m_events.lock);
    EXPECT_EQ(+m_events.events[0].dwEvent, 84u);
    EXPECT_EQ(+m_events.events[0].dwHandle, 77u);
    EXPECT_EQ(+m_events.events[0].byChannel, 3);
    EXPECT_EQ(+m_events.events[0].byValue, 1);
    EXPECT_EQ(+m_events.events[1].dwEvent, 11u);
    EXPECT_EQ(+m_events.events[1].dwDataLen, 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(m_events.events[1].szData), "nvr");
}

TEST_F(SessionTest, ThreeMissedHeartbeatsRaiseExactlyOneDisconnect) {
    ASSERT_TRUE(Login());
    CommandScript miss;
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.iTimes = 2;
    miss.result = 1;
    m_sim->AddScript(miss);
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_EQ(m_session->GetHeartFailCount(), 2u);
    EXPECT_TRUE(m_session->KeepHeard());  // answered: counts return to 0
    EXPECT_EQ(m_session->GetHeartFailCount(), 0u);
    EXPECT_EQ(m_events.Count(), 0u);

    miss.iTimes = 3;
    m_sim->AddScript(miss);
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_FALSE(m_session->KeepHeard());
    EXPECT_FALSE(m_session->IsLoggedIn());
    EXPECT_FALSE(m_session->IsRecvMsgRunning());
    EXPECT_FALSE(m_session->KeepHeard());
    ASSERT_EQ(m_events.Count(), 1u);
    EXPECT_EQ(+m_events.events[0].dwEvent, static_cast<uint32_t>(NET_EVT_DISCONNECTED));
    EXPECT_EQ(+m_events.events[0].dwHandle, 77u);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_LOGOUT).size(), 0u);  // the device is gone: no logout request
    uint32_t level = 0;
    EXPECT_FALSE(m_session->GetUserRight(&level));
    EXPECT_EQ(GetLastError(), 161u);
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    EXPECT_FALSE(m_session->GetUserList(users.data()));
    EXPECT_EQ(GetLastError(), 170u);
}

// A heartbeat answered after its wait is over: the next heartbeat reads that
// answer as the late one it is and counts on its own (here a refusal).
TEST_F(SessionTest, ALateHeartbeatAnswerIsNotTakenForTheNextOne) {
    ASSERT_TRUE(Login());
    CommandScript late;
    late.wCmd = devsim::CMD_HEARTBEAT;
    late.iTimes = 1;
    late.dwDelayMs = 1500;
    m_sim->AddScript(late);
    CommandScript refused;
    refused.wCmd = devsim::CMD_HEARTBEAT;
    refused.iTimes = 1;
    refused.result = 1;
    m_sim->AddScript(refused);
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_EQ(m_session->GetHeartFailCount(), 1u);
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_EQ(m_session->GetHeartFailCount(), 2u);
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_EQ(m_session->GetHeartFailCount(), 0u);
    EXPECT_EQ(m_events.Count(), 0u);
}

// Heartbeats of a healthy device that once leaves one unanswered, or sends
// twelve messages answering nothing before each answer: every heartbeat
// after the missed one counts as answered, and the session stays in.
TEST_F(SessionTest, AHealthyDeviceStaysLoggedInThroughAMissedHeartbeatOrUnaskedMessages) {
    struct Case {
        const char* name;
        int strays;
        devsim::ReplyMode mode;
        int times;
    };
    for (const Case c : {Case{"one heartbeat unanswered", 0, devsim::ReplyMode::Silent, 1},
                         Case{"12 unasked messages before each answer", 12, devsim::ReplyMode::Answer, -1}}) {
        SCOPED_TRACE(c.name);
        m_session = NewSession();
        m_sim->ClearScripts();
        ASSERT_TRUE(Login());
        CommandScript script;
        script.wCmd = devsim::CMD_HEARTBEAT;
        script.iTimes = c.times;
        script.eMode = c.mode;
        for (int i = 0; i < c.strays; ++i) script.stray.push_back(Stray(kAnswerOf(devsim::CMD_USER_LIST)));
        m_sim->AddScript(script);
        EXPECT_TRUE(m_session->KeepHeard());
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(m_session->KeepHeard()) << "heartbeat " << i + 1;
            EXPECT_EQ(m_session->GetHeartFailCount(), 0u) << "heartbeat " << i + 1;
        }
        EXPECT_TRUE(m_session->IsLoggedIn());
        EXPECT_EQ(m_events.Count(), 0u);
        std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
        EXPECT_TRUE(m_session->GetUserList(users.data())) << GetLastError();
        m_session->LogoutAll();
    }
}

TEST_F(SessionTest, DroppedHeartbeatConnectionCountsAsMisses) {
    ASSERT_TRUE(Login());
    EXPECT_TRUE(m_session->KeepHeard());  // the device learns which connection is the heartbeat
    EXPECT_EQ(m_sim->DropConnections(devsim::ConnRole::Heartbeat), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_EQ(m_session->GetHeartFailCount(), 1u);
    EXPECT_TRUE(m_session->KeepHeard());
    EXPECT_FALSE(m_session->KeepHeard());
    EXPECT_EQ(m_events.Count(), 1u);
}

TEST_F(SessionTest, LogoutWhileAnotherThreadWaitsForAnAnswerEndsPromptly) {
    ASSERT_TRUE(Login());
    CommandScript silent;
    silent.wCmd = devsim::CMD_USER_LIST;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    std::atomic<bool> result{true};
    std::thread waiter([&] {
        std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
        result = m_session->GetUserList(users.data());
    });
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_USER_LIST, 2, 3000));
    auto start = std::chrono::steady_clock::now();
    m_session->Net_CloseAllSocket();
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A clock that steps by 100 ms: a miss and a heartbeat answered a moment
// after it read the same time, as they may within one millisecond.
uint64_t CoarseTick() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) / 100 * 100;
}

struct CoarseClock {
    CoarseClock() { OrvSetTickSourceForTest(&CoarseTick); }
    ~CoarseClock() { OrvSetTickSourceForTest(nullptr); }
    CoarseClock(const CoarseClock&) = delete;
    CoarseClock& operator=(const CoarseClock&) = delete;
};

// The next logout answered 300 ms late.
CommandScript LateLogout() {
    CommandScript late;
    late.wCmd = devsim::CMD_LOGOUT;
    late.iTimes = 1;
    late.dwDelayMs = 300;
    return late;
}

// A logout waits for a device that answers. One that has missed a request
// (a request of the command connection, or a heartbeat) and shown no sign
// of life since is sent the logout but not waited for: its logout, answered
// 300 ms late here, is not acknowledged. A heartbeat it answers after the
// miss makes it one that answers again, also when both read the same time;
// a miss after the heartbeat's answer, in that same time, still counts.
TEST_F(SessionTest, ALogoutDoesNotWaitForADeviceThatMissedARequest) {
    const CoarseClock clock;
    struct Case {
        const char* name;
        bool heartbeatBefore;
        bool missRequest;
        bool missHeartbeat;
        bool heartbeatAfter;
        bool acknowledged;
    };
    const Case cases[] = {
        {"a device that answers", false, false, false, false, true},
        {"after a missed request", false, true, false, false, false},
        {"after a missed heartbeat", false, false, true, false, false},
        {"after a missed request and an answered heartbeat", false, true, false, true, true},
        {"after an answered heartbeat and a missed request", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_session = NewSession();
        m_sim->ClearScripts();
        m_sim->ClearReceived();
        ASSERT_TRUE(Login());
        CommandScript silent;
        silent.iTimes = 1;
        silent.eMode = devsim::ReplyMode::Silent;
        if (c.heartbeatBefore) {
            EXPECT_TRUE(m_session->KeepHeard());
        }
        if (c.missRequest) {
            silent.wCmd = devsim::CMD_USER_ADD;
            m_sim->AddScript(silent);
            EXPECT_FALSE(m_session->QuickCmdRequest(0x01, 0x07, 0, nullptr, 0, 300));
        }
        if (c.missHeartbeat) {
            silent.wCmd = devsim::CMD_HEARTBEAT;
            m_sim->AddScript(silent);
            EXPECT_TRUE(m_session->KeepHeard());
            EXPECT_EQ(m_session->GetHeartFailCount(), 1u);
        }
        if (c.heartbeatAfter) {
            EXPECT_TRUE(m_session->KeepHeard());
        }
        m_sim->AddScript(LateLogout());
        EXPECT_EQ(m_session->Logout(), c.acknowledged);
        EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_LOGOUT).size(), 1u) << "the logout went out all the same";
    }
}

// A request the device left unanswered on a connection of its own (a
// search, a download's start) is a miss of its login, as one on the command
// connection is: the logout after it is not waited for (answered 300 ms
// late here, it is not acknowledged). An answer that came on such a
// connection since shows the device answers again.
TEST_F(SessionTest, AMissOnAConnectionOfItsOwnCountsForTheLogin) {
    const ORV_Net_LogSearchCond_t logs{};
    const ORV_Net_RecSearchCond_t records{};
    const ORV_Net_RecFile_t file{};
    auto searchLogs = [&] { return m_session->SearchLog(&logs) != nullptr; };
    auto searchRecords = [&] { return m_session->SearchDevRec(&records) != nullptr; };
    auto download = [&] { return m_session->DownloadRecFile(&file, "/tmp/orv-unanswered-download") != 0; };
    struct Case {
        const char* name;
        uint16_t unanswered;
        std::function<bool()> call;
        bool answeredAfter;
    };
    const Case cases[] = {
        {"a log search", devsim::CMD_LOG_SEARCH, searchLogs, false},
        {"a record search", devsim::CMD_REC_SEARCH, searchRecords, false},
        {"a download's start", devsim::CMD_REC_DOWNLOAD_START, download, false},
        {"a log search, then a record search answered", devsim::CMD_LOG_SEARCH, searchLogs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_session = NewSession();
        m_sim->ClearScripts();
        ASSERT_TRUE(Login());
        CommandScript silent;
        silent.wCmd = c.unanswered;
        silent.iTimes = 1;
        silent.eMode = devsim::ReplyMode::Silent;
        m_sim->AddScript(silent);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
        if (c.answeredAfter) {
            EXPECT_TRUE(searchRecords()) << GetLastError();
        }
        m_sim->AddScript(LateLogout());
        EXPECT_EQ(m_session->Logout(), c.answeredAfter);
    }
}

// The library's clock moved on by an offset, as though that much more time
// had gone by since a start: its wait is over at once, and nothing else of
// the session waits on the real clock meanwhile.
std::atomic<uint64_t> g_tickOffsetMs{0};

uint64_t OffsetTick() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
           g_tickOffsetMs.load();
}

struct OffsetClock {
    OffsetClock() {
        g_tickOffsetMs = 0;
        OrvSetTickSourceForTest(&OffsetTick);
    }
    ~OffsetClock() { OrvSetTickSourceForTest(nullptr); }
    OffsetClock(const OffsetClock&) = delete;
    OffsetClock& operator=(const OffsetClock&) = delete;
    static void Skip(uint64_t ms) { g_tickOffsetMs += ms; }
};

// A stream started without waiting whose start went unanswered for its
// whole wait is a miss of its login, as a request on a connection of its
// own is: the logout after it is not waited for (answered 300 ms late
// here, it is not acknowledged), also when the caller logs out as soon as
// the stream tells it, before the library has told the device to stop the
// stream. The start's answer that comes after its wait shows the device
// answers again.
TEST_F(SessionTest, AStreamStartWithoutWaitingLeftUnansweredCountsForTheLogin) {
    const OffsetClock clock;
    struct Case {
        const char* name;
        bool live;
        uint32_t answerDelayMs;  // 0: never answered
        bool acknowledged;
    };
    const Case cases[] = {
        {"a live view's start never answered", true, 0, false},
        {"a playback's start never answered", false, 0, false},
        {"a live view's start answered after its wait", true, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_session = NewSession();
        m_sim->ClearScripts();
        ASSERT_TRUE(Login());
        CommandScript start;
        start.wCmd = c.live ? devsim::CMD_REALPLAY_START : devsim::CMD_PLAYBACK_START;
        start.iTimes = 1;
        if (c.answerDelayMs == 0)
            start.eMode = devsim::ReplyMode::Silent;
        else
            start.dwDelayMs = c.answerDelayMs;
        m_sim->AddScript(start);
        std::vector<std::string> lines;
        std::mutex linesLock;
        OrvSetDebugSinkForTest([&](const char* text) {
            std::lock_guard<std::mutex> guard(linesLock);
            lines.emplace_back(text);
        });
        uint32_t handle = 0;
        if (c.live) {
            ORV_Net_RealPlayInfo_t info{{2, 1}, NET_TRANS_TCP, 0, 0};
            handle = m_session->StartRealPlay(0, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME);
        } else {
            ORV_Net_PlayBackInfo_t info{};
            info.StartTime = {2024, 1, 1, 0, 0, 0, 0, 0};
            info.StopTime = {2024, 1, 1, 0, 0, 10, 0, 0};
            info.HighQuality = 1;
            handle = m_session->StartPlayBack(0, nullptr, &info, nullptr, nullptr);
        }
        ASSERT_NE(handle, 0u) << GetLastError();
        EXPECT_EQ(m_session->StreamStartError(handle), 0u) << "in flight";
        // The start watch has taken the start's deadline and sleeps until
        // then (real time): it ends the start (and tells the device, whose
        // answer would be a sign of life) only after the logout.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        OffsetClock::Skip(6000);
        EXPECT_EQ(m_session->StreamStartError(handle), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
        if (c.answerDelayMs != 0) {
            EXPECT_TRUE(WaitFor([&] {
                std::lock_guard<std::mutex> guard(linesLock);
                return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                    return line.find("answered the stream's start after its wait") != std::string::npos;
                });
            }));
        }
        OrvSetDebugSinkForTest({});
        m_sim->AddScript(LateLogout());
        EXPECT_EQ(m_session->Logout(), c.acknowledged);
        m_session.reset();
    }
}

// ------------------------------------------------------------ connecting

TEST(Connect, RefusedConnectionGives168) {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t size = sizeof(addr);
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &size);
    close(probe);  // nothing listens there now
    CTcpClient client;
    int before = OpenFdCount();
    EXPECT_EQ(client.Connect("127.0.0.1", ntohs(addr.sin_port)), -1);
    EXPECT_EQ(GetLastError(), 168u);
    EXPECT_EQ(client.Connect("not.an.address", 1), -1);
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_EQ(OpenFdCount(), before);
}

TEST(Connect, FullBacklogTimesOutWith171AfterTheConnectWait) {
    CFullBacklogListener device;
    ASSERT_NE(device.Port(), 0);
    CTcpClient client;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect("127.0.0.1", device.Port()), -1);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(GetLastError(), 171u);
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(1900));
}

// ------------------------------------------------------------ owed answers

QVMX_MsgHead_t AnswerTo(QVMX_Cmd_e request, uint8_t channel) {
    QVMX_MsgHead_t answer{};
    answer.byClass = CmdClass(request);
    answer.bySubCmd = static_cast<uint8_t>(CmdSub(request) + 1);
    answer.byChannel = channel;
    return answer;
}

COwedAnswers::Asked Asked(QVMX_Cmd_e request, uint8_t channel, uint64_t dueMs, bool bestEffort = false) {
    return COwedAnswers::Asked{CmdClass(request), CmdSub(request), channel, dueMs, bestEffort};
}

// Which owed request each answer settles, times in ms (a wait ends at 100,
// its margin at 600): each command is judged on its own answers.
TEST(OwedAnswers, EachCommandIsJudgedOnItsOwnAnswers) {
    CCmdPairMap pairs;
    COwedAnswers owed(pairs);
    const QVMX_Cmd_e audio = QVMX_CMD_REALPLAY_AUDIO_STATUS;
    const QVMX_Cmd_e name = QVMX_CMD_CHAN_NAME_GET;
    auto names = [&](QVMX_Cmd_e request, uint8_t channel) {
        return owed.NamesChannel(CmdClass(request), CmdSub(request), channel);
    };

    // An answer about channel 2 shows it for its own command only.
    const uint64_t two = owed.Sent(Asked(audio, 2, 100), 0);
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 2), 10), two);
    EXPECT_TRUE(names(audio, 2));
    EXPECT_TRUE(names(audio, 0));
    EXPECT_FALSE(names(audio, 1));
    EXPECT_FALSE(names(name, 2));

    // Another command's answers as channel 0 pair by command alone.
    const uint64_t nameOne = owed.Sent(Asked(name, 1, 100), 0);
    EXPECT_EQ(owed.Settle(AnswerTo(name, 0), 10), nameOne);

    // An answer as channel 0 with no request about channel 0 owed goes to
    // one about a channel the device never named for the command...
    const uint64_t one = owed.Sent(Asked(audio, 1, 100), 0);
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 0), 10), one);
    // ...never to one of a channel it did name, nor to one of channel 0:
    // those answers name their own channel.
    const uint64_t again = owed.Sent(Asked(audio, 2, 100), 0);
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 0), 10), 0u) << "a stray answer about channel 0";
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 2), 10), again);
    const uint64_t zero = owed.Sent(Asked(audio, 0, 100), 0);
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 3), 10), 0u) << "a stray answer about channel 3";
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 0), 10), zero);
    // An answer that names another channel is about that one.
    const uint64_t unnamed = owed.Sent(Asked(audio, 1, 100), 0);
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 4), 10), 0u) << "a stray answer about channel 4";
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 0), 10), unnamed);
    EXPECT_EQ(owed.Size(), 0u);

    // A request given up stays owed: past its margin on a command that
    // names the channel, to its margin on any other, or when it was sent
    // for its effect alone.
    const uint64_t late = owed.Sent(Asked(audio, 2, 100), 0);
    owed.Unanswered(late);
    owed.Sent(Asked(name, 1, 100), 0);
    owed.Sent(Asked(audio, 3, 100, true), 0);
    EXPECT_EQ(owed.Settle(AnswerTo(name, 0), 600), 0u);
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 1), 9000), 0u) << "another channel's answer";
    EXPECT_EQ(owed.Settle(AnswerTo(audio, 2), 9000), late);
    EXPECT_EQ(owed.Size(), 0u);
}

// An answer goes to a request whose caller still waits before older ones of
// its item whose callers gave up; of those, one is kept.
TEST(OwedAnswers, AWaitingCallerIsAnsweredFirst) {
    CCmdPairMap pairs;
    CMissedRequests misses;
    COwedAnswers owed(pairs, &misses);
    const QVMX_Cmd_e osd = QVMX_CMD_CFG_OSD_GET;
    EXPECT_EQ(owed.Settle(AnswerTo(osd, 1), 0), 0u);  // the command names the index
    EXPECT_FALSE(misses.Missing());

    const uint64_t skipped = owed.Sent(Asked(osd, 1, 100), 0);
    owed.Unanswered(skipped);
    EXPECT_TRUE(misses.Missing());
    owed.Unanswered(owed.Sent(Asked(osd, 1, 700), 600));
    EXPECT_EQ(owed.Size(), 1u) << "given up twice for one item: one is enough";
    owed.Heard();
    EXPECT_FALSE(misses.Missing());
    const uint64_t waiting = owed.Sent(Asked(osd, 1, 1300), 1200);
    EXPECT_EQ(owed.Settle(AnswerTo(osd, 1), 1210), waiting);
    EXPECT_EQ(owed.Settle(AnswerTo(osd, 1), 9000), skipped) << "the late one is still taken out of the way";

    // A caller whose read failed waits no more; nor does a best-effort
    // request that went unanswered count as a miss.
    const uint64_t failed = owed.Sent(Asked(osd, 2, 100), 0);
    owed.Release(failed);
    const uint64_t next = owed.Sent(Asked(osd, 2, 200), 100);
    EXPECT_EQ(owed.Settle(AnswerTo(osd, 2), 110), next);
    owed.Unanswered(owed.Sent(Asked(QVMX_CMD_IFRAME_MAKE, 1, 100, true), 0));
    EXPECT_FALSE(misses.Missing());

    // By command alone, requests about other channels are not the same
    // item: the oldest is taken, as the device answers in order.
    const QVMX_Cmd_e name = QVMX_CMD_CHAN_NAME_GET;
    const uint64_t first = owed.Sent(Asked(name, 1, 100), 0);
    owed.Unanswered(first);
    const uint64_t second = owed.Sent(Asked(name, 2, 300), 200);
    EXPECT_EQ(owed.Settle(AnswerTo(name, 0), 250), first);
    EXPECT_EQ(owed.Settle(AnswerTo(name, 0), 260), second);
}

}  // namespace
