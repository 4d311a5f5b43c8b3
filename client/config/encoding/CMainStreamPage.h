#pragma once
// Main-stream encoding (template 543): the three configurations of a
// channel's main stream. The resolutions offered follow the device's
// resolution class in the capacity record it sent at login.
#include "CEncodingPage.h"

class CMainStreamPage : public CEncodingPage {
    Q_OBJECT

public:
    CMainStreamPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 543;
    // The resolutions (code, text) of a resolution class (model flags
    // bits 5-7: 0 up to D1, 32 up to 720p, 64 up to 1080p); none for
    // another class.
    static std::vector<std::pair<int, QString>> Resolutions(int nClass);

protected:
    void FillResolutions(QComboBox* pCombo) override;
};
