#pragma once
// Snapshots (template 545): the picture quality of the snapshots a channel
// takes (high, medium, low), copied to other channels if asked.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class CCheckComboBox;
class QComboBox;
class QPushButton;

class CSnapshotPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CSnapshotPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 545;

    void OnChannelChanged();
    Action OnSet();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    int m_nChannel = 0;
    CBlockImage m_snapshot{5};
    CBlockBinding* m_pFields = nullptr;

    QComboBox* m_pChannel = nullptr;      // 471
    CCheckComboBox* m_pCopyTo = nullptr;  // 373
    QPushButton* m_pSet = nullptr;        // 574
};
