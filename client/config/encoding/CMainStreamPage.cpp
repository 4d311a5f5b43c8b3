/*
 * Builds the main-stream page's three configuration groups side by side, 186 dialog units apart,
 * and fills their resolution lists from the device's resolution class.
 */
#include "CMainStreamPage.h"

#include <QComboBox>

#include "DeviceRecord.h"

CMainStreamPage::CMainStreamPage(BYTE byDevIndex, QWidget* pParent)
    : CEncodingPage(IDD, byDevIndex, pParent, 1, 3, 425) {
    AddConfig({268, "配置一：", {1068, 1069, 1070, 1071, 1072}, {263, 262, 427, 428, 429}}, 7, 35);
    AddConfig({269, "配置二：", {1078, 1079, 1080, 1081, 1082}, {430, 431, 432, 433, 434}}, 193, 35);
    AddConfig({1339, "配置三：", {1083, 1084, 1085, 1086, 1087}, {435, 437, 264, 265, 266}}, 379, 35);
}

std::vector<std::pair<int, QString>> CMainStreamPage::Resolutions(int nClass) {
    std::vector<std::pair<int, QString>> out;
    // Example: a model byte of 0x47 masks to 0x40 = 64, giving CIF, D1, 1280x720 and 1920x1080; a
    // class of 96 gives an empty list, and with it the page sends nothing.
    if (nClass != 0 && nClass != 32 && nClass != 64) return out;
    out = {{1, QStringLiteral("CIF")}, {4, QStringLiteral("D1")}};
    if (nClass >= 32) out.emplace_back(6, QStringLiteral("1280x720"));
    if (nClass == 64) out.emplace_back(7, QStringLiteral("1920x1080"));
    return out;
}

void CMainStreamPage::FillResolutions(QComboBox* pCombo) {
    for (const auto& [code, text] : Resolutions(Device().stCapacity.byModel & 0xE0)) pCombo->addItem(text, code);
}
