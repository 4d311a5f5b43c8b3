#pragma once
// Sub-stream encoding (template 544): the one configuration of a channel's
// sub stream, whose resolutions are QCIF and CIF on every device.
#include "CEncodingPage.h"

class CSubStreamPage : public CEncodingPage {
    Q_OBJECT

public:
    CSubStreamPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 544;

protected:
    void FillResolutions(QComboBox* pCombo) override;
};
