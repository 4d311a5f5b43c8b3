#include "DeviceDialogFields.h"

#include <algorithm>

#include "CGbkCodec.h"
#include "CNumEdit.h"
#include "CheckedFormat.h"

DiscoveryTexts ReadDiscoveryRecord(const QS_DevStatus_t& record) {
    DiscoveryTexts texts;
    texts.strName = CGbkCodec::ToUnicode(record.unTypePart.stDvr.szDevName);
    texts.strIP = CGbkCodec::ToUnicode(record.szIp);
    texts.strMAC = CGbkCodec::ToUnicode(record.szMac);
    texts.strSerial = CGbkCodec::ToUnicode(record.unTypePart.stDvr.szSerialNo);
    texts.strSoftVersion = CGbkCodec::ToUnicode(record.szSoftVersion);
    texts.strHardVersion = CGbkCodec::ToUnicode(record.szHardVersion);
    texts.wPort = record.wPort;
    return texts;
}

QString VersionText(uint32_t dwVersion) {
    return FormatText(QStringLiteral("%d.%d.%d (build %d)"),
                      {static_cast<int>(dwVersion >> 24), static_cast<int>((dwVersion >> 16) & 0xFF),
                       static_cast<int>((dwVersion >> 8) & 0xFF), static_cast<int>(dwVersion & 0xFF)});
}

uint16_t PortFromText(const QString& strText) {
    int value = CNumEdit::ReadNumber(strText);
    return static_cast<uint16_t>(std::clamp(value, 0, 65535));
}
