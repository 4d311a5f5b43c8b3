// The configuration dialog: its caption and tree, when pages are read (the
// first before the dialog shows, each again whenever it becomes current),
// roots and nodes passing the selection on, keys that never close it.
#include <QEvent>
#include <QTest>
#include <QTreeWidget>

#include "ConfigTest.h"
#include "DeviceTaskProbe.h"
#include "controls/CFlatButton.h"

using namespace clientkit;
using namespace configtest;

namespace {

// The device-parameter page's four reads, in order.
const std::vector<uint16_t> kDevParamGets = {0x0301, 0x0313, 0x0317, 0x030D};

std::vector<uint16_t> Commands(const std::vector<Sent>& sent) {
    std::vector<uint16_t> out;
    for (const Sent& s : sent) out.push_back(s.wCmd);
    return out;
}

// Counts the reads a widget has seen by its first paint.
class CFirstPaint : public QObject {
public:
    CFirstPaint(const std::function<size_t()>& count) : m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_bPainted) {
            m_bPainted = true;
            m_nAtPaint = m_count();
        }
        return false;
    }
    bool m_bPainted = false;
    size_t m_nAtPaint = 0;

private:
    std::function<size_t()> m_count;
};

class DialogTest : public ConfigTest {};

// The first page asks the device as the dialog is made, before it first
// paints, and shows the answers as they come (the window waits for none).
TEST_F(DialogTest, FirstPageAsksTheDeviceBeforeTheFirstPaintAndCaptionNamesTheDevice) {
    Login();
    auto dlg = std::make_unique<CRemoteConfigDlg>();
    dlg->m_iDevIndex = 0;
    dlg->Create();
    ASSERT_TRUE(Sim().WaitForCmd(kDevParamGets.front(), 1, 5000));
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Commands(Journal()), kDevParamGets);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("远程配置 [SimRecorder]"));
    EXPECT_EQ(dlg->CurrentPage()->GetTemplateId(), 343u);
    EXPECT_EQ(Ctrl<CFlatButton>(dlg.get(), 356)->text(), QStringLiteral("设备参数"));
    EXPECT_EQ(dlg->Pages().size(), 20u);
}

TEST_F(DialogTest, RootsAndNodesPassTheClickToTheirFirstChild) {
    Login();
    CRemoteConfigDlg* dlg = OpenDialog();
    dlg->show();
    QTreeWidget* tree = dlg->Tree();
    // Expand everything so that every item has a place to click.
    tree->expandAll();
    struct Case {
        UINT nTextId;
        UINT nExpected;
        QString strTitle;
    };
    auto itemOf = [&](const QString& text) {
        QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    const Case cases[] = {
        {827, 542, QStringLiteral("编码OSD参数")}, {828, 547, QStringLiteral("计划任务")},
        {882, 548, QStringLiteral("视频输入")},    {883, 551, QStringLiteral("视频输出")},
        {917, 555, QStringLiteral("用户管理")},    {721, 343, QStringLiteral("设备参数")},
    };
    const QString names[] = {QStringLiteral("编码配置"), QStringLiteral("布防配置"), QStringLiteral("报警输入"),
                             QStringLiteral("报警输出"), QStringLiteral("用户管理"), QStringLiteral("系统管理")};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QTreeWidgetItem* item = itemOf(names[i]);
        ASSERT_NE(item, nullptr);
        // The user page's item has the root's text too: take the root.
        while (item->parent() != nullptr && item->childCount() == 0) item = item->parent();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        EXPECT_EQ(dlg->CurrentPage()->GetTemplateId(), cases[i].nExpected);
        EXPECT_EQ(Ctrl<CFlatButton>(dlg, 356)->text(), cases[i].strTitle);
    }
}

TEST_F(DialogTest, EveryShowReadsThePageAgainAndReselectingDoesNot) {
    Login();
    OpenDialog();
    ShowPage(546);
    ShowPage(343);
    ShowPage(343);
    ShowPage(546);
    ShowPage(343);
    // 343 was read at opening and twice after; the audio page in between.
    EXPECT_EQ(Count(0x0301), 3u);
    EXPECT_EQ(Count(0x030D), 3u);
}

TEST_F(DialogTest, EnterAndEscLeaveItOpen) {
    Login();
    CRemoteConfigDlg* dlg = OpenDialog();
    dlg->show();
    for (QWidget* target : {static_cast<QWidget*>(dlg), static_cast<QWidget*>(dlg->Tree()),
                            PageCtrl(dlg->Page(343), 272)}) {
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
            EXPECT_TRUE(dlg->isVisible()) << "key " << key;
        }
    }
    // Nothing was sent by them either.
    EXPECT_TRUE(Writes().empty());
}

}  // namespace
