// The check combo (select-all rules, notifications, clicks in its list,
// states moving with their items), the auto-width combo and the flat combo.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "controls/CAutoWidthComboBox.h"
#include "controls/CCJFlatComboBox.h"
#include "controls/CCheckComboBox.h"
#include "CClientTest.h"
#include "ColorRef.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using ComboTest = CClientTest;

// Lists every item's check state in order as 1 or 0, to compare against the vectors in the cases.
std::vector<int> States(const CCheckComboBox& combo) {
    std::vector<int> states;
    for (int i = 0; i < combo.count(); ++i) states.push_back(combo.IsChecked(i));
    return states;
}

// "全选" (select-all, data -1) and three channels.
void Fill(CCheckComboBox& combo) {
    // Item 0 is the select-all item, with data -1; the channels follow at indexes 1 to 3, with
    // data 0 to 2.
    combo.addItem(QStringLiteral("全选"), -1);
    // The number is padded to two digits with '0', so the names end in 01, 02 and 03.
    for (int i = 0; i < 3; ++i) combo.addItem(QStringLiteral("通道%1").arg(i + 1, 2, 10, QLatin1Char('0')), i);
}

// Each SetCheck that changes anything sends one CheckChanged, however many items it changes. In
// the second case four calls send four, though the last one also clears the select-all item. In
// the sixth, clearing an unchecked item and checking item 2 a second time send nothing, which
// leaves one.
TEST_F(ComboTest, SelectAllRules) {
    struct Step {
        int index;
        BOOL check;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> states;
        int notifications;
    } cases[] = {
        {"checking every other item checks the select-all item", {{1, 1}, {2, 1}, {3, 1}}, {1, 1, 1, 1}, 3},
        {"clearing one clears it and the select-all item", {{1, 1}, {2, 1}, {3, 1}, {2, 0}}, {0, 1, 0, 1}, 4},
        {"clearing the last checked one clears everything", {{1, 1}, {1, 0}}, {0, 0, 0, 0}, 2},
        {"the select-all item checks every item", {{0, 1}}, {1, 1, 1, 1}, 1},
        {"and clears every item", {{2, 1}, {0, 1}, {0, 0}}, {0, 0, 0, 0}, 3},
        {"the state it already has sends nothing", {{1, 0}, {2, 1}, {2, 1}}, {0, 0, 1, 0}, 1},
        {"an index outside the list", {{7, 1}, {-1, 1}}, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCheckComboBox combo;
        Fill(combo);
        QSignalSpy changed(&combo, &CCheckComboBox::CheckChanged);
        for (const Step& s : c.steps) combo.SetCheck(s.index, s.check);
        EXPECT_EQ(States(combo), c.states);
        EXPECT_EQ(changed.count(), c.notifications);
    }
    // SetAll changes every state without a signal; CheckAll goes through the select-all item and
    // sends one.
    CCheckComboBox combo;
    Fill(combo);
    QSignalSpy changed(&combo, &CCheckComboBox::CheckChanged);
    combo.SetAll(TRUE);
    EXPECT_EQ(States(combo), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(changed.count(), 0) << "SetAll is silent";
    combo.CheckAll(FALSE);
    EXPECT_EQ(States(combo), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(changed.count(), 1) << "the select-all item cleared everything; the rest had the state";
    // SetCheck returns the state from before the call, and CheckAll had cleared item 2.
    EXPECT_EQ(combo.SetCheck(2, TRUE), FALSE) << "the old state";
}

// A check state belongs to its item, not to its index.
TEST_F(ComboTest, StatesMoveWithTheirItems) {
    CCheckComboBox combo;
    for (int i = 0; i < 5; ++i) combo.addItem(QString::number(i), i);
    combo.SetCheck(3, TRUE);
    combo.SetCheck(4, TRUE);
    // Removing index 2 shifts the checked items 3 and 4 down to 2 and 3.
    combo.removeItem(2);
    EXPECT_EQ(States(combo), (std::vector<int>{0, 0, 1, 1}));
    combo.insertItem(0, QStringLiteral("new"), 9);
    EXPECT_EQ(States(combo), (std::vector<int>{0, 0, 0, 1, 1})) << "a new item starts unchecked";
    // After clear no old state lingers: the one new item starts unchecked.
    combo.clear();
    combo.addItem(QStringLiteral("again"));
    EXPECT_EQ(States(combo), std::vector<int>{0});
}

TEST_F(ComboTest, ListClicksOnTheBoxKeepItOpenOnTheTextCloseIt) {
    QWidget window;
    auto* combo = new CCheckComboBox(&window);
    combo->setGeometry(10, 10, 160, 22);
    Fill(*combo);
    // The summary text becomes the combo's tooltip, which is checked at the end.
    combo->SetSummaryText(QStringLiteral("通道01,"));
    window.show();
    QSignalSpy changed(combo, &CCheckComboBox::CheckChanged);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }));
    // Qt ignores a release that comes at once after the list opened.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Row 2 is the second channel; its height is expected to be the text height plus 2.
    QRect item2 = view->visualRect(combo->model()->index(2, 0));
    EXPECT_EQ(item2.height(), 15) << "text height 13 and 2";
    // CheckBoxRect places the box inside the row's rectangle; a click on the box toggles the item
    // without closing the list.
    QPoint box = combo->CheckBoxRect(item2).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_TRUE(view->isVisible()) << "a click on the box keeps the list open";
    EXPECT_TRUE(combo->IsChecked(2));
    EXPECT_EQ(changed.count(), 1);
    // The click made row 2 current, so space clears it again and sends the second notification.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(changed.count(), 2) << "space toggles the list's current item";

    QRect item3 = view->visualRect(combo->model()->index(3, 0));
    // Ten pixels in from the row's right edge is on the text, away from the box.
    QPoint text(item3.right() - 10, item3.center().y());
    bool before = combo->IsChecked(3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, text);
    EXPECT_TRUE(WaitFor([&] { return !view->isVisible(); })) << "a click on the text closes the list";
    EXPECT_EQ(combo->IsChecked(3), before) << "without toggling";
    // Closing the list by clicking the text makes that row the current index.
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(combo->toolTip(), QStringLiteral("通道01,"));
}

// With the list closed, each space toggles the check of the current item.
TEST_F(ComboTest, SpaceOnTheClosedComboTogglesTheSelection) {
    CCheckComboBox combo;
    Fill(combo);
    combo.setCurrentIndex(1);
    QSignalSpy changed(&combo, &CCheckComboBox::CheckChanged);
    QTest::keyClick(&combo, Qt::Key_Space);
    EXPECT_TRUE(combo.IsChecked(1));
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(&combo, Qt::Key_Space);
    EXPECT_FALSE(combo.IsChecked(1));
}

TEST_F(ComboTest, AutoWidthWidensTheList) {
    QWidget window;
    auto* combo = new CAutoWidthComboBox(&window);
    combo->setGeometry(10, 10, 80, 22);
    window.show();
    QFontMetrics fm(combo->font());
    // Without items the list would take the width of "0" (Qt opens no
    // empty list).
    EXPECT_EQ(combo->DroppedWidth(), fm.horizontalAdvance(QLatin1Char('0')));

    const QString longest = QStringLiteral("A channel name much wider than the combo itself");
    combo->addItem(QStringLiteral("short"));
    combo->showPopup();
    ASSERT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
    // The list window is at least the combo's 80 pixels wide, even when its only item is short.
    EXPECT_GE(combo->view()->window()->width(), 80) << "never narrower than the combo";
    combo->hidePopup();
    ASSERT_TRUE(WaitFor([&] { return !combo->view()->isVisible(); }));
    // The list is closed before the new item is added, so the next showPopup measures the wider
    // item.
    combo->addItem(longest);
    combo->showPopup();
    ASSERT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
    EXPECT_GE(combo->view()->width(), fm.horizontalAdvance(longest)) << "the widest item fits";
    EXPECT_GE(combo->view()->window()->width(), combo->DroppedWidth());
    combo->hidePopup();
}

// The draw state goes normal, hot, pressed and disabled, and the button shows image 0, 1, 2 or 3
// in turn; the flat frame is expected in each of these states.
TEST_F(ComboTest, FlatComboFramesAndButtonByState) {
    QWidget window;
    auto* combo = new CCJFlatComboBox(&window);
    combo->addItems({QStringLiteral("00"), QStringLiteral("01")});
    combo->setGeometry(10, 10, 60, combo->sizeHint().height());
    window.show();
    ASSERT_TRUE(combo->HasButtonImages());
    // The size hint gives a height of 20, which the frame checks below rely on.
    EXPECT_EQ(combo->height(), 20);
    QRect button = combo->ButtonRect();
    // The expected button is its image drawn over the face colour, so transparent pixels show the
    // face just as on screen; both images are ARGB32, so QImage's comparison cannot fail on the
    // format alone.
    auto buttonIs = [&](int look) {
        QImage shot = Grab(combo).convertToFormat(QImage::Format_ARGB32);
        QImage expected(button.size(), QImage::Format_ARGB32);
        expected.fill(ColorFromColorRef(CCJFlatComboBox::kFace));
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, combo->ButtonImage(look));
        }
        return shot.copy(button) == expected;
    };
    // The outer top and left lines are 0x535353; the two-pixel inner bands at rows 1-2 and 17-18
    // are 0x373737.
    auto framesAreFlat = [&] {
        QImage shot = Grab(combo);
        return RegionIs(shot, QRect(0, 0, 60, 1), ColorFromColorRef(0x535353)) &&
               RegionIs(shot, QRect(0, 0, 1, 20), ColorFromColorRef(0x535353)) &&
               RegionIs(shot, QRect(1, 1, 58, 2), ColorFromColorRef(0x373737)) &&
               RegionIs(shot, QRect(1, 17, 58, 2), ColorFromColorRef(0x373737));
    };
    EXPECT_EQ(combo->GetDrawState(), CCJFlatComboBox::kNormal);
    EXPECT_TRUE(buttonIs(0));
    EXPECT_TRUE(framesAreFlat());

    // The local point (5,5) is (15,15) in the window, because the combo sits at (10,10).
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QCoreApplication::sendEvent(combo, &enter);
    EXPECT_EQ(combo->GetDrawState(), CCJFlatComboBox::kHot);
    EXPECT_TRUE(buttonIs(1));
    EXPECT_TRUE(framesAreFlat());

    // The press opens the list, and the state stays pressed until the list closes.
    QTest::mousePress(combo, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_EQ(combo->GetDrawState(), CCJFlatComboBox::kPressed);
    EXPECT_TRUE(buttonIs(2));
    combo->hidePopup();
    EXPECT_NE(combo->GetDrawState(), CCJFlatComboBox::kPressed) << "the choice's release went to the list";

    // The leave ends the hover before the combo is disabled; image 3 and the flat frames are then
    // expected.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(combo, &leave);
    combo->setEnabled(false);
    EXPECT_EQ(combo->GetDrawState(), CCJFlatComboBox::kDisabled);
    EXPECT_TRUE(buttonIs(3));
    EXPECT_TRUE(framesAreFlat());
}

}  // namespace
