// The exported functions of device information, maintenance, encoding and
// names through the library's frame, with the slow periods divided by 50.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "device/CMaintOperations.h"
#include "DebugSink.h"
#include "MaintFixture.h"
#include "ManagerFixture.h"

namespace {
// The lambda runs during static initialization, so the variable is in the environment before any
// test body calls into the library.
const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "50", 1) == 0; }();
}  // namespace

using namespace nettest;

namespace {

// Polls pred every 5 ms for ms / 5 rounds and then checks once more, so a condition that becomes
// true at the deadline still counts. The default of 5000 gives 1000 polls; any ms below 5 gives no
// rounds and only the final check.
template <class Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// One exported call under test, with its name printed beside any failed expectation so the failing
// export can be identified.
struct Export {
    const char* name;
    std::function<bool(uint32_t)> call;  // takes a login handle
};

// The buffers are static because the lambdas capture nothing, and a capture-less lambda can refer
// only to objects with static storage. They also stay valid across every call in each loop. The
// two start exports return a handle, so they are turned into a bool by comparing it with zero.
std::vector<Export> LoginExports() {
    static ORV_Net_DiskInfo_t disks[16];
    static ORV_Net_DdnsCfg_t ddns;
    static ORV_Net_PPPoECfg_t pppoe;
    static ORV_Net_EmailCfg_t mail;
    static ORV_Net_EncodeVideoCfg_t cfg[6];
    static ORV_Net_RefQualityTable_t table;
    static char names[16][32];
    static const ORV_Net_EncodeVideoSel_t sel{1, 0};
    return {
        {"DevStatusGet", [](uint32_t h) { ORV_Net_DevStatus_t s; return ORV_Net_DevStatusGet(h, &s); }},
        {"DevCapacityGet", [](uint32_t h) { ORV_Net_DevCapacity_t c; return ORV_Net_DevCapacityGet(h, &c); }},
        {"DiskListGet", [](uint32_t h) { return ORV_Net_DiskListGet(h, disks); }},
        {"DiskInfoGet", [](uint32_t h) { return ORV_Net_DiskInfoGet(h, 1, &disks[0]); }},
        {"DiskInfoSet", [](uint32_t h) { return ORV_Net_DiskInfoSet(h, 1, &disks[0]); }},
        {"DiskFormatStart", [](uint32_t h) { return ORV_Net_DiskFormatStart(h, 1, 0) != 0; }},
        {"UpgradeStart", [](uint32_t h) { return ORV_Net_UpgradeStart(h, "/tmp/none.img", 0) != 0; }},
        {"DevReset", [](uint32_t h) { return ORV_Net_DevReset(h, 0); }},
        {"DevReboot", [](uint32_t h) { return ORV_Net_DevReboot(h); }},
        {"DevShutDown", [](uint32_t h) { return ORV_Net_DevShutDown(h); }},
        {"DDNSTest", [](uint32_t h) { return ORV_NET_DDNSTest(h, &ddns); }},
        {"PPPoETest", [](uint32_t h) { return ORV_NET_PPPoETest(h, &pppoe); }},
        {"EMailTest", [](uint32_t h) { return ORV_NET_EMailTest(h, &mail); }},
        {"EncodeVideoGet", [](uint32_t h) { return ORV_Net_EncodeVideoGet(h, 0, &sel, cfg); }},
        {"EncodeVideoSet", [](uint32_t h) { return ORV_Net_EncodeVideoSet(h, 0, &sel, cfg); }},
        {"RefQualityGet", [](uint32_t h) { return ORV_Net_RefQualityGet(h, 0, 1, &table); }},
        {"ChannelNameGet", [](uint32_t h) { return ORV_Net_ChannelNameGet(h, 0, names[0]); }},
        {"ChannelNameSet", [](uint32_t h) { return ORV_Net_ChannelNameSet(h, 0, "front"); }},
        {"ChannelNameAllGet", [](uint32_t h) { return ORV_NET_ChannelNameAllGet(h, names); }},
        {"GpioInNameAllGet", [](uint32_t h) { return ORV_NET_GpioInNameAllGet(h, names); }},
        {"GpioOutNameAllGet", [](uint32_t h) { return ORV_Net_GpioOutNameAllGet(h, names); }},
        {"DevRecordStart", [](uint32_t h) { return ORV_Net_DevRecordStart(h, 0); }},
        {"DevRecordStop", [](uint32_t h) { return ORV_Net_DevRecordStop(h, 0); }},
        {"DevRecordStatusGet", [](uint32_t h) { uint8_t on; return ORV_Net_DevRecordStatusGet(h, 0, &on); }},
        {"DevShot", [](uint32_t h) { return ORV_Net_DevShot(h, 0); }},
    };
}

// Each entry passes nullptr for one output pointer while its other arguments are valid, so only
// the missing output can cause the failure.
std::vector<Export> NullOutExports() {
    uint32_t v = 0;
    (void)v;
    return {
        {"DevStatusGet", [](uint32_t h) { return ORV_Net_DevStatusGet(h, nullptr); }},
        {"DevCapacityGet", [](uint32_t h) { return ORV_Net_DevCapacityGet(h, nullptr); }},
        {"DiskInfoGet", [](uint32_t h) { return ORV_Net_DiskInfoGet(h, 1, nullptr); }},
        {"DiskFormatProgressGet", [](uint32_t h) { uint32_t s; return ORV_Net_DiskFormatProgressGet(h, nullptr, &s); }},
        {"UpgradeProgressGet", [](uint32_t h) { uint32_t p; return ORV_Net_UpgradeProgressGet(h, &p, nullptr); }},
        {"DevRecordStatusGet", [](uint32_t h) { return ORV_Net_DevRecordStatusGet(h, 0, nullptr); }},
    };
}

// Before Init, a null output fails with 163 in the thread's error, but a full call on handle 1
// fails and leaves that error at 0. The library's own last error then reads 160 after the two
// stops.
TEST_F(ManagerTest, MaintenanceFrameBeforeAndAfterInit) {
    for (const auto& e : NullOutExports()) {
        SetLastError(0);
        EXPECT_FALSE(e.call(1)) << e.name;
        EXPECT_EQ(GetLastError(), 163u) << e.name;
    }
    for (const auto& e : LoginExports()) {
        SetLastError(0);
        EXPECT_FALSE(e.call(1)) << e.name;
        EXPECT_EQ(GetLastError(), 0u) << e.name;
    }
    EXPECT_FALSE(ORV_Net_DiskFormatStop(1));
    EXPECT_FALSE(ORV_Net_UpgradeStop(1));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 160u);

    // After Init, the same calls on a login handle that was never issued each report 161 through
    // the library's last error.
    ASSERT_TRUE(ORV_Net_Init("", ""));
    for (const auto& e : LoginExports()) {
        SetLastError(0);
        EXPECT_FALSE(e.call(12345)) << e.name;
        EXPECT_EQ(ORV_Net_LastErrorGet(), 161u) << e.name;
    }
    uint32_t percent = 0, state = 0;
    // A handle of no known entry is refused with 162.
    EXPECT_FALSE(ORV_Net_DiskFormatProgressGet(0x03FFFFFF, &percent, &state));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    std::vector<std::string> lines;
    // The sink captures lines by reference, so it is reset with {} before the checks, and before
    // lines can go out of scope.
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    EXPECT_FALSE(ORV_Net_UpgradeStop(777));
    OrvSetDebugSinkForTest({});
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    bool logged = false;
    // The stop on an unknown handle must still leave its debug line naming the handle, even though
    // the call fails.
    for (const auto& line : lines) logged |= line.find("[TEST]StopUpgrade(777)") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The display configuration needs a null check before Init, with 163, and reports 160 only when
// the output is valid.
TEST_F(ManagerTest, DisplayConfigurationOfNewDisplaysGoesToThePlayer) {
    ORV_Player_DebugConf_t conf{};
    EXPECT_FALSE(ORV_Net_VideoDebugConfGet(0, nullptr));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_FALSE(ORV_Net_VideoDebugConfGet(0, &conf));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 160u);

    // After Init with a decoder and a player, display 0 starts with bSync and bKeepAspect set, and
    // a Set followed by a Get returns the whole struct byte for byte.
    ASSERT_TRUE(ORV_Net_Init("ORV_Decoder_SDK", "ORV_Player_SDK"));
    ASSERT_TRUE(ORV_Net_VideoDebugConfGet(0, &conf));
    EXPECT_EQ(conf.bSync, 1);
    EXPECT_EQ(conf.bKeepAspect, 1);
    conf.bShowInfo = 1;
    conf.fZoomStep = 0.25f;
    ASSERT_TRUE(ORV_Net_VideoDebugConfSet(0, &conf));
    ORV_Player_DebugConf_t back{};
    ASSERT_TRUE(ORV_Net_VideoDebugConfGet(0, &back));
    EXPECT_EQ(std::memcmp(&back, &conf, sizeof(conf)), 0);

    // The 0xEE fill shows that a Get on an unknown display, 4242, leaves the output untouched when
    // it fails with 162.
    std::memset(&back, 0xEE, sizeof(back));
    EXPECT_FALSE(ORV_Net_VideoDebugConfGet(4242, &back));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    EXPECT_EQ(back.bSync, 0xEE);
    EXPECT_FALSE(ORV_Net_VideoDebugConfSet(4242, &conf));
    // Set checks the pointer too. The last error after a null conf is 163, not the 162 from the
    // unknown display before it.
    EXPECT_FALSE(ORV_Net_VideoDebugConfSet(0, nullptr));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
}

// A format handle reports its kind, its owning login and channel 0. The counters 9 are set so the
// test can prove that HandleInfoGet overwrites every output.
TEST_F(ManagerTest, FormatHandleIsMappedTypedAndFreedByItsStop) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    auto login = Login();
    ASSERT_NE(login, 0u);
    // The simulator answers 99 and then 100. Through this export, 99 shows as state 2 and the next
    // answer as state 1.
    m_sim->SetFormatProgress({99, 100});
    auto format = ORV_Net_DiskFormatStart(login, 2, 0);
    ASSERT_NE(format, 0u);
    uint32_t type = 9, owner = 0;
    uint8_t channel = 9;
    ASSERT_TRUE(ORV_Net_HandleInfoGet(format, &type, &owner, &channel));
    EXPECT_EQ(type, uint32_t{NET_OP_DISKFORMAT});
    EXPECT_EQ(owner, login);
    EXPECT_EQ(channel, 0);
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwDiskFormats, 1u);

    uint32_t percent = 0, state = 0;
    ASSERT_TRUE(ORV_Net_DiskFormatProgressGet(format, &percent, &state));
    EXPECT_EQ(percent, 99u);
    EXPECT_EQ(state, 2u);
    // The progress request carries disk 2 from the start, so the handle alone is enough to address
    // the disk.
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_DISK_FORMAT_PROGRESS).at(0).msg.byChannel, 2);
    ASSERT_TRUE(ORV_Net_DiskFormatProgressGet(format, &percent, &state));
    EXPECT_EQ(state, 1u);

    // A handle of another kind: false, no error, the entry stays.
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_UpgradeStop(format));
    EXPECT_FALSE(ORV_Net_UpgradeProgressGet(format, &percent, &state));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(ORV_Net_HandleInfoGet(format, &type, &owner, &channel));

    // The device hangs up instead of answering the stop: the handle goes all the same.
    devsim::CommandScript drop;
    drop.wCmd = devsim::CMD_DISK_FORMAT_STOP;
    drop.eMode = devsim::ReplyMode::Close;
    m_sim->AddScript(drop);
    EXPECT_FALSE(ORV_Net_DiskFormatStop(format));
    EXPECT_FALSE(ORV_Net_HandleInfoGet(format, &type, &owner, &channel));
    EXPECT_EQ(CNetSdkManage::Get()->Maint().FormatCount(), 0u);
    EXPECT_FALSE(ORV_Net_DiskFormatStop(format));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 162u);
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// The upgrade handle has its own kind. Its progress passes through state 3, then a reading of 100
// percent, then state 1.
TEST_F(ManagerTest, UpgradeThroughTheExportsAndItsHandleOfItsOwnKind) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    auto login = Login();
    ASSERT_NE(login, 0u);
    // With no end delay and a single progress step of 100, the upgrade ends quickly enough for the
    // WaitUntil below.
    m_sim->SetUpgradeEndDelay(0);
    m_sim->SetUpgradeProgress({100});
    auto package = Package::Make({9000});
    TempFile file(package.bytes);
    auto upgrade = ORV_Net_UpgradeStart(login, file.path.c_str(), 0);
    ASSERT_NE(upgrade, 0u);
    uint32_t type = 0, owner = 0;
    uint8_t channel = 9;
    ASSERT_TRUE(ORV_Net_HandleInfoGet(upgrade, &type, &owner, &channel));
    EXPECT_EQ(type, uint32_t{NET_OP_UPGRADE});
    EXPECT_EQ(channel, 0);

    uint32_t percent = 0, state = 0;
    ASSERT_TRUE(WaitUntil([&] { return ORV_Net_UpgradeProgressGet(upgrade, &percent, &state) && state == 3; }));
    ASSERT_TRUE(ORV_Net_UpgradeProgressGet(upgrade, &percent, &state));
    EXPECT_EQ(percent, 100u);
    ASSERT_TRUE(ORV_Net_UpgradeProgressGet(upgrade, &percent, &state));
    EXPECT_EQ(state, 1u);
    // The simulator hashes the part it received, which must match the SHA-256 of the first part of
    // the package.
    EXPECT_EQ(m_sim->UpgradeParts().at(0).strSha256, Sha256Hex(package.parts[0].data(), package.parts[0].size()));

    // Format calls on an upgrade handle fail without setting an error and leave the entry in
    // place, the mirror of the check in the format test.
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_DiskFormatProgressGet(upgrade, &percent, &state));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(ORV_Net_DiskFormatStop(upgrade));
    EXPECT_TRUE(ORV_Net_HandleInfoGet(upgrade, &type, &owner, &channel));

    // A successful stop sends exactly one stop command and removes the handle.
    EXPECT_TRUE(ORV_Net_UpgradeStop(upgrade));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_STOP).size(), 1u);
    EXPECT_FALSE(ORV_Net_HandleInfoGet(upgrade, &type, &owner, &channel));
    EXPECT_EQ(CNetSdkManage::Get()->Maint().UpgradeCount(), 0u);

    // A refused start registers nothing.
    m_sim->SetUpgradeStartResult(14);
    EXPECT_EQ(ORV_Net_UpgradeStart(login, file.path.c_str(), 0), 0u);
    EXPECT_EQ(ORV_Net_LastErrorGet(), 14u);
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwUpgrades, 0u);
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// An upgrade that never ends and a running format are both left open. Logout must send one stop
// for each and empty both registries.
TEST_F(ManagerTest, LogoutAndCleanupEndRunningUpgradesAndFormats) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    auto login = Login();
    ASSERT_NE(login, 0u);
    m_sim->SetUpgradeEndDelay(std::nullopt);  // the device never reports the end
    TempFile file(Package::Make({100}).bytes);
    auto upgrade = ORV_Net_UpgradeStart(login, file.path.c_str(), 0);
    ASSERT_NE(upgrade, 0u);
    auto format = ORV_Net_DiskFormatStart(login, 1, 0);
    ASSERT_NE(format, 0u);
    // This waits until the upgrade has reached its end command, so it is still registered when
    // Logout runs.
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_UPGRADE_END, 1, 5000));

    EXPECT_TRUE(ORV_Net_Logout(login));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_UPGRADE_STOP).size(), 1u);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_DISK_FORMAT_STOP).size(), 1u);
    EXPECT_EQ(CNetSdkManage::Get()->Maint().UpgradeCount(), 0u);
    EXPECT_EQ(CNetSdkManage::Get()->Maint().FormatCount(), 0u);
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwUpgrades + status.dwDiskFormats, 0u);

    // Cleanup with an upgrade still sending: its worker ends before the
    // library goes; the fixture then checks every descriptor.
    login = Login();
    ASSERT_NE(login, 0u);
    TempFile big(Package::Make({4u * 1024 * 1024}).bytes);
    upgrade = ORV_Net_UpgradeStart(login, big.path.c_str(), 1);
    ASSERT_NE(upgrade, 0u);
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_UPGRADE_DATA, 5, 5000));
    // The weak_ptr holds no reference of its own, so expired() proves that Cleanup dropped the
    // last shared reference to the manager.
    std::weak_ptr<CNetSdkManage> manager = CNetSdkManage::Get();
    EXPECT_TRUE(ORV_Net_Cleanup());
    EXPECT_TRUE(manager.expired());
}

// Once every heartbeat is refused, the library must drop the running upgrade and close the
// device's connections without any further export call.
TEST_F(ManagerTest, LostHeartbeatEndsTheDevicesUpgradeOnTheTimerThread) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    auto login = Login();
    ASSERT_NE(login, 0u);
    m_sim->SetUpgradeEndDelay(std::nullopt);
    TempFile file(Package::Make({100}).bytes);
    auto upgrade = ORV_Net_UpgradeStart(login, file.path.c_str(), 0);
    ASSERT_NE(upgrade, 0u);
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_UPGRADE_END, 1, 5000));
    // No iTimes is set, so the script stays in force for the rest of the test.
    devsim::CommandScript miss;  // the device refuses every heartbeat from now on
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    m_sim->AddScript(miss);
    ASSERT_TRUE(WaitUntil([] { return CNetSdkManage::Get()->Maint().UpgradeCount() == 0; }));
    uint32_t type = 0, owner = 0;
    uint8_t channel = 0;
    EXPECT_FALSE(ORV_Net_HandleInfoGet(upgrade, &type, &owner, &channel));
    EXPECT_TRUE(WaitUntil([&] { return m_sim->OpenConnectionCount() == 0; }));
    // Logout still succeeds after the session has lost its device.
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// A reboot must raise a device event carrying the login handle, and the device then hangs up, so
// later requests on that login fail.
TEST_F(ManagerTest, RebootRaisesTheDeviceEventAndEndsTheSession) {
    ASSERT_TRUE(ORV_Net_Init("", ""));
    EventLog events;
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events));
    auto login = Login();
    ASSERT_NE(login, 0u);
    ASSERT_TRUE(ORV_Net_DevReboot(login));
    ASSERT_TRUE(events.WaitFor(1));
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(events.events[0].dwEvent, uint32_t{NET_EVT_REBOOT});
        EXPECT_EQ(events.events[0].dwHandle, login);
    }
    uint8_t on = 0;
    EXPECT_TRUE(WaitUntil([&] { return m_sim->OpenConnectionCount() == 0; }));
    EXPECT_FALSE(ORV_Net_DevRecordStatusGet(login, 0, &on));
    EXPECT_TRUE(ORV_Net_Logout(login));
}

}  // namespace
