// The alarm pages byte for byte against the simulator: the video-input
// page's three blocks per target with only the target's own record and
// snapshot entries, the exception page's whole block to every type, the
// GPIO pages' per-target names (the others' as the device sent them), and
// the lists held to the blocks' arrays on a device that counts more.
#include <QComboBox>
#include <QTreeWidget>

#include "CTextTable.h"
#include "ConfigTest.h"
#include "DeviceTaskProbe.h"

using namespace clientkit;
using namespace configtest;

namespace {

// Each alarm block pairs a read command with a write command two higher (0x0A13 with 0x0A15). The
// tests seed the simulator under the read code and expect writes under the write code.
constexpr uint16_t kMotionGet = 0x0A13, kMotionSet = 0x0A15, kOcclusionGet = 0x0A17, kOcclusionSet = 0x0A19,
                   kLossGet = 0x0A1B, kLossSet = 0x0A1D, kGpioInGet = 0x0A1F, kGpioInSet = 0x0A21,
                   kExceptionGet = 0x0A23, kExceptionSet = 0x0A25, kGpioOutGet = 0x0A2B, kGpioOutSet = 0x0A2D;

// Every byte 1 that the fixture held non-zero where a check box or a
// listed entry shows it.
void Ones(std::vector<uint8_t>& block, std::initializer_list<size_t> offsets) {
    // Sets each listed offset to 1. Every offset must lie inside the block, because operator[]
    // does no bounds check.
    for (size_t offset : offsets) block[offset] = 1;
}
// Writes count copies of value starting at offset. Offset plus count must not pass the block's
// end: NoPeriods(block, 517) clears bytes 517 to 964 of a 1012-byte block.
void Fill(std::vector<uint8_t>& block, size_t offset, size_t count, uint8_t value) {
    std::fill_n(block.begin() + static_cast<long>(offset), count, value);
}
// A timetable with every period off (so that nothing fails its check).
void NoPeriods(std::vector<uint8_t>& block, size_t week) { Fill(block, week, 448, 0); }

// The rows the page shows of Monday go back with their enable bytes as 0
// or 1.
void MondayRows(std::vector<uint8_t>& block, size_t week, int rows) {
    // Monday's rows begin 64 bytes into the week, 8 bytes apart, with the enable byte first. For a
    // week at 34, row 2's enable byte is 34 + 64 + 16 = 114.
    for (int p = 0; p < rows; ++p) {
        uint8_t& on = block[week + 64 + 8 * static_cast<size_t>(p)];
        // A non-zero enable byte such as 0x5A is written back as 1, and zero stays 0.
        on = on != 0 ? 1 : 0;
    }
}

// Adds target selection to the configuration fixture, through the page's list control 214.
class ArmingBytesTest : public ConfigTest {
protected:
    // Selects the row-th top-level item. It then waits for device tasks, so whatever the selection
    // started has finished before the test looks at the page.
    static void Choose(const CRemoteConfigPage* page, int row) {
        auto* list = PageCtrl<QTreeWidget>(page, 214);
        list->setCurrentItem(list->topLevelItem(row));
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    }
};

TEST_F(ArmingBytesTest, VideoInputWritesItsThreeBlocksPerTargetWithOnlyTheTargetsOwnEntries) {
    Login();
    // Byte 0 on, bytes 5 to 516 cleared, then four u32 values at 5, 9, 13 and 17 (16, 16, 32, 32).
    // This gives motion an area, which the next test shows Set requires.
    auto motion = Fixture(1012, 51);
    motion[0] = 1;
    Fill(motion, 5, 512, 0);
    const uint32_t area[4] = {16, 16, 32, 32};
    for (size_t i = 0; i < 4; ++i) PutU32(motion, 5 + 4 * i, area[i]);
    // The 448-byte timetable at 517 is cleared, so no period fails its check.
    NoPeriods(motion, 517);
    auto occlusion = Fixture(500, 52);
    auto loss = Fixture(464, 53);
    // All three blocks are seeded for target 1, the channel the page then picks as 通道02.
    Sim().SetConfigBlock(kMotionGet, 1, motion);
    Sim().SetConfigBlock(kOcclusionGet, 1, occlusion);
    Sim().SetConfigBlock(kLossGet, 1, loss);
    CRemoteConfigPage* page = OpenAt(548);
    PickItem(page, 471, QStringLiteral("通道02"));
    ExpectShown(page, {{1327, "[x]"}, {1277, "[x]"}, {1068, "[x]"}, {253, "[x]"}, {254, "[x]"}});
    ClickCtrl(page, 1277);  // no recording of its own channel on motion
    // Checking 通道04 adds target 3, so Send writes each block for target 1 and again for target 3.
    CheckItem(page, 1211, QStringLiteral("通道04"));
    ClearJournal();
    Send(page, 3);

    // Expected motion write per target: bytes 965 and 1002 to 1005 become 1, and of bytes 970 to
    // 1001 only 986 + target is set. Target 3 gives byte 989.
    auto motionOut = [&](int target) {
        auto out = motion;
        Ones(out, {965, 1002, 1003, 1004, 1005});
        Fill(out, 970, 32, 0);
        out[986 + static_cast<size_t>(target)] = 1;
        return out;
    };
    // Bytes 458 to 489 are cleared, then 458 + target and 474 + target are set. Target 1 gives
    // bytes 459 and 475.
    auto occlusionOut = [&](int target) {
        auto out = occlusion;
        Ones(out, {0, 453, 490, 491, 492, 493});
        Fill(out, 458, 32, 0);
        out[458 + static_cast<size_t>(target)] = 1;
        out[474 + static_cast<size_t>(target)] = 1;
        return out;
    };
    // The loss block carries no per-target entry, so both targets expect the same bytes.
    auto lossOut = loss;
    Ones(lossOut, {0, 449, 454, 455, 456, 457});
    // Order matters: motion, occlusion and loss of target 1, then the same three for target 3.
    ExpectWrites({{kMotionSet, 1, motionOut(1)},
                  {kOcclusionSet, 1, occlusionOut(1)},
                  {kLossSet, 1, lossOut},
                  {kMotionSet, 3, motionOut(3)},
                  {kOcclusionSet, 3, occlusionOut(3)},
                  {kLossSet, 3, lossOut}});
}

TEST_F(ArmingBytesTest, MotionOnNeedsAnAreaAndOffSendsNone) {
    Login();
    auto motion = Fixture(1012, 54);
    motion[0] = 1;
    Fill(motion, 5, 512, 0);
    NoPeriods(motion, 517);
    Sim().SetConfigBlock(kMotionGet, 0, motion);
    CRemoteConfigPage* page = OpenAt(548);
    // Motion on with bytes 5 to 516 all zero: Set answers with this box and nothing reaches the
    // device.
    Boxes().ExpectText(QStringLiteral("请设置移动侦测区域！"), IDOK);
    ClickCtrl(page, 3);
    EXPECT_TRUE(Writes().empty());
    // Off: the schedule unchecked, the areas gone.
    PutU32(motion, 5, 16);
    PutU32(motion, 9, 16);
    PutU32(motion, 13, 32);
    PutU32(motion, 17, 32);
    motion[517 + 64] = 1;  // Monday's first period 10:00-09:00
    motion[517 + 65] = 10;
    motion[517 + 67] = 9;
    // The block is reseeded with an area and a period, and the page is left and shown again so it
    // shows the new block.
    Sim().SetConfigBlock(kMotionGet, 0, motion);
    ShowPage(547);
    page = ShowPage(548);
    // 1327 showed [x] in the first test, so this click turns motion off.
    ClickCtrl(page, 1327);
    ClearJournal();
    Send(page, 3);
    const std::vector<Sent> writes = Writes();
    // Three writes go out for target 0: motion, occlusion and loss.
    ASSERT_EQ(writes.size(), 3u);
    const std::vector<uint8_t>& out = writes[0].data;
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(std::all_of(out.begin() + 5, out.begin() + 517, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(out[517 + 65], 10) << "the schedule goes as it stands";
}

TEST_F(ArmingBytesTest, ExceptionsCarryTheWholeBlockToEveryTypeChecked) {
    Login();
    const auto block = Fixture(509, 55);
    Sim().SetConfigBlock(kExceptionGet, 1, block);
    CRemoteConfigPage* page = OpenAt(550);
    // Row 1 shows 网络断开 with its check box 1218 on, and 1221 enabled.
    Choose(page, 1);
    ExpectShown(page, {{1328, QStringLiteral("网络断开")}, {1218, "[x]"}});
    EXPECT_TRUE(PageCtrl(page, 1221)->isEnabled());
    ClickCtrl(page, 1218);
    // Checking 硬盘满 adds type 2, so the same block goes to types 1 and 2.
    CheckItem(page, 1329, QStringLiteral("硬盘满"));
    ClearJournal();
    Send(page, 3);
    auto out = block;
    // Besides these ones, byte 499 is written as 0, whatever the fixture held.
    Ones(out, {449, 500, 467, 468, 469, 470, 483, 484, 485, 486, 501, 502});
    out[499] = 0;
    ExpectWrites({{kExceptionSet, 1, out}, {kExceptionSet, 2, out}});
    // A disk has no channel to record or snap.
    Choose(page, 3);
    EXPECT_FALSE(PageCtrl(page, 1221)->isEnabled());
    EXPECT_FALSE(PageCtrl(page, 1222)->isEnabled());
}

TEST_F(ArmingBytesTest, GpioInputsWriteEachTargetWithItsOwnNameByteForByte) {
    Login();
    const std::string raw("\xFE\xFF\x81", 3);  // no GBK text has these bytes
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::AlarmIn, 0, "Door"));
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::AlarmIn, 1, raw));
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::AlarmIn, 2, Gbk(QStringLiteral("前门"))));
    auto block = Fixture(542, 56);
    block[0] = 0;  // time strategy off: the week goes unchecked
    PutName(block, 1, 32, "Door");
    Sim().SetConfigBlock(kGpioInGet, 0, block);
    CRemoteConfigPage* page = OpenAt(549);
    // Input 01 shows the name Door and, with the strategy off, an unchecked week.
    ExpectShown(page, {{1215, "01"}, {1213, "Door"}, {1224, "[ ]"}});
    CheckItem(page, 1228, QStringLiteral("GPIO输入02"));
    CheckItem(page, 1228, QStringLiteral("GPIO输入03"));
    ClearJournal();
    Send(page, 3);
    auto out = block;
    // MondayRows normalizes the eight Monday enable bytes of the week at 34.
    Ones(out, {482, 532, 533, 500, 501, 502, 503, 516, 517, 518, 519, 534, 535});
    MondayRows(out, 34, 8);
    // Another target's block differs only in bytes 1 to 32, which hold that target's own name.
    auto named = [&](const std::string& name) {
        auto b = out;
        PutText(b, 1, 32, name);
        return b;
    };
    // The own name goes back as the block held it (behind its NUL too).
    ExpectWrites({{kGpioInSet, 0, out}, {kGpioInSet, 1, named(raw)}, {kGpioInSet, 2, named(Gbk(QStringLiteral("前门")))}});
    // After Set the names are read again and the first input shows.
    EXPECT_EQ(Count(devsim::CMD_GPIO_IN_NAMES), 1u);
    ExpectShown(page, {{1215, "01"}});
}

TEST_F(ArmingBytesTest, GpioOutputsKeepAnUnlistedHoldTimeAndTheirReservedBytes) {
    Login();
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::AlarmOut, 0, "Siren"));
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::AlarmOut, 1, "Lamp"));
    auto block = Fixture(485, 57);
    block[0] = 1;
    NoPeriods(block, 37);
    // Offset 5 of each 64-byte day (42, 106, and so on) holds 0x5A. The expected blocks are copies
    // of this one, so these bytes must come back untouched.
    for (int day = 0; day < 7; ++day) block[37 + 64 * static_cast<size_t>(day) + 5] = 0x5A;  // reserved bytes
    // Hold time 2, at offset 33, is what control 1216 shows.
    PutU32(block, 33, 2);
    Sim().SetConfigBlock(kGpioOutGet, 1, block);
    CRemoteConfigPage* page = OpenAt(552);
    Choose(page, 1);
    ExpectShown(page, {{1215, "02"}, {1216, "2"}, {1224, "[x]"}});
    // The strategy on makes the copy button usable before any day is
    // checked; a day checked and cleared again disables it.
    EXPECT_TRUE(PageCtrl(page, 1227)->isEnabled());
    CheckItem(page, 1226, QStringLiteral("星期二"));
    CheckItem(page, 1226, QStringLiteral("星期二"), false);
    EXPECT_FALSE(PageCtrl(page, 1227)->isEnabled());
    TypeInto(page, 1213, "Beacon");
    CheckItem(page, 1228, QStringLiteral("GPIO输出01"));
    ClearJournal();
    Send(page, 3);
    // Target 1 goes back with its typed name. Target 0, checked in 1228, goes back with the name
    // the device sent, Siren, and is written first.
    auto own = block;
    PutText(own, 1, 32, "Beacon");
    auto other = block;
    PutText(other, 1, 32, "Siren");
    ExpectWrites({{kGpioOutSet, 0, other}, {kGpioOutSet, 1, own}});
    ExpectShown(page, {{1215, "01"}});
}

TEST_F(ArmingBytesTest, ListsStopAtTheBlocksArrays) {
    auto capacity = Sim().Capacity();
    // Capacity bytes are raised before Login, so the session starts with the larger counts. The
    // lists below still stop at what the blocks' arrays hold.
    capacity[63] = 20;
    capacity[69] = 4;
    capacity[55] = 12;
    capacity[56] = 10;
    Sim().SetCapacity(capacity);
    Login();
    CRemoteConfigPage* page = OpenAt(548);
    EXPECT_EQ(PageCtrl<QComboBox>(page, 471)->count(), 24);
    EXPECT_EQ(PageCtrl<QComboBox>(page, 1211)->count(), 25);
    EXPECT_EQ(PageCtrl<QComboBox>(page, 1200)->count(), 9);
    auto motion = Fixture(1012, 58);
    motion[0] = 0;
    Sim().SetConfigBlock(kMotionGet, 20, motion);
    PickItem(page, 471, QStringLiteral("通道21"));
    // For this target, turning motion on leaves 1277, 1068, 1072 and 1073 disabled, and only 1069
    // usable.
    ClickCtrl(page, 1327);
    for (int id : {1277, 1068, 1072, 1073}) EXPECT_FALSE(PageCtrl(page, id)->isEnabled()) << id;
    EXPECT_TRUE(PageCtrl(page, 1069)->isEnabled());
    ClickCtrl(page, 1327);  // off again: nothing to check
    ClearJournal();
    Send(page, 3);
    const std::vector<Sent> writes = Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].byChannel, 20);
    // Target 20 sets no byte in 970 to 1001, whereas target 3 set byte 989 in the first test.
    EXPECT_TRUE(std::all_of(writes[0].data.begin() + 970, writes[0].data.begin() + 1002,
                            [](uint8_t b) { return b == 0; }));

    page = ShowPage(550);
    for (int id : {1221, 1222}) EXPECT_EQ(PageCtrl<QComboBox>(page, id)->count(), 17) << id;
    EXPECT_EQ(PageCtrl<QComboBox>(page, 1223)->count(), 9);
    page = ShowPage(549);
    EXPECT_EQ(PageCtrl<QTreeWidget>(page, 214)->topLevelItemCount(), 8) << "12 inputs, 8 names";
    EXPECT_EQ(PageCtrl<QComboBox>(page, 1228)->count(), 9);
    page = ShowPage(552);
    EXPECT_EQ(PageCtrl<QTreeWidget>(page, 214)->topLevelItemCount(), 8);
}

TEST_F(ArmingBytesTest, AFailedReadOfAnyBlockLeavesNothingToSend) {
    Login();
    OpenDialog();
    struct Row {
        UINT nIDD;
        uint16_t wGet;
        int nSet;
    };
    // Each row names a page, one of its reads, and the control that writes it. Page 547 writes
    // with 574, the others with 3.
    const Row rows[] = {{547, 0x0A0F, 574},
                        {548, kMotionGet, 3},
                        {548, kOcclusionGet, 3},
                        {548, kLossGet, 3},
                        {549, devsim::CMD_GPIO_IN_NAMES, 3},
                        {549, kGpioInGet, 3},
                        {550, kExceptionGet, 3},
                        {552, devsim::CMD_GPIO_OUT_NAMES, 3},
                        {552, kGpioOutGet, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE("page " + std::to_string(row.nIDD) + ", read " + std::to_string(row.wGet));
        // Page 546 is shown first, so the next ShowPage opens the row's page afresh and makes its
        // reads.
        ShowPage(546);
        // Only the next read of wGet fails, with RES_GET_CONFIG, whose error text the box must
        // show.
        FailNext(row.wGet, devsim::RES_GET_CONFIG);
        Boxes().ExpectText(CTextTable::GetInstance()->ErrorText(devsim::RES_GET_CONFIG), IDOK);
        CRemoteConfigPage* page = ShowPage(row.nIDD);
        EXPECT_FALSE(PageCtrl(page, row.nSet)->isEnabled());
        ClearJournal();
        // The handler is called directly, past the disabled control, and must still send nothing.
        InvokeHandler(page, row.nSet);
        EXPECT_TRUE(Writes().empty());
    }
}

}  // namespace
