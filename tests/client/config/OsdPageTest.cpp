// The OSD and privacy-mask page against the simulator: what the mouse
// draws and drags reaches the blocks byte for byte, Set's order (privacy,
// name, a fresh OSD read, the OSD writes), the preview's grid follows the
// channel loaded, and a failed read leaves nothing to send.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>

#include "CTextTable.h"
#include "ConfigTest.h"
#include "encoding/COsdPage.h"
#include "preview/CVideoPreviewCtrl.h"

using namespace clientkit;
using namespace configtest;

namespace {

// Get and Set codes for the privacy and OSD blocks, plus the video-size read that gives the
// preview its grid.
constexpr uint16_t kPrivacyGet = 0x0213, kPrivacySet = 0x0215, kOsdGet = 0x020F, kOsdSet = 0x0211,
                   kVideoSizeGet = 0x0223;

// Four 32-bit words: frame width, frame height, cell width, cell height. The tests' grids are
// width / cell by height / cell; for example, 320 / 8 by 176 / 8 gives 40 x 22.
std::vector<uint8_t> VideoSize(int32_t width, int32_t height, int32_t cellW, int32_t cellH) {
    std::vector<uint8_t> block(16, 0);
    PutU32(block, 0, static_cast<uint32_t>(width));
    PutU32(block, 4, static_cast<uint32_t>(height));
    PutU32(block, 8, static_cast<uint32_t>(cellW));
    PutU32(block, 12, static_cast<uint32_t>(cellH));
    return block;
}

// A privacy block with its areas free, so that the first drawn mask takes
// slot 0.
std::vector<uint8_t> Privacy(uint32_t seed) {
    // Byte 0 is set to 1 and bytes 5 to 68 are zeroed; bytes 1 to 4 keep their fixture values. The
    // tests place the first mask's left, top, width and height as words at offsets 5, 9, 13 and
    // 17.
    auto block = Fixture(69, seed);
    block[0] = 1;
    std::fill(block.begin() + 5, block.end(), 0);
    return block;
}

// Three positions are held as x and y word pairs at 2/6, 11/15 and 52/56, with the custom text at
// 19 in 32 bytes. Bytes 1, 10, 51 and 85 keep fixture values; the first test expects Set to write
// 1 into each.
std::vector<uint8_t> Osd(uint32_t seed) {
    auto block = Fixture(98, seed);
    PutU32(block, 2, 10);  // channel name at (10, 150)
    PutU32(block, 6, 150);
    PutU32(block, 11, 200);  // custom text at (200, 120)
    PutU32(block, 15, 120);
    PutName(block, 19, 32, "Gate 1");
    PutU32(block, 52, 150);  // date and time at (150, 10), weekday shown,
    PutU32(block, 56, 10);   // format 0, 24-hour clock
    block[60] = 1;
    PutU32(block, 61, 0);
    PutU32(block, 65, 0);
    return block;
}

// Performs one press, one move and one release with the left button, at widget coordinates.
void Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// With the decoder and player: the page runs its preview.
class OsdPageTest : public ConfigTest {
protected:
    // Set in the constructor, so the flag is already true when the fixture's setup runs.
    OsdPageTest() { m_bMedia = true; }

    // Open does not log in. Each test logs in itself, so it can seed the simulator's blocks before
    // the page's loading reads, which ClearJournal then drops.
    COsdPage* Open() {
        OpenDialog();
        auto* page = static_cast<COsdPage*>(ShowPage(COsdPage::IDD));
        ClearJournal();
        return page;
    }
};

TEST_F(OsdPageTest, WhatTheMouseDrawsAndDragsReachesTheBlocksInSetsOrder) {
    Login();
    const auto privacy = Privacy(21);
    auto osd = Osd(22);
    Sim().SetConfigBlock(kPrivacyGet, 0, privacy);
    Sim().SetConfigBlock(kOsdGet, 0, osd);
    Sim().SetConfigBlock(kVideoSizeGet, 0, VideoSize(320, 176, 8, 8));
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::Channel, 0, "CH-A"));
    COsdPage* page = Open();
    CVideoPreviewCtrl* preview = page->Preview();
    ExpectShown(page, {{252, "[x]"}, {1067, "CH-A"}, {1068, "Gate 1"}, {253, "[x]"}, {254, "[x]"}, {255, "[x]"}});

    // Draws the first mask. The expected privacy write puts it in slot 0 as left 8, top 0, width
    // 24, height 16.
    Drag(preview, {13, 21}, {30, 5});
    // Each text grabbed 2 px inside its box and dropped elsewhere.
    const QPoint targets[3] = {{40, 160}, {200, 30}, {12, 60}};
    for (int i = 0; i < 3; ++i) {
        // OsdTextBox(i) is text i's current on-screen box. Texts 0, 1 and 2 are checked against
        // the position pairs at 2, 11 and 52 below.
        const QRect box = preview->OsdTextBox(i);
        ASSERT_FALSE(box.isEmpty()) << "text " << i;
        Drag(preview, box.topLeft() + QPoint(2, 2), targets[i] + QPoint(2, 2));
    }

    // Meanwhile the device changes what the page does not edit.
    auto device = osd;
    // These XORs change bytes 69 to 84 and 86 to 93 after the page has loaded. The expected write
    // is built from this changed block, so Set must read the OSD block again and patch only its
    // own fields. Byte 85 is left alone because the page writes it.
    for (size_t b = 69; b < 85; ++b) device[b] ^= 0x5A;
    for (size_t b = 86; b < 94; ++b) device[b] ^= 0xA5;
    Sim().SetConfigBlock(kOsdGet, 0, device);
    ClearJournal();
    Boxes().ExpectText(kDone, IDOK);
    ClickCtrl(page, 3);

    auto privacyOut = privacy;
    PutU32(privacyOut, 5, 8);
    PutU32(privacyOut, 9, 0);
    PutU32(privacyOut, 13, 24);
    PutU32(privacyOut, 17, 16);
    auto osdOut = device;
    for (size_t b : {1, 10, 51, 85}) osdOut[b] = 1;
    const size_t at[3] = {2, 11, 52};
    for (int i = 0; i < 3; ++i) {
        // The written positions are the drop targets themselves: each grab was 2 px inside its
        // box, and each drop was 2 px past its target.
        PutU32(osdOut, at[i], static_cast<uint32_t>(targets[i].x()));
        PutU32(osdOut, at[i] + 4, static_cast<uint32_t>(targets[i].y()));
    }
    ExpectWrites({{kPrivacySet, 0, privacyOut},
                  {devsim::CMD_CHAN_NAME_SET, 0, {'C', 'H', '-', 'A', 0}},
                  {kOsdSet, 0, osdOut}});
    // The preview's realplay start and stop are filtered out, so the order compares only the
    // configuration commands.
    std::vector<uint16_t> order;
    for (const Sent& s : Journal())
        if (s.wCmd != devsim::CMD_REALPLAY_START && s.wCmd != devsim::CMD_REALPLAY_STOP) order.push_back(s.wCmd);
    EXPECT_EQ(order, (std::vector<uint16_t>{kPrivacySet, devsim::CMD_CHAN_NAME_SET, kOsdGet, kOsdSet}));
}

TEST_F(OsdPageTest, ANameThatIsNoGbkTextGoesBackAsItCameAndUncheckingMasksErasesThem) {
    Login();
    // These bytes are no GBK text. The name write must send them back unchanged, followed by a
    // terminating zero.
    const std::string raw("\x81\x30\xFF\xFE", 4);
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::Channel, 1, raw));
    auto privacy = Privacy(23);
    // A mask at 16, 16 of size 32 x 32 fills slot 0 on channel index 1.
    PutU32(privacy, 5, 16);
    PutU32(privacy, 9, 16);
    PutU32(privacy, 13, 32);
    PutU32(privacy, 17, 32);
    Sim().SetConfigBlock(kPrivacyGet, 1, privacy);
    COsdPage* page = Open();
    PickItem(page, 471, QStringLiteral("通道02"));
    // Copied to channel 3 too; the privacy block and the name only here.
    CheckItem(page, 373, QStringLiteral("通道03"));
    // Unchecking 252 disables 557. The expected privacy write clears byte 0 and zeroes every area
    // byte from 5 on.
    ClickCtrl(page, 252);
    EXPECT_FALSE(PageCtrl(page, 557)->isEnabled());
    ClearJournal();
    Boxes().ExpectText(kDone, IDOK);
    ClickCtrl(page, 3);
    auto privacyOut = privacy;
    privacyOut[0] = 0;
    std::fill(privacyOut.begin() + 5, privacyOut.end(), 0);
    const std::vector<Sent> writes = Writes();
    // Four writes: privacy and name for channel index 1 only, then the OSD block for index 1 and
    // an identical copy for index 2, the checked channel.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].data, privacyOut);
    EXPECT_EQ(writes[1].data, std::vector<uint8_t>({0x81, 0x30, 0xFF, 0xFE, 0}));
    EXPECT_EQ(writes[2].wCmd, kOsdSet);
    EXPECT_EQ(writes[2].byChannel, 1);
    EXPECT_EQ(writes[3].byChannel, 2);
    EXPECT_EQ(writes[3].data, writes[2].data);
}

TEST_F(OsdPageTest, EachLoadAppliesTheChannelsGridAndAFailedReadGivesTheDefault) {
    Login();
    Sim().SetConfigBlock(kVideoSizeGet, 0, VideoSize(320, 176, 8, 8));  // 40 x 22
    Sim().SetConfigBlock(kVideoSizeGet, 1, VideoSize(704, 576, 16, 32));  // 44 x 18
    Sim().SetConfigBlock(kVideoSizeGet, 2, VideoSize(704, 576, 32, 32));  // 22 x 18
    Sim().SetConfigBlock(kPrivacyGet, 0, Privacy(24));
    COsdPage* page = Open();
    CVideoPreviewCtrl* preview = page->Preview();
    const preview::Grid standard{40, 22}, wide{44, 18};
    // At the first show, channel 0's 320 x 176 with 8 x 8 cells gives 40 x 22.
    EXPECT_EQ(preview->Grid(), standard);
    PickItem(page, 471, QStringLiteral("通道02"));
    EXPECT_EQ(preview->Grid(), wide);
    PickItem(page, 471, QStringLiteral("通道01"));
    EXPECT_EQ(preview->Grid(), standard);
    // The same snap as at the first load.
    Drag(preview, {13, 21}, {30, 5});
    ORV_Net_Rect_t masks[4];
    preview->GetMaskAreas(masks);
    EXPECT_EQ(QRect(masks[0].left, masks[0].top, masks[0].width, masks[0].height), QRect(8, 0, 24, 16));
    // Returning to channel 0 must use the size read at the first show; only channel 1's size is
    // read after the journal was cleared.
    EXPECT_EQ(Count(kVideoSizeGet), 1u) << "channel 1's (channel 0's at the first show), once";

    PickItem(page, 471, QStringLiteral("通道02"));
    // The failed read for channel index 2 shows the error box, and the grid falls back to the
    // default 40 x 22. That matches channel 0's here, and the check guards against keeping channel
    // 1's 44 x 18.
    FailNext(kVideoSizeGet, devsim::RES_GET_CONFIG);
    Boxes().ExpectText(CTextTable::GetInstance()->ErrorText(devsim::RES_GET_CONFIG), IDOK);
    PickItem(page, 471, QStringLiteral("通道03"));
    EXPECT_EQ(preview->Grid(), standard) << "not the grid of the channel before";
    // Unread, it is asked for again.
    PickItem(page, 471, QStringLiteral("通道01"));
    // The size that failed is read again on this visit and gives 704 / 32 by 576 / 32 = 22 x 18.
    PickItem(page, 471, QStringLiteral("通道03"));
    EXPECT_EQ(preview->Grid(), (preview::Grid{22, 18}));
}

TEST_F(OsdPageTest, AFailedReadLeavesNothingToSend) {
    Login();
    const uint16_t reads[] = {kPrivacyGet, devsim::CMD_CHAN_NAME_GET, kOsdGet};
    OpenDialog();
    for (uint16_t read : reads) {
        SCOPED_TRACE(read);
        // Showing page 546 first makes the OSD page load again, with the next read of the given
        // command failing.
        ShowPage(546);
        FailNext(read, devsim::RES_GET_CONFIG);
        Boxes().ExpectText(CTextTable::GetInstance()->ErrorText(devsim::RES_GET_CONFIG), IDOK);
        auto* page = static_cast<COsdPage*>(ShowPage(COsdPage::IDD));
        // The other reads went on.
        EXPECT_EQ(Count(kOsdGet) > 0, true);
        // After any one failed read, the Set button (3) is disabled. The preview plays unless the
        // privacy read was the one that failed.
        EXPECT_FALSE(PageCtrl(page, 3)->isEnabled());
        EXPECT_EQ(page->Preview()->PlayHandle() != 0, read != kPrivacyGet) << "no preview without the masks";
        ClearJournal();
        // InvokeHandler calls the Set handler directly, past the disabled button; even so, no
        // write may go out.
        InvokeHandler(page, 3);
        EXPECT_TRUE(Writes().empty());
    }
}

TEST_F(OsdPageTest, TheDateAndTimeSampleFollowsTheFormats) {
    Login();
    // 5 March 2024 is a Tuesday, so the samples that show the weekday expect 星期二.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    struct Case {
        int date, time;
        bool weekday;
        const char* text;
    };
    // Date formats 0 to 5 order year, month and day differently. Time format 1 is the 12-hour
    // clock with a 上午 or 下午 marker; 0 is the 24-hour clock.
    const Case cases[] = {
        {0, 1, true, "2024-03-05 星期二 下午 02:07:09"},
        {1, 0, false, "03-05-2024 14:07:09"},
        {2, 0, false, "05-03-2024 14:07:09"},
        {3, 0, false, "2024年03月05日 14:07:09"},
        {4, 0, false, "03月05日2024年 14:07:09"},
        {5, 0, true, "05日03月2024年 星期二 14:07:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COsdPage::DateTimeSample(when, c.date, c.time, c.weekday), QString::fromUtf8(c.text));
    // On the 12-hour clock, 12:30 shows as 00:30 with the afternoon marker and 00:30 shows as
    // 00:30 with the morning marker, so hours 12 and 0 both print as 00.
    EXPECT_EQ(COsdPage::DateTimeSample(QDateTime(QDate(2024, 3, 5), QTime(12, 30, 0)), 0, 1, false),
              QStringLiteral("2024-03-05 下午 00:30:00"));
    EXPECT_EQ(COsdPage::DateTimeSample(QDateTime(QDate(2024, 3, 5), QTime(0, 30, 0)), 0, 1, false),
              QStringLiteral("2024-03-05 上午 00:30:00"));
}

TEST_F(OsdPageTest, AnOperatorMovesTextsButSendsNothing) {
    Login("operator", "op123");
    COsdPage* page = Open();
    // An operator gets 252, 557, 291 and Set disabled, while 1067 stays enabled.
    for (int id : {252, 557, 291, 3}) EXPECT_FALSE(PageCtrl(page, id)->isEnabled()) << id;
    EXPECT_TRUE(PageCtrl(page, 1067)->isEnabled());
    // Calling the Set handler directly must still send nothing for an operator.
    InvokeHandler(page, 3);
    EXPECT_TRUE(Writes().empty());
}

}  // namespace
