// The stand-alone program with several devices: consecutive ports and own
// identities, the journal file, the control FIFO and the discovery replies
// (multicast on loopback: this program runs inside the suite's private
// network namespace and holds the product's discovery ports alone).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "CDevsimFleet.h"
#include "CDevsimProcess.h"
#include "CSimTestClient.h"
#include "NetInterfaces.h"

namespace {

// One key is shared by every device and client in these tests. kWait is in milliseconds.
const std::string kKey = "1111222233334444";
constexpr int kWait = 5000;

// Returns the whole file as text, or an empty string when the file cannot be opened.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Waits until the journal holds a line with every one of the parts.
bool JournalHas(const std::string& path, const std::vector<std::string>& parts) {
    // The program appends to the journal while it runs, so the file is read again every 10 ms, up
    // to 200 times (about 2 s).
    for (int i = 0; i < 200; ++i) {
        std::string text = ReadText(path);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // For a last line without a newline, end is npos, and substr takes everything to the
            // end of the text.
            std::string line = text.substr(at, end - at);
            bool all = true;
            // Every part must appear in the same line. Parts spread over different lines do not
            // count.
            for (const auto& p : parts) all = all && line.find(p) != std::string::npos;
            if (all) return true;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Sends one device search as the client does and collects the information
// replies: name -> port.
std::map<std::string, uint16_t> Search() {
    std::map<std::string, uint16_t> found;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return found;
    int on = 1, off = 0;
    // SO_REUSEADDR lets this bind share the port with other sockets that also set it.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(51167);
    ip_mreq group{};
    inet_pton(AF_INET, "239.1.2.255", &group.imr_multiaddr);
    // With IP_MULTICAST_ALL off, Linux delivers to this socket only the groups it joined itself,
    // not every group joined on the host.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof(off)) == 0 &&
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof(group)) == 0) {
        // The request is 22 bytes; those after the fourteen listed are zero.
        uint8_t request[22] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(51168);
        inet_pton(AF_INET, "239.1.1.255", &to.sin_addr);
        sendto(fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        pollfd p{fd, POLLIN, 0};
        // Collection ends once 1.5 s pass without a reply, and each reply starts the wait again.
        while (poll(&p, 1, 1500) > 0) {
            uint8_t reply[512];
            ssize_t n = recv(fd, reply, sizeof(reply), 0);
            if (n < 22 + 212 || reply[12] != 2) continue;  // recorders' information replies
            // A reply must hold at least 234 bytes, so that the port at offset 88 and the name at
            // offset 154 both fall inside what was received.
            uint16_t port = CByteReader(reply + 22 + 66, 2).U16();
            found[reinterpret_cast<const char*>(reply + 22 + 132)] = port;
        }
    }
    close(fd);
    return found;
}

// Text that ends at a NUL or at the end of the block, whichever comes first, and is empty when at
// is past the end.
std::string TextAt(const std::vector<uint8_t>& block, size_t at) {
    if (block.size() <= at) return {};
    const char* text = reinterpret_cast<const char*>(block.data() + at);
    return std::string(text, strnlen(text, block.size() - at));
}

// A configuration dialog opened on any page of any channel shows a recorder's
// settings, not fixture bytes, each device keeps its own name and number, and
// every channel has recordings to search and play.
TEST(DevsimFleet, EveryChannelHoldsARecordersSettingsAndRecordings) {
    // now is taken before the fleet is made, so every recording must lie within the week up to
    // now, with one second of slack at the end.
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    // Two devices with eight channels each and the single account boss.
    CDevsimFleet fleet(kKey, {{"boss", "secret", "", 0}}, 2, 8);
    for (size_t d = 0; d < 2; ++d) {
        devsim::CDeviceSimulator& sim = fleet.Device(d);
        // For device d, counted from 0, the block holds the name SimRecorder-(d+1) at offset 0 and
        // the number d+1 at offset 128.
        const auto general = sim.ConfigBlock(0x0301, 0);
        EXPECT_EQ(TextAt(general, 0), "SimRecorder-" + std::to_string(d + 1));
        EXPECT_EQ(CByteReader(general.data() + 128, 4).U32(), d + 1);
        EXPECT_EQ(TextAt(sim.ConfigBlock(0x0327, 0), 0), "smtp.example.com");
        EXPECT_EQ(TextAt(sim.ConfigBlock(0x0A1F, 2), 1), "Window");
        for (uint8_t ch = 0; ch < 8; ++ch) {
            SCOPED_TRACE(ch);
            // The channel name is at offset 19. Channel 0 is "Front gate" and channel ch is
            // otherwise "Camera ch+1"; for example, ch 3 gives "Camera 4".
            EXPECT_EQ(TextAt(sim.ConfigBlock(0x020F, ch), 19), ch == 0 ? "Front gate" : "Camera " + std::to_string(ch + 1));
            const auto motion = sim.ConfigBlock(0x0A13, ch);
            ASSERT_EQ(motion.size(), 1012u);
            EXPECT_EQ(motion[0], 1);
            EXPECT_EQ(sim.ConfigBlock(0x0A0B, ch).at(1 + 64 + 1), 8);  // Monday's first recording starts at 08:00
            // A week of recordings, in order, none in the future.
            const auto recordings = sim.Recordings(ch);
            // At least 24 recordings per channel.
            ASSERT_GE(recordings.size(), 6u * 4);
            // Times are in microseconds, so the seconds are scaled by 1000000 before comparing.
            EXPECT_GE(recordings.front().qwStartUs, (now - 7 * 86400) * 1000000);
            EXPECT_LE(recordings.back().qwEndUs, (now + 1) * 1000000);
            // Start times must rise strictly, with no two recordings starting together.
            for (size_t i = 1; i < recordings.size(); ++i) EXPECT_LT(recordings[i - 1].qwStartUs, recordings[i].qwStartUs);
        }
    }
}

// A device date and time record of a local time.
std::vector<uint8_t> LocalRecord(std::time_t at) {
    // A 12-byte record: the year as U16; then month, day, a zero byte, hour, minute and second as
    // single bytes; then a U32 zero.
    std::tm t{};
    localtime_r(&at, &t);
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U16(static_cast<uint16_t>(t.tm_year + 1900));
    for (int field : {t.tm_mon + 1, t.tm_mday, 0, t.tm_hour, t.tm_min, t.tm_sec}) w.U8(static_cast<uint8_t>(field));
    w.U32(0);
    return out;
}

// Seconds since 1970 of a device date and time record read as UTC.
std::time_t UtcOf(const std::vector<uint8_t>& record) {
    // Reads the layout LocalRecord writes, skipping byte 4 and the final four bytes. timegm treats
    // the fields as UTC, without the local time zone.
    std::tm t{};
    t.tm_year = CByteReader(record.data(), 2).U16() - 1900;
    t.tm_mon = record[2] - 1;
    t.tm_mday = record[3];
    t.tm_hour = record[5];
    t.tm_min = record[6];
    t.tm_sec = record[7];
    return timegm(&t);
}

// The log holds a week up to now, oldest first, of every type: a search of
// today finds the device's start at least, one of the last 24 hours (the
// client's first search) a day's entries, one of a type that type alone.
// The clock, set to the time the devices were made (in UTC, the time zone
// they name), runs on.
TEST(DevsimFleet, TodaysLogSearchFindsEntriesAndTheClockRuns) {
    // before and after bracket the fleet's creation, so the first clock reading, read as UTC, must
    // fall between them, with one second of slack.
    const std::time_t before = std::time(nullptr);
    CDevsimFleet fleet(kKey, {{"boss", "secret", "", 0}}, 1, 0);
    devsim::CDeviceSimulator& sim = fleet.Device(0);
    const auto firstClock = sim.ConfigBlock(0x0313, 0);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(firstClock.size(), 12u);
    EXPECT_GE(UtcOf(firstClock), before);
    EXPECT_LE(UtcOf(firstClock), after + 1);

    const auto logs = sim.Logs();
    ASSERT_GE(logs.size(), 7u * 2);
    // Entries compare by date and time field by field, then by the U32 at offset 8 of the time.
    // The strict less-than below therefore forbids two entries with equal times.
    auto when = [](const devsim::LogEntry& e) {
        return std::make_tuple(CByteReader(e.time, 2).U16(), e.time[2], e.time[3], e.time[5], e.time[6], e.time[7],
                               CByteReader(e.time + 8, 4).U32());
    };
    std::set<uint32_t> types;
    for (size_t i = 0; i < logs.size(); ++i) {
        types.insert(logs[i].dwType);
        if (i > 0) {
            EXPECT_LT(when(logs[i - 1]), when(logs[i])) << i;
        }
    }
    // Exactly the types 1, 2 and 3 occur, with none missing and none extra.
    EXPECT_EQ(types, (std::set<uint32_t>{1, 2, 3}));

    std::string why;
    // Device 0 must be serving before a client can connect, and why receives the reason if Start
    // fails.
    ASSERT_TRUE(fleet.Start(0, &why)) << why;
    // The search condition is the type as U32, then the start and end as local-time records, in
    // that order.
    auto search = [&](uint32_t type, std::time_t from, std::time_t to) {
        std::vector<uint8_t> cond;
        CByteWriter(cond).U32(type);
        for (const auto& t : {LocalRecord(from), LocalRecord(to)}) cond.insert(cond.end(), t.begin(), t.end());
        CSimTestClient client(kKey, sim.Port());
        EXPECT_TRUE(client.Request(devsim::CMD_LOG_SEARCH, "boss", "secret", cond));
        auto answer = client.RecvLogAnswer(kWait);
        EXPECT_TRUE(answer);
        // value_or yields an empty answer when none came, so the checks that follow fail instead
        // of reading a missing value.
        return answer.value_or(CSimTestClient::LogAnswer{});
    };
    const std::time_t now = std::time(nullptr);
    std::tm midnight{};
    localtime_r(&now, &midnight);
    // Today's date at 00:00:00 local time. With tm_isdst set to -1, mktime decides whether
    // daylight saving applies.
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    const auto today = search(0, std::mktime(&midnight), now + 1);
    ASSERT_FALSE(today.texts.empty());
    // The log runs oldest first, so the newest entry of today is the last text returned.
    EXPECT_EQ(today.texts.back(), "System started");
    EXPECT_GE(search(0, now - 86400, now + 1).texts.size(), 10u);
    // Eight days back covers the whole week of entries. The answer must hold exactly as many
    // type-3 texts as Logs() has type-3 entries.
    const auto alarms = search(3, now - 8 * 86400, now + 1);
    EXPECT_EQ(alarms.texts.size(), static_cast<size_t>(std::count_if(logs.begin(), logs.end(),
                                                                     [](const devsim::LogEntry& e) { return e.dwType == 3; })));
    // Each answered head carries the entry's type at offset 12.
    for (const auto& head : alarms.heads) EXPECT_EQ(CByteReader(head.data() + 12, 4).U32(), 3u);

    // After 1.1 s, the clock read again must have moved on by at least a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_GE(UtcOf(sim.ConfigBlock(0x0313, 0)) - UtcOf(firstClock), 1);
}

TEST(DevsimFleet, DevicesJournalControlAndDiscovery) {
    // Discovery replies go out by multicast on loopback, which this test expects only where no
    // other interface is up.
    if (!FirstOutsideInterfaceUp(ListNetInterfaces()).empty())
        GTEST_SKIP() << "needs the private network namespace of scripts/test (scripts/netns)";
    char dir[] = "/tmp/devsim-fleet-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string keyPath = std::string(dir) + "/device.key", accPath = std::string(dir) + "/accounts";
    std::string journal = std::string(dir) + "/journal", fifo = std::string(dir) + "/control";
    std::ofstream(keyPath) << kKey << "\n";
    chmod(keyPath.c_str(), 0600);
    std::ofstream(accPath) << "boss:secret:0\n";

    CDevsimProcess devsim;
    ASSERT_TRUE(devsim.Start(DEVSIM_APP_PATH, {"--key-file", keyPath, "--accounts", accPath, "--devices", "2",
                                               "--channels", "8", "--discovery", "--journal", journal, "--control",
                                               fifo}));
    unsigned ports[2] = {};
    for (int n = 1; n <= 2; ++n) {
        auto line = devsim.ReadLine(kWait);
        ASSERT_TRUE(line);
        char name[32] = {};
        // %31[^,] reads the name after the "(" up to the comma, at most 31 characters plus the
        // NUL, which fits name[32].
        ASSERT_EQ(std::sscanf(line->c_str(), "orv_devsim listening on 127.0.0.1:%u (%31[^,]", &ports[n - 1], name), 2)
            << *line;
        EXPECT_EQ(std::string(name), "SimRecorder-" + std::to_string(n));
    }
    // The second device listens on the port just after the first.
    EXPECT_EQ(ports[1], ports[0] + 1);
    // After the per-device lines come two more lines, in this order: one for discovery, then one
    // for the control FIFO.
    for (const char* expected : {"orv_devsim answers device searches for 2 device(s)", "orv_devsim takes commands from"}) {
        auto line = devsim.ReadLine(kWait);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->find(expected), 0u) << *line;
    }
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The program creates the FIFO with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    {
        // The second device: its own serial, the channel counts agree.
        CSimTestClient command(kKey, static_cast<uint16_t>(ports[1]));
        ASSERT_TRUE(command.Request(devsim::CMD_LOGIN, "boss", "secret"));
        auto answer = command.Recv(kWait);
        ASSERT_TRUE(answer && answer->dwResult == 0);
        ASSERT_TRUE(command.Request(devsim::CMD_CAPACITY_GET, "boss", "secret"));
        auto capacity = command.Recv(kWait);
        ASSERT_TRUE(capacity);
        ASSERT_EQ(capacity->data.size(), 74u);
        EXPECT_STREQ(reinterpret_cast<const char*>(capacity->data.data()), "SIM-0002-ORV");
        EXPECT_EQ(std::vector<uint8_t>({capacity->data[53], capacity->data[63], capacity->data[69]}),
                  std::vector<uint8_t>({8, 8, 0}));
        // Each journal line records device, connection, role, command code and name, channel,
        // user, data length and result. The password is not written, as the check at the end
        // confirms.
        EXPECT_TRUE(JournalHas(journal, {" dev=2 conn=1 role=command cmd=0x0101 login ch=0 user=boss len=0 result=0"}));
        EXPECT_TRUE(JournalHas(journal, {" dev=2 ", "capacity-get", "result=0"}));

        // A control line: the device's change and its pushed event.
        CSimTestClient message(kKey, static_cast<uint16_t>(ports[1]));
        ASSERT_TRUE(message.Request(devsim::CMD_MSG_CHANNEL, "boss", "secret"));
        ASSERT_TRUE(message.Recv(kWait));
        // Opening a FIFO for writing without O_NONBLOCK blocks until a reader has it open, and the
        // program announced above that it reads commands from it.
        int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A single write carries five lines: a comment and a blank line (both skipped), "2 arm
        // on", "bogus" (a parse error) and a motion event on channel 3.
        std::string lines = "# comments and blank lines are skipped\n\n2 arm on\nbogus\n2 event motion 3 on\n";
        ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        close(fd);
        // Only the two commands push events to the message connection, in order: 90 on channel 0
        // for arm on, then 84 on channel 3 for motion.
        for (auto [event, channel] : {std::pair<uint8_t, uint8_t>{90, 0}, {84, 3}}) {
            auto pushed = message.Recv(kWait);
            ASSERT_TRUE(pushed);
            EXPECT_EQ(pushed->bySubCmd, event);
            EXPECT_EQ(pushed->byChannel, channel);
            EXPECT_EQ(pushed->data, std::vector<uint8_t>{1});
        }
        auto report = devsim.ReadLine(kWait);
        ASSERT_TRUE(report);
        // The report counts the connections the event reached, here only the message connection.
        EXPECT_EQ(*report, "orv_devsim control: SimRecorder-2: arm on: event to 1 connection(s)");
        EXPECT_TRUE(JournalHas(journal, {" dev=2 control arm on"}));
        // A status query on the command connection must now show the device armed.
        ASSERT_TRUE(command.Request(devsim::CMD_DEFENCE_STATUS, "boss", "secret"));
        auto armed = command.Recv(kWait);
        ASSERT_TRUE(armed);
        EXPECT_EQ(armed->data, std::vector<uint8_t>{1});
    }

    // The clients above are closed by now. Each device answers the search with its own name and
    // port.
    auto found = Search();
    EXPECT_EQ(found, (std::map<std::string, uint16_t>{{"SimRecorder-1", static_cast<uint16_t>(ports[0])},
                                                      {"SimRecorder-2", static_cast<uint16_t>(ports[1])}}));

    EXPECT_EQ(devsim.Terminate(), 0);
    // The password from the account file must never reach the journal.
    EXPECT_EQ(ReadText(journal).find("secret"), std::string::npos);
    EXPECT_NE(stat(fifo.c_str(), &st), 0) << "the FIFO it made is gone";
    unlink(journal.c_str());
    unlink(keyPath.c_str());
    unlink(accPath.c_str());
    rmdir(dir);
}

}  // namespace
