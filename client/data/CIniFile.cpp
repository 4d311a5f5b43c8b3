/*
 * Loads the settings file whole, turns each line into owned CIniSection and CIniKey objects, and
 * writes them back by joining their ToString texts. Comment lines wait in m_strTailComment until
 * the next header or key takes them; whatever is still waiting after the last line is written at
 * the end. Each setter marks the document dirty, a successful Save clears the flag, and the
 * destructor saves only while it is set. Failed reads and writes keep the errno text in
 * m_strError.
 */
#include "CIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstring>

#include "CAtomicFile.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// New files get owner read/write and read-only for others, minus the process umask.
constexpr mode_t kNewFileMode = 0644;

// The same six characters that isspace accepts in the C locale.
bool IsCBlank(QChar c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks as the C library knows them; other Unicode spaces are text.
QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsCBlank(text[begin])) ++begin;
    while (end > begin && IsCBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// The whole file, or nothing with errno set. A missing file is created
// empty, as the settings file is on a first start.
bool ReadWholeFile(const QString& path, QByteArray* bytes) {
    QByteArray name = QFile::encodeName(path);
    // O_CREAT makes a missing file exist, so a first start reads zero bytes and succeeds.
    int fd = open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return false;
    bytes->clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is retried rather than reported as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, so it is saved and restored for GetErrorText.
            int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (n == 0) break;
        bytes->append(buffer, n);
    }
    close(fd);
    return true;
}

}  // namespace

CIniFile::~CIniFile() {
    if (m_bDirty) Save();
}

// Example: "  -12abc" gives -12. The running value is capped at INT_MAX + 1, so a long digit run
// cannot overflow. After the sign, "-2147483648" gives INT_MIN and "99999999999" gives INT_MAX.
int CIniFile::AtoI(const QString& strText) {
    qsizetype i = 0;
    while (i < strText.size() && IsCBlank(strText[i])) ++i;
    bool negative = false;
    if (i < strText.size() && (strText[i] == '+' || strText[i] == '-')) negative = strText[i++] == '-';
    long long value = 0;
    for (; i < strText.size() && strText[i] >= '0' && strText[i] <= '9'; ++i) {
        value = value * 10 + (strText[i].unicode() - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

QString CIniFile::GetErrorText() {
    const char* text = std::strerror(errno);
    return text != nullptr ? QString::fromLocal8Bit(text) : QStringLiteral("unknown");
}

BOOL CIniFile::Load() {
    QByteArray bytes;
    if (!ReadWholeFile(m_strPath, &bytes)) {
        m_strError = GetErrorText();
        return FALSE;
    }
    // fromUtf8 of a plain char pointer stops at the first NUL, so any text after it is ignored.
    Parse(QString::fromUtf8(bytes.constData()));  // up to the first NUL
    return TRUE;
}

void CIniFile::Parse(const QString& strText) {
    // The split is on LF only; a CR left at a line end is stripped by TrimBlanks in ParseLine.
    for (const QString& line : strText.split(QLatin1Char('\n'))) ParseLine(line);
}

void CIniFile::ParseLine(const QString& strLine) {
    QString line = TrimBlanks(strLine);
    if (line.isEmpty()) return;
    if (line.startsWith(QLatin1Char('['))) {
        QString name = line;
        // Every bracket is removed, not just the outer pair: "[a]b]" names the section "ab". A
        // repeated name makes a second section rather than merging.
        name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        CIniSection* section = AddSection(name);
        section->SetComment(m_strTailComment);
        m_strTailComment.clear();
        return;
    }
    if (line.startsWith(QLatin1Char(';'))) {
        // Comments are joined with no separator: ";a" then ";b" become ";a;b".
        if (m_sections.empty())
            m_strHeadComment += line;
        else
            m_strTailComment += line;
        return;
    }
    qsizetype eq = line.indexOf(QLatin1Char('='));
    // A dropped line leaves any pending comment waiting for the next entry.
    if (m_sections.empty() || eq < 0) return;
    // AddKey, unlike SetKey, keeps duplicate keys. Nothing around "=" is trimmed: "a = 1" gives
    // the name "a " and the value " 1".
    CIniKey* key = m_sections.back()->AddKey(line.left(eq), line.mid(eq + 1));
    key->SetComment(m_strTailComment);
    m_strTailComment.clear();
}

QString CIniFile::ToString() const {
    QString text;
    if (!m_strHeadComment.isEmpty()) text += m_strHeadComment + kCrLf;
    for (const auto& section : m_sections) text += section->ToString();
    if (!m_strTailComment.isEmpty()) text += m_strTailComment + kCrLf;
    return text;
}

BOOL CIniFile::Save() {
    QByteArray name = QFile::encodeName(m_strPath);
    struct stat st {};
    // An existing file keeps its permission bits, including setuid, setgid and sticky; if stat
    // fails, 0644 is used.
    mode_t mode = stat(name.constData(), &st) == 0 ? (st.st_mode & 07777) : kNewFileMode;
    const QByteArray bytes = ToString().toUtf8();
    if (!CAtomicFile::Replace(name.toStdString(), bytes.constData(), static_cast<size_t>(bytes.size()), mode)) {
        m_strError = GetErrorText();
        // m_bDirty stays set, so the destructor tries the save again.
        return FALSE;
    }
    m_bDirty = false;
    return TRUE;
}

// The path and the dirty flag are kept.
void CIniFile::Clear() {
    m_sections.clear();
    m_strHeadComment.clear();
    m_strTailComment.clear();
}

CIniSection* CIniFile::FindSection(const QString& strName) const {
    for (const auto& section : m_sections)
        if (section->GetName().compare(strName, Qt::CaseInsensitive) == 0) return section.get();
    return nullptr;
}

CIniSection* CIniFile::AddSection(const QString& strName) {
    m_sections.push_back(std::make_unique<CIniSection>(strName));
    return m_sections.back().get();
}

QString CIniFile::GetString(const QString& strSection, const QString& strKey, const QString& strDefault) const {
    CIniSection* section = FindSection(strSection);
    return section != nullptr ? section->GetString(strKey, strDefault) : strDefault;
}

int CIniFile::GetInt(const QString& strSection, const QString& strKey, int nDefault) const {
    // The default passes through its decimal text; a key that exists but is not numeric gives 0,
    // not nDefault.
    return AtoI(GetString(strSection, strKey, QString::number(nDefault)));
}

void CIniFile::SetString(const QString& strSection, const QString& strKey, const QString& strValue) {
    // The document is marked dirty even when the new value equals the old one.
    m_bDirty = true;
    CIniSection* section = FindSection(strSection);
    if (section == nullptr) section = AddSection(strSection);
    section->SetKey(strKey, strValue);
}

void CIniFile::SetInt(const QString& strSection, const QString& strKey, int nValue) {
    SetString(strSection, strKey, QString::number(nValue));
}
