// The numeric edit's typing and leaving rules; the flat and label buttons'
// colours.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QTest>
#include <climits>

#include "CClientTest.h"
#include "CFlatButton.h"
#include "CLabelButton.h"
#include "CNumEdit.h"
#include "ColorRef.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using EditAndButtonsTest = CClientTest;

// Leave sends a tab focus-out event straight to a widget, which triggers the numeric edit's
// leaving rule without moving real focus. ReadNumber is checked on its own. Then each CNumEdit
// gets a range, a starting text set directly and keys typed through TypeText, and its text is
// compared after typing and again after leaving. The button test paints both buttons in a shown
// window, grabs each one and checks bands of pixels against colour values.
void Leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
}

TEST(NumEditRead, AsAtoiButSaturating) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"", 0},          {"42", 42},  {"  42abc", 42},          {"+7", 7},
                 {"-5", -5},       {"abc", 0},  {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
                 {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}};
    // Works like atoi: leading spaces and a sign are taken, reading stops at the first non-digit,
    // and no digits give 0. A value past the int range is held at INT_MAX or INT_MIN, as
    // 2147483648 and -99999999999 show.
    for (const auto& c : cases) EXPECT_EQ(CNumEdit::ReadNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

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
        // A fresh window and edit per case, so no text or focus carries over; the window owns the
        // edit.
        QWidget window;
        auto* edit = new CNumEdit(&window);
        edit->SetRange(1, 65535);
        window.show();
        // setText skips the typing rules, so a start outside the range stays until leaving.
        edit->setText(QString::fromLatin1(c.start));
        TypeText(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text().toStdString(), c.afterTyping);
        // Leaving clamps: 0 becomes the minimum 1, and the pasted -5 and 99999999999 both become
        // 65535.
        Leave(edit);
        EXPECT_EQ(edit->text().toStdString(), c.afterLeaving);
    }
}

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
    // A single replaced character is checked against the range: 5000 with the 0 at index 1
    // replaced by 9 gives 5900, still in range.
    edit.setSelection(1, 1);
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("5900"));
    edit.setText(QStringLiteral("60000"));
    edit.setSelection(1, 1);
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("65535")) << "69000 is past the maximum";
    // A larger selection is replaced as typed, unchecked; leaving clamps.
    edit.setText(QStringLiteral("60000"));
    // Selecting the leading 60 and typing 9 leaves 9 followed by 000.
    edit.setSelection(0, 2);
    TypeText(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("9000"));
}

TEST_F(EditAndButtonsTest, FlatAndLabelButtonColours) {
    QWidget window;
    auto* flat = new CFlatButton(&window);
    flat->setGeometry(0, 0, 80, 24);
    flat->setText(QStringLiteral("Device"));
    auto* label = new CLabelButton(&window);
    label->setGeometry(0, 30, 80, 24);
    label->setText(QStringLiteral("00:00:00"));
    window.show();
    // All three colours have equal bytes, so they read the same whatever byte order
    // ColorFromColorRef uses.
    QImage shot = Grab(flat);
    // Flat button: a frame colour along the top row and right column, and lighter three-row bands
    // just inside the top and near the bottom.
    EXPECT_TRUE(RegionIs(shot, QRect(0, 0, 80, 1), ColorFromColorRef(0x505050)));
    EXPECT_TRUE(RegionIs(shot, QRect(79, 0, 1, 24), ColorFromColorRef(0x505050)));
    EXPECT_TRUE(RegionIs(shot, QRect(1, 1, 78, 3), ColorFromColorRef(0x808080)));
    EXPECT_TRUE(RegionIs(shot, QRect(1, 20, 78, 3), ColorFromColorRef(0x808080)));
    QImage labelShot = Grab(label);
    // Label button: the bottom six rows and the right ten columns are all the darkest colour.
    EXPECT_TRUE(RegionIs(labelShot, QRect(0, 18, 80, 6), ColorFromColorRef(0x222222)));
    EXPECT_TRUE(RegionIs(labelShot, QRect(70, 0, 10, 24), ColorFromColorRef(0x222222)));
}

}  // namespace
