// The record search dialog and the download dialog against simulated
// recorders, in the real main panel: filters, conditions, rows, the
// download button's right, downloads to files, their progress, stops and
// the dialog's end with the record search panel.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QPushButton>
#include <QTreeWidget>
#include <QDateEdit>
#include <QTimeEdit>

#include <cstring>
#include <functional>
#include <iterator>

#include "controls/CAutoWidthComboBox.h"
#include "DeviceTaskProbe.h"
#include "controls/CCheckComboBox.h"
#include "CLangManager.h"
#include "playback/CRecDownloadDlg.h"
#include "playback/CRecSearchDlg.h"
#include "playback/CRecSearchPanel.h"
#include "controls/CCalendarButton.h"
#include "controls/CSkinButton.h"
#include "CTextTable.h"
#include "CheckedFormat.h"
#include "FileSizeLimit.h"
#include "PlayBackFixture.h"
#include "SizeText.h"
#include "SmallDisk.h"
#include "UiProbe.h"

using namespace clientkit;

namespace viewtest {
namespace {

constexpr uint16_t kCmdRecSearch = 0x050B;

// A record file as the device answers it (34 bytes).
std::vector<uint8_t> RecFile(uint8_t channel, uint64_t startUs, uint64_t endUs, uint8_t type, uint64_t size) {
    std::vector<uint8_t> out(34, 0);
    out[0] = channel;
    for (int i = 0; i < 8; ++i) {
        out[5 + i] = static_cast<uint8_t>(startUs >> (8 * i));
        out[13 + i] = static_cast<uint8_t>(endUs >> (8 * i));
        out[26 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    out[21] = type;
    return out;
}

std::vector<uint8_t> Content(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

class RecordsTest : public CPlayBackTest {
protected:
    void SetUp() override {
        CPlayBackTest::SetUp();
        m_data->LanguageType = 0;
        CLangManager::GetInstance()->SelectLanguage(0);
        MakeMainPanel();
    }
    void TearDown() override {
        m_dlg.reset();
        CPlayBackTest::TearDown();
    }
    // The dialog for the device, channel and day, initialised (it searched).
    // bWait: the opening's search (a device task) waited for.
    CRecSearchDlg* OpenDialog(int dev, int channel, int y, int mo, int d, bool bWait = true) {
        SYSTEMTIME day;
        day.wYear = static_cast<WORD>(y);
        day.wMonth = static_cast<WORD>(mo);
        day.wDay = static_cast<WORD>(d);
        m_dlg = std::make_unique<CRecSearchDlg>(m_panel.get());
        m_dlg->SetSearchContext(dev, channel, &day);
        m_dlg->Create();
        if (bWait) {
            EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        }
        return m_dlg.get();
    }
    static uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
        return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
    }
    void CheckAllRows() {
        QTreeWidget* rows = m_dlg->GetResults();
        for (int i = 0; i < rows->topLevelItemCount(); ++i) rows->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    CRecDownloadDlg* Downloads() { return dynamic_cast<CRecDownloadDlg*>(m_data->GetWindow(10)); }
    QString Progress(int row) { return Downloads()->GetList()->topLevelItem(row)->text(1); }

    std::unique_ptr<CRecSearchDlg> m_dlg;
    CJournal m_other;  // outlives the simulators, which call it to their end
};

TEST_F(RecordsTest, OpeningPresetsTheChannelAndTheDayAndSearchesThatDay) {
    CRecSearchDlg* dlg = OpenDialog(0, 2, 2013, 12, 17);
    CCheckComboBox* channels = dlg->GetChannels();
    ASSERT_EQ(channels->count(), 5);
    EXPECT_EQ(channels->itemText(0), QStringLiteral("通道01"));
    EXPECT_EQ(channels->itemText(3), QStringLiteral("通道04"));
    EXPECT_EQ(channels->itemText(4), LangText(880));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(channels->IsChecked(i) != 0, i == 2) << i;
    EXPECT_EQ(channels->GetSummaryText(), QStringLiteral("通道:03,"));
    EXPECT_EQ(QDateTime(dlg->GetStartDate()->date(), dlg->GetStartTime()->time()),
              QDateTime(QDate(2013, 12, 17), QTime(0, 0)));
    EXPECT_EQ(QDateTime(dlg->GetEndDate()->date(), dlg->GetEndTime()->time()),
              QDateTime(QDate(2013, 12, 18), QTime(0, 0)));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("录像查找 [DVR1]"));
    EXPECT_TRUE(dlg->GetDownloadButton()->isEnabled());
    EXPECT_FALSE(dlg->GetTypes()->isEnabled());

    const auto conds = DataOf("record-search");
    ASSERT_EQ(conds.size(), 1u);
    const std::vector<uint8_t>& c = conds[0];
    ASSERT_EQ(c.size(), 50u);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(U32(c, 17), 0u);
    EXPECT_EQ(U32(c, 21), 7u);
    EXPECT_EQ(c[25], 2);
    const std::vector<uint8_t> start{0xDD, 0x07, 12, 17, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> end{0xDD, 0x07, 12, 18, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 26, c.begin() + 38), start);
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 38, c.end()), end);

    // Locked files: no type is asked for, and the types cannot be chosen.
    CAutoWidthComboBox* lock = dlg->GetLock();
    lock->setCurrentIndex(lock->findData(1));
    dlg->OnLockFilterChanged();
    EXPECT_FALSE(dlg->GetTypes()->isEnabled());
    EXPECT_EQ(dlg->GetTypes()->GetSummaryText(), LangText(881));
    dlg->SearchRecords();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    const auto locked = DataOf("record-search");
    ASSERT_EQ(locked.size(), 2u);
    EXPECT_EQ(U32(locked[1], 21), 0u);
    EXPECT_EQ(locked[1][25], 1);
    // Unlocked: every type, chosen freely.
    lock->setCurrentIndex(lock->findData(0));
    dlg->OnLockFilterChanged();
    EXPECT_TRUE(dlg->GetTypes()->isEnabled());
    dlg->GetTypes()->SetCheck(1, FALSE);
    EXPECT_EQ(dlg->GetTypes()->GetSummaryText(), LangText(225) + "," + LangText(227) + ",");
}

TEST_F(RecordsTest, RowsShowChannelTypeTimesAndSizes) {
    const uint64_t t0 = LocalUs(2013, 12, 17, 9);
    const uint64_t t1 = LocalUs(2013, 12, 17, 10);
    m_sim->Sim().SetSearchRecords(kCmdRecSearch, {RecFile(2, t0, t1, 1, 1610612736ull), RecFile(2, t0, t1, 4, 52428800),
                                                  RecFile(2, t0, t1, 3, 10000)});
    CRecSearchDlg* dlg = OpenDialog(0, 2, 2013, 12, 17);
    QTreeWidget* rows = dlg->GetResults();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    const QStringList first{rows->topLevelItem(0)->text(0), rows->topLevelItem(0)->text(1),
                            rows->topLevelItem(0)->text(2), rows->topLevelItem(0)->text(3),
                            rows->topLevelItem(0)->text(4)};
    EXPECT_EQ(first, (QStringList{QStringLiteral("03"), LangText(225), QStringLiteral("2013-12-17 09:00:00"),
                                  QStringLiteral("2013-12-17 10:00:00"), QStringLiteral("1.5 GB")}));
    EXPECT_EQ(rows->topLevelItem(1)->text(1), LangText(227));
    EXPECT_EQ(rows->topLevelItem(1)->text(4), QStringLiteral("50.0 MB"));
    EXPECT_EQ(rows->topLevelItem(2)->text(1), LangText(605));
    EXPECT_EQ(rows->topLevelItem(2)->text(4), QStringLiteral("0.1 MB"));
    EXPECT_EQ(rows->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

TEST_F(RecordsTest, MoreThanSixteenChannelsSearchInGroupsOfSixteen) {
    CSimDevice& big = AddSimulator();
    big.SetCapacity(big.Serial(), 20, big.Firmware());
    CJournal& journal = m_other;
    journal.Attach(big);
    StoreDevice(m_data, 2, big);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 2, FALSE));
    CRecSearchDlg* dlg = OpenDialog(2, 0, 2013, 12, 17);
    ASSERT_EQ(dlg->GetChannels()->count(), 21);
    dlg->GetChannels()->SetCheck(dlg->GetChannels()->SelectAllIndex(), TRUE);
    EXPECT_EQ(dlg->GetChannels()->GetSummaryText(), LangText(880));
    journal.Clear();
    dlg->SearchRecords();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    const auto lines = journal.Of("record-search");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::vector<uint8_t>> conds;
    for (const std::string& line : lines) {
        const std::string hex = CJournal::DataOf(line);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        conds.push_back(bytes);
    }
    ASSERT_EQ(conds[0].size(), 50u);
    EXPECT_EQ(conds[0][0], 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(conds[0][1 + i], i);
    EXPECT_EQ(conds[1][0], 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(conds[1][1 + i], 16 + i);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(conds[1][1 + i], 0);
}

TEST_F(RecordsTest, AnOperatorSearchesButCannotDownload) {
    CSimDevice& other = AddSimulator();
    StoreDevice(m_data, 4, other, "operator", "op123");
    ASSERT_TRUE(clientkit::LoginNow(m_data, 4, FALSE));
    CRecSearchDlg* dlg = OpenDialog(4, 0, 2013, 12, 17);
    EXPECT_FALSE(dlg->GetDownloadButton()->isEnabled());
    EXPECT_EQ(other.Sim().ReceivedCmd(kCmdRecSearch).size(), 1u);
}

TEST_F(RecordsTest, CheckedRowsBecomeFilesIdenticalToTheDevicesBytes) {
    devsim::DownloadScript script;
    script.content = Content(300 * 1024, 7);
    script.dwChunkGapMs = 5;
    m_sim->Sim().SetDownloadScript(script);
    m_sim->Sim().SetRecordings(0, {{LocalUs(2013, 12, 17, 9), LocalUs(2013, 12, 17, 10), 2},
                                   {LocalUs(2013, 12, 17, 11), LocalUs(2013, 12, 17, 12), 1},
                                   {LocalUs(2013, 12, 17, 14), LocalUs(2013, 12, 17, 15), 4}});
    // The records give sizes from the channel's encoded loop: encoded now,
    // not within the search's wait for its answer.
    ASSERT_TRUE(m_sim->Sim().StreamClip(0, 1));
    // The search panel's search button opens the dialog on the selected
    // channel and the calendar's day; its download button ends it with the
    // checked rows as downloads, and the panel shows the download dialog.
    SelectChannel(0, 0);
    Search()->GetCalendar()->SetDate(2013, 12, 17);
    ORV_Net_RecFile_t firstRecord{};
    ExpectModal(CRecSearchDlg::IDD, [&](CLangDialog* d) {
        m_dlg.reset();
        auto* dlg = dynamic_cast<CRecSearchDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        // The opening's search runs on a device task.
        ASSERT_TRUE(clientkit::WaitForDeviceTasks());
        QTreeWidget* rows = dlg->GetResults();
        ASSERT_EQ(rows->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) rows->topLevelItem(i)->setCheckState(0, Qt::Checked);
        firstRecord = CRecSearchDlg::RowRecord(rows->topLevelItem(0)->data(0, Qt::UserRole).toByteArray());
        Click(dlg->GetDownloadButton());
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    });
    Click(Ctrl<CSkinButton>(Search(), CRecSearchPanel::IDC_SEARCH));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    CRecDownloadDlg* downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    EXPECT_TRUE(downloads->isVisible());
    QTreeWidget* list = downloads->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const QString first = QDir(m_data->DownloadFilesDir).filePath(QStringLiteral("DVR1_CHAN01_TIME2013121709000020131217100000.H264"));
    EXPECT_EQ(QDir::cleanPath(list->topLevelItem(0)->text(2)), QDir::cleanPath(first));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("01"));
    EXPECT_TRUE(downloads->IsAnyDownloadActive());
    EXPECT_TRUE(downloads->IsDeviceDownloading(0));

    // A second download into a file a running one writes adds no row.
    EXPECT_FALSE(downloads->StartDownload(0, &firstRecord));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(list->topLevelItemCount(), 3);

    ASSERT_TRUE(WaitFor([&] {
        downloads->OnTimer();
        for (int i = 0; i < 3; ++i)
            if (Progress(i) != LangText(250)) return false;
        return true;
    }, 20000)) << Progress(0).toStdString() << " " << Progress(1).toStdString() << " " << Progress(2).toStdString();
    EXPECT_FALSE(downloads->IsAnyDownloadActive());
    // Ended downloads are closed on device tasks.
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Status().dwDownloads, 0u);
    const QByteArray expected(reinterpret_cast<const char*>(script.content.data()), static_cast<int>(script.content.size()));
    const QString reference = Root() + QStringLiteral("/reference.bin");
    WriteFile(reference, expected);
    for (int i = 0; i < 3; ++i) {
        const QString path = list->topLevelItem(i)->text(2);
        EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {reference, path}), 0) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(CRecDownloadDlg::PartPath(path))) << "a whole download takes its final name";
    }
    // Clear history: nothing runs, so everything goes.
    downloads->OnClearHistory();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(downloads->GetClearButton()->isEnabled());
}

// Checked rows that the device refuses, or whose file a running download
// writes, start nothing: one box after the batch says how many and why,
// and the list shows the one that started. A click where no row is leaves
// the stop button nothing to act on.
TEST_F(RecordsTest, RefusedDownloadsAreNamedInOneBoxAfterTheBatch) {
    const uint64_t nine = LocalUs(2013, 12, 17, 9), ten = LocalUs(2013, 12, 17, 10);
    const uint64_t eleven = LocalUs(2013, 12, 17, 11), twelve = LocalUs(2013, 12, 17, 12);
    m_sim->Sim().SetSearchRecords(kCmdRecSearch, {RecFile(0, eleven, twelve, 2, 100000),
                                                  RecFile(0, nine, ten, 2, 100000), RecFile(0, nine, ten, 2, 100000)});
    devsim::DownloadScript script;
    script.content = Content(100000, 5);
    script.stallAfter = 7000;  // the started one keeps running
    m_sim->Sim().SetDownloadScript(script);
    devsim::CommandScript refused;
    refused.wCmd = devsim::CMD_REC_DOWNLOAD_START;
    refused.result = 9;
    refused.iTimes = 1;
    m_sim->Sim().AddScript(refused);
    CRecSearchDlg* dlg = OpenDialog(0, 0, 2013, 12, 17);
    ASSERT_EQ(dlg->GetResults()->topLevelItemCount(), 3);
    CheckAllRows();
    Boxes().Expect(IDOK);
    dlg->GetDownloadButton()->click();  // made, not shown: no mouse reaches it
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    // The second download into one file is refused at once, also while
    // the first waits for the device's answer; the device's refusal comes
    // later and its row says it.
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].strText, LangFormat(2603, {1, 3}) + "\n(1) " + LangText(2604));
    CRecDownloadDlg* downloads = Downloads();
    ASSERT_NE(downloads, nullptr);
    QTreeWidget* list = downloads->GetList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(list->topLevelItem(0)->text(2).endsWith("_TIME2013121711000020131217120000.H264"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), LangText(251));
    EXPECT_EQ(list->topLevelItem(0)->toolTip(1), CTextTable::GetInstance()->ErrorText(9));
    EXPECT_TRUE(list->topLevelItem(1)->text(2).endsWith("_TIME2013121709000020131217100000.H264"));
    downloads->OnClearHistory();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_TRUE(list->topLevelItem(0)->text(2).endsWith("_TIME2013121709000020131217100000.H264"));

    downloads->show();
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(downloads->GetStopButton()->isEnabled());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 5));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_FALSE(downloads->GetStopButton()->isEnabled());
    EXPECT_EQ(list->currentItem(), nullptr);
    Click(downloads->GetStopButton());
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_TRUE(downloads->IsAnyDownloadActive()) << "nothing was stopped";
}

TEST_F(RecordsTest, ProgressStopsByDeviceClearHistoryAndTheEndWithTheSearchPanel) {
    // Every download stalls at 7 %.
    devsim::DownloadScript script;
    script.content = Content(100000, 3);
    script.stallAfter = 7000;
    CSimDevice& three = AddSimulator();
    three.Sim().SetDownloadScript(script);
    CSimDevice& five = AddSimulator();
    five.Sim().SetDownloadScript(script);
    StoreDevice(m_data, 3, three);
    StoreDevice(m_data, 5, five);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 3, FALSE));
    ASSERT_TRUE(clientkit::LoginNow(m_data, 5, FALSE));
    CRecDownloadDlg* downloads = CRecDownloadDlg::Ensure();
    ASSERT_EQ(m_data->GetWindow(10), downloads);
    const auto rec = [&](int hour) {
        ORV_Net_RecFile_t r{};
        const std::vector<uint8_t> bytes = RecFile(0, LocalUs(2013, 12, 17, hour), LocalUs(2013, 12, 17, hour + 1), 2, 100000);
        std::memcpy(&r, bytes.data(), sizeof(r));
        return r;
    };
    const ORV_Net_RecFile_t a = rec(9), b = rec(10), c = rec(11);
    ASSERT_TRUE(downloads->StartDownload(3, &a));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(downloads->StartDownload(3, &b));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(downloads->StartDownload(5, &c));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    // Hidden, the dialog keeps following its downloads.
    downloads->hide();
    ASSERT_TRUE(WaitFor([&] { return Progress(0) == QStringLiteral("07%") && Progress(2) == QStringLiteral("07%"); }, 8000))
        << Progress(0).toStdString();

    EXPECT_TRUE(downloads->IsDeviceDownloading(3));
    downloads->StopDeviceDownloads(3);
    // The stops run on device tasks; the rows say "stopped" at once.
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Progress(0), LangText(252));
    EXPECT_EQ(Progress(1), LangText(252));
    EXPECT_FALSE(downloads->IsDeviceDownloading(3));
    EXPECT_TRUE(downloads->IsAnyDownloadActive());
    EXPECT_EQ(Status().dwDownloads, 1u);
    downloads->OnClearHistory();
    ASSERT_EQ(downloads->GetList()->topLevelItemCount(), 1);
    EXPECT_EQ(Progress(0), QStringLiteral("07%"));
    EXPECT_TRUE(downloads->GetClearButton()->isEnabled());

    // A second running download, then the panel's end takes the dialog and
    // both downloads with it.
    ASSERT_TRUE(downloads->StartDownload(5, &b));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Status().dwDownloads, 2u);
    m_panel.reset();
    EXPECT_EQ(m_data->GetWindow(10), nullptr);
    // The end's stops run on device tasks.
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Status().dwDownloads, 0u);
    EXPECT_TRUE(WaitFor([&] { return five.Sim().ReceivedCmd(0x0515).size() == 2; }));
}

// A download cut short (stopped, its device lost, the client ended) keeps
// its part name ("<name>.part") and never takes the final one, which only a
// whole download takes; its row names the part file as incomplete.
TEST_F(RecordsTest, ADownloadCutShortKeepsItsPartNameAndIsShownIncomplete) {
    devsim::DownloadScript script;
    script.content = Content(100000, 8);
    script.stallAfter = 30000;
    m_sim->Sim().SetDownloadScript(script);
    CSimDevice& lost = AddSimulator();
    lost.Sim().SetDownloadScript(script);
    StoreDevice(m_data, 4, lost);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 4, FALSE));
    CRecDownloadDlg* downloads = CRecDownloadDlg::Ensure();
    const auto rec = [&](int hour) {
        ORV_Net_RecFile_t r{};
        const std::vector<uint8_t> bytes =
            RecFile(0, LocalUs(2013, 12, 17, hour), LocalUs(2013, 12, 17, hour + 1), 2, 100000);
        std::memcpy(&r, bytes.data(), sizeof(r));
        return r;
    };
    struct Case {
        const char* what;
        int dev;
        int hour;
        std::function<void(int row)> cut;
        bool bRowStays;
        UINT outcome;
    } cases[] = {
        {"stopped by the user", 0, 9,
         [&](int row) {
             downloads->GetList()->setCurrentItem(downloads->GetList()->topLevelItem(row));
             downloads->OnStopSelected();
         },
         true, 252},
        {"its device lost", 4, 11,
         [&](int row) {
             lost.Stop();
             ASSERT_TRUE(WaitFor([&] {
                 downloads->OnTimer();
                 return downloads->RowDownload(row) == 0;
             }, 20000));
         },
         true, 2704},
        {"the client ended", 0, 13, [&](int) { m_panel.reset(); }, false, 0},
    };
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.what);
        const ORV_Net_RecFile_t r = rec(c.hour);
        const QString path = CRecDownloadDlg::DownloadPath(c.dev, r);
        const QString part = CRecDownloadDlg::PartPath(path);
        ASSERT_TRUE(downloads->StartDownload(c.dev, &r));
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        ASSERT_TRUE(WaitFor([&] {
            downloads->OnTimer();
            return Progress(row) == QStringLiteral("30%");
        }, 8000)) << Progress(row).toStdString();
        c.cut(row);
        // What a stop left is moved once the stop has returned.
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(QFileInfo(part).size(), 30000);
        if (c.bRowStays) {
            const QTreeWidgetItem* item = downloads->GetList()->topLevelItem(row);
            EXPECT_EQ(item->text(2), LangFormat(2724, {part}));
            EXPECT_EQ(item->text(1), LangText(c.outcome));
        }
    }
}

// One part name per download, and each row names the file it owns: while
// a download runs, its file is the one temporary file beside the final
// name ("<name>.<8 hex>.part"); cut short, it keeps a part file of its own
// that its row names. The same record downloaded again and failing keeps
// another part file, never the first one's; once more and whole, it takes
// the final name and both part files stay as their rows say.
TEST_F(RecordsTest, EveryDownloadOwnsThePartFileItsRowNames) {
    devsim::DownloadScript script;
    script.content = Content(100000, 9);
    script.stallAfter = 30000;
    m_sim->Sim().SetDownloadScript(script);
    CRecDownloadDlg* downloads = CRecDownloadDlg::Ensure();
    ORV_Net_RecFile_t r{};
    const std::vector<uint8_t> bytes = RecFile(0, LocalUs(2013, 12, 17, 9), LocalUs(2013, 12, 17, 10), 2, 100000);
    std::memcpy(&r, bytes.data(), sizeof(r));
    const QString path = CRecDownloadDlg::DownloadPath(0, r);
    const QDir folder = QFileInfo(path).dir();
    const auto files = [&] { return folder.entryList(QDir::Files, QDir::Name); };
    // The file of the folder that the row names as incomplete; empty when
    // it names none.
    const auto named = [&](int row) {
        const QString text = downloads->GetList()->topLevelItem(row)->text(2);
        for (const QString& file : files())
            if (text == LangFormat(2724, {folder.filePath(file)})) return folder.filePath(file).toStdString();
        return std::string();
    };
    const auto size = [](const std::string& file) { return QFileInfo(QString::fromStdString(file)).size(); };
    // The start's answer first; the end's stop, and what it left moved, after.
    const auto ended = [&](int row) {
        return clientkit::WaitForDeviceTasks() && WaitFor([&] {
            downloads->OnTimer();
            return downloads->RowDownload(row) == 0;
        }, 20000) && clientkit::WaitForDeviceTasks();
    };

    ASSERT_TRUE(downloads->StartDownload(0, &r));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(WaitFor([&] {
        downloads->OnTimer();
        return Progress(0) == QStringLiteral("30%");
    }, 8000)) << Progress(0).toStdString();
    const QStringList running = files();
    ASSERT_EQ(running.size(), 1) << running.join(' ').toStdString();
    const QRegularExpression temporary(
        QStringLiteral("^%1\\.[0-9a-f]{8}\\.part$").arg(QRegularExpression::escape(QFileInfo(path).fileName())));
    EXPECT_TRUE(temporary.match(running[0]).hasMatch()) << running[0].toStdString();
    downloads->GetList()->setCurrentItem(downloads->GetList()->topLevelItem(0));
    downloads->OnStopSelected();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    const std::string first = named(0);
    ASSERT_FALSE(first.empty()) << downloads->GetList()->topLevelItem(0)->text(2).toStdString();
    EXPECT_TRUE(first.ends_with(".H264.part")) << "the local search lists it as incomplete";
    EXPECT_EQ(size(first), 30000);
    EXPECT_FALSE(QFileInfo::exists(path));

    script.stallAfter.reset();
    script.resetAfter = 20000;
    m_sim->Sim().SetDownloadScript(script);
    ASSERT_TRUE(downloads->StartDownload(0, &r));
    ASSERT_TRUE(ended(1));
    EXPECT_EQ(Progress(1), LangText(2704));
    const std::string second = named(1);
    EXPECT_FALSE(second.empty()) << downloads->GetList()->topLevelItem(1)->text(2).toStdString();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.ends_with(".H264.part")) << second;
    EXPECT_EQ(size(second), 20000);
    EXPECT_EQ(named(0), first);
    EXPECT_EQ(size(first), 30000);

    script.resetAfter.reset();
    m_sim->Sim().SetDownloadScript(script);
    ASSERT_TRUE(downloads->StartDownload(0, &r));
    ASSERT_TRUE(ended(2));
    EXPECT_EQ(Progress(2), LangText(250));
    EXPECT_EQ(downloads->GetList()->topLevelItem(2)->text(2).toStdString(), path.toStdString());
    EXPECT_EQ(QFileInfo(path).size(), 100000);
    EXPECT_EQ(named(0), first);
    EXPECT_EQ(size(first), 30000);
    EXPECT_EQ(named(1), second);
    EXPECT_EQ(size(second), 20000);
    EXPECT_EQ(files().size(), 3) << files().join(' ').toStdString();
}

// A search that fails is said once, with its reason, and the rows the
// other searches found stay: a 20-channel device whose second search (of
// channels 17 to 20) is answered with no whole record, then the same
// device gone, where both searches fail alike.
TEST_F(RecordsTest, FailedSearchesAreSaidOnceAndKeepWhatTheOthersFound) {
    CSimDevice& big = AddSimulator();
    big.SetCapacity(big.Serial(), 20, big.Firmware());
    StoreDevice(m_data, 2, big);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 2, FALSE));
    const uint64_t nine = LocalUs(2013, 12, 17, 9), ten = LocalUs(2013, 12, 17, 10);
    big.Sim().SetSearchRecords(kCmdRecSearch, {RecFile(0, nine, ten, 2, 100000), RecFile(17, nine, ten, 2, 100000)});
    CRecSearchDlg* dlg = OpenDialog(2, 0, 2013, 12, 17);
    ASSERT_EQ(dlg->GetResults()->topLevelItemCount(), 1);
    // Channels 1 to 16 are answered, 17 to 20 get no whole record.
    dlg->GetChannels()->SetCheck(dlg->GetChannels()->SelectAllIndex(), TRUE);
    devsim::CommandScript answered;
    answered.wCmd = kCmdRecSearch;
    answered.iTimes = 1;
    devsim::CommandScript broken = answered;
    devsim::SimMessage part;
    part.SetCmd(kCmdRecSearch + 1);
    part.data = std::vector<uint8_t>(35, 2);
    part.wDataLen = 36;
    part.byFlag = 1;
    broken.packets = std::vector<devsim::SimMessage>{part};
    big.Sim().AddScript(answered);
    big.Sim().AddScript(broken);
    Boxes().ExpectText(LangFormat(2701, {CTextTable::GetInstance()->ErrorText(NET_ERR_PACKET_SIZE)}), IDOK);
    dlg->show();
    dlg->SearchRecords();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Boxes().Boxes().size(), 1u);
    ASSERT_EQ(dlg->GetResults()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->GetResults()->topLevelItem(0)->text(0), QStringLiteral("01"));

    // The device gone: the box of the search the dialog makes while it
    // opens comes over the dialog, which shows before the answer,
    big.Stop();
    m_dlg.reset();
    dlg = OpenDialog(2, 0, 2013, 12, 17, false);
    EXPECT_EQ(Boxes().Boxes().size(), 1u);
    Boxes().Expect(IDOK);
    dlg->show();
    ASSERT_TRUE(WaitFor([&] { return Boxes().Boxes().size() == 2; }));
    // Nothing listens on the device's port any more.
    const QString gone = LangFormat(2701, {CTextTable::GetInstance()->ErrorText(NET_ERR_SOCKET_OPTION)});
    EXPECT_EQ(Boxes().Boxes()[1].strText, gone);
    EXPECT_EQ(dlg->GetResults()->topLevelItemCount(), 0);
    // and two searches that fail alike say it once.
    dlg->GetChannels()->SetCheck(dlg->GetChannels()->SelectAllIndex(), TRUE);
    Boxes().ExpectText(gone, IDOK);
    dlg->SearchRecords();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Boxes().Boxes().size(), 3u);
}

// Downloads that end without the client stopping them come to a final row
// that says why: a file that may not grow (a file size limit), a
// connection the device resets, and a download whose handle the library
// forgot (it ended it with its session; the progress read fails with 162).
TEST_F(RecordsTest, DownloadsThatEndByThemselvesSayWhyAndRunNoMore) {
    CRecDownloadDlg* downloads = CRecDownloadDlg::Ensure();
    const auto rec = [&](int hour) {
        ORV_Net_RecFile_t r{};
        const std::vector<uint8_t> bytes =
            RecFile(0, LocalUs(2013, 12, 17, hour), LocalUs(2013, 12, 17, hour + 1), 2, 300 * 1024);
        std::memcpy(&r, bytes.data(), sizeof(r));
        return r;
    };
    const auto ended = [&](int row) {
        return WaitFor([&] {
            downloads->OnTimer();
            return downloads->RowDownload(row) == 0;
        }, 20000);
    };
    devsim::DownloadScript script;
    script.content = Content(300 * 1024, 4);
    m_sim->Sim().SetDownloadScript(script);
    {
        CFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Ok());
        const ORV_Net_RecFile_t r = rec(9);
        ASSERT_TRUE(downloads->StartDownload(0, &r));
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        ASSERT_TRUE(ended(0));
    }
    EXPECT_EQ(Progress(0), LangText(2703));

    script.resetAfter = 50000;
    m_sim->Sim().SetDownloadScript(script);
    const ORV_Net_RecFile_t reset = rec(11);
    ASSERT_TRUE(downloads->StartDownload(0, &reset));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(ended(1));
    EXPECT_EQ(Progress(1), LangText(2704));

    script.resetAfter.reset();
    script.stallAfter = 30000;
    m_sim->Sim().SetDownloadScript(script);
    const ORV_Net_RecFile_t forgotten = rec(13);
    ASSERT_TRUE(downloads->StartDownload(0, &forgotten));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(WaitFor([&] { return Progress(2) == QStringLiteral("09%"); }, 8000)) << Progress(2).toStdString();
    ASSERT_TRUE(ORV_Net_RecDownloadStop(downloads->RowDownload(2)));
    ASSERT_TRUE(ended(2));
    EXPECT_EQ(Progress(2), LangText(2705));
    EXPECT_FALSE(downloads->IsAnyDownloadActive());
    // Ended downloads are closed on device tasks.
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Status().dwDownloads, 0u);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(downloads->GetList()->topLevelItem(row)->toolTip(1).isEmpty()) << row;
}

// A download onto a full disk (a small file system of its own, where the
// test may mount one: inside scripts/netns) says so in its row, with the
// figures in the row's tooltip.
TEST_F(RecordsTest, ADownloadOntoAFullDiskSaysSo) {
    const QString small = Root() + QStringLiteral("/small");
    CSmallDisk disk(small, 256 * 1024);
    if (!disk.Ok()) GTEST_SKIP() << CSmallDisk::kSkipReason;
    m_data->DownloadFilesDir = small + QStringLiteral("/");
    constexpr uint64_t kSize = 1024 * 1024;
    devsim::DownloadScript script;
    script.content = Content(kSize, 6);
    m_sim->Sim().SetDownloadScript(script);
    CRecDownloadDlg* downloads = CRecDownloadDlg::Ensure();
    ORV_Net_RecFile_t r{};
    const std::vector<uint8_t> bytes = RecFile(0, LocalUs(2013, 12, 17, 9), LocalUs(2013, 12, 17, 10), 2, kSize);
    std::memcpy(&r, bytes.data(), sizeof(r));
    ASSERT_TRUE(downloads->StartDownload(0, &r));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(WaitFor([&] {
        downloads->OnTimer();
        return downloads->RowDownload(0) == 0;
    }, 20000));
    EXPECT_EQ(Progress(0), LangText(2702));
    const QString detail = downloads->GetList()->topLevelItem(0)->toolTip(1);
    // The free space is what the disk had when the row ended.
    QString pattern = QRegularExpression::escape(LangFormat(2706, {small, QStringLiteral("@free@"), SizeText(kSize)}));
    pattern.replace(QRegularExpression::escape(QStringLiteral("@free@")), QStringLiteral("\\d+\\.\\d [MG]B"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(detail).hasMatch())
        << detail.toStdString();
    downloads->OnClearHistory();
}

}  // namespace
}  // namespace viewtest
