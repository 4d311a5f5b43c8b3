#pragma once
// Audio (template 546): the device's audio encoding: coding, sample rate,
// sample width, mono or stereo and data length. One block for the device.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class QComboBox;
class QPushButton;

class CAudioPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CAudioPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 546;

    Action OnSet();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    CBlockImage m_audio{20};
    CBlockBinding* m_pFields = nullptr;

    // Sample rate 1079, width 1080, channels 1081, coding 1082, length 1083.
    QComboBox* m_pRate = nullptr;
    QComboBox* m_pWidth = nullptr;
    QComboBox* m_pChannels = nullptr;
    QComboBox* m_pCoding = nullptr;
    QComboBox* m_pLength = nullptr;
    QPushButton* m_pSet = nullptr;  // 574
};
