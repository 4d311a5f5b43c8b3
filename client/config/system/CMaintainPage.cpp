/*
 * Runs the maintenance page: a read-only capability panel, the auto-maintenance block, a firmware
 * upgrade with progress polling, power and factory-reset commands, and config file export and
 * import. Load reads the capability record through a worker call, then the maintenance block.
 * StartUpgrade begins an upgrade and m_hUpgrade holds its handle. The timer polls it once per tick
 * through PollUpgrade. EndUpgrade and OnUpgradeStop each clear the handle before stopping it on
 * the device. Shutdown ends a running upgrade, and CanClose asks before leaving one.
 */
#include "CMaintainPage.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "CBlockBinding.h"
#include "CDeviceTask.h"
#include "CFileDialogs.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CTextTable.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "ScaledTimer.h"
#include "controls/CAutoWidthComboBox.h"

namespace {
// The capacity record.
constexpr size_t kCapSize = 74, kSerial = 0, kSerialSize = 32, kModel = 32, kFirmware = 37, kFirmwareDate = 41,
                 kApp = 45, kAppDate = 49, kCounts = 53;
// The maintenance block.
constexpr size_t kMode = 0, kDay = 4, kHour = 5;
// Progress is polled every second while the file is sent and every three seconds once the device
// is writing. Both intervals go through ScaledInterval.
constexpr uint32_t kPollMs = 1000, kFlashPollMs = 3000;
// Progress states of an upgrade.
constexpr uint32_t kDone = 1, kSending = 2, kWriting = 3, kStopped = 4, kFailed = 5;
// Library errors that mean the handle or the session is gone.
constexpr uint32_t kNotLoggedIn = 161, kBadHandle = 162;
// Start errors that are offered as a confirm-and-retry with force set to 1 instead of being shown
// as errors.
constexpr uint32_t kSameVersion = 14, kOlderVersion = 15;

QString Trimmed(const QString& path) { return path.trimmed(); }
}  // namespace

// The top three bits pick the size class (0 D1, 1 720, 2 1080) and any higher class gives an empty
// text. Bit 0 picks the prefix, so 0x41 gives class 2 with bit 0 set: "DVR-1080".
QString CMaintainPage::ModelText(uint8_t byFlags) {
    const char* sizes[] = {"D1", "720", "1080"};
    unsigned cls = byFlags >> 5;
    if (cls > 2) return {};
    return QString::fromLatin1((byFlags & 1) != 0 ? "DVR-" : "SDI DVR-") + QLatin1String(sizes[cls]);
}

// Each byte is one part, high to low: 0x01020304 gives "1.2.3 (build 4)".
QString CMaintainPage::VersionText(uint32_t dwVersion) {
    return QString::asprintf("%u.%u.%u (build %u)", dwVersion >> 24, (dwVersion >> 16) & 0xFF, (dwVersion >> 8) & 0xFF,
                             dwVersion & 0xFF);
}

// The year sits in the upper 16 bits, then a month byte and a day byte.
QString CMaintainPage::DateText(uint32_t dwDate) {
    return QString::asprintf("%04u-%02u-%02u", dwDate >> 16, (dwDate >> 8) & 0xFF, dwDate & 0xFF);
}

CMaintainPage::CMaintainPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    const int labelIds[] = {263, 427, 429, 437, 430, 438, 431, 432, 433, 434};
    const int infoIds[] = {454, 277, 363, 371, 364, 372, 365, 366, 367, 368};
    const QString labels[] = {QStringLiteral("设备型号："),   QStringLiteral("序列号："),     QStringLiteral("固件版本："),
                              QStringLiteral("固件发布日期："), QStringLiteral("应用版本："),   QStringLiteral("应用发布日期："),
                              QStringLiteral("视频输入数："), QStringLiteral("音频输入数："), QStringLiteral("报警输入数："),
                              QStringLiteral("报警输出数：")};
    // Ten label and read-only field pairs, 20 units apart.
    for (int i = 0; i < 10; ++i) {
        AddLabel(labelIds[i], labels[i], 14, 10 + 20 * i, 68);
        m_pInfo[i] = Add<QLineEdit>(infoIds[i], 85, 8 + 20 * i, 148, 12);
        m_pInfo[i]->setReadOnly(true);
    }
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    PlaceCtrl(line, 0, 7, 215, 246, 1);

    AddLabel(1337, QStringLiteral("设备自动维护："), 14, 230, 68);
    m_pMode = Add<CAutoWidthComboBox>(1049, 85, 228, 101, 14);
    m_pSetMaintain = AddButton(1052, QStringLiteral("设置"), 189, 228, 44);
    AddLabel(1053, QStringLiteral("小时："), 14, 250, 68);
    m_pHour = Add<CAutoWidthComboBox>(1050, 85, 248, 101, 14);
    AddLabel(266, QStringLiteral("指定时间："), 14, 270, 68);
    m_pDay = Add<CAutoWidthComboBox>(1051, 85, 268, 101, 14);

    AddGroup(1340, QStringLiteral("升级"), 300, 7, 261, 87);
    AddLabel(425, QStringLiteral("选择升级文件："), 311, 25, 64);
    m_pPath = Add<QLineEdit>(456, 377, 22, 149, 14);
    m_pBrowse = AddButton(458, QStringLiteral("..."), 527, 22, 22);
    m_pStatus = AddLabel(457, QStringLiteral("状态："), 316, 41, 233);
    m_pProgress = Add<QProgressBar>(455, 316, 56, 233, 9);
    m_pProgress->setTextVisible(false);
    m_pStart = AddButton(459, QStringLiteral("开始升级"), 374, 72, 59);
    m_pStop = AddButton(379, QStringLiteral("停止升级"), 445, 72, 59);

    AddGroup(1339, QStringLiteral("系统操作"), 300, 105, 261, 42);
    m_pReset = AddButton(460, QStringLiteral("恢复出厂设置"), 316, 124, 70);
    m_pShutDown = AddButton(461, QStringLiteral("关机"), 396, 124, 70);
    m_pReboot = AddButton(462, QStringLiteral("重启"), 476, 124, 70);
    AddGroup(1338, QStringLiteral("配置管理"), 300, 159, 261, 42);
    m_pExport = AddButton(334, QStringLiteral("导出设备参数..."), 316, 175, 110);
    m_pImport = AddButton(463, QStringLiteral("导入设备参数..."), 436, 175, 110);

    // Two bindings share the maintenance block so the mode can be shown first. Day and hour are
    // shown only after OnModeChanged has refilled the day list.
    m_pModeField = new CBlockBinding(m_maintain, this);
    m_pModeField->Combo(m_pMode, kMode, 4);
    m_pTimeFields = new CBlockBinding(m_maintain, this);
    m_pTimeFields->Combo(m_pDay, kDay, 1);
    m_pTimeFields->Combo(m_pHour, kHour, 1);

    m_upgradeTimer.setInterval(ScaledInterval(kPollMs));
    connect(&m_upgradeTimer, &QTimer::timeout, this, [this] { OnUpgradeTimer(); });
    connect(m_pMode, &QComboBox::activated, this, [this] { OnModeChanged(); });
    connect(m_pSetMaintain, &QPushButton::clicked, this, [this] { OnSetMaintain(); });
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnUpgradeStart(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnUpgradeStop(); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnFactoryReset(); });
    connect(m_pShutDown, &QPushButton::clicked, this,
            [this] { OnPower(785, [](uint32_t hLogin) { return NetCall<ORV_Net_DevShutDown>(hLogin); }); });
    connect(m_pReboot, &QPushButton::clicked, this,
            [this] { OnPower(786, [](uint32_t hLogin) { return NetCall<ORV_Net_DevReboot>(hLogin); }); });
    connect(m_pExport, &QPushButton::clicked, this, [this] { OnExportConfig(); });
    connect(m_pImport, &QPushButton::clicked, this, [this] { OnImportConfig(); });
}

void CMaintainPage::InitPage() {
    m_pProgress->setRange(0, 100);
    // Mode values 0..3 take their texts from 795..798.
    for (UINT id = 795; id <= 798; ++id) m_pMode->addItem(LangText(id), static_cast<int>(id - 795));
    for (int hour = 0; hour < 24; ++hour) m_pHour->addItem(QString::number(hour), hour);
    QString text;
    for (BYTE day = 0; day < 7; ++day) m_pDay->addItem(CTextTable::GetInstance()->WeekdayText(text, day), day);
    for (QComboBox* combo : {m_pMode, m_pHour, m_pDay}) combo->setCurrentIndex(0);
    OnModeChanged();
    AddSender(m_pSetMaintain, {&m_maintain});
    for (QWidget* button : {m_pReset, m_pShutDown, m_pReboot, m_pExport, m_pImport}) AddSender(button);
    // Start counts as a sender only while no upgrade runs, and Stop only while one does.
    AddSender(m_pStart, {}, [this] { return !IsUpgrading(); });
    AddSender(m_pStop, {}, [this] { return IsUpgrading(); });
}

Flow<> CMaintainPage::Load() {
    co_await LoadDevInfo();
    // The mode first: it chooses what the day list holds.
    const bool bShown = co_await ShowBlock(m_maintain, *m_pModeField, CFG_AUTO_MAINTAIN);
    if (!bShown) co_return;
    OnModeChanged();
    m_pTimeFields->Show();
}

Flow<> CMaintainPage::LoadDevInfo() {
    const uint32_t hLogin = LoginHandle();
    // The buffer is shared so it outlives the suspension; the worker fills it and the code after
    // the await reads it.
    auto bytes = std::make_shared<std::vector<uint8_t>>(kCapSize, 0);
    auto work = [hLogin, bytes] {
        return Outcome(
            NetCall<ORV_Net_DevCapacityGet>(hLogin, reinterpret_cast<ORV_Net_DevCapacity_t*>(bytes->data())));
    };
    const bool bCalled = co_await Call(std::move(work));
    if (!bCalled)
        co_return ShowLastError();
    // The bytes are wrapped in an image so the fields can be read with its offset accessors.
    CBlockImage cap(kCapSize);
    cap.Accept(bytes->data(), 0);
    m_pInfo[0]->setText(ModelText(cap.U8(kModel)));
    m_pInfo[1]->setText(CGbkCodec::ToUnicode(cap.Field(kSerial, kSerialSize), kSerialSize));
    m_pInfo[2]->setText(VersionText(cap.U32(kFirmware)));
    m_pInfo[3]->setText(DateText(cap.U32(kFirmwareDate)));
    m_pInfo[4]->setText(VersionText(cap.U32(kApp)));
    m_pInfo[5]->setText(DateText(cap.U32(kAppDate)));
    // The four counts are single bytes at 53..56.
    for (size_t i = 0; i < 4; ++i) m_pInfo[6 + i]->setText(QString::number(cap.U8(kCounts + i)));
}

void CMaintainPage::OnModeChanged() {
    int64_t mode = 0;
    if (!CBlockBinding::SelectedValue(m_pMode, &mode)) return;
    // Mode 0 hides the hour and the day. Mode 1 shows only the hour, mode 2 lists weekdays and
    // mode 3 lists days 1..31. Any other value shows the hour and leaves the day row as it was.
    for (int id : {1053, 1050}) GetDlgItem(id)->setVisible(mode != 0);
    if (mode == 0 || mode == 1) {
        for (int id : {266, 1051}) GetDlgItem(id)->setVisible(false);
        return;
    }
    if (mode != 2 && mode != 3) return;
    for (int id : {266, 1051}) GetDlgItem(id)->setVisible(true);
    m_pDay->clear();
    QString text;
    if (mode == 2) {
        for (BYTE day = 0; day < 7; ++day) m_pDay->addItem(CTextTable::GetInstance()->WeekdayText(text, day), day);
    } else {
        for (int day = 1; day <= 31; ++day) m_pDay->addItem(LangFormat(787, {day}), day);
    }
    m_pDay->setCurrentIndex(0);
}

Action CMaintainPage::OnSetMaintain() {
    // Mode is stored before day and hour, and both must succeed before the block is sent.
    if (!MaySend(m_pSetMaintain) || !m_pModeField->Store() || !m_pTimeFields->Store()) co_return;
    co_await SendBlocks(&m_maintain, CFG_AUTO_MAINTAIN);
}

void CMaintainPage::OnBrowse() {
    QString path = CFileDialogs::OpenFile(this, CtrlText(GetDlgItem(425)), m_pPath->text(), QStringLiteral("Upgrade File (*.img)"));
    if (!path.isEmpty()) m_pPath->setText(Trimmed(path));
}

Flow<uint32_t> CMaintainPage::StartUpgrade(QByteArray file, uint8_t force) {
    const uint32_t hLogin = LoginHandle();
    auto handle = std::make_shared<uint32_t>(0);
    // If the upgrade starts but the task is no longer wanted, it is stopped at once and reported
    // as failed.
    auto work2 = [hLogin, file, force, handle] {
        *handle = NetCall<ORV_Net_UpgradeStart>(hLogin, file.constData(), force);
        if (*handle != 0 && !CDeviceTask::CurrentTaskWanted()) {
            NetCall<ORV_Net_UpgradeStop>(*handle);
            *handle = 0;
        }
        return Outcome(*handle != 0);
    };
    // An upgrade the device began for a page that went meanwhile is
    // stopped: its handle is freed only there.
    const bool bCalled2 = co_await Call(std::move(work2));
    if (!bCalled2)
        co_return 0;
    // A zero handle means failure, and its error is left for TakeCallError.
    co_return *handle;
}

Action CMaintainPage::OnUpgradeStart() {
    QString path = Trimmed(m_pPath->text());
    if (!MaySend(m_pStart) || IsUpgrading() || path.isEmpty()) co_return;
    if (!Confirm(LangText(999))) co_return;
    const QByteArray file = QFile::encodeName(path);
    m_hUpgrade = co_await StartUpgrade(file, 0);
    if (m_hUpgrade == 0) {
        const uint32_t code = TakeCallError();
        // Any error other than the two version refusals is shown and ends the start.
        if (code != kSameVersion && code != kOlderVersion) co_return ShowError(code);
        // The device runs this version or a newer one: only on request.
        QString question = code == kOlderVersion ? LangText(840) : CTextTable::GetInstance()->ErrorText(code);
        if (!Confirm(question)) co_return;
        m_hUpgrade = co_await StartUpgrade(file, 1);
        if (m_hUpgrade == 0) co_return ShowError(TakeCallError());
    }
    // Polling starts only once a nonzero handle is held.
    m_upgradeTimer.start(ScaledInterval(kPollMs));
    SetUpgradeButtons(true);
}

void CMaintainPage::SetUpgradeButtons(bool bRunning) {
    m_pBrowse->setEnabled(!bRunning);
    // Start and Stop also need admin rights.
    m_pStart->setEnabled(!bRunning && IsAdmin());
    m_pStop->setEnabled(bRunning && IsAdmin());
    if (!bRunning) m_pProgress->setValue(0);
}

void CMaintainPage::StopUpgradeLater() {
    // The handle is cleared first, so a poll still in flight sees it changed and returns without
    // touching the page.
    const uint32_t hUpgrade = std::exchange(m_hUpgrade, 0);
    if (hUpgrade == 0) return;
    DeviceTaskOptions options;
    options.bMustRun = true;
    options.dwLane = LoginHandle();
    // The stop is marked as having to run and is queued on the login handle's lane, with no page
    // or callbacks attached.
    CDeviceTask::Start<bool>(nullptr, [hUpgrade] { return NetCall<ORV_Net_UpgradeStop>(hUpgrade); }, {}, {}, options);
}

void CMaintainPage::EndUpgrade() {
    m_upgradeTimer.stop();
    StopUpgradeLater();
    SetUpgradeButtons(false);
}

void CMaintainPage::OnUpgradeTimer() {
    // The timer stops itself once no upgrade is running.
    if (!IsUpgrading()) return m_upgradeTimer.stop();
    // One look at a time; the page takes input meanwhile (Stop).
    if (!m_bPolling) StartFlow(this, PollUpgrade());
}

Flow<> CMaintainPage::PollUpgrade() {
    m_bPolling = true;
    // The handle is captured so that a stop during the call can be detected once the call returns.
    const uint32_t hUpgrade = m_hUpgrade;
    auto progress = std::make_shared<std::pair<uint32_t, uint32_t>>(0, 0);
    auto work3 = [hUpgrade, progress] {
        return Outcome(NetCall<ORV_Net_UpgradeProgressGet>(hUpgrade, &progress->first, &progress->second));
    };
    const NetOutcome outcome = co_await OnDevice<NetOutcome>(
        std::move(work3),
        LoginHandle());
    m_bPolling = false;
    // Stopped meanwhile.
    if (m_hUpgrade != hUpgrade) co_return;
    if (!outcome.bOk) {
        // A passing failure is tried again at the next tick; a logout or a
        // freed handle ends the upgrade for good.
        if (outcome.dwError != kNotLoggedIn && outcome.dwError != kBadHandle) co_return;
        m_pStatus->setText(LangText(845));
        co_return EndUpgrade();
    }
    const uint32_t percent = progress->first;
    const uint32_t state = progress->second;
    // The percent is capped at 100 before it reaches the bar.
    m_pProgress->setValue(static_cast<int>(std::min<uint32_t>(percent, 100)));
    switch (state) {
        case kDone: m_pStatus->setText(LangText(842)); co_return EndUpgrade();
        case kSending: m_pStatus->setText(LangText(843)); break;
        case kWriting:
            // Once the device is writing, the poll slows to every three seconds.
            m_upgradeTimer.setInterval(ScaledInterval(kFlashPollMs));
            m_pStatus->setText(LangText(844));
            break;
        case kStopped: m_pStatus->setText(LangText(845)); co_return EndUpgrade();
        case kFailed: m_pStatus->setText(LangText(846)); co_return EndUpgrade();
        default: break;
    }
    // Any other state enables Browse and Start and resets the bar, while the handle and timer stay
    // as they are.
    SetUpgradeButtons(state == kSending || state == kWriting);
}

Action CMaintainPage::OnUpgradeStop() {
    if (!IsUpgrading()) co_return;
    m_upgradeTimer.stop();
    // The library frees the handle whatever the device answered; the stop
    // runs whatever becomes of the page.
    const uint32_t hUpgrade = std::exchange(m_hUpgrade, 0);
    auto work4 = [hUpgrade] { return Outcome(NetCall<ORV_Net_UpgradeStop>(hUpgrade)); };
    const bool ok = co_await Call(std::move(work4), true);
    // The buttons return to idle whether or not the stop succeeded, because the handle is already
    // cleared.
    SetUpgradeButtons(false);
    if (!ok) co_return ShowMessage(841, MB_ICONERROR);
    m_pStatus->clear();
    ShowDone();
}

// Closing needs confirmation only while an upgrade runs.
bool CMaintainPage::CanClose() { return !IsUpgrading() || Confirm(LangText(2501)); }

void CMaintainPage::Shutdown() {
    if (IsUpgrading()) EndUpgrade();
}

Action CMaintainPage::OnPower(UINT nQuestion, bool (*call)(uint32_t)) {
    // The question id picks which button's sender check applies: 785 is shutdown, anything else
    // reboot.
    QWidget* button = nQuestion == 785 ? m_pShutDown : m_pReboot;
    if (!MaySend(button) || !Confirm(LangText(nQuestion))) co_return;
    auto work5 = [call, hLogin = LoginHandle()] { return Outcome(call(hLogin)); };
    co_await Report(std::move(work5));
}

Action CMaintainPage::OnFactoryReset() {
    if (!MaySend(m_pReset) || !Confirm(LangText(784))) co_return;
    auto work6 = [hLogin = LoginHandle()] { return Outcome(NetCall<ORV_Net_DevReset>(hLogin, 0)); };
    co_await Report(std::move(work6));
}

Action CMaintainPage::OnExportConfig() {
    if (!MaySend(m_pExport)) co_return;
    QString path = Trimmed(CFileDialogs::SaveFile(this, m_pExport->text(), QString(), QStringLiteral("dat file (*.dat)")));
    if (path.isEmpty()) co_return;
    // The check ignores case: "cfg.DAT" is kept as it is, while "cfg" becomes "cfg.dat".
    if (!path.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)) path += QLatin1String(".dat");
    auto work7 = [hLogin = LoginHandle(), file = QFile::encodeName(path)] {
        return Outcome(NetCall<ORV_Net_ConfigFileExport>(hLogin, file.constData()));
    };
    co_await Report(std::move(work7));
}

Action CMaintainPage::OnImportConfig() {
    // Confirmation is asked before the file dialog opens.
    if (!MaySend(m_pImport) || !Confirm(LangText(970))) co_return;
    QString path = Trimmed(CFileDialogs::OpenFile(this, m_pImport->text(), QString(), QStringLiteral("dat file (*.dat)")));
    if (path.isEmpty()) co_return;
    auto work8 = [hLogin = LoginHandle(), file = QFile::encodeName(path)] {
        return Outcome(NetCall<ORV_Net_ConfigFileImport>(hLogin, file.constData()));
    };
    co_await Report(std::move(work8));
}
