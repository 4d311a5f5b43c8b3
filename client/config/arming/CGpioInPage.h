#pragma once
// GPIO inputs (template 549): per alarm input its name, contact type
// (normally open or closed), time strategy with its week, and what an
// alarm on it sets off: sound, recording and snapshots of channels,
// e-mail, screen flash, alarm outputs (the lists stop at the 16 channels
// and 8 outputs the block holds).
#include "CGpioAlarmPage.h"

class CAlarmLinkage;

class CGpioInPage : public CGpioAlarmPage {
    Q_OBJECT

public:
    CGpioInPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 549;

protected:
    void InitPage() override;
    void OnItemLoaded() override;

private:
    CAlarmLinkage* m_pLinkage = nullptr;
};
