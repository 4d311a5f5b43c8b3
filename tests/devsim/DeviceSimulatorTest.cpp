// The simulator's own behaviour: its framing checked against OpenSSL's
// command line, how it tells connections apart, its scripting and its stop.
#include <gtest/gtest.h>

#include <thread>
#include <openssl/sha.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "CDeviceSimulator.h"
#include "CSimClock.h"
#include "CSimTestClient.h"
#include "DirEntries.h"

using namespace devsim;

namespace {

// Shared AES-128 key of the simulator and every client here; its 16 characters are the raw key
// bytes, which Hex turns into openssl's -K argument.
const std::string kKey = "4815162342108016";
// Milliseconds a receive or close wait may take before the test counts it as failed.
constexpr int kWait = 2000;

// Two lower-case hex digits per byte: bytes 0x0A and 0xFF give "0aff".
std::string Hex(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// Runs `openssl enc` over whole blocks; the input and output go through a
// private temporary folder.
std::vector<uint8_t> OpensslEcb(const std::vector<uint8_t>& in, bool decrypt) {
    // mkdtemp rewrites the six X's in place, so this must be a writable array.
    char dir[] = "/tmp/devsim-ecb-XXXXXX";
    if (mkdtemp(dir) == nullptr) return {};
    std::string inPath = std::string(dir) + "/in", outPath = std::string(dir) + "/out";
    std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), static_cast<long>(in.size()));
    // With -nopad openssl rejects input that is not a multiple of 16 bytes, so callers pad first;
    // on failure the result stays empty and the callers' size checks fail.
    std::string cmd = "openssl enc -aes-128-ecb -nopad " + std::string(decrypt ? "-d " : "") + "-K " + Hex(kKey) +
                      " -in " + inPath + " -out " + outPath;
    std::vector<uint8_t> out;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream file(outPath, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(file), {});
    }
    // The files and the folder are removed whether openssl succeeded or not.
    unlink(inPath.c_str());
    unlink(outPath.c_str());
    rmdir(dir);
    return out;
}

// Builds an unencrypted request with the 81-byte header that answers share: bytes 0 to 4 class and
// command, 5 to 8 result, 9 a zero byte, 10 to 41 user, 42 to 73 password, 74 to 78 zeros, 79 to
// 80 data length.
std::vector<uint8_t> PlainRequest(uint16_t cmd, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U8(0);
    w.U8(0x51);
    w.U8(0);
    w.U8(static_cast<uint8_t>(cmd >> 8));
    w.U8(static_cast<uint8_t>(cmd));
    w.U32(0);
    w.U8(0);
    w.FixedText("admin", 32);
    w.FixedText("admin123", 32);
    w.U32(0);
    w.U8(0);
    // The length counts one leading byte written before the data, so 10 data bytes declare 11;
    // empty data declares 0 and writes nothing more.
    w.I16(data.empty() ? 0 : static_cast<int16_t>(data.size() + 1));
    if (!data.empty()) {
        w.U8(0);
        w.Bytes(data.data(), data.size());
    }
    return out;
}

using Fields = std::array<int, 6>;  // year, month, day, hour, minute, second

// A device date and time record; the bytes the device does not use (4 and
// 8-11) are given so that a test sees them kept.
std::vector<uint8_t> TimeRecord(const Fields& f, uint8_t unused = 0, uint32_t last = 0) {
    // Twelve bytes: U16 year, month, day, the unused byte 4, hour, minute, second, then the U32 at
    // 8 to 11.
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U16(static_cast<uint16_t>(f[0]));
    w.U8(static_cast<uint8_t>(f[1]));
    w.U8(static_cast<uint8_t>(f[2]));
    w.U8(unused);
    for (size_t i = 3; i < 6; ++i) w.U8(static_cast<uint8_t>(f[i]));
    w.U32(last);
    return out;
}

// A log search condition: the type (0: every type) and the period.
std::vector<uint8_t> LogCond(uint32_t type, const Fields& from, const Fields& to) {
    // A U32 type followed by the 12-byte start and end records, 28 bytes in all.
    std::vector<uint8_t> out;
    CByteWriter(out).U32(type);
    for (const auto& t : {TimeRecord(from), TimeRecord(to)}) out.insert(out.end(), t.begin(), t.end());
    return out;
}

// ms goes into bytes 8 to 11 of the time, which the searches below ignore: an entry at 23:59:59
// with 999 there still matches a period ending at 23:59:59.
LogEntry Log(const std::string& text, uint32_t type, const Fields& at, uint32_t ms = 0) {
    LogEntry e;
    auto time = TimeRecord(at, 0, ms);
    std::copy(time.begin(), time.end(), e.time);
    e.dwType = type;
    e.strText = text;
    return e;
}

class DeviceSimulatorTest : public ::testing::Test {
protected:
    // Clients need Port(), so the simulator must be listening before any test body runs.
    void SetUp() override { ASSERT_TRUE(m_sim.Start()); }

    // A logged-in command connection.
    std::unique_ptr<CSimTestClient> Login(const std::string& user = "admin", const std::string& password = "admin123") {
        // The login is the connection's first message and makes it a command connection; every
        // answer's command is the request's plus one.
        auto client = std::make_unique<CSimTestClient>(kKey, m_sim.Port());
        EXPECT_TRUE(client->Request(CMD_LOGIN, user, password));
        auto answer = client->Recv(kWait);
        EXPECT_TRUE(answer && answer->Cmd() == CMD_LOGIN + 1 && answer->dwResult == 0);
        return client;
    }
    std::optional<SimMessage> Ask(CSimTestClient& c, uint16_t cmd, const std::vector<uint8_t>& data = {},
                                  uint8_t channel = 0) {
        // Ask always sends the admin credentials, whatever user the connection logged in as.
        if (!c.Request(cmd, "admin", "admin123", data, channel)) return std::nullopt;
        return c.Recv(kWait);
    }

    // A log search's answer on a connection of its own.
    CSimTestClient::LogAnswer SearchLogs(const std::vector<uint8_t>& cond) {
        // A log search is the first message of a data connection, so each search needs a
        // connection of its own; its answer is read up to the marked last packet.
        CSimTestClient search(kKey, m_sim.Port());
        EXPECT_TRUE(search.Request(CMD_LOG_SEARCH, "admin", "admin123", cond));
        auto answer = search.RecvLogAnswer(kWait);
        EXPECT_TRUE(answer) << "no answer of whole entries ending in a marked packet";
        return answer.value_or(CSimTestClient::LogAnswer{});
    }

    // Built from kKey, so every client in a test decrypts with the same key.
    CDeviceSimulator m_sim{kKey};
};

TEST_F(DeviceSimulatorTest, FramingMatchesOpensslCommandLine) {
    CSimTestClient client(kKey, m_sim.Port());
    ASSERT_TRUE(client.Connected());
    for (uint16_t cmd : {CMD_LOGIN, CMD_USER_LIST}) {
        std::vector<uint8_t> plain = PlainRequest(cmd, {});
        std::vector<uint8_t> padded = plain;
        // Zero padding to a multiple of 16: the 81-byte login becomes 96 bytes.
        padded.resize((plain.size() + 15) / 16 * 16, 0);
        std::vector<uint8_t> cipher = OpensslEcb(padded, false);
        ASSERT_EQ(cipher.size(), padded.size());
        std::vector<uint8_t> frame;
        CByteWriter w(frame);
        // Frame head: magic, body length counting the 4-byte plain length plus the cipher, then
        // the plain length before padding.
        w.U16(0x5449);
        w.U32(static_cast<uint32_t>(cipher.size() + 4));
        w.U32(static_cast<uint32_t>(plain.size()));
        w.Bytes(cipher.data(), cipher.size());
        ASSERT_TRUE(client.SendRaw(frame));

        // 10 head bytes: 2 of magic, 4 of body length, 4 of plain length.
        std::vector<uint8_t> head = client.RecvRaw(10, kWait);
        ASSERT_EQ(head.size(), 10u);
        CByteReader r(head.data(), head.size());
        EXPECT_EQ(r.U16(), 0x5449);
        uint32_t body = r.U32();
        uint32_t plainLen = r.U32();
        // Body is 4 plus the padded plain length: an 81-byte answer gives 4 + 96 = 100.
        EXPECT_EQ(body, 4 + (plainLen + 15) / 16 * 16);
        std::vector<uint8_t> answer = OpensslEcb(client.RecvRaw(body - 4, kWait), true);
        ASSERT_EQ(answer.size(), body - 4);
        // Bytes past the plain length must be the zero padding.
        for (size_t i = plainLen; i < answer.size(); ++i) EXPECT_EQ(answer[i], 0) << "padding byte " << i;
        answer.resize(plainLen);

        // Header: class and sub-command of the answer, result 0, the
        // device's credentials fields empty.
        ASSERT_GE(answer.size(), 81u);
        EXPECT_EQ(answer[0], 0);
        EXPECT_EQ(answer[1], 0x51);
        EXPECT_EQ(answer[3], cmd >> 8);
        EXPECT_EQ(answer[4], (cmd & 0xFF) + 1);
        EXPECT_EQ(CByteReader(answer.data() + 5, 4).U32(), 0u);
        // Bytes 9 to 78, everything between the result and the data length, are zero in the
        // answer.
        for (size_t i = 9; i < 79; ++i) EXPECT_EQ(answer[i], 0) << "header byte " << i;
        int16_t dataLen = CByteReader(answer.data() + 79, 2).I16();
        if (cmd == CMD_LOGIN) {
            // A login answer is the bare 81-byte header with no data.
            EXPECT_EQ(plainLen, 81u);
            EXPECT_EQ(dataLen, 0);
        } else {
            // Two accounts of 140 bytes after the type byte.
            EXPECT_EQ(plainLen, 82u + 280u);
            // 281 is the leading type byte plus 2 × 140.
            EXPECT_EQ(dataLen, 281);
            // Accounts start at 82, each with its name read up to the first zero byte; the level
            // sits 128 bytes in, after 32 name, 32 password and 64 remark bytes.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data() + 82)), "admin");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data() + 82 + 140)), "operator");
            EXPECT_EQ(answer[82 + 140 + 128], 1) << "operator level";
        }
    }
}

TEST_F(DeviceSimulatorTest, ConnectionsAreToldApartByTheirFirstMessage) {
    // The role list below follows the order in which these four connections are opened.
    auto command = Login();
    CSimTestClient message(kKey, m_sim.Port());
    ASSERT_TRUE(message.Request(CMD_MSG_CHANNEL, "admin", "admin123"));
    auto msgAnswer = message.Recv(kWait);
    ASSERT_TRUE(msgAnswer);
    EXPECT_EQ(msgAnswer->Cmd(), CMD_MSG_CHANNEL + 1);
    CSimTestClient heart(kKey, m_sim.Port());  // silent until its first heartbeat
    CSimTestClient search(kKey, m_sim.Port());
    ASSERT_TRUE(search.Request(CMD_LOG_SEARCH, "admin", "admin123",
                               LogCond(0, {2026, 12, 1, 0, 0, 0}, {2026, 12, 31, 23, 59, 59})));
    auto logs = search.RecvLogAnswer(kWait);
    ASSERT_TRUE(logs);
    // The simulator's default logs need more than one packet, and the period covers every one of
    // them.
    EXPECT_GE(logs->packets.size(), 2u);
    EXPECT_EQ(logs->texts.size(), m_sim.Logs().size());

    // Reads the roles at the time of the call, so the same lambda compares before and after the
    // heartbeat.
    auto roles = [&] {
        std::vector<ConnRole> out;
        for (const auto& c : m_sim.Connections()) out.push_back(c.eRole);
        return out;
    };
    // heart has sent nothing yet, so its role is still Unknown.
    EXPECT_EQ(roles(), (std::vector<ConnRole>{ConnRole::Command, ConnRole::Message, ConnRole::Unknown, ConnRole::Data}));
    ASSERT_TRUE(heart.Request(CMD_HEARTBEAT, "admin", "admin123"));
    auto beat = heart.Recv(kWait);
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->Cmd(), CMD_HEARTBEAT + 1);
    EXPECT_EQ(roles(), (std::vector<ConnRole>{ConnRole::Command, ConnRole::Message, ConnRole::Heartbeat, ConnRole::Data}));

    // Pushed events go to message connections only.
    EXPECT_EQ(m_sim.PushEvent(84, 3, {1}), 1);
    auto event = message.Recv(kWait);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->bySubCmd, 84);
    EXPECT_EQ(event->byChannel, 3);
    EXPECT_EQ(event->data, std::vector<uint8_t>{1});
    // A short wait on the command connection shows the event was not sent there.
    EXPECT_FALSE(command->Recv(200));

    // Everything received is recorded with the role it arrived on.
    auto beats = m_sim.ReceivedCmd(CMD_HEARTBEAT);
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(beats[0].eRole, ConnRole::Heartbeat);
    EXPECT_EQ(beats[0].msg.strUserName, "admin");
    // 81 bytes: a heartbeat request is the bare header.
    EXPECT_EQ(beats[0].plain.size(), 81u);
}

// A log search answers the entries of its type whose time, to the second,
// lies within its period, both ends included, whatever the date's fields.
TEST_F(DeviceSimulatorTest, LogSearchAnswersTheTypeAndPeriodAsked) {
    // Entries sit on both sides of every boundary below: a is 23:59:59.999 the day before b's
    // midnight, c and d are a second apart, e opens the new year.
    m_sim.SetLogs({Log("a", 1, {2026, 11, 30, 23, 59, 59}, 999), Log("b", 3, {2026, 12, 1, 0, 0, 0}),
                   Log("c", 2, {2026, 12, 1, 10, 0, 0}, 500), Log("d", 3, {2026, 12, 1, 10, 0, 1}),
                   Log("e", 1, {2027, 1, 1, 0, 0, 0})});
    const struct {
        const char* name;
        uint32_t type;
        Fields from, to;
        std::vector<std::string> texts;
    } cases[] = {
        {"every type, a morning", 0, {2026, 12, 1, 0, 0, 0}, {2026, 12, 1, 10, 0, 0}, {"b", "c"}},
        {"alarms of the year", 3, {2026, 1, 1, 0, 0, 0}, {2026, 12, 31, 23, 59, 59}, {"b", "d"}},
        {"one second", 1, {2026, 11, 30, 23, 59, 59}, {2026, 11, 30, 23, 59, 59}, {"a"}},
        {"across the new year", 0, {2026, 12, 1, 10, 0, 1}, {2027, 1, 1, 0, 0, 0}, {"d", "e"}},
        {"no entry of the type", 2, {2026, 12, 1, 10, 0, 1}, {2027, 12, 31, 0, 0, 0}, {}},
        {"a type the device does not have", 4, {2000, 1, 1, 0, 0, 0}, {2099, 1, 1, 0, 0, 0}, {}},
        {"a start after the end", 0, {2027, 1, 1, 0, 0, 0}, {2026, 1, 1, 0, 0, 0}, {}},
    };
    // Each search runs on a new connection, and every answer, empty ones included, must come as
    // one marked packet. Times compare to the second, so c at 10:00:00 with 500 in its last bytes
    // falls within a period ending at 10:00:00.
    for (const auto& c : cases) {
        const auto answer = SearchLogs(LogCond(c.type, c.from, c.to));
        EXPECT_EQ(answer.texts, c.texts) << c.name;
        EXPECT_EQ(answer.packets.size(), 1u) << c.name;
    }
}

// A long answer goes in packets of whole entries that fill the 4096 data
// bytes as far as they can, the last one marked; the period and the type
// pick across all of them.
TEST_F(DeviceSimulatorTest, LogSearchSpansPacketsOfWholeEntries) {
    std::vector<LogEntry> logs;
    std::vector<std::string> alarms;
    // 120 entries, 60 a day at 08:00 to 08:59, even i type 3 and odd i type 2; each text is the
    // number plus 90 to 244 'x's (90 + i × 37 mod 155), so entries differ in length.
    for (int i = 0; i < 120; ++i) {
        const std::string text = std::to_string(i) + std::string(static_cast<size_t>(90 + i * 37 % 155), 'x');
        logs.push_back(Log(text, i % 2 == 0 ? 3 : 2, {2026, 12, 1 + i / 60, 8, i % 60, 0}));
        // The period runs from day 1 08:10:00 to day 2 08:49:59, which is i from 10 (day 1, minute
        // 10) to 109 (day 2, minute 49); only its type-3 entries are expected.
        if (i % 2 == 0 && i >= 10 && i <= 109) alarms.push_back(text);
    }
    m_sim.SetLogs(logs);
    const auto answer = SearchLogs(LogCond(3, {2026, 12, 1, 8, 10, 0}, {2026, 12, 2, 8, 49, 59}));
    EXPECT_EQ(answer.texts, alarms);
    ASSERT_GE(answer.packets.size(), 3u);
    for (size_t i = 0; i + 1 < answer.packets.size(); ++i) {
        EXPECT_LE(answer.packets[i], 4096u);
        // No text here exceeds 255 bytes (at most three digits plus 244 'x's), so 85 + 255 bounds
        // any entry; a packet other than the last must lack room for such an entry.
        EXPECT_GT(answer.packets[i] + 85 + 255, 4096u) << "packet " << i << " had room for another entry";
    }
}

// The system time is the device's clock: it runs on from the time last set,
// by its owner or by a client's write, in whole seconds, into the next day,
// month and year, and keeps the bytes it does not use; held, it stands.
TEST_F(DeviceSimulatorTest, ClockRunsOnFromTheTimeLastSet) {
    using Clock = std::chrono::steady_clock;
    // Whole seconds from a to b.
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration_cast<std::chrono::seconds>(b - a).count();
    };
    // Whether `read` is `set` run on by least to most seconds.
    auto ranOn = [](const std::vector<uint8_t>& read, const std::vector<uint8_t>& set, int64_t least, int64_t most) {
        // Tries each whole-second advance from least to most; an invalid set record gives no
        // value, which never equals read.
        for (int64_t k = std::max<int64_t>(0, least); k <= most; ++k)
            if (CSimClock::Advance(set, k) == read) return true;
        return false;
    };
    auto client = Login();
    // Neither is started; only the calls below touch their clocks.
    CDeviceSimulator owned(kKey), held(kKey);  // their owners' calls alone
    // Unused byte 0x5A and last word 0x44332211 show that the clock keeps bytes it does not use.
    const auto ownerSet = TimeRecord({2026, 12, 31, 23, 59, 59}, 0x5A, 0x44332211);
    // o0 and o1 bracket the owner's set, so the whole seconds from o1 and from o0 to a later read
    // bound how far the clock can have run.
    const Clock::time_point o0 = Clock::now();
    owned.SetConfigBlock(0x0313, 0, ownerSet);
    held.SetConfigBlock(0x0313, 0, ownerSet);
    held.SetClockRunning(false);
    const Clock::time_point o1 = Clock::now();

    const auto clientSet = TimeRecord({2026, 2, 28, 23, 59, 59});
    const Clock::time_point w0 = Clock::now();
    // The client writes the time with 0x0315 and reads it back with 0x0313.
    auto written = Ask(*client, 0x0315, clientSet);
    const Clock::time_point w1 = Clock::now();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->dwResult, 0u);
    auto first = Ask(*client, 0x0313);
    const Clock::time_point r1 = Clock::now();
    ASSERT_TRUE(first);
    // The first read is the written time advanced by 0 up to the whole seconds from the write's
    // start to the read's end.
    EXPECT_TRUE(ranOn(first->data, clientSet, 0, seconds(w0, r1)));

    // More than a second passes, so the next read must have advanced at least one second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const Clock::time_point r2 = Clock::now();
    auto later = Ask(*client, 0x0313);
    const Clock::time_point r3 = Clock::now();
    ASSERT_TRUE(later);
    // At least the whole seconds from the write's end to the read's start, at most those from the
    // write's start to the read's end.
    EXPECT_TRUE(ranOn(later->data, clientSet, seconds(w1, r2), seconds(w0, r3)));
    // Bytes 2 and 3 are month and day.
    EXPECT_EQ(std::vector<uint8_t>(later->data.begin() + 2, later->data.begin() + 4), (std::vector<uint8_t>{3, 1}))
        << "2026-02-28 23:59:59 runs into March";

    const Clock::time_point o2 = Clock::now();
    const auto ownerRead = owned.ConfigBlock(0x0313, 0);
    const Clock::time_point o3 = Clock::now();
    EXPECT_TRUE(ranOn(ownerRead, ownerSet, seconds(o1, o2), seconds(o0, o3)));
    // Set at 2026-12-31 23:59:59 with over a second gone, the year must read 2027.
    EXPECT_EQ(CByteReader(ownerRead.data(), 2).U16(), 2027);
    EXPECT_EQ(ownerRead[4], 0x5A);
    EXPECT_EQ(CByteReader(ownerRead.data() + 8, 4).U32(), 0x44332211u);
    // With its clock held, the block reads back exactly as set, unused bytes included.
    EXPECT_EQ(held.ConfigBlock(0x0313, 0), ownerSet);
}

TEST(SimClockTest, AdvancesTheCalendarAndRefusesWhatNamesNoTime) {
    const struct {
        Fields from;
        int64_t seconds;
        std::optional<Fields> to;
    } cases[] = {
        {{2026, 12, 31, 23, 59, 59}, 1, Fields{2027, 1, 1, 0, 0, 0}},
        {{2028, 2, 28, 23, 59, 59}, 1, Fields{2028, 2, 29, 0, 0, 0}},
        {{2026, 2, 28, 23, 59, 59}, 1, Fields{2026, 3, 1, 0, 0, 0}},
        {{2026, 12, 17, 9, 30, 0}, 0, Fields{2026, 12, 17, 9, 30, 0}},
        {{2026, 12, 17, 9, 30, 0}, 365 * 86400 + 3661, Fields{2027, 12, 17, 10, 31, 1}},
        {{2026, 13, 1, 0, 0, 0}, 1, std::nullopt},
        {{2026, 4, 31, 0, 0, 0}, 1, std::nullopt},
        {{2026, 4, 30, 24, 0, 0}, 1, std::nullopt},
        {{2026, 4, 30, 23, 60, 0}, 1, std::nullopt},
        {{2026, 4, 30, 23, 59, 60}, 1, std::nullopt},
    };
    // Cases cross the year, a leap February (2028), a common one, add nothing, and add a year plus
    // 3661 s (1 h 1 min 1 s); month 13, April 31, hour 24, minute 60 and second 60 name no time
    // and give no value.
    for (const auto& c : cases) {
        // Each record carries unused byte 0x5A and last word 7, which the result must keep.
        const auto out = CSimClock::Advance(TimeRecord(c.from, 0x5A, 7), c.seconds);
        ASSERT_EQ(out.has_value(), c.to.has_value()) << c.from[1] << "-" << c.from[2];
        if (c.to) {
            EXPECT_EQ(*out, TimeRecord(*c.to, 0x5A, 7)) << c.seconds;
        }
    }
    // Eleven bytes is one short of a time record and is refused.
    EXPECT_FALSE(CSimClock::Advance(std::vector<uint8_t>(11, 1), 1));
}

TEST_F(DeviceSimulatorTest, FirstMessageIsAuthenticatedAndOperatorsCannotWrite) {
    struct Case {
        std::string user, password;
        uint32_t result;
    } cases[] = {{"admin", "wrong", RES_WRONG_PASSWORD}, {"nobody", "admin123", RES_NO_USER}, {"", "", RES_NO_USER}};
    // Each bad login is tried as the first message of every kind of connection; each must be
    // answered with its error and the connection then closed.
    for (const auto& c : cases) {
        for (uint16_t cmd : {CMD_LOGIN, CMD_MSG_CHANNEL, CMD_HEARTBEAT, CMD_LOG_SEARCH}) {
            CSimTestClient client(kKey, m_sim.Port());
            ASSERT_TRUE(client.Request(cmd, c.user, c.password));
            auto answer = client.Recv(kWait);
            ASSERT_TRUE(answer) << c.user;
            EXPECT_EQ(answer->dwResult, c.result) << c.user << " " << cmd;
            EXPECT_TRUE(client.WaitClosed(kWait));
        }
    }

    auto op = Login("operator", "op123");
    // Block 0x0301 is 136 bytes, which the operator may read but not write back with 0x0303.
    std::vector<uint8_t> general = m_sim.ConfigBlock(0x0301, 0);
    ASSERT_EQ(general.size(), 136u);
    auto read = Ask(*op, 0x0301);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data, general);
    ASSERT_TRUE(op->Request(0x0303, "operator", "op123", general));
    auto refused = op->Recv(kWait);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->dwResult, RES_NO_PERMISSION);
}

TEST_F(DeviceSimulatorTest, ScriptsShapeTheAnswer) {
    auto client = Login();
    // An unsolicited message with its own command, sent twice ahead of the answer in the stray
    // case.
    SimMessage stray;
    stray.SetCmd(0x0A08);
    // The capacity record is the answer's data when no script replaces it.
    auto capacity = m_sim.Capacity();

    struct Case {
        const char* name;
        CommandScript script;
    };
    // Every case scripts one capacity-get answer; fill changes a single field of it.
    auto make = [](auto fill) {
        CommandScript s;
        s.wCmd = CMD_CAPACITY_GET;
        s.iTimes = 1;
        fill(s);
        return s;
    };
    std::vector<Case> cases = {
        {"result", make([](CommandScript& s) { s.result = 7; })},
        {"delay", make([](CommandScript& s) { s.dwDelayMs = 300; })},
        {"stray", make([&](CommandScript& s) { s.stray = {stray, stray}; })},
        {"data", make([](CommandScript& s) { s.data = std::vector<uint8_t>(73, 9); })},
        {"answer id", make([](CommandScript& s) { s.answerCmd = 0x0A08; })},
        {"wDataLen", make([](CommandScript& s) { s.wDataLen = 20; })},
        {"split", make([](CommandScript& s) {
             s.splitAt = {5, 40};
             s.dwSplitGapMs = 300;
         })},
    };
    // The script is added before its request; iTimes of 1 lets it shape only that answer.
    for (const auto& c : cases) {
        m_sim.AddScript(c.script);
        ASSERT_TRUE(client->Request(CMD_CAPACITY_GET, "admin", "admin123"));
        auto started = std::chrono::steady_clock::now();
        for (size_t i = 0; i < c.script.stray.size(); ++i) {
            auto got = client->Recv(kWait);
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(got->Cmd(), 0x0A08) << c.name;
        }
        auto answer = client->Recv(kWait);
        ASSERT_TRUE(answer) << c.name;
        auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(answer->Cmd(), c.script.answerCmd.value_or(CMD_CAPACITY_GET + 1)) << c.name;
        EXPECT_EQ(answer->dwResult, c.script.result.value_or(0)) << c.name;
        // A scripted result answers with no data; a scripted wDataLen changes the declared length
        // only, so the data is not compared.
        if (c.script.result) {
            EXPECT_TRUE(answer->data.empty()) << c.name;
        } else if (c.script.wDataLen) {
            EXPECT_EQ(answer->wDataLen, *c.script.wDataLen);
        } else {
            EXPECT_EQ(answer->data, c.script.data.value_or(capacity)) << c.name;
        }
        if (c.script.dwDelayMs > 0) {
            // A 300 ms delay must show as at least 280 ms from the request to the answer.
            EXPECT_GE(elapsed, std::chrono::milliseconds(280)) << c.name;
        }
        if (c.script.dwSplitGapMs > 0) {
            EXPECT_GE(elapsed, std::chrono::milliseconds(560)) << c.name << " (two gaps of 300 ms)";
        }
    }
    // The split really leaves the frame incomplete during the gap.
    CommandScript split = make([](CommandScript& s) {
        // One split 5 bytes into the frame, with a 400 ms gap.
        s.splitAt = {5};
        s.dwSplitGapMs = 400;
    });
    m_sim.AddScript(split);
    ASSERT_TRUE(client->Request(CMD_CAPACITY_GET, "admin", "admin123"));
    // 74 data bytes make a 156-byte message, 160 cipher bytes, a 170-byte frame.
    EXPECT_EQ(client->RecvRaw(170, 250).size(), 5u);
    // After the gap the other 165 of the 170 frame bytes arrive.
    EXPECT_EQ(client->RecvRaw(165, kWait).size(), 165u);
}

TEST_F(DeviceSimulatorTest, ScriptsBreakFramesAndConnections) {
    struct Case {
        FrameFault fault;
        uint16_t magic;
        uint32_t body;
    } faults[] = {{FrameFault::BadMagic, 0x5450, 4 + 96}, {FrameFault::ZeroBodyLength, 0x5449, 0},
                  {FrameFault::OversizeBody, 0x5449, 4 + 8192}};
    // Each fault alters the frame head only: BadMagic sends 0x5450, ZeroBodyLength a body length
    // of 0, OversizeBody 4 + 8192 instead of the 4 + 96 of the heartbeat answer padded to 96.
    for (const auto& f : faults) {
        // Each fault gets its own connection; only the 10 head bytes are read from the broken
        // frame.
        auto client = Login();
        CommandScript s;
        s.wCmd = CMD_HEARTBEAT;
        s.iTimes = 1;
        s.eFault = f.fault;
        m_sim.AddScript(s);
        ASSERT_TRUE(client->Request(CMD_HEARTBEAT, "admin", "admin123"));
        auto head = client->RecvRaw(10, kWait);
        ASSERT_EQ(head.size(), 10u);
        CByteReader r(head.data(), head.size());
        EXPECT_EQ(r.U16(), f.magic);
        EXPECT_EQ(r.U32(), f.body);
        EXPECT_EQ(r.U32(), 81u) << "plain length";
    }

    auto client = Login();
    CommandScript silent;
    silent.wCmd = CMD_HEARTBEAT;
    silent.iTimes = 1;
    silent.eMode = ReplyMode::Silent;
    m_sim.AddScript(silent);
    ASSERT_TRUE(client->Request(CMD_HEARTBEAT, "admin", "admin123"));
    // A Silent script sends nothing for the request it matches.
    EXPECT_FALSE(client->Recv(300));
    auto next = Ask(*client, CMD_HEARTBEAT);  // the script is used up
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Cmd(), CMD_HEARTBEAT + 1);

    // A copy of the spent script with another mode, added again as a fresh one-time script.
    CommandScript close = silent;
    close.eMode = ReplyMode::Close;
    m_sim.AddScript(close);
    ASSERT_TRUE(client->Request(CMD_HEARTBEAT, "admin", "admin123"));
    EXPECT_TRUE(client->WaitClosed(kWait));
}

TEST_F(DeviceSimulatorTest, MultiMessageUploadsAreReassembled) {
    // Configuration import: the size first, then pieces; only the last is
    // answered.
    std::vector<uint8_t> file(5000);
    // i × 13 cut to a byte, so the bytes vary and a misplaced piece shows in the comparison.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13);
    CSimTestClient import(kKey, m_sim.Port());
    std::vector<uint8_t> size;
    CByteWriter(size).U32(5000);
    // Flag 1 on the first request announces the total of 5000; its answer is read before the 4096
    // bytes and the other 904 follow.
    ASSERT_TRUE(import.Request(CMD_CONFIG_IMPORT, "admin", "admin123", size, 0, 1));
    ASSERT_TRUE(import.Recv(kWait));
    ASSERT_TRUE(import.Request(CMD_CONFIG_IMPORT, "admin", "admin123", {file.begin(), file.begin() + 4096}));
    EXPECT_FALSE(import.Recv(200));
    ASSERT_TRUE(import.Request(CMD_CONFIG_IMPORT, "admin", "admin123", {file.begin() + 4096, file.end()}));
    auto done = import.Recv(kWait);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->dwResult, 0u);
    EXPECT_EQ(m_sim.LastImportedConfig(), file);

    // Upgrade: one part of 5000 bytes in two data messages.
    m_sim.SetUpgradeEndDelay(100);
    CSimTestClient up(kKey, m_sim.Port());
    std::vector<uint8_t> start;
    CByteWriter w(start);
    w.U8(0);
    // The start request is a zero byte, these five values, then the part entry appended below.
    for (uint32_t v : {20u, 0u, 0u, 0x02010306u, 1u}) w.U32(v);
    std::vector<uint8_t> entry;
    CByteWriter e(entry);
    // A 28-byte entry whose second value, 5000, is the size the part's data must reach.
    e.U32(0);
    e.U32(5000);
    e.Zeros(20);
    w.Bytes(entry.data(), entry.size());
    ASSERT_TRUE(up.Request(CMD_UPGRADE_START, "admin", "admin123", start));
    ASSERT_EQ(up.Recv(kWait)->dwResult, 0u);
    ASSERT_TRUE(up.Request(CMD_UPGRADE_PART, "admin", "admin123", entry));
    ASSERT_EQ(up.Recv(kWait)->dwResult, 0u);
    // 4080 + 920 = 5000 bytes, sent without reading any answer between them.
    ASSERT_TRUE(up.Request(CMD_UPGRADE_DATA, "admin", "admin123", {file.begin(), file.begin() + 4080}));
    ASSERT_TRUE(up.Request(CMD_UPGRADE_DATA, "admin", "admin123", {file.begin() + 4080, file.end()}));
    ASSERT_TRUE(up.Request(CMD_UPGRADE_PART_END, "admin", "admin123"));
    auto partEnd = up.Recv(kWait);
    ASSERT_TRUE(partEnd);
    EXPECT_EQ(partEnd->Cmd(), CMD_UPGRADE_PART_END + 1);
    EXPECT_EQ(partEnd->dwResult, 0u);
    ASSERT_TRUE(up.Request(CMD_UPGRADE_END, "admin", "admin123"));
    ASSERT_TRUE(up.Recv(kWait));

    // A part that gets more bytes than its entry announced is refused at
    // its end, and the surplus is not kept.
    std::vector<uint8_t> small = entry;
    // Rewriting the size's two low bytes turns 5000 into 10, as the 10-byte part checked below
    // shows.
    small[4] = 10;
    small[5] = 0;
    ASSERT_TRUE(up.Request(CMD_UPGRADE_PART, "admin", "admin123", small));
    ASSERT_TRUE(up.Recv(kWait));
    // 12 bytes against the 10 announced.
    ASSERT_TRUE(up.Request(CMD_UPGRADE_DATA, "admin", "admin123", std::vector<uint8_t>(12, 7)));
    ASSERT_TRUE(up.Request(CMD_UPGRADE_PART_END, "admin", "admin123"));
    auto overrun = up.Recv(kWait);
    ASSERT_TRUE(overrun);
    EXPECT_EQ(overrun->dwResult, RES_UPGRADE_DATA);

    auto parts = m_sim.UpgradeParts();
    ASSERT_EQ(parts.size(), 2u);
    // Only the 10 announced bytes are kept; the other 2 are dropped.
    EXPECT_EQ(parts[1].bytes.size(), 10u);
    EXPECT_EQ(parts[0].bytes, file);
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(file.data(), file.size(), digest);
    // The part's recorded digest is the lower-case hex of SHA-256 over its bytes.
    EXPECT_EQ(parts[0].strSha256, Hex(std::string(reinterpret_cast<char*>(digest), sizeof(digest))));
}

TEST_F(DeviceSimulatorTest, DownloadSendsSizeBytesAndMarker) {
    DownloadScript script;
    script.content = std::vector<uint8_t>(10000, 3);
    script.chunkSize = 4096;
    script.bSplitMarker = true;
    script.extraBytes = 100;  // more than the answer announces
    m_sim.SetDownloadScript(script);
    CSimTestClient dl(kKey, m_sim.Port());
    std::vector<uint8_t> req(38, 0);
    req[0] = 42;  // the client's socket value
    ASSERT_TRUE(dl.Request(CMD_REC_DOWNLOAD_START, "admin", "admin123", req));
    auto answer = dl.Recv(kWait);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->data.size(), 8u);
    // The answer data is the 8-byte content size, 10000, without the extra 100 bytes.
    EXPECT_EQ(CByteReader(answer->data.data(), 8).U64(), 10000u);
    // 10000 content bytes, the 100 extra and the marker's first 8 bytes arrive without a pause.
    auto bytes = dl.RecvRaw(10100 + 8, kWait);
    ASSERT_EQ(bytes.size(), 10108u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10000), script.content);
    // The extra bytes follow DownloadByte from index 0.
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(bytes[10000 + i], CDeviceSimulator::DownloadByte(i)) << i;
    // With bSplitMarker the 16-byte end marker goes in two halves of 8 with a pause between.
    EXPECT_EQ(std::string(bytes.end() - 8, bytes.end()), "VORTANE-");
    EXPECT_EQ(dl.RecvRaw(8, 100).size(), 0u) << "the marker's second half waits";
    auto rest = dl.RecvRaw(8, kWait);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "MIRELHOX");

    // The stop on the command connection ends that download's connection.
    auto command = Login();
    // The same 42 as the start request's first byte, as a 4-byte value.
    std::vector<uint8_t> stop = {42, 0, 0, 0};
    auto stopped = Ask(*command, CMD_REC_DOWNLOAD_STOP, stop);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->dwResult, 0u);
    EXPECT_TRUE(dl.WaitClosed(kWait));
}

TEST_F(DeviceSimulatorTest, GeneratedDownloadCarriesTheMarkerInItsLastSend) {
    DownloadScript script;
    // 8176 generated bytes in chunks of 4096; the marker's 16 bytes bring the total to 8192.
    script.generatedSize = 4080 + 4096;
    script.chunkSize = 4096;
    script.bMarkerInLastChunk = true;
    m_sim.SetDownloadScript(script);
    CSimTestClient dl(kKey, m_sim.Port());
    ASSERT_TRUE(dl.Request(CMD_REC_DOWNLOAD_START, "admin", "admin123", std::vector<uint8_t>(38, 0)));
    auto answer = dl.Recv(kWait);
    ASSERT_TRUE(answer);
    EXPECT_EQ(CByteReader(answer->data.data(), answer->data.size()).U64(), 8176u);
    auto bytes = dl.RecvRaw(8176 + 16, kWait);
    ASSERT_EQ(bytes.size(), 8192u);
    // Generated content is DownloadByte(i) for each index from 0.
    for (size_t i = 0; i < 8176; ++i) ASSERT_EQ(bytes[i], CDeviceSimulator::DownloadByte(i)) << i;
    EXPECT_EQ(std::string(bytes.begin() + 8176, bytes.end()), "VORTANE-MIRELHOX");
}

TEST_F(DeviceSimulatorTest, PictureBrowsingStepsThroughThePictures) {
    // Three pictures of 1, 2 and 3 bytes, so each answer's size tells which was sent.
    m_sim.SetPictures({{1}, {2, 2}, {3, 3, 3}});
    auto pics = m_sim.SearchRecords(CMD_PIC_SEARCH);
    CSimTestClient browse(kKey, m_sim.Port());
    // The leading 4-byte value 9 is repeated in every step request below.
    std::vector<uint8_t> open = {9, 0, 0, 0};
    open.insert(open.end(), pics[1].begin(), pics[1].end());  // starts at the second picture
    ASSERT_TRUE(browse.Request(0x0523, "admin", "admin123", open));
    ASSERT_TRUE(browse.Recv(kWait));
    std::vector<uint8_t> expected;
    // Direction 1 steps forward and 0 back: from the second picture, forward to 3 and held there,
    // back to 2 and 1, held at 1.
    for (uint8_t direction : {1, 1, 0, 0, 0}) {
        ASSERT_TRUE(browse.Request(0x0525, "admin", "admin123", {9, 0, 0, 0, direction}));
        auto size = browse.Recv(kWait);
        ASSERT_TRUE(size);
        // Each step is answered twice: first the picture's size, then the picture with byFlag set.
        auto picture = browse.Recv(kWait);
        ASSERT_TRUE(picture);
        EXPECT_NE(picture->byFlag, 0);
        expected.push_back(static_cast<uint8_t>(picture->data.size()));
        EXPECT_EQ(CByteReader(size->data.data(), size->data.size()).U32(), picture->data.size());
    }
    EXPECT_EQ(expected, (std::vector<uint8_t>{3, 3, 2, 1, 1})) << "held at both ends";
}

TEST_F(DeviceSimulatorTest, PowerCommandsPushTheirEventAndDropTheSession) {
    auto command = Login();
    CSimTestClient message(kKey, m_sim.Port());
    ASSERT_TRUE(message.Request(CMD_MSG_CHANNEL, "admin", "admin123"));
    ASSERT_TRUE(message.Recv(kWait));
    // The reboot is answered with result 0, event 5 is pushed to the message connection, and then
    // both connections are closed.
    auto answer = Ask(*command, CMD_REBOOT);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->dwResult, 0u);
    auto event = message.Recv(kWait);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->bySubCmd, 5);
    EXPECT_TRUE(message.WaitClosed(kWait));
    EXPECT_TRUE(command->WaitClosed(kWait));
}

TEST_F(DeviceSimulatorTest, AnswersHaveTheRecordSizesOfTheProtocol) {
    auto client = Login();
    struct Case {
        uint16_t cmd;
        std::vector<uint8_t> data;
        uint8_t channel;
        size_t size;
    } cases[] = {
        {0x020F, {}, 3, 98},  {0x0213, {}, 0, 69},  {0x021B, {}, 0, 5},     {0x021F, {}, 0, 20},
        {0x0301, {}, 0, 136}, {0x030D, {}, 0, 154}, {0x0313, {}, 0, 12},    {0x0317, {}, 0, 4},
        {0x031B, {}, 0, 595}, {0x0327, {}, 0, 453}, {0x070B, {}, 0, 6},     {0x090D, {}, 0, 14},
        {0x0A0B, {}, 0, 462}, {0x0A0F, {}, 0, 453}, {0x0A13, {}, 0, 1012},  {0x0A17, {}, 0, 500},
        {0x0A1B, {}, 0, 464}, {0x0A1F, {}, 3, 542}, {0x0A23, {}, 4, 509},   {0x0A27, {}, 0, 25},
        {0x0A2B, {}, 1, 485}, {0x0A2F, {}, 0, 2},   {0x0A33, {}, 0, 11},    {0x0A37, {}, 0, 16},
        {0x0223, {}, 0, 16},  {0x032D, {}, 0, 22},  {0x0331, {}, 0, 4},     {CMD_CAPACITY_GET, {}, 0, 74},
        {CMD_STATUS_GET, {}, 0, 75}, {CMD_DISK_LIST, {}, 0, 3 * 76},        {CMD_DISK_INFO_GET, {}, 2, 76},
        {CMD_ENCODE_GET, {1, 0}, 0, 96},  {CMD_ENCODE_GET, {1, 2}, 0, 32},  {CMD_ENCODE_GET, {0, 0}, 0, 192},
        {CMD_REF_QUALITY_GET, {2}, 0, 673}, {CMD_CHAN_NAME_GET, {}, 255, 4 * 32},
        {CMD_GPIO_IN_NAMES, {}, 255, 4 * 32}, {CMD_GPIO_OUT_NAMES, {}, 255, 2 * 32},
        {CMD_MANUAL_ALARM_STATUS, {}, 0, 1}, {CMD_DISK_FORMAT_PROGRESS, {}, 1, 1}, {CMD_UPGRADE_PROGRESS, {}, 0, 4},
    };
    // Each case gives the command, the request data, the channel and the exact data size expected;
    // the channels used are the last the default capacity allows, as the refusals one higher below
    // show.
    for (const auto& c : cases) {
        auto answer = Ask(*client, c.cmd, c.data, c.channel);
        ASSERT_TRUE(answer) << std::hex << c.cmd;
        EXPECT_EQ(answer->dwResult, 0u) << std::hex << c.cmd;
        EXPECT_EQ(answer->data.size(), c.size) << std::hex << c.cmd;
    }
    // Items beyond what the capacity record declares are refused.
    for (auto [cmd, channel] : {std::pair<uint16_t, uint8_t>{0x020F, 4}, {0x0A1F, 4}, {0x0A2B, 2}, {0x0A23, 5}}) {
        auto answer = Ask(*client, cmd, {}, channel);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->dwResult, RES_WRONG_PARAM) << std::hex << cmd;
    }
}

TEST_F(DeviceSimulatorTest, CapacityCountsChannelsUpToTwoHundredFiftySix) {
    auto client = Login();
    // The default record has 4 channels: byte 53 is 4, byte 63 is 4, byte 69 is 0.
    std::vector<uint8_t> base = m_sim.Capacity();
    ASSERT_EQ(base.size(), 74u);
    EXPECT_EQ(std::vector<uint8_t>({base[53], base[63], base[69]}), std::vector<uint8_t>({4, 4, 0}));
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> bytes;  // changed bytes of the record
        size_t channels;
        uint8_t byte53, byte63, byte69;
    } cases[] = {
        {"byte 53 alone, as callers did before", {{53, 16}}, 16, 16, 16, 0},
        {"two counts", {{63, 20}, {69, 4}}, 24, 24, 20, 4},
        {"beyond 256", {{63, 200}, {69, 100}}, 256, 255, 200, 100},
        {"fewer", {{53, 9}, {63, 2}, {69, 0}}, 2, 2, 2, 0},
    };
    for (const auto& c : cases) {
        // The default goes back first so every case changes the same record.
        m_sim.SetCapacity(base);
        std::vector<uint8_t> record = base;
        for (auto [at, value] : c.bytes) record[at] = value;
        m_sim.SetCapacity(record);
        // As the cases trace: byte 53 alone at 16 gives 16 channels and copies 16 into byte 63; 63
        // = 20 with 69 = 4 gives 24 and rewrites 53 to 24; 200 + 100 is capped at 256 channels
        // with 53 at its byte maximum 255; 63 = 2 with 69 = 0 overrides 53 = 9, giving 2.
        auto stored = m_sim.Capacity();
        EXPECT_EQ(std::vector<uint8_t>({stored[53], stored[63], stored[69]}),
                  std::vector<uint8_t>({c.byte53, c.byte63, c.byte69}))
            << c.name;

        // The last channel has its blocks, records, table and name; a set
        // of its OSD block is kept; the next channel is refused.
        auto last = static_cast<uint8_t>(c.channels - 1);
        std::vector<uint8_t> osd(98, 0x33);
        osd[0] = last;
        for (auto [cmd, data] : {std::pair<uint16_t, std::vector<uint8_t>>{0x020F, {}}, {0x0A13, {}},
                                 {CMD_ENCODE_GET, {0, 0}}, {CMD_REF_QUALITY_GET, {1}}, {0x0211, osd}}) {
            auto answer = Ask(*client, cmd, data, last);
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(answer->dwResult, 0u) << c.name << std::hex << " cmd " << cmd;
        }
        EXPECT_EQ(m_sim.ConfigBlock(0x020F, last), osd) << c.name;
        // Channel 255 also requests the whole list, and 256 does not fit the channel byte, so the
        // single-name read and the one-past check are skipped at 256 channels.
        if (last != 255) {
            auto name = Ask(*client, CMD_CHAN_NAME_GET, {}, last);
            ASSERT_TRUE(name);
            EXPECT_EQ(name->data.size(), 32u) << c.name;
            auto beyond = Ask(*client, 0x020F, {}, static_cast<uint8_t>(c.channels));
            ASSERT_TRUE(beyond);
            EXPECT_EQ(beyond->dwResult, RES_WRONG_PARAM) << c.name;
        }
        // The list holds every channel one answer can carry.
        auto list = Ask(*client, CMD_CHAN_NAME_GET, {}, 255);
        ASSERT_TRUE(list);
        // One list answer carries at most 128 names of 32 bytes, 4096 data bytes, so 256 channels
        // still list 128.
        EXPECT_EQ(list->data.size(), std::min<size_t>(c.channels, 128) * 32) << c.name;
    }
}

TEST_F(DeviceSimulatorTest, NamesAreKeptAsRawBytes) {
    auto capacity = m_sim.Capacity();
    capacity[55] = 12;  // alarm inputs
    m_sim.SetCapacity(capacity);
    auto client = Login();
    const std::string gbkless = "\xFF\x80\x81name";  // bytes no GBK text has
    const std::string whole(32, 'n');                // fills the field: no terminator
    struct Case {
        SimNameKind kind;
        uint16_t cmd;
        uint8_t index;
        std::string bytes;
    } cases[] = {
        {SimNameKind::Channel, CMD_CHAN_NAME_GET, 2, gbkless},
        {SimNameKind::Channel, CMD_CHAN_NAME_GET, 3, whole},
        {SimNameKind::AlarmIn, CMD_GPIO_IN_NAMES, 11, gbkless},
        {SimNameKind::AlarmOut, CMD_GPIO_OUT_NAMES, 1, whole},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_sim.SetNameBytes(c.kind, c.index, c.bytes)) << int(c.index);
        EXPECT_EQ(m_sim.NameBytes(c.kind, c.index), c.bytes);
        // The answer field is the name's bytes padded with zeros to 32; a 32-byte name has no zero
        // at all.
        std::vector<uint8_t> field(32, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), field.begin());
        auto one = Ask(*client, c.cmd, {}, c.index);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->data, field) << int(c.index);
        auto list = Ask(*client, c.cmd, {}, 255);
        ASSERT_TRUE(list);
        ASSERT_GE(list->data.size(), (c.index + 1u) * 32);
        // In the list each name sits at index × 32.
        EXPECT_EQ(std::vector<uint8_t>(list->data.begin() + c.index * 32, list->data.begin() + (c.index + 1) * 32), field);
    }
    auto inputs = Ask(*client, CMD_GPIO_IN_NAMES, {}, 255);
    ASSERT_TRUE(inputs);
    // Twelve inputs, as byte 55 was set, give 12 names.
    EXPECT_EQ(inputs->data.size(), 12u * 32);
    // A 33-byte name and alarm input 16 are refused, while channel 200 is stored although the
    // capacity declares 4 channels.
    EXPECT_FALSE(m_sim.SetNameBytes(SimNameKind::Channel, 0, std::string(33, 'x')));
    EXPECT_FALSE(m_sim.SetNameBytes(SimNameKind::AlarmIn, 16, "x"));
    EXPECT_TRUE(m_sim.SetNameBytes(SimNameKind::Channel, 200, "far"));
    EXPECT_EQ(m_sim.NameBytes(SimNameKind::Channel, 200), "far");
}

TEST_F(DeviceSimulatorTest, ChangesOnTheDevicePushTheirEvents) {
    auto admin = Login();
    auto op = Login("operator", "op123");
    CSimTestClient adminMsg(kKey, m_sim.Port()), opMsg(kKey, m_sim.Port());
    ASSERT_TRUE(adminMsg.Request(CMD_MSG_CHANNEL, "admin", "admin123"));
    ASSERT_TRUE(opMsg.Request(CMD_MSG_CHANNEL, "operator", "op123"));
    ASSERT_TRUE(adminMsg.Recv(kWait));
    ASSERT_TRUE(opMsg.Recv(kWait));

    const std::string gbkName = "\xC7\xB0\xC3\xC5";  // GBK
    struct Case {
        const char* name;
        std::function<int()> change;
        uint8_t event, channel;
        std::vector<uint8_t> data;
        std::function<bool()> state;
    } cases[] = {
        {"arm", [&] { return m_sim.ArmOnDevice(true); }, 90, 0, {1}, [&] { return m_sim.Armed(); }},
        {"disarm", [&] { return m_sim.ArmOnDevice(false); }, 90, 0, {0}, [&] { return !m_sim.Armed(); }},
        {"alarm", [&] { return m_sim.ManualAlarmOnDevice(true); }, 87, 0, {1}, [&] { return m_sim.ManualAlarm(); }},
        {"rename", [&] { return m_sim.RenameOnDevice(gbkName); }, 11, 0, {0xC7, 0xB0, 0xC3, 0xC5, 0},
         [&] { return m_sim.DeviceName() == gbkName && m_sim.ConfigBlock(0x0301, 0)[4] == 0; }},
        {"rename channel", [&] { return m_sim.RenameChannelOnDevice(2, "Gate"); }, 12, 2, {'G', 'a', 't', 'e', 0},
         [&] { return m_sim.ChannelNames()[2] == "Gate"; }},
    };
    // Every change must reach both message connections with its event number, channel and data; a
    // name goes out as its raw bytes plus one zero byte.
    for (const auto& c : cases) {
        // Each change returns how many message connections got its event: both here.
        EXPECT_EQ(c.change(), 2) << c.name;
        for (CSimTestClient* to : {&adminMsg, &opMsg}) {
            auto event = to->Recv(kWait);
            ASSERT_TRUE(event) << c.name;
            EXPECT_EQ(event->bySubCmd, c.event) << c.name;
            EXPECT_EQ(event->byChannel, c.channel) << c.name;
            EXPECT_EQ(event->data, c.data) << c.name;
        }
        EXPECT_TRUE(c.state()) << c.name;
    }
    // An empty name, a 128-byte name and channel 4 of a four-channel device are refused with -1,
    // and the name set before stays.
    EXPECT_EQ(m_sim.RenameOnDevice(""), -1);
    EXPECT_EQ(m_sim.RenameOnDevice(std::string(128, 'x')), -1);
    EXPECT_EQ(m_sim.RenameChannelOnDevice(4, "beyond the four channels"), -1);
    EXPECT_EQ(m_sim.KickOnDevice("nobody"), -1);
    EXPECT_EQ(m_sim.DeviceName(), gbkName);

    // A kick reaches the kicked user alone, whose connections then close.
    EXPECT_EQ(m_sim.KickOnDevice("operator"), 1);
    auto kicked = opMsg.Recv(kWait);
    ASSERT_TRUE(kicked);
    EXPECT_EQ(kicked->bySubCmd, 1);
    EXPECT_TRUE(opMsg.WaitClosed(kWait));
    EXPECT_TRUE(op->WaitClosed(kWait));
    // The admin's message connection gets nothing from the kick, and the admin's command
    // connection still answers.
    EXPECT_FALSE(adminMsg.Recv(200));
    auto still = Ask(*admin, CMD_CAPACITY_GET);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->dwResult, 0u);
}

TEST_F(DeviceSimulatorTest, JournalNamesEachMessageButNeverAPassword) {
    std::mutex lock;
    std::vector<std::string> lines;
    // Lines arrive from the simulator while the test reads them through taken(), so both sides
    // lock.
    m_sim.SetJournal([&](const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
    });
    auto taken = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    };
    auto client = Login();
    // A 140-byte account record: 32-byte name, 32-byte password and 64-byte remark, level 1 and 8
    // zero bytes; the password must appear in no journal line.
    Account secret{"newbie", "s3cretpw", "remark", 1, {0, 0, 0, 0}};
    std::vector<uint8_t> record;
    CByteWriter w(record);
    w.FixedText(secret.strName, 32);
    w.FixedText(secret.strPassword, 32);
    w.FixedText(secret.strRemark, 64);
    w.U32(1);
    w.Zeros(8);
    ASSERT_TRUE(Ask(*client, CMD_USER_ADD, record));
    ASSERT_TRUE(Ask(*client, CMD_REALPLAY_STOP, {7, 0, 0, 0}, 3));  // names no stream: refused
    CommandScript silent;
    silent.wCmd = CMD_STATUS_GET;
    silent.iTimes = 1;
    silent.eMode = ReplyMode::Silent;
    m_sim.AddScript(silent);
    // A user name with a space and an escape sequence; the silent script means this request gets
    // no answer.
    ASSERT_TRUE(client->Request(CMD_STATUS_GET, "odd name\x1b[2J", "admin123"));
    ASSERT_TRUE(m_sim.WaitForCmd(CMD_STATUS_GET, 1, kWait));
    // Polls for about a second for the four lines, since the last one has no answer to wait for.
    for (int i = 0; i < 100 && taken().size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    auto got = taken();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "conn=1 role=command cmd=0x0101 login ch=0 user=admin len=0 result=0");
    EXPECT_EQ(got[1], "conn=1 role=command cmd=0x0107 user-add ch=0 user=admin len=140 result=0");
    // This 4-byte request shows its data in hex; the 140-byte account above shows only its length.
    EXPECT_EQ(got[2], "conn=1 role=command cmd=0x0403 live-stop ch=3 user=admin len=4 data=07000000 result=4");
    // The space and the escape byte appear as backslash-x hex escapes (20 and 1B), and an
    // unanswered command logs result=none.
    EXPECT_EQ(got[3], "conn=1 role=command cmd=0x0309 status-get ch=0 user=odd\\x20name\\x1B[2J len=0 result=none");
    for (const auto& line : got) {
        EXPECT_EQ(line.find("admin123"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cretpw"), std::string::npos) << line;
    }
    // With the journal cleared, a further login and request add no lines.
    m_sim.SetJournal(nullptr);
    ASSERT_TRUE(Ask(*Login(), CMD_CAPACITY_GET));
    EXPECT_EQ(taken().size(), 4u);
}

TEST(DeviceSimulatorStop, StopIsBoundedAndLeavesNothingOpen) {
    // ThreadSanitizer starts a helper thread of its own with the process's
    // first thread; let that happen before the count is taken.
    std::thread([] {}).join();
    // Descriptor and thread counts taken before the simulator, to be matched once it is destroyed.
    size_t fds = CountEntries("/proc/self/fd");
    size_t threads = CountEntries("/proc/self/task");
    {
        CDeviceSimulator sim(kKey);
        ASSERT_TRUE(sim.Start());
        CommandScript silent;
        silent.wCmd = CMD_HEARTBEAT;
        // The 60 s delay keeps the heartbeat's answer pending when Stop is called.
        silent.dwDelayMs = 60000;
        sim.AddScript(silent);
        DownloadScript stall;
        // The download sends 1000 bytes and then stalls, keeping a sending connection busy.
        stall.stallAfter = 1000;
        sim.SetDownloadScript(stall);

        CSimTestClient waiting(kKey, sim.Port());
        ASSERT_TRUE(waiting.Request(CMD_HEARTBEAT, "admin", "admin123"));
        CSimTestClient stalled(kKey, sim.Port());
        ASSERT_TRUE(stalled.Request(CMD_REC_DOWNLOAD_START, "admin", "admin123", std::vector<uint8_t>(38, 0)));
        ASSERT_TRUE(stalled.Recv(kWait));
        EXPECT_EQ(stalled.RecvRaw(1000, kWait).size(), 1000u);
        // idle connects and sends nothing.
        CSimTestClient idle(kKey, sim.Port());
        // The heartbeat must have arrived so that its delayed answer is under way at Stop.
        ASSERT_TRUE(sim.WaitForCmd(CMD_HEARTBEAT, 1, kWait));

        auto started = std::chrono::steady_clock::now();
        sim.Stop();
        // Far below the 60 s the scripted heartbeat would wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_FALSE(sim.IsRunning());
        EXPECT_TRUE(waiting.WaitClosed(kWait));
        EXPECT_TRUE(stalled.WaitClosed(kWait));
        EXPECT_TRUE(idle.WaitClosed(kWait));
        // A stopped simulator starts again on a new port.
        ASSERT_TRUE(sim.Start());
        CSimTestClient again(kKey, sim.Port());
        EXPECT_TRUE(again.Connected());
    }
    // Once the simulator and every client are out of scope, no descriptor or thread of theirs may
    // remain.
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

TEST(DeviceSimulatorStop, RefusesAKeyThatIsNotSixteenBytes) {
    // A 5-character key is refused at Start, and Port stays 0.
    CDeviceSimulator sim("12345");
    EXPECT_FALSE(sim.Start());
    EXPECT_EQ(sim.Port(), 0);
}

}  // namespace
