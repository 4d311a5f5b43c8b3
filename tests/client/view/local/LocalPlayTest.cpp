// The local playback bar against recordings made by the test generator,
// played through the real library with decoder and player.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include "controls/CBitmapSlider.h"
#include "CLangManager.h"
#include "controls/CSkinButton.h"
#include "CTextTable.h"
#include "LocalPlayFixture.h"

using namespace clientkit;
using namespace viewtest;

namespace {

// The generator draws this colour unless its options set dwRgb; ShowsColour compares it with the
// centre pixel of a pane.
constexpr uint32_t kGreen = 0x36D99C;  // the generator's default picture
constexpr uint32_t kRed = 0xC03030;
// These buttons are checked as a set: greyed while the selected pane has no file, enabled while it
// plays one.
constexpr int kFileButtons[] = {217, 218, 221, 222, 223, 229};

uint32_t SpeedCode(uint32_t handle) {
    // Speed starts at 99, which matches no ladder index, so a failed call cannot pass as a right
    // answer.
    uint32_t speed = 99, state = 0;
    EXPECT_TRUE(ORV_Net_RecPlayCurInfoGet(handle, nullptr, &speed, &state));
    return speed;
}

using LocalPlayTest = CLocalPlayTest;

// 90061 s is 25 h 1 min 1 s and prints as 25:01:01, so hours are not taken modulo a day; an
// unknown time prints as zeros whatever the seconds.
TEST(LocalPlayTimeTest, HoursMinutesSecondsWithoutWrappingAtADay) {
    const struct {
        bool bKnown;
        uint32_t nSeconds;
        const char* text;
    } cases[] = {{true, 0, "00:00:00"},     {true, 65, "00:01:05"},      {true, 3725, "01:02:05"},
                 {true, 90061, "25:01:01"}, {false, 3725, "00:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(CLocalPlayPanel::PlayTimeText(c.bKnown, c.nSeconds), QLatin1String(c.text)) << c.nSeconds;
}

TEST_F(LocalPlayTest, PlaysInTheSelectedPaneAndWalksTheSpeedLadder) {
    // Long enough that 16x does not reach the end during the test.
    recfilegen::Options options;
    options.seconds = 600;
    options.bAudio = false;
    // The file goes in the recordings folder so that the caption below can be checked against its
    // bare name.
    const QString path = MakeFile(m_data->RecordFilesDir, "DVR1_CHAN01_TIME20131217090000.H264", options);
    MakeBar();
    // Before any file plays, the selected pane has nothing to control.
    for (int id : kFileButtons) EXPECT_FALSE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;
    Select(5);
    // The bar answers 1 when it takes the path; an empty path is answered with 0 further down.
    ASSERT_EQ(Play(QFile::encodeName(path)), 1);
    LocalPlayRecord& record = Record(5);
    ASSERT_NE(record.hRecPlay, 0u);
    EXPECT_EQ(record.nState, 1);
    EXPECT_EQ(record.hPaneWnd.data(), Pane(5));
    EXPECT_TRUE(ShowsColour(5, kGreen));
    for (int id : kFileButtons) EXPECT_TRUE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 217)->toolTip(), LangText(594));
    // The caption band is repainted with the file's name.
    EXPECT_TRUE(WaitFor([&] {
        return m_bar->GetTitle() == LangText(983) + QStringLiteral("[DVR1_CHAN01_TIME20131217090000.H264]");
    }));

    // Slower to 1/16, once more sends nothing; then faster up to 16x.
    struct Step {
        int button;
        int index;  // speed index and code afterwards
    };
    // From index 0, slower runs 7, 8, 9, 10 and stops at 10; faster walks back 9, 8, 7, then 0,
    // then 1 to 4, and stops at 4. The repeated 10 and 4 check that the limit holds both in the
    // record and in the library.
    const Step ladder[] = {{221, 7}, {221, 8}, {221, 9}, {221, 10}, {221, 10}, {222, 9}, {222, 8}, {222, 7},
                           {222, 0}, {222, 1}, {222, 2}, {222, 3}, {222, 4},  {222, 4}};
    for (const Step& step : ladder) {
        Click(Ctrl<CSkinButton>(m_bar, step.button));
        EXPECT_EQ(record.nSpeed, step.index);
        EXPECT_EQ(SpeedCode(record.hRecPlay), static_cast<uint32_t>(step.index));
        QString text;
        // At index 0 the label is expected to be empty.
        if (step.index != 0) CTextTable::GetInstance()->PlaySpeedText(text, static_cast<DWORD>(step.index));
        EXPECT_EQ(m_bar->GetSpeedText(), text) << "index " << step.index;
    }
    // After the last step, at index 4, the label must equal text 234.
    EXPECT_EQ(m_bar->GetSpeedText(), LangText(234));
    // Clicks past either limit must not raise a message box.
    EXPECT_TRUE(Boxes().Boxes().empty());

    // Pause, and a step while paused resumes first, then steps.
    Click(Ctrl<CSkinButton>(m_bar, 217));
    EXPECT_EQ(record.nState, 3);
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 217)->toolTip(), LangText(593));
    Click(Ctrl<CSkinButton>(m_bar, 223));
    // A step leaves the record in state 10, and the tooltip still shows text 593, as it did while
    // paused.
    EXPECT_EQ(record.nState, 10);
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 217)->toolTip(), LangText(593));
    Click(Ctrl<CSkinButton>(m_bar, 217));
    EXPECT_EQ(record.nState, 1);

    Click(Ctrl<CSkinButton>(m_bar, 218));
    // Stopping clears the handle and the state, and the caption loses the file name.
    EXPECT_EQ(record.hRecPlay, 0u);
    EXPECT_EQ(record.nState, 0);
    for (int id : kFileButtons) EXPECT_FALSE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;
    EXPECT_TRUE(WaitFor([&] { return m_bar->GetTitle() == LangText(983); }));
}

TEST_F(LocalPlayTest, TimeTextAfterASeekAndTheEndOfTheFile) {
    recfilegen::Generated generated;
    // Frames at 0..3725 s.
    const QString path = MakeFile(Root() + QStringLiteral("/files"), "long.H264", SlowFile(3726), &generated);
    MakeBar();
    ASSERT_EQ(Play(QFile::encodeName(path)), 1);
    LocalPlayRecord& record = Record(0);
    ASSERT_NE(record.hRecPlay, 0u);
    ASSERT_EQ(PauseAt65(record, generated), 65u);
    // Calling the tick directly updates the label and the slider at once, without waiting for the
    // timer.
    m_bar->OnProgress();
    EXPECT_EQ(Ctrl<QLabel>(m_bar, 1358)->text(), QStringLiteral("00:01:05/01:02:05"));
    // The expected value is 64 / 3725 * 100, about 1.72, which the integer cast cuts to 1.
    EXPECT_EQ(Ctrl<CBitmapSlider>(m_bar, 1356)->GetPos(), static_cast<int>(64.0 / 3725 * 100));

    // The end: the next tick stops the file and greys the buttons.
    ASSERT_TRUE(ORV_Net_RecPlayCtrl(record.hRecPlay, NET_PLAY_RESUME, 0));
    ASSERT_TRUE(ORV_Net_RecPlayPosSet(record.hRecPlay, 1.0f));
    ASSERT_TRUE(WaitFor(
        [&] {
            uint32_t speed = 0, state = 0;
            return ORV_Net_RecPlayCurInfoGet(record.hRecPlay, nullptr, &speed, &state) && state == NET_RECPLAY_STOPPED;
        },
        5000));
    // Once the library reports the file stopped, the bar's next tick drops the handle and resets
    // the label to zeros.
    EXPECT_TRUE(WaitFor([&] { return record.hRecPlay == 0; }, 3000));
    EXPECT_EQ(Ctrl<QLabel>(m_bar, 1358)->text(), QStringLiteral("00:00:00/00:00:00"));
    for (int id : kFileButtons) EXPECT_FALSE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;
    EXPECT_FALSE(Ctrl<CBitmapSlider>(m_bar, 1356)->isEnabled());
}

TEST_F(LocalPlayTest, PanesPlayTheirOwnFilesAndARefusedFileLeavesNone) {
    recfilegen::Options red;
    red.dwRgb = kRed;
    const QString green = MakeFile(Root() + QStringLiteral("/files"), "green.H264");
    const QString redFile = MakeFile(Root() + QStringLiteral("/files"), "red.H264", red);
    MakeBar();
    Select(0);
    ASSERT_EQ(Play(QFile::encodeName(green)), 1);
    const uint32_t first = Record(0).hRecPlay;
    ASSERT_TRUE(ShowsColour(0, kGreen));
    // A second file in the same pane stops the first.
    ASSERT_EQ(Play(QFile::encodeName(redFile)), 1);
    EXPECT_NE(Record(0).hRecPlay, first);
    // Stopping the first handle again fails, because the bar already stopped it when the red file
    // began.
    EXPECT_FALSE(ORV_Net_RecPlayStop(first));
    EXPECT_TRUE(ShowsColour(0, kRed));
    // Another pane plays at once.
    Select(3);
    ASSERT_EQ(Play(QFile::encodeName(green)), 1);
    EXPECT_TRUE(ShowsColour(3, kGreen));
    // Pane 0 keeps showing red while pane 3 plays green.
    EXPECT_TRUE(ShowsColour(0, kRed));
    EXPECT_EQ(Record(0).nState, 1);

    // A file the library refuses: text 998, no handle, grey buttons.
    Select(7);
    WriteFile(Root() + QStringLiteral("/files/junk.H264"), QByteArray(4096, 'x'));
    // A box with text 998 is expected and answered with OK; with no unanswered box left, the box
    // really appeared.
    Boxes().ExpectText(LangText(998), IDOK);
    ASSERT_EQ(Play(QFile::encodeName(Root() + QStringLiteral("/files/junk.H264"))), 1);
    EXPECT_EQ(Boxes().Unanswered(), 0u);
    EXPECT_EQ(Record(7).hRecPlay, 0u);
    for (int id : kFileButtons) EXPECT_FALSE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;
    // An empty path is refused outright and returns 0.
    EXPECT_EQ(Play(QByteArray()), 0);

    // Leaving view mode 2 stops every file.
    const uint32_t h0 = Record(0).hRecPlay;
    m_bar->StopAll();
    for (int i = 0; i < kPaneCount; ++i) EXPECT_EQ(Record(i).hRecPlay, 0u) << i;
    // StopAll has already stopped the handle, so stopping it a second time fails.
    EXPECT_FALSE(ORV_Net_RecPlayStop(h0));
}

TEST_F(LocalPlayTest, LayoutStripChangesTheGridWithoutStoringIt) {
    MakeBar();
    const DWORD stored = m_data->MonitorScreenNum;
    // The grid starts in layout 7; the message's lParam of 1 switches it, while the stored
    // MonitorScreenNum stays as it was.
    EXPECT_EQ(m_bar->GetGrid()->GetLayout(), 7);
    EXPECT_EQ(SendUserMessage(m_bar, UM_SET_LAYOUT, 0, 1), 1);
    EXPECT_EQ(m_bar->GetGrid()->GetLayout(), 1);
    EXPECT_EQ(m_data->MonitorScreenNum, stored);
    // The grid sits between the caption band and the 92-pixel bottom band.
    EXPECT_EQ(m_bar->GetGrid()->geometry(), QRect(1, 32, 798, 598 - 92));
}

}  // namespace
