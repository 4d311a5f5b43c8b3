/*
 * These tests drive the protocol session straight against the simulator through the MaintTest
 * fixture. They check that fixed-size replies fill exactly their record and that wrong lengths
 * leave the output untouched. They also cover the whole-record disk list, the disk set, the format
 * start, progress and stop, and the setting tests, whose log output must never contain a password.
 * Power commands are checked one per fresh session, because the device hangs up after each. Each
 * reply shape is set up with Script or ScriptMode before the call that consumes it.
 */
#include <cstring>
#include <functional>
#include <string>

#include "DebugSink.h"
#include "MaintFixture.h"

using namespace nettest;

namespace {

// Copies an object's raw bytes, so a struct can be compared with the bytes the simulator sent or
// received.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Builds one disk record of 1 + 32 + 1 + 1 + 1 + 4 + 4 + 12 + 8 + 8 + 4 = 76 bytes, the record
// size that the disk tests below compare against.
std::vector<uint8_t> DiskRecord(uint8_t id, const std::string& serial, uint8_t port) {
    std::vector<uint8_t> r;
    CByteWriter w(r);
    w.U8(id);
    w.FixedText(serial, 32);
    w.U8(1);
    w.U8(1);
    w.U8(port);
    w.U32(0);
    w.U32(0);
    w.Zeros(12);
    w.U64(2000398934016ull);
    w.U64(1000000000000ull);
    w.Zeros(4);
    return r;
}

TEST_F(MaintTest, FixedRecordsTakeExactlyTheirLength) {
    ORV_Net_DevCapacity_t cap{};
    ASSERT_TRUE(m_session->GetDevCapacity(&cap));
    EXPECT_EQ(Bytes(&cap, sizeof(cap)), m_sim->Capacity());
    EXPECT_STREQ(cap.szSerial, "SIM-0001-ORV");
    EXPECT_EQ(uint32_t{cap.dwFirmwareVersion}, 0x02010305u);
    EXPECT_EQ(uint32_t{cap.dwFirmwareDate} >> 16, 2026u);
    // The channel count is checked against byte 53 of the simulator's raw capacity record, which
    // ties the field to that offset.
    EXPECT_EQ(cap.byVideoIn, m_sim->Capacity()[53]);

    struct Case {
        const char* name;
        uint16_t cmd;
        size_t good;
        std::function<bool(void*)> call;
    };
    MaintSession& s = *m_session;
    // The exact reply lengths are 74, 75, 76, 1 and 673. The 700-byte buffer holds the longest, so
    // the byte just past each record can be checked.
    const Case cases[] = {
        {"capacity", devsim::CMD_CAPACITY_GET, 74,
         [&](void* out) { return s.GetDevCapacity(static_cast<ORV_Net_DevCapacity_t*>(out)); }},
        {"status", devsim::CMD_STATUS_GET, 75,
         [&](void* out) { return s.GetDevStatus(static_cast<ORV_Net_DevStatus_t*>(out)); }},
        {"disk info", devsim::CMD_DISK_INFO_GET, 76,
         [&](void* out) { return s.GetDiskInfo(1, static_cast<ORV_Net_DiskInfo_t*>(out)); }},
        {"record status", devsim::CMD_RECORD_STATUS, 1,
         [&](void* out) { return s.DevRecordStatus(0, static_cast<uint8_t*>(out)); }},
        {"reference quality", devsim::CMD_REF_QUALITY_GET, 673,
         [&](void* out) { return s.GetRefQuality(0, 1, static_cast<ORV_Net_RefQualityTable_t*>(out)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out(700, 0xEE);
        // A reply of exactly good bytes must fill the record up to its last byte and stop there.
        // Replies one byte short or one byte long must fail with 164 and write nothing.
        Script(c.cmd, std::vector<uint8_t>(c.good, 0x01));
        ASSERT_TRUE(c.call(out.data()));
        EXPECT_EQ(out[c.good - 1], 0x01);
        EXPECT_EQ(out[c.good], 0xEE) << "wrote past the record";
        for (size_t wrong : {c.good - 1, c.good + 1}) {
            std::vector<uint8_t> untouched(700, 0xEE);
            Script(c.cmd, std::vector<uint8_t>(wrong, 0x02));
            EXPECT_FALSE(c.call(untouched.data()));
            EXPECT_EQ(GetLastError(), 164u);
            EXPECT_EQ(untouched, std::vector<uint8_t>(700, 0xEE));
        }
        // A null output is refused with 163 for every kind of record.
        EXPECT_FALSE(c.call(nullptr));
        EXPECT_EQ(GetLastError(), 163u);
    }
}

// Each list entry is a whole 76-byte record. Entries the reply does not fill are zeroed, and at
// most sixteen entries fit.
TEST_F(MaintTest, DiskListIsWholeRecordsUpToSixteen) {
    ORV_Net_DiskInfo_t disks[16];
    // The device's own list: disk 2 at port 5 and an unused entry.
    ASSERT_TRUE(m_session->GetDiskList(disks));
    auto own = m_sim->Disks();
    for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(Bytes(&disks[i], 76), own[i]);
    EXPECT_EQ(disks[1].byPort, 5);

    std::vector<uint8_t> two = DiskRecord(1, "WD-1", 1);
    auto second = DiskRecord(2, "", 5);
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_EQ(two.size(), 152u);
    Script(devsim::CMD_DISK_LIST, two);
    std::memset(disks, 0xEE, sizeof(disks));
    ASSERT_TRUE(m_session->GetDiskList(disks));
    EXPECT_STREQ(disks[0].szSerial, "WD-1");
    EXPECT_EQ(uint64_t{disks[0].ullTotal}, 2000398934016ull);
    EXPECT_EQ(uint64_t{disks[0].ullUsed}, 1000000000000ull);
    EXPECT_STREQ(disks[1].szSerial, "");
    EXPECT_EQ(disks[1].byPort, 5);
    // Two records were received, so entries 2 to 15, which is 14 × 76 bytes, must be zero rather
    // than the 0xEE fill.
    const std::vector<uint8_t> zero(76 * 14, 0);
    EXPECT_EQ(Bytes(&disks[2], 76 * 14), zero);

    // 1292 is 17 × 76, one record more than sixteen. 75 is not a whole record, and 153 is 2 × 76 +
    // 1. All three must fail with 164 before anything is written.
    for (size_t size : {size_t{1292}, size_t{75}, size_t{153}}) {
        Script(devsim::CMD_DISK_LIST, std::vector<uint8_t>(size, 1));
        std::memset(disks, 0xEE, sizeof(disks));
        EXPECT_FALSE(m_session->GetDiskList(disks)) << size;
        EXPECT_EQ(GetLastError(), 164u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(disks)[0], 0xEE);
    }
}

// The disk number goes in the message channel and the record as its data. The simulator keeps that
// record, so the next Get returns the change.
TEST_F(MaintTest, DiskSetSendsTheRecordForItsDisk) {
    ORV_Net_DiskInfo_t disk{};
    ASSERT_TRUE(m_session->GetDiskInfo(2, &disk));
    disk.bEnable = 0;
    disk.byRwAttr = 0;
    ASSERT_TRUE(m_session->SetDiskInfo(2, &disk));
    auto sent = m_sim->ReceivedCmd(devsim::CMD_DISK_INFO_SET);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msg.byChannel, 2);
    EXPECT_EQ(sent[0].msg.data, Bytes(&disk, 76));
    ORV_Net_DiskInfo_t again{};
    ASSERT_TRUE(m_session->GetDiskInfo(2, &again));
    EXPECT_EQ(again.bEnable, 0);
    EXPECT_FALSE(m_session->SetDiskInfo(2, nullptr));
    EXPECT_EQ(GetLastError(), 163u);
}

TEST_F(MaintTest, FormatProgressAndStop) {
    m_sim->SetFormatProgress({99, 100});
    ASSERT_TRUE(m_session->DiskFormatStart(2, 1));
    auto start = m_sim->ReceivedCmd(devsim::CMD_DISK_FORMAT_START);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].msg.byChannel, 2);
    // The second argument, 1, is sent as four bytes with the low byte first.
    EXPECT_EQ(start[0].msg.data, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(m_sim->FormattingDisk(), 2);

    uint32_t percent = 0, state = 0;
    // Progress 99 reads as state 2 and 100 as state 1. A 2-byte reply is the wrong length and
    // fails with 164.
    ASSERT_TRUE(m_session->DiskFormatProgress(2, &percent, &state));
    EXPECT_EQ(percent, 99u);
    EXPECT_EQ(state, 2u);
    ASSERT_TRUE(m_session->DiskFormatProgress(2, &percent, &state));
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(state, 1u);
    Script(devsim::CMD_DISK_FORMAT_PROGRESS, {100, 0});
    EXPECT_FALSE(m_session->DiskFormatProgress(2, &percent, &state));
    EXPECT_EQ(GetLastError(), 164u);

    EXPECT_TRUE(m_session->DiskFormatStop(2));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_DISK_FORMAT_STOP).at(0).msg.byChannel, 2);
    // A device that drops the connection instead of answering.
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    // When the device closes the connection instead of answering, the stop fails and an error line
    // naming StopDiskFormat goes to the debug sink.
    ScriptMode(devsim::CMD_DISK_FORMAT_STOP, devsim::ReplyMode::Close);
    EXPECT_FALSE(m_session->DiskFormatStop(2));
    OrvSetDebugSinkForTest({});
    bool logged = false;
    for (const auto& line : lines) logged |= line.find("[ERROR]StopDiskFormat() return") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Each setting test sends its block as is, at 331, 66 and 453 bytes. A refusal, result 4, becomes
// the last error, and no debug line may contain any of the passwords.
TEST_F(MaintTest, SettingTestsSendTheirBlockAndNeverLogThePassword) {
    ORV_Net_DdnsCfg_t ddns{};
    std::strcpy(ddns.szDomain, "cam.example.net");
    std::strcpy(ddns.szUserName, "dyn");
    std::strcpy(ddns.szPassword, "Ddns-Secret-9");
    ORV_Net_PPPoECfg_t pppoe{};
    std::memcpy(pppoe.byData + 1, "Pppoe-Secret-8", 14);
    ORV_Net_EmailCfg_t mail{};
    std::strcpy(mail.szSmtpServer, "smtp.example.net");
    std::strcpy(mail.szPassword, "Mail-Secret-7");

    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    EXPECT_TRUE(m_session->DDNSTest(&ddns));
    EXPECT_TRUE(m_session->PPPoETest(&pppoe));
    EXPECT_TRUE(m_session->EMailTest(&mail));
    devsim::CommandScript refuse;
    refuse.wCmd = devsim::CMD_EMAIL_TEST;
    refuse.iTimes = 1;
    refuse.result = 4;
    m_sim->AddScript(refuse);
    EXPECT_FALSE(m_session->EMailTest(&mail));
    EXPECT_EQ(GetLastError(), 4u);
    OrvSetDebugSinkForTest({});

    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_DDNS_TEST).at(0).msg.data, Bytes(&ddns, 331));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_PPPOE_TEST).at(0).msg.data, Bytes(&pppoe, 66));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_EMAIL_TEST).at(0).msg.data, Bytes(&mail, 453));
    // The sink was reset before this loop, so lines holds only what the calls above logged.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    }

    // Null blocks are refused with 163 before anything is sent, so the simulator still holds only
    // one DDNS test.
    EXPECT_FALSE(m_session->DDNSTest(nullptr));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_FALSE(m_session->PPPoETest(nullptr));
    EXPECT_FALSE(m_session->EMailTest(nullptr));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_DDNS_TEST).size(), 1u);
}

// Each case uses a fresh session, because the device hangs up after every power command. Only the
// reset carries a payload, its argument 1.
TEST_F(MaintTest, PowerCommandsReachTheDeviceWhichThenHangsUp) {
    struct Case {
        uint16_t cmd;
        std::function<bool(MaintSession&)> call;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {devsim::CMD_REBOOT, [](MaintSession& s) { return s.DevReboot(); }, {}},
        {devsim::CMD_SHUTDOWN, [](MaintSession& s) { return s.DevShutDown(); }, {}},
        {devsim::CMD_RESET, [](MaintSession& s) { return s.DevReset(1); }, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        auto session = std::make_shared<MaintSession>();
        session->SetCryptKey(TestKey());
        ASSERT_TRUE(session->Login("127.0.0.1", m_sim->Port(), "admin", "admin123"));
        ASSERT_TRUE(c.call(*session));
        auto sent = m_sim->ReceivedCmd(c.cmd);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].msg.data, c.payload);
        // The device has gone: the next request fails in the transport.
        uint8_t on = 0;
        // This waits up to 100 × 10 ms for the device side to close, so the next request fails in
        // the transport and not by chance.
        for (int i = 0; i < 100 && m_sim->OpenConnectionCount() != 0; ++i) usleep(10000);
        EXPECT_FALSE(session->DevRecordStatus(0, &on));
        // Clearing the received commands lets the next case expect a count of exactly one.
        m_sim->ClearReceived();
    }
    // The fixture's own session went down with the device too.
    m_session->Logout();
}

// A login as operator is refused the reboot with 5, which is passed on as the last error.
TEST_F(MaintTest, OperatorsAreRefusedPowerCommands) {
    auto op = std::make_shared<MaintSession>();
    op->SetCryptKey(TestKey());
    ASSERT_TRUE(op->Login("127.0.0.1", m_sim->Port(), "operator", "op123"));
    EXPECT_FALSE(op->DevReboot());
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
