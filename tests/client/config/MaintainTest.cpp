// The maintenance page: what the device is, a firmware upgrade followed to
// its end (polls at their real periods), packages the device refuses as
// the same or an older version, closing during an upgrade, and export and
// import of the configuration file.
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <cstdlib>

#include "CClientData.h"
#include "DeviceTaskProbe.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "ConfigTest.h"
#include "ORV_Net_SDK.h"

using namespace clientkit;
using namespace configtest;

namespace {

// Reads the library's status snapshot and returns its running-upgrade count. The tests expect 0
// after an upgrade finishes, is stopped, is closed with the dialog, or ends with its session.
uint32_t RunningUpgrades() {
    ORV_Net_SDKStatus_t status{};
    ORV_Net_SDKStatusGet(&status);
    return status.dwUpgrades;
}

// A package: the 20-byte header, a 28-byte entry per part, the parts.
QByteArray Package(const std::vector<std::vector<uint8_t>>& parts) {
    // The header is five 32-bit words at offsets 0 to 16: the header's own size (20), three fixed
    // words, and the part count. With two parts, the header and table take 20 + 2 * 28 = 76 bytes
    // before the first part's bytes.
    std::vector<uint8_t> out(20, 0);
    PutU32(out, 0, 20);
    PutU32(out, 4, 0x11111111);
    PutU32(out, 8, 0x22222222);
    PutU32(out, 12, 0x02010306);
    PutU32(out, 16, static_cast<uint32_t>(parts.size()));
    for (const auto& part : parts) {
        // Every entry byte is 0x33 except the size word at offset 4, so only the part sizes differ
        // between packages. A 5000-byte part puts 5000 in its entry's bytes 4 to 7.
        std::vector<uint8_t> entry(28, 0x33);
        PutU32(entry, 4, static_cast<uint32_t>(part.size()));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    // The parts follow the whole table, in their entries' order. Part i starts at 20 + 28 * n plus
    // the sizes of the parts before it.
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()));
}

// ExpectText matches these question texts exactly, so any change to the page's wording must be
// made here too.
const QString kUpgradeQuestion = QStringLiteral("确定进行设备升级？升级成功后设备自动重启！");
const QString kCloseQuestion = QStringLiteral("设备正在升级，关闭窗口将停止升级！是否确认关闭？");

class MaintainTest : public ConfigTest {
protected:
    // Clearing the journal after the page is shown means later counts see only the commands sent
    // after the page's own loading reads.
    CRemoteConfigPage* Open() {
        Login();
        OpenDialog();
        CRemoteConfigPage* page = ShowPage(353);
        ClearJournal();
        return page;
    }
    // Types a package's path and starts it, answering the first question
    // with Yes and a further one (when given) with its answer.
    void StartUpgrade(const CRemoteConfigPage* page, const QByteArray& package, const QString& then = {},
                      int answer = IDYES) {
        // The path is typed with a space on each side, so the upgrade only starts if the page
        // trims the text before opening the file.
        QString path = Home() + "/firmware.img";
        WriteFile(path, package);
        TypeInto(page, 456, " " + path + " ");
        // Both answers are queued before the click. The first box, the upgrade question, gets Yes;
        // a further box, such as a refusal question, gets the given answer. The click on 459 then
        // meets them in that order.
        Boxes().ExpectText(kUpgradeQuestion, IDYES);
        if (!then.isEmpty()) Boxes().ExpectText(then, answer);
        ClickCtrl(page, 459);
    }
};

TEST_F(MaintainTest, ShowsWhatTheDeviceIs) {
    CRemoteConfigPage* page = Open();
    ExpectShown(page, {{277, "ORV-SIM-0001"},
                       {363, "2.1.3 (build 5)"},
                       {371, "2026-11-20"},
                       {364, "1.4.0 (build 7)"},
                       {372, "2026-12-01"},
                       {365, "4"},
                       {366, "1"},
                       {367, "4"},
                       {368, "2"}});
    // Each pair sets capacity byte 32 and gives the model text expected in 454; flags 0x61 expect
    // an empty text. Showing page 546 and then 353 again makes the page reload and read the
    // changed capacity.
    const std::pair<uint8_t, QString> models[] = {
        {0x41, "DVR-1080"}, {0x21, "DVR-720"}, {0x40, "SDI DVR-1080"}, {0x00, "SDI DVR-D1"}, {0x61, ""}};
    for (const auto& [flags, text] : models) {
        SCOPED_TRACE(int(flags));
        auto capacity = Sim().Capacity();
        capacity[32] = flags;
        Sim().SetCapacity(capacity);
        ShowPage(546);
        ShowPage(353);
        ExpectShown(page, {{454, text}});
    }
}

TEST_F(MaintainTest, AnUpgradeSendsThePackageAndEndsWithItsStop) {
    // A progress list of just {100} lets the simulated upgrade report completion at its first
    // poll.
    Sim().SetUpgradeProgress({100});
    CRemoteConfigPage* page = Open();
    std::vector<uint8_t> first = Fixture(5000, 21), second = Fixture(9000, 22);
    StartUpgrade(page, Package({first, second}));
    // While the upgrade runs, 459 is disabled and 379 enabled; the end of the test expects the
    // reverse.
    EXPECT_FALSE(PageCtrl(page, 459)->isEnabled());
    EXPECT_TRUE(PageCtrl(page, 379)->isEnabled());
    auto* status = PageCtrl<QLabel>(page, 457);
    // The 15-second limit leaves room for the polls at their real periods. On a timeout, the
    // failure shows the label's last text.
    ASSERT_TRUE(WaitFor([&] { return status->text() == LangText(842); }, 15000)) << status->text().toStdString();
    std::vector<devsim::UpgradePart> parts = Sim().UpgradeParts();
    ASSERT_EQ(parts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& bytes = i == 0 ? first : second;
        // The simulator's SHA-256 of each received part must match the fixture's, so both parts
        // arrive whole and in table order.
        QByteArray sha = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                                                  QCryptographicHash::Sha256);
        EXPECT_EQ(parts[i].strSha256, sha.toHex().toStdString()) << "part " << i;
    }
    // The stop after the end runs on a device task. Without this wait, the CMD_UPGRADE_STOP count
    // could still read 0.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Count(devsim::CMD_UPGRADE_STOP), 1u) << "the finished upgrade's handle is stopped";
    EXPECT_EQ(RunningUpgrades(), 0u);
    EXPECT_EQ(PageCtrl<QProgressBar>(page, 455)->value(), 0);
    EXPECT_TRUE(PageCtrl(page, 459)->isEnabled());
    EXPECT_FALSE(PageCtrl(page, 379)->isEnabled());
}

TEST_F(MaintainTest, APackageOfTheSameOrAnOlderVersionIsSentAgainWithForceOnYes) {
    CRemoteConfigPage* page = Open();
    // With no end delay, the simulated upgrade never finishes by itself, so an accepted start
    // stays running until the stop button.
    Sim().SetUpgradeEndDelay(std::nullopt);
    const std::pair<uint32_t, QString> refusals[] = {{devsim::RES_UPGRADE_LOWER, LangText(840)},
                                                     {devsim::RES_UPGRADE_SAME, CTextTable::GetInstance()->ErrorText(14)}};
    for (const auto& [code, question] : refusals) {
        SCOPED_TRACE(code);
        Sim().SetUpgradeStartResult(code);
        for (int answer : {IDNO, IDYES}) {
            // Clearing per answer makes the start count cover one round only: No gives one start,
            // without force; Yes adds a second start whose first data byte is 1.
            ClearJournal();
            StartUpgrade(page, Package({Fixture(100, 23)}), question, answer);
            auto starts = Sim().ReceivedCmd(devsim::CMD_UPGRADE_START);
            ASSERT_EQ(starts.size(), answer == IDYES ? 2u : 1u);
            EXPECT_EQ(starts[0].msg.data[0], 0) << "without force first";
            if (answer == IDYES) {
                EXPECT_EQ(starts[1].msg.data[0], 1) << "then with force";
            }
        }
        // The stop button ends it.
        Boxes().ExpectText(QStringLiteral("操作成功！"), IDOK);
        ClickCtrl(page, 379);
        ASSERT_TRUE(clientkit::WaitForDeviceTasks());
        EXPECT_EQ(RunningUpgrades(), 0u);
    }
}

TEST_F(MaintainTest, ClosingDuringAnUpgradeAsksAndStopsIt) {
    CRemoteConfigPage* page = Open();
    Sim().SetUpgradeEndDelay(std::nullopt);
    StartUpgrade(page, Package({Fixture(3000, 24)}));
    ASSERT_EQ(RunningUpgrades(), 1u);
    Dialog()->show();
    Boxes().ExpectText(kCloseQuestion, IDNO);
    // A No leaves the dialog visible and sends no stop; the following Yes hides it and the stop
    // still goes out.
    Dialog()->OnCancel();
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_EQ(Count(devsim::CMD_UPGRADE_STOP), 0u);
    Boxes().ExpectText(kCloseQuestion, IDYES);
    Dialog()->OnCancel();
    EXPECT_FALSE(Dialog()->isVisible());
    // The stop runs on a device task, whatever becomes of the dialog.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Count(devsim::CMD_UPGRADE_STOP), 1u);
    EXPECT_EQ(RunningUpgrades(), 0u);
}

TEST_F(MaintainTest, AnUpgradeWhoseSessionEndsIsNotPolledForever) {
    CRemoteConfigPage* page = Open();
    Sim().SetUpgradeEndDelay(std::nullopt);
    StartUpgrade(page, Package({Fixture(3000, 26)}));
    ASSERT_EQ(RunningUpgrades(), 1u);
    // The session ends (the library stops the upgrade with it).
    clientkit::LogoutNow(m_data, 0, FALSE, TRUE);
    auto* status = PageCtrl<QLabel>(page, 457);
    // The label must reach language text 845 within 5 seconds, which shows that polling ends with
    // the session.
    ASSERT_TRUE(WaitFor([&] { return status->text() == LangText(845); }, 5000)) << status->text().toStdString();
    EXPECT_EQ(RunningUpgrades(), 0u);
    EXPECT_FALSE(PageCtrl(page, 379)->isEnabled());
}

TEST_F(MaintainTest, ExportWritesTheDevicesFileAsDatForItsOwnerOnly) {
    CRemoteConfigPage* page = Open();
    struct Case {
        const char* chosen;
        const char* written;
    };
    // A name without an extension gets ".dat" appended. A name already ending in ".DAT" is kept as
    // chosen, so the extension check ignores case.
    for (const Case& c : {Case{"/device", "/device.dat"}, Case{"/Saved.DAT", "/Saved.DAT"}}) {
        SCOPED_TRACE(c.chosen);
        FileDialogs().Expect(Home() + QString::fromLatin1(c.chosen));
        Boxes().ExpectText(QStringLiteral("操作成功！"), IDOK);
        ClickCtrl(page, 334);
        QString written = Home() + QString::fromLatin1(c.written);
        QString expected = Root() + "/expected.dat";
        auto file = Sim().ConfigFile();
        WriteFile(expected, QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())));
        // cmp -s exits with 0 only for identical files, so system returns 0 only on a
        // byte-for-byte match. Both paths are single-quoted for the shell.
        std::string cmp = "cmp -s '" + QFile::encodeName(expected).toStdString() + "' '" +
                          QFile::encodeName(written).toStdString() + "'";
        EXPECT_EQ(std::system(cmp.c_str()), 0) << "the export differs from the device's file";
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(written).constData(), &st), 0);
        // The permission bits must be exactly 0600: read and write for the owner, nothing for
        // anyone else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(MaintainTest, ImportAsksFirstAndSendsTheChosenFile) {
    CRemoteConfigPage* page = Open();
    QString path = Home() + "/settings.dat";
    auto bytes = Fixture(6000, 25);
    WriteFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    Boxes().ExpectText(QStringLiteral("确定导入配置？配置导入成功后设备自动重启！"), IDNO);
    ClickCtrl(page, 463);
    // Answering No must stop the import before any file dialog is requested.
    EXPECT_EQ(FileDialogs().Requests().size(), 0u);
    Boxes().ExpectText(QStringLiteral("确定导入配置？配置导入成功后设备自动重启！"), IDYES);
    FileDialogs().Expect(path);
    Boxes().ExpectText(QStringLiteral("操作成功！"), IDOK);
    ClickCtrl(page, 463);
    // After Yes, the file choice and the success box, the simulator must hold exactly the file's
    // 6000 bytes.
    EXPECT_EQ(Sim().LastImportedConfig(), bytes);
}

}  // namespace
