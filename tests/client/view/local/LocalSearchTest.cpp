// The local record search dialog over temporary folders: which files it
// lists, its device filter, and the hand-over of a file to the local
// playback bar.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <unistd.h>

#include "controls/CCheckComboBox.h"
#include "CLangManager.h"
#include "CheckedFormat.h"
#include "local/CLocalRecSearchDlg.h"
#include "controls/CSkinButton.h"
#include "LocalPlayFixture.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using LocalSearchTest = CLocalPlayTest;

void Sparse(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

QStringList Column(QTreeWidget* list, int c) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
    return out;
}

QStringList FilterItems(CCheckComboBox* filter) {
    QStringList out;
    for (int i = 0; i < filter->count(); ++i) out << filter->itemText(i) + (filter->IsChecked(i) ? "+" : "-");
    return out;
}

TEST_F(LocalSearchTest, ListsRecordingsByDeviceWithTheirSizes) {
    const QString rec = m_data->RecordFilesDir;
    const QString down = m_data->DownloadFilesDir;
    QDir().mkpath(rec);
    QDir().mkpath(down);
    Sparse(rec + "DVR1_CHAN01_TIME20131217090000.H264", 52428800);
    Sparse(rec + "DVR2_CHAN01_big.H264", 5368709120LL);
    Sparse(rec + "clip.H264", 1000);
    Sparse(rec + "dvr1_CHAN02_small.h264", 200000);
    Sparse(rec + "notes.txt", 10);
    QDir().mkpath(rec + "DIR_CHAN01.H264");
    ASSERT_EQ(symlink((rec + "dvr1_CHAN02_small.h264").toUtf8().constData(), (rec + "link_CHAN03.H264").toUtf8().constData()), 0);
    Sparse(down + "NVR9_CHAN04_TIME2013121709000020131217100000.H264", 3 << 20);
    // A download cut short, under its part name, and one that runs (the
    // library's temporary name).
    Sparse(down + "NVR9_CHAN04_TIME2013121711000020131217120000.H264.part", 1 << 20);
    Sparse(down + "NVR9_CHAN04_TIME2013121713000020131217140000.H264.part.0a1b2c3d.part", 1 << 20);

    MakeBar();
    Click(Ctrl<CSkinButton>(m_bar, 230));
    CLocalRecSearchDlg* dlg = m_bar->GetSearchDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(m_data->GetWindow(11), dlg);
    auto* filter = Ctrl<CCheckComboBox>(dlg, 1354);
    auto* list = Ctrl<QTreeWidget>(dlg, 214);
    // Names differing in case are two devices; a name without "_CHAN" is the empty one.
    EXPECT_EQ(FilterItems(filter), QStringList({"DVR1+", "DVR2+", "+", "dvr1+", "link+", LangText(880) + "+"}));
    EXPECT_EQ(filter->GetSummaryText(), LangText(880));

    Click(Ctrl<QPushButton>(dlg, 254));
    EXPECT_EQ(Column(list, 0), QStringList({"DVR1_CHAN01_TIME20131217090000.H264", "DVR2_CHAN01_big.H264", "clip.H264",
                                            "dvr1_CHAN02_small.h264", "link_CHAN03.H264"}));
    EXPECT_EQ(Column(list, 1), QStringList({"50.0 MB", "5.0 GB", "0.1 MB", "0.2 MB", "0.2 MB"}));
    EXPECT_EQ(Column(list, 2)[0], rec + "DVR1_CHAN01_TIME20131217090000.H264");
    // Rows hold their text whole, the first one too (once the view has
    // laid them out).
    list->doItemsLayout();
    for (int i : {0, 1})
        EXPECT_GE(list->visualItemRect(list->topLevelItem(i)).height(), list->fontMetrics().height() + 2) << i;

    filter->SetCheck(0, FALSE);  // DVR1
    filter->SetCheck(2, FALSE);  // the empty name
    EXPECT_EQ(filter->GetSummaryText(), QStringLiteral("DVR2,dvr1,link,"));
    Click(Ctrl<QPushButton>(dlg, 254));
    EXPECT_EQ(Column(list, 0),
              QStringList({"DVR2_CHAN01_big.H264", "dvr1_CHAN02_small.h264", "link_CHAN03.H264"}));
    for (int i : {1, 3, 4}) filter->SetCheck(i, FALSE);
    EXPECT_EQ(filter->GetSummaryText(), LangText(881));

    // The other folder: its names, all checked, and no search yet.
    auto* folder = Ctrl<QComboBox>(dlg, 1353);
    folder->setCurrentIndex(1);
    emit folder->activated(1);
    EXPECT_EQ(FilterItems(filter), QStringList({"NVR9+", LangText(880) + "+"}));
    EXPECT_EQ(list->topLevelItemCount(), 3);
    Click(Ctrl<QPushButton>(dlg, 254));
    const QString incomplete = QStringLiteral("NVR9_CHAN04_TIME2013121711000020131217120000.H264.part");
    EXPECT_EQ(Column(list, 0), QStringList({"NVR9_CHAN04_TIME2013121709000020131217100000.H264",
                                            LangFormat(2724, {incomplete})}));
    EXPECT_EQ(Column(list, 1), QStringList({"3.0 MB", "1.0 MB"}));

    // Closing hides; the list stays.
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(list->topLevelItemCount(), 2);
}

TEST_F(LocalSearchTest, ADoubleClickPlaysInTheSelectedPaneAndHides) {
    // A name in GBK, not UTF-8: listed, and played by its bytes.
    const QByteArray gbkName = QByteArray("\xc9\xe3\xcf\xf1\xbb\xfa") + "_CHAN01_TIME20131217090000.H264";
    MakeFile(m_data->RecordFilesDir, gbkName);
    MakeFile(m_data->RecordFilesDir, "DVR1_CHAN01_TIME20131217090000.H264");
    MakeBar();
    Select(6);
    Click(Ctrl<CSkinButton>(m_bar, 230));
    CLocalRecSearchDlg* dlg = m_bar->GetSearchDlg();
    auto* list = Ctrl<QTreeWidget>(dlg, 214);
    Click(Ctrl<QPushButton>(dlg, 254));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_FALSE(Ctrl<QPushButton>(dlg, 210)->isEnabled());

    // Bytes sort: "DVR1..." before the GBK name.
    QTreeWidgetItem* row = list->topLevelItem(1);
    list->setCurrentItem(row);
    EXPECT_TRUE(Ctrl<QPushButton>(dlg, 210)->isEnabled());
    const QRect rc = list->visualItemRect(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rc.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rc.center());
    EXPECT_FALSE(dlg->isVisible());
    const LocalPlayRecord& record = Record(6);
    ASSERT_NE(record.hRecPlay, 0u);
    EXPECT_EQ(QByteArray::fromStdString(record.szFile), QFile::encodeName(m_data->RecordFilesDir) + gbkName);
    EXPECT_TRUE(ShowsColour(6, 0x36D99C));

    // Shown again: the names are collected anew, the list kept.
    Click(Ctrl<CSkinButton>(m_bar, 230));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(Ctrl<CCheckComboBox>(dlg, 1354)->count(), 3);
}

}  // namespace
