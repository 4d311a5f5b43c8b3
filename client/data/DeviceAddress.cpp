/*
 * Splits the text on dots and checks exactly four parts by hand.
 */
#include "DeviceAddress.h"

#include <QStringList>

bool IsDeviceAddress(const QString& strAddress) {
    const QStringList parts = strAddress.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        // "", "01" and "1234" fail here; "256" fails only the range test.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == QLatin1Char('0'))) return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        if (part.toInt() > 255) return false;
    }
    return true;
}
