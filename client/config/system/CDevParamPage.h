#pragma once
// Device parameters (template 343): the general block (name, number, video
// standard), the device clock, the time zone and the NTP settings with the
// device's report of its last and next synchronisation.
//
// Three ways to write: Set sends the general block, then the NTP block; the
// clock button sends the pickers' date and time; choosing a time zone sends
// it at once and reads all four blocks again (no success box).
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CAutoWidthComboBox;
class CBlockBinding;
class CNumEdit;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class CDevParamPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CDevParamPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 343;

    Action OnSet();
    Action OnSetTime();
    Action OnTimeZoneChanged();
    void OnNtpEnable();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    void ShowClock();
    void ShowNtpStatus();

    // Blocks: general (5), clock (8), time zone (9), NTP (7).
    CBlockImage m_general{136};
    CBlockImage m_clock{12};
    CBlockImage m_zone{4};
    CBlockImage m_ntp{154};
    CBlockBinding* m_pGeneralFields = nullptr;
    CBlockBinding* m_pZoneFields = nullptr;
    CBlockBinding* m_pNtpFields = nullptr;

    // General.
    QLineEdit* m_pName = nullptr;             // 272
    CNumEdit* m_pNumber = nullptr;            // 442
    CAutoWidthComboBox* m_pStandard = nullptr;  // 444
    // Clock and zone.
    CAutoWidthComboBox* m_pZone = nullptr;    // 451
    QDateEdit* m_pDate = nullptr;             // 367
    QTimeEdit* m_pTime = nullptr;             // 368
    QPushButton* m_pSetTime = nullptr;        // 446
    // NTP.
    QCheckBox* m_pNtpEnable = nullptr;        // 1026
    CAutoWidthComboBox* m_pServer = nullptr;  // 445
    QLabel* m_pLastSync = nullptr;            // 1027
    QLabel* m_pNextSync = nullptr;            // 1029
    // Page.
    QPushButton* m_pRefresh = nullptr;        // 375
    QPushButton* m_pSet = nullptr;            // 382
};
