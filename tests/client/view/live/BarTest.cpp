// The live view bar without streams: its buttons and their places, the
// stored layout and the layout strip, the volume popup over a fake mixer,
// and a right click on an empty pane.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include "CFakeMixer.h"
#include "CLangManager.h"
#include "CLayoutPopupPanel.h"
#include "live/CLiveViewPanel.h"
#include "CMenuTracker.h"
#include "menus/CMenuXP.h"
#include "controls/CSkinButton.h"
#include "controls/CSkinSlider.h"
#include "CSplitScreenPanel.h"
#include "CVideoPane.h"
#include "live/CVolumePopupPanel.h"
#include "MessageDelivery.h"
#include "PythonCheck.h"
#include "UiProbe.h"
#include "UserMessages.h"
#include "ViewFixture.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using BarTest = CViewTest;

// Counts the panes of the grid that are shown; panes outside the current layout are hidden, so the
// count tells the layout apart, as 16 for layout 7 and 6 for layout 2.
int VisiblePanes(CSplitScreenPanel* grid) {
    int n = 0;
    for (int i = 0; i < kGridPaneCount; ++i) n += grid->GetPane(i)->isVisible() ? 1 : 0;
    return n;
}

// With no devices only buttons 226 and 227 are enabled, 228 to 235 apart from 234 are disabled,
// and 234, 236 and 237 are hidden; each button must sit where ButtonPlaces puts it for the bar's
// rectangle.
TEST_F(BarTest, ButtonsAsTheTemplateHasThemWithoutDevices) {
    MakeBar();
    m_bar->UpdateButtons();
    for (int id : {226, 227}) EXPECT_TRUE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;
    for (int id : {228, 229, 230, 231, 232, 233, 235})
        EXPECT_FALSE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;
    for (int id : {234, 236, 237}) EXPECT_FALSE(Ctrl<CSkinButton>(m_bar, id)->isVisible()) << id;
    for (const auto& place : CLiveViewPanel::ButtonPlaces(m_bar->rect()))
        EXPECT_EQ(Ctrl<CSkinButton>(m_bar, place.nID)->geometry(), place.rc) << place.nID;
    // In the 800-wide bar, button 226 ends at 766 + 23 = 789, in the top band.
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 226)->geometry(), QRect(766, 4, 23, 21));
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 232)->geometry(), QRect(663, 563, 43, 31));
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 226)->toolTip(), LangText(586));
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 233)->toolTip(), LangText(991));
    // With no pane selected, button 232 keeps the tooltip of its armed look.
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 232)->toolTip(), LangText(580)) << "no pane: the armed look";
    // The grid keeps a one-pixel margin at each side (1 + 798 + 1 = 800) and spans 32 to 550,
    // between the caption band and the bottom band where button 232 starts at 563.
    EXPECT_EQ(Grid()->geometry(), QRect(1, 32, 798, 518));
}

// Stored layout 9 is out of range, so the grid falls back to layout 7 and its sixteen panes.
TEST_F(BarTest, AStoredLayoutOutOfRangeShowsTheDefault) {
    m_data->MonitorScreenNum = 9;
    MakeBar();
    EXPECT_EQ(Grid()->GetLayout(), 7);
    EXPECT_EQ(VisiblePanes(Grid()), 16);
    EXPECT_EQ(m_data->MonitorScreenNum, 9u) << "the setting changes only when the user picks";
}

// Reads the stored layout as the client wrote it: interpolation is off and optionxform keeps the
// key's case.
const char* const kReadLayout = R"PY(
import configparser, sys
cp = configparser.ConfigParser(interpolation=None)
cp.optionxform = str
cp.read(sys.argv[1], encoding='utf-8')
print(cp['ORVConfig']['MonitorScreenNum'])
)PY";

// Button 227 opens the strip so that its bottom-left corner lies one pixel above the button's
// top-left; strip button 217 picks layout 2, closes the strip and stores 2 in the ini file.
TEST_F(BarTest, TheStripSetsAndStoresTheLayout) {
    MakeBar();
    CLayoutPopupPanel* strip = m_bar->GetLayoutPopup();
    Click(Ctrl<CSkinButton>(m_bar, 227));
    ASSERT_TRUE(WaitFor([strip] { return strip->isVisible(); }));
    const QPoint button = Ctrl<CSkinButton>(m_bar, 227)->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(strip->geometry().bottomLeft() + QPoint(0, 1), button) << "the strip rises above the button";
    EXPECT_EQ(strip->size(), QSize(40, 208));
    Click(Ctrl<CSkinButton>(strip, 217));
    EXPECT_TRUE(WaitFor([strip] { return !strip->isVisible(); }));
    EXPECT_EQ(Grid()->GetLayout(), 2);
    EXPECT_EQ(VisiblePanes(Grid()), 6);
    // Pane 0 takes the first cell of layout 2 for the 798 x 518 grid shown in the previous test.
    EXPECT_EQ(Pane(0)->geometry(), ComputeSplitLayouts(798, 518)[2][0].Rect());
    PythonResult ini = RunPython(kReadLayout, {ConfigDir() + QStringLiteral("/ORVClient.ini")});
    ASSERT_EQ(ini.nExit, 0) << ini.strErr.toStdString();
    EXPECT_EQ(ini.strOut.trimmed(), QStringLiteral("2"));
}

// A second click on the layout button must only close the strip. The 100 ms wait leaves time for
// any reopening to show before the check.
TEST_F(BarTest, TheLayoutButtonClosesAnOpenStrip) {
    MakeBar();
    CLayoutPopupPanel* strip = m_bar->GetLayoutPopup();
    CSkinButton* button = Ctrl<CSkinButton>(m_bar, 227);
    Click(button);
    ASSERT_TRUE(WaitFor([strip] { return strip->isVisible(); }));
    Click(button);
    QTest::qWait(100);
    EXPECT_FALSE(strip->isVisible()) << "closed for good, not opened again";
    Click(button);
    EXPECT_TRUE(WaitFor([strip] { return strip->isVisible(); })) << "and the next click opens it";
    // Hides the strip so that it does not outlive the test.
    strip->hide();
}

// The fake mixer is installed before MakeBar, so the popup reads volume 40 and sound on when it is
// built.
TEST_F(BarTest, TheVolumePopupFollowsTheMixer) {
    auto mixer = CFakeMixer::Install();
    mixer->volumes = {40, 40};
    MakeBar();
    CVolumePopupPanel* popup = m_bar->GetVolumePopup();
    CSkinSlider* slider = popup->VolumeSlider();
    CSkinButton* mute = popup->MuteButton();
    int nMin = 0, nMax = 0;
    slider->GetRange(nMin, nMax);
    EXPECT_EQ(nMin, 0);
    EXPECT_EQ(nMax, 100);
    EXPECT_EQ(slider->GetPos(), 40);
    EXPECT_FALSE(mute->GetCheck());
    EXPECT_EQ(popup->size(), QSize(58, 94));
    EXPECT_EQ(slider->pos(), QPoint(22, 10));
    EXPECT_EQ(mute->pos(), QPoint(9, 71));
    // A change made outside the client (volume 30, muted) has to reach the popup's slider and mute
    // button, and the bar's button 236.
    mixer->OutsideChange(30, true);
    EXPECT_TRUE(WaitFor([&] { return slider->GetPos() == 30 && mute->GetCheck(); }));
    EXPECT_EQ(Ctrl<CSkinButton>(m_bar, 236)->toolTip(), LangText(583)) << "the bar's button shows the mute";
    popup->ShowAt(300, 500);
    ASSERT_TRUE(WaitFor([popup] { return popup->isVisible(); }));
    Click(mute);
    // Clicking the checked mute button unchecks it, which switches the mixer's sound on.
    EXPECT_TRUE(mixer->bSwitchOn) << "unchecked: sound on";
    // A press low on the vertical channel sets a low volume.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(7, 50));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(7, 50));
    EXPECT_LT(mixer->volumes[0], 30);
    popup->hide();
}

// With no mixer present the slider's range reads -1 to -1, and both controls are disabled.
TEST_F(BarTest, WithoutAMixerTheVolumeControlsAreDisabled) {
    auto mixer = CFakeMixer::Install();
    mixer->bPresent = false;
    MakeBar();
    CVolumePopupPanel* popup = m_bar->GetVolumePopup();
    int nMin = 0, nMax = 0;
    popup->VolumeSlider()->GetRange(nMin, nMax);
    EXPECT_EQ(nMin, -1);
    EXPECT_EQ(nMax, -1);
    EXPECT_FALSE(popup->VolumeSlider()->isEnabled());
    EXPECT_FALSE(popup->MuteButton()->isEnabled());
}

// The responder counts every context menu that opens and chooses nothing. A right click on pane 3,
// which holds no stream, must select it in view mode 0 and send a refresh, with no menu.
TEST_F(BarTest, RightClickOnAnEmptyPaneSelectsWithoutAMenu) {
    MakeBar();
    int menus = 0;
    CMenuTracker::SetResponder([&menus](QMenu*, QPoint) {
        ++menus;
        return nullptr;
    });
    const size_t before = Refreshes();
    QTest::mouseClick(Pane(3), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    CMenuTracker::SetResponder(nullptr);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(m_data->iSelPane[0], 3);
    EXPECT_GT(Refreshes(), before);
    EXPECT_FALSE(Pane(3)->CurrentHandle());
}

// A double click maximises pane 5: it alone is shown and fills the 798 x 518 grid inside its
// one-pixel border (796 x 516).
TEST_F(BarTest, MaximiseAndRestoreWithoutStreams) {
    MakeBar();
    const QRect cell = Pane(5)->geometry();
    QTest::mouseDClick(Pane(5), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(Grid()->IsMaximised());
    EXPECT_EQ(m_data->iSelPane[0], 5);
    EXPECT_EQ(VisiblePanes(Grid()), 1);
    EXPECT_EQ(Pane(5)->geometry(), QRect(1, 1, 796, 516));
    // A resize refits the maximised pane.
    m_bar->resize(700, 500);
    EXPECT_EQ(Pane(5)->geometry(), MaximisedPaneRect(Grid()->width(), Grid()->height()));
    m_bar->resize(800, 600);
    // The second double click restores pane 5 to the cell it had under layout 7.
    QTest::mouseDClick(Pane(5), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(Grid()->IsMaximised());
    EXPECT_EQ(VisiblePanes(Grid()), 16);
    EXPECT_EQ(Pane(5)->geometry(), cell);
    // Picking a layout ends the maximised state.
    QTest::mouseDClick(Pane(2), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    SendUserMessage(m_bar, UM_SET_LAYOUT, 0, 1);
    EXPECT_FALSE(Grid()->IsMaximised());
    EXPECT_EQ(VisiblePanes(Grid()), 4);
    // Index 16 gives no pane.
    EXPECT_EQ(Grid()->GetPaneWnd(16), nullptr);
}

}  // namespace

namespace {

// Timer 2 as designed, in real time: the controls hide two to three
// seconds after the switch.
TEST_F(BarTest, ControlsHideTwoToThreeSecondsAfterTheSwitch) {
    // The timing runs in real time: full screen must leave the grid alone no sooner than 2000 ms
    // and no later than 3600 ms. Switching back puts the grid under the bar at once.
    MakeBar();
    QElapsedTimer clock;
    clock.start();
    m_bar->ToggleFullScreen();
    ASSERT_TRUE(WaitFor([this] { return m_bar->IsGridAlone(); }, 5000));
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LE(clock.elapsed(), 3600);
    m_bar->ToggleFullScreen();
    EXPECT_FALSE(m_bar->IsGridAlone());
    EXPECT_EQ(Grid()->parentWidget(), m_bar);
}

// A grid of local playback panes on its own (the local playback bar is
// not built here): the pane's menu and its close.
TEST_F(BarTest, LocalPlaybackPaneMenuAndClose) {
    // Mode 2 with layout 1; pane 2 must be the one registered in the mode's pane records.
    CVideoPane* pane = MakeLoneGrid(2, 1)->GetPane(2);
    EXPECT_EQ(m_data->stPane[2][2].pPane, pane);
    LocalPlayRecord& local = m_data->stLocalPlay[2];
    // The record claims a playing file under a handle that no file plays under.
    local.hRecPlay = 0x03000001;
    local.nState = 1;
    local.hPaneWnd = pane;
    local.szFile = "/tmp/x.H264";

    // UM_PANE_CLOSE leaves the local playback record untouched.
    SendUserMessage(pane, UM_PANE_CLOSE);
    EXPECT_EQ(local.hRecPlay, 0x03000001u) << "the bar's close is not the local pane's";
    std::vector<QString> texts;
    // Collects the menu's texts and chooses the action whose command is ID_CLOSE_LOCALPLAY.
    CMenuTracker::SetResponder([&texts](QMenu* menu, QPoint) {
        QAction* close = nullptr;
        for (QAction* action : menu->actions()) {
            texts.push_back(action->text());
            if (CMenuXP::CommandId(action) == CVideoPane::ID_CLOSE_LOCALPLAY) close = action;
        }
        return close;
    });
    // No file plays under that handle: the failed stop shows, the record is
    // cleared all the same.
    Boxes().Expect(IDOK);
    // The right click also makes mode 2 the view mode and pane 2 its selection, as the checks that
    // follow expect.
    QTest::mouseClick(pane, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    CMenuTracker::SetResponder(nullptr);
    // The menu's four entries, in this order.
    const std::vector<QString> expected = {LangText(990), LangText(689), LangText(691), LangText(690)};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(m_data->nViewMode, 2);
    EXPECT_EQ(m_data->iSelPane[2], 2);
    // Even though the stop fails, the handle, the file name and the pane are all cleared.
    EXPECT_EQ(local.hRecPlay, 0u);
    EXPECT_TRUE(local.szFile.empty());
    EXPECT_TRUE(local.hPaneWnd.isNull());
}

}  // namespace
