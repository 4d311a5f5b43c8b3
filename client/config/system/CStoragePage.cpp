/*
 * Lists the device's disks, shows and changes the selected disk's enable and access settings, runs
 * a format with a polled progress bar, and edits the storage policy block. Load fetches every disk
 * record in one call, fills the list with its signals blocked, then loads the current disk's
 * record and the policy block. A running format is held as m_hFormat; a timer starts PollFormat,
 * which ends the format when the query fails or the state stops being 2. EndFormat waits for the
 * stop, while StopFormatLater, used by Shutdown, queues it on a task that must run.
 */
#include "CStoragePage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "CBlockBinding.h"
#include "CDeviceTask.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "ScaledTimer.h"
#include "controls/CAutoWidthComboBox.h"

namespace {
// The disk record (76 bytes).
constexpr size_t kDiskSize = 76, kDiskId = 0, kSerial = 1, kSerialSize = 32, kEnable = 33, kAccess = 34, kPort = 35,
                 kState = 36, kTotal = 56, kUsed = 64;
// The list call fills sixteen 76-byte records, a 1216-byte buffer.
constexpr int kDiskCount = 16;
// The policy block.
constexpr size_t kPolicy = 4, kOverwriteHours = 5, kThreshold = 10;
constexpr uint32_t kFormatPollMs = 1000;
// A disk in position 5 sits in the first bay.
int ShownPort(int port) { return port == 5 ? 1 : port; }

QString Number(int value) { return QString::number(value); }
}  // namespace

// Whole mebibytes first, then divided by 1024: 5368709120 bytes is 5120 MB and shows as "5.0 GB".
QString CStoragePage::SizeText(uint64_t bytes) {
    auto megabytes = static_cast<uint32_t>(bytes / 1048576);
    return QString::asprintf("%.1f GB", megabytes / 1024.0);
}

CStoragePage::CStoragePage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    m_pList = Add<QTreeWidget>(267, 7, 7, 337, 263);
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setColumnCount(5);

    AddGroup(263, QStringLiteral("硬盘信息"), 358, 7, 203, 263);
    const int labelIds[] = {262, 427, 428, 432, 429, 430, 431};
    const int detailIds[] = {1039, 1041, 1042, 1046, 1043, 1044, 1045};
    const QString labels[] = {QStringLiteral("硬盘ID："),   QStringLiteral("序列号："),   QStringLiteral("所在SATA口："),
                              QStringLiteral("硬盘状态："), QStringLiteral("硬盘容量："), QStringLiteral("已用空间："),
                              QStringLiteral("可用空间：")};
    for (int i = 0; i < 7; ++i) {
        AddLabel(labelIds[i], labels[i], 368, 25 + 18 * i, 60);
        m_details.push_back(AddLabel(detailIds[i], QString(), 431, 25 + 18 * i, 116));
    }
    AddLabel(433, QStringLiteral("启用状态："), 368, 164, 60);
    AddLabel(434, QStringLiteral("读写属性："), 368, 183, 60);
    AddLabel(435, QStringLiteral("格式化进度："), 368, 202, 60);
    AddLabel(436, QStringLiteral("格式化类型："), 368, 221, 60);
    m_pEnable = Add<CAutoWidthComboBox>(1033, 431, 162, 116, 14);
    m_pAccess = Add<CAutoWidthComboBox>(1034, 431, 181, 116, 14);
    m_pProgress = Add<QProgressBar>(455, 431, 202, 116, 9);
    m_pProgress->setTextVisible(false);
    m_pFormatType = Add<CAutoWidthComboBox>(1036, 431, 219, 116, 14);
    m_pFormat = AddButton(1032, QStringLiteral("开始格式化"), 486, 240, 61);

    AddGroup(438, QStringLiteral("存储策略"), 7, 278, 554, 46);
    AddLabel(437, QStringLiteral("满后策略："), 21, 299, 70);
    m_pPolicy = Add<CAutoWidthComboBox>(1037, 98, 297, 76, 14);
    AddLabel(1047, QStringLiteral("安全区间：可用空间小于"), 191, 299, 112);
    m_pThreshold = Add<CAutoWidthComboBox>(1038, 305, 297, 60, 14);
    AddLabel(1048, QStringLiteral("时报警"), 368, 299, 64);
    AddLabel(1049, QStringLiteral("覆盖策略：每次覆盖最早的一个小时录像"), 209, 299, 211);
    m_pSet = AddButton(3, QStringLiteral("应用"), 486, 295, 61);

    m_pPolicyFields = new CBlockBinding(m_storage, this);
    m_pPolicyFields->Combo(m_pPolicy, kPolicy, 1);
    m_pPolicyFields->Combo(m_pThreshold, kThreshold, 4);

    m_formatTimer.setInterval(ScaledInterval(kFormatPollMs));
    connect(&m_formatTimer, &QTimer::timeout, this, [this] { OnFormatTimer(); });
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this] { ShowDiskInfo(); });
    connect(m_pEnable, &QComboBox::activated, this, [this] { OnDiskAttrChanged(); });
    connect(m_pAccess, &QComboBox::activated, this, [this] { OnDiskAttrChanged(); });
    connect(m_pFormat, &QPushButton::clicked, this, [this] { OnFormat(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(m_pPolicy, &QComboBox::activated, this, [this] { OnPolicyChanged(); });
}

void CStoragePage::InitPage() {
    QStringList headers;
    // Five headers fill the five columns. Four get fixed widths and the last stretches.
    for (UINT id = 771; id <= 775; ++id) headers << LangText(id);
    m_pList->setHeaderLabels(headers);
    const int widths[] = {60, 120, 100, 80};
    for (int i = 0; i < 4; ++i) m_pList->setColumnWidth(i, widths[i]);
    m_pList->header()->setStretchLastSection(true);

    m_pEnable->addItem(LangText(776), 0);
    m_pEnable->addItem(LangText(777), 1);
    m_pAccess->addItem(LangText(779), 0);
    m_pAccess->addItem(LangText(778), 1);
    m_pFormatType->addItem(LangText(780), 0);
    m_pFormatType->addItem(LangText(781), 1);
    m_pPolicy->addItem(LangText(782), 0);
    m_pPolicy->addItem(LangText(783), 1);
    // Each threshold item carries its size in MB as data, so choosing "512 MB" gives the binding
    // 512.
    for (int mb : {128, 256, 512, 1024, 2048}) m_pThreshold->addItem(QString::asprintf("%d MB", mb), mb);
    for (QComboBox* combo : {m_pEnable, m_pAccess, m_pFormatType, m_pPolicy, m_pThreshold}) combo->setCurrentIndex(0);
    m_pProgress->setRange(0, 100);
    OnPolicyChanged();
    // No disk is loaded yet, so the disk controls start idle.
    EnableDiskControls(false, false);
    AddSender(m_pSet, {&m_storage});
    AddSender(m_pPolicy, {&m_storage});
    AddSender(m_pThreshold, {&m_storage});
}

Flow<> CStoragePage::Load() {
    // The policy block counts as not loaded until ShowBlock succeeds again.
    m_storage.Invalidate();
    m_pList->clear();
    const uint32_t hLogin = LoginHandle();
    // The buffer is shared, so the worker's lambda keeps it alive whatever becomes of this flow.
    auto disks = std::make_shared<std::vector<uint8_t>>(kDiskSize * kDiskCount, 0);
    auto work = [hLogin, disks] {
        return Outcome(NetCall<ORV_Net_DiskListGet>(hLogin, reinterpret_cast<ORV_Net_DiskInfo_t*>(disks->data())));
    };
    const bool bCalled = co_await Call(std::move(work));
    if (!bCalled) {
        ClearDetails();
        co_return ShowLastError();
    }
    {
        // Filling the list moves its current row; the details follow once.
        const QSignalBlocker block(m_pList);
        for (int i = 0; i < kDiskCount; ++i) {
            CBlockImage disk(kDiskSize);
            disk.Accept(disks->data() + kDiskSize * static_cast<size_t>(i), 0);
            // A record whose serial starts with NUL is an empty slot and gets no row.
            if (disk.U8(kSerial) == 0) continue;
            QStringList columns{Number(disk.U8(kDiskId)), CGbkCodec::ToUnicode(disk.Field(kSerial, kSerialSize), kSerialSize),
                                LangText(disk.U8(kEnable) != 0 ? 777 : 776), Number(ShownPort(disk.U8(kPort))),
                                SizeText(disk.Get(kTotal, 8))};
            auto* row = new QTreeWidgetItem(m_pList, columns);
            // The disk id rides in the row, so LoadDiskInfo can ask for that disk alone.
            row->setData(0, Qt::UserRole, disk.U8(kDiskId));
        }
        // With signals blocked, choosing the first row starts no ShowDiskInfo; LoadDiskInfo below
        // runs once instead.
        if (m_pList->topLevelItemCount() > 0) m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    co_await LoadDiskInfo();
    const bool bShown = co_await ShowBlock(m_storage, *m_pPolicyFields, CFG_STORAGE);
    if (bShown) OnPolicyChanged();
}

void CStoragePage::ClearDetails() {
    m_disk.Invalidate();
    for (QLabel* label : m_details) label->clear();
    EnableDiskControls(false, false);
}

Action CStoragePage::ShowDiskInfo() { co_await LoadDiskInfo(); }

Flow<> CStoragePage::LoadDiskInfo() {
    QTreeWidgetItem* row = m_pList->currentItem();
    // With no row selected, as after an empty list, the details are cleared and nothing is
    // fetched.
    if (row == nullptr) co_return ClearDetails();
    // Invalidated first, so a failed fetch leaves the disk controls idle through the IsLoaded
    // check.
    m_disk.Invalidate();
    auto id = static_cast<uint8_t>(row->data(0, Qt::UserRole).toInt());
    const uint32_t hLogin = LoginHandle();
    auto record = std::make_shared<std::vector<uint8_t>>(kDiskSize, 0);
    auto work2 = [hLogin, id, record] {
        return Outcome(
            NetCall<ORV_Net_DiskInfoGet>(hLogin, id, reinterpret_cast<ORV_Net_DiskInfo_t*>(record->data())));
    };
    const bool bCalled2 = co_await Call(std::move(work2));
    if (!bCalled2) {
        EnableDiskControls(false, false);
        co_return ShowLastError();
    }
    m_disk.Accept(record->data(), id);
    uint64_t total = m_disk.Get(kTotal, 8);
    uint64_t used = m_disk.Get(kUsed, 8);
    QString state;
    m_details[0]->setText(Number(m_disk.U8(kDiskId)));
    m_details[1]->setText(CGbkCodec::ToUnicode(m_disk.Field(kSerial, kSerialSize), kSerialSize));
    m_details[2]->setText(Number(ShownPort(m_disk.U8(kPort))));
    m_details[3]->setText(CTextTable::GetInstance()->DiskStateText(state, m_disk.U32(kState)));
    m_details[4]->setText(SizeText(total));
    m_details[5]->setText(SizeText(used));
    // Free space is clamped at zero: 100 GB total with 120 GB used shows 0.0 GB rather than a
    // wrapped value.
    m_details[6]->setText(SizeText(used < total ? total - used : 0));
    CBlockBinding::SelectValue(m_pEnable, m_disk.U8(kEnable));
    CBlockBinding::SelectValue(m_pAccess, m_disk.U8(kAccess));
    EnableDiskControls(m_disk.U8(kEnable) != 0, m_disk.U8(kAccess) != 0);
}

void CStoragePage::EnableDiskControls(bool bEnable, bool bReadWrite) {
    // Every disk control needs an admin and a loaded record. Enable comes first, access needs the
    // disk enabled, and format type also needs read-write.
    bool admin = IsAdmin() && m_disk.IsLoaded();
    // A running format keeps the disk as it is; its button stops it.
    bool idle = !IsFormatting();
    m_pEnable->setEnabled(admin && idle);
    m_pAccess->setEnabled(admin && idle && bEnable);
    m_pFormatType->setEnabled(admin && idle && bEnable && bReadWrite);
    // During a format, any admin can press the button to stop it. Otherwise it needs an enabled,
    // read-write disk, so an enabled read-only disk cannot be formatted.
    m_pFormat->setEnabled(IsAdmin() && (IsFormatting() || (admin && bEnable && bReadWrite)));
}

void CStoragePage::SetDiskControls(bool bEnable) {
    if (!IsAdmin()) return;
    // The list is locked while a format runs, so the selected disk cannot change under it.
    m_pList->setEnabled(bEnable);
    EnableDiskControls(m_disk.U8(kEnable) != 0, m_disk.U8(kAccess) != 0);
}

Action CStoragePage::OnDiskAttrChanged() {
    int64_t enable = 0, access = 0;
    // Changes are ignored for non-admins, during a format, or with no record loaded.
    if (!IsAdmin() || IsFormatting() || !m_disk.IsLoaded()) co_return;
    if (!CBlockBinding::SelectedValue(m_pEnable, &enable) || !CBlockBinding::SelectedValue(m_pAccess, &access))
        co_return;
    // The record sent carries only the id, serial, enable and access values; its other bytes stay
    // zero.
    auto out = std::make_shared<CBlockImage>(kDiskSize);
    out->PutU8(kDiskId, m_disk.U8(kDiskId));
    std::memcpy(out->Field(kSerial, kSerialSize), m_disk.Field(kSerial, kSerialSize), kSerialSize);
    out->PutU8(kEnable, static_cast<uint8_t>(enable));
    out->PutU8(kAccess, static_cast<uint8_t>(access));
    const uint32_t hLogin = LoginHandle();
    const uint8_t id = m_disk.U8(kDiskId);
    auto work3 = [hLogin, id, out] {
        return Outcome(NetCall<ORV_Net_DiskInfoSet>(hLogin, id, reinterpret_cast<const ORV_Net_DiskInfo_t*>(out->Data())));
    };
    const bool bCalled3 = co_await Call(std::move(work3));
    if (!bCalled3)
        ShowLastError();
    // The record is reloaded whether or not the set failed, so the combos show what the device now
    // holds.
    co_await LoadDiskInfo();
}

Action CStoragePage::OnFormat() {
    if (!IsAdmin()) co_return;
    // While formatting, the button stops the format instead of starting one.
    if (IsFormatting()) {
        const bool bEnded = co_await EndFormat();
        if (!bEnded) ShowLastError();
        co_return;
    }
    int64_t type = 0;
    if (!m_disk.IsLoaded() || m_pList->currentItem() == nullptr || !CBlockBinding::SelectedValue(m_pFormatType, &type))
        co_return;
    if (!Confirm(LangText(2500))) co_return;
    const uint32_t hLogin = LoginHandle();
    const uint8_t id = m_disk.U8(kDiskId);
    auto handle = std::make_shared<uint32_t>(0);
    auto work4 = [hLogin, id, type, handle] {
        *handle = NetCall<ORV_Net_DiskFormatStart>(hLogin, id, static_cast<uint32_t>(type));
        if (*handle != 0 && !CDeviceTask::CurrentTaskWanted()) {
            NetCall<ORV_Net_DiskFormatStop>(*handle);
            *handle = 0;
        }
        return Outcome(*handle != 0);
    };
    // A format the device started for a page that went meanwhile is
    // stopped: its handle is freed only there.
    const bool ok = co_await Call(std::move(work4));
    if (!ok) co_return ShowLastError();
    // The handle is kept only after a successful start. The button then reads as stop, the list
    // locks and polling begins.
    m_hFormat = *handle;
    m_pFormat->setText(LangText(885));
    SetDiskControls(false);
    m_formatTimer.start();
}

void CStoragePage::OnFormatTimer() {
    if (!IsFormatting()) return m_formatTimer.stop();
    // One look at a time: a device that answers slowly skips ticks. The
    // page takes input meanwhile (the button stops the format).
    if (!m_bPolling) StartFlow(this, PollFormat());
}

Flow<> CStoragePage::PollFormat() {
    m_bPolling = true;
    // A copy of the handle lets the flow notice a stop that happened while the query waited.
    const uint32_t hFormat = m_hFormat;
    auto progress = std::make_shared<std::pair<uint32_t, uint32_t>>(0, 0);
    auto work5 = [hFormat, progress] {
        return Outcome(NetCall<ORV_Net_DiskFormatProgressGet>(hFormat, &progress->first, &progress->second));
    };
    // The query runs on the login's lane, without the page's Call wrapper, so its failure is
    // handled here.
    const NetOutcome outcome = co_await OnDevice<NetOutcome>(
        std::move(work5),
        LoginHandle());
    m_bPolling = false;
    // Stopped meanwhile.
    if (m_hFormat != hFormat) co_return;
    if (!outcome.bOk) {
        co_await EndFormat();
        co_return ShowError(outcome.dwError);
    }
    // While the second value is 2, the first is shown capped at 100, so 130 shows 100. Any other
    // state ends the format.
    if (progress->second == 2) {
        m_pProgress->setValue(static_cast<int>(std::min<uint32_t>(progress->first, 100)));
        co_return;
    }
    co_await EndFormat();
}

void CStoragePage::StopFormatLater() {
    m_formatTimer.stop();
    // Zeroing m_hFormat first makes IsFormatting false at once and lets a poll in flight see the
    // change.
    const uint32_t hFormat = std::exchange(m_hFormat, 0);
    DeviceTaskOptions options;
    options.bMustRun = true;
    options.dwLane = LoginHandle();
    // The task has no owner and must run, so the stop that frees the handle happens even after the
    // page is gone.
    CDeviceTask::Start<bool>(nullptr, [hFormat] { return NetCall<ORV_Net_DiskFormatStop>(hFormat); }, {}, {}, options);
}

Flow<bool> CStoragePage::EndFormat() {
    m_formatTimer.stop();
    const uint32_t hFormat = std::exchange(m_hFormat, 0);
    auto work6 = [hFormat] { return Outcome(NetCall<ORV_Net_DiskFormatStop>(hFormat)); };
    // The stop frees the handle: it runs whatever becomes of the page.
    const bool ok =
        co_await Call(std::move(work6), true);
    m_pProgress->setValue(0);
    m_pFormat->setText(LangText(884));
    // Re-enables the list and recomputes the disk controls from the loaded record, now that
    // nothing is formatting.
    SetDiskControls(true);
    co_return ok;
}

void CStoragePage::Shutdown() {
    if (IsFormatting()) StopFormatLater();
}

Action CStoragePage::OnSet() {
    if (!MaySend(m_pSet) || !m_pPolicyFields->Store()) co_return;
    // The overwrite-hours field is always written as 1, whatever the device had.
    m_storage.PutU32(kOverwriteHours, 1);
    co_await SendBlocks(&m_storage, CFG_STORAGE);
}

void CStoragePage::OnPolicyChanged() {
    int64_t policy = 0;
    if (!CBlockBinding::SelectedValue(m_pPolicy, &policy)) return;
    // Policy 0 shows the free-space alarm controls; any other policy shows the fixed overwrite
    // text instead.
    bool alarm = policy == 0;
    for (int id : {1047, 1048, 1038}) GetDlgItem(id)->setVisible(alarm);
    GetDlgItem(1049)->setVisible(!alarm);
}
