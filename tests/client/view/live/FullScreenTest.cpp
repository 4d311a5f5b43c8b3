// Full screen of the live view bar with its timers scaled down (the
// program runs with ORV_TEST_TIME_DIVISOR=10: the controls hide after 200
// ms, timer 2 looks every 100 ms, the panes report activity every 20 ms).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include "BarRules.h"
#include "CLangManager.h"
#include "live/CLiveViewPanel.h"
#include "CMsgBox.h"
#include "controls/CSkinButton.h"
#include "CSplitScreenPanel.h"
#include "CVideoPane.h"
#include "SysTime.h"
#include "UiProbe.h"
#include "ViewFixture.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using FullScreenTest = CViewTest;

// A pointer move as the window system delivers it to the widget under the
// pointer (the offscreen platform knows no stacking of windows: it would
// give every move to the first window made).
void MoveOver(QWidget* widget, QPoint pt) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pt), QPointF(widget->mapToGlobal(pt)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// Moves the pointer over a pane far enough, and late enough, to count.
void MoveInPane(CVideoPane* pane) {
    static bool bFar = false;
    bFar = !bFar;
    QTest::qWait(static_cast<int>(OrvScaledMs(kActivityReportMs)) + 10);
    MoveOver(pane, bFar ? QPoint(60, 60) : QPoint(20, 20));
}

// Moves in the pane until cond holds (as a user does until the controls
// show).
bool MoveUntil(CVideoPane* pane, const std::function<bool()>& cond) {
    return WaitFor([&] {
        MoveInPane(pane);
        return cond();
    });
}

TEST_F(FullScreenTest, ControlsHideAndComeBack) {
    ASSERT_EQ(OrvScaledMs(kControlsHideMs), 200u) << "runs with ORV_TEST_TIME_DIVISOR=10";
    MakeBar();
    CSkinButton* button = Ctrl<CSkinButton>(m_bar, 226);
    Click(button);
    ASSERT_TRUE(m_bar->IsFullScreen());
    const QRect screen = m_main->screen()->geometry();
    EXPECT_EQ(m_bar->geometry(), screen);
    EXPECT_FALSE(m_main->isVisible()) << "the main window hides";
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_TRUE(m_bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(button->toolTip(), LangText(967));
    EXPECT_EQ(Grid()->geometry(), BarGridRect(QRect(QPoint(0, 0), screen.size())));

    // Without activity the grid goes alone over the screen.
    ASSERT_TRUE(WaitFor([this] { return m_bar->IsGridAlone(); }, 3000));
    EXPECT_EQ(Grid()->geometry(), screen);
    EXPECT_TRUE(Grid()->isVisible());
    EXPECT_EQ(Pane(0)->geometry().topLeft(), QPoint(1, 1));

    // A move in a pane brings the bar back, once the grid has been alone
    // for the period.
    MoveInPane(Pane(0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_bar->IsGridAlone()) << "too soon";
    ASSERT_TRUE(MoveUntil(Pane(0), [this] { return !m_bar->IsGridAlone(); }));
    EXPECT_EQ(Grid()->parentWidget(), m_bar);
    EXPECT_EQ(Grid()->geometry(), BarGridRect(m_bar->rect()));

    // The pointer resting on the bottom band keeps the controls (once the
    // reports of the moves in the pane are through).
    QTest::qWait(50);
    MoveOver(m_bar, QPoint(screen.width() / 2, screen.height() - 10));
    EXPECT_TRUE(m_bar->IsOverBands());
    QTest::qWait(static_cast<int>(OrvScaledMs(kControlsHideMs)) * 3);
    EXPECT_FALSE(m_bar->IsGridAlone());
    EXPECT_TRUE(MoveUntil(Pane(0), [this] { return !m_bar->IsOverBands(); }));
    EXPECT_TRUE(WaitFor([this] { return m_bar->IsGridAlone(); }, 3000)) << "activity in a pane clears the bands";

    // The button switches back.
    ASSERT_TRUE(MoveUntil(Pane(0), [this] { return !m_bar->IsGridAlone(); }));
    Click(button);
    EXPECT_FALSE(m_bar->IsFullScreen());
    EXPECT_EQ(m_bar->parentWidget(), m_main.get());
    EXPECT_EQ(m_bar->geometry(), QRect(10, 10, 800, 600));
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(button->toolTip(), LangText(586));
    QTest::qWait(static_cast<int>(OrvScaledMs(kControlsHideMs)) * 2);
    EXPECT_EQ(Grid()->parentWidget(), m_bar) << "timer 2 stopped";
}

TEST_F(FullScreenTest, DoubleClickInTheCaptionSwitches) {
    MakeBar();
    QTest::mouseDClick(m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
    EXPECT_FALSE(m_bar->IsFullScreen()) << "below the caption band";
    QTest::mouseDClick(m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    EXPECT_TRUE(m_bar->IsFullScreen());
    QTest::mouseDClick(m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    EXPECT_FALSE(m_bar->IsFullScreen());
}

TEST_F(FullScreenTest, AnOpenBoxKeepsTheControls) {
    MakeBar();
    m_bar->ToggleFullScreen();
    bool bAlone = true;
    Boxes().Expect(IDOK);
    CMsgBox::SetResponder([&](const MsgBoxRequest& request) {
        QTest::qWait(static_cast<int>(OrvScaledMs(kControlsHideMs)) * 3);
        bAlone = m_bar->IsGridAlone();
        return Boxes().Answer(request);
    });
    CMsgBox::Show(m_bar, QStringLiteral("a box"));
    EXPECT_FALSE(bAlone);
    m_bar->ToggleFullScreen();
}

}  // namespace
