// Configuration, alarms and device logs through the exports, against the
// device simulator.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "DebugSink.h"
#include "device/CNMConfigProtocol.h"
#include "ManagerFixture.h"

using namespace nettest;

namespace {

// Builds on ManagerTest. It initializes the library and logs in once per test, then clears the
// simulator's received list. Checks such as Received().empty() therefore see only the test's own
// messages, not those of the login.
class FeatureTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        ASSERT_TRUE(ORV_Net_Init("", ""));
        m_login = Login();
        ASSERT_NE(m_login, 0u);
        m_sim->ClearReceived();
    }
    // Makes deterministic bytes. The i / 256 term shifts each 256-byte run, so a run sent at the
    // wrong offset shows: out[0] is seed, while out[256] is seed + 1.
    static std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
        std::vector<uint8_t> out(n);
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 31 + seed + i / 256);
        return out;
    }
    // Returns the whole file as bytes. A file that cannot be opened gives an empty vector.
    static std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    ORV_Net_LoginHandle_t m_login = 0;
};

// ------------------------------------------------------------ configuration

TEST_F(FeatureTest, EveryBlockGetsAtItsSizeAndRefusesOneByteLess) {
    // Sweeps every config type from kFirstType to kLastType. Each block is read with a buffer of
    // its exact size, then refused with a buffer one byte smaller. Writable blocks are then
    // changed and written back.
    for (int type = CNMConfigProtocol::kFirstType; type <= CNMConfigProtocol::kLastType; ++type) {
        SCOPED_TRACE(type);
        const ConfigCmdInfo* info = CNMConfigProtocol::FindConfigCmd(type);
        ASSERT_NE(info, nullptr);
        // Per-item blocks are read at index 1, device-wide ones at 0.
        uint8_t index = 1;
        std::vector<uint8_t> block = m_sim->ConfigBlock(info->get, index);
        // When index 1 yields nothing, the assignment inside the call switches index to 0 for the
        // rest of this iteration.
        if (block.empty()) block = m_sim->ConfigBlock(info->get, index = 0);
        // Where the command table gives a nonzero size, the simulator's block must have exactly
        // that size.
        if (info->size != 0) {
            ASSERT_EQ(block.size(), info->size);
        }
        ASSERT_FALSE(block.empty());
        const auto size = static_cast<uint32_t>(block.size());
        auto cfg = static_cast<ORV_Net_DevConfigCmd_e>(type);

        std::vector<uint8_t> buf(size, 0xEE);
        uint32_t received = 0;
        ASSERT_TRUE(ORV_Net_DevConfigGet(m_login, cfg, index, buf.data(), size, &received));
        EXPECT_EQ(received, size);
        EXPECT_EQ(buf, block);
        // The index travels in byChannel.
        EXPECT_EQ(m_sim->ReceivedCmd(info->get).back().msg.byChannel, index);

        // The buffer is one byte smaller than the block, except for a 1-byte block, where it keeps
        // one byte so data() stays valid while the size passed is 0. The refusal leaves error 164
        // and still reports the full size, and the buffer stays untouched.
        std::vector<uint8_t> small(size - 1 + (size == 1), 0xEE);
        received = 0;
        EXPECT_FALSE(ORV_Net_DevConfigGet(m_login, cfg, index, small.data(), size - 1, &received));
        EXPECT_EQ(ORV_Net_LastErrorGet(), 164u);
        EXPECT_EQ(received, size);
        EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0xEE));

        if (!info->writable) {
            // Setting 9 first proves that the refused set wrote 163 itself.
            SetLastError(9);
            EXPECT_FALSE(ORV_Net_DevConfigSet(m_login, cfg, index, block.data(), size));
            EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
            continue;
        }
        auto changed = block;
        // Flipping bits in the first byte makes the written block differ from the stored one.
        changed[0] ^= 0x5A;
        ASSERT_TRUE(ORV_Net_DevConfigSet(m_login, cfg, index, changed.data(), size));
        EXPECT_EQ(m_sim->ConfigBlock(info->get, index), changed);
    }
    EXPECT_EQ(m_sim->ReceivedCmd(QVMX_CMD_CFG_VIDEO_SIZE_GET + 2).size(), 0u);
}

// Each bad argument is refused with 163: a size of 4097, a size of 0, a null buffer, index 256,
// type 30 and type 0. Received() stays empty, so nothing reached the device. 4096 bytes is still
// accepted.
TEST_F(FeatureTest, BlockArgumentsAreCheckedBeforeAnyRequest) {
    std::vector<uint8_t> big(4097, 1);
    uint32_t received = 0;
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"set 4097", [&] { return ORV_Net_DevConfigSet(m_login, CFG_CMD_06, 0, big.data(), 4097); }},
        {"set size 0", [&] { return ORV_Net_DevConfigSet(m_login, CFG_AUDIO, 0, big.data(), 0); }},
        {"set null", [&] { return ORV_Net_DevConfigSet(m_login, CFG_AUDIO, 0, nullptr, 20); }},
        {"set index 256", [&] { return ORV_Net_DevConfigSet(m_login, CFG_OSD, 256, big.data(), 98); }},
        {"get index 256", [&] { return ORV_Net_DevConfigGet(m_login, CFG_OSD, 256, big.data(), 98, &received); }},
        {"unknown type", [&] { return ORV_Net_DevConfigGet(m_login, static_cast<ORV_Net_DevConfigCmd_e>(30), 0, nullptr, 0, &received); }},
        {"set type 0", [&] { return ORV_Net_DevConfigSet(m_login, static_cast<ORV_Net_DevConfigCmd_e>(0), 0, big.data(), 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value of 5 is left first, so a stale 163 cannot pass the check.
        SetLastError(5);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
    }
    EXPECT_TRUE(m_sim->Received().empty());

    ASSERT_TRUE(ORV_Net_DevConfigSet(m_login, CFG_CMD_06, 0, big.data(), 4096));
    auto sent = m_sim->ReceivedCmd(QVMX_CMD_CFG_CMD_06_SET);
    ASSERT_EQ(sent.size(), 1u);
    // wDataLen is one more than the 4096 data bytes. As in the alarm test, the plain message is 81
    // bytes longer than wDataLen: 4178 = 4097 + 81.
    EXPECT_EQ(sent[0].msg.wDataLen, 4097);
    EXPECT_EQ(sent[0].plain.size(), 4178u);
}

// An export writes exactly the device's file with mode 0600. An import sends a start message with
// flag 1 and a 4-byte size, then pieces of at most 4096 bytes with flag 0. For example, a
// 4097-byte file goes as 4096 and then 1.
TEST_F(FeatureTest, ExportAndImportMoveTheFileInWholePieces) {
    struct Case {
        size_t size;
        std::vector<size_t> pieces;  // data sizes after the start message
    };
    const Case cases[] = {{4096, {4096}}, {4097, {4096, 1}}, {8192, {4096, 4096}}, {10, {10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto content = Pattern(c.size, static_cast<uint8_t>(c.size));
        m_sim->SetConfigFile(content);
        std::string path = m_dir + "/export.bin";
        ASSERT_TRUE(ORV_Net_ConfigFileExport(m_login, path.c_str()));
        EXPECT_EQ(ReadFile(path), content);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        m_sim->ClearReceived();
        ASSERT_TRUE(ORV_Net_ConfigFileImport(m_login, path.c_str()));
        EXPECT_EQ(m_sim->LastImportedConfig(), content);
        auto msgs = m_sim->ReceivedCmd(QVMX_CMD_CONFIG_IMPORT);
        ASSERT_EQ(msgs.size(), 1 + c.pieces.size());
        EXPECT_EQ(msgs[0].msg.byFlag, 1);
        ASSERT_EQ(msgs[0].msg.data.size(), 4u);
        uint32_t announced = 0;
        // The announced size is read in host byte order.
        std::memcpy(&announced, msgs[0].msg.data.data(), 4);
        EXPECT_EQ(announced, c.size);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(msgs[i + 1].msg.data.size(), c.pieces[i]);
            EXPECT_EQ(msgs[i + 1].msg.byFlag, 0);
        }
        // The file is removed so the next case writes it afresh.
        std::remove(path.c_str());
    }
}

TEST_F(FeatureTest, BrokenExportFailsAndLeavesNoFile) {
    // The script sends one export data packet whose flag is not set, then closes the connection.
    // The export fails with 170 and leaves no file. The same packet with flag 1 completes the
    // export.
    devsim::SimMessage packet;
    packet.SetCmd(QVMX_CMD_CONFIG_EXPORT + 1);
    packet.data = Pattern(100, 1);
    devsim::CommandScript broken;
    broken.wCmd = QVMX_CMD_CONFIG_EXPORT;
    broken.iTimes = 1;
    broken.packets = std::vector<devsim::SimMessage>{packet};
    broken.eAfterPackets = devsim::ReplyMode::Close;
    m_sim->AddScript(broken);
    std::string path = m_dir + "/broken.bin";
    EXPECT_FALSE(ORV_Net_ConfigFileExport(m_login, path.c_str()));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 170u);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    packet.byFlag = 1;  // the first packet is already the last
    broken.packets = std::vector<devsim::SimMessage>{packet};
    broken.eAfterPackets = devsim::ReplyMode::Answer;
    m_sim->AddScript(broken);
    ASSERT_TRUE(ORV_Net_ConfigFileExport(m_login, path.c_str()));
    EXPECT_EQ(ReadFile(path), Pattern(100, 1));

    // A missing folder on export and a missing file on import both give 174; an empty file on
    // import gives 175.
    EXPECT_FALSE(ORV_Net_ConfigFileExport(m_login, (m_dir + "/no/such/dir/x").c_str()));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 174u);
    EXPECT_FALSE(ORV_Net_ConfigFileImport(m_login, (m_dir + "/missing").c_str()));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 174u);
    std::ofstream(m_dir + "/empty");
    EXPECT_FALSE(ORV_Net_ConfigFileImport(m_login, (m_dir + "/empty").c_str()));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 175u);
}

// ------------------------------------------------------------ alarms

TEST_F(FeatureTest, AlarmSwitchesStatusAndClear) {
    ASSERT_TRUE(ORV_Net_ManualAlarmSwitch(m_login, true));
    EXPECT_TRUE(m_sim->ManualAlarm());
    auto sent = m_sim->ReceivedCmd(QVMX_CMD_MANUAL_ALARM_SWITCH);
    ASSERT_EQ(sent.size(), 1u);
    // The plain message is 83 bytes, and wDataLen is 2, while the data holds the single byte 1.
    EXPECT_EQ(sent[0].plain.size(), 83u);
    EXPECT_EQ(sent[0].msg.wDataLen, 2);
    EXPECT_EQ(sent[0].msg.data, std::vector<uint8_t>{1});
    uint8_t state = 9;
    ASSERT_TRUE(ORV_Net_ManualAlarmStatusGet(m_login, &state));
    EXPECT_EQ(state, 1);
    ASSERT_TRUE(ORV_Net_DefenceSwitch(m_login, true));
    EXPECT_TRUE(m_sim->Armed());
    ASSERT_TRUE(ORV_Net_DefenceSwitch(m_login, false));
    ASSERT_TRUE(ORV_Net_DefenceStatusGet(m_login, &state));
    EXPECT_EQ(state, 0);
    ASSERT_TRUE(ORV_Net_AlarmClear(m_login));
    EXPECT_EQ(m_sim->AlarmClearCount(), 1);

    struct Case {
        std::vector<uint8_t> data;
        bool ok;
        uint8_t state;
    };
    // A single nonzero byte is read as 1, for example 5 becomes 1, and 0 stays 0. Two bytes or
    // none fail with 164 and leave state at 7.
    for (const Case& c : {Case{{5}, true, 1}, Case{{0}, true, 0}, Case{{1, 1}, false, 7}, Case{{}, false, 7}}) {
        devsim::CommandScript script;
        script.wCmd = QVMX_CMD_DEFENCE_STATUS;
        script.iTimes = 1;
        script.data = c.data;
        m_sim->AddScript(script);
        state = 7;
        EXPECT_EQ(ORV_Net_DefenceStatusGet(m_login, &state), c.ok);
        EXPECT_EQ(state, c.state);
        if (!c.ok) {
            EXPECT_EQ(ORV_Net_LastErrorGet(), 164u);
        }
    }
}

// ------------------------------------------------------------ device logs

std::vector<uint8_t> WireLog(uint32_t type, const std::string& text, uint32_t announced) {
    // An entry is an 81-byte head, then a 4-byte text length, then the text, so it has 85 + text
    // bytes. Year is in bytes 0 and 1, low byte first. Type is in bytes 12 to 15, 255 is at byte
    // 16, and the user name starts at byte 17.
    std::vector<uint8_t> out(81, 0);
    out[0] = 0xE8, out[1] = 0x07;  // year 2024
    std::memcpy(&out[12], &type, 4);
    out[16] = 255;
    std::memcpy(&out[17], "admin", 5);
    // The length is written low byte first and need not match the text carried. This lets a test
    // announce more than the packet holds.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(announced >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// 120 entries with text lengths (i * 37) % 256 are enough to span several answer packets; for i =
// 7 this is 3 characters 'h'. Next returns each entry in order and keeps returning false once they
// run out. Close succeeds once and then fails.
TEST_F(FeatureTest, LogSearchAcrossSeveralPacketsReturnsEveryEntryInOrder) {
    std::vector<devsim::LogEntry> logs;
    for (size_t i = 0; i < 120; ++i) {
        devsim::LogEntry e;
        e.time[0] = static_cast<uint8_t>(i);
        e.dwType = static_cast<uint32_t>(i);
        e.strUser = "admin";
        e.strText = std::string((i * 37) % 256, static_cast<char>('a' + i % 26));
        logs.push_back(e);
    }
    m_sim->SetLogs(logs);
    ORV_Net_LogSearchCond_t cond{};
    cond.dwType = 0;  // every type, over every year the entries name
    cond.stEnd.wYear = 9999;
    ORV_Net_SearchHandle_t search = ORV_Net_DevLogSearch(m_login, &cond);
    ASSERT_NE(search, 0u);
    auto sent = m_sim->ReceivedCmd(QVMX_CMD_LOG_SEARCH);
    ASSERT_EQ(sent.size(), 1u);
    // The search condition travels as 28 bytes.
    EXPECT_EQ(sent[0].msg.data.size(), 28u);
    QVMX_Log_t entry{};
    for (size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(ORV_Net_DevLogSearchNext(search, &entry));
        EXPECT_EQ(+entry.dwType, i);
        EXPECT_EQ(std::string(entry.szContent), logs[i].strText);
        EXPECT_STREQ(entry.szUserName, "admin");
    }
    EXPECT_FALSE(ORV_Net_DevLogSearchNext(search, &entry));
    EXPECT_FALSE(ORV_Net_DevLogSearchNext(search, &entry));
    EXPECT_TRUE(ORV_Net_DevLogSearchClose(search));
    EXPECT_FALSE(ORV_Net_DevLogSearchClose(search));
}

// The first packet holds entry 1 and a second entry that announces 200 text bytes but carries 5.
// That cut entry is dropped along with the rest of its packet. The search goes on with the flagged
// second packet, whose entry 3 comes next.
TEST_F(FeatureTest, LogEntryRunningPastItsPacketEndsThatPacketOnly) {
    devsim::SimMessage first, second;
    first.SetCmd(QVMX_CMD_LOG_SEARCH + 1);
    second.SetCmd(QVMX_CMD_LOG_SEARCH + 1);
    first.data = WireLog(1, "ok", 2);
    auto cut = WireLog(2, "short", 200);  // announces 200 text bytes, carries 5
    first.data.insert(first.data.end(), cut.begin(), cut.end());
    second.data = WireLog(3, "", 0);  // an empty text at the very end: 85 bytes
    second.byFlag = 1;
    devsim::CommandScript script;
    script.wCmd = QVMX_CMD_LOG_SEARCH;
    script.iTimes = 1;
    script.packets = std::vector<devsim::SimMessage>{first, second};
    m_sim->AddScript(script);
    ORV_Net_LogSearchCond_t cond{};
    ORV_Net_SearchHandle_t search = ORV_Net_DevLogSearch(m_login, &cond);
    ASSERT_NE(search, 0u);
    QVMX_Log_t entry{};
    ASSERT_TRUE(ORV_Net_DevLogSearchNext(search, &entry));
    EXPECT_EQ(+entry.dwType, 1u);
    EXPECT_STREQ(entry.szContent, "ok");
    ASSERT_TRUE(ORV_Net_DevLogSearchNext(search, &entry));
    EXPECT_EQ(+entry.dwType, 3u);
    EXPECT_STREQ(entry.szContent, "");
    EXPECT_FALSE(ORV_Net_DevLogSearchNext(search, &entry));
    EXPECT_TRUE(ORV_Net_DevLogSearchClose(search));
}

// A device that never answers the search, or drops its connection at once,
// has not said its log is empty: the search fails and says why.
TEST_F(FeatureTest, LogSearchWithoutAnyAnswerFails) {
    // A silent device gives 170 plus 3, that is 173, and a closed connection gives 170. In both
    // cases the search returns handle 0.
    const struct {
        devsim::ReplyMode mode;
        uint32_t error;
    } cases[] = {{devsim::ReplyMode::Silent, 173}, {devsim::ReplyMode::Close, 170}};
    for (const auto& c : cases) {
        // Clearing removes the previous case's script, so it cannot answer this search.
        m_sim->ClearScripts();
        devsim::CommandScript script;
        script.wCmd = QVMX_CMD_LOG_SEARCH;
        script.packets = std::vector<devsim::SimMessage>{};
        script.eAfterPackets = c.mode;
        m_sim->AddScript(script);
        SetLastError(0);
        ORV_Net_LogSearchCond_t cond{};
        EXPECT_EQ(ORV_Net_DevLogSearch(m_login, &cond), 0u) << c.error;
        EXPECT_EQ(ORV_Net_LastErrorGet(), c.error);
    }
}

// Counts of 342 or 0, and a null array, are refused with 163 before anything is sent. 341 times go
// as 4092 bytes, which is 12 bytes per time. DevLogClear then empties the simulator's log.
TEST_F(FeatureTest, LogDeleteTakesAtMost341EntriesAndClearEmptiesTheLog) {
    std::vector<QVMX_Time_t> times(342);
    SetLastError(3);
    EXPECT_FALSE(ORV_Net_DevLogDelete(m_login, 342, times.data()));
    EXPECT_FALSE(ORV_Net_DevLogDelete(m_login, 0, times.data()));
    EXPECT_FALSE(ORV_Net_DevLogDelete(m_login, 1, nullptr));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 163u);
    EXPECT_TRUE(m_sim->Received().empty());
    ASSERT_TRUE(ORV_Net_DevLogDelete(m_login, 341, times.data()));
    auto sent = m_sim->ReceivedCmd(QVMX_CMD_LOG_DELETE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msg.data.size(), 4092u);
    ASSERT_FALSE(m_sim->Logs().empty());
    ASSERT_TRUE(ORV_Net_DevLogClear(m_login));
    EXPECT_TRUE(m_sim->Logs().empty());
}

}  // namespace

// A get asks the device whatever the caller's buffer is, so that the
// answer's length tells the block's size; only a copy that would not fit
// the caller's buffer is refused.
TEST_F(FeatureTest, GetReportsTheBlockSizeWhateverTheBuffer) {
    std::vector<uint8_t> big(4097, 1);
    struct Case {
        const char* name;
        uint8_t* buffer;
        uint32_t size;
        uint32_t error;
    };
    // Every case still sends one audio get and reports the block's 20 bytes in received. A zero
    // size or a 4097-byte buffer fails with 164, and a null buffer of 20 bytes fails with 163.
    const Case cases[] = {
        {"size 0", nullptr, 0, 164},
        {"4097", big.data(), 4097, 164},
        {"null buffer of the right size", nullptr, 20, 163},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t received = 0;
        // Counting before each call shows that exactly one request went out per case.
        size_t before = m_sim->ReceivedCmd(QVMX_CMD_CFG_AUDIO_GET).size();
        EXPECT_FALSE(ORV_Net_DevConfigGet(m_login, CFG_AUDIO, 0, c.buffer, c.size, &received));
        EXPECT_EQ(ORV_Net_LastErrorGet(), c.error);
        EXPECT_EQ(received, 20u);
        EXPECT_EQ(m_sim->ReceivedCmd(QVMX_CMD_CFG_AUDIO_GET).size(), before + 1);
    }
    // The 4097-byte buffer was never written.
    EXPECT_EQ(big, std::vector<uint8_t>(4097, 1));
}

// An export never deletes or changes a file it did not write: a read-only
// file stays byte for byte, also where the folder would let it be replaced,
// and a writable one is replaced only by a complete export.
TEST_F(FeatureTest, ExportLeavesFilesItDidNotWriteAlone) {
    // The broken export leaves the writable older.bin as it was. A normal export then replaces it
    // with the device's file at mode 0600. The read-only kept.bin makes the export fail with 174
    // and keeps its content.
    const std::string older = m_dir + "/older.bin";
    std::ofstream(older, std::ios::binary) << "older";
    devsim::SimMessage packet;
    packet.SetCmd(QVMX_CMD_CONFIG_EXPORT + 1);
    packet.data = Pattern(10, 2);
    devsim::CommandScript broken;
    broken.wCmd = QVMX_CMD_CONFIG_EXPORT;
    broken.iTimes = 1;
    broken.packets = std::vector<devsim::SimMessage>{packet};
    broken.eAfterPackets = devsim::ReplyMode::Close;
    m_sim->AddScript(broken);
    EXPECT_FALSE(ORV_Net_ConfigFileExport(m_login, older.c_str()));
    EXPECT_EQ(ReadFile(older), std::vector<uint8_t>({'o', 'l', 'd', 'e', 'r'}));

    // The one-shot broken script is used up, so the simulator answers normally.
    ASSERT_TRUE(ORV_Net_ConfigFileExport(m_login, older.c_str()));
    EXPECT_EQ(ReadFile(older), m_sim->ConfigFile());
    struct stat st {};
    ASSERT_EQ(stat(older.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string kept = m_dir + "/kept.bin";
    std::ofstream(kept, std::ios::binary) << "earlier export";
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    EXPECT_FALSE(ORV_Net_ConfigFileExport(m_login, kept.c_str()));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 174u);
    EXPECT_EQ(ReadFile(kept), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'e', 'x', 'p', 'o', 'r', 't'}));
    size_t entries = 0;  // nothing of the failed attempts is left beside them
    if (DIR* dir = opendir(m_dir.c_str())) {
        while (dirent* entry = readdir(dir)) entries += entry->d_name[0] != '.';
        closedir(dir);
    }
    EXPECT_EQ(entries, 3u);  // device.key, older.bin, kept.bin
}

// The import and export write only the log lines their failures call for.
TEST_F(FeatureTest, ConfigurationFileFailuresLogOnlyTheirOwnLines) {
    std::vector<std::string> lines;
    // The sink collects every debug line written during one failed export to a missing folder and
    // one import the device refuses with result 1.
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    EXPECT_FALSE(ORV_Net_ConfigFileExport(m_login, (m_dir + "/no/such/dir/x").c_str()));
    devsim::CommandScript refuse;
    refuse.wCmd = QVMX_CMD_CONFIG_IMPORT;
    refuse.iTimes = 1;
    refuse.result = 1;
    m_sim->AddScript(refuse);
    std::ofstream(m_dir + "/cfg.bin") << "configuration";
    EXPECT_FALSE(ORV_Net_ConfigFileImport(m_login, (m_dir + "/cfg.bin").c_str()));
    // Resetting the sink matters because lines is destroyed when the test returns, while the sink
    // would still point at it.
    OrvSetDebugSinkForTest({});
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("ExportConf false"), std::string::npos) << line;
        EXPECT_EQ(line.find("ImportConf false"), std::string::npos) << line;
    }
}
