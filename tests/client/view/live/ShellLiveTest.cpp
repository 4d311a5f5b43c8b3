// The live view inside the real main panel, against a simulated recorder:
// a channel dragged from the device tree onto a pane plays there, a double
// click opens one in the selected pane, leaving and re-entering live view
// stops and restarts the streams, and the main panel's end stops them all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "CDevicePanel.h"
#include "CEventPanel.h"
#include "CFakeMixer.h"
#include "live/CLiveViewPanel.h"
#include "CMainPanel.h"
#include "CSkinTreeCtrl.h"
#include "LiveViewFixture.h"
#include "UiProbe.h"

using namespace clientkit;
using namespace viewtest;

namespace {

class ShellLiveTest : public CLiveViewTest {
protected:
    void SetUp() override {
        CLiveViewTest::SetUp();
        m_mixer = CFakeMixer::Install();
        AddLoggedIn(0, 4, &m_journal);
        m_panel = std::make_unique<CMainPanel>(nullptr);
        m_panel->resize(1024, 768);
        m_panel->move(0, 0);
        m_panel->Create();
        m_panel->show();
        ASSERT_TRUE(WaitFor([this] { return m_panel->isVisible(); }));
        m_bar = m_panel->LiveViewPanel();
    }
    void TearDown() override {
        m_bar = nullptr;  // the main panel's
        m_panel.reset();
        CLiveViewTest::TearDown();
    }

    CSkinTreeCtrl* Tree() const { return m_panel->DevicePanel()->Tree(); }
    QTreeWidgetItem* ChannelItem(int channel) const { return Tree()->topLevelItem(0)->child(channel); }

    // Presses on the channel's item, moves past the drag distance and lets
    // go over the pane, as a hand would.
    void DragChannel(int channel, QWidget* pane) {
        QWidget* viewport = Tree()->viewport();
        const QPoint from = viewport->mapToGlobal(Tree()->visualItemRect(ChannelItem(channel)).center());
        const QPoint to = pane->mapToGlobal(pane->rect().center());
        Send(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(viewport, QEvent::MouseMove, from + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        CDevicePanel* devices = m_panel->DevicePanel();
        Send(devices, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(devices, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    static void Send(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    std::shared_ptr<CFakeMixerState> m_mixer;
    std::unique_ptr<CMainPanel> m_panel;
};

TEST_F(ShellLiveTest, TreeDropsAndDoubleClicksPlayInThePanesUntilTheViewIsLeft) {
    DragChannel(2, Pane(5));
    ASSERT_EQ(m_journal.Count("live-start"), 1u);
    EXPECT_NE(m_journal.Of("live-start")[0].find(" ch=2 "), std::string::npos);
    EXPECT_TRUE(ShowsColour(5, kSubColour[2])) << Centre(5).name().toStdString();
    EXPECT_EQ(Record(5).iChannel, 2);
    EXPECT_EQ(m_data->iSelPane[0], 5);

    // A drop beside the grid opens nothing.
    m_journal.Clear();
    DragChannel(1, m_panel->EventPanel());
    EXPECT_EQ(m_journal.Count("live-start"), 0u);

    // A double click opens the channel in the selected pane, in place of
    // what played there.
    emit Tree()->itemDoubleClicked(ChannelItem(0), 0);
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    ASSERT_EQ(m_journal.Count("live-start"), 1u);
    EXPECT_NE(m_journal.Of("live-start")[0].find(" ch=0 "), std::string::npos);
    EXPECT_TRUE(ShowsColour(5, kSubColour[0])) << Centre(5).name().toStdString();

    // Remote playback and back: the stream stops and plays again.
    m_journal.Clear();
    m_panel->SwitchView(1);
    EXPECT_FALSE(m_bar->isVisible());
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    m_panel->SwitchView(0);
    ASSERT_EQ(m_journal.Count("live-start"), 1u);
    EXPECT_NE(m_journal.Of("live-start")[0].find(" ch=0 "), std::string::npos);
    EXPECT_TRUE(ShowsColour(5, kSubColour[0])) << Centre(5).name().toStdString();

    // The main panel's end stops every stream before the panes go.
    m_journal.Clear();
    m_bar = nullptr;
    m_panel.reset();
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    EXPECT_EQ(Status().dwRealPlays, 0u);
}

}  // namespace
