#pragma once
// Other settings (template 554): what the device's one-key alarm clear
// stops (sound, screen flash, alarm outputs; the one-key-clear block) and
// which sources its one-key arming covers (alarm inputs, exception types,
// motion, occlusion, video loss; the one-key-arm block). Set writes both,
// the clear block first. The lists show at most the 8 entries each block
// holds; entries they do not show go back as read.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class CCheckComboBox;
class QPushButton;

class COtherConfigPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    COtherConfigPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 554;

    Action OnSet();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    void UpdateSummaries();

    CBlockImage m_clear{11};
    CBlockImage m_arm{16};
    CBlockBinding* m_pClearFields = nullptr;
    CBlockBinding* m_pArmFields = nullptr;

    CCheckComboBox* m_pOutputs = nullptr;     // 1223
    CCheckComboBox* m_pInputs = nullptr;      // 1336
    CCheckComboBox* m_pExceptions = nullptr;  // 1337
    QPushButton* m_pSet = nullptr;            // 3
};
