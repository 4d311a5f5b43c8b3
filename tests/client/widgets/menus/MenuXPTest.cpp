// The dark menus: texts and sizes of conversion, the painted look (band,
// selection, frame) by grab(), the flat look from the settings file, typed
// mnemonics, the frame hook.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "CClientData.h"
#include "CClientTest.h"
#include "menus/CMenuXP.h"
#include "skin/CStockFontSelector.h"
#include "ColorRef.h"
#include "PythonCheck.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

// Each menu is owned by m_owner; Add tags each action with a command id through CMenuXP.
class MenuXPTest : public CClientTest {
protected:
    QAction* Add(QMenu* menu, const QString& text, UINT id) {
        QAction* action = menu->addAction(text);
        CMenuXP::SetCommandId(action, id);
        return action;
    }
    // Shows the menu converted (as AttachMenu does on every show).
    void Popup(QMenu* menu) {
        // The owner window is enabled before the menu is attached, and WaitFor holds until the
        // popup is visible.
        CMenuXP::EnableForWindow(&m_owner, TRUE);
        CMenuXP::AttachMenu(&m_owner, menu);
        menu->popup(QPoint(50, 50));
        ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }));
    }
    // The top line of an item: no glyph reaches it.
    static QRect TopLine(const QRect& item, int left, int width) { return QRect(item.x() + left, item.y(), width, 1); }

    QWidget m_owner;
};

TEST_F(MenuXPTest, ConversionMovesTextsAndSizesItems) {
    QMenu menu(&m_owner);
    QAction* open = Add(&menu, QStringLiteral("&Open"), 100);
    QAction* close = Add(&menu, QStringLiteral("Close\tCtrl+W"), 101);
    menu.addSeparator();
    QMenu* more = menu.addMenu(QStringLiteral("&More"));
    Add(more, QStringLiteral("Inner"), 102);
    Popup(&menu);
    EXPECT_TRUE(CMenuXP::IsOwnerDrawnMenu(&menu));
    // After conversion StoredText keeps the full caption-tab-shortcut text, while the action's own
    // text is cut to the caption. A sub-menu's text is stored on its menuAction.
    EXPECT_EQ(CMenuXP::StoredText(close), QStringLiteral("Close\tCtrl+W"));
    EXPECT_EQ(close->text(), QStringLiteral("Close")) << "the action keeps its caption";
    EXPECT_EQ(CMenuXP::StoredText(more->menuAction()), QStringLiteral("&More")) << "by sub-menu";
    EXPECT_EQ(CMenuXP::StoredText(open), QStringLiteral("&Open"));

    QFontMetrics fm(CStockFontSelector::StockFont(DEFAULT_GUI_FONT));
    CMenuXP::MenuSizes sizes = CMenuXP::GetMenuSizes(&menu);
    // The control font's text is 13 high, as the original measured it.
    EXPECT_EQ(sizes.nItemHeight, 20);
    EXPECT_EQ(sizes.nSeparatorHeight, 8);
    // The caption width is the widest caption with its mnemonic ampersand dropped; the shortcut
    // width is the widest text after the tab.
    EXPECT_EQ(sizes.nCaptionWidth, std::max(fm.horizontalAdvance(QStringLiteral("Open")), fm.horizontalAdvance(QStringLiteral("Close"))));
    EXPECT_EQ(sizes.nShortcutWidth, fm.horizontalAdvance(QStringLiteral("Ctrl+W")));
    QRect item = menu.actionGeometry(open);
    // Each item is caption width + shortcut width + 42 wide, and one item height tall.
    EXPECT_EQ(item.size(), QSize(sizes.nCaptionWidth + sizes.nShortcutWidth + 42, sizes.nItemHeight));
    EXPECT_EQ(item.topLeft(), QPoint(1, 1)) << "inside the one-pixel frame";
    menu.hide();

    // Shown again: still converted, sizes computed afresh.
    Add(&menu, QStringLiteral("A much longer caption than before"), 103);
    Popup(&menu);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_EQ(CMenuXP::GetMenuSizes(&menu).nCaptionWidth, fm.horizontalAdvance(QStringLiteral("A much longer caption than before")));
    EXPECT_EQ(menu.actionGeometry(open).width(), CMenuXP::GetMenuSizes(&menu).nCaptionWidth + sizes.nShortcutWidth + 42);
}

TEST_F(MenuXPTest, AllSeparatorPopupAndWideShortcuts) {
    QMenu separators(&m_owner);
    for (int i = 0; i < 3; ++i) separators.addSeparator();
    // Separators alone give items of just the fixed 42, and the menu is 44 wide with a one-pixel
    // frame on each side.
    Popup(&separators);
    EXPECT_EQ(separators.actionGeometry(separators.actions().first()).width(), 42);
    EXPECT_EQ(separators.width(), 44) << "and the frame";
    separators.hide();

    // A shortcut wider than 255 pixels keeps its full width.
    QString wide(60, QLatin1Char('W'));
    QMenu menu(&m_owner);
    QAction* action = Add(&menu, QStringLiteral("X\t") + wide, 110);
    Popup(&menu);
    QFontMetrics fm(CStockFontSelector::StockFont(DEFAULT_GUI_FONT));
    ASSERT_GT(fm.horizontalAdvance(wide), 255);
    // The width is not capped: it is caption plus the full shortcut plus 42.
    EXPECT_EQ(menu.actionGeometry(action).width(),
              fm.horizontalAdvance(QStringLiteral("X")) + fm.horizontalAdvance(wide) + 42);
}

TEST_F(MenuXPTest, DarkLookBandSelectionAndFrame) {
    QMenu menu(&m_owner);
    QAction* first = Add(&menu, QStringLiteral("First"), 120);
    QAction* second = Add(&menu, QStringLiteral("Second"), 121);
    Popup(&menu);
    QImage shot = Grab(&menu);
    QRect item = menu.actionGeometry(first);
    // The band: one colour step per pixel from 0x0E0E0E, then 0x2C2C2C.
    for (int x = 0; x < 30; ++x)
        ASSERT_TRUE(RegionIs(shot, TopLine(item, x, 1), QColor(0x0E + x, 0x0E + x, 0x0E + x))) << x;
    // The top line rises from 0x0E to 0x2B over the first 30 pixels, then the end colour fills the
    // rest.
    EXPECT_TRUE(RegionIs(shot, TopLine(item, 30, item.width() - 30), QColor(0x2C, 0x2C, 0x2C)));
    // The 0x5A5A5A frame is checked on the top, bottom and right edges.
    QColor frame = ColorFromColorRef(0x5A5A5A);
    EXPECT_TRUE(RegionIs(shot, QRect(0, 0, shot.width(), 1), frame));
    EXPECT_TRUE(RegionIs(shot, QRect(0, shot.height() - 1, shot.width(), 1), frame));
    EXPECT_TRUE(RegionIs(shot, QRect(shot.width() - 1, 0, 1, shot.height()), frame));

    // Selecting the second item outlines its rectangle one pixel wide in (0, 148, 255); the first
    // item keeps its band.
    menu.setActiveAction(second);
    shot = Grab(&menu);
    QRect selected = menu.actionGeometry(second);
    QColor selection(0, 148, 255);
    EXPECT_TRUE(RegionIs(shot, QRect(selected.x(), selected.y(), selected.width(), 1), selection));
    EXPECT_TRUE(RegionIs(shot, QRect(selected.x(), selected.bottom(), selected.width(), 1), selection));
    EXPECT_TRUE(RegionIs(shot, QRect(selected.x(), selected.y(), 1, selected.height()), selection));
    EXPECT_TRUE(RegionIs(shot, QRect(selected.right(), selected.y(), 1, selected.height()), selection));
    EXPECT_TRUE(RegionIs(shot, TopLine(menu.actionGeometry(first), 30, 10), QColor(0x2C, 0x2C, 0x2C)))
        << "the other item as before";
}

TEST_F(MenuXPTest, FlatLookFromASettingsFileWrittenByConfigparser) {
    QString ini = CClientData::GetInstance()->GetIniPath();
    // configparser writes option names in lower case with spaces around the equals sign, so the
    // profile reader has to accept both.
    PythonResult written = RunPython(QStringLiteral(R"(
import configparser, sys
cp = configparser.ConfigParser()
cp['MenuXP'] = {'ShowGradient': '0'}
with open(sys.argv[1], 'w') as f:
    cp.write(f)
)"),
                                     {ini});
    ASSERT_EQ(written.nExit, 0) << written.strErr.toStdString();
    QMenu menu(&m_owner);
    QAction* action = Add(&menu, QStringLiteral("Item"), 130);
    Popup(&menu);
    // The gradient is off, so the flat look is drawn: 22 pixels of 0xABABAB, then 0xE4E4E4.
    EXPECT_FALSE(CMenuXP::GetProfile().bShowGradient);
    QImage shot = Grab(&menu);
    QRect item = menu.actionGeometry(action);
    EXPECT_TRUE(RegionIs(shot, TopLine(item, 0, 22), ColorFromColorRef(0xABABAB)));
    EXPECT_TRUE(RegionIs(shot, TopLine(item, 22, item.width() - 22), ColorFromColorRef(0xE4E4E4)));
}

TEST_F(MenuXPTest, ProfileDefaultsAndSpecialValues) {
    // This file does not exist yet, so Read returns the defaults.
    QString ini = Root() + QStringLiteral("/menu.ini");
    CMenuXPProfile none = CMenuXPProfile::Read(ini);
    EXPECT_TRUE(none.bShowGradient && none.bShowGradientSel);
    EXPECT_EQ(none.crGradientStart, 0x0E0E0Eu);
    EXPECT_EQ(none.crGradientEnd, 0x2C2C2Cu);
    EXPECT_EQ(none.nGradientWidth, 30);
    EXPECT_FALSE(QFile::exists(ini)) << "reading makes no file";
    // The section name is lower case, a key is indented with spaces, and lines end in CRLF. The
    // value -1 selects 0xABABAB and 0xE4E4E4, and ShowGradientSel under [MenuEx] still takes
    // effect.
    WriteFile(ini, "[menuxp]\r\n  GradientStart = -1\r\ngradientend=-1\r\nGradientWidth=12\r\n[MenuEx]\r\nShowGradientSel=0\r\n");
    CMenuXPProfile read = CMenuXPProfile::Read(ini);
    EXPECT_EQ(read.crGradientStart, 0xABABABu);
    EXPECT_EQ(read.crGradientEnd, 0xE4E4E4u);
    EXPECT_EQ(read.nGradientWidth, 12);
    EXPECT_FALSE(read.bShowGradientSel);
    EXPECT_TRUE(read.bShowGradient);
}

TEST_F(MenuXPTest, MnemonicsOfTypedCharacters) {
    const QStringList captions = {QStringLiteral("Save && &Close"), QStringLiteral("A&&B"), QStringLiteral("&copy"),
                                  QStringLiteral("&&x")};
    const struct {
        QChar key;
        int position;
    } cases[] = {{QLatin1Char('c'), 0}, {QLatin1Char('C'), 0}, {QLatin1Char('b'), -1},
                 {QLatin1Char('x'), -1}, {QLatin1Char('s'), -1}, {QLatin1Char('o'), -1}};
    // Only the letter after a single ampersand counts, matched in either case. 'c' finds "&Close"
    // first, "&&" is a literal ampersand so 'b' and 'x' find nothing, and unmarked letters such as
    // 's' and 'o' never match.
    for (const auto& c : cases)
        EXPECT_EQ(CMenuXP::FindMenuChar(captions, c.key), c.position) << QString(c.key).toStdString();
    // An unmarked "Cut" is passed over, so 'c' finds "&copy" at index 1.
    EXPECT_EQ(CMenuXP::FindMenuChar({QStringLiteral("Cut"), QStringLiteral("&copy")}, QLatin1Char('c')), 1);

    QMenu menu(&m_owner);
    Add(&menu, QStringLiteral("&Open"), 140);
    QAction* exit = Add(&menu, QStringLiteral("E&xit && leave"), 141);
    Popup(&menu);
    // A match returns MNC_EXECUTE in the high word and the item index 1 in the low word. With
    // MF_SYSMENU set, or for a character no item marks, the result is 0.
    EXPECT_EQ(CMenuXP::OnMenuChar(&menu, 'x', MF_POPUP), static_cast<LRESULT>(MNC_EXECUTE) << 16 | 1);
    EXPECT_EQ(CMenuXP::OnMenuChar(&menu, 'x', MF_POPUP | MF_SYSMENU), 0);
    EXPECT_EQ(CMenuXP::OnMenuChar(&menu, 'q', 0), 0);
    QSignalSpy triggered(exit, &QAction::triggered);
    // Typing Q leaves the menu open; typing X triggers Exit once and closes the menu.
    QTest::keyClick(&menu, Qt::Key_Q);
    EXPECT_TRUE(menu.isVisible()) << "a character no item has";
    QTest::keyClick(&menu, Qt::Key_X);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(WaitFor([&] { return !menu.isVisible(); }));
}

TEST_F(MenuXPTest, HookFramesEveryMenuAndCounts) {
    // This menu is never attached, so any frame it gets comes from the hook alone.
    QMenu plain(&m_owner);
    plain.addAction(QStringLiteral("Not converted"));
    plain.popup(QPoint(60, 60));
    ASSERT_TRUE(WaitFor([&] { return plain.isVisible(); }));
    QColor frame = ColorFromColorRef(0x5A5A5A);
    auto framed = [&] {
        QImage shot = Grab(&plain);
        return RegionIs(shot, QRect(0, 0, shot.width(), 1), frame) &&
               RegionIs(shot, QRect(0, 0, 1, shot.height()), frame);
    };
    EXPECT_FALSE(framed()) << "Fusion's own frame";
    // The hook is counted: two installs need two removes, an extra remove leaves the count at 0,
    // and while the count is above zero even unconverted menus are framed.
    CMenuXP::InstallHook();
    CMenuXP::InstallHook();
    EXPECT_TRUE(framed());
    CMenuXP::RemoveHook();
    EXPECT_EQ(CMenuXP::HookCount(), 1);
    EXPECT_TRUE(framed()) << "still one use";
    CMenuXP::RemoveHook();
    CMenuXP::RemoveHook();
    EXPECT_EQ(CMenuXP::HookCount(), 0);
    EXPECT_FALSE(framed());
}

TEST_F(MenuXPTest, ChecksRadiosAndDisabledItemsPaintSafely) {
    QMenu menu(&m_owner);
    QAction* check = Add(&menu, QStringLiteral("Checked"), 150);
    check->setCheckable(true);
    check->setChecked(true);
    // The group makes the two radio items exclusive.
    auto* group = new QActionGroup(&menu);
    for (int i = 0; i < 2; ++i) {
        QAction* radio = Add(&menu, QStringLiteral("Radio %1").arg(i), 151 + i);
        radio->setCheckable(true);
        group->addAction(radio);
    }
    group->actions().first()->setChecked(true);
    QAction* disabled = Add(&menu, QStringLiteral("Disabled"), 153);
    disabled->setEnabled(false);
    menu.setDefaultAction(check);
    Popup(&menu);
    // The disabled item is made active, so its highlight can be checked.
    menu.setActiveAction(disabled);
    QImage shot = Grab(&menu);
    QRect item = menu.actionGeometry(check);
    // The check box's frame in the selection colour, 19 pixels wide.
    EXPECT_TRUE(RegionIs(shot, QRect(item.x() + 1, item.y() + 1, 19, 1), QColor(0, 148, 255)));
    QRect off = menu.actionGeometry(group->actions().last());
    // An unchecked radio draws nothing over the band, so pixel 10 keeps the band's 0x0E + 10.
    EXPECT_EQ(shot.pixelColor(off.x() + 10, off.y() + 1), QColor(0x0E + 10, 0x0E + 10, 0x0E + 10))
        << "an unchecked radio has no box";
    QRect sel = menu.actionGeometry(disabled);
    EXPECT_TRUE(RegionIs(shot, QRect(sel.x(), sel.y(), sel.width(), 1), QColor(0, 148, 255)))
        << "a disabled item is highlighted too";
}

}  // namespace
