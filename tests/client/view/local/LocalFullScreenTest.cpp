// Full screen of the local playback bar with its timers scaled down (the
// program runs with ORV_TEST_TIME_DIVISOR=10: the controls hide after 200
// ms): the local search dialog holds the controls as a message box does,
// and the grid comes back over the bar's taller bottom band.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "BarRules.h"
#include "local/CLocalRecSearchDlg.h"
#include "controls/CSkinButton.h"
#include "LocalPlayFixture.h"
#include "SysTime.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using LocalFullScreenTest = CLocalPlayTest;

TEST_F(LocalFullScreenTest, TheSearchDialogHoldsTheControls) {
    ASSERT_EQ(OrvScaledMs(kControlsHideMs), 200u) << "runs with ORV_TEST_TIME_DIVISOR=10";
    MakeBar();
    const QRect inBar = m_bar->GetGrid()->geometry();
    EXPECT_EQ(inBar.height(), m_bar->height() - 2 - 92);
    // Opened before full screen, the dialog stays through the switch.
    Click(Ctrl<CSkinButton>(m_bar, 230));
    CLocalRecSearchDlg* dlg = m_bar->GetSearchDlg();
    Click(Ctrl<CSkinButton>(m_bar, 226));
    ASSERT_TRUE(m_bar->IsFullScreen());
    QTest::qWait(50);
    ASSERT_TRUE(dlg->isVisible());
    Click(Ctrl<CSkinButton>(m_bar, 230));
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::qWait(600);
    EXPECT_FALSE(m_bar->IsGridAlone()) << "the dialog is open";

    dlg->close();
    ASSERT_TRUE(WaitFor([this] { return m_bar->IsGridAlone(); }, 3000));
    Click(Ctrl<CSkinButton>(m_bar, 226));
    ASSERT_FALSE(m_bar->IsFullScreen());
    EXPECT_EQ(m_bar->GetGrid()->geometry(), inBar);

    // Hidden with its view mode, the bar takes the dialog along.
    Click(Ctrl<CSkinButton>(m_bar, 230));
    ASSERT_TRUE(dlg->isVisible());
    m_bar->hide();
    EXPECT_TRUE(WaitFor([dlg] { return !dlg->isVisible(); }, 1000));
}

}  // namespace
