#pragma once
// GPIO outputs (template 552): per alarm output its name, how long it
// stays on once driven (continuously, or 1 to 300 minutes) and its time
// strategy with its week.
#include "CGpioAlarmPage.h"

class CGpioOutPage : public CGpioAlarmPage {
    Q_OBJECT

public:
    CGpioOutPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 552;

protected:
    void InitPage() override;
};
