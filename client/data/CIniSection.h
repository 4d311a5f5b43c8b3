#pragma once
// One section of an INI document: its name, the comment lines before its
// header, and its keys in file order. Key look-ups ignore case and take the
// first match.
#include <QString>
#include <memory>
#include <vector>

#include "CIniKey.h"

class CIniSection {
public:
    explicit CIniSection(const QString& strName) : m_strName(strName) {}
    virtual ~CIniSection() = default;

    QString GetName() const { return m_strName; }
    QString GetComment() const { return m_strComment; }
    void SetComment(const QString& strComment) { m_strComment = strComment; }

    CIniKey* FindKey(const QString& strName) const;
    CIniKey* AddKey(const QString& strName, const QString& strValue);
    // Sets the value of the key, appending the key when it is missing.
    void SetKey(const QString& strName, const QString& strValue);
    QString GetString(const QString& strKey, const QString& strDefault) const;
    const std::vector<std::unique_ptr<CIniKey>>& Keys() const { return m_keys; }

    // The comment and CR LF when there is one, "[name]" CR LF, then each key
    // and CR LF.
    QString ToString() const;

private:
    QString m_strName;
    QString m_strComment;
    std::vector<std::unique_ptr<CIniKey>> m_keys;  // owned
};
