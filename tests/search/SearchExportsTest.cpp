// The shared library through its C exports, with the product's ports and
// periods, the way the client uses it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CDiscoveryResponder.h"
#include "ORV_Search_SDK.h"
#include "SearchTestUtil.h"
#include "SysTime.h"

namespace {

TEST(SearchExports, NothingWorksBeforeInit) {
    QS_DevStatus_t rec{};
    EXPECT_EQ(QS_GetSDKVersion(), 0x00010000u);
    EXPECT_FALSE(QS_DevSearch(false, 0));
    EXPECT_EQ(QS_FindDevStatus(QS_TYPE_ALL), 0u);
    EXPECT_FALSE(QS_FindDevStatusNext(1, &rec));
    EXPECT_FALSE(QS_FindDevStatusClose(1));
    QS_FreeProtocol();
    EXPECT_EQ(sizeof(QS_DevStatus_t), 221u);
}

TEST(SearchExports, ClientFindsRecordersOnTheLan) {
    SEARCH_REQUIRE_PRIVATE_NETNS();
    CDiscoveryResponder responder;
    CDiscoveryResponder::Device dvr;
    dvr.iType = CDiscoveryResponder::kDvr;
    dvr.strMac = "00:1A:2B:3C:4D:5E";
    dvr.strIp = "127.0.0.1";
    dvr.wPort = 6036;
    dvr.strName = "Lobby";
    CDiscoveryResponder::Device cam = dvr;
    cam.iType = CDiscoveryResponder::kIpcam;
    responder.AddDevice(dvr);
    responder.AddDevice(cam);
    std::string why;
    ASSERT_TRUE(responder.Start(&why)) << why;

    ASSERT_TRUE(QS_InitProtocol());
    bool found = false;
    for (int attempt = 0; attempt < 10 && !found; ++attempt) {
        EXPECT_TRUE(QS_DevSearch(true, 300));
        QS_FindHandle_t find = QS_FindDevStatus(QS_TYPE_DVR);
        ASSERT_NE(find, 0u);
        QS_DevStatus_t rec;
        while (QS_FindDevStatusNext(find, &rec)) {
            EXPECT_EQ(rec.iDevType, QS_TYPE_DVR);
            if (rec.bOnline && std::strcmp(rec.szMac, dvr.strMac.c_str()) == 0) {
                EXPECT_STREQ(rec.unTypePart.stDvr.szDevName, "Lobby");
                EXPECT_EQ(rec.wPort, 6036);
                found = true;
            }
        }
        EXPECT_TRUE(QS_FindDevStatusClose(find));
    }
    EXPECT_TRUE(found);
    QS_FreeProtocol();
    EXPECT_EQ(QS_FindDevStatus(QS_TYPE_ALL), 0u);
}

// The one real-time run of the search timer: after the first search at
// init, the next comes at the first 5 s tick that is 15 s or more later.
TEST(SearchExports, SearchesAgainAfterFifteenSeconds) {
    SEARCH_REQUIRE_PRIVATE_NETNS();
    CDiscoveryResponder responder;
    std::string why;
    ASSERT_TRUE(responder.Start(&why)) << why;
    // Requests of this library come from its reply port, 51167.
    auto ours = [&] {
        std::vector<std::chrono::steady_clock::time_point> times;
        for (const auto& r : responder.GetRequests())
            if (r.bValid && r.wSenderPort == 51167) times.push_back(r.tArrived);
        return times;
    };
    ASSERT_TRUE(QS_InitProtocol());
    const auto period = std::chrono::milliseconds(OrvScaledMs(15000));
    EXPECT_TRUE(searchtest::WaitFor([&] { return ours().size() >= 2; }, period * 2));
    auto times = ours();
    QS_FreeProtocol();
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], period - std::chrono::milliseconds(100));
}

}  // namespace
