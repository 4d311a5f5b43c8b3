// The services: message delivery, message boxes and file dialogs with their
// responders and log mode, the wait cursor, scaled timers, the GBK
// converter and validator.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStyle>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CClientTest.h"
#include "CFileDialogs.h"
#include "CFolderOpener.h"
#include "CGbkCodec.h"
#include "CGbkValidator.h"
#include "CMessageProbe.h"
#include "CMsgBox.h"
#include "CQtTranslations.h"
#include "DeviceRecord.h"
#include "CWaitCursor.h"
#include "skin/ClientLook.h"
#include "MainWindow.h"
#include "MessageDelivery.h"
#include "ScaledTimer.h"
#include "UiProbe.h"
#include "UserMessages.h"

using namespace clientkit;

namespace {

using ServicesTest = CClientTest;

// A sent message is a direct call that returns the receiver's result. A widget that takes no
// messages, or a null one, gives 0. A posted message waits for the event loop and is dropped if
// its receiver is deleted first, so only two messages are recorded.
TEST_F(ServicesTest, SentMessagesAreCallsAndPostedOnesDieWithTheReceiver) {
    CMessageProbe probe;
    probe.SetResult(42);
    EXPECT_EQ(SendUserMessage(&probe, UM_SET_LAYOUT, 0, 5), 42);
    ASSERT_EQ(probe.Messages().size(), 1u);
    EXPECT_EQ(probe.Messages()[0].lParam, 5);
    QWidget plain;
    EXPECT_EQ(SendUserMessage(&plain, UM_SET_LAYOUT), 0) << "a window that takes no messages";
    EXPECT_EQ(SendUserMessage(nullptr, UM_SET_LAYOUT), 0);

    // A 64-bit time travels whole.
    const LPARAM when = 4102444800LL;
    PostUserMessage(&probe, UM_TIMELINE_PLAY, 3, when);
    EXPECT_EQ(probe.Messages().size(), 1u) << "posted: not yet";
    auto* doomed = new CMessageProbe();
    PostUserMessage(doomed, UM_SLIDER_TRACKING, 7, 9);
    delete doomed;
    QApplication::processEvents();
    ASSERT_EQ(probe.Messages().size(), 2u);
    EXPECT_EQ(probe.Messages()[1].msg, UM_TIMELINE_PLAY);
    EXPECT_EQ(probe.Messages()[1].wParam, 3u);
    EXPECT_EQ(probe.Messages()[1].lParam, when);
}

// Queued answers are used in order: the first must match the text "Delete?", and the second
// answers any box. A custom responder briefly replaces the queue, so Boxes records only two boxes.
// Show gives the caption "Client", while ShowFramework gives "ORVClient".
TEST_F(ServicesTest, BoxesGoToTheResponder) {
    Boxes().ExpectText("Delete?", IDNO);
    Boxes().Expect(IDOK);
    EXPECT_EQ(CMsgBox::Show(nullptr, "Delete?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_FALSE(CMsgBox::IsOpen());
    bool openInside = false;
    CMsgBox::SetResponder([&openInside](const MsgBoxRequest&) {
        openInside = CMsgBox::IsOpen();
        return IDOK;
    });
    CMsgBox::Show(nullptr, "x");
    EXPECT_TRUE(openInside) << "the bars ask while a box shows";
    CMsgBox::SetResponder([this](const MsgBoxRequest& r) { return Boxes().Answer(r); });
    EXPECT_EQ(CMsgBox::ShowText(nullptr, 716, MB_ICONINFORMATION), IDOK);
    ASSERT_EQ(Boxes().Boxes().size(), 2u);
    EXPECT_EQ(Boxes().Boxes()[1].strText, "IDS_716") << "no language selected in this test";
    EXPECT_EQ(Boxes().Boxes()[0].strCaption, "Client");
    Boxes().Expect(IDOK);
    CMsgBox::ShowFramework("ORVClient already exists!");
    EXPECT_EQ(Boxes().Boxes().back().strCaption, "ORVClient") << "the framework's box, the program's name";
}

// EXPECT_NONFATAL_FAILURE passes only if the statement raises exactly one nonfatal failure
// containing the text. The unanswered box still returns its default button: MB_DEFBUTTON2 on
// Yes/No gives IDNO.
TEST_F(ServicesTest, UnexpectedBoxOrFileDialogFailsNamingIt) {
    int answer = 0;
    EXPECT_NONFATAL_FAILURE(answer = CMsgBox::Show(nullptr, "Surprise", MB_YESNO | MB_DEFBUTTON2),
                            "unexpected message box: \"Surprise\"");
    EXPECT_EQ(answer, IDNO) << "the default button";
    QString chosen = "x";
    EXPECT_NONFATAL_FAILURE(chosen = CFileDialogs::ChooseFolder(nullptr, "Pick a folder"),
                            "unexpected file dialog: \"Pick a folder\"");
    EXPECT_TRUE(chosen.isEmpty());
}

// The first queued path answers the folder dialog, and the empty one answers the save dialog as a
// cancel. Each request is recorded with its kind and filter. The folder opener records the path it
// was given.
TEST_F(ServicesTest, FileDialogsAndFolderOpenerAnswerFromTheTest) {
    FileDialogs().Expect(Home() + "/rec");
    FileDialogs().Expect("");
    EXPECT_EQ(CFileDialogs::ChooseFolder(nullptr, "Folder", Home()), Home() + "/rec");
    EXPECT_EQ(CFileDialogs::SaveFile(nullptr, "Save", Home() + "/log.xls", "Workbooks (*.xls)"), "");
    ASSERT_EQ(FileDialogs().Requests().size(), 2u);
    EXPECT_EQ(FileDialogs().Requests()[1].eKind, FileDialogRequest::SaveFile);
    EXPECT_EQ(FileDialogs().Requests()[1].strFilter, "Workbooks (*.xls)");
    EXPECT_TRUE(CFolderOpener::Open(Home()));
    EXPECT_EQ(FileDialogs().OpenedFolders(), std::vector<QString>{Home()});
}

// With both responders removed and ORV_TEST_MSGBOX set to log, boxes and dialogs print to stderr
// and take their defaults. Here that is Yes, No because of MB_DEFBUTTON2, and an empty folder.
TEST_F(ServicesTest, LogModeWritesBoxesToStderrAndTakesTheDefault) {
    CMsgBox::SetResponder(nullptr);
    CFileDialogs::SetResponder(nullptr);
    setenv("ORV_TEST_MSGBOX", "log", 1);
    QString capture = Root() + "/stderr.txt";
    // Flush before each dup2 so buffered output lands on the stream it was written for. Then
    // restore the real stderr and close the duplicate.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    FILE* file = std::fopen(QFile::encodeName(capture).constData(), "w");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), STDERR_FILENO);
    int yes = CMsgBox::Show(nullptr, "Quit anyway?", MB_YESNO | MB_ICONQUESTION);
    int no = CMsgBox::Show(nullptr, "Second", MB_YESNO | MB_DEFBUTTON2);
    QString folder = CFileDialogs::ChooseFolder(nullptr, "Choose");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(file);
    unsetenv("ORV_TEST_MSGBOX");
    // Put the test responders back for the rest of the test.
    CMsgBox::SetResponder([this](const MsgBoxRequest& r) { return Boxes().Answer(r); });
    CFileDialogs::SetResponder([this](const FileDialogRequest& r) { return FileDialogs().Answer(r); });
    EXPECT_EQ(yes, IDYES);
    EXPECT_EQ(no, IDNO);
    EXPECT_TRUE(folder.isEmpty());
    QString log = QString::fromUtf8(ReadFile(capture));
    // 0x24 is MB_YESNO (0x4) together with MB_ICONQUESTION (0x20).
    EXPECT_TRUE(log.contains("[MSGBOX] Client (flags 0x24): Quit anyway?")) << log.toStdString();
    EXPECT_TRUE(log.contains("[FILEDIALOG]")) << log.toStdString();
}

// CWaitCursor sets the wait cursor as the override cursor and clears it when it goes out of scope.
TEST_F(ServicesTest, WaitCursorLastsForItsScope) {
    {
        CWaitCursor wait;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// In this run 200 ms stays 200 ms. The lower bound allows 5 ms for timer granularity.
TEST_F(ServicesTest, TimersRunTheirPeriodInRealTime) {
    // This program runs without ORV_TEST_TIME_DIVISOR: periods as designed.
    EXPECT_EQ(ScaledInterval(1000), 1000);
    QElapsedTimer clock;
    clock.start();
    bool fired = false;
    QObject context;
    ScaledSingleShot(200, &context, [&fired] { fired = true; });
    ASSERT_TRUE(WaitFor([&fired] { return fired; }, 3000));
    EXPECT_GE(clock.elapsed(), 195);
}

// The expected values are the fusion style and an 11-pixel Tahoma. LogFont maps heights 12, 13,
// 14, 16 and 20 to 10, 11, 12, 13 and 17 pixels, and weights 400, 500, 600 and 700 to Normal,
// Medium, DemiBold and Bold.
TEST_F(ServicesTest, LookOfTheProgram) {
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    QFontInfo control(QApplication::font());
    EXPECT_EQ(control.family(), "Tahoma") << "the wine fonts are added to the application";
    EXPECT_EQ(control.pixelSize(), 11) << "cell height 13";
    struct Case {
        int height, weight, pixels;
        QFont::Weight qtWeight;
    } cases[] = {{14, 600, 12, QFont::DemiBold}, {14, 500, 12, QFont::Medium}, {16, 600, 13, QFont::DemiBold},
                 {20, 600, 17, QFont::DemiBold}, {12, 400, 10, QFont::Normal}, {13, 700, 11, QFont::Bold}};
    for (const Case& c : cases) {
        QFont font = LogFont(c.height, c.weight);
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.height;
        EXPECT_EQ(font.weight(), c.qtWeight) << c.weight;
    }
    EXPECT_TRUE(QFontDatabase::families().contains("WenQuanYi Micro Hei")) << "Chinese text falls back to it";
}

// Decoding stops at the first NUL or at the field's end. A byte that cannot start a character, or
// a double-byte character cut off by the end, becomes U+FFFD. The bytes \n, \r, \t and 0x7f each
// become a space, so "\r\n" gives two spaces.
TEST_F(ServicesTest, GbkFieldsToUnicode) {
    struct Case {
        const char* what;
        QByteArray field;
        QString text;
    } cases[] = {
        {"ASCII", QByteArray("Gate\0\0\0\0", 8), "Gate"},
        {"GBK", QByteArray("\xba\xf3\xc3\xc5\0\0", 6), QStringLiteral("后门")},
        {"a full field without terminator", QByteArray("ABCD", 4), "ABCD"},
        {"a byte that starts no character", QByteArray("A\xff" "B\0", 4), QStringLiteral("A\uFFFDB")},
        {"a character cut off by the field's end", QByteArray("AB\xba", 3), QStringLiteral("AB\uFFFD")},
        {"empty", QByteArray("\0\0", 2), ""},
        {"line breaks and tabs on one line", QByteArray("A\nB\r\nC\tD\x7f", 9), "A B  C D "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGbkCodec::ToUnicode(c.field.constData(), static_cast<size_t>(c.field.size())), c.text) << c.what;
}

// The result is always NUL-terminated inside the given size, and the return is false whenever text
// was cut or replaced. Three two-byte characters need 7 bytes with the NUL, so a 6-byte field
// keeps the first two and zeroes the rest. With size 4, "A" plus one character uses 3 bytes,
// leaving only the NUL slot, so B is dropped.
TEST_F(ServicesTest, UnicodeToGbkFieldsCutAtCharacterBoundaries) {
    char field[6];
    EXPECT_TRUE(CGbkCodec::FromUnicode("Gate5", field));
    EXPECT_EQ(QByteArray(field, 6), QByteArray("Gate5\0", 6));
    EXPECT_FALSE(CGbkCodec::FromUnicode(QStringLiteral("后门后"), field)) << "6 bytes do not fit with the NUL";
    EXPECT_EQ(QByteArray(field, 6), QByteArray("\xba\xf3\xc3\xc5\0\0", 6));
    EXPECT_FALSE(CGbkCodec::FromUnicode(QStringLiteral("A后B"), field, 4)) << "the second byte would not fit";
    EXPECT_EQ(QByteArray(field, 4), QByteArray("A\xba\xf3\0", 4));
    // A character GBK cannot encode is written as '?'.
    EXPECT_FALSE(CGbkCodec::FromUnicode(QStringLiteral("A\U0001F600"), field)) << "a character GBK lacks";
    EXPECT_EQ(QByteArray(field, 3), QByteArray("A?\0", 3));
}

// Copying with a limit of 31 must never end on a lone lead byte. Lead and trail bytes are paired
// by walking from the start. In "\xba\xf3\xba", 0xf3 is a trail byte, so the final 0xba is the
// lone lead that gets dropped.
TEST_F(ServicesTest, DeviceTextsAreCutAtCharacterBoundaries) {
    // 30 ASCII bytes, then a double-byte character in bytes 31 and 32.
    const QByteArray name = QByteArray(30, 'a') + QByteArray("\xba\xf3", 2);
    struct Case {
        const char* what;
        QByteArray source;
        QByteArray kept;
    } cases[] = {
        {"a 32-byte name keeps 30 bytes, not half a character", name, QByteArray(30, 'a')},
        {"a name an earlier cut left with half a character", name.left(31), QByteArray(30, 'a')},
        {"a name that fits", QByteArray("\xba\xf3\xc3\xc5x"), QByteArray("\xba\xf3\xc3\xc5x")},
        {"a trail byte above 0x80 is no lead byte", QByteArray("\xba\xf3\xba"), QByteArray("\xba\xf3")},
    };
    for (const Case& c : cases) {
        char field[kNameField];
        // 32 bytes cut to 31 would end in 0xba, so the copy steps back to 30.
        CopyTextField(field, sizeof(field), c.source.constData(), static_cast<size_t>(c.source.size()), 31);
        EXPECT_EQ(QByteArray(field), c.kept) << c.what;
        DeviceRecord dev;
        std::memcpy(dev.szDevName, c.source.constData(), std::min<size_t>(static_cast<size_t>(c.source.size()), 31));
        dev.szDevName[31] = '\0';
        // Reading the same bytes through a device record's TerminateTexts must give the same cut
        // as CopyTextField.
        dev.TerminateTexts();
        EXPECT_EQ(QByteArray(dev.szDevName), QByteArray(field)) << c.what << ", read from the device file";
        EXPECT_FALSE(CGbkCodec::ToUnicode(field).contains(QChar(0xFFFD))) << c.what;
    }
}

// Language 0 loads Qt's Chinese translations, so "&Yes" changes. Language 1 goes back to the
// untranslated English.
TEST_F(ServicesTest, QtsOwnButtonsSpeakTheClientsLanguage) {
    const QString english = QStringLiteral("&Yes");
    ASSERT_TRUE(CQtTranslations::Use(0)) << "Qt's Chinese texts (qt6-translations-l10n)";
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), english);
    EXPECT_TRUE(CQtTranslations::Use(1));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), english);
}

// The limit counts GBK bytes, not characters. Fifteen two-byte characters plus "a" make 31 bytes
// and pass, while sixteen make 32 and fail. A character outside GBK fails, and empty text passes.
TEST_F(ServicesTest, ValidatorLimitsGbkBytes) {
    CGbkValidator validator(31);
    struct Case {
        QString text;
        QValidator::State state;
    } cases[] = {
        {QString(31, 'a'), QValidator::Acceptable},
        {QString(32, 'a'), QValidator::Invalid},
        {QString(15, QChar(0x540E)) + "a", QValidator::Acceptable},  // 31 bytes
        {QString(16, QChar(0x540E)), QValidator::Invalid},           // 32 bytes
        {QStringLiteral("\U0001F600"), QValidator::Invalid},
        {"", QValidator::Acceptable},
    };
    for (Case& c : cases) {
        int pos = 0;
        EXPECT_EQ(validator.validate(c.text, pos), c.state) << c.text.toStdString();
    }
}

}  // namespace

namespace {
// The main window's first place where the screen is too small for it:
// 1280 x 1024 at a scale factor of 1.5 and 2 gives 853 x 682 and 640 x 512
// device-independent pixels.
TEST(MainWindowPlace, TheDesignedSizeIsCutToTheAvailableArea) {
    // The expected rectangle is the designed size capped by the available area less the frame,
    // placed at the area's corner moved by the frame's left and top. For example, 640 x 512 less
    // margins 2+2 and 20+2 gives 636 x 490 at (2, 20). A short area of 700 keeps the 1024 width
    // and cuts the height to 700.
    const QSize designed(1024, 768);
    struct Case {
        QRect available;
        QMargins frame;
        QRect expected;
    } const cases[] = {
        {{0, 0, 853, 682}, {}, {0, 0, 853, 682}},
        {{0, 0, 640, 512}, {}, {0, 0, 640, 512}},
        {{0, 0, 640, 512}, {2, 20, 2, 2}, {2, 20, 636, 490}},
        {{0, 30, 1280, 700}, {}, {0, 30, 1024, 700}},
        {{1280, 0, 800, 1080}, {}, {1280, 0, 800, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindowRect(designed, c.available, c.frame), c.expected) << c.available.width();
}
}  // namespace
