/*
 * Checks the maintenance session's encode, reference-quality, channel-name, name-list, recording
 * and snapshot calls against the device simulator. Each test calls a session method, then looks at
 * what the simulator received through ReceivedCmd and at its stored state. Script gives the
 * simulator a crafted answer to the next matching command, which reaches the edge cases. Output
 * buffers are first filled with 0xEE, so any byte written past the expected end shows up. Refused
 * calls are told apart by the GetLastError value they leave.
 */
#include <cstring>
#include <functional>
#include <string>

#include "MaintFixture.h"

using namespace nettest;

namespace {

// Copies n raw bytes starting at p into a vector, so structs and char arrays can be compared byte
// for byte with EXPECT_EQ and printed on failure.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// The selector decides which of the channel's six 32-byte records travel. Group 1 index 0 moves
// records 0 to 2, group 1 index 2 moves only record 2, and group 2 index 0 moves record 3. Group 0
// moves all six, whatever its index. Each case checks that a get copies exactly that slice, and
// that a set sends the 2 selector bytes plus the slice, which the simulator stores back at the
// same offsets.
TEST_F(MaintTest, EncodingTravelsAsManyRecordsAsTheSelectorNames) {
    struct Case {
        uint8_t group, index;
        size_t first, count;  // slice of the device's six records
    };
    // For {1, 2, 2, 1} the compared device bytes are 64 to 95.
    const Case cases[] = {{1, 0, 0, 3}, {1, 2, 2, 1}, {2, 0, 3, 1}, {0, 5, 0, 6}, {0, 0, 0, 6}};
    const uint8_t channel = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "," + std::to_string(c.index));
        ORV_Net_EncodeVideoSel_t sel{c.group, c.index};
        // Seven records is one more than the device has, so the byte right after the slice exists
        // even when all six come back.
        ORV_Net_EncodeVideoCfg_t cfg[7];
        std::memset(cfg, 0xEE, sizeof(cfg));
        ASSERT_TRUE(m_session->GetEncodeVideo(channel, &sel, cfg));
        auto device = m_sim->EncodeRecords(channel);
        EXPECT_EQ(Bytes(cfg, c.count * 32),
                  std::vector<uint8_t>(device.begin() + c.first * 32, device.begin() + (c.first + c.count) * 32));
        // The first byte after the slice is still 0xEE, so the get wrote exactly count * 32 bytes.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(cfg)[c.count * 32], 0xEE);
        auto get = m_sim->ReceivedCmd(devsim::CMD_ENCODE_GET).back();
        EXPECT_EQ(get.msg.data, (std::vector<uint8_t>{c.group, c.index}));
        EXPECT_EQ(get.msg.byChannel, channel);

        // The bit rates become 1000, 1001, and so on, so the set carries something different from
        // what was read.
        for (size_t i = 0; i < c.count; ++i) cfg[i].dwBitRate = 1000 + static_cast<uint32_t>(i);
        ASSERT_TRUE(m_session->SetEncodeVideo(channel, &sel, cfg));
        auto set = m_sim->ReceivedCmd(devsim::CMD_ENCODE_SET).back();
        // For the group 0 cases this is 2 + 6 * 32 = 194 bytes.
        ASSERT_EQ(set.msg.data.size(), 2 + c.count * 32);
        EXPECT_EQ(std::vector<uint8_t>(set.msg.data.begin() + 2, set.msg.data.end()), Bytes(cfg, c.count * 32));
        device = m_sim->EncodeRecords(channel);
        EXPECT_EQ(std::vector<uint8_t>(device.begin() + c.first * 32, device.begin() + (c.first + c.count) * 32),
                  Bytes(cfg, c.count * 32));
    }

    ORV_Net_EncodeVideoSel_t main{1, 0};
    ORV_Net_EncodeVideoCfg_t cfg[3];
    std::memset(cfg, 0xEE, sizeof(cfg));
    // Group 1 index 0 moves three records, which is 96 bytes, so a 64-byte answer makes the get
    // fail with 164 and leaves cfg unwritten.
    Script(devsim::CMD_ENCODE_GET, std::vector<uint8_t>(64, 1));
    EXPECT_FALSE(m_session->GetEncodeVideo(0, &main, cfg));
    EXPECT_EQ(GetLastError(), 164u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(cfg)[0], 0xEE);
    // A null selector on get and a null record array on set are both refused with 163.
    EXPECT_FALSE(m_session->GetEncodeVideo(0, nullptr, cfg));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_FALSE(m_session->SetEncodeVideo(0, &main, nullptr));
    EXPECT_EQ(GetLastError(), 163u);
}

TEST_F(MaintTest, ReferenceQualityTableOfAStream) {
    ORV_Net_RefQualityTable_t table{};
    ASSERT_TRUE(m_session->GetRefQuality(2, 2, &table));
    // The request carries the single byte 2, and the table comes back tagged with stream 2.
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_REF_QUALITY_GET).at(0).msg.data, std::vector<uint8_t>{2});
    EXPECT_EQ(table.byStream, 2);
    // Resolution 6 (720p), preset 5 (good) of the sub stream.
    EXPECT_EQ(uint32_t{table.stRef[6][5].dwBitRate}, 128u * 7 + 5 * 64);
    EXPECT_EQ(uint32_t{table.stRef[6][5].dwRateCtrl}, 1u);
    EXPECT_EQ(uint32_t{table.stRef[6][5].dwFrameRate}, 15u);
}

// A name is sent together with its terminator. An empty name sends one zero byte, and 31
// characters send 32 bytes. A 32-character name is refused with 163, and a null name is also
// refused; neither reaches the device.
TEST_F(MaintTest, ChannelNamesGoWithTheirTerminator) {
    ASSERT_TRUE(m_session->SetChannelName(3, ""));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_CHAN_NAME_SET).back().msg.data, std::vector<uint8_t>{0});
    const std::string longest(31, 'x');
    ASSERT_TRUE(m_session->SetChannelName(3, longest.c_str()));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_CHAN_NAME_SET).back().msg.data.size(), 32u);
    // 33 bytes is one more than a get may write; name[32] must stay 0xEE.
    char name[33];
    std::memset(name, 0xEE, sizeof(name));
    ASSERT_TRUE(m_session->GetChannelName(3, name));
    EXPECT_EQ(std::string(name), longest);
    EXPECT_EQ(static_cast<uint8_t>(name[32]), 0xEE);

    const std::string tooLong(32, 'y');
    EXPECT_FALSE(m_session->SetChannelName(3, tooLong.c_str()));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_FALSE(m_session->SetChannelName(3, nullptr));
    // Only the two accepted sets reached the simulator, and it still holds the 31-character name.
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_CHAN_NAME_SET).size(), 2u);
    EXPECT_EQ(m_sim->ChannelNames()[3], longest);

    // An answer longer than the caller's field is cut and terminated.
    Script(devsim::CMD_CHAN_NAME_GET, std::vector<uint8_t>(40, 'z'));
    std::memset(name, 0xEE, sizeof(name));
    ASSERT_TRUE(m_session->GetChannelName(3, name));
    // The 40-byte answer becomes 31 characters plus a terminator within the 32-byte field.
    EXPECT_EQ(std::string(name), std::string(31, 'z'));
    EXPECT_EQ(static_cast<uint8_t>(name[32]), 0xEE);
}

// Lists hold 16 channel names or 8 alarm input or output names, 32 bytes each. The simulator
// answers with as many names as the capacity sets (4, 2 and 1). Every request goes with channel
// 255. Fields past the answered names must be all zero bytes, and the row after the list is never
// touched.
TEST_F(MaintTest, NameListsAreClearedThenFilled) {
    auto capacity = m_sim->Capacity();
    capacity[53] = 4;  // video inputs
    capacity[55] = 2;  // alarm inputs
    capacity[56] = 1;  // alarm outputs
    m_sim->SetCapacity(capacity);

    struct Case {
        const char* name;
        uint16_t cmd;
        size_t fields, answered;
        std::function<bool(char (*)[32])> call;
        std::string first;
    };
    MaintSession& s = *m_session;
    const Case cases[] = {
        {"channels", devsim::CMD_CHAN_NAME_GET, 16, 4, [&](char (*n)[32]) { return s.GetChannelNameAll(n); }, "CH01"},
        {"alarm inputs", devsim::CMD_GPIO_IN_NAMES, 8, 2, [&](char (*n)[32]) { return s.GetGpioInNameAll(n); },
         "Alarm In 1"},
        {"alarm outputs", devsim::CMD_GPIO_OUT_NAMES, 8, 1, [&](char (*n)[32]) { return s.GetGpioOutNameAll(n); },
         "Alarm Out 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 17th row is a spare past the longest, 16-entry list; it catches overruns.
        char names[17][32];
        std::memset(names, 0xEE, sizeof(names));
        ASSERT_TRUE(c.call(names));
        EXPECT_EQ(m_sim->ReceivedCmd(c.cmd).back().msg.byChannel, 255);
        EXPECT_EQ(std::string(names[0]), c.first);
        EXPECT_NE(std::string(names[c.answered - 1]), "");
        for (size_t i = c.answered; i < c.fields; ++i) EXPECT_EQ(Bytes(names[i], 32), std::vector<uint8_t>(32, 0)) << i;
        EXPECT_EQ(static_cast<uint8_t>(names[c.fields][0]), 0xEE) << "wrote past the list";

        // More than the list holds: cut at the list's end.
        Script(c.cmd, std::vector<uint8_t>(c.fields * 32 + 100, 'n'));
        std::memset(names, 0xEE, sizeof(names));
        ASSERT_TRUE(c.call(names));
        EXPECT_EQ(std::string(names[c.fields - 1]), std::string(31, 'n'));
        EXPECT_EQ(static_cast<uint8_t>(names[c.fields][0]), 0xEE);

        // An empty answer: every name empty.
        Script(c.cmd, {});
        // No refill with 0xEE precedes this call, so all-zero fields prove the call itself cleared
        // the whole list.
        ASSERT_TRUE(c.call(names));
        EXPECT_EQ(Bytes(names, c.fields * 32), std::vector<uint8_t>(c.fields * 32, 0));

        EXPECT_FALSE(c.call(nullptr));
        EXPECT_EQ(GetLastError(), 163u);
    }
}

TEST_F(MaintTest, DeviceRecordingAndSnapshots) {
    // The value starts at 9, so a status call that wrote nothing would show.
    uint8_t recording = 9;
    ASSERT_TRUE(m_session->DevRecordStart(2));
    EXPECT_TRUE(m_sim->Recording(2));
    ASSERT_TRUE(m_session->DevRecordStatus(2, &recording));
    EXPECT_EQ(recording, 1);
    ASSERT_TRUE(m_session->DevRecordStop(2));
    ASSERT_TRUE(m_session->DevRecordStatus(2, &recording));
    EXPECT_EQ(recording, 0);
    // The device answers 7, and the session reports it as 1.
    Script(devsim::CMD_RECORD_STATUS, {7});
    ASSERT_TRUE(m_session->DevRecordStatus(2, &recording));
    EXPECT_EQ(recording, 1);

    ASSERT_TRUE(m_session->DevShot(1));
    ASSERT_TRUE(m_session->DevShot(1));
    EXPECT_EQ(m_sim->SnapshotCount(1), 2);
    // The snapshot request carries no data, and each DevShot counts once.
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_SNAPSHOT).at(0).msg.data.size(), 0u);
    // A channel the device does not have.
    EXPECT_FALSE(m_session->DevShot(40));
    // Error 4 is expected here, not 163.
    EXPECT_EQ(GetLastError(), 4u);
}

}  // namespace
