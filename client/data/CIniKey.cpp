/*
 * Writes one key as its comment line, if any, then name=value.
 */
#include "CIniKey.h"

QString CIniKey::ToString() const {
    QString text;
    if (!m_strComment.isEmpty()) text = m_strComment + QStringLiteral("\r\n");
    return text + m_strName + QLatin1Char('=') + m_strValue;
}
