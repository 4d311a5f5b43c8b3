/*
 * Sets up the GPIO-input variant of the shared page. kInputs names the command, a 542-byte block
 * and the timetable at 34, and this page adds the contact-type list and the alarm linkage, bound
 * at the offsets below.
 */
#include "CGpioInPage.h"

#include <QComboBox>

#include "CAlarmLinkage.h"
#include "CBlockBinding.h"
#include "CLangManager.h"
#include "LinkageLists.h"

namespace {
// The block: contact type 33, timetable 34, sound 482, sound mode 483,
// record channels 500 (16), snapshot channels 516 (16), e-mail 532, flash
// 533, outputs 534 (8).
constexpr size_t kType = 33, kWeek = 34, kSound = 482, kSoundMode = 483, kRecordChans = 500, kSnapChans = 516,
                 kEmail = 532, kFlash = 533, kOutputs = 534;

// The item texts are 871, the summary prefix is 894, and bSummaryOnGroup is set; names come from
// one call for all inputs.
const CGpioAlarmPage::Kind kInputs = {CFG_GPIO_IN, 542, kWeek, "类型：", 871, 894, true, [](uint32_t h, char (*n)[32]) { return NetCall<ORV_NET_GpioInNameAllGet>(h, n); },
                                      NamedInputCount};
}  // namespace

CGpioInPage::CGpioInPage(BYTE byDevIndex, QWidget* pParent) : CGpioAlarmPage(IDD, byDevIndex, pParent, kInputs) {
    m_pLinkage = new CAlarmLinkage(this, {330, 12, 18, 80, 85, 70});

    CBlockBinding* fields = Fields();
    // The contact type is one byte at offset 33, and its list items carry 0 and 1 as values.
    fields->Combo(Setting(), kType, 1);
    m_pLinkage->Bind(*fields, {kSound, kSoundMode, kRecordChans, kSnapChans, kEmail, kFlash, kOutputs});
}

void CGpioInPage::InitPage() {
    Setting()->addItem(LangText(902), 0);
    Setting()->addItem(LangText(903), 1);
    Setting()->setCurrentIndex(0);
    m_pLinkage->Fill(Device());
    // The setting list and the linkage lists are filled before the base InitPage runs.
    CGpioAlarmPage::InitPage();
}

// Refreshes the linkage controls after each item's block is shown.
void CGpioInPage::OnItemLoaded() { m_pLinkage->Update(); }
