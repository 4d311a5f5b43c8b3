/*
 * Helpers shared by the device dialogs. They convert a search record's GBK fields to QString,
 * format a packed version number, turn typed text into a port, and place the ten field labels in
 * their rows.
 */
#include "DeviceDialogFields.h"

#include <algorithm>

#include "CGbkCodec.h"
#include "controls/CNumEdit.h"
#include "CheckedFormat.h"
#include "controls/DialogControls.h"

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
    // Each byte from the top down becomes one number, for example 0x01020304 gives "1.2.3 (build
    // 4)".
    return FormatText(QStringLiteral("%d.%d.%d (build %d)"),
                      {static_cast<int>(dwVersion >> 24), static_cast<int>((dwVersion >> 16) & 0xFF),
                       static_cast<int>((dwVersion >> 8) & 0xFF), static_cast<int>(dwVersion & 0xFF)});
}

uint16_t PortFromText(const QString& strText) {
    int value = CNumEdit::ReadNumber(strText);
    // Clamping keeps any value inside the port range: a negative number gives 0 and 70000 gives
    // 65535.
    return static_cast<uint16_t>(std::clamp(value, 0, 65535));
}

void AddDeviceFieldLabels(QWidget* pDlg, int nFirstId, int x, bool bFirmware) {
    // Ten texts, one per row in the header's order; only the ninth changes with bFirmware.
    const char* const texts[kDeviceFieldRows] = {"设备名称：", "IP地址：",   "端口：",     "用户名：",
                                                 "密码：",     "MAC地址：", "序列号：",   "软件版本：",
                                                 bFirmware ? "固件版本：" : "硬件版本：", "版本检查："};
    // Row n goes at y = 7 + 17n dialog units, so the port label (row 2) sits at y 41.
    for (int n = 0; n < kDeviceFieldRows; ++n)
        AddStatic(pDlg, nFirstId + n, QString::fromUtf8(texts[n]), x, DeviceFieldRowY(n), 60, 12);
}
