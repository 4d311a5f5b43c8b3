// Every failure of an export tells why: a false or 0 result leaves a
// non-zero last error on the calling thread, except for the few failures
// that are documented to set none. Each case runs on a thread of its own,
// whose last error starts at 0, so that no earlier call's error can stand
// in for a missing one.
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ManagerFixture.h"
#include "core/NetLastError.h"

using namespace nettest;

namespace {

// What a failing case must leave behind.
enum class Expect {
    Error,    // a non-zero last error (a given one when `code` is set)
    NoError,  // documented to fail without a code
};

// One row of a table that Check runs. Only `expect` and `code` decide what the last error must be,
// and `call` must return false for the row to pass. A row that leaves both at their defaults
// accepts any non-zero code.
struct Case {
    std::string name;
    std::function<bool()> call;  // true when the export succeeded
    Expect expect = Expect::Error;
    uint32_t code = 0;  // 0: any non-zero code
};

// What one case left behind: the export's result and the last error read right after it, on the
// same thread.
struct Outcome {
    bool ok = false;
    uint32_t error = 0;
};

// Runs `call` on a new thread and reads the library's last error on that thread before it ends.
// The error cannot come from an earlier case or from the fixture's setup, which ran on the test
// thread.
Outcome RunOnFreshThread(const std::function<bool()>& call) {
    Outcome outcome;
    // The thread writes into `outcome` by reference. The join before the return makes both fields
    // complete before the caller reads them.
    std::thread([&] {
        outcome.ok = call();
        // This read must stay inside the thread: after the join, the test thread would read its
        // own last error, not the one the call set.
        outcome.error = ORV_Net_LastErrorGet();
    }).join();
    return outcome;
}

class ExportErrorTest : public ManagerTest {
protected:
    // The fixture provides three handles. One is a live login. One is a login handle that has
    // already been logged out, so it is known but no longer valid. The third is a disk-format
    // operation handle, which the cases pass where another kind of handle is expected. Any failed
    // ASSERT here stops the test before Check runs.
    void SetUp() override {
        ManagerTest::SetUp();
        ASSERT_TRUE(ORV_Net_Init("", ""));
        m_login = Login();
        ASSERT_NE(m_login, 0u);
        // A second login is made and at once logged out. Cases that need a stale handle then get
        // one the library really issued, not an arbitrary number.
        m_stale = Login();
        ASSERT_NE(m_stale, 0u);
        ASSERT_TRUE(ORV_Net_Logout(m_stale));
        // The format handle is an open operation that no case is meant to close. Cases such as
        // "UpgradeStop with a format handle" rely on it staying open.
        m_format = ORV_Net_DiskFormatStart(m_login, 1, 0);
        ASSERT_NE(m_format, 0u);
    }
    // The format is stopped before the logout, because it was started on that login; neither
    // result is checked.
    void TearDown() override {
        ORV_Net_DiskFormatStop(m_format);
        ORV_Net_Logout(m_login);
        ManagerTest::TearDown();
    }

    // Every case must fail. A NoError case then needs the last error to be 0. An Error case with
    // `code` set needs that exact code, and an Error case without it needs any non-zero one. For
    // example, {"Logout unknown", ..., Expect::Error, NET_ERR_NOT_LOGIN} passes only when the call
    // returns false with NET_ERR_NOT_LOGIN.
    void Check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            // A failure then names the case it came from, since many cases share one Check call.
            SCOPED_TRACE(c.name);
            Outcome outcome = RunOnFreshThread(c.call);
            EXPECT_FALSE(outcome.ok);
            // NoError is tested first, so a `code` given with NoError is never looked at.
            if (c.expect == Expect::NoError) {
                EXPECT_EQ(outcome.error, 0u);
            } else if (c.code != 0) {
                EXPECT_EQ(outcome.error, c.code);
            } else {
                EXPECT_NE(outcome.error, 0u);
            }
        }
    }

    // Stays valid for the whole test; TearDown logs it out.
    ORV_Net_LoginHandle_t m_login = 0;
    // Already logged out in SetUp; the cases expect NET_ERR_NOT_LOGIN from it.
    ORV_Net_LoginHandle_t m_stale = 0;
    // Open until TearDown; stands in for a handle of the wrong kind.
    ORV_Net_OpHandle_t m_format = 0;
    // A path that no one can create: its folder does not exist.
    std::string Unwritable(const char* name) const { return m_dir + "/no-such-folder/" + name; }
};

// Short names for the two codes the tables use most.
constexpr uint32_t kBad = NET_ERR_ILLEGAL_PARAM;
constexpr uint32_t kNoHandle = NET_ERR_NO_HANDLE;
// The cases treat this value as a handle the library never issued. Depending on the export, it
// must give NET_ERR_NO_HANDLE or no error at all.
constexpr uint32_t kUnknownHandle = 0x7FFF1234;

// Covers library status, debug configuration, login and user-management exports. Among them are
// the few documented to fail silently, such as HandleInfoGet with an unknown handle.
TEST_F(ExportErrorTest, LibraryAndSessionExports) {
    const auto h = m_login;
    const uint16_t port = m_sim->Port();
    // szUserName is filled to its last byte with 'a' and has no terminating zero. UserAdd must
    // reject the unterminated name with NET_ERR_ILLEGAL_PARAM rather than read past it.
    ORV_Net_UserInfo_t longName{};
    std::memset(longName.szUserName, 'a', sizeof(longName.szUserName));
    // A well-formed name that the device is not expected to know. UserModify must fail with some
    // non-zero code, and no particular one is required.
    ORV_Net_UserInfo_t unknownUser{};
    std::strcpy(unknownUser.szUserName, "nobody");
    // It is static so that lambdas without captures can use it; 32 entries are what UserListGet is
    // given in every test here.
    static ORV_Net_UserInfo_t users[32];
    // A 40-character name, which UserDelete must refuse as an illegal parameter.
    std::string name40(40, 'n');
    // Handle 0 together with a non-null configuration reaches the player check
    // (NET_ERR_LOAD_PLAYER), while an unknown non-zero handle gives NET_ERR_NO_HANDLE. Login
    // accepts only a numeric address, so "localhost" is an illegal parameter, as is port 0.
    Check({
        {"SDKStatusGet null", [] { return ORV_Net_SDKStatusGet(nullptr); }, Expect::Error, kBad},
        {"HandleInfoGet unknown", [] { uint32_t t, l; uint8_t c; return ORV_Net_HandleInfoGet(kUnknownHandle, &t, &l, &c); },
         Expect::NoError},
        {"VideoDebugConfSet null", [] { return ORV_Net_VideoDebugConfSet(0, nullptr); }, Expect::Error, kBad},
        {"VideoDebugConfSet unknown", [] { ORV_Player_DebugConf_t c{}; return ORV_Net_VideoDebugConfSet(kUnknownHandle, &c); },
         Expect::Error, kNoHandle},
        {"VideoDebugConfSet without player", [] { ORV_Player_DebugConf_t c{}; return ORV_Net_VideoDebugConfSet(0, &c); },
         Expect::Error, NET_ERR_LOAD_PLAYER},
        {"VideoDebugConfGet unknown", [] { ORV_Player_DebugConf_t c{}; return ORV_Net_VideoDebugConfGet(kUnknownHandle, &c); },
         Expect::Error, kNoHandle},
        {"VideoDebugConfGet without player", [] { ORV_Player_DebugConf_t c{}; return ORV_Net_VideoDebugConfGet(0, &c); },
         Expect::Error, NET_ERR_LOAD_PLAYER},
        {"Login null address", [port] { return ORV_Net_Login(nullptr, port, "admin", "admin123") != 0; }, Expect::Error, kBad},
        {"Login host name", [port] { return ORV_Net_Login("localhost", port, "admin", "admin123") != 0; }, Expect::Error, kBad},
        {"Login port 0", [] { return ORV_Net_Login("127.0.0.1", 0, "admin", "admin123") != 0; }, Expect::Error, kBad},
        {"Login wrong password", [port] { return ORV_Net_Login("127.0.0.1", port, "admin", "x") != 0; }, Expect::Error,
         NET_ERR_WRONG_PASSWORD},
        {"Login unknown user", [port] { return ORV_Net_Login("127.0.0.1", port, "ghost", "x") != 0; }, Expect::Error,
         NET_ERR_NO_USER},
        {"Logout unknown", [] { return ORV_Net_Logout(kUnknownHandle); }, Expect::Error, NET_ERR_NOT_LOGIN},
        {"UserAuthGet null", [h] { return ORV_Net_UserAuthGet(h, nullptr); }, Expect::Error, kBad},
        {"UserAuthGet stale", [this] { uint32_t r; return ORV_Net_UserAuthGet(m_stale, &r); }, Expect::Error,
         NET_ERR_NOT_LOGIN},
        {"UserListGet null", [h] { return ORV_Net_UserListGet(h, nullptr); }, Expect::Error, kBad},
        {"UserListGet stale", [this] { return ORV_Net_UserListGet(m_stale, users); }, Expect::Error, NET_ERR_NOT_LOGIN},
        {"UserAdd null", [h] { return ORV_Net_UserAdd(h, nullptr); }, Expect::Error, kBad},
        {"UserAdd unterminated name", [h, longName] { return ORV_Net_UserAdd(h, &longName); }, Expect::Error, kBad},
        {"UserModify null", [h] { return ORV_Net_UserModify(h, nullptr); }, Expect::Error, kBad},
        {"UserModify unknown user", [h, unknownUser] { return ORV_Net_UserModify(h, &unknownUser); }},
        {"UserDelete null", [h] { return ORV_Net_UserDelete(h, nullptr); }, Expect::Error, kBad},
        {"UserDelete long name", [h, name40] { return ORV_Net_UserDelete(h, name40.c_str()); }, Expect::Error, kBad},
        {"UserKick null", [h] { return ORV_Net_UserKick(h, nullptr); }, Expect::Error, kBad},
    });
}

// Covers device, disk, upgrade, configuration, alarm and log exports. Several pairs check one
// export once with a null pointer and once with a bad handle or size.
TEST_F(ExportErrorTest, DeviceConfigurationAlarmAndLogExports) {
    const auto h = m_login;
    // It is 4097 bytes long so the DevConfigSet case can pass one byte more than the export
    // allows; it is static to be usable without capture.
    static uint8_t block[4097];
    // It holds 342 entries so DevLogDelete can be asked to delete 342 times, a count it must
    // refuse.
    static QVMX_Time_t times[342];
    // Its folder does not exist, so opening it for writing fails and ConfigFileExport must report
    // NET_ERR_FILE_OPEN.
    const std::string blocked = Unwritable("cfg.bin");
    // Nothing creates this file, so UpgradeStart and ConfigFileImport must fail to open it.
    const std::string missing = m_dir + "/no-such-file";
    // Passing the format handle to UpgradeStop or UpgradeProgressGet fails without a code, while
    // an unknown handle gives NET_ERR_NO_HANDLE. For CFG_AUDIO, a buffer of 20 bytes gets past the
    // size check (the null-received case reaches NET_ERR_ILLEGAL_PARAM), but 19 bytes gives
    // NET_ERR_PACKET_SIZE. Configuration types 0 and 30 are both illegal, and so is setting
    // CFG_VIDEO_SIZE. DevLogSearchNext with an unknown handle is the one silent failure in this
    // list.
    Check({
        {"DevStatusGet null", [h] { return ORV_Net_DevStatusGet(h, nullptr); }, Expect::Error, kBad},
        {"DevCapacityGet null", [h] { return ORV_Net_DevCapacityGet(h, nullptr); }, Expect::Error, kBad},
        {"DiskListGet null", [h] { return ORV_Net_DiskListGet(h, nullptr); }, Expect::Error, kBad},
        {"DiskInfoGet null", [h] { return ORV_Net_DiskInfoGet(h, 1, nullptr); }, Expect::Error, kBad},
        {"DiskInfoSet null", [h] { return ORV_Net_DiskInfoSet(h, 1, nullptr); }, Expect::Error, kBad},
        {"DiskFormatStop unknown", [] { return ORV_Net_DiskFormatStop(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"DiskFormatProgressGet unknown", [] { uint32_t p, s; return ORV_Net_DiskFormatProgressGet(kUnknownHandle, &p, &s); },
         Expect::Error, kNoHandle},
        {"DiskFormatProgressGet null", [this] { uint32_t s; return ORV_Net_DiskFormatProgressGet(m_format, nullptr, &s); },
         Expect::Error, kBad},
        {"UpgradeStop with a format handle", [this] { return ORV_Net_UpgradeStop(m_format); }, Expect::NoError},
        {"UpgradeProgressGet with a format handle",
         [this] { uint32_t p, s; return ORV_Net_UpgradeProgressGet(m_format, &p, &s); }, Expect::NoError},
        {"UpgradeStart null path", [h] { return ORV_Net_UpgradeStart(h, nullptr, 0) != 0; }, Expect::Error, kBad},
        {"UpgradeStart missing file", [h, missing] { return ORV_Net_UpgradeStart(h, missing.c_str(), 0) != 0; },
         Expect::Error, NET_ERR_FILE_OPEN},
        {"UpgradeStop unknown", [] { return ORV_Net_UpgradeStop(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"UpgradeProgressGet unknown", [] { uint32_t p, s; return ORV_Net_UpgradeProgressGet(kUnknownHandle, &p, &s); },
         Expect::Error, kNoHandle},
        {"DDNSTest null", [h] { return ORV_NET_DDNSTest(h, nullptr); }, Expect::Error, kBad},
        {"PPPoETest null", [h] { return ORV_NET_PPPoETest(h, nullptr); }, Expect::Error, kBad},
        {"EMailTest null", [h] { return ORV_NET_EMailTest(h, nullptr); }, Expect::Error, kBad},
        {"EncodeVideoGet null selector",
         [h] { ORV_Net_EncodeVideoCfg_t out[6]; return ORV_Net_EncodeVideoGet(h, 0, nullptr, out); }, Expect::Error, kBad},
        {"EncodeVideoGet null out",
         [h] { ORV_Net_EncodeVideoSel_t sel{}; return ORV_Net_EncodeVideoGet(h, 0, &sel, nullptr); }, Expect::Error, kBad},
        {"EncodeVideoSet null", [h] { ORV_Net_EncodeVideoSel_t sel{}; return ORV_Net_EncodeVideoSet(h, 0, &sel, nullptr); },
         Expect::Error, kBad},
        {"RefQualityGet null", [h] { return ORV_Net_RefQualityGet(h, 0, 1, nullptr); }, Expect::Error, kBad},
        {"RefQualityGet stream 3",
         [h] { ORV_Net_RefQualityTable_t t; return ORV_Net_RefQualityGet(h, 0, 3, &t); }},
        {"ChannelNameGet null", [h] { return ORV_Net_ChannelNameGet(h, 0, nullptr); }, Expect::Error, kBad},
        {"ChannelNameSet null", [h] { return ORV_Net_ChannelNameSet(h, 0, nullptr); }, Expect::Error, kBad},
        {"ChannelNameAllGet null", [h] { return ORV_NET_ChannelNameAllGet(h, nullptr); }, Expect::Error, kBad},
        {"GpioInNameAllGet null", [h] { return ORV_NET_GpioInNameAllGet(h, nullptr); }, Expect::Error, kBad},
        {"GpioOutNameAllGet null", [h] { return ORV_Net_GpioOutNameAllGet(h, nullptr); }, Expect::Error, kBad},
        {"DevRecordStatusGet null", [h] { return ORV_Net_DevRecordStatusGet(h, 0, nullptr); }, Expect::Error, kBad},
        {"DevConfigGet unknown type",
         [h] { uint32_t got; return ORV_Net_DevConfigGet(h, static_cast<ORV_Net_DevConfigCmd_e>(30), 0, block, 4, &got); },
         Expect::Error, kBad},
        {"DevConfigGet type 0",
         [h] { uint32_t got; return ORV_Net_DevConfigGet(h, static_cast<ORV_Net_DevConfigCmd_e>(0), 0, block, 4, &got); },
         Expect::Error, kBad},
        {"DevConfigGet null received", [h] { return ORV_Net_DevConfigGet(h, CFG_AUDIO, 0, block, 20, nullptr); },
         Expect::Error, kBad},
        {"DevConfigGet wrong size", [h] { uint32_t got; return ORV_Net_DevConfigGet(h, CFG_AUDIO, 0, block, 19, &got); },
         Expect::Error, NET_ERR_PACKET_SIZE},
        {"DevConfigSet unknown type",
         [h] { return ORV_Net_DevConfigSet(h, static_cast<ORV_Net_DevConfigCmd_e>(30), 0, block, 4); }, Expect::Error, kBad},
        {"DevConfigSet read-only type", [h] { return ORV_Net_DevConfigSet(h, CFG_VIDEO_SIZE, 0, block, 16); },
         Expect::Error, kBad},
        {"DevConfigSet null", [h] { return ORV_Net_DevConfigSet(h, CFG_AUDIO, 0, nullptr, 20); }, Expect::Error, kBad},
        {"DevConfigSet 4097 bytes", [h] { return ORV_Net_DevConfigSet(h, CFG_CMD_06, 0, block, 4097); }, Expect::Error, kBad},
        {"ConfigFileExport null", [h] { return ORV_Net_ConfigFileExport(h, nullptr); }, Expect::Error, kBad},
        {"ConfigFileExport unwritable", [h, blocked] { return ORV_Net_ConfigFileExport(h, blocked.c_str()); },
         Expect::Error, NET_ERR_FILE_OPEN},
        {"ConfigFileImport null", [h] { return ORV_Net_ConfigFileImport(h, nullptr); }, Expect::Error, kBad},
        {"ConfigFileImport missing", [h, missing] { return ORV_Net_ConfigFileImport(h, missing.c_str()); }, Expect::Error,
         NET_ERR_FILE_OPEN},
        {"ManualAlarmStatusGet null", [h] { return ORV_Net_ManualAlarmStatusGet(h, nullptr); }, Expect::Error, kBad},
        {"DefenceStatusGet null", [h] { return ORV_Net_DefenceStatusGet(h, nullptr); }, Expect::Error, kBad},
        {"DevLogSearch null", [h] { return ORV_Net_DevLogSearch(h, nullptr) != 0; }, Expect::Error, kBad},
        {"DevLogSearchNext unknown", [] { QVMX_Log_t l; return ORV_Net_DevLogSearchNext(kUnknownHandle, &l); },
         Expect::NoError},
        {"DevLogSearchClose unknown", [] { return ORV_Net_DevLogSearchClose(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"DevLogDelete 342", [h] { return ORV_Net_DevLogDelete(h, 342, times); }, Expect::Error, kBad},
        {"DevLogDelete 0", [h] { return ORV_Net_DevLogDelete(h, 0, times); }, Expect::Error, kBad},
        {"DevLogDelete null", [h] { return ORV_Net_DevLogDelete(h, 2, nullptr); }, Expect::Error, kBad},
    });
}

// Covers record, picture and bookmark search, lock/delete, picture browsing and download exports.
TEST_F(ExportErrorTest, RecordSearchBrowseAndDownloadExports) {
    const auto h = m_login;
    // Each array has as many entries as the count its case passes (121 files, 98 pictures, 84
    // marks). Every count is one the export must refuse. Being static, the entries start zeroed,
    // and files[0] serves as an all-zero record.
    static ORV_Net_RecFile_t files[121];
    static ORV_Net_PicFile_t pictures[98];
    static ORV_Net_BookMark_t marks[84];
    // A file name under a folder that does not exist, so RecDownloadStart cannot create it.
    const std::string blocked = Unwritable("rec.H264");
    // The ...SearchNext calls with an unknown handle fail silently, while the ...Close calls give
    // NET_ERR_NO_HANDLE. RecSearchNext, PicBrowseNext and RecDownloadProgressGet with a null
    // output and an unknown handle still give NET_ERR_ILLEGAL_PARAM, so the pointer is checked
    // before the handle. PicDownloadStart with an all-zero picture is documented to fail without a
    // code.
    Check({
        {"RecSearch null", [h] { return ORV_Net_RecSearch(h, nullptr) != 0; }, Expect::Error, kBad},
        {"RecSegmentSearch null", [h] { return ORV_Net_RecSegmentSearch(h, nullptr) != 0; }, Expect::Error, kBad},
        {"PicSearch null", [h] { return ORV_Net_PicSearch(h, nullptr) != 0; }, Expect::Error, kBad},
        {"BookMarkSearch null", [h] { return ORV_Net_BookMarkSearch(h, nullptr) != 0; }, Expect::Error, kBad},
        {"RecSearch stale", [this] { ORV_Net_RecSearchCond_t c{}; return ORV_Net_RecSearch(m_stale, &c) != 0; },
         Expect::Error, NET_ERR_NOT_LOGIN},
        {"RecSearchNext unknown", [] { ORV_Net_RecFile_t r; return ORV_Net_RecSearchNext(kUnknownHandle, &r); },
         Expect::NoError},
        {"RecSegmentNext unknown", [] { ORV_Net_RecSegment_t r; return ORV_Net_RecSegmentNext(kUnknownHandle, &r); },
         Expect::NoError},
        {"PicSearchNext unknown", [] { ORV_Net_PicFile_t r; return ORV_Net_PicSearchNext(kUnknownHandle, &r); },
         Expect::NoError},
        {"BookMarkSearchNext unknown", [] { ORV_Net_BookMark_t r; return ORV_Net_BookMarkSearchNext(kUnknownHandle, &r); },
         Expect::NoError},
        {"RecSearchNext null", [] { return ORV_Net_RecSearchNext(kUnknownHandle, nullptr); }, Expect::Error, kBad},
        {"RecSearchClose unknown", [] { return ORV_Net_RecSearchClose(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"RecSegmentClose unknown", [] { return ORV_Net_RecSegmentClose(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"PicSearchClose unknown", [] { return ORV_Net_PicSearchClose(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"BookMarkSearchClose unknown", [] { return ORV_Net_BookMarkSearchClose(kUnknownHandle); }, Expect::Error,
         kNoHandle},
        {"RecLock none", [h] { return ORV_Net_RecLock(h, 0, files); }, Expect::Error, kBad},
        {"RecLock 121", [h] { return ORV_Net_RecLock(h, 121, files); }, Expect::Error, kBad},
        {"RecUnlock null", [h] { return ORV_Net_RecUnlock(h, 1, nullptr); }, Expect::Error, kBad},
        {"RecDelete 121", [h] { return ORV_Net_RecDelete(h, 121, files); }, Expect::Error, kBad},
        {"PicDelete 98", [h] { return ORV_Net_PicDelete(h, 98, pictures); }, Expect::Error, kBad},
        {"BookMarkAdd null", [h] { return ORV_Net_BookMarkAdd(h, nullptr); }, Expect::Error, kBad},
        {"BookMarkDelete 84", [h] { return ORV_Net_BookMarkDelete(h, 84, marks); }, Expect::Error, kBad},
        {"PicBrowse null", [h] { return ORV_Net_PicBrowse(h, nullptr) != 0; }, Expect::Error, kBad},
        {"PicBrowsePrev unknown", [] { uint32_t n = 0; return ORV_Net_PicBrowsePrev(kUnknownHandle, &n, nullptr); },
         Expect::Error, kNoHandle},
        {"PicBrowseNext null size", [] { return ORV_Net_PicBrowseNext(kUnknownHandle, nullptr, nullptr); }, Expect::Error,
         kBad},
        {"PicBrowseClose unknown", [] { return ORV_Net_PicBrowseClose(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"PicBrowseClose with a format handle", [this] { return ORV_Net_PicBrowseClose(m_format); }, Expect::NoError},
        {"RecDownloadStart null record", [h] { return ORV_Net_RecDownloadStart(h, nullptr, "/tmp/x") != 0; },
         Expect::Error, kBad},
        {"RecDownloadStart null path", [h] { return ORV_Net_RecDownloadStart(h, &files[0], nullptr) != 0; },
         Expect::Error, kBad},
        {"RecDownloadStart empty path", [h] { return ORV_Net_RecDownloadStart(h, &files[0], "") != 0; }, Expect::Error,
         kBad},
        {"RecDownloadStart unwritable",
         [h, blocked] { return ORV_Net_RecDownloadStart(h, &files[0], blocked.c_str()) != 0; }, Expect::Error,
         NET_ERR_FILE_OPEN},
        {"RecDownloadStop unknown", [] { return ORV_Net_RecDownloadStop(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"RecDownloadStop with a format handle", [this] { return ORV_Net_RecDownloadStop(m_format); }, Expect::NoError},
        {"RecDownloadProgressGet unknown",
         [] { uint32_t p, s; return ORV_Net_RecDownloadProgressGet(kUnknownHandle, &p, &s); }, Expect::Error, kNoHandle},
        {"RecDownloadProgressGet null", [] { uint32_t s; return ORV_Net_RecDownloadProgressGet(kUnknownHandle, nullptr, &s); },
         Expect::Error, kBad},
        {"PicDownloadStart", [h] { ORV_Net_PicFile_t p{}; return ORV_Net_PicDownloadStart(h, &p, "/tmp/x") != 0; },
         Expect::NoError},
        {"PicDownloadStop unknown", [] { return ORV_Net_PicDownloadStop(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"PicDownloadProgressGet unknown",
         [] { uint32_t p, s; return ORV_Net_PicDownloadProgressGet(kUnknownHandle, &p, &s); }, Expect::Error, kNoHandle},
    });
}

// A live-view start on the test's device; 0 when it fails.
uint32_t StartLive(ORV_Net_LoginHandle_t login, HWND window, uint32_t transport = NET_TRANS_TCP) {
    // Everything that is not set here stays zero. The callback arguments are null and frames are
    // requested in NET_CBMODE_FRAME.
    ORV_Net_RealPlayInfo_t info{};
    info.head[0] = 1;
    info.eTransMode = transport;
    info.block = transport == NET_TRANS_TCP ? 1 : 0;  // the library's refusal, not the device's
    // Returns the live-view handle, which is 0 on failure, so the cases compare it with 0 to get a
    // bool.
    return ORV_Net_RealPlayStart(login, 0, window, &info, nullptr, nullptr, NET_CBMODE_FRAME);
}

// Covers live view, playback and display exports. It is run against one open live-view handle,
// which several cases use as a handle of the wrong kind or as one without a window.
TEST_F(ExportErrorTest, LiveViewPlaybackAndDisplayExports) {
    const auto h = m_login;
    // Started without a window; display calls on it, such as ZoomOut or Shot, must fail with
    // NET_ERR_ILLEGAL_PARAM.
    const uint32_t live = StartLive(h, nullptr);
    ASSERT_NE(live, 0u);
    static int window = 0;  // never looked at: the start fails before the window is used
    const auto cb = NET_CBMODE_FRAME;
    // Playback exports given the live handle fail silently, as do RealPlayStop and PicBrowseClose
    // given the format handle. RealPlayIFrameMake, however, gives NET_ERR_NO_HANDLE for the format
    // handle. Transport 1 is illegal, save format 4 is illegal, and a non-null window with no
    // decoder library loaded gives NET_ERR_LOAD_DECODER. Every case here runs while `live` is
    // still open.
    Check({
        {"RealPlayStart null info",
         [h, cb] { return ORV_Net_RealPlayStart(h, 0, nullptr, nullptr, nullptr, nullptr, cb) != 0; }, Expect::Error,
         kBad},
        {"RealPlayStart stale", [this] { return StartLive(m_stale, nullptr) != 0; }, Expect::Error, NET_ERR_NOT_LOGIN},
        {"RealPlayStart transport 1", [h] { return StartLive(h, nullptr, 1) != 0; }, Expect::Error, kBad},
        {"RealPlayStart without the decoder library", [h] { return StartLive(h, &window) != 0; }, Expect::Error,
         NET_ERR_LOAD_DECODER},
        {"RealPlayStop unknown", [] { return ORV_Net_RealPlayStop(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"RealPlayStop with a format handle", [this] { return ORV_Net_RealPlayStop(m_format); }, Expect::NoError},
        {"PlayBackStart null info", [h] { return ORV_Net_PlayBackStart(h, 0, nullptr, nullptr, nullptr, nullptr) != 0; },
         Expect::Error, kBad},
        {"PlayBackStop with a live handle", [live] { return ORV_Net_PlayBackStop(live); }, Expect::NoError},
        {"PlayBackControl with a live handle", [live] { return ORV_Net_PlayBackControl(live, NET_PLAY_FAST, 0); },
         Expect::NoError},
        {"PlayBackCurrentTimeGet with a live handle",
         [live] { QVMX_Time_t t; return ORV_Net_PlayBackCurrentTimeGet(live, &t); }, Expect::NoError},
        {"PlayBackDrawCBRegister with a live handle",
         [live] { return ORV_Net_PlayBackDrawCBRegister(live, nullptr, nullptr); }, Expect::NoError},
        {"PlayBackCurrentTimeGet null", [live] { return ORV_Net_PlayBackCurrentTimeGet(live, nullptr); }, Expect::Error,
         kBad},
        {"RealPlayAudioStatusGet null", [live] { return ORV_Net_RealPlayAudioStatusGet(live, nullptr); }, Expect::Error,
         kBad},
        {"PlayBackAudioStatusGet unknown",
         [] { uint8_t on; return ORV_Net_PlayBackAudioStatusGet(kUnknownHandle, &on); }, Expect::Error, kNoHandle},
        {"RealPlayIFrameMake unknown", [] { return ORV_Net_RealPlayIFrameMake(kUnknownHandle); }, Expect::Error,
         kNoHandle},
        {"RealPlayIFrameMake with a format handle", [this] { return ORV_Net_RealPlayIFrameMake(m_format); },
         Expect::Error, kNoHandle},
        {"RealPlayDrawCBRegister unknown",
         [] { return ORV_Net_RealPlayDrawCBRegister(kUnknownHandle, nullptr, nullptr); }, Expect::Error, kNoHandle},
        {"RealPlayDataSaveStart format 4",
         [live] { return ORV_Net_RealPlayDataSaveStart(live, "/tmp/x.dat", static_cast<ORV_Net_SaveFormat_e>(4)); },
         Expect::Error, kBad},
        {"RealPlayDataSaveStart unwritable",
         [this, live] { return ORV_Net_RealPlayDataSaveStart(live, Unwritable("x.avi").c_str(), NET_SAVE_AVI); },
         Expect::Error, NET_ERR_FILE_OPEN},
        {"RealPlayDataSaveStart unknown",
         [] { return ORV_Net_RealPlayDataSaveStart(kUnknownHandle, "/tmp/x.dat", NET_SAVE_FRAME); }, Expect::Error,
         kNoHandle},
        {"RealPlayDataSaveStop unknown", [] { return ORV_Net_RealPlayDataSaveStop(kUnknownHandle); }, Expect::Error,
         kNoHandle},
        {"RealPlayDataSaveStart null path",
         [live] { return ORV_Net_RealPlayDataSaveStart(live, nullptr, NET_SAVE_FRAME); }, Expect::Error, kBad},
        {"RealPlayBFrameThrow without a window", [live] { return ORV_Net_RealPlayBFrameThrow(live, true); },
         Expect::Error, kBad},
        {"RealPlayBFrameThrow without the decoder library", [] { return ORV_Net_RealPlayBFrameThrow(0, true); },
         Expect::Error, NET_ERR_LOAD_DECODER},
        {"VideoCtrl_ZoomIn unknown", [] { return ORV_Net_VideoCtrl_ZoomIn(kUnknownHandle); }, Expect::Error,
         kNoHandle},
        {"VideoCtrl_ZoomOut without a window", [live] { return ORV_Net_VideoCtrl_ZoomOut(live); }, Expect::Error,
         kBad},
        {"VideoCtrl_ZoomMove unknown",
         [] { POINT a{}, b{}; return ORV_Net_VideoCtrl_ZoomMove(kUnknownHandle, &a, &b); }, Expect::Error, kNoHandle},
        {"Shot null path", [live] { return ORV_Net_Shot(live, nullptr); }, Expect::Error, kBad},
        {"Shot without a window", [live] { return ORV_Net_Shot(live, "/tmp/x.bmp"); }, Expect::Error, kBad},
        {"RealPlayRefresh unknown", [] { return ORV_Net_RealPlayRefresh(kUnknownHandle); }, Expect::Error, kNoHandle},
        {"PlayBackIsHaveVideo unknown", [] { return ORV_Net_PlayBackIsHaveVideo(kUnknownHandle); }, Expect::Error,
         kNoHandle},
    });
    // Stopping must still succeed. This shows that none of the failing cases, including
    // PlayBackStop with this handle, closed the live view.
    EXPECT_TRUE(ORV_Net_RealPlayStop(live));
}

// Local record files: before the first start every call fails without an
// error (there is no source yet), as do calls with a handle that is not
// open; out-pointers and bad starts tell why.
TEST_F(ExportErrorTest, LocalRecordFileExports) {
    // Outputs for the cases that capture by reference. They live until Check has joined each
    // case's thread.
    uint32_t value = 0;
    float position = 0;
    // Seven is a marker value: the failing RecPlayAudioStatusGet must leave it untouched, which
    // the test checks at its end.
    uint8_t on = 7;
    // These must run before any RecPlayStart in this test, so they get their own Check call ahead
    // of the one that tries to start.
    const std::vector<Case> noSourceYet = {
        {"RecPlayStop before any start", [] { return ORV_Net_RecPlayStop(kUnknownHandle); }, Expect::NoError},
        {"RecPlayCtrl before any start", [] { return ORV_Net_RecPlayCtrl(kUnknownHandle, NET_PLAY_START, 0); },
         Expect::NoError},
    };
    Check(noSourceYet);
    // Its content is 3000 'x' bytes: the file exists and can be read but holds no recording, so
    // RecPlayStart must still report NET_ERR_FILE_OPEN.
    const std::string text = m_dir + "/text.dat";
    std::ofstream(text) << std::string(3000, 'x');
    // Each start fails, so every handle stays unknown. Calls with an unknown handle fail silently,
    // while any null output pointer gives NET_ERR_ILLEGAL_PARAM. RecPlayRefresh is the exception
    // and reports NET_ERR_NO_HANDLE.
    Check({
        {"RecPlayStart null path", [] { return ORV_Net_RecPlayStart(nullptr, nullptr) != 0; }, Expect::Error, kBad},
        {"RecPlayStart missing", [this] { return ORV_Net_RecPlayStart(nullptr, Unwritable("r.dat").c_str()) != 0; },
         Expect::Error, NET_ERR_FILE_OPEN},
        {"RecPlayStart no recording", [text] { return ORV_Net_RecPlayStart(nullptr, text.c_str()) != 0; },
         Expect::Error, NET_ERR_FILE_OPEN},
        {"RecPlayStop unknown", [] { return ORV_Net_RecPlayStop(kUnknownHandle); }, Expect::NoError},
        {"RecPlayCtrl unknown", [] { return ORV_Net_RecPlayCtrl(kUnknownHandle, NET_PLAY_PAUSE, 0); },
         Expect::NoError},
        {"RecPlayPosSet unknown", [] { return ORV_Net_RecPlayPosSet(kUnknownHandle, 0.5f); }, Expect::NoError},
        {"RecPlayPosGet null", [] { return ORV_Net_RecPlayPosGet(kUnknownHandle, nullptr); }, Expect::Error, kBad},
        {"RecPlayPosGet unknown", [&] { return ORV_Net_RecPlayPosGet(kUnknownHandle, &position); }, Expect::NoError},
        {"RecPlayCurInfoGet null state",
         [&] { return ORV_Net_RecPlayCurInfoGet(kUnknownHandle, nullptr, &value, nullptr); }, Expect::Error, kBad},
        {"RecPlayTotleTimeGet null", [] { return ORV_Net_RecPlayTotleTimeGet(kUnknownHandle, nullptr); },
         Expect::Error, kBad},
        {"RecPlayPlayedTimeGet unknown", [&] { return ORV_Net_RecPlayPlayedTimeGet(kUnknownHandle, &value); },
         Expect::NoError},
        {"RecPlayAudioSwitch", [] { return ORV_Net_RecPlayAudioSwitch(kUnknownHandle, true); }, Expect::NoError},
        {"RecPlayAudioStatusGet null", [] { return ORV_Net_RecPlayAudioStatusGet(kUnknownHandle, nullptr); },
         Expect::Error, kBad},
        {"RecPlayAudioStatusGet", [&] { return ORV_Net_RecPlayAudioStatusGet(kUnknownHandle, &on); },
         Expect::NoError},
        {"RecPlayRefresh unknown local file", [] { return ORV_Net_RecPlayRefresh(0x07000123); }, Expect::Error,
         kNoHandle},
    });
    // Shows that the silent RecPlayAudioStatusGet failure did not write through its output
    // pointer.
    EXPECT_EQ(on, 7) << "left as it was";
}

}  // namespace
