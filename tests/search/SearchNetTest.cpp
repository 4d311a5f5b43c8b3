// The search object and the export state over real sockets, against the
// simulator's responder, with the periods scaled down. Only inside a private
// network namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CDevSearch.h"
#include "CDiscoveryResponder.h"
#include "CSearchSdk.h"
#include "SearchTestUtil.h"

namespace {

using Device = CDiscoveryResponder::Device;
using Fault = CDiscoveryResponder::Fault;
using searchtest::WaitFor;

// Builds a responder device that answers from loopback on port 6036. Every field is fixed except
// type, MAC and soft version, and the 43-byte type tail is one repeated byte.
Device MakeDevice(int32_t type, const std::string& mac, const std::string& soft = "V1.0") {
    Device d;
    d.iType = type;
    d.strMac = mac;
    d.strIp = "127.0.0.1";
    d.wPort = 6036;
    d.strSoftVersion = soft;
    d.strHardVersion = "HW-2";
    d.strName = "Yard";
    d.strSerial = "SN-42";
    d.typeTail.assign(43, 0x5A);
    return d;
}

// Lays out the 221-byte record that the responder's info reply for d must become. The type goes at
// 0..3 and the first 132 payload bytes (from offset 22, past the head) at 4..135. The miss count
// at 136..139 stays zero, the online byte goes at 140, and the rest of the payload follows from
// 141. A 212-byte DVR payload fills it exactly: 141 + 80 = 221.
std::vector<uint8_t> ExpectedRecord(const Device& d) {
    std::vector<uint8_t> wire = CDiscoveryResponder::InfoReply(d);
    std::vector<uint8_t> rec(221, 0);
    std::memcpy(&rec[0], &d.iType, 4);
    std::memcpy(&rec[4], &wire[22], 132);
    rec[140] = 1;
    std::memcpy(&rec[141], &wire[22 + 132], wire.size() - 22 - 132);
    return rec;
}

// Takes the record by value so that its miss count can be zeroed, because ExpectedRecord always
// has a zero count.
std::vector<uint8_t> Bytes(QS_DevStatus_t rec) {
    rec.iMissCount = 0;  // ticks may pass while a test looks
    const auto* p = reinterpret_cast<const uint8_t*>(&rec);
    return {p, p + sizeof(rec)};
}

// Finds the record keyed by type and MAC. The compare stops at the field's size because a MAC that
// fills the whole field has no NUL. The pointer points into records and is valid only while that
// vector lives.
const QS_DevStatus_t* FindMac(const std::vector<QS_DevStatus_t>& records, int32_t type, const char* mac) {
    for (const auto& rec : records)
        if (rec.iDevType == type && std::strncmp(rec.szMac, mac, sizeof(rec.szMac)) == 0) return &rec;
    return nullptr;
}

class SearchNet : public ::testing::Test {
protected:
    // Skips the test unless it runs in a loopback-only namespace, then finds two consecutive free
    // ports. The block is destroyed when SetUp returns, which frees both ports for the search
    // object and the responder to bind. The lower port receives replies and the upper one carries
    // requests.
    void SetUp() override {
        SEARCH_REQUIRE_PRIVATE_NETNS();
        searchtest::PortBlock ports(2);
        ASSERT_TRUE(ports.Ok());
        m_wReplyPort = ports.Base();
        m_wRequestPort = static_cast<uint16_t>(ports.Base() + 1);
    }

    // Ports of this test only, so that tests running side by side in one
    // namespace never hear each other.
    CDevSearch::Config FastConfig() const {
        // The periods are scaled down so that a test sees many ticks well within WaitFor's
        // ten-second limit.
        CDevSearch::Config c;
        c.dwTickMs = 40;
        c.dwResearchMs = 120;
        c.dwTimerStepMs = 5;
        c.wRecvPort = m_wReplyPort;
        // No extra bind tries, so the search must bind exactly this test's reply port and not a
        // neighbour.
        c.iExtraBindTries = 0;
        c.wRequestPort = m_wRequestPort;
        return c;
    }
    CDiscoveryResponder::Config ResponderConfig() const {
        CDiscoveryResponder::Config c;
        c.wRequestPort = m_wRequestPort;
        c.wReplyPort = m_wReplyPort;
        return c;
    }
    // Starts a responder on this test's ports with the given devices. A failed start is recorded
    // with its reason, but the responder is still returned, so the test goes on and fails at its
    // waits.
    std::unique_ptr<CDiscoveryResponder> StartResponder(const std::vector<Device>& devices) {
        auto responder = std::make_unique<CDiscoveryResponder>(ResponderConfig());
        for (const Device& d : devices) responder->AddDevice(d);
        std::string why;
        EXPECT_TRUE(responder->Start(&why)) << why;
        return responder;
    }

    uint16_t m_wReplyPort = 0;
    uint16_t m_wRequestPort = 0;
};

TEST_F(SearchNet, RequestIsTwentyTwoBytesToTheSearchGroup) {
    CDiscoveryResponder responder;  // the product's group and port
    std::string why;
    ASSERT_TRUE(responder.Start(&why)) << why;
    CDevSearch::Config config = FastConfig();
    // The responder listens on its default port, so the search must send there; the check below
    // expects the same number.
    config.wRequestPort = 51168;
    config.dwTickMs = 60000;  // only the request of the constructor
    CDevSearch search(config);
    // Only requests the responder judged valid are compared. Their 22 bytes are the same ones
    // SearchCodec checks without sockets.
    ASSERT_TRUE(responder.WaitForValidRequests(1, std::chrono::seconds(10)));
    const std::vector<uint8_t> want = {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool seen = false;
    for (const auto& request : responder.GetRequests()) {
        if (!request.bValid) continue;
        EXPECT_EQ(request.bytes, want);
        EXPECT_EQ(request.strDst, "239.1.1.255");
        EXPECT_EQ(request.wDstPort, 51168);
        seen = true;
    }
    EXPECT_TRUE(seen);
}

TEST_F(SearchNet, EveryTypeArrivesAsItsExactRecord) {
    std::vector<Device> devices = {MakeDevice(1, "cam"), MakeDevice(2, "dec"), MakeDevice(3, "dvr")};
    auto responder = StartResponder(devices);
    CDevSearch search(FastConfig());
    ASSERT_TRUE(search.IsOpen());
    // Waits until all three types are in the table. It then checks each record byte for byte and
    // checks that its sender is loopback.
    ASSERT_TRUE(WaitFor([&] { return search.FindDevStatus(QS_TYPE_ALL).size() == 3; }));
    auto records = search.FindDevStatus(QS_TYPE_ALL);
    for (const Device& d : devices) {
        SCOPED_TRACE(d.strMac);
        const QS_DevStatus_t* rec = FindMac(records, d.iType, d.strMac.c_str());
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(Bytes(*rec), ExpectedRecord(d));
        std::string sender;
        EXPECT_TRUE(search.GetReplySender(d.iType, d.strMac.c_str(), &sender));
        EXPECT_EQ(sender, "127.0.0.1");
    }
}

// Replies of one answer are handled in order, so once the last device is in
// the table every faulty reply before it has been seen and dropped.
TEST_F(SearchNet, MalformedRepliesLeaveNoRecord) {
    // Six DVR devices with one fault each, named bad0 to bad5 after the vector's size at the time.
    std::vector<Device> devices;
    for (Fault f : {Fault::kBadCrc, Fault::kCrcHighHalf, Fault::kShortDvr, Fault::kNegativeLength, Fault::kTruncated,
                    Fault::kSilent}) {
        devices.push_back(MakeDevice(3, "bad" + std::to_string(devices.size())));
        devices.back().eFault = f;
    }
    // Two devices share the MAC "twin" but differ in type, and both must be kept because the key
    // is type and MAC together. The decoder "last" is sent after all the others.
    devices.push_back(MakeDevice(3, "twin"));
    devices.push_back(MakeDevice(1, "twin"));
    devices.push_back(MakeDevice(2, "last"));
    auto responder = StartResponder(devices);
    CDevSearch search(FastConfig());
    ASSERT_TRUE(WaitFor([&] { return FindMac(search.FindDevStatus(2), 2, "last") != nullptr; }));
    auto records = search.FindDevStatus(QS_TYPE_ALL);
    // Three records remain: both twins and last, and none of the faulty devices.
    EXPECT_EQ(records.size(), 3u);
    EXPECT_NE(FindMac(records, 3, "twin"), nullptr);
    EXPECT_NE(FindMac(records, 1, "twin"), nullptr);
}

TEST_F(SearchNet, SilentDeviceGoesOfflineThenReturnsWithFreshData) {
    Device dvr = MakeDevice(3, "dvr");
    auto responder = StartResponder({dvr});
    CDevSearch search(FastConfig());
    ASSERT_TRUE(WaitFor([&] { return search.FindDevStatus(3).size() == 1; }));

    // Index 0 is the only device, and from here on it stops answering. The tick count is read
    // right after, so the gap below counts only ticks of silence.
    responder->SetFault(0, Fault::kSilent);
    uint64_t silentFrom = search.GetTickCount();
    ASSERT_TRUE(WaitFor([&] { return search.FindDevStatus(3).at(0).bOnline == 0; }));
    // The table marks a record offline only at its fifth missed tick, so at least five ticks have
    // passed.
    EXPECT_GE(search.GetTickCount() - silentFrom, 5u);

    Device changed = MakeDevice(3, "dvr", "V2.0");
    // Replacing the device makes it answer again with a new soft version. Its record must come
    // back online with the fresh bytes and stay the only one.
    responder->SetDevice(0, changed);
    ASSERT_TRUE(WaitFor([&] { return search.FindDevStatus(3).at(0).bOnline == 1; }));
    EXPECT_EQ(Bytes(search.FindDevStatus(3).at(0)), ExpectedRecord(changed));
    EXPECT_EQ(search.FindDevStatus(QS_TYPE_ALL).size(), 1u);
}

TEST_F(SearchNet, TakenPortFallsBackToTheNext) {
    // Two consecutive ports; releasing the last keeps the base taken and frees base + 1.
    searchtest::PortBlock ports(2);
    ASSERT_TRUE(ports.Ok());
    ports.Release(1);  // the first stays taken
    CDevSearch::Config config = FastConfig();
    config.wRecvPort = ports.Base();
    // Fifty extra tries let the search move past the taken port, and it must stop at the first
    // free one.
    config.iExtraBindTries = 50;
    CDevSearch search(config);
    EXPECT_TRUE(search.IsOpen());
    EXPECT_EQ(search.GetBoundPort(), ports.Base() + 1);
}

TEST_F(SearchNet, AllPortsTakenLeavesNoSocket) {
    // The base and all fifty extra ports are held, 51 in all, so every bind fails.
    searchtest::PortBlock ports(51);
    ASSERT_TRUE(ports.Ok());
    searchtest::LogCapture log;
    CDevSearch::Config config = FastConfig();
    config.wRecvPort = ports.Base();
    config.iExtraBindTries = 50;
    CDevSearch search(config);
    EXPECT_FALSE(search.IsOpen());
    // With no socket, DevSearch fails and the table stays empty. The two log lines are matched
    // whole, newline included.
    EXPECT_FALSE(search.DevSearch(false, 0));
    EXPECT_TRUE(search.FindDevStatus(QS_TYPE_ALL).empty());
    EXPECT_TRUE(log.Has("[ERROR]try 50 bind failed\n"));
    EXPECT_TRUE(log.Has("[ERROR]CreateMCastSock() return false\n"));
}

// Counts this process's open descriptors by listing /proc/self/fd. The iterator's own descriptor
// is counted alike in every call, so two counts can be compared.
size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

TEST_F(SearchNet, StartSearchStopCycles) {
    // The responder starts before fdsBefore is taken, so its own sockets are in both counts.
    auto responder = StartResponder({MakeDevice(3, "dvr"), MakeDevice(1, "cam")});
    searchtest::LogCapture log;
    const size_t fdsBefore = OpenDescriptors();
    // Each pass builds a search object, searches, waits for both devices and destroys the object
    // at the end of the pass. The equal count afterwards shows that every stop closed what it
    // opened.
    for (int i = 0; i < 4; ++i) {
        CDevSearch search(FastConfig());
        EXPECT_TRUE(search.DevSearch(false, 0));
        EXPECT_TRUE(WaitFor([&] { return search.FindDevStatus(QS_TYPE_ALL).size() == 2; }));
    }
    EXPECT_EQ(OpenDescriptors(), fdsBefore);  // socket and eventfd closed after each stop
    EXPECT_TRUE(log.Has("[TIP]StopRecThread() return true\n"));
    EXPECT_FALSE(log.Has("[TIP]StopRecThread() return false\n"));
}

TEST_F(SearchNet, ExportStateCountsUsersAndWalksSnapshots) {
    // Before InitProtocol there is no search object, so every call fails, a handle of 0 means
    // none, and FreeProtocol does nothing.
    CSearchSdk sdk(FastConfig());
    QS_DevStatus_t rec{};
    EXPECT_FALSE(sdk.DevSearch(false, 0));
    EXPECT_EQ(sdk.FindDevStatus(QS_TYPE_ALL), 0u);
    EXPECT_FALSE(sdk.FindDevStatusNext(1, &rec));
    EXPECT_FALSE(sdk.FindDevStatusClose(1));
    sdk.FreeProtocol();  // nothing to free

    auto responder = StartResponder({MakeDevice(3, "dvr1"), MakeDevice(3, "dvr2"), MakeDevice(1, "cam")});
    searchtest::LogCapture log;
    // Two inits share one search object with a reference count of 2.
    ASSERT_TRUE(sdk.InitProtocol());
    ASSERT_TRUE(sdk.InitProtocol());
    EXPECT_TRUE(log.Has("[TIP]CDevSearch RefCount=2\n"));
    EXPECT_TRUE(sdk.DevSearch(false, 0));
    ASSERT_TRUE(WaitFor([&] { return sdk.GetSearch()->FindDevStatus(QS_TYPE_ALL).size() == 3; }));

    // A nonzero handle is given even when nothing matches, as for the client type here; walking it
    // yields nothing. A null output pointer also makes Next fail.
    QS_FindHandle_t dvrs = sdk.FindDevStatus(QS_TYPE_DVR);
    QS_FindHandle_t none = sdk.FindDevStatus(QS_TYPE_CLIENT);
    ASSERT_NE(dvrs, 0u);
    ASSERT_NE(none, 0u);
    EXPECT_FALSE(sdk.FindDevStatusNext(dvrs, nullptr));
    EXPECT_FALSE(sdk.FindDevStatusNext(none, &rec));

    // The snapshot keeps its copies while the table changes.
    responder->SetDevice(0, MakeDevice(3, "dvr1", "V9"));
    // Waits until the live table holds the new version for dvr1, so the walk below runs after the
    // change.
    ASSERT_TRUE(WaitFor([&] {
        auto now = sdk.GetSearch()->FindDevStatus(3);
        const QS_DevStatus_t* r = FindMac(now, 3, "dvr1");
        return r != nullptr && std::string(r->szSoftVersion) == "V9";
    }));
    std::vector<std::string> walked;
    while (sdk.FindDevStatusNext(dvrs, &rec)) walked.emplace_back(std::string(rec.szMac) + "/" + rec.szSoftVersion);
    EXPECT_EQ(walked, (std::vector<std::string>{"dvr1/V1.0", "dvr2/V1.0"}));
    EXPECT_FALSE(sdk.FindDevStatusNext(dvrs, &rec));  // exhausted stays exhausted

    // Closing works once; after that the handle is unknown and Next fails.
    EXPECT_TRUE(sdk.FindDevStatusClose(dvrs));
    EXPECT_FALSE(sdk.FindDevStatusClose(dvrs));
    EXPECT_FALSE(sdk.FindDevStatusNext(dvrs, &rec));

    // The first free drops the count to 1, and searching still works. The second destroys the
    // search object, and open handles such as none go with it.
    sdk.FreeProtocol();
    EXPECT_EQ(sdk.GetRefCount(), 1u);
    EXPECT_TRUE(sdk.DevSearch(false, 0));
    sdk.FreeProtocol();
    EXPECT_EQ(sdk.GetSearch(), nullptr);
    EXPECT_FALSE(sdk.FindDevStatusClose(none));  // freed with the library
    EXPECT_EQ(sdk.FindDevStatus(QS_TYPE_ALL), 0u);

    // After a new init, handle ids keep counting up from before, so an old handle never names a
    // new snapshot.
    ASSERT_TRUE(sdk.InitProtocol());
    QS_FindHandle_t again = sdk.FindDevStatus(QS_TYPE_ALL);
    EXPECT_GT(again, none);  // ids are never reused
    sdk.FreeProtocol();
}

}  // namespace
