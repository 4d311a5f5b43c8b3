// The device log dialog against a simulated recorder's log through the real
// library: the condition it sends, the rows it shows, deletes in bounded
// batches, clears, rights, and the workbook export refereed by xlrd.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <cstring>
#include <unistd.h>

#include "CGbkCodec.h"
#include "DeviceTaskProbe.h"
#include "CLangManager.h"
#include "logs/CLogSearchDlg.h"
#include "CSpreadSheet.h"
#include "CTextTable.h"
#include "PythonCheck.h"
#include "UiProbe.h"
#include "ViewFixture.h"
#include "XlsTestUtil.h"

using namespace clientkit;
using namespace viewtest;

namespace {

// Builds a simulated entry dated 2013-12-17 at 09:00:00 plus i seconds. Its 12 time bytes hold the
// year in host byte order, then month and day, then hour, minute and second from byte 5, and
// milliseconds from byte 8. Byte 4 is left as LogEntry sets it.
devsim::LogEntry MakeLog(int i, uint32_t type, uint8_t channel, std::string user, std::string ip, std::string text) {
    devsim::LogEntry e;
    const uint16_t year = 2013;
    std::memcpy(e.time, &year, 2);
    e.time[2] = 12;
    e.time[3] = 17;
    // Example: i = 61 gives hour 9 + 0, minute 1, second 1 and 61 × 7 % 1000 = 427 ms. The first
    // test expects this as "09:01:01:427".
    e.time[5] = static_cast<uint8_t>(9 + i / 3600);
    e.time[6] = static_cast<uint8_t>(i / 60 % 60);
    e.time[7] = static_cast<uint8_t>(i % 60);
    const uint32_t ms = static_cast<uint32_t>(i * 7 % 1000);
    std::memcpy(e.time + 8, &ms, 4);
    e.dwType = type;
    e.byChannel = channel;
    e.strUser = std::move(user);
    e.strRemoteIp = std::move(ip);
    e.strText = std::move(text);
    return e;
}

// Entry i gets its own second (09:00:00 to 09:04:59 for n = 300), channel i % 4 and type 2. User,
// address and text are the same for every entry, so only the time tells them apart.
std::vector<devsim::LogEntry> ManyLogs(int n) {
    std::vector<devsim::LogEntry> logs;
    for (int i = 0; i < n; ++i) logs.push_back(MakeLog(i, 2, static_cast<uint8_t>(i % 4), "admin", "127.0.0.1", "op"));
    return logs;
}

// Gives the GBK bytes of a text, the encoding the simulated entries hold their texts in.
std::string Gbk(const QString& text) { return *CGbkCodec::ToGbk(text); }

class LogSearchTest : public CViewTest {
protected:
    void SetUp() override {
        CViewTest::SetUp();
        InitNet();
    }
    void TearDown() override {
        // Destroys the dialog before the base fixture tears down.
        m_dlg.reset();
        CViewTest::TearDown();
    }
    // Adds a simulator, records its traffic in m_journal, stores it as device 0 with the given
    // account and logs in. A failed login is reported, but the simulator is returned either way.
    devsim::CDeviceSimulator& Device(const char* user = "admin", const char* password = "admin123") {
        CSimDevice& sim = AddSimulator();
        m_journal.Attach(sim);
        StoreDevice(m_data, 0, sim, user, password);
        EXPECT_TRUE(clientkit::LoginNow(m_data, 0, FALSE));
        return sim.Sim();
    }
    // The dialog, its period set to the day of the entries MakeLog dates
    // (the device answers the entries of the period asked).
    CLogSearchDlg& Dialog() {
        // Each call replaces m_dlg, so any dialog made by an earlier call is destroyed here.
        m_dlg = std::make_unique<CLogSearchDlg>(nullptr);
        m_dlg->m_iDevIndex = 0;
        m_dlg->Create();
        Ctrl<QDateEdit>(m_dlg.get(), CLogSearchDlg::IDC_START_DATE)->setDate(QDate(2013, 12, 17));
        Ctrl<QTimeEdit>(m_dlg.get(), CLogSearchDlg::IDC_START_TIME)->setTime(QTime(0, 0, 0));
        Ctrl<QDateEdit>(m_dlg.get(), CLogSearchDlg::IDC_END_DATE)->setDate(QDate(2013, 12, 17));
        Ctrl<QTimeEdit>(m_dlg.get(), CLogSearchDlg::IDC_END_TIME)->setTime(QTime(23, 59, 59));
        return *m_dlg;
    }
    QTreeWidget* List() { return Ctrl<QTreeWidget>(m_dlg.get(), CLogSearchDlg::IDC_LIST); }
    void CheckRows(int from, int to) {
        // Checks rows from `from` up to, but not including, `to`. The rows must already be listed,
        // since topLevelItem gives null past the count.
        for (int i = from; i < to; ++i) List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    void Search() { Press(Ctrl<QPushButton>(m_dlg.get(), CLogSearchDlg::IDC_SEARCH)); }
    // A button whose work asks the device, its answer waited for.
    static void Press(QPushButton* button) {
        Click(button);
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    }

    CJournal m_journal;
    std::unique_ptr<CLogSearchDlg> m_dlg;
};

TEST_F(LogSearchTest, SendsTheConditionAndListsTheEntries) {
    devsim::CDeviceSimulator& sim = Device();
    // A user name as long as its field takes (31 bytes and the terminator).
    const QString user = QStringLiteral("值班员值班员值班员值班员值班员A");
    // The string has 15 Chinese characters at 2 GBK bytes each, plus 1 byte for 'A': 30 + 1 = 31.
    ASSERT_EQ(Gbk(user).size(), 31u);
    sim.SetLogs({MakeLog(0, 1, 255, "admin", "127.0.0.1", "start"),
                 MakeLog(61, 3, 0, Gbk(user), "10.0.0.1", Gbk(QStringLiteral("移动侦测报警")))});
    CLogSearchDlg& dlg = Dialog();
    const QString device = CGbkCodec::ToUnicode(m_data->stDevice[0].szDevName);
    ASSERT_FALSE(device.isEmpty());
    EXPECT_TRUE(dlg.windowTitle().endsWith(QStringLiteral(" [") + device + QLatin1Char(']'))) << dlg.windowTitle().toStdString();
    Ctrl<QDateEdit>(&dlg, 337)->setDate(QDate(2013, 12, 16));
    Ctrl<QTimeEdit>(&dlg, 338)->setTime(QTime(9, 30, 15));
    Ctrl<QDateEdit>(&dlg, 330)->setDate(QDate(2013, 12, 17));
    Ctrl<QTimeEdit>(&dlg, 331)->setTime(QTime(10, 0, 0));
    // Combo index 3 reaches the device as type 3, the first field of the condition expected below.
    Ctrl<QComboBox>(&dlg, 326)->setCurrentIndex(3);
    Search();

    const std::vector<std::string> sent = m_journal.Of("log-search");
    ASSERT_EQ(sent.size(), 1u);
    // The condition is 28 bytes read little-endian: a 4-byte type, then the start and end times of
    // 12 bytes each. Each time is a 2-byte year, six single bytes and 4-byte milliseconds.
    const PythonResult condition = RunPython(QStringLiteral(R"PY(
import struct, sys
data = bytes.fromhex(sys.argv[1])
assert len(data) == 28, len(data)
print(struct.unpack('<IHBBBBBBIHBBBBBBI', data))
)PY"),
                                             {QString::fromStdString(CJournal::DataOf(sent[0]))});
    ASSERT_EQ(condition.nExit, 0) << condition.strErr.toStdString();
    // The seconds pass through exactly as set, and the byte between day and hour is sent as 0 in
    // both times.
    EXPECT_EQ(condition.strOut.trimmed(),
              QStringLiteral("(3, 2013, 12, 16, 0, 9, 30, 15, 0, 2013, 12, 17, 0, 10, 0, 0, 0)"));
    // The device answers the alarm alone; every type brings both entries.
    ASSERT_EQ(List()->topLevelItemCount(), 1);
    EXPECT_EQ(List()->topLevelItem(0)->text(5), QStringLiteral("移动侦测报警"));
    Ctrl<QComboBox>(&dlg, 326)->setCurrentIndex(0);
    Search();

    ASSERT_EQ(List()->topLevelItemCount(), 2);
    QString system, alarm;
    // The type texts come from the text table, so the expected rows follow whichever language is
    // selected.
    CTextTable::GetInstance()->LogTypeText(system, 1);
    CTextTable::GetInstance()->LogTypeText(alarm, 3);
    const QStringList first = {QStringLiteral("2013-12-17 09:00:00:000"), system, QString(), QStringLiteral("admin"),
                               QStringLiteral("127.0.0.1"), QStringLiteral("start")};
    // Channel 255 shows an empty cell while channel 0 shows "0". The row's time is 61 seconds past
    // 09:00 with 427 ms, as traced in MakeLog.
    const QStringList second = {QStringLiteral("2013-12-17 09:01:01:427"), alarm, QStringLiteral("0"), user,
                                QStringLiteral("10.0.0.1"), QStringLiteral("移动侦测报警")};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(List()->topLevelItem(0)->text(c), first[c]) << c;
        EXPECT_EQ(List()->topLevelItem(1)->text(c), second[c]) << c;
    }
    // The six headings are language texts 863 to 868, in column order.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(List()->headerItem()->text(c), LangText(863 + static_cast<UINT>(c)));
}

// Every column but the content's holds its heading and its texts whole in
// either language: the longest type, a two-digit channel, a full address.
TEST_F(LogSearchTest, ColumnsHoldTheirHeadingsAndTextsInBothLanguages) {
    devsim::CDeviceSimulator& sim = Device();
    sim.SetLogs({MakeLog(0, 1, 15, "admin", "192.168.100.200", "start"),
                 MakeLog(1, 2, 255, "admin", "127.0.0.1", "op"), MakeLog(2, 3, 0, "admin", "10.0.0.1", "alarm")});
    // Language 1 is checked first, then 0. Each pass builds a fresh dialog after the switch, so
    // its columns are laid out in that language.
    for (int language : {1, 0}) {
        CLangManager::GetInstance()->SelectLanguage(language);
        SCOPED_TRACE(language == 0 ? "Chinese" : "English");
        Dialog();
        Ctrl<QDateEdit>(m_dlg.get(), 337)->setDate(QDate(2013, 12, 16));
        Ctrl<QDateEdit>(m_dlg.get(), 330)->setDate(QDate(2013, 12, 18));
        Search();
        ASSERT_EQ(List()->topLevelItemCount(), 3);
        // The tree view's own measure of its rows, as resizing a column to
        // its contents takes it.
        const QAbstractItemView* view = List();
        // Only the first five columns are checked; the content column is left out. Each must be at
        // least as wide as its header's size hint and the widest cell the view measures, which
        // covers channel 15 (two digits) and 192.168.100.200.
        for (int c = 0; c < 5; ++c) {
            EXPECT_GE(List()->columnWidth(c), List()->header()->sectionSizeHint(c))
                << c << " \"" << List()->headerItem()->text(c).toStdString() << "\"";
            EXPECT_GE(List()->columnWidth(c), view->sizeHintForColumn(c)) << c;
        }
    }
}

// A device may fill a text field without its terminator: each text ends
// with its field.
TEST(LogEntryTextTest, TextsAreReadWithinTheirFields) {
    // A zeroed entry whose user, address and content fields are filled up to their last byte, with
    // no terminator.
    QVMX_Log_t entry;
    std::memset(&entry, 0, sizeof(entry));
    std::memset(entry.szUserName, 'A', sizeof(entry.szUserName));
    std::memset(entry.szRemoteIP, 'B', sizeof(entry.szRemoteIP));
    std::memset(entry.szContent, 'C', sizeof(entry.szContent));
    entry.byChannel = 7;
    const std::vector<QString> texts = CLogSearchDlg::EntryTexts(entry);
    ASSERT_EQ(texts.size(), 6u);
    // An all-zero time is still written out in full, with every field padded by zeros.
    EXPECT_EQ(texts[0], QStringLiteral("0000-00-00 00:00:00:000"));
    EXPECT_EQ(texts[2], QStringLiteral("7"));
    // Each text stops at the end of its field. The expected lengths of 32, 32 and 256 are the
    // field sizes the reading must not pass.
    EXPECT_EQ(texts[3], QString(32, QLatin1Char('A')));
    EXPECT_EQ(texts[4], QString(32, QLatin1Char('B')));
    EXPECT_EQ(texts[5], QString(256, QLatin1Char('C')));
}

TEST_F(LogSearchTest, DeletesAtMost256CheckedEntriesAtATime) {
    devsim::CDeviceSimulator& sim = Device();
    sim.SetLogs(ManyLogs(300));
    CLogSearchDlg& dlg = Dialog();
    // With the admin account, both buttons are enabled before any search.
    EXPECT_TRUE(Ctrl<QPushButton>(&dlg, 1013)->isEnabled());
    EXPECT_TRUE(Ctrl<QPushButton>(&dlg, 291)->isEnabled());
    Search();
    ASSERT_EQ(List()->topLevelItemCount(), 300);

    // Pressing delete with no row checked shows one message, answered OK, and sends nothing to the
    // device.
    Boxes().ExpectText(LangText(869), IDOK);
    Press(Ctrl<QPushButton>(&dlg, 1013));
    EXPECT_EQ(m_journal.Count("log-delete"), 0u);

    // After this check box is clicked the delete goes ahead, so it marks rows. The first box is
    // answered OK and the second No, and answering No still sends nothing.
    Click(Ctrl<QCheckBox>(&dlg, 252));
    Boxes().ExpectText(LangText(968), IDOK);
    Boxes().ExpectText(LangText(969), IDNO);
    Press(Ctrl<QPushButton>(&dlg, 1013));
    EXPECT_EQ(m_journal.Count("log-delete"), 0u);

    m_journal.Clear();
    Boxes().ExpectText(LangText(968), IDOK);
    Boxes().ExpectText(LangText(969), IDYES);
    // Unanswered() being 0 shows that both expected boxes came up.
    Press(Ctrl<QPushButton>(&dlg, 1013));
    EXPECT_EQ(Boxes().Unanswered(), 0u);
    const std::vector<std::string> deletes = m_journal.Of("log-delete");
    ASSERT_EQ(deletes.size(), 1u);
    // Each entry is deleted by its 12-byte time, and 256 × 12 = 3072. So one delete carries 256
    // entries even though all 300 were checked.
    EXPECT_NE(deletes[0].find(" len=3072 "), std::string::npos) << deletes[0];
    // The first 256 in list order went, each by its own time (milliseconds
    // included); a new search shows the rest.
    const std::vector<devsim::LogEntry> left = sim.Logs();
    ASSERT_EQ(left.size(), 44u);
    EXPECT_EQ(std::memcmp(left[0].time, ManyLogs(300)[256].time, 12), 0);
    // The journal was cleared before this delete, so this single search is the dialog searching
    // again by itself afterwards.
    EXPECT_EQ(m_journal.Count("log-search"), 1u);
    EXPECT_EQ(List()->topLevelItemCount(), 44);
    // The check box is left unchecked once the delete has gone through.
    EXPECT_FALSE(Ctrl<QCheckBox>(&dlg, 252)->isChecked());

    // Clearing: asked, then the list follows the empty log.
    Boxes().ExpectText(LangText(870), IDYES);
    // Clearing empties both the simulator's log and the list.
    Press(Ctrl<QPushButton>(&dlg, 291));
    EXPECT_TRUE(sim.Logs().empty());
    EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(LogSearchTest, OperatorsCannotDeleteAndARefusedClearIsShown) {
    devsim::CDeviceSimulator& sim = Device("operator", "op123");
    sim.SetLogs(ManyLogs(3));
    CLogSearchDlg& dlg = Dialog();
    // With an operator account, both buttons are disabled from the start.
    EXPECT_FALSE(Ctrl<QPushButton>(&dlg, 1013)->isEnabled());
    EXPECT_FALSE(Ctrl<QPushButton>(&dlg, 291)->isEnabled());
    Search();
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    // Should a clear reach the device anyway, its refusal shows: the error
    // the clear's own thread took, not what this thread last saw.
    Boxes().ExpectText(LangText(870), IDYES);
    Boxes().Expect(IDOK);
    // Calls the handler directly, past the disabled button. The confirmation box is answered Yes,
    // and the simulator then refuses the clear.
    dlg.OnClear();
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_EQ(Boxes().Boxes().size(), 2u);
    // The second box shows the no-permission text, and neither the list nor the simulator's log
    // changes.
    EXPECT_EQ(Boxes().Boxes()[1].strText, CTextTable::GetInstance()->ErrorText(NET_ERR_NO_PERMISSION));
    EXPECT_EQ(List()->topLevelItemCount(), 3);
    EXPECT_EQ(sim.Logs().size(), 3u);
}

TEST_F(LogSearchTest, ExportsCheckedRowsIntoTheLogSheet) {
    devsim::CDeviceSimulator& sim = Device();
    sim.SetLogs({MakeLog(0, 1, 255, "admin", "127.0.0.1", "start"), MakeLog(1, 2, 0, "admin", "127.0.0.1", "one"),
                 MakeLog(2, 3, 1, "admin", "127.0.0.1", Gbk(QStringLiteral("报警")))});
    CLogSearchDlg& dlg = Dialog();
    Search();
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    auto rowTexts = [&](int row) {
        std::vector<std::string> texts;
        for (int c = 0; c < 6; ++c) texts.push_back(List()->topLevelItem(row)->text(c).toStdString());
        return texts;
    };
    std::vector<std::string> headers;
    for (UINT id = 863; id <= 868; ++id) headers.push_back(LangText(id).toStdString());

    Boxes().ExpectText(LangText(869), IDOK);
    // Exporting with no row checked shows the same message as an empty delete, answered OK.
    Press(Ctrl<QPushButton>(&dlg, 334));

    CheckRows(0, 1);
    CheckRows(2, 3);
    const QString folder = Root() + QStringLiteral("/export");
    QDir().mkpath(folder);
    const struct {
        const char* chosen;
        const char* written;
    } names[] = {{"x.XLS", "x.XLS"}, {"x", "x.xls"}, {"x.xlsx", "x.xlsx.xls"}};
    for (const auto& name : names) {
        // The chosen path comes back padded with spaces. The written path shows that the dialog
        // drops them.
        FileDialogs().Expect(QStringLiteral("  ") + folder + QLatin1Char('/') + QLatin1String(name.chosen) +
                             QStringLiteral(" "));
        Press(Ctrl<QPushButton>(&dlg, 334));
        const std::string path = (folder + QLatin1Char('/') + QLatin1String(name.written)).toStdString();
        const auto grid = xlstest::TextGrid(path, CLogSearchDlg::kSheetName);
        ASSERT_EQ(grid.size(), 3u) << name.written;
        EXPECT_EQ(grid[0], headers);
        EXPECT_EQ(grid[1], rowTexts(0));
        EXPECT_EQ(grid[2], rowTexts(2));
    }
    // The file filter text is compared exactly as the dialog passes it.
    EXPECT_EQ(FileDialogs().Requests().back().strFilter, QStringLiteral("execl file(*.xls)"));
    EXPECT_TRUE(Boxes().Boxes().size() == 1u);  // success stays silent

    // A second export appends; the first rows stay in the backup sheet.
    CheckRows(1, 2);
    FileDialogs().Expect(folder + QStringLiteral("/x.xls"));
    Press(Ctrl<QPushButton>(&dlg, 334));
    const std::string twice = (folder + QStringLiteral("/x.xls")).toStdString();
    const auto grid = xlstest::TextGrid(twice, CLogSearchDlg::kSheetName);
    // No second heading row is written. The three earlier rows stay on top, then rows 0, 1 and 2
    // follow (0 and 2 are still checked): 3 + 3 = 6.
    ASSERT_EQ(grid.size(), 6u);
    EXPECT_EQ(grid[3], rowTexts(0));
    EXPECT_EQ(grid[4], rowTexts(1));
    EXPECT_EQ(grid[5], rowTexts(2));
    // The backup sheet holds the three rows the file had before this export.
    EXPECT_EQ(xlstest::TextGrid(twice, CSpreadSheet::kBackupSheet).size(), 3u);
    EXPECT_EQ(Boxes().Boxes().size(), 1u);

    // A workbook holding a formula, and a folder that cannot take the file:
    // the writer's error shows and the file stays as it was.
    const std::string formula = (folder + QStringLiteral("/formula.xls")).toStdString();
    xlstest::MakeFixture("formula", formula);
    const QByteArray before = ReadFile(QString::fromStdString(formula));
    FileDialogs().Expect(QString::fromStdString(formula));
    Boxes().Expect(IDOK);
    Press(Ctrl<QPushButton>(&dlg, 334));
    ASSERT_EQ(Boxes().Boxes().size(), 2u);
    EXPECT_FALSE(Boxes().Boxes()[1].strText.isEmpty());
    EXPECT_EQ(ReadFile(QString::fromStdString(formula)), before);

    const QString locked = Root() + QStringLiteral("/locked");
    QDir().mkpath(locked);
    // The owner may read and enter this folder but not write to it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // Root writes anywhere: a folder that is not there stands in then.
    const QString target = geteuid() == 0 ? Root() + QStringLiteral("/missing/y.xls") : locked + QStringLiteral("/y.xls");
    FileDialogs().Expect(target);
    Boxes().Expect(IDOK);
    Press(Ctrl<QPushButton>(&dlg, 334));
    ASSERT_EQ(Boxes().Boxes().size(), 3u);
    EXPECT_FALSE(Boxes().Boxes()[2].strText.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
    // Gives the owner the write right on the folder back.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
