#pragma once
// What the add and login dialogs share: the texts of a discovery record,
// read within their fields, the version text of a capacity record, and the
// port as typed, held within 0..65535.
#include <QString>
#include <cstdint>

#include "ORV_Search_SDK.h"

class QWidget;

struct DiscoveryTexts {
    QString strName;
    QString strIP;
    QString strMAC;
    QString strSerial;
    QString strSoftVersion;
    QString strHardVersion;
    uint16_t wPort = 0;
};
DiscoveryTexts ReadDiscoveryRecord(const QS_DevStatus_t& record);

// "%d.%d.%d (build %d)" of a version whose bytes are, from the top, major,
// minor, revision and build.
QString VersionText(uint32_t dwVersion);

// A typed port: digits read as a decimal number, held at 65535 (a pasted
// larger number must not wrap round to another port).
uint16_t PortFromText(const QString& strText);

// The rows of the device fields, 17 dialog units apart from y = 7: name,
// address, port, user, password, MAC, serial number, software version,
// hardware (or firmware) version, version check.
constexpr int kDeviceFieldRows = 10;
constexpr int DeviceFieldRowY(int n) { return 7 + n * 17; }
// Their labels at x, 60 wide, ids nFirstId.. in row order.
void AddDeviceFieldLabels(QWidget* pDlg, int nFirstId, int x, bool bFirmware);
