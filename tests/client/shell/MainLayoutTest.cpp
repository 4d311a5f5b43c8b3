// The main panel's layout and its splitter bars (the pure arithmetic as
// tables, then drags on a real panel), the box of a missing mixer, the
// About box's version and the status bar's clock.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include "CAboutDlg.h"
#include "CClientData.h"
#include "CClientTest.h"
#include "CFakeMixer.h"
#include "CLangManager.h"
#include "CMainDlg.h"
#include "CMainPanel.h"
#include "CStatusPanel.h"
#include "MainPanelLayout.h"
#include "ShellProbes.h"
#include "splitters/SplitterLimits.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

// Tests the main panel's geometry. Table-driven cases first check the pure layout and
// splitter-limit arithmetic. Synthetic mouse and key events then drag the real bars of a shown
// panel, and each step is checked against the same arithmetic. Further tests cover the panels each
// view mode shows, the one-time box for a missing mixer across restarts, the About dialog's
// version label reached directly and through the banner's context menu, and the status bar clock's
// format and tick rate. The fixture installs a fake mixer before the client data singleton is
// created.
TEST(MainPanelLayout, ThreeSizesAndTheSplittersWidthAndHeight) {
    struct Case {
        QRect panel;
        int left, bottom;
        MainPanelLayout expected;
    } cases[] = {
        {QRect(0, 0, 1024, 768), 200, 61,
         {QRect(10, 80, 200, 667), QRect(219, 686, 795, 61), QRect(219, 80, 795, 597), QRect(10, 80, 1004, 667),
          QRect(10, 747, 1004, 20), QRect(210, 80, 9, 667), QRect(219, 677, 795, 9)}},
        {QRect(0, 0, 800, 600), 200, 61,
         {QRect(10, 80, 200, 499), QRect(219, 518, 571, 61), QRect(219, 80, 571, 429), QRect(10, 80, 780, 499),
          QRect(10, 579, 780, 20), QRect(210, 80, 9, 499), QRect(219, 509, 571, 9)}},
        {QRect(0, 0, 1280, 1024), 200, 61,
         {QRect(10, 80, 200, 923), QRect(219, 942, 1051, 61), QRect(219, 80, 1051, 853), QRect(10, 80, 1260, 923),
          QRect(10, 1003, 1260, 20), QRect(210, 80, 9, 923), QRect(219, 933, 1051, 9)}},
        // After the splitters moved: a column of 0 and a bottom of 300.
        {QRect(0, 0, 1024, 768), 0, 300,
         {QRect(10, 80, 0, 667), QRect(19, 447, 995, 300), QRect(19, 80, 995, 358), QRect(10, 80, 1004, 667),
          QRect(10, 747, 1004, 20), QRect(10, 80, 9, 667), QRect(19, 438, 995, 9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel.width() << "x" << c.panel.height() << " " << c.left << "/" << c.bottom);
        MainPanelLayout got = ComputeMainPanelLayout(c.panel, c.left, c.bottom);
        EXPECT_EQ(got.rcLeft, c.expected.rcLeft);
        EXPECT_EQ(got.rcBottom, c.expected.rcBottom);
        EXPECT_EQ(got.rcTop, c.expected.rcTop);
        EXPECT_EQ(got.rcLocalPlay, c.expected.rcLocalPlay);
        EXPECT_EQ(got.rcStatus, c.expected.rcStatus);
        EXPECT_EQ(got.rcVertBar, c.expected.rcVertBar);
        EXPECT_EQ(got.rcHorzBar, c.expected.rcHorzBar);
    }
}

TEST(SplitterLimits, NeighboursAndTheParentKeepTheirMinimums) {
    struct Case {
        const char* what;
        int start, end;
        std::vector<int> firsts, seconds;
        int minFirst, minSecond, bar;
        SplitterLimits expected;
    } cases[] = {
        {"the main panel's vertical bar", 0, 1024, {10, 10}, {1014, 1014, 1014}, 0, 200, 9, {true, 10, 805}},
        {"the horizontal bar", 0, 768, {80, 80}, {747, 747}, 200, 0, 9, {true, 280, 738}},
        {"a neighbour further in wins", 0, 1024, {10, 300}, {1014, 900}, 10, 10, 9, {true, 310, 881}},
        {"no room: no drag", 0, 300, {10}, {290}, 150, 150, 9, {false, 0, 0}},
        {"exactly no room", 0, 300, {0}, {300}, 150, 150, 9, {false, 0, 0}},
        {"room narrower than the bar", 0, 300, {0}, {300}, 146, 150, 9, {true, 146, 146}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitterLimits got = ComputeSplitterLimits(c.start, c.end, c.firsts, c.seconds, c.minFirst, c.minSecond, c.bar);
        EXPECT_EQ(got.bCanDrag, c.expected.bCanDrag);
        // The position limits are not checked when dragging is refused.
        if (!got.bCanDrag) continue;
        EXPECT_EQ(got.nMinPos, c.expected.nMinPos);
        EXPECT_EQ(got.nMaxPos, c.expected.nMaxPos);
    }
    SplitterLimits limits{true, 10, 805};
    // The bar at 210, pressed 4 pixels into it.
    EXPECT_EQ(SplitterDragDistance(limits, 210, 214, 264), 50);
    EXPECT_EQ(SplitterDragDistance(limits, 210, 214, 2000), 595) << "held at the right limit";
    EXPECT_EQ(SplitterDragDistance(limits, 210, 214, -50), -200) << "held at the left limit";
    // Default-constructed limits allow no drag, so the distance is 0 wherever the pointer goes.
    EXPECT_EQ(SplitterDragDistance(SplitterLimits{}, 210, 214, 300), 0);
}

class MainLayoutTest : public CClientTest {
protected:
    void SetUp() override {
        CClientTest::SetUp();
        // The fake mixer is installed before the client data instance is created, matching the
        // per-start order in the missing-mixer test.
        m_mixer = CFakeMixer::Install();
        CClientData::GetInstance();
    }

    static void Send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        // Both the local and the global position are filled in, from mapToGlobal, and the event is
        // delivered synchronously, so the bar has handled it before Send returns.
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Drags a bar from a point inside it by (dx, dy), then ends the drag as
    // `end` says.
    enum class End { Release, Escape, RightButton };
    static void Drag(QWidget* bar, QPoint delta, End end = End::Release) {
        // The press lands 4 pixels into the bar, inside its 9-pixel width, and the move and
        // release are placed relative to it.
        QPoint press(4, 4);
        Send(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        // A zero delta sends no move, which exercises a press and release with no drag in between.
        if (delta != QPoint()) Send(bar, QEvent::MouseMove, press + delta, Qt::NoButton, Qt::LeftButton);
        switch (end) {
            case End::Release: Send(bar, QEvent::MouseButtonRelease, press + delta, Qt::LeftButton, Qt::NoButton); break;
            // The right-button press keeps the left button in the held buttons, as during a real
            // drag.
            case End::RightButton: Send(bar, QEvent::MouseButtonPress, press + delta, Qt::RightButton, Qt::LeftButton | Qt::RightButton); break;
            case End::Escape: {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(bar, &key);
                break;
            }
        }
    }

    // Fake mixer state the tests change before the next client data instance is created.
    std::shared_ptr<CFakeMixerState> m_mixer;
};

TEST_F(MainLayoutTest, PanelsFollowTheLayoutAndTheSplitters) {
    shellprobe::ScopedFactory probes;
    auto panel = shellprobe::MakeShownMainPanel();
    // The shown panel starts with a 200-pixel left column and a 90-pixel bottom list, so the
    // list's top is 747 - 90 = 657.
    MainPanelLayout layout = ComputeMainPanelLayout(QRect(0, 0, 1024, 768), 200, 90);
    EXPECT_EQ(panel->DevicePanel()->geometry(), layout.rcLeft);
    EXPECT_EQ(panel->LiveViewPanel()->geometry(), layout.rcTop);
    EXPECT_EQ(panel->EventPanel()->geometry(), layout.rcBottom);
    EXPECT_EQ(panel->LocalPlayPanel()->geometry(), layout.rcLocalPlay);
    EXPECT_EQ(panel->StatusPanel()->geometry(), layout.rcStatus);
    EXPECT_EQ(panel->VertSplitter().geometry(), layout.rcVertBar);
    EXPECT_EQ(panel->HorzSplitter().geometry(), layout.rcHorzBar);
    EXPECT_EQ(CtrlId(&panel->VertSplitter()), 211);
    EXPECT_EQ(CtrlId(&panel->HorzSplitter()), 212);

    CSplitterBar* vert = &panel->VertSplitter();
    CSplitterBar* horz = &panel->HorzSplitter();
    struct Step {
        const char* what;
        CSplitterBar* bar;
        QPoint delta;
        End end;
        int leftWidth;    // the device panel's width afterwards
        int bottomTop;    // the event list's top afterwards
    } steps[] = {
        {"a press without a move", vert, QPoint(), End::Release, 200, 657},
        {"right 40", vert, QPoint(40, 0), End::Release, 240, 657},
        {"Esc keeps the new place", vert, QPoint(-100, 0), End::Escape, 140, 657},
        {"the right button ends the drag too", vert, QPoint(20, 0), End::RightButton, 160, 657},
        {"the right column keeps 200 pixels", vert, QPoint(2000, 0), End::Release, 795, 657},
        {"the left column may shrink to nothing", vert, QPoint(-2000, 0), End::Release, 0, 657},
        {"the top panels keep 200 pixels", horz, QPoint(0, -2000), End::Release, 0, 289},
        {"the bottom panels may shrink to nothing", horz, QPoint(0, 2000), End::Release, 0, 747},
        {"up 300 from there", horz, QPoint(0, -300), End::Release, 0, 447},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Drag(s.bar, s.delta, s.end);
        // Every way of ending a drag must leave no drag running and no feedback overlay.
        EXPECT_FALSE(s.bar->IsDragging());
        EXPECT_EQ(s.bar->Feedback(), nullptr);
        EXPECT_EQ(panel->DevicePanel()->width(), s.leftWidth);
        EXPECT_EQ(panel->EventPanel()->y(), s.bottomTop);
        // The neighbours follow the bars.
        EXPECT_EQ(panel->LiveViewPanel()->x(), vert->x() + 9);
        EXPECT_EQ(panel->LiveViewPanel()->y() + panel->LiveViewPanel()->height(), horz->y());
        EXPECT_EQ(horz->x(), vert->x() + 9);
    }

    // A resize keeps the column width and the bottom height the bars made.
    panel->resize(1280, 1024);
    MainPanelLayout bigger = ComputeMainPanelLayout(QRect(0, 0, 1280, 1024), 0, 300);
    EXPECT_EQ(panel->DevicePanel()->geometry(), bigger.rcLeft);
    EXPECT_EQ(panel->EventPanel()->geometry(), bigger.rcBottom);
    EXPECT_EQ(panel->LiveViewPanel()->geometry(), bigger.rcTop);
    EXPECT_EQ(panel->VertSplitter().geometry(), bigger.rcVertBar);
}

TEST_F(MainLayoutTest, DragFeedbackIsAnOverlayHeldWithinTheLimits) {
    shellprobe::ScopedFactory probes;
    auto panel = shellprobe::MakeShownMainPanel();
    CSplitterBar* vert = &panel->VertSplitter();
    Send(vert, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(vert->IsDragging());
    ASSERT_NE(vert->Feedback(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), vert) << "the drag grabs the mouse, no loop of its own";
    Send(vert, QEvent::MouseMove, QPoint(4 + 3000, 4), Qt::NoButton, Qt::LeftButton);
    // The feedback overlay follows the pointer but is held at the vertical bar's limit of 805 at
    // the same 9-pixel width. The bar itself stays at 210 until release.
    EXPECT_EQ(vert->Feedback()->geometry(), QRect(805, 80, 9, 667));
    EXPECT_EQ(vert->x(), 210) << "the bar moves only at the end";
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(vert, &other);
    EXPECT_TRUE(vert->IsDragging()) << "other keys are swallowed";
    Send(vert, QEvent::MouseButtonRelease, QPoint(4 + 3000, 4), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(vert->x(), 805);
}

// Without a mixer (no card, or one without a volume control) the box comes
// at the first start only, also across the settings file; a start that found
// a mixer makes the next start without one tell it again.
TEST_F(MainLayoutTest, AMissingMixerIsToldOnce) {
    struct Start {
        bool present;
        bool hasVolume;
        bool box;
    } starts[] = {{false, true, true}, {false, true, false}, {true, false, false},
                  {true, true, false}, {true, false, true}};
    for (const Start& c : starts) {
        SCOPED_TRACE(testing::Message() << c.present << c.hasVolume);
        shellprobe::ScopedFactory probes;
        // A new fake mixer is installed before each client data instance, so that start sees this
        // entry's mixer.
        m_mixer = CFakeMixer::Install();
        m_mixer->bPresent = c.present;
        m_mixer->bHasVolume = c.hasVolume;
        CClientData::GetInstance();
        // When a box is expected it must be answered during panel creation, and the Unanswered
        // check holds that.
        if (c.box) Boxes().ExpectText(LangText(224), IDOK);
        auto panel = shellprobe::MakeShownMainPanel();
        EXPECT_EQ(Boxes().Unanswered(), 0u);
        Boxes().Reset();
        panel.reset();
        // Releasing the instance ends this start; what it stored in the settings file carries over
        // to the next start.
        CClientData::ReleaseInstance();
    }
}

TEST_F(MainLayoutTest, ViewModesShowTheirPanels) {
    {
        shellprobe::ScopedFactory probes;
        auto panel = shellprobe::MakeShownMainPanel();
        struct View {
            int mode;
            std::vector<QWidget*> shown;
        } views[] = {
            {2, {panel->LocalPlayPanel(), panel->StatusPanel()}},
            {1, {panel->RecSearchPanel(), panel->PlayBackPanel(), panel->TimeLinePanel(), panel->StatusPanel(),
                 &panel->VertSplitter(), &panel->HorzSplitter()}},
            {0, {panel->DevicePanel(), panel->LiveViewPanel(), panel->EventPanel(), panel->StatusPanel(),
                 &panel->VertSplitter(), &panel->HorzSplitter()}},
        };
        std::vector<QWidget*> all = {panel->DevicePanel(),   panel->LiveViewPanel(), panel->EventPanel(),
                                     panel->RecSearchPanel(), panel->PlayBackPanel(), panel->TimeLinePanel(),
                                     panel->LocalPlayPanel(), panel->StatusPanel(),   &panel->VertSplitter(),
                                     &panel->HorzSplitter()};
        for (const View& v : views) {
            panel->SwitchView(v.mode);
            for (QWidget* w : all) {
                bool expected = std::find(v.shown.begin(), v.shown.end(), w) != v.shown.end();
                EXPECT_EQ(w->isVisible(), expected) << "mode " << v.mode << " " << w->metaObject()->className();
            }
        }
    }
}

TEST_F(MainLayoutTest, AboutShowsTheBuildsVersion) {
    CAboutDlg dlg(nullptr);
    ExpectModal(CAboutDlg::IDD, [](CLangDialog* d) {
        EXPECT_EQ(Ctrl<QLabel>(d, 263)->text(), QStringLiteral("ORVClient 1,0,0,23"));
        Click(Ctrl<QPushButton>(d, IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(MainLayoutTest, TheBannersContextMenuOpensAbout) {
    CMainDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_NE(dlg.MainPanel(), nullptr);
    // The right button over the banner reaches the panel that covers it.
    QString offered;
    // The single-shot timer fires inside the popup's own event loop. It reads the first action,
    // then presses Down and Return to trigger it. If no popup is active it does nothing, and the
    // checks below fail.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        if (!menu->actions().isEmpty()) offered = menu->actions().front()->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    bool bAbout = false;
    ExpectModal(CAboutDlg::IDD, [&](CLangDialog* d) {
        bAbout = true;
        Click(Ctrl<QPushButton>(d, IDOK));
    });
    // y 40 lies above the panels, which start at y 80, yet the event is sent to the main panel.
    const QPoint at(400, 40);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg.MainPanel()->mapToGlobal(at));
    QApplication::sendEvent(dlg.MainPanel(), &event);
    EXPECT_EQ(offered, LangText(101));
    EXPECT_TRUE(bAbout);
    dlg.OnClose(false);
}

TEST_F(MainLayoutTest, TheClockTicksEverySecond) {
    CStatusPanel status(nullptr);
    status.resize(600, 20);
    status.Create();
    status.show();
    // Matches a timestamp such as 2024-01-31 08:05:09.
    QRegularExpression format(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    QString first = status.Clock()->text();
    EXPECT_TRUE(format.match(first).hasMatch()) << first.toStdString();
    // The clock is right-aligned to the 600-pixel status panel and placed 3 pixels from its top.
    EXPECT_EQ(status.Clock()->x() + status.Clock()->width(), 600);
    EXPECT_EQ(status.Clock()->y(), 3);
    // Two changes: the second one no sooner than about a second after the
    // first (it does not tick faster), and within the next wait; how late a
    // timer fires on a loaded machine is not the clock's to keep.
    ASSERT_TRUE(WaitFor([&] { return status.Clock()->text() != first; }, 2500));
    QString second = status.Clock()->text();
    QElapsedTimer timer;
    timer.start();
    // Timing starts at the first observed change, a tick boundary, so the 800 ms floor leaves
    // slack for a late timer.
    ASSERT_TRUE(WaitFor([&] { return status.Clock()->text() != second; }, 2500));
    EXPECT_GE(timer.elapsed(), 800);
}

}  // namespace
