// Sessions that the heartbeat logs out and later removes, and devices that
// stop answering while others keep working: nothing of a lost session plays
// on unseen, and no call about a healthy device waits for a silent one.
// Slow periods are divided by 10 (heartbeat every 500 ms, a logged-out
// session removed about 5.5 s later); the heartbeat's own wait of 1.2 s is
// not.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DecoderTestMedia.h"
#include "ManagerFixture.h"
#include "StalledPipe.h"
#include "recfile/CQueuedRecorder.h"

namespace {

const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "10", 1) == 0; }();

using namespace nettest;

struct FrameCount {
    std::atomic<uint32_t> count{0};
    std::atomic<uint32_t> keys{0};
    std::atomic<uint64_t> bytes{0};
    static uint32_t Callback(uint32_t, uint32_t kind, void*, uint32_t length, void* user) {
        auto* self = static_cast<FrameCount*>(user);
        ++self->count;
        self->keys += kind == NET_FRAME_I ? 1 : 0;
        self->bytes += length;
        return 0;
    }
};

// Makes the device refuse every heartbeat and waits for the disconnect
// event of the login.
void LoseHeartbeat(devsim::CDeviceSimulator& sim, EventLog& events) {
    devsim::CommandScript miss;
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    sim.AddScript(miss);
    ASSERT_TRUE(events.WaitFor(1, 10000));
}

// The library initialised with its events going to `events`, and a login
// of the device (0 when any of it failed).
ORV_Net_LoginHandle_t InitAndLogin(devsim::CDeviceSimulator& sim, EventLog& events) {
    if (!ORV_Net_Init("", "") || !ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events)) return 0;
    return ORV_Net_Login("127.0.0.1", sim.Port(), "admin", "admin123");
}

// A playback of 2024-01-01 from midnight to 23:00, waiting for its answer.
ORV_Net_PlayBackInfo_t DayPlayBack() {
    ORV_Net_PlayBackInfo_t back{};
    back.StartTime.wYear = back.StopTime.wYear = 2024;
    back.StartTime.byMonth = back.StopTime.byMonth = back.StartTime.byDay = back.StopTime.byDay = 1;
    back.StopTime.byHour = 23;
    back.block = 1;
    return back;
}

devsim::CommandScript Silent(uint16_t cmd) {
    devsim::CommandScript script;
    script.wCmd = cmd;
    script.eMode = devsim::ReplyMode::Silent;
    return script;
}

// Every call that starts work on a login or asks its device, once the
// heartbeat has logged it out: 0 or false with 161, and the device sees no
// connection and no message. The logout still acts.
TEST_F(ManagerTest, WorkOnALoginTheHeartbeatLoggedOutFailsWith161AndSendsNothing) {
    ASSERT_TRUE(g_scaled);
    EventLog events;
    const ORV_Net_LoginHandle_t h = InitAndLogin(*m_sim, events);
    ASSERT_NE(h, 0u);
    LoseHeartbeat(*m_sim, events);

    static ORV_Net_UserInfo_t users[32];
    static uint8_t block[4096];
    static char names[32][32];
    static QVMX_Time_t times[2];
    static ORV_Net_RecFile_t files[1];
    static ORV_Net_PicFile_t pictures[1];
    static ORV_Net_BookMark_t marks[1];
    static ORV_Net_DiskInfo_t disks[16];
    ORV_Net_UserInfo_t user{};
    std::strcpy(user.szUserName, "guest");
    ORV_Net_RecSearchCond_t cond{};
    cond.byChanNum = 1;
    cond.dwRecType = 7;
    cond.byLockFilter = 2;
    cond.stStart.wYear = cond.stEnd.wYear = 2024;
    cond.stStart.byMonth = cond.stEnd.byMonth = cond.stStart.byDay = cond.stEnd.byDay = 1;
    cond.stEnd.byHour = 23;
    ORV_Net_LogSearchCond_t logCond{};
    logCond.stStart = cond.stStart;
    logCond.stEnd = cond.stEnd;
    ORV_Net_BookMarkSearchCond_t markCond{};
    ORV_Net_EncodeVideoSel_t sel{};
    ORV_Net_EncodeVideoCfg_t encode[6]{};
    ORV_Net_RefQualityTable_t quality{};
    ORV_Net_DdnsCfg_t ddns{};
    ORV_Net_PPPoECfg_t pppoe{};
    ORV_Net_EmailCfg_t email{};
    uint32_t u32 = 0;
    uint8_t u8 = 0;
    ORV_Net_DevStatus_t status{};
    ORV_Net_DevCapacity_t capacity{};
    const std::string file = m_dir + "/work.bin";
    const std::string package = m_dir + "/device.key";
    auto live = [&] {
        auto info = LiveInfo(2);
        return ORV_Net_RealPlayStart(h, 0, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME) != 0;
    };
    auto playback = [&] {
        ORV_Net_PlayBackInfo_t info{};
        info.StartTime = cond.stStart;
        info.StopTime = cond.stEnd;
        info.block = 1;
        return ORV_Net_PlayBackStart(h, 0, nullptr, &info, nullptr, nullptr) != 0;
    };
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"RealPlayStart", live},
        {"PlayBackStart", playback},
        {"UserAuthGet", [&] { return ORV_Net_UserAuthGet(h, &u32); }},
        {"UserListGet", [&] { return ORV_Net_UserListGet(h, users); }},
        {"UserAdd", [&] { return ORV_Net_UserAdd(h, &user); }},
        {"UserModify", [&] { return ORV_Net_UserModify(h, &user); }},
        {"UserDelete", [&] { return ORV_Net_UserDelete(h, "guest"); }},
        {"UserKick", [&] { return ORV_Net_UserKick(h, "guest"); }},
        {"DevConfigGet", [&] { return ORV_Net_DevConfigGet(h, CFG_AUDIO, 0, block, 20, &u32); }},
        {"DevConfigSet", [&] { return ORV_Net_DevConfigSet(h, CFG_AUDIO, 0, block, 20); }},
        {"ConfigFileExport", [&] { return ORV_Net_ConfigFileExport(h, file.c_str()); }},
        {"ConfigFileImport", [&] { return ORV_Net_ConfigFileImport(h, package.c_str()); }},
        {"ManualAlarmSwitch", [&] { return ORV_Net_ManualAlarmSwitch(h, true); }},
        {"ManualAlarmStatusGet", [&] { return ORV_Net_ManualAlarmStatusGet(h, &u8); }},
        {"DefenceSwitch", [&] { return ORV_Net_DefenceSwitch(h, true); }},
        {"DefenceStatusGet", [&] { return ORV_Net_DefenceStatusGet(h, &u8); }},
        {"AlarmClear", [&] { return ORV_Net_AlarmClear(h); }},
        {"DevLogSearch", [&] { return ORV_Net_DevLogSearch(h, &logCond) != 0; }},
        {"DevLogDelete", [&] { return ORV_Net_DevLogDelete(h, 2, times); }},
        {"DevLogClear", [&] { return ORV_Net_DevLogClear(h); }},
        {"DevStatusGet", [&] { return ORV_Net_DevStatusGet(h, &status); }},
        {"DevCapacityGet", [&] { return ORV_Net_DevCapacityGet(h, &capacity); }},
        {"DiskListGet", [&] { return ORV_Net_DiskListGet(h, disks); }},
        {"DiskInfoGet", [&] { return ORV_Net_DiskInfoGet(h, 1, disks); }},
        {"DiskInfoSet", [&] { return ORV_Net_DiskInfoSet(h, 1, disks); }},
        {"DiskFormatStart", [&] { return ORV_Net_DiskFormatStart(h, 1, 0) != 0; }},
        {"UpgradeStart", [&] { return ORV_Net_UpgradeStart(h, package.c_str(), 1) != 0; }},
        {"DevReset", [&] { return ORV_Net_DevReset(h, 0); }},
        {"DevReboot", [&] { return ORV_Net_DevReboot(h); }},
        {"DevShutDown", [&] { return ORV_Net_DevShutDown(h); }},
        {"DDNSTest", [&] { return ORV_NET_DDNSTest(h, &ddns); }},
        {"PPPoETest", [&] { return ORV_NET_PPPoETest(h, &pppoe); }},
        {"EMailTest", [&] { return ORV_NET_EMailTest(h, &email); }},
        {"EncodeVideoGet", [&] { return ORV_Net_EncodeVideoGet(h, 0, &sel, encode); }},
        {"EncodeVideoSet", [&] { return ORV_Net_EncodeVideoSet(h, 0, &sel, encode); }},
        {"RefQualityGet", [&] { return ORV_Net_RefQualityGet(h, 0, 1, &quality); }},
        {"ChannelNameGet", [&] { return ORV_Net_ChannelNameGet(h, 0, names[0]); }},
        {"ChannelNameSet", [&] { return ORV_Net_ChannelNameSet(h, 0, "door"); }},
        {"ChannelNameAllGet", [&] { return ORV_NET_ChannelNameAllGet(h, names); }},
        {"GpioInNameAllGet", [&] { return ORV_NET_GpioInNameAllGet(h, names); }},
        {"GpioOutNameAllGet", [&] { return ORV_Net_GpioOutNameAllGet(h, names); }},
        {"DevRecordStart", [&] { return ORV_Net_DevRecordStart(h, 0); }},
        {"DevRecordStop", [&] { return ORV_Net_DevRecordStop(h, 0); }},
        {"DevRecordStatusGet", [&] { return ORV_Net_DevRecordStatusGet(h, 0, &u8); }},
        {"DevShot", [&] { return ORV_Net_DevShot(h, 0); }},
        {"RecSearch", [&] { return ORV_Net_RecSearch(h, &cond) != 0; }},
        {"RecSegmentSearch", [&] { return ORV_Net_RecSegmentSearch(h, &cond) != 0; }},
        {"PicSearch", [&] { return ORV_Net_PicSearch(h, &cond) != 0; }},
        {"BookMarkSearch", [&] { return ORV_Net_BookMarkSearch(h, &markCond) != 0; }},
        {"RecLock", [&] { return ORV_Net_RecLock(h, 1, files); }},
        {"RecUnlock", [&] { return ORV_Net_RecUnlock(h, 1, files); }},
        {"RecDelete", [&] { return ORV_Net_RecDelete(h, 1, files); }},
        {"PicDelete", [&] { return ORV_Net_PicDelete(h, 1, pictures); }},
        {"BookMarkAdd", [&] { return ORV_Net_BookMarkAdd(h, marks); }},
        {"BookMarkDelete", [&] { return ORV_Net_BookMarkDelete(h, 1, marks); }},
        {"PicBrowse", [&] { return ORV_Net_PicBrowse(h, pictures) != 0; }},
        {"RecDownloadStart", [&] { return ORV_Net_RecDownloadStart(h, files, file.c_str()) != 0; }},
        {"PicDownloadStart", [&] { return ORV_Net_PicDownloadStart(h, pictures, file.c_str()) != 0; }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const size_t messages = m_sim->Received().size();
        const size_t connections = m_sim->Connections().size();
        SetLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NOT_LOGIN));
        EXPECT_EQ(m_sim->Received().size(), messages);
        EXPECT_EQ(m_sim->Connections().size(), connections);
    }
    const ORV_Net_SDKStatus_t after = Status();
    EXPECT_EQ(after.dwRealPlays + after.dwPlayBacks + after.dwDownloads + after.dwDiskFormats + after.dwUpgrades +
                  after.dwPicBrowses,
              0u);
    EXPECT_TRUE(ORV_Net_Logout(h));
}

// A device that leaves one heartbeat unanswered and answers every later one
// stays logged in: no disconnect over the heartbeats of a minute (twelve
// periods, scaled), and its calls succeed.
TEST_F(ManagerTest, OneUnansweredHeartbeatDoesNotLogTheDeviceOut) {
    ASSERT_TRUE(g_scaled);
    EventLog events;
    const ORV_Net_LoginHandle_t login = InitAndLogin(*m_sim, events);
    ASSERT_NE(login, 0u);
    devsim::CommandScript once = Silent(devsim::CMD_HEARTBEAT);
    once.iTimes = 1;
    m_sim->AddScript(once);
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_HEARTBEAT, 13, 30000));
    EXPECT_EQ(events.Count(), 0u);
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    EXPECT_TRUE(ORV_Net_UserListGet(login, users.data())) << ORV_Net_LastErrorGet();
    EXPECT_EQ(Status().dwSessions, 1u);
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// A stream still running on a session when the session is removed (one
// whose start raced the logout) ends as a stop would end it: its frames
// stop, its handle is freed and says 162, and the log says so.
TEST_F(ManagerTest, RemovingALoggedOutSessionEndsWhatStillRunsOnIt) {
    ASSERT_TRUE(g_scaled);
    EventLog events;
    const ORV_Net_LoginHandle_t login = InitAndLogin(*m_sim, events);
    ASSERT_NE(login, 0u);
    CLogCapture log;
    LoseHeartbeat(*m_sim, events);

    // What a start that ran while the heartbeat logged the device out leaves.
    auto manager = CNetSdkManage::Get();
    auto session = manager->FindRegisteredSession(login);
    ASSERT_TRUE(session);
    FrameCount frames;
    auto info = LiveInfo(2);
    const uint32_t handle = session->StartRealPlay(1, nullptr, &info, &FrameCount::Callback, &frames, NET_CBMODE_FRAME);
    ASSERT_NE(handle, 0u);
    manager->AddDevChanMap(handle, NET_OP_REALPLAY, login, 1);
    ASSERT_EQ(manager->FindRegisteredSession(login), session) << "removed before the stream started";
    session.reset();
    manager.reset();
    ASSERT_TRUE(WaitFor([&] { return frames.count >= 3; }, 5000));
    // Until then, calls that would ask the device about it send nothing.
    const size_t sent = m_sim->Received().size();
    for (auto ask : {+[](uint32_t h) { return ORV_Net_RealPlayIFrameMake(h); },
                     +[](uint32_t h) { return ORV_Net_RealPlayAudioSwitch(h, true); }}) {
        SetLastError(0);
        EXPECT_FALSE(ask(handle));
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NOT_LOGIN));
    }
    EXPECT_EQ(m_sim->Received().size(), sent);

    // The sweep takes the session out of the registry first and ends its
    // operations after: its log line says both are done.
    const std::string removed = "RemoveSession(" + std::to_string(login) + ")";
    ASSERT_TRUE(WaitFor([&] { return log.Count(removed) > 0; }, 15000));
    EXPECT_EQ(Status().dwSessions, 0u);
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_TRUE(m_sim->WaitForStreams([](const auto& s) { return s.size() == 1 && !s[0].bRunning; }, 3000))
        << "the device sees the stream's connection closed";
    const uint32_t atRemoval = frames.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(frames.count, atRemoval);
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_RealPlayStop(handle));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
    EXPECT_EQ(log.Count(removed), 1);
    EXPECT_EQ(log.Count("1 of its operations ended"), 1);
}

// The live views and playbacks of a login the heartbeat logged out are
// ended at NET_EVT_DISCONNECTED, but keep their handles until their stop,
// also past the removal of the login: a call that would ask the device
// about one fails with 161, its recording's stop tells whether the file is
// whole (true; false with 174 for one that lost frames on a stalled disk),
// and its stop frees it with true. After that it is unknown (162).
TEST_F(ManagerTest, StreamsOfALostLoginKeepTheirHandlesUntilTheirStop) {
    ASSERT_TRUE(g_scaled);
    EventLog events;
    const ORV_Net_LoginHandle_t login = InitAndLogin(*m_sim, events);
    ASSERT_NE(login, 0u);
    CQueuedRecorder::SetQueueBytesForTest(512 * 1024);
    struct QueueReset {
        ~QueueReset() { CQueuedRecorder::SetQueueBytesForTest(0); }
    } queueReset;
    CStalledPipe pipe(m_dir + "/stalled.dat");
    ASSERT_TRUE(pipe.Ok());
    const std::string whole = m_dir + "/whole.dat";
    FrameCount live, other, played;
    auto info = LiveInfo(2);
    const uint32_t a = ORV_Net_RealPlayStart(login, 0, nullptr, &info, &FrameCount::Callback, &live, NET_CBMODE_FRAME);
    const uint32_t c = ORV_Net_RealPlayStart(login, 2, nullptr, &info, &FrameCount::Callback, &other, NET_CBMODE_FRAME);
    ORV_Net_PlayBackInfo_t back = DayPlayBack();
    const uint32_t b = ORV_Net_PlayBackStart(login, 1, nullptr, &back, &FrameCount::Callback, &played);
    ASSERT_TRUE(a != 0 && b != 0 && c != 0) << ORV_Net_LastErrorGet();
    ASSERT_TRUE(ORV_Net_PlayBackControl(b, NET_PLAY_SPEED, NET_SPEED_64X));
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, whole.c_str(), NET_SAVE_FRAME));
    const uint32_t keysAt = live.keys;
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(b, pipe.Path().c_str(), NET_SAVE_FRAME));
    const uint64_t bytesAt = played.bytes;
    // A key frame and more for the whole file; far more than the stalled
    // disk and the queue take for the other.
    ASSERT_TRUE(WaitFor([&] { return live.keys > keysAt + 1 && played.bytes > bytesAt + 4 * 1024 * 1024; }, 30000));
    LoseHeartbeat(*m_sim, events);

    for (uint32_t h : {a, b, c}) {
        SCOPED_TRACE(h);
        const std::vector<std::pair<const char*, std::function<bool()>>> asks = {
            {"IFrameMake", [h] { return ORV_Net_RealPlayIFrameMake(h); }},
            {"AudioStatusGet", [h] { uint8_t on = 0; return ORV_Net_RealPlayAudioStatusGet(h, &on); }},
            {"DataSaveStart", [&, h] { return ORV_Net_RealPlayDataSaveStart(h, whole.c_str(), NET_SAVE_FRAME); }},
        };
        for (const auto& [name, call] : asks) {
            SetLastError(0);
            EXPECT_FALSE(call()) << name;
            EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NOT_LOGIN)) << name;
        }
    }
    SetLastError(0);
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(a)) << ORV_Net_LastErrorGet();
    EXPECT_FALSE(ORV_Net_RealPlayDataSaveStop(b));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_FILE_OPEN));
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(c)) << "nothing recorded";
    EXPECT_TRUE(ORV_Net_RealPlayStop(a));
    EXPECT_TRUE(ORV_Net_PlayBackStop(b));
    const auto saved = ReadFileBytes(whole);
    ASSERT_GT(saved.size(), QVMX_FRAMEHEAD_SIZE);
    EXPECT_EQ(saved[3], QVMX_FRAME_I);
    pipe.Drain();  // its writer ends

    CLogCapture log;
    const std::string removed = "RemoveSession(" + std::to_string(login) + ")";
    ASSERT_TRUE(WaitFor([&] { return log.Count(removed) > 0; }, 15000));
    EXPECT_EQ(Status().dwRealPlays, 1u) << "the one not stopped yet";
    EXPECT_TRUE(ORV_Net_RealPlayStop(c)) << ORV_Net_LastErrorGet();
    EXPECT_EQ(Status().dwRealPlays + Status().dwPlayBacks, 0u);
    for (auto stop : {+[](uint32_t h) { return ORV_Net_RealPlayStop(h); },
                      +[](uint32_t h) { return ORV_Net_PlayBackStop(h); }}) {
        for (uint32_t h : {a, b, c}) {
            SetLastError(0);
            EXPECT_FALSE(stop(h));
            EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
        }
    }
}

// The disconnect held up in its callback: the heartbeat has ended the
// login's streams and raised NET_EVT_DISCONNECTED, but its tick has not
// yet ended the rest of the device's work. A caller that logs the device
// out and stops its streams then finds each ended one in one place: the
// logout leaves them (their handles stay past it), the recording's stop
// says the file is whole, each stop frees its stream with true, and the
// tick, once it goes on, keeps the one not stopped until its own stop.
TEST_F(ManagerTest, StreamsEndedBeforeTheTickEndsTheDeviceStayPastTheLogout) {
    ASSERT_TRUE(g_scaled);
    struct HeldDisconnect {
        std::mutex lock;
        std::condition_variable changed;
        bool raised = false;
        bool released = false;
        static void Callback(const ORV_Net_DevNotify_t* event, void* user) {
            if (event->dwEvent != NET_EVT_DISCONNECTED) return;
            auto* self = static_cast<HeldDisconnect*>(user);
            std::unique_lock<std::mutex> lock(self->lock);
            self->raised = true;
            self->changed.notify_all();
            self->changed.wait_for(lock, std::chrono::seconds(20), [self] { return self->released; });
        }
        bool WaitRaised() {
            std::unique_lock<std::mutex> lock(this->lock);
            return changed.wait_for(lock, std::chrono::seconds(10), [this] { return raised; });
        }
        void Release() {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
            changed.notify_all();
        }
    } held;
    struct ReleaseAtEnd {
        HeldDisconnect& held;
        ~ReleaseAtEnd() { held.Release(); }
    } releaseAtEnd{held};
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&HeldDisconnect::Callback, &held));
    const ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    const std::string whole = m_dir + "/whole.dat";
    FrameCount live, played;
    auto info = LiveInfo(2);
    const uint32_t a = ORV_Net_RealPlayStart(login, 0, nullptr, &info, &FrameCount::Callback, &live, NET_CBMODE_FRAME);
    ORV_Net_PlayBackInfo_t back = DayPlayBack();
    const uint32_t b = ORV_Net_PlayBackStart(login, 1, nullptr, &back, &FrameCount::Callback, &played);
    ASSERT_TRUE(a != 0 && b != 0) << ORV_Net_LastErrorGet();
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, whole.c_str(), NET_SAVE_FRAME));
    const uint32_t keysAt = live.keys;
    ASSERT_TRUE(WaitFor([&] { return live.keys > keysAt + 1 && played.count > 0; }, 30000));

    devsim::CommandScript miss;
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    m_sim->AddScript(miss);
    ASSERT_TRUE(held.WaitRaised());
    EXPECT_TRUE(ORV_Net_Logout(login));
    EXPECT_EQ(Status().dwRealPlays + Status().dwPlayBacks, 2u) << "the logout leaves the ended streams";
    SetLastError(0);
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(a)) << ORV_Net_LastErrorGet();
    EXPECT_TRUE(ORV_Net_RealPlayStop(a)) << ORV_Net_LastErrorGet();
    EXPECT_EQ(Status().dwRealPlays, 0u);
    const auto saved = ReadFileBytes(whole);
    ASSERT_GT(saved.size(), QVMX_FRAMEHEAD_SIZE);
    EXPECT_EQ(saved[3], QVMX_FRAME_I);

    // The tick ends the device's work right after the callback returns; a
    // tick too slow for this wait lets the check below pass unproven, never
    // fail.
    held.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Status().dwPlayBacks, 1u) << "the tick keeps the ended playback";
    EXPECT_TRUE(ORV_Net_PlayBackStop(b)) << ORV_Net_LastErrorGet();
    EXPECT_EQ(Status().dwRealPlays + Status().dwPlayBacks, 0u);
    for (const auto& [h, stop] : {std::pair{a, +[](uint32_t x) { return ORV_Net_RealPlayStop(x); }},
                                  std::pair{b, +[](uint32_t x) { return ORV_Net_PlayBackStop(x); }}}) {
        SetLastError(0);
        EXPECT_FALSE(stop(h));
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
    }
}

// Four devices that stop answering beside four healthy ones: status calls,
// logins and logouts of the healthy ones run while the heartbeat or a logout
// waits for a silent device, not after it. Each check is an order: the call
// returned before the wait it might have queued behind was over.
TEST_F(ManagerTest, HealthyDevicesDoNotWaitBehindFrozenOnes) {
    ASSERT_TRUE(g_scaled);
    devsim::CDeviceSimulator frozen(kKeyText);
    ASSERT_TRUE(frozen.Start());
    ASSERT_TRUE(ORV_Net_Init("", ""));
    std::vector<ORV_Net_LoginHandle_t> frozenLogins, healthyLogins;
    for (int i = 0; i < 4; ++i) {
        frozenLogins.push_back(ORV_Net_Login("127.0.0.1", frozen.Port(), "admin", "admin123"));
        healthyLogins.push_back(Login());
        ASSERT_NE(frozenLogins.back(), 0u);
        ASSERT_NE(healthyLogins.back(), 0u);
    }
    using Clock = std::chrono::steady_clock;
    std::vector<long> costUs[2];  // none frozen, four frozen
    // A status call, then a login and its logout of the healthy device.
    auto healthyCalls = [&](int phase) {
        auto t0 = Clock::now();
        ORV_Net_SDKStatus_t status{};
        EXPECT_TRUE(ORV_Net_SDKStatusGet(&status));
        auto t1 = Clock::now();
        const ORV_Net_LoginHandle_t login = Login();
        EXPECT_NE(login, 0u);
        auto t2 = Clock::now();
        EXPECT_TRUE(ORV_Net_Logout(login));
        auto t3 = Clock::now();
        for (auto [a, b] : {std::pair{t0, t1}, std::pair{t1, t2}, std::pair{t2, t3}})
            costUs[phase].push_back(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count());
    };
    for (int i = 0; i < 3; ++i) healthyCalls(0);

    // A logout of a frozen device waits about 5 s for its answer.
    frozen.AddScript(Silent(devsim::CMD_LOGOUT));
    std::atomic<bool> loggedOut{false};
    std::thread logout([&] {
        ORV_Net_Logout(frozenLogins[3]);
        loggedOut = true;
    });
    ASSERT_TRUE(frozen.WaitForCmd(devsim::CMD_LOGOUT, 1, 5000));
    healthyCalls(1);
    EXPECT_FALSE(loggedOut) << "healthy calls waited for the frozen device's logout";
    logout.join();

    // Each heartbeat of a frozen device waits 1.2 s for its answer.
    CLogCapture log;
    frozen.AddScript(Silent(devsim::CMD_HEARTBEAT));
    for (int round = 0; round < 3; ++round) {
        const size_t sent = frozen.ReceivedCmd(devsim::CMD_HEARTBEAT).size();
        ASSERT_TRUE(frozen.WaitForCmd(devsim::CMD_HEARTBEAT, sent + 1, 10000));
        const int missed = log.Count("KeepHeard abnormity");
        healthyCalls(1);
        EXPECT_EQ(log.Count("KeepHeard abnormity"), missed) << "healthy calls waited for a frozen heartbeat";
    }
    for (int phase : {0, 1}) {
        long worst = 0;
        for (long us : costUs[phase]) worst = std::max(worst, us);
        RecordProperty(phase == 0 ? "worst_call_us_none_frozen" : "worst_call_us_four_frozen", static_cast<int>(worst));
    }
    frozen.Stop();  // the waits still running end at once
    for (auto login : healthyLogins) EXPECT_TRUE(ORV_Net_Logout(login));
}

}  // namespace
