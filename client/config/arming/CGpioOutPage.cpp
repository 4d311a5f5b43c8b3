#include "CGpioOutPage.h"

#include <QComboBox>

#include "CBlockBinding.h"
#include "CLangManager.h"
#include "CheckedFormat.h"
#include "LinkageLists.h"

namespace {
// The block: hold time 33 (i32, -1 continuously, else minutes), timetable
// 37.
constexpr size_t kHoldTime = 33, kWeek = 37;
constexpr int kMinutes[] = {1, 5, 10, 30, 60, 300};

// The copy-to-days summary is not rebuilt when the strategy changes: the
// copy button follows the strategy until the days are next toggled.
const CGpioAlarmPage::Kind kOutputs = {CFG_GPIO_OUT, 485, kWeek, "处理方式：", 872, 895, false, [](uint32_t h, char (*n)[32]) { return NetCall<ORV_Net_GpioOutNameAllGet>(h, n); },
                                       NamedOutputCount};
}  // namespace

CGpioOutPage::CGpioOutPage(BYTE byDevIndex, QWidget* pParent) : CGpioAlarmPage(IDD, byDevIndex, pParent, kOutputs) {
    Fields()->Combo(Setting(), kHoldTime, 4);
}

void CGpioOutPage::InitPage() {
    Setting()->addItem(LangText(904), -1);
    for (int minutes : kMinutes) Setting()->addItem(LangFormat(905, {minutes}), minutes);
    Setting()->setCurrentIndex(0);
    CGpioAlarmPage::InitPage();
}
