// The wire codec and the device table, without sockets: replies are made by
// the simulator's responder, which encodes the protocol on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CCrc16.h"
#include "CDevStatusTable.h"
#include "CDiscoveryResponder.h"
#include "CPacketHead.h"
#include "SearchTestUtil.h"

namespace {

using Device = CDiscoveryResponder::Device;
using Fault = CDiscoveryResponder::Fault;
using Verdict = CDevStatusTable::Verdict;
// Sender address passed with each datagram unless a test gives another.
constexpr const char* kSender = "127.0.0.1";

// Every field gets its own values, so a byte copied to the wrong place differs. The netInfo bytes
// count up from 0xA0 and the 43 type-tail bytes run from 1 to 43.
Device MakeDevice(int32_t type, const std::string& mac, const std::string& ip = kSender) {
    Device d;
    d.iType = type;
    d.strMac = mac;
    d.strIp = ip;
    d.wPort = 6036;
    for (size_t i = 0; i < d.netInfo.size(); ++i) d.netInfo[i] = static_cast<uint8_t>(0xA0 + i);
    d.strSoftVersion = "V2.3.1 build 0412";
    d.strHardVersion = "HW-1.0";
    d.strName = "Front door";
    d.strSerial = "SN-0123456789ABCDEF";
    for (int i = 0; i < 43; ++i) d.typeTail.push_back(static_cast<uint8_t>(i + 1));
    return d;
}

// The 221-byte record a reply must become, laid out by hand from the
// datagram's payload.
std::vector<uint8_t> ExpectedRecord(const std::vector<uint8_t>& datagram, int32_t type, int32_t miss, uint8_t online) {
    // Type and miss count are laid down least significant byte first. A 212-byte DVR payload
    // leaves an 80-byte tail that ends exactly at 221.
    std::vector<uint8_t> rec(221, 0);
    for (int i = 0; i < 4; ++i) rec[i] = static_cast<uint8_t>(type >> (8 * i));
    std::memcpy(&rec[4], &datagram[22], 132);
    for (int i = 0; i < 4; ++i) rec[136 + i] = static_cast<uint8_t>(miss >> (8 * i));
    rec[140] = online;
    std::memcpy(&rec[141], &datagram[22 + 132], datagram.size() - 22 - 132);
    return rec;
}

std::vector<uint8_t> Bytes(const QS_DevStatus_t& rec) {
    const auto* p = reinterpret_cast<const uint8_t*>(&rec);
    return {p, p + sizeof(rec)};
}

// Hands one whole datagram to the table and returns its verdict.
Verdict Feed(CDevStatusTable& table, const std::vector<uint8_t>& datagram, const char* sender = kSender) {
    return table.HandleDatagram(datagram.data(), datagram.size(), sender);
}

// Writes v least significant byte first at offset at, the order in which these tests build head
// fields.
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(SearchCodec, Crc16CheckValueAndRequestBytes) {
    const char* check = "123456789";
    // 0x4B37 is the CRC-16/MODBUS check value of the nine ASCII digits, and the module's code and
    // the responder's own encoder must agree on it. Empty input leaves the initial value 0xFFFF.
    EXPECT_EQ(CCrc16::Modbus(reinterpret_cast<const uint8_t*>(check), 9), 0x4B37);
    EXPECT_EQ(CDiscoveryResponder::Checksum(reinterpret_cast<const uint8_t*>(check), 9), 0x4B37);
    EXPECT_EQ(CCrc16::Modbus(nullptr, 0), 0xFFFF);

    // The search request has the same 22 bytes that SearchNet sees on the wire.
    const std::vector<uint8_t> want = {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CPacketHead::SearchRequest(), want);
}

TEST(SearchTable, EachTypeBecomesItsExactRecord) {
    // Each accepted type, fed to a fresh table, adds one record equal to the hand-made layout with
    // miss 0 and online 1.
    for (int32_t type : {CDiscoveryResponder::kIpcam, CDiscoveryResponder::kHdDecoder, CDiscoveryResponder::kDvr}) {
        SCOPED_TRACE(type);
        CDevStatusTable table;
        std::vector<uint8_t> reply = CDiscoveryResponder::InfoReply(MakeDevice(type, "00:11:22:33:44:55"));
        ASSERT_EQ(Feed(table, reply), Verdict::kAdded);
        auto records = table.Snapshot(type);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(Bytes(records[0]), ExpectedRecord(reply, type, 0, 1));
        // Picks a type other than the one fed (2 for type 1, otherwise 1). Its snapshot must be
        // empty, while QS_TYPE_ALL still sees the record.
        EXPECT_TRUE(table.Snapshot(type == 1 ? 2 : 1).empty());
        EXPECT_EQ(table.Snapshot(QS_TYPE_ALL).size(), 1u);
    }
}

TEST(SearchTable, MalformedDatagramsAreDroppedWithTheirLogLine) {
    const std::vector<uint8_t> good = CDiscoveryResponder::InfoReply(MakeDevice(3, "00:11:22:33:44:55"));
    auto faulty = [](int32_t type, Fault fault) {
        Device d = MakeDevice(type, "00:11:22:33:44:55");
        d.eFault = fault;
        return CDiscoveryResponder::InfoReply(d);
    };
    // Copies the good DVR reply and overwrites width bytes at at. The CRC covers only the payload
    // from offset 22, so a patched head field leaves the CRC valid and only that field wrong.
    auto patched = [&](size_t at, uint32_t value, size_t width = 4) {
        std::vector<uint8_t> d = good;
        for (size_t i = 0; i < width; ++i) d[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return d;
    };
    // A head built field by field: command 2, type 3 and a stated length of 2000, with the CRC
    // computed over all 2000 payload bytes. The length above 1024 is what gets it refused.
    std::vector<uint8_t> oversized(22 + 2000, 0);
    Put32(oversized, 4, 0x00010001);
    Put32(oversized, 8, 0x00010001);
    oversized[12] = 2;
    Put32(oversized, 14, 3);
    Put32(oversized, 18, 2000);
    Put32(oversized, 0, CCrc16::Modbus(&oversized[22], 2000));
    std::vector<uint8_t> badCrc = faulty(3, Fault::kBadCrc);
    std::vector<uint8_t> highCrc = faulty(3, Fault::kCrcHighHalf);
    // The warning prints the CRC field as a signed 32-bit number, so the expected text is built
    // the same way from the datagram's first four bytes.
    auto crcText = [](const std::vector<uint8_t>& d) {
        int32_t v = static_cast<int32_t>(d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24);
        return "[WARN][127.0.0.1] recv CRC=" + std::to_string(v) + "\n";
    };
    // A good DVR reply relabelled as a camera, so its 212-byte payload is the wrong length for
    // type 1.
    std::vector<uint8_t> ipcamWithDvrLength = good;
    Put32(ipcamWithDvrLength, 14, 1);

    // Each case gives a datagram, the verdict it must get and the one log line it must produce.
    struct Case {
        const char* name;
        std::vector<uint8_t> datagram;
        Verdict verdict;
        std::string line;  // empty: no line at all
    } cases[] = {
        {"shorter than the head", std::vector<uint8_t>(good.begin(), good.begin() + 21), Verdict::kShort, ""},
        {"truncated payload", faulty(3, Fault::kTruncated), Verdict::kShort, ""},
        {"negative length", faulty(3, Fault::kNegativeLength), Verdict::kShort, ""},
        {"payload above 1024 bytes", oversized, Verdict::kShort, ""},
        {"protocol flag", patched(8, 0x00010002), Verdict::kBadProtocol, ""},
        {"version flag", patched(4, 0x00010002), Verdict::kBadVersion, "[WARN][127.0.0.1] recv dwVersionFlag=65538\n"},
        {"search command", patched(12, 1, 2), Verdict::kBadCmd, "[WARN][127.0.0.1] recv dwCmdID=1\n"},
        {"client type", patched(14, 0), Verdict::kBadType, "[WARN][127.0.0.1] recv iDevType=0\n"},
        {"type 4", patched(14, 4), Verdict::kBadType, "[WARN][127.0.0.1] recv iDevType=4\n"},
        {"wrong CRC", badCrc, Verdict::kBadCrc, crcText(badCrc)},
        {"CRC upper half set", highCrc, Verdict::kBadCrc, crcText(highCrc)},
        {"DVR payload of 211", faulty(3, Fault::kShortDvr), Verdict::kBadLength, "[WARN][127.0.0.1]DVR recv BufLen=211\n"},
        {"camera with 212", ipcamWithDvrLength, Verdict::kBadLength, "[WARN][127.0.0.1]ipcam recv BufLen=212\n"},
        {"decoder with 132", faulty(2, Fault::kShortDvr), Verdict::kBadLength,
         "[WARN][127.0.0.1]hdDecoder recv BufLen=132\n"},
    };
    // Each case gets a fresh table and log capture, and nothing may be added. A case with no line
    // must log nothing at all; any other must log its exact line, and on failure the first
    // captured line is shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        searchtest::LogCapture log;
        CDevStatusTable table;
        EXPECT_EQ(Feed(table, c.datagram), c.verdict);
        EXPECT_EQ(table.Size(), 0u);
        if (c.line.empty())
            EXPECT_EQ(log.Count(), 0u);
        else
            EXPECT_TRUE(log.Has(c.line)) << (log.Lines().empty() ? "no line" : log.Lines()[0]);
    }
}

TEST(SearchTable, StatusRepliesAndTrailingBytes) {
    CDevStatusTable table;
    Device d = MakeDevice(1, "00:11:22:33:44:55");
    // A status reply is recognised but adds no record.
    EXPECT_EQ(Feed(table, CDiscoveryResponder::StatusReply(d)), Verdict::kStatus);
    EXPECT_EQ(table.Size(), 0u);
    // Bytes after the stated payload are not part of it and do not matter.
    std::vector<uint8_t> padded = CDiscoveryResponder::InfoReply(d);
    // Seven bytes past the stated length. The reply is still added, so the CRC is checked over the
    // stated payload only.
    padded.resize(padded.size() + 7, 0xEE);
    EXPECT_EQ(Feed(table, padded), Verdict::kAdded);
}

TEST(SearchTable, KeyIsTypeAndAtMostEighteenMacBytes) {
    CDevStatusTable table;
    // The same MAC under types 3 and 1 gives two records; type 3 again updates its own record.
    EXPECT_EQ(Feed(table, CDiscoveryResponder::InfoReply(MakeDevice(3, "00:11:22:33:44:55"))), Verdict::kAdded);
    EXPECT_EQ(Feed(table, CDiscoveryResponder::InfoReply(MakeDevice(1, "00:11:22:33:44:55"))), Verdict::kAdded);
    EXPECT_EQ(Feed(table, CDiscoveryResponder::InfoReply(MakeDevice(3, "00:11:22:33:44:55"))), Verdict::kUpdated);
    EXPECT_EQ(table.Size(), 2u);

    // A MAC field filled to its end without a NUL: the bytes after it (the
    // IP text) are not part of the key.
    auto unterminated = [](const std::string& ip) {
        // Sets the MAC bytes at offsets 22..39 all to 'M' and recomputes the CRC so the datagram
        // stays valid. Two such replies differ only in IP and sender, so they hit the same key:
        // the second updates, and the size is 3.
        std::vector<uint8_t> r = CDiscoveryResponder::InfoReply(MakeDevice(2, "AA", ip));
        std::memset(&r[22], 'M', 18);
        Put32(r, 0, CCrc16::Modbus(&r[22], r.size() - 22));
        return r;
    };
    EXPECT_EQ(Feed(table, unterminated("10.0.0.1"), "10.0.0.1"), Verdict::kAdded);
    EXPECT_EQ(Feed(table, unterminated("10.0.0.2"), "10.0.0.2"), Verdict::kUpdated);
    EXPECT_EQ(table.Size(), 3u);
}

TEST(SearchTable, SilentDeviceGoesOfflineAtFifthTickAndComesBackFresh) {
    CDevStatusTable table;
    Device d = MakeDevice(3, "00:11:22:33:44:55");
    Feed(table, CDiscoveryResponder::InfoReply(d));
    // Four missed ticks leave the record online with a count of 4. The fifth turns it offline and
    // resets the count.
    for (int tick = 1; tick <= 4; ++tick) table.OnSearchTick();
    auto rec = table.Snapshot(3).at(0);
    EXPECT_EQ(rec.bOnline, 1);
    EXPECT_EQ(rec.iMissCount, 4);
    table.OnSearchTick();
    rec = table.Snapshot(3).at(0);
    EXPECT_EQ(rec.bOnline, 0);
    EXPECT_EQ(rec.iMissCount, 0);
    table.OnSearchTick();  // offline records are not counted on
    EXPECT_EQ(table.Snapshot(3).at(0).iMissCount, 0);

    // A new reply after going offline updates the same record with the new bytes, online and with
    // a zero count.
    d.strSoftVersion = "V2.4.0";
    std::vector<uint8_t> reply = CDiscoveryResponder::InfoReply(d);
    EXPECT_EQ(Feed(table, reply), Verdict::kUpdated);
    EXPECT_EQ(Bytes(table.Snapshot(3).at(0)), ExpectedRecord(reply, 3, 0, 1));
}

TEST(SearchTable, ReplyNamingAnotherAddressNotesItsSender) {
    searchtest::LogCapture log;
    CDevStatusTable table;
    Feed(table, CDiscoveryResponder::InfoReply(MakeDevice(3, "00:11:22:33:44:55", "192.0.2.7")), "10.9.8.7");
    auto rec = table.Snapshot(3).at(0);
    EXPECT_STREQ(rec.szIp, "192.0.2.7");  // kept as the device says
    std::string sender;
    ASSERT_TRUE(table.GetReplySender(3, "00:11:22:33:44:55", &sender));
    EXPECT_EQ(sender, "10.9.8.7");
    EXPECT_TRUE(log.Has("[WARN][10.9.8.7] reply names address 192.0.2.7\n"));
    // The sender is looked up by the full key, so the same MAC under type 1 finds nothing.
    EXPECT_FALSE(table.GetReplySender(1, "00:11:22:33:44:55", &sender));
}

// Spoofed replies cannot grow the table past its cap: the offline record
// heard longest ago goes first, and while all are online newcomers wait.
TEST(SearchTable, CapEvictsOldestOfflineRecord) {
    // A table capped at three records.
    CDevStatusTable table(3);
    auto reply = [](const char* mac) { return CDiscoveryResponder::InfoReply(MakeDevice(3, mac)); };
    for (const char* mac : {"m1", "m2", "m3"}) EXPECT_EQ(Feed(table, reply(mac)), Verdict::kAdded);
    // All three records are online, so the fourth is refused and none is evicted.
    EXPECT_EQ(Feed(table, reply("m4")), Verdict::kTableFull);
    // Five ticks put all three offline; m2 then answers and is online again.
    for (int i = 0; i < 5; ++i) table.OnSearchTick();
    EXPECT_EQ(Feed(table, reply("m2")), Verdict::kUpdated);
    // m4 replaces m1, the offline record heard longest ago, and m5 then replaces m3, leaving m2,
    // m4 and m5.
    EXPECT_EQ(Feed(table, reply("m4")), Verdict::kAdded);
    EXPECT_EQ(Feed(table, reply("m5")), Verdict::kAdded);
    std::vector<std::string> macs;
    for (const auto& rec : table.Snapshot(QS_TYPE_ALL)) macs.emplace_back(rec.szMac);
    EXPECT_EQ(macs, (std::vector<std::string>{"m2", "m4", "m5"}));
}

}  // namespace
