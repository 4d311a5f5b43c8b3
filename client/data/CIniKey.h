#pragma once
// One key of an INI document: name, value and the comment lines that stood
// before it (joined without separators, as read).
#include <QString>

class CIniKey {
public:
    CIniKey(const QString& strName, const QString& strValue) : m_strName(strName), m_strValue(strValue) {}
    virtual ~CIniKey() = default;

    virtual QString GetName() const { return m_strName; }
    virtual QString GetValue() const { return m_strValue; }
    virtual void SetValue(const QString& strValue) { m_strValue = strValue; }
    virtual void SetComment(const QString& strComment) { m_strComment = strComment; }
    // The comment and CR LF when there is one, then name=value (no line end).
    virtual QString ToString() const;

    QString GetComment() const { return m_strComment; }

private:
    QString m_strName;
    QString m_strValue;
    QString m_strComment;
};
