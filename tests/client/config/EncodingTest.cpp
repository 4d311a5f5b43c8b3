// The encoding pages: the preset look-up (a pure function), presets filling
// and locking a configuration, the resolutions by the device's class, and
// when the reference tables are read.
#include <QComboBox>

#include "CClientData.h"
#include "ConfigTest.h"
#include "ORV_Net_SDK.h"
#include "encoding/CMainStreamPage.h"
#include "encoding/EncodePreset.h"

using namespace clientkit;
using namespace configtest;

namespace {

// A table whose entry (r, q) holds rate r * 10 + q, cap 1000 + r * 7 + q and
// r + q + 1 frames per second.
std::vector<uint8_t> Table() {
    // A leading byte and 8 × 7 entries of 12 bytes: 1 + 56 × 12 = 673 bytes.
    std::vector<uint8_t> table(673, 0);
    // A first byte of 1 marks the table as the main stream's.
    table[0] = 1;
    for (int r = 0; r < 8; ++r) {
        for (int q = 0; q < 7; ++q) {
            // Entry (r, q) starts at 1 + (r × 7 + q) × 12: (4, 5) gives 1 + 33 × 12 = 397, and (7,
            // 6) gives 661, whose entry ends at byte 672.
            size_t at = 1 + static_cast<size_t>(r * 7 + q) * 12;
            // Three little-endian words per entry: rate control, bit-rate cap and frames per
            // second.
            PutU32(table, at, static_cast<uint32_t>(r * 10 + q));
            PutU32(table, at + 4, static_cast<uint32_t>(1000 + r * 7 + q));
            PutU32(table, at + 8, static_cast<uint32_t>(r + q + 1));
        }
    }
    return table;
}

TEST(EncodePresetTest, LooksUpTheEntryOfResolutionAndQuality) {
    auto table = Table();
    struct Case {
        int r, q;
        size_t offset;
    };
    // Each offset follows the same formula, (1, 3) giving 1 + 10 × 12 = 121, and the rate read
    // there must match the looked-up preset.
    for (const Case& c : {Case{4, 5, 397}, Case{0, 0, 1}, Case{7, 6, 661}, Case{1, 3, 121}}) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.q));
        auto preset = LookUpPreset(table.data(), table.size(), c.r, c.q);
        ASSERT_TRUE(preset.has_value());
        EXPECT_EQ(preset->nRateCtrl, c.r * 10 + c.q);
        EXPECT_EQ(preset->nBitRate, 1000 + c.r * 7 + c.q);
        EXPECT_EQ(preset->nFrameRate, c.r + c.q + 1);
        EXPECT_EQ(table[c.offset], c.r * 10 + c.q) << "entry offset";
    }
    // A resolution or quality outside 0–7 and 0–6, on either side, gives no preset.
    for (auto [r, q] : {std::pair{8, 0}, {0, 7}, {-1, 3}, {3, -1}})
        EXPECT_FALSE(LookUpPreset(table.data(), table.size(), r, q).has_value()) << r << "," << q;
    // One byte short of the full table refuses even entry (0, 0); a null table is refused too.
    EXPECT_FALSE(LookUpPreset(table.data(), 672, 0, 0).has_value());
    EXPECT_FALSE(LookUpPreset(nullptr, 673, 0, 0).has_value());
}

TEST(EncodePresetTest, ResolutionsFollowTheDevicesClass) {
    auto codes = [](int cls) {
        std::vector<int> out;
        // Only the codes are kept, in the list's order.
        for (const auto& [code, text] : CMainStreamPage::Resolutions(cls)) out.push_back(code);
        return out;
    };
    EXPECT_EQ(codes(0), (std::vector<int>{1, 4}));
    EXPECT_EQ(codes(32), (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(codes(64), (std::vector<int>{1, 4, 6, 7}));
    EXPECT_TRUE(codes(96).empty());
    EXPECT_TRUE(codes(224).empty());
}

std::vector<uint8_t> Record(int res, int quality) {
    // The 32 bytes are seeded by resolution and quality, then five little-endian fields are fixed:
    // 2 shows as VBR in control 1070, 12 in 1071 and 1000 in 1072, as the tests below expect.
    std::vector<uint8_t> record = Fixture(32, static_cast<uint32_t>(res * 10 + quality));
    PutU32(record, 0, static_cast<uint32_t>(res));
    PutU32(record, 4, static_cast<uint32_t>(quality));
    PutU32(record, 8, 2);
    PutU32(record, 12, 1000);
    PutU32(record, 16, 12);
    return record;
}

class EncodingTest : public ConfigTest {
protected:
    void SetMainRecords(uint8_t channel, int res, int quality) {
        std::vector<uint8_t> records;
        // Three identical records go out in one set request before the dialog opens, so the page
        // reads them as the device's state.
        for (int k = 0; k < 3; ++k) {
            auto r = Record(res, quality);
            records.insert(records.end(), r.begin(), r.end());
        }
        ORV_Net_EncodeVideoSel_t sel{1, 0};
        ASSERT_TRUE(ORV_Net_EncodeVideoSet(m_data->stDevice[0].dwLoginHandle, channel, &sel,
                                           reinterpret_cast<const ORV_Net_EncodeVideoCfg_t*>(records.data())));
    }
};

TEST_F(EncodingTest, APresetFillsFromTheChannelsTableAndLocksCustomUnlocks) {
    Login();
    SetMainRecords(0, 4, 0);
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(543);
    ExpectShown(page, {{1068, "D1"}, {1069, QStringLiteral("自定义")}, {1072, "1000"}});
    // The simulator's table of channel 0: rate (q odd: 1, else 2), cap
    // 512 * (r + 1) + 64 * q, 25 fps.
    PickItem(page, 1069, QStringLiteral("好"));
    // D1 is r 4 and 好 is q 5: q odd gives CBR, the cap 512 × 5 + 64 × 5 = 2880.
    ExpectShown(page, {{1070, "CBR"}, {1071, "25"}, {1072, "2880"}});
    // The preset locks these six controls; choosing custom enables them again.
    for (int id : {1070, 1071, 1072, 427, 428, 429}) EXPECT_FALSE(PageCtrl(page, id)->isEnabled()) << id;
    PickItem(page, 1069, QStringLiteral("自定义"));
    // Custom fills from entry q 0: q even gives VBR, the cap 512 × 5 = 2560.
    ExpectShown(page, {{1070, "VBR"}, {1071, "25"}, {1072, "2560"}});
    for (int id : {1070, 1071, 1072, 427, 428, 429}) EXPECT_TRUE(PageCtrl(page, id)->isEnabled()) << id;
    // A resolution change applies the quality again.
    PickItem(page, 1069, QStringLiteral("非常好"));
    PickItem(page, 1068, "CIF");
    // CIF is r 1 and 非常好 is q 6: q even gives VBR, the cap 512 × 2 + 64 × 6 = 1408.
    ExpectShown(page, {{1070, "VBR"}, {1072, "1408"}});
}

TEST_F(EncodingTest, ATableValueNoListHasKeepsTheSelection) {
    Login();
    SetMainRecords(0, 4, 0);
    devsim::CommandScript table;
    table.wCmd = devsim::CMD_REF_QUALITY_GET;
    table.data = Table();  // (D1, 好): rate 45, no such item; 10 fps
    Sim().AddScript(table);
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(543);
    ExpectShown(page, {{1070, "VBR"}, {1071, "12"}});
    PickItem(page, 1069, QStringLiteral("好"));
    // From Table(): D1 and 好 give rate 45, cap 1000 + 28 + 5 = 1033 and 4 + 5 + 1 = 10 fps; rate
    // 45 matches no item, so VBR stays.
    ExpectShown(page, {{1070, "VBR"}, {1071, "10"}, {1072, "1033"}});
    auto* rate = qobject_cast<QComboBox*>(PageCtrl(page, 1070));
    ASSERT_NE(rate, nullptr);
    // The list keeps its two items; the table's value adds none.
    EXPECT_EQ(rate->count(), 2) << "no marked item for a table value";
}

TEST_F(EncodingTest, ADeviceOfAnUnknownClassGetsNoResolutionsAndSendsNothing) {
    auto capacity = Sim().Capacity();
    // The capacity is changed before Login, which is where it is read.
    capacity[32] = 0x61;
    Sim().SetCapacity(capacity);
    Login();
    OpenDialog();
    EXPECT_EQ(PageCtrl<QComboBox>(Dialog()->Page(543), 1068)->count(), 0);
    CRemoteConfigPage* page = ShowPage(543);
    EXPECT_FALSE(PageCtrl(page, 574)->isEnabled());
    ClearJournal();
    // The handler runs although the Set button is disabled, and still nothing is written.
    InvokeHandler(page, 574);
    EXPECT_TRUE(Writes().empty());
    // The sub stream's two resolutions do not depend on the class.
    CRemoteConfigPage* sub = ShowPage(544);
    EXPECT_EQ(PageCtrl<QComboBox>(sub, 1073)->count(), 2);
    EXPECT_TRUE(PageCtrl(sub, 574)->isEnabled());
}

TEST_F(EncodingTest, TheResolutionsComeFromTheCapacityTheLoginRead) {
    Login();
    // A capacity read failing now changes nothing: the page asks none.
    FailNext(devsim::CMD_CAPACITY_GET, devsim::RES_OPERATE, -1);
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(543);
    EXPECT_EQ(PageCtrl<QComboBox>(page, 1068)->findText("1920x1080"), 3);
    EXPECT_EQ(Count(devsim::CMD_CAPACITY_GET), 0u);
}

TEST_F(EncodingTest, TablesAreReadOncePerChannelWhileThePageShows) {
    Login();
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(543);
    PickItem(page, 471, QStringLiteral("通道03"));
    PickItem(page, 471, QStringLiteral("通道01"));
    std::vector<int> reads;
    for (const auto& m : Sim().ReceivedCmd(devsim::CMD_REF_QUALITY_GET)) reads.push_back(m.msg.byChannel);
    // Channel 0 is read when the page shows and channel 2 for 通道03; going back to 通道01 reads
    // nothing.
    EXPECT_EQ(reads, (std::vector<int>{0, 2}));
    ShowPage(546);
    ShowPage(543);
    // Hiding the page drops the tables, so showing it again reads channel 0 a second time: 3 reads
    // in all.
    EXPECT_EQ(Count(devsim::CMD_REF_QUALITY_GET), 3u) << "hiding forgets the tables";
}

TEST_F(EncodingTest, TheSubStreamUsesOnlyATableOfTheSubStream) {
    Login();
    auto mainTable = Table();  // first byte 1: the main stream's
    devsim::CommandScript table;
    table.wCmd = devsim::CMD_REF_QUALITY_GET;
    table.data = mainTable;
    Sim().AddScript(table);
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(544);
    QString before = Shown(PageCtrl(page, 1077));
    PickItem(page, 1074, QStringLiteral("好"));
    EXPECT_FALSE(PageCtrl(page, 1077)->isEnabled()) << "the preset still locks";
    // The scripted table is the main stream's, so on the sub-stream page the preset locks the
    // field but leaves its value as it was.
    EXPECT_EQ(Shown(PageCtrl(page, 1077)), before) << "but fills nothing";
}

}  // namespace
