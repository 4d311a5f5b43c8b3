// Every page byte for byte: the simulator holds fixture blocks whose bytes
// are none of them zero (texts aside); after the load the controls show the
// fixture's values; fields are edited through the controls; Set sends the
// fixture patched at the fields' offsets (from the tables here, not from
// the pages' code) and every byte the page does not edit as it came.
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

#include "CClientData.h"
#include "DeviceTaskProbe.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "ConfigTest.h"
#include "ORV_Net_SDK.h"

using namespace clientkit;
using namespace configtest;

namespace {


// A 12-byte time block: year low byte, year high byte, month, day, a filler 0x5A at offset 4,
// hour, minute, second, then four filler bytes. For 2026 the year bytes are 0xEA and 0x07.
std::vector<uint8_t> Time12(int year, int month, int day, int hour, int minute, int second) {
    return {static_cast<uint8_t>(year & 0xFF), static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(month),
            static_cast<uint8_t>(day), 0x5A, static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
            static_cast<uint8_t>(second), 0x11, 0x22, 0x33, 0x44};
}

// The block must already hold offset + bytes.size() bytes; Put overwrites in place and never grows
// the block.
void Put(std::vector<uint8_t>& block, size_t offset, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<long>(offset));
}

class PageBytesTest : public ConfigTest {};

TEST_F(PageBytesTest, DeviceParametersSendGeneralThenNtpWithAnUntouchedNameAsItCame) {
    Login();
    auto general = Fixture(136, 1);
    const std::string name = std::string("\x81\x30", 2) + "Cam\xFF";  // no GBK text has these bytes
    // The name fills bytes 0 to 127. Word 128 is shown in 442 as 42. Word 132, set to 1, shows as
    // NTSC, and after picking PAL it is written as 0.
    PutName(general, 0, 128, name);
    PutU32(general, 128, 42);
    PutU32(general, 132, 1);
    auto ntp = Fixture(154, 2);
    // Byte 0 is the NTP check (1026), bytes 1 to 128 the server, byte 129 a fixture value, and the
    // two time blocks at 130 and 142 feed 1027 and 1029.
    ntp[0] = 1;
    PutName(ntp, 1, 128, "ntp.example.org");
    ntp[129] = 3;
    Put(ntp, 130, Time12(2026, 11, 20, 9, 5, 1));
    Put(ntp, 142, Time12(2026, 11, 21, 9, 5, 1));
    Sim().SetConfigBlock(0x0301, 0, general);
    Sim().SetClockRunning(false);  // shows the time set, however long the page takes
    Sim().SetConfigBlock(0x0313, 0, Time12(2026, 11, 20, 10, 15, 30));
    // Zone 28 is shown as language entry 735 + 28, so zone n is expected as text 735 + n.
    Sim().SetConfigBlock(0x0317, 0, {28, 0, 0, 0});
    Sim().SetConfigBlock(0x030D, 0, ntp);

    CRemoteConfigPage* page = OpenAt(343);
    ExpectShown(page, {{272, CGbkCodec::ToUnicode(name.c_str(), name.size())},
                       {442, "42"},
                       {444, "NTSC"},
                       {451, LangText(735 + 28)},
                       {367, "2026-11-20"},
                       {368, "10:15:30"},
                       {1026, "[x]"},
                       {445, "ntp.example.org"},
                       {1027, QStringLiteral("成功, 2026-11-20 09:05")},
                       {1029, "2026-11-21 09:05"}});

    TypeInto(page, 442, "7");
    PickItem(page, 444, "PAL");
    TypeInto(page, 445, "time.example.org");
    // Unchecked, NTP greys its fields; the server still goes out.
    ClickCtrl(page, 1026);
    EXPECT_FALSE(PageCtrl(page, 445)->isEnabled());
    Send(page, 382);
    auto generalOut = general;
    PutU32(generalOut, 128, 7);
    PutU32(generalOut, 132, 0);
    auto ntpOut = ntp;
    ntpOut[0] = 0;
    PutText(ntpOut, 1, 128, "time.example.org");
    // The general block is written first, then NTP. Only words 128 and 132 of the general block
    // change, so the name goes back as its raw bytes; NTP changes only byte 0 and the server text.
    ExpectWrites({{0x0303, 0, generalOut}, {0x030F, 0, ntpOut}});
}

TEST_F(PageBytesTest, DeviceParametersClockButtonAndTimeZoneWriteAtOnce) {
    Login();
    CRemoteConfigPage* page = OpenAt(343);
    PageCtrl<QDateEdit>(page, 367)->setDate(QDate(2026, 12, 24));
    PageCtrl<QTimeEdit>(page, 368)->setTime(QTime(8, 30, 5));
    Send(page, 446);
    // 2026 is 0x07EA, written low byte first as 0xEA 0x07. Byte 4 and bytes 8 to 11 are written as
    // 0, whatever the filler in the blocks read.
    ExpectWrites({{0x0315, 0, {0xEA, 0x07, 12, 24, 0, 8, 30, 5, 0, 0, 0, 0}}});

    // A zone is written at once, then all four blocks are read again; no
    // success box.
    ClearJournal();
    // Picking zone 5 writes it as a 4-byte value at once. The page then reads the general, clock,
    // zone and NTP blocks, in that order.
    PickItem(page, 451, LangText(735 + 5));
    ExpectWrites({{0x0319, 0, {5, 0, 0, 0}}});
    std::vector<uint16_t> reads;
    for (const Sent& s : Journal())
        if (s.wCmd != 0x0319) reads.push_back(s.wCmd);
    EXPECT_EQ(reads, (std::vector<uint16_t>{0x0301, 0x0313, 0x0317, 0x030D}));
}

// A 595-byte block. Addresses are 32-byte texts at 1, 33, 65, 97 (the MAC), 134 and 166; the port
// is the word at 129. Byte 0 = 0 selects a fixed address and byte 133 = 0 fixed DNS servers.
// Different seeds give different filler elsewhere.
std::vector<uint8_t> NetworkFixture(uint32_t seed) {
    auto net = Fixture(595, seed);
    net[0] = 0;  // fixed address
    PutName(net, 1, 32, "192.168.1.64");
    PutName(net, 33, 32, "255.255.255.0");
    PutName(net, 65, 32, "192.168.1.1");
    PutName(net, 97, 32, "00:1A:2B:3C:4D:01");
    PutU32(net, 129, 8000);
    net[133] = 0;  // fixed DNS
    PutName(net, 134, 32, "192.168.1.2");
    PutName(net, 166, 32, "8.8.8.8");
    return net;
}

TEST_F(PageBytesTest, NetworkSetPatchesItsOwnFreshReadOfTheBlock) {
    Login();
    auto net = NetworkFixture(3);
    Sim().SetConfigBlock(0x031B, 0, net);
    CRemoteConfigPage* page = OpenAt(344);
    ExpectShown(page, {{1020, "00:1A:2B:3C:4D:01"},
                       {205, "8000"},
                       {1013, "[ ]"},
                       {1014, "[x]"},
                       {1021, "192.168.1.64"},
                       {1003, "255.255.255.0"},
                       {1004, "192.168.1.1"},
                       {1015, "[ ]"},
                       {1016, "[x]"},
                       {1005, "192.168.1.2"},
                       {1006, "8.8.8.8"}});

    // The device changes what the page does not show (and its MAC) meanwhile.
    auto changed = NetworkFixture(4);
    Sim().SetConfigBlock(0x031B, 0, changed);
    TypeInto(page, 1006, "8.8.4.4");
    Send(page, 3);
    // The page's fields over the Set's own read: untouched addresses as the
    // page loaded them, the typed one written anew.
    auto out = changed;
    // The expected write starts from the device's changed block. The page's loaded addresses, mode
    // bytes and port go over it; the MAC at 97 is not copied back, so the device's new MAC stays.
    for (size_t offset : {1, 33, 65, 134}) std::copy_n(net.begin() + static_cast<long>(offset), 32, out.begin() + static_cast<long>(offset));
    out[0] = 0;
    PutU32(out, 129, 8000);
    out[133] = 0;
    PutText(out, 166, 32, "8.8.4.4");
    ExpectWrites({{0x031D, 0, out}});
}

TEST_F(PageBytesTest, NetworkAsksBeforeAChangeThatCutsTheConnection) {
    Login();
    Sim().SetConfigBlock(0x031B, 0, NetworkFixture(5));
    CRemoteConfigPage* page = OpenAt(344);
    const QString question = QStringLiteral("网络参数发生更改会断开连接，确定修改？");
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"port", [&] { TypeInto(page, 205, "9000"); }},
        {"address", [&] { TypeInto(page, 1021, "192.168.1.65"); }},
        {"automatic addressing", [&] { ClickCtrl(page, 1013); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No: nothing is sent and the page shows the device's values again.
        c.edit();
        ClearJournal();
        Boxes().ExpectText(question, IDNO);
        ClickCtrl(page, 3);
        EXPECT_TRUE(Writes().empty());
        // Set reads the block first; after the No, the page reads it once more to show the
        // device's values.
        EXPECT_EQ(Count(0x031B), 2u) << "the Set's read, then the reload";
        ExpectShown(page, {{205, "8000"}, {1021, "192.168.1.64"}, {1014, "[x]"}});
    }
    // Yes sends; a mask alone asks nothing.
    TypeInto(page, 205, "9000");
    ClearJournal();
    Boxes().ExpectText(question, IDYES);
    Send(page, 3);
    ASSERT_EQ(Writes().size(), 1u);
    // A mask edit alone queues no question box, yet one write must still go out.
    TypeInto(page, 1003, "255.255.0.0");
    ClearJournal();
    Send(page, 3);
    EXPECT_EQ(Writes().size(), 1u);
}

TEST_F(PageBytesTest, StoragePolicyKeepsWhatThePageDoesNotEdit) {
    Login();
    auto storage = Fixture(14, 6);
    // Byte 4 = 0 shows 报警, and the word at 10 shows as 512 MB in 1038. Picking 覆盖 hides 1038 and
    // shows 1049; Set then writes 1 into byte 4 and 1 into the word at 5.
    storage[4] = 0;
    PutU32(storage, 10, 512);
    Sim().SetConfigBlock(0x090D, 0, storage);
    CRemoteConfigPage* page = OpenAt(355);
    ExpectShown(page, {{1037, QStringLiteral("报警")}, {1038, "512 MB"}});
    EXPECT_TRUE(PageCtrl(page, 1038)->isVisibleTo(page));
    PickItem(page, 1037, QStringLiteral("覆盖"));
    EXPECT_FALSE(PageCtrl(page, 1038)->isVisibleTo(page));
    EXPECT_TRUE(PageCtrl(page, 1049)->isVisibleTo(page));
    Send(page, 3);
    auto out = storage;
    out[4] = 1;
    PutU32(out, 5, 1);  // always one hour per overwrite
    ExpectWrites({{0x090F, 0, out}});
}

TEST_F(PageBytesTest, RemoteAccessWritesBothBlocksInOrder) {
    Login();
    auto access = Fixture(22, 7);
    access[0] = 1;
    PutName(access, 1, 21, "ORV-UID-0001");
    Sim().SetConfigBlock(0x032D, 0, access);
    // 0x90 0x1F read low byte first is 0x1F90 = 8080, the port shown in 542.
    Sim().SetConfigBlock(0x0331, 0, {0x90, 0x1F, 0, 0});
    CRemoteConfigPage* page = OpenAt(504);
    ExpectShown(page, {{1054, "[x]"}, {541, "ORV-UID-0001"}, {542, "8080"}});
    ClickCtrl(page, 1054);
    EXPECT_FALSE(PageCtrl(page, 541)->isEnabled());
    TypeInto(page, 542, "81");
    Send(page, 3);
    auto out = access;
    // Unchecking 1054 clears byte 0 and greys 541, while the UID bytes go back as they came. The
    // port block then holds 81.
    out[0] = 0;
    ExpectWrites({{0x032F, 0, out}, {0x0333, 0, {81, 0, 0, 0}}});
}

TEST_F(PageBytesTest, EmailKeepsItsUnshownBytesAndEmptiesAnUncheckedRecipient) {
    Login();
    auto mail = Fixture(453, 8);
    PutName(mail, 0, 128, "smtp.example.com");
    PutU32(mail, 128, 25);
    PutName(mail, 132, 48, "rec@example.com");
    PutName(mail, 180, 32, "pw123");
    PutName(mail, 212, 48, "a@example.com");
    // Recipients are 48-byte texts at 212, 260 and 308, with checks 1065, 1066 and 1067; byte 452
    // feeds 1360. With byte 260 zero, the second recipient is shown empty and disabled.
    mail[260] = 0;  // no second recipient
    PutName(mail, 308, 48, "c@example.com");
    mail[452] = 1;
    Sim().SetConfigBlock(0x0327, 0, mail);
    CRemoteConfigPage* page = OpenAt(506);
    ExpectShown(page, {{374, "smtp.example.com"},
                       {376, "25"},
                       {368, "rec@example.com"},
                       {371, "pw123"},
                       {1065, "[x]"},
                       {369, "a@example.com"},
                       {1066, "[ ]"},
                       {370, ""},
                       {1067, "[x]"},
                       {372, "c@example.com"},
                       {1360, "[x]"}});
    EXPECT_FALSE(PageCtrl(page, 370)->isEnabled());
    ClickCtrl(page, 1065);
    TypeInto(page, 374, "mail.example.com");
    Send(page, 3);
    auto out = mail;
    PutText(out, 0, 128, "mail.example.com");
    PutText(out, 180, 32, "pw123");  // the password comes from its edit
    // Unchecking 1065 zero-fills the first recipient's 48 bytes from 212; every other unshown byte
    // goes back as read.
    std::fill_n(out.begin() + 212, 48, 0);
    ExpectWrites({{0x0329, 0, out}});
}

TEST_F(PageBytesTest, MaintenanceScheduleByTheDayListOfItsMode) {
    Login();
    // The word at 0 is the mode (2 shows 每周循环), byte 4 the day (3 shows 星期三), and byte 5 the value
    // in 1050. Each click on 1052 writes at once. Monthly mode writes 3 with day 31 and the same
    // 5.
    Sim().SetConfigBlock(0x070B, 0, {2, 0, 0, 0, 3, 4});
    CRemoteConfigPage* page = OpenAt(353);
    ExpectShown(page, {{1049, QStringLiteral("每周循环")}, {1050, "4"}, {1051, QStringLiteral("星期三")}});
    PickItem(page, 1050, "5");
    Send(page, 1052);
    // Monthly: the day list holds the days of the month, the first chosen.
    PickItem(page, 1049, QStringLiteral("每月循环"));
    ExpectShown(page, {{1051, QStringLiteral("第1天")}});
    PickItem(page, 1051, QStringLiteral("第31天"));
    Send(page, 1052);
    ExpectWrites({{0x070D, 0, {2, 0, 0, 0, 3, 5}}, {0x070D, 0, {3, 0, 0, 0, 31, 5}}});
}

// A 32-byte record: five words at 0 to 16, then 12 fixture bytes at 20 to 31 that must come back
// unchanged.
std::vector<uint8_t> EncodeRecord(int res, int quality, int rate, int bitRate, int fps, uint32_t seed) {
    std::vector<uint8_t> record(32, 0);
    PutU32(record, 0, static_cast<uint32_t>(res));
    PutU32(record, 4, static_cast<uint32_t>(quality));
    PutU32(record, 8, static_cast<uint32_t>(rate));
    PutU32(record, 12, static_cast<uint32_t>(bitRate));
    PutU32(record, 16, static_cast<uint32_t>(fps));
    auto tail = Fixture(12, seed);
    std::copy(tail.begin(), tail.end(), record.begin() + 20);
    return record;
}

// Puts encoding records on the device through the library, as a fixture.
void SetEncoding(uint32_t login, uint8_t channel, uint8_t stream, const std::vector<uint8_t>& records) {
    // Stream 1 takes three records and stream 2 one. The bytes are passed to the library as
    // records, so the vector must hold 32 bytes for each record the stream takes.
    ORV_Net_EncodeVideoSel_t sel{stream, 0};
    // A failed ASSERT in a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE(ORV_Net_EncodeVideoSet(login, channel, &sel, reinterpret_cast<const ORV_Net_EncodeVideoCfg_t*>(records.data())));
}

TEST_F(PageBytesTest, MainStreamCopiesTheThreeRecordsToTheCheckedChannels) {
    Login();
    std::vector<uint8_t> records;
    for (const auto& r : {EncodeRecord(7, 0, 1, 3000, 20, 1), EncodeRecord(6, 5, 2, 2000, 25, 2), EncodeRecord(4, 0, 2, 1024, 10, 3)})
        records.insert(records.end(), r.begin(), r.end());
    // Channel index 2, shown as 通道03, with the main stream.
    SetEncoding(m_data->stDevice[0].dwLoginHandle, 2, 1, records);
    CRemoteConfigPage* page = OpenAt(543);
    PickItem(page, 471, QStringLiteral("通道03"));
    // Configuration 2 is a preset: the channel's table gives its values
    // (the simulator's table: rate 1, cap 512 * 7 + 5 * 64, 25 fps for
    // 1280x720 at quality 5).
    ExpectShown(page, {{1068, "1920x1080"}, {1069, QStringLiteral("自定义")}, {1070, "CBR"}, {1071, "20"}, {1072, "3000"},
                       {1078, "1280x720"}, {1079, QStringLiteral("好")}, {1080, "CBR"}, {1081, "25"}, {1082, "3904"},
                       {1083, "D1"}, {1084, QStringLiteral("自定义")}, {1085, "VBR"}, {1086, "10"}, {1087, "1024"}});
    // Record 2's quality 5 is a preset, so its bit-rate edit is disabled. Set writes that record's
    // rate as 1 and its cap as 512 * 7 + 5 * 64 = 3904, from the table.
    EXPECT_TRUE(PageCtrl(page, 1072)->isEnabled());
    EXPECT_FALSE(PageCtrl(page, 1082)->isEnabled());
    TypeInto(page, 1072, "2500");
    CheckItem(page, 373, QStringLiteral("通道01"));
    CheckItem(page, 373, QStringLiteral("通道04"));
    EXPECT_EQ(Shown(PageCtrl(page, 373)), QStringLiteral("通道:01,04,"));
    ClearJournal();
    Send(page, 574);
    auto out = records;
    PutU32(out, 12, 2500);
    PutU32(out, 32 + 8, 1);
    PutU32(out, 32 + 12, 3904);
    std::vector<uint8_t> data{1, 0};
    data.insert(data.end(), out.begin(), out.end());
    // Each write is the prefix {1, 0} followed by the three records. They go to channel indexes 0,
    // 2 and 3: the two checked channels and the one shown.
    ExpectWrites({{devsim::CMD_ENCODE_SET, 0, data}, {devsim::CMD_ENCODE_SET, 2, data}, {devsim::CMD_ENCODE_SET, 3, data}});
}

TEST_F(PageBytesTest, SubStreamSendsItsOneRecord) {
    Login();
    auto record = EncodeRecord(0, 0, 2, 256, 12, 4);
    SetEncoding(m_data->stDevice[0].dwLoginHandle, 0, 2, record);
    CRemoteConfigPage* page = OpenAt(544);
    ExpectShown(page, {{1073, "QCIF"}, {1074, QStringLiteral("自定义")}, {1075, "VBR"}, {1076, "12"}, {1077, "256"}});
    TypeInto(page, 1077, "300");
    Send(page, 574);
    PutU32(record, 12, 300);
    // The sub stream's write has the prefix {2, 0} and just its one record.
    std::vector<uint8_t> data{2, 0};
    data.insert(data.end(), record.begin(), record.end());
    ExpectWrites({{devsim::CMD_ENCODE_SET, 0, data}});
}

TEST_F(PageBytesTest, SnapshotGivesBackAQualityNoButtonOffers) {
    Login();
    auto snapshot = Fixture(5, 9);
    // Quality 0 matches none of the three buttons. Set still sends the 5-byte block unchanged to
    // channel 0 and the checked channel 1; after clicking 1079, the word at 0 is written as 2.
    PutU32(snapshot, 0, 0);
    Sim().SetConfigBlock(0x021B, 0, snapshot);
    CRemoteConfigPage* page = OpenAt(545);
    ExpectShown(page, {{1078, "[ ]"}, {1079, "[ ]"}, {1080, "[ ]"}});
    CheckItem(page, 373, QStringLiteral("通道02"));
    Send(page, 574);
    ExpectWrites({{0x021D, 0, snapshot}, {0x021D, 1, snapshot}});
    ClearJournal();
    ClickCtrl(page, 1079);
    Send(page, 574);
    auto out = snapshot;
    PutU32(out, 0, 2);
    ExpectWrites({{0x021D, 0, out}, {0x021D, 1, out}});
}

TEST_F(PageBytesTest, AudioKeepsAnUnlistedSampleRate) {
    Login();
    // Codec word 1 shows as G711 ULAW, and the rate 12000, not in the list, is shown and kept.
    // Picking PCM writes the codec as 2 and leaves every other word as read.
    std::vector<uint8_t> audio(20, 0);
    PutU32(audio, 0, 1);
    PutU32(audio, 4, 12000);
    PutU32(audio, 8, 1);
    PutU32(audio, 12, 0);
    PutU32(audio, 16, 1024);
    Sim().SetConfigBlock(0x021F, 0, audio);
    CRemoteConfigPage* page = OpenAt(546);
    ExpectShown(page, {{1082, "G711 ULAW"}, {1079, "12000"}, {1080, "16bit"}, {1081, QStringLiteral("单声道")}, {1083, "1024"}});
    PickItem(page, 1082, "PCM");
    Send(page, 574);
    PutU32(audio, 0, 2);
    ExpectWrites({{0x0221, 0, audio}});
}

TEST_F(PageBytesTest, EventCaptureKeepsReservedBytesAndValuesOutsideTheRanges) {
    Login();
    auto capture = Fixture(25, 10);
    // Word 12 = 3 matches no profile but is shown as 3. The edit to 1331 changes only the word at
    // 4, so every other byte is written as read.
    PutU32(capture, 0, 10);  // beyond the edit's 0..8: shown and sent as it is
    PutU32(capture, 4, 30);
    PutU32(capture, 12, 3);  // no such profile
    capture[16] = 1;
    PutU32(capture, 17, 2);
    PutU32(capture, 21, 3);
    Sim().SetConfigBlock(0x0A27, 0, capture);
    CRemoteConfigPage* page = OpenAt(551);
    ExpectShown(page, {{1330, "10"}, {1331, "30"}, {1334, "3"}, {1220, QStringLiteral("录音频")}, {1332, "2"}, {1333, "3"}});
    TypeInto(page, 1331, "45");
    Send(page, 3);
    PutU32(capture, 4, 45);
    ExpectWrites({{0x0A29, 0, capture}});
}

TEST_F(PageBytesTest, OutputControlWritesCheckedAsOne) {
    Login();
    // Byte 0 = 2 shows 1219 checked. After clicking 1217, both bytes are written as 1, so a
    // checked control is written as 1, not as the 2 that was read.
    Sim().SetConfigBlock(0x0A2F, 0, {2, 0});
    CRemoteConfigPage* page = OpenAt(553);
    ExpectShown(page, {{1219, "[x]"}, {1217, "[ ]"}});
    ClickCtrl(page, 1217);
    Send(page, 3);
    ExpectWrites({{0x0A31, 0, {1, 1}}});
}

TEST_F(PageBytesTest, OtherSettingsKeepEntriesTheListsDoNotShow) {
    auto capacity = Sim().Capacity();
    // Capacity bytes 55 and 56 are set before Login, so the session's capacity has four entries
    // for the page's lists.
    capacity[55] = 4;
    capacity[56] = 4;
    Sim().SetCapacity(capacity);
    Login();
    std::vector<uint8_t> clear = {1, 0x77, 0, 1, 0, 1, 0, 0x55, 0x56, 0x57, 0x58};
    std::vector<uint8_t> arm = {0, 1, 0, 0, 0x66, 0x67, 0x68, 0x69, 1, 0, 1, 0, 0, 1, 0, 2};
    Sim().SetConfigBlock(0x0A33, 0, clear);
    Sim().SetConfigBlock(0x0A37, 0, arm);
    CRemoteConfigPage* page = OpenAt(554);
    ExpectShown(page, {{1217, "[x]"},
                       {1219, "[ ]"},
                       {1223, QStringLiteral("GPIO输出:01,03,")},
                       {1336, QStringLiteral("GPIO输入:02,")},
                       {1337, QStringLiteral("IP冲突,硬盘满,")},
                       {1327, "[x]"},
                       {253, "[ ]"},
                       {254, "[x]"}});
    ClickCtrl(page, 1217);
    CheckItem(page, 1223, QStringLiteral("GPIO输出02"));
    CheckItem(page, 1337, QStringLiteral("全选"));
    EXPECT_EQ(Shown(PageCtrl(page, 1337)), QStringLiteral("全选"));
    Send(page, 3);
    // Unchecking 1217 clears byte 0, and checking GPIO输出02 sets byte 4; 0x77 and the bytes from 7
    // on stay as read. In the arm block, 全选 sets bytes 8 to 12 and byte 15 to 1 and leaves bytes 4
    // to 7 untouched.
    auto clearOut = clear;
    clearOut[0] = 0;
    clearOut[4] = 1;
    auto armOut = arm;
    std::fill_n(armOut.begin() + 8, 5, 1);
    armOut[15] = 1;
    ExpectWrites({{0x0A35, 0, clearOut}, {0x0A39, 0, armOut}});
}

TEST_F(PageBytesTest, ChannelCountsAreTheCapacitysTwoCounts) {
    struct Case {
        uint8_t a, b;
        int channels;
    };
    for (const Case& c : {Case{20, 4, 24}, Case{200, 100, 256}}) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        auto capacity = Sim().Capacity();
        // The channel count is capacity bytes 63 and 69 added: 20 + 4 = 24. 200 + 100 = 300 is
        // expected to show as 256 channels.
        capacity[63] = c.a;
        capacity[69] = c.b;
        Sim().SetCapacity(capacity);
        // Logging out and back in makes the new capacity apply to the next page.
        clientkit::LogoutNow(m_data, 0, FALSE, TRUE);
        Login();
        CRemoteConfigPage* page = OpenAt(545);
        EXPECT_EQ(PageCtrl<QComboBox>(page, 471)->count(), c.channels);
        // List 373 holds one item more than the channel list 471.
        EXPECT_EQ(PageCtrl<QComboBox>(page, 373)->count(), c.channels + 1);
        if (c.channels == 24) {
            // Channel 20 (the 21st) loads and saves under its own index.
            PickItem(page, 471, QStringLiteral("通道21"));
            // The last journal entry is the page's read for channel index 20, so the index is not
            // clipped or shifted.
            EXPECT_EQ(Journal().back().byChannel, 20);
            auto snapshot = Sim().ConfigBlock(0x021B, 20);
            ClearJournal();
            Send(page, 574);
            ExpectWrites({{0x021D, 20, snapshot}});
        }
        // The dialog is closed so that the next case opens it afresh with the new capacity.
        CloseDialog();
    }
}

}  // namespace
