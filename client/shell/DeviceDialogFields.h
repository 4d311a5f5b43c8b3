#pragma once
// What the add and login dialogs share: the texts of a discovery record,
// read within their fields, the version text of a capacity record, and the
// port as typed, held within 0..65535.
#include <QString>
#include <cstdint>

#include "ORV_Search_SDK.h"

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
