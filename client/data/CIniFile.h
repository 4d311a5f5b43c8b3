#pragma once
// A small INI document, read and written whole (the settings file).
//
// Reading: lines end at LF (a CR before it goes with the blanks); each line
// is stripped of blanks at both ends; "[" starts a section header (every
// "[" and "]" removed: the rest is the name); ";" a comment; any other line
// is name=value, split at the first "=" with nothing trimmed around it (a
// blank before "=" belongs to the name). Comment lines join, without
// separators, into the comment of the next section or key; those before
// the first section are the head comment, those after the last entry the
// tail comment. Key lines before the first section and lines without "="
// are dropped. The text ends at its first NUL.
// Writing: head comment, then per section its comment, "[name]" and each
// key (its comment, name=value), then the tail comment; every line ends in
// CR LF, no blank lines. The file is replaced through a temporary file.
//
// Look-ups of sections and keys ignore case and take the first match: a
// second section of the same name is kept and written back untouched.
#include <QString>
#include <memory>
#include <vector>

#include "CIniSection.h"
#include "WinTypes.h"

class CIniFile {
public:
    CIniFile() = default;
    // Saves the document when a set made it dirty.
    virtual ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    void SetPath(const QString& strPath) { m_strPath = strPath; }
    QString GetPath() const { return m_strPath; }

    // Appends the sections and keys of the file (created empty when it does
    // not exist). FALSE, with the reason in GetLastErrorText, when it cannot
    // be read.
    BOOL Load();
    BOOL Save();
    void Clear();
    // Appends the sections and keys of a text, as Load does for a file.
    void Parse(const QString& strText);
    QString ToString() const;

    CIniSection* FindSection(const QString& strName) const;
    CIniSection* AddSection(const QString& strName);
    QString GetString(const QString& strSection, const QString& strKey, const QString& strDefault) const;
    int GetInt(const QString& strSection, const QString& strKey, int nDefault) const;
    void SetString(const QString& strSection, const QString& strKey, const QString& strValue);
    void SetInt(const QString& strSection, const QString& strKey, int nValue);

    // The system's text of the calling thread's last error (errno).
    static QString GetErrorText();
    QString GetLastErrorText() const { return m_strError; }
    bool IsDirty() const { return m_bDirty; }
    const std::vector<std::unique_ptr<CIniSection>>& Sections() const { return m_sections; }
    QString GetHeadComment() const { return m_strHeadComment; }

    // Decimal as atoi reads it: leading blanks and a sign, digits up to the
    // first non-digit; an empty or non-numeric text is 0.
    static int AtoI(const QString& strText);

private:
    void ParseLine(const QString& strLine);

    QString m_strHeadComment;
    QString m_strTailComment;  // comment lines after the last entry, pending
    QString m_strPath = QStringLiteral("ini.ini");
    QString m_strError;
    std::vector<std::unique_ptr<CIniSection>> m_sections;  // owned
    bool m_bDirty = false;
};
