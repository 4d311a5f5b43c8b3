/*
 * The sub-stream page is the shared encoding page with one configuration group, whose resolution
 * list holds only QCIF (value 0) and CIF (value 1).
 */
#include "CSubStreamPage.h"

#include <QComboBox>

CSubStreamPage::CSubStreamPage(BYTE byDevIndex, QWidget* pParent) : CEncodingPage(IDD, byDevIndex, pParent, 2, 1, 435) {
    AddConfig({433, "子码流：", {1073, 1074, 1075, 1076, 1077}, {263, 262, 427, 428, 429}}, 7, 35);
}

void CSubStreamPage::FillResolutions(QComboBox* pCombo) {
    pCombo->addItem(QStringLiteral("QCIF"), 0);
    pCombo->addItem(QStringLiteral("CIF"), 1);
}
