// The numeric edit's typing and leaving rules; the address field's typing,
// pasting and signals; the flat and label buttons' colours.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <climits>

#include "CClientTest.h"
#include "controls/CFlatButton.h"
#include "controls/CIPAddressCtrl.h"
#include "controls/CLabelButton.h"
#include "controls/CNumEdit.h"
#include "ColorRef.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using EditAndButtonsTest = CClientTest;

// Sends a focus-out straight to the widget, so its leaving rules run without moving the real
// focus.
void Leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
}

// ReadNumber reads like atoi: it takes leading spaces and a sign, stops at the first non-digit and
// gives 0 for text without digits. Values past the int range saturate instead of overflowing, so
// 2147483648 gives INT_MAX.
TEST(NumEditRead, AsAtoiButSaturating) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"", 0},          {"42", 42},  {"  42abc", 42},          {"+7", 7},
                 {"-5", -5},       {"abc", 0},  {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
                 {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(CNumEdit::ReadNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Typing is checked against the range 1..65535, while setText skips the check as a paste would;
// leaving clamps whatever is there, so 0 becomes 1 and a pasted -5 becomes 65535.
TEST_F(EditAndButtonsTest, NumEditTypingAndLeaving) {
    const struct {
        const char* what;
        const char* start;  // set as if pasted
        const char* typed;
        const char* afterTyping;
        const char* afterLeaving;
    } cases[] = {
        {"a digit past the maximum gives the maximum", "", "65537", "65535", "65535"},
        {"6553 then 7", "6553", "7", "65535", "65535"},
        {"0 becomes the minimum on leaving", "", "0", "0", "1"},
        {"letters are not taken", "12", "ab", "12", "12"},
        {"a pasted negative number counts as large", "-5", "", "-5", "65535"},
        {"a pasted long number", "99999999999", "", "99999999999", "65535"},
        {"the minimum itself", "1", "", "1", "1"},
        {"in the range it stays", "8080", "", "8080", "8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* edit = new CNumEdit(&window);
        edit->SetRange(1, 65535);
        window.show();
        edit->setText(QString::fromLatin1(c.start));
        // A typed character that would pass the maximum makes the text the maximum: 6553 then 7
        // would be 65537, so 65535 is shown.
        TypeText(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text().toStdString(), c.afterTyping);
        Leave(edit);
        EXPECT_EQ(edit->text().toStdString(), c.afterLeaving);
    }
}

// A selection of one character is replaced and the result is checked: in 60000, replacing the
// second character with 9 gives 69000, past 65535, so the maximum is shown.
TEST_F(EditAndButtonsTest, NumEditReplacesOneSelectedCharacter) {
    CNumEdit edit;
    edit.SetRange(0, 65535);
    edit.setText(QStringLiteral("1234"));
    edit.setSelection(0, 1);
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("9234"));
    edit.setText(QStringLiteral("1234"));
    edit.setSelection(0, 1);
    TypeText(&edit, QStringLiteral("7"));
    EXPECT_EQ(edit.text(), QStringLiteral("7234"));
    edit.setText(QStringLiteral("5000"));
    edit.setSelection(1, 1);
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("5900"));
    edit.setText(QStringLiteral("60000"));
    edit.setSelection(1, 1);
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("65535")) << "69000 is past the maximum";
    // A larger selection is replaced as typed, unchecked; leaving clamps.
    edit.setText(QStringLiteral("60000"));
    edit.setSelection(0, 2);
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("9000"));
}

// Keys go where the field puts the focus, as a user's would.
void TypeIntoFocus(QWidget* window, const QString& text) {
    // Characters go one at a time, because the field can move the focus to the next part after any
    // of them.
    for (QChar c : text) QTest::keyClicks(window->focusWidget(), QString(c));
}

// A third digit or a dot moves on to the next part, a part above 255 is clamped, so 300 becomes
// 255, and parts never typed read 0. In "1..2" the second dot finds part two empty and stays
// there, so 2 lands in part two.
TEST_F(EditAndButtonsTest, AddressFieldTyping) {
    const struct {
        const char* typed;
        const char* address;
    } cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"1921681", "192.168.1.0"},  // a third digit moves on
        {"300.1.2.3", "255.1.2.3"},
        {"1..2", "1.2.0.0"},  // a dot in an empty part stays there
        {"", "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget window;
        auto* field = new CIPAddressCtrl(&window);
        field->resize(120, 20);
        window.show();
        field->setFocus();
        TypeIntoFocus(&window, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->GetAddress().toStdString(), c.address);
        // The field is blank only when nothing was typed.
        EXPECT_EQ(field->IsBlank(), *c.typed == '\0');
    }
}

TEST_F(EditAndButtonsTest, AddressFieldPasteAndSignals) {
    QWidget window;
    auto* field = new CIPAddressCtrl(&window);
    window.show();
    QSignalSpy changed(field, &CIPAddressCtrl::addressChanged);
    QSignalSpy edited(field, &CIPAddressCtrl::addressEdited);

    // What the code sets is a change, not the user's edit.
    field->SetAddress(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(field->GetAddress(), QStringLiteral("10.0.0.1"));
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(edited.count(), 0);
    // An address of three parts leaves the field blank, not partly filled.
    field->SetAddress(QStringLiteral("10.0.0"));
    EXPECT_TRUE(field->IsBlank());

    // The pasted text has spaces around it; pasted into any part, here the third, it fills all
    // four parts and counts as an edit.
    QGuiApplication::clipboard()->setText(QStringLiteral(" 172.16.0.9 "));
    QTest::keyClick(field->Part(2), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->GetAddress(), QStringLiteral("172.16.0.9"));
    EXPECT_GT(edited.count(), 0);

    edited.clear();
    // Part 3 holds 9, and typing 7 appends to it, giving 97 with exactly one edit signal.
    field->Part(3)->setFocus();
    TypeIntoFocus(&window, QStringLiteral("7"));
    EXPECT_EQ(field->GetAddress(), QStringLiteral("172.16.0.97"));
    EXPECT_EQ(edited.count(), 1);
}

// The flat button has a one-pixel 0x505050 border and three-pixel 0x808080 bands inside its top
// and bottom; the label button's bottom six rows and right ten columns are 0x222222.
TEST_F(EditAndButtonsTest, FlatAndLabelButtonColours) {
    QWidget window;
    auto* flat = new CFlatButton(&window);
    flat->setGeometry(0, 0, 80, 24);
    flat->setText(QStringLiteral("Device"));
    auto* label = new CLabelButton(&window);
    label->setGeometry(0, 30, 80, 24);
    label->setText(QStringLiteral("00:00:00"));
    window.show();
    QImage shot = Grab(flat);
    EXPECT_TRUE(RegionIs(shot, QRect(0, 0, 80, 1), ColorFromColorRef(0x505050)));
    EXPECT_TRUE(RegionIs(shot, QRect(79, 0, 1, 24), ColorFromColorRef(0x505050)));
    EXPECT_TRUE(RegionIs(shot, QRect(1, 1, 78, 3), ColorFromColorRef(0x808080)));
    EXPECT_TRUE(RegionIs(shot, QRect(1, 20, 78, 3), ColorFromColorRef(0x808080)));
    QImage labelShot = Grab(label);
    EXPECT_TRUE(RegionIs(labelShot, QRect(0, 18, 80, 6), ColorFromColorRef(0x222222)));
    EXPECT_TRUE(RegionIs(labelShot, QRect(70, 0, 10, 24), ColorFromColorRef(0x222222)));
}

}  // namespace
