/*
 * Keeps a section's keys as owned CIniKey objects in file order. Look-ups ignore case and return
 * the first match, so SetKey changes only the first of several same-named keys and appends new
 * keys at the end. ToString writes the comment, the header and each key, each followed by CR LF.
 */
#include "CIniSection.h"

CIniKey* CIniSection::FindKey(const QString& strName) const {
    for (const auto& key : m_keys)
        if (key->GetName().compare(strName, Qt::CaseInsensitive) == 0) return key.get();
    return nullptr;
}

// No duplicate check is made, so duplicate keys read from a file are all kept and written back.
CIniKey* CIniSection::AddKey(const QString& strName, const QString& strValue) {
    m_keys.push_back(std::make_unique<CIniKey>(strName, strValue));
    return m_keys.back().get();
}

void CIniSection::SetKey(const QString& strName, const QString& strValue) {
    if (CIniKey* key = FindKey(strName)) {
        key->SetValue(strValue);
        return;
    }
    AddKey(strName, strValue);
}

QString CIniSection::GetString(const QString& strKey, const QString& strDefault) const {
    CIniKey* key = FindKey(strKey);
    return key != nullptr ? key->GetValue() : strDefault;
}

QString CIniSection::ToString() const {
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (!m_strComment.isEmpty()) text += m_strComment + crlf;
    text += QLatin1Char('[') + m_strName + QLatin1Char(']') + crlf;
    for (const auto& key : m_keys) text += key->ToString() + crlf;
    return text;
}
