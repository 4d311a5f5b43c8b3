#pragma once
// Other inputs (template 550): what the device does when one of five
// exceptions occurs (IP conflict, network down, disk full, disk error,
// manual alarm): sound, recording and snapshots of channels, e-mail,
// screen flash, alarm outputs. One block per type, the type chosen in the
// list; Set writes the block to the type and every type checked in the
// copy-to list, whole (what the page does not edit included). The lists
// show at most the 16 channels and 8 outputs the block holds.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CAlarmLinkage;
class CBlockBinding;
class CCheckComboBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class CExceptionInPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CExceptionInPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 550;
    static constexpr int kTypes = 5;

    Action OnSet();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    void UpdateSummary();

    int m_nType = 0;
    CBlockImage m_block{509};
    CBlockBinding* m_pFields = nullptr;

    QTreeWidget* m_pList = nullptr;        // 214
    QLabel* m_pTypeName = nullptr;         // 1328
    CAlarmLinkage* m_pLinkage = nullptr;
    CCheckComboBox* m_pCopyTo = nullptr;   // 1329
    QPushButton* m_pSet = nullptr;         // 3
};
