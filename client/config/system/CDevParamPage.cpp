/*
 * Builds the device-parameter page and binds its widgets to four block images: general, clock,
 * zone and NTP. Load reads them in that order and stops at the first failure, so a block is shown
 * only when every earlier one loaded. Set stores the general and NTP bindings and sends both. The
 * clock button packs a fresh 12-byte time block without using any image. Activating a zone sends
 * the zone block and then runs Load again. OnNtpEnable keeps the NTP controls enabled only while
 * its check box is on.
 */
#include "CDevParamPage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <vector>

#include "CBlockBinding.h"
#include "CByteWriter.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CTextTable.h"
#include "CheckedFormat.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CNumEdit.h"

namespace {
// Offsets in the blocks.
constexpr size_t kNameOffset = 0, kNameSize = 128, kNumberOffset = 128, kStandardOffset = 132;
// NTP block layout: the enable byte at 0, the server text in 128 bytes from 1, and the sync-result
// byte at 129. Two 12-byte device times follow at 130 and 142, which ends exactly at the image's
// 154 bytes.
constexpr size_t kNtpEnable = 0, kServerOffset = 1, kServerSize = 128, kSyncResult = 129, kLastSync = 130,
                 kNextSync = 142;
// Text limit for the name and server edits, one below their 128-byte fields.
constexpr int kMaxText = 127;
// The zone combo lists indexes 0..33, and the index itself is the value stored in the 4-byte zone
// block.
constexpr int kZones = 34;

// A device date and time (QVMX_Time_t) at an offset of an image.
struct DevTime {
    int year, month, day, hour, minute, second;
};

// The year is 2 bytes at the offset, the month at +2 and the day at +3. Byte +4 is skipped, then
// hour, minute and second sit at +5..+7. This is the same layout OnSetTime writes.
DevTime ReadTime(const CBlockImage& image, size_t offset) {
    return {static_cast<int>(image.Get(offset, 2)), image.U8(offset + 2), image.U8(offset + 3),
            image.U8(offset + 5),                   image.U8(offset + 6), image.U8(offset + 7)};
}

// Seconds are left out of the shown text.
QString FormatTime(const DevTime& t) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
}
}  // namespace

CDevParamPage::CDevParamPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddLabel(263, QStringLiteral("设备名称："), 21, 11, 66);
    AddLabel(262, QStringLiteral("设备编号："), 21, 33, 66);
    AddLabel(428, QStringLiteral("视频输入制式："), 21, 55, 66);
    AddLabel(435, QStringLiteral("时区："), 21, 75, 66);
    AddLabel(430, QStringLiteral("系统时间："), 21, 95, 66);
    m_pName = Add<QLineEdit>(272, 90, 8, 131, 14);
    m_pNumber = Add<CNumEdit>(442, 90, 30, 131, 14);
    m_pStandard = Add<CAutoWidthComboBox>(444, 90, 52, 131, 14);
    // Wider than the template: the zones' names are long.
    m_pZone = Add<CAutoWidthComboBox>(451, 90, 72, 190, 14);
    m_pDate = Add<QDateEdit>(367, 90, 92, 63, 15);
    m_pDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_pDate->setAlignment(Qt::AlignRight);
    m_pTime = Add<QTimeEdit>(368, 156, 92, 66, 15);
    m_pTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_pTime->setAlignment(Qt::AlignRight);
    m_pSetTime = AddButton(446, QStringLiteral("设置时间"), 226, 92, 50, 14);

    AddGroup(0, QString(), 7, 121, 226, 79);
    m_pNtpEnable = AddCheck(1026, QStringLiteral("启用NTP校时"), 14, 117, 80, 10);
    m_pNtpEnable->setAutoFillBackground(true);
    AddLabel(1031, QStringLiteral("服务器地址："), 21, 141, 66);
    AddLabel(1030, QStringLiteral("同步状态："), 21, 162, 66);
    AddLabel(1028, QStringLiteral("下次同步："), 21, 181, 66);
    m_pServer = Add<CAutoWidthComboBox>(445, 90, 138, 131, 14);
    m_pServer->setEditable(true);
    m_pServer->setInsertPolicy(QComboBox::NoInsert);
    m_pLastSync = AddLabel(1027, QString(), 90, 161, 131);
    m_pNextSync = AddLabel(1029, QString(), 90, 180, 131);

    m_pRefresh = AddActionButton(375, QStringLiteral("刷新"), 455);
    m_pSet = AddActionButton(382, QStringLiteral("设置"), 511);

    m_pGeneralFields = new CBlockBinding(m_general, this);
    m_pGeneralFields->Text(m_pName, kNameOffset, kNameSize, kMaxText);
    m_pGeneralFields->Number(m_pNumber, kNumberOffset);
    m_pGeneralFields->Combo(m_pStandard, kStandardOffset, 4);
    m_pZoneFields = new CBlockBinding(m_zone, this);
    m_pZoneFields->Combo(m_pZone, 0, 4);
    m_pNtpFields = new CBlockBinding(m_ntp, this);
    m_pNtpFields->Check(m_pNtpEnable, kNtpEnable);
    m_pNtpFields->Text(m_pServer->lineEdit(), kServerOffset, kServerSize, kMaxText);

    connect(m_pRefresh, &QPushButton::clicked, this, [this] { Reload(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(m_pSetTime, &QPushButton::clicked, this, [this] { OnSetTime(); });
    connect(m_pZone, &QComboBox::activated, this, [this] { OnTimeZoneChanged(); });
    connect(m_pNtpEnable, &QCheckBox::clicked, this, [this] { OnNtpEnable(); });
}

void CDevParamPage::InitPage() {
    m_pStandard->addItem(QStringLiteral("PAL"), 0);
    m_pStandard->addItem(QStringLiteral("NTSC"), 1);
    m_pStandard->setCurrentIndex(0);
    QString text;
    for (int zone = 0; zone < kZones; ++zone)
        m_pZone->addItem(CTextTable::GetInstance()->TimeZoneText(text, static_cast<DWORD>(zone)), zone);
    m_pZone->setCurrentIndex(0);
    m_pNumber->SetRange(0, 2147483647);
    m_pNumber->setText(QStringLiteral("0"));
    AddSender(m_pSet, {&m_general, &m_ntp});
    AddSender(m_pSetTime);
    AddSender(m_pZone);
    OnNtpEnable();
}

Flow<> CDevParamPage::Load() {
    for (CBlockImage* image : {&m_general, &m_clock, &m_zone, &m_ntp}) image->Invalidate();
    // A ShowBlock failure ends the load with no message here; only LoadBlock failures are reported
    // through ShowLastError.
    const bool bShown = co_await ShowBlock(m_general, *m_pGeneralFields, CFG_GENERAL);
    if (!bShown) co_return;
    const bool bLoaded = co_await LoadBlock(m_clock, CFG_SYSTEM_TIME, 0);
    if (!bLoaded) co_return ShowLastError();
    ShowClock();
    const bool bShown2 = co_await ShowBlock(m_zone, *m_pZoneFields, CFG_TIME_ZONE);
    if (!bShown2) co_return;
    const bool bLoaded2 = co_await LoadBlock(m_ntp, CFG_NTP, 0);
    // Even when the NTP block fails to load, the NTP controls are enabled or disabled to match the
    // check box as it now stands.
    if (!bLoaded2) {
        OnNtpEnable();
        co_return ShowLastError();
    }
    // The fields are shown before OnNtpEnable runs, because OnNtpEnable reads the check box that
    // Show has just set.
    m_pNtpFields->Show();
    ShowNtpStatus();
    OnNtpEnable();
}

void CDevParamPage::ShowClock() {
    DevTime t = ReadTime(m_clock, 0);
    QDate date(t.year, t.month, t.day);
    QTime time(t.hour, t.minute, t.second);
    // A clock that is no valid date and time leaves the pickers as they are.
    if (!date.isValid() || !time.isValid()) return;
    m_pDate->setDate(date);
    m_pTime->setTime(time);
}

void CDevParamPage::ShowNtpStatus() {
    // A nonzero sync-result byte picks text 769 and zero picks 770; the last sync time follows
    // after a comma.
    UINT result = m_ntp.U8(kSyncResult) != 0 ? 769 : 770;
    m_pLastSync->setText(LangText(result) + QStringLiteral(", ") + FormatTime(ReadTime(m_ntp, kLastSync)));
    m_pNextSync->setText(FormatTime(ReadTime(m_ntp, kNextSync)));
}

void CDevParamPage::OnNtpEnable() {
    bool on = m_pNtpEnable->isChecked();
    // Affects the NTP labels, the server combo and the two status labels; the check box itself
    // stays enabled.
    for (int id : {1031, 1030, 1028, 445, 1027, 1029}) GetDlgItem(id)->setEnabled(on);
}

Action CDevParamPage::OnSet() {
    if (!MaySend(m_pSet)) co_return;
    // The name is checked only when edited. Its trimmed text must convert to GBK and take fewer
    // than 128 bytes, so exactly 128 bytes is refused.
    if (m_pGeneralFields->IsEdited(m_pName)) {
        QString name = m_pName->text().trimmed();
        std::optional<std::string> bytes = CGbkCodec::ToGbk(name);
        if (!bytes || bytes->size() >= kNameSize) {
            ShowMessage(847, MB_ICONINFORMATION);
            m_pName->setFocus();
            co_return;
        }
        // The trimmed text is written back so that the binding's Store saves it without the
        // spaces.
        m_pName->setText(name);
    }
    // Both bindings store before anything is sent, so a rejected NTP field also holds back the
    // general block.
    if (!m_pGeneralFields->Store() || !m_pNtpFields->Store()) co_return;
    co_await SendBlocks(&m_general, CFG_GENERAL, &m_ntp, CFG_NTP);
}

Action CDevParamPage::OnSetTime() {
    if (!MaySend(m_pSetTime)) co_return;
    QDate date = m_pDate->date();
    QTime time = m_pTime->time();
    std::vector<uint8_t> block;
    // The block is the year as U16, then month, day, a zero byte, hour, minute and second, then
    // four zero bytes. That makes 12 bytes in the layout ReadTime reads.
    CByteWriter w(block);
    w.U16(static_cast<uint16_t>(date.year()));
    w.U8(static_cast<uint8_t>(date.month()));
    w.U8(static_cast<uint8_t>(date.day()));
    w.U8(0);
    w.U8(static_cast<uint8_t>(time.hour()));
    w.U8(static_cast<uint8_t>(time.minute()));
    w.U8(static_cast<uint8_t>(time.second()));
    w.U32(0);
    // The worker copies the login handle and the block, so it touches nothing of the page while it
    // runs.
    auto work = [hLogin = LoginHandle(), block] {
        return Outcome(NetCall<ORV_Net_DevConfigSet>(hLogin, CFG_SYSTEM_TIME, 0, block.data(),
                                                     static_cast<uint32_t>(block.size())));
    };
    co_await Report(std::move(work));
}

Action CDevParamPage::OnTimeZoneChanged() {
    if (!MaySend(m_pZone) || !m_pZoneFields->Store()) co_return;
    const bool bSent = co_await SendBlock(m_zone, CFG_TIME_ZONE, 0);
    if (!bSent) co_return ShowLastError();
    // After the zone is sent, all four blocks are read again and the sender state is refreshed.
    co_await Load();
    UpdateSenders();
}
