// The storage page's disks: the list and the details of the current row
// (moved by mouse or keyboard), attribute writes, and a format that is asked
// first, polled to its end and always stopped.
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "CTextTable.h"
#include "ConfigTest.h"
#include "DeviceTaskProbe.h"
#include "ORV_Net_SDK.h"

using namespace clientkit;
using namespace configtest;

namespace {

// Builds 76-byte disk records with Disk. Byte 0 holds the id and 32 bytes from byte 1 hold the
// serial. Bytes 33 and 34 hold flags, byte 35 the position, and bytes 56 and 64 hold the capacity
// and used space, little-endian. Open gives three such records to the simulator, then each test
// drives the page through its controls and checks what it shows and what the simulator's journal
// recorded. Message boxes are answered in the order they were queued with Boxes().ExpectText.
// RunningFormats reads the SDK's own count of running formats, so every format test can check that
// none is left once its format ends.
std::vector<uint8_t> Disk(uint8_t id, const std::string& serial, uint8_t port, uint64_t total, uint64_t used) {
    auto record = Fixture(76, id);
    record[0] = id;
    PutName(record, 1, 32, serial);
    record[33] = 1;
    record[34] = 1;
    record[35] = port;
    PutU32(record, 36, 0);
    for (int i = 0; i < 8; ++i) {
        record[56 + static_cast<size_t>(i)] = static_cast<uint8_t>(total >> (8 * i));
        record[64 + static_cast<size_t>(i)] = static_cast<uint8_t>(used >> (8 * i));
    }
    return record;
}

// Returns the count of disk formats the SDK still tracks as running; each format test expects 0
// here once its format has ended.
uint32_t RunningFormats() {
    ORV_Net_SDKStatus_t status{};
    ORV_Net_SDKStatusGet(&status);
    return status.dwDiskFormats;
}

// Every format click must be met by a box with exactly this question, queued beforehand together
// with the answer to give.
const QString kFormatQuestion = QStringLiteral("确定格式化该硬盘？硬盘上的数据将全部丢失！");
// Used as disk 3's serial, so the disable write in the keyboard test must carry these exact bytes
// back to the device.
const std::string kOddSerial = std::string("\xFF\xFE", 2) + "SN-C";  // bytes no GBK text has

class StorageTest : public ConfigTest {
protected:
    // Disk 2 has an empty serial, so only disks 1 and 3 become rows; disk 3 sits at position 5.
    // The journal is cleared last, so commands from the login and the page opening don't count in
    // later checks.
    CRemoteConfigPage* Open() {
        Sim().SetDisks({Disk(1, "SN-A", 1, 500107862016ull, 100000000000ull), Disk(2, "", 2, 1, 0),
                        Disk(3, kOddSerial, 5, 2000398934016ull, 0)});
        Login();
        OpenDialog();
        CRemoteConfigPage* page = ShowPage(355);
        ClearJournal();
        return page;
    }
    // Reads the first five columns of a row; a row past the end gives an empty list, because the
    // loop stops at a null item.
    QStringList Row(const CRemoteConfigPage* page, int row) {
        QTreeWidgetItem* item = PageCtrl<QTreeWidget>(page, 267)->topLevelItem(row);
        QStringList out;
        for (int c = 0; item != nullptr && c < 5; ++c) out << item->text(c);
        return out;
    }
};

TEST_F(StorageTest, ListsDisksWithASerialAndDetailsOfTheCurrentRow) {
    CRemoteConfigPage* page = Open();
    auto* list = PageCtrl<QTreeWidget>(page, 267);
    ASSERT_EQ(list->topLevelItemCount(), 2) << "the entry without a serial has no row";
    // Worked example: 500107862016 bytes / 1024^3 = 465.76, shown with one decimal as 465.8 GB.
    EXPECT_EQ(Row(page, 0), QStringList({"1", "SN-A", QStringLiteral("启用"), "1", "465.8 GB"}));
    EXPECT_EQ(Row(page, 1)[3], "1") << "position 5 is the first bay";
    // 2000398934016 / 1024^3 = 1863.01, so disk 3 shows 1863.0 GB.
    EXPECT_EQ(Row(page, 1)[4], "1863.0 GB");
    // Free space is capacity less used space.
    ExpectShown(page, {{1039, "1"}, {1041, "SN-A"}, {1042, "1"}, {1046, QStringLiteral("正常")},
                       {1043, "465.8 GB"}, {1044, "93.1 GB"}, {1045, "372.6 GB"}, {1033, QStringLiteral("启用")},
                       {1034, QStringLiteral("可读写")}});
}

TEST_F(StorageTest, TheKeyboardMovesTheDiskTheDetailsAndWritesActOn) {
    CRemoteConfigPage* page = Open();
    auto* list = PageCtrl<QTreeWidget>(page, 267);
    // The key reaches the list only if it has focus; the press then moves the current row from
    // disk 1 to disk 3.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    // The details are filled by a device task, so they are checked only after all tasks have
    // finished.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    // Disk 3 has no used space, so its free space equals its 1863.0 GB capacity.
    ExpectShown(page, {{1039, "3"}, {1042, "1"}, {1043, "1863.0 GB"}, {1045, "1863.0 GB"}});
    ASSERT_FALSE(Journal().empty());
    EXPECT_EQ(Journal().back().wCmd, devsim::CMD_DISK_INFO_GET);
    // The query for the new row's details goes out with the disk id as its channel.
    EXPECT_EQ(Journal().back().byChannel, 3);

    // Disabling it writes at once, the serial as the device sent it, and
    // greys what a disabled disk cannot do.
    ClearJournal();
    PickItem(page, 1033, QStringLiteral("禁用"));
    // The expected record holds the disk id and the serial's 32 bytes taken from the same builder.
    // Byte 33 is cleared for disabled and byte 34 stays 1; every other byte, position and sizes
    // included, is zero.
    std::vector<uint8_t> out(76, 0);
    out[0] = 3;
    std::copy_n(Disk(3, kOddSerial, 5, 0, 0).begin() + 1, 32, out.begin() + 1);
    out[33] = 0;
    out[34] = 1;
    ExpectWrites({{devsim::CMD_DISK_INFO_SET, 3, out}});
    // Each of these controls, the format button 1032 among them, must be greyed once the disk is
    // disabled.
    for (int id : {1034, 1036, 1032}) EXPECT_FALSE(PageCtrl(page, id)->isEnabled()) << id;
}

// The format's poll runs at its real period (one second).
TEST_F(StorageTest, AFormatIsAskedPolledAndStoppedAtItsEnd) {
    CRemoteConfigPage* page = Open();
    // No: nothing starts.
    Boxes().ExpectText(kFormatQuestion, IDNO);
    ClickCtrl(page, 1032);
    EXPECT_TRUE(Writes().empty());

    auto* bar = PageCtrl<QProgressBar>(page, 455);
    std::vector<int> shown;
    // Records every value the bar takes, so intermediate values count even if the bar moved on
    // before the test looks. It is connected after the refused click, so only this format's values
    // are seen.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { shown.push_back(v); });
    Boxes().ExpectText(kFormatQuestion, IDYES);
    ClickCtrl(page, 1032);
    // Exactly one start command for one confirmed click.
    EXPECT_EQ(Count(devsim::CMD_DISK_FORMAT_START), 1u);
    EXPECT_EQ(PageCtrl<QPushButton>(page, 1032)->text(), QStringLiteral("停止格式化"));
    // The list stays greyed while the format runs and must be enabled again after the end.
    EXPECT_FALSE(PageCtrl(page, 267)->isEnabled());
    // At one poll a second, five seconds leave room for several progress queries before the page
    // sends its stop.
    ASSERT_TRUE(WaitFor([&] { return Count(devsim::CMD_DISK_FORMAT_STOP) == 1; }, 5000));
    // The page learns of the stop when its task returns.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    // Both intermediate values must have reached the bar before it was reset.
    EXPECT_NE(std::find(shown.begin(), shown.end(), 35), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), 70), shown.end());
    EXPECT_EQ(bar->value(), 0) << "completion resets the bar";
    EXPECT_EQ(PageCtrl<QPushButton>(page, 1032)->text(), QStringLiteral("开始格式化"));
    EXPECT_TRUE(PageCtrl(page, 267)->isEnabled());
    EXPECT_EQ(RunningFormats(), 0u);
}

TEST_F(StorageTest, AFailingProgressQueryEndsTheFormatWithTheErrorBox) {
    CRemoteConfigPage* page = Open();
    // Only the next progress query fails, with RES_OPERATE. The two boxes are answered in the
    // order queued: first the question, then the error text for that code.
    FailNext(devsim::CMD_DISK_FORMAT_PROGRESS, devsim::RES_OPERATE);
    Boxes().ExpectText(kFormatQuestion, IDYES);
    Boxes().ExpectText(CTextTable::GetInstance()->ErrorText(devsim::RES_OPERATE), IDOK);
    ClickCtrl(page, 1032);
    // The failed query alone must lead the page to send its stop.
    ASSERT_TRUE(WaitFor([&] { return Count(devsim::CMD_DISK_FORMAT_STOP) == 1; }, 5000));
    EXPECT_TRUE(WaitFor([&] { return Boxes().Unanswered() == 0; }, 2000));
    EXPECT_EQ(PageCtrl<QPushButton>(page, 1032)->text(), QStringLiteral("开始格式化"));
    // A 300 ms wait, then a check that the failure left exactly one progress query.
    QTest::qWait(300);
    EXPECT_EQ(Count(devsim::CMD_DISK_FORMAT_PROGRESS), 1u) << "no polling after the failure";
    EXPECT_EQ(RunningFormats(), 0u);
}

TEST_F(StorageTest, ClosingTheDialogStopsARunningFormat) {
    // With 10 as the only progress value, the format does not reach its end by itself, so only
    // closing the dialog can stop it.
    Sim().SetFormatProgress({10});
    CRemoteConfigPage* page = Open();
    Boxes().ExpectText(kFormatQuestion, IDYES);
    ClickCtrl(page, 1032);
    // Two progress queries show the poll is running before the dialog is closed.
    ASSERT_TRUE(WaitFor([&] { return Count(devsim::CMD_DISK_FORMAT_PROGRESS) >= 2; }, 5000));
    EXPECT_EQ(RunningFormats(), 1u);
    // Cancel runs before CloseDialog. By the time both return, the stop must have gone out and the
    // simulator must report -1 for the formatting disk.
    Dialog()->OnCancel();
    CloseDialog();
    EXPECT_EQ(Count(devsim::CMD_DISK_FORMAT_STOP), 1u);
    EXPECT_EQ(RunningFormats(), 0u);
    EXPECT_EQ(Sim().FormattingDisk(), -1);
}

}  // namespace
