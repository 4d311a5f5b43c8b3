#include "CGpioInPage.h"

#include <QCheckBox>

#include "CAutoWidthComboBox.h"
#include "CBlockBinding.h"
#include "CCheckComboBox.h"
#include "CLangManager.h"
#include "CheckListSummary.h"
#include "CheckedFormat.h"
#include "LinkageLists.h"

namespace {
// The block: contact type 33, timetable 34, sound 482, sound mode 483,
// record channels 500 (16), snapshot channels 516 (16), e-mail 532, flash
// 533, outputs 534 (8).
constexpr size_t kType = 33, kWeek = 34, kSound = 482, kSoundMode = 483, kRecordChans = 500, kSnapChans = 516,
                 kEmail = 532, kFlash = 533, kOutputs = 534;

bool GetNames(uint32_t dwLoginHandle, char (*names)[32]) { return ORV_NET_GpioInNameAllGet(dwLoginHandle, names); }

const CGpioAlarmPage::Kind kInputs = {CFG_GPIO_IN, 542, kWeek, "类型：", 871, 894, true, GetNames, NamedInputCount};
}  // namespace

CGpioInPage::CGpioInPage(BYTE byDevIndex, QWidget* pParent) : CGpioAlarmPage(IDD, byDevIndex, pParent, kInputs) {
    m_pSound = AddCheck(1217, QStringLiteral("联动声音告警"), 330, 12, 80);
    m_pSoundMode = Add<CAutoWidthComboBox>(1220, 415, 10, 70, 14);
    AddLabel(428, QStringLiteral("联动录像："), 330, 30, 72);
    m_pRecord = Add<CCheckComboBox>(1221, 405, 28, 150, 14);
    AddLabel(429, QStringLiteral("联动截图："), 330, 48, 72);
    m_pSnapshot = Add<CCheckComboBox>(1222, 405, 46, 150, 14);
    AddLabel(430, QStringLiteral("联动GPIO输出："), 330, 66, 72);
    m_pOutputs = Add<CCheckComboBox>(1223, 405, 64, 150, 14);
    QCheckBox* email = AddCheck(1218, QStringLiteral("联动E-Mail"), 330, 84, 80);
    QCheckBox* flash = AddCheck(1219, QStringLiteral("联动屏闪"), 415, 84, 80);

    CBlockBinding* fields = Fields();
    fields->Combo(Setting(), kType, 1);
    fields->Check(m_pSound, kSound);
    fields->Combo(m_pSoundMode, kSoundMode, 4);
    fields->CheckList(m_pRecord, kRecordChans, kLinkChannels);
    fields->CheckList(m_pSnapshot, kSnapChans, kLinkChannels);
    fields->Check(email, kEmail);
    fields->Check(flash, kFlash);
    fields->CheckList(m_pOutputs, kOutputs, kLinkOutputs);

    connect(m_pSound, &QCheckBox::clicked, this, [this] { UpdateSoundMode(); });
    for (CCheckComboBox* list : {m_pRecord, m_pSnapshot, m_pOutputs})
        connect(list, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummaries(); });
}

void CGpioInPage::InitPage() {
    Setting()->addItem(LangText(902), 0);
    Setting()->addItem(LangText(903), 1);
    Setting()->setCurrentIndex(0);
    FillSoundModes(m_pSoundMode);
    const DeviceRecord& dev = Device();
    FillCheckList(m_pRecord, LinkChannelCount(dev), [](int i) { return LangFormat(804, {i + 1}); });
    FillCheckList(m_pSnapshot, LinkChannelCount(dev), [](int i) { return LangFormat(804, {i + 1}); });
    FillCheckList(m_pOutputs, LinkOutputCount(dev), [](int i) { return LangFormat(872, {i + 1}); });
    UpdateSoundMode();
    UpdateSummaries();
    CGpioAlarmPage::InitPage();
}

void CGpioInPage::OnItemLoaded() {
    UpdateSoundMode();
    UpdateSummaries();
}

void CGpioInPage::UpdateSoundMode() { m_pSoundMode->setEnabled(m_pSound->isEnabled() && m_pSound->isChecked()); }

void CGpioInPage::UpdateSummaries() {
    UpdateCheckListSummary(m_pRecord, 896, [this](int row) { return NumberLabel(*m_pRecord, row); });
    UpdateCheckListSummary(m_pSnapshot, 896, [this](int row) { return NumberLabel(*m_pSnapshot, row); });
    UpdateCheckListSummary(m_pOutputs, 895, [this](int row) { return NumberLabel(*m_pOutputs, row); });
}
