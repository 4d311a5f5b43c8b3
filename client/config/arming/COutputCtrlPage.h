#pragma once
// Output control (template 553): the device's two local alarm outputs,
// screen flash and buzzer, on or off.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class QPushButton;

class COutputCtrlPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    COutputCtrlPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 553;

    Action OnSet();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    CBlockImage m_outputs{2};
    CBlockBinding* m_pFields = nullptr;
    QPushButton* m_pSet = nullptr;  // 3
};
