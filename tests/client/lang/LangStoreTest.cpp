// The language store on fixture files, the checked formatter over its texts.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CClientTest.h"
#include "CLangDialog.h"
#include "CLangManager.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "DebugSink.h"

using namespace clientkit;

namespace {

// The language singleton plus a helper that writes an XML fixture under Root() and returns its
// path for SetLanguageFile.
class LangStoreTest : public CClientTest {
protected:
    CLangManager* Lang() { return CLangManager::GetInstance(); }
    QString Fixture(const char* name, const QByteArray& xml) {
        QString path = Root() + "/" + name;
        WriteFile(path, xml);
        return path;
    }
};

// Each StringTable entry exercises one rule checked in TextsOfOneFile; IDD_500 has no Title, while
// IDD_501 has one, for the caption tests.
const QByteArray kTexts =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Data>\n"
    "  <StringTable>\n"
    "    <IDS_5></IDS_5>\n"
    "    <IDS_6>six</IDS_6>\n"
    "    <IDS_08>leading zero</IDS_08>\n"
    "    <IDS_9>first</IDS_9>\n"
    "    <IDS_9>second</IDS_9>\n"
    "    <IDS_10> </IDS_10>\n"
    "    <ids_11>lower case</ids_11>\n"
    "    <IDS_12>通道%02d</IDS_12>\n"
    "  </StringTable>\n"
    "  <IDD_500>\n"
    "    <CID_10>ten</CID_10>\n"
    "    <CID_99>nobody</CID_99>\n"
    "    <CID_13>not for an edit</CID_13>\n"
    "  </IDD_500>\n"
    "  <IDD_501 Title=\"Caption\"><CID_10>ten again</CID_10></IDD_501>\n"
    "</Data>\n";

// With nothing selected, GetString names the id as "IDS_" followed by the number, and
// TranslateDialog returns false.
TEST_F(LangStoreTest, NothingSelectedNamesTheIds) {
    QWidget widget;
    EXPECT_EQ(Lang()->GetString(6), "IDS_6");
    EXPECT_FALSE(Lang()->TranslateDialog(&widget, 500));
    Lang()->SetLanguageFile(0, Fixture("a.xml", kTexts));
    EXPECT_EQ(Lang()->GetString(6), "IDS_6") << "registered but not selected";
    // Selecting an index that has no registered file fails and keeps the state with nothing
    // selected.
    EXPECT_FALSE(Lang()->SelectLanguage(3)) << "not registered";
    EXPECT_EQ(Lang()->GetString(6), "IDS_6");
    EXPECT_TRUE(Lang()->TakeFileProblem().isEmpty()) << "no file was chosen";
}

TEST_F(LangStoreTest, RegistrationReplacesOrAppends) {
    QString a = Fixture("a.xml", kTexts);
    QString b = Fixture("b.xml", "<Data><StringTable><IDS_6>sechs</IDS_6></StringTable></Data>");
    // SetLanguageFile returns true only when it replaces the path of an existing entry.
    EXPECT_FALSE(Lang()->SetLanguageFile(0, a)) << "a new entry";
    EXPECT_TRUE(Lang()->SetLanguageFile(0, b)) << "the entry's path replaced";
    // An empty path is refused: entry 0 keeps b.xml, as the "sechs" below shows.
    EXPECT_FALSE(Lang()->SetLanguageFile(0, ""));
    EXPECT_FALSE(Lang()->SetLanguageFile(1, a));
    ASSERT_TRUE(Lang()->SelectLanguage(0));
    EXPECT_EQ(Lang()->GetString(6), "sechs");
    ASSERT_TRUE(Lang()->SelectLanguage(1));
    EXPECT_EQ(Lang()->GetString(6), "six") << "another selection reads its file";
    EXPECT_EQ(Lang()->GetCurrentLanguage(), 1);
}

TEST_F(LangStoreTest, TextsOfOneFile) {
    Lang()->SetLanguageFile(0, Fixture("a.xml", kTexts));
    ASSERT_TRUE(Lang()->SelectLanguage(0));
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {5, ""},       // an element without text
        {6, "six"},
        {7, "NULL"},   // no element
        {8, "NULL"},   // IDS_08 is not the name of 8
        {9, "first"},  // the first element of a name
        {10, " "},     // a text of one blank stays
        {11, "NULL"},  // names are case-sensitive
        {12, "通道%02d"},
    };
    for (const Case& c : cases) {
        // The output is pre-filled with "stale" so that an empty text can be seen to overwrite it;
        // the overload returns a reference to the same string.
        QString out = "stale";
        EXPECT_EQ(&Lang()->GetString(out, c.id), &out);
        EXPECT_EQ(out.toStdString(), c.text) << c.id;
    }
}

TEST_F(LangStoreTest, AFileThatCannotBeReadGivesWayToTheOther) {
    struct Case {
        const char* what;
        QByteArray xml;  // null: no file
        const char* why;
    } cases[] = {
        {"not XML", "<Data><StringTable><IDS_6>sechs</IDS_6>", "at byte"},
        {"no Data root", "<Root><StringTable><IDS_6>sechs</IDS_6></StringTable></Root>", "no Data element"},
        {"no StringTable", "<Data><IDS_6>sechs</IDS_6><IDD_500 Title=\"t\"/></Data>", "no StringTable element"},
        {"empty file", "", "at byte"},
        {"missing file", QByteArray(), "no such file"},
    };
    const QString good = Fixture("good.xml", kTexts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh manager, with no registrations and no stored problem.
        CLangManager::ReleaseInstance();
        const QString broken = Root() + "/broken.xml";
        // Removing the file first gives the missing-file case its absent file.
        QFile::remove(broken);
        if (!c.xml.isNull()) WriteFile(broken, c.xml);
        Lang()->SetLanguageFile(0, broken);
        Lang()->SetLanguageFile(1, good);
        // Selection succeeds even though file 0 cannot be read; its texts and dialog captions come
        // from entry 1.
        ASSERT_TRUE(Lang()->SelectLanguage(0));
        EXPECT_EQ(Lang()->GetString(6), "six") << "the other file's texts";
        QWidget widget;
        EXPECT_TRUE(Lang()->TranslateDialog(&widget, 501));
        EXPECT_EQ(widget.windowTitle(), "Caption");
        const QString problem = Lang()->TakeFileProblem();
        EXPECT_TRUE(problem.contains(broken)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(good)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.why))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("语言文件"))) << "said in both languages";
        EXPECT_TRUE(Lang()->TakeFileProblem().isEmpty()) << "told once";
        EXPECT_EQ(Lang()->GetCurrentLanguage(), 0) << "the choice stays";
        // The user's choice stays 0, while the language in which texts are actually shown is
        // reported as 1.
        EXPECT_EQ(Lang()->GetShownLanguage(), 1) << "Qt's buttons follow the texts shown";
    }
    // Neither file reads: ids, not "NULL"; dialogs keep their own texts.
    CLangManager::ReleaseInstance();
    // "<Data>" is never closed and none.xml does not exist, so neither file can be read.
    Lang()->SetLanguageFile(0, Fixture("bad0.xml", "<Data>"));
    Lang()->SetLanguageFile(1, Root() + "/none.xml");
    ASSERT_TRUE(Lang()->SelectLanguage(1));
    EXPECT_EQ(Lang()->GetString(926), "IDS_926");
    QWidget widget;
    widget.setWindowTitle("template");
    EXPECT_FALSE(Lang()->TranslateDialog(&widget, 501));
    EXPECT_EQ(widget.windowTitle(), "template");
    EXPECT_TRUE(Lang()->TakeFileProblem().contains("texts are shown by their ids"));
}

// A dialog with a label and a button of its own and a nested dialog whose
// label has the same id.
class CTwoLevelDialog : public CLangDialog {
public:
    // The own label and the nested label share control id 10, so translation must tell them apart
    // by the dialog that owns them.
    explicit CTwoLevelDialog(UINT idd) : CLangDialog(idd, nullptr) {
        setWindowTitle("template caption");
        m_label = new QLabel("template label", this);
        SetCtrlId(m_label, 10);
        m_button = new QPushButton("template button", this);
        SetCtrlId(m_button, 11);
        m_edit = new QLineEdit("typed", this);
        SetCtrlId(m_edit, 13);
        m_nested = new CLangDialog(777, this);
        // Qt::Widget makes the nested dialog a child widget inside this one instead of a separate
        // window.
        m_nested->setWindowFlags(Qt::Widget);
        m_nestedLabel = new QLabel("nested label", m_nested);
        SetCtrlId(m_nestedLabel, 10);
    }
    QLabel* m_label;
    QPushButton* m_button;
    QLineEdit* m_edit;
    CLangDialog* m_nested;
    QLabel* m_nestedLabel;
};

TEST_F(LangStoreTest, TranslationSetsCaptionAndOwnControlsOnly) {
    Lang()->SetLanguageFile(0, Fixture("a.xml", kTexts));
    ASSERT_TRUE(Lang()->SelectLanguage(0));
    CTwoLevelDialog dlg(500);
    EXPECT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.windowTitle(), "") << "no Title attribute: an empty caption";
    EXPECT_EQ(dlg.m_label->text(), "ten");
    EXPECT_EQ(dlg.m_button->text(), "template button") << "no CID element: the template text";
    EXPECT_EQ(dlg.m_nestedLabel->text(), "nested label") << "a nested dialog is its own";
    EXPECT_EQ(dlg.m_edit->text(), "typed") << "an edit holds data, not a text of the file";
    // A lookup by id 10 finds the dialog's own label, not the nested one.
    EXPECT_EQ(dlg.GetDlgItem(10), dlg.m_label);

    CTwoLevelDialog titled(501);
    titled.Create();
    EXPECT_EQ(titled.windowTitle(), "Caption");
    EXPECT_EQ(titled.m_label->text(), "ten again");
}

TEST_F(LangStoreTest, MissingTemplateKeepsTextsAndLogsIt) {
    Lang()->SetLanguageFile(0, Fixture("a.xml", kTexts));
    ASSERT_TRUE(Lang()->SelectLanguage(0));
    std::vector<std::string> lines;
    // The sink captures `lines` by reference; it is reset before any assertion so that no later
    // output is written into it.
    OrvSetDebugSinkForTest([&lines](const char* text) { lines.push_back(text); });
    CTwoLevelDialog dlg(404);
    dlg.Create();
    OrvSetDebugSinkForTest(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "template caption");
    EXPECT_EQ(dlg.m_label->text(), "template label");
    ASSERT_EQ(lines.size(), 1u);
    // Template 404 has no IDD element, so every text stays as created and exactly one debug line
    // reports it.
    EXPECT_NE(lines[0].find("ID=404] ResetLanguage return false"), std::string::npos) << lines[0];
}

TEST_F(LangStoreTest, EventLineWithWrongConversionsRendersSafely) {
    // A language file whose event line asks for more, and other, arguments
    // than the code gives.
    Lang()->SetLanguageFile(0, Fixture("bad.xml",
        "<Data><StringTable><IDS_570>[报警] %s   通道[%s]%n%d %x %s %p%</IDS_570></StringTable></Data>"));
    ASSERT_TRUE(Lang()->SelectLanguage(0));
    // The string argument fills the first %s; the second %s meets the int 3 and prints nothing;
    // %n, %d, %x, %s and %p find no arguments, leaving only their three blanks, and the lone
    // trailing % is dropped.
    QString line = LangFormat(570, {QString("2024-07-01 12:00:00  [前门]"), 3});
    EXPECT_EQ(line, QStringLiteral("[报警] 2024-07-01 12:00:00  [前门]   通道[]   "));
}

TEST_F(LangStoreTest, FormatterConversions) {
    struct Case {
        const char* format;
        std::vector<CFormatArg> args;
        const char* text;
    } cases[] = {
        {"%s-%d", {QString("a"), 5}, "a-5"},
        {"%02d:%02d", {3, 7}, "03:07"},
        {"[%-4d]", {3}, "[3   ]"},
        {"[%5s]", {QString("ab")}, "[   ab]"},
        {"[%-5s]", {QString("ab")}, "[ab   ]"},
        {"%.2s", {QString("abc")}, "ab"},
        {"%x %X %#x", {255, 255, 255}, "ff FF 0xff"},
        {"%u", {-1}, "4294967295"},
        {"%+d % d %d", {5, 5, -5}, "+5  5 -5"},
        {"%ld %lld %hd", {7L, 8LL, 9}, "7 8 9"},
        {"%*d|%-*d|", {3, 5, 3, 6}, "  5|6  |"},
        {"%05d %-05d|", {-42, 42}, "-0042 42   |"},
        {"100%%", {}, "100%"},
        {"%d and %s", {}, " and "},           // missing arguments
        {"%s|%d", {7, QString("x")}, "|"},     // wrong kinds
        {"%n%f%c|%s", {1, 2, 3, QString("x")}, "|x"},  // other letters take their argument
        {"cut %", {1}, "cut "},
        {"%5.3d", {7}, "  007"},
        {"%.0d|", {0}, "|"},
    };
    // The traces follow printf: -1 as %u wraps to 4294967295; %*d takes 3 as the width and then 5;
    // a zero pad goes after the sign, and '-' overrides it; precision 3 in %5.3d gives 007 inside
    // width 5; %.0d prints nothing for 0.
    for (const Case& c : cases) EXPECT_EQ(FormatText(c.format, c.args).toStdString(), c.text) << c.format;
}

}  // namespace
