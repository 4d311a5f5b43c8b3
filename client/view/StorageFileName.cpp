/*
 * Turns device names into single path components, builds capture stems from a prefix, device,
 * channel and time, and joins folders with names. It also claims a new file by trying numbered
 * names in turn, and recognises the numbered files that a recording continues in. ExtensionAt,
 * used for suffixing and for recognising, counts only a dot after the last slash, so a dot in a
 * folder name is never taken for an extension.
 */
#include "StorageFileName.h"

#include <QFile>
#include <QFileInfo>

#include "CClientData.h"
#include "CGbkCodec.h"

namespace {

// More than any folder needs; a bound so that a full folder ends the search.
constexpr int kMaxSuffix = 10000;

// Only the slash, codes below 0x20 (NUL included) and 0x7F are replaced.
bool IsUnsafe(QChar c) { return c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F; }

// Where the extension of the file name of strPath starts (its size when the
// name has none).
qsizetype ExtensionAt(const QString& strPath) {
    const qsizetype dot = strPath.lastIndexOf(QLatin1Char('.'));
    // Example: in "a.b/c" the dot lies before the slash, so the size 5 is returned and the name
    // has no extension.
    return dot > strPath.lastIndexOf(QLatin1Char('/')) ? dot : strPath.size();
}

}  // namespace

QString DeviceNameComponent(const char* field, size_t fieldSize) {
    QString name = CGbkCodec::ToUnicodeRaw(field, fieldSize);
    for (QChar& c : name)
        if (IsUnsafe(c)) c = QLatin1Char('_');
    // No hidden files: a leading dot (".hidden", "..", "../x") becomes "_".
    for (QChar& c : name) {
        // Only the run of leading dots is replaced, so "..a.b" becomes "__a.b".
        if (c != QLatin1Char('.')) break;
        c = QLatin1Char('_');
    }
    // An empty component would leave a joined path naming the folder itself.
    if (name.isEmpty()) return QStringLiteral("_");
    return name;
}

QString CaptureStem(const QString& strPrefix, const QString& strDevice, int nChannel, const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    // Channel 3 becomes "03". The year takes four digits and every other field two, each
    // zero-padded, so stems from one channel sort by time.
    return QStringLiteral("%1%2_CHAN%3_TIME%4%5%6%7%8%9")
        .arg(strPrefix, strDevice)
        .arg(nChannel, 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString JoinStoragePath(const QString& strFolder, const QString& strName) {
    // An empty folder leaves the name as it is, without a leading slash.
    if (strFolder.isEmpty()) return strName;
    return strFolder.endsWith(QLatin1Char('/')) ? strFolder + strName : strFolder + QLatin1Char('/') + strName;
}

QString ReserveStorageFile(const QString& strFolder, const QString& strStem, const QString& strExt) {
    // If the folder cannot be made, no name is tried.
    if (!CClientData::CreateFolderPath(strFolder)) return QString();
    for (int n = 1; n <= kMaxSuffix; ++n) {
        // n 1 gives the bare stem; later tries give "<stem>-2<ext>" and so on, up to kMaxSuffix.
        const QString name = n == 1 ? strStem + strExt : QStringLiteral("%1-%2%3").arg(strStem).arg(n).arg(strExt);
        const QString path = JoinStoragePath(strFolder, name);
        QFile file(path);
        // NewOnly makes the open fail when the path exists, so checking and creating are one step;
        // the empty file stays on disk as the claim when file goes out of scope.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        // Anything but "taken" (no right to write, a full disk) ends the search.
        if (!QFileInfo::exists(path)) return QString();
    }
    // Every candidate already existed.
    return QString();
}

QString SuffixedFileName(const QString& strPath, const QString& strSuffix) {
    const qsizetype ext = ExtensionAt(strPath);
    // Example: "d/rec.avi" with "_2" gives "d/rec_2.avi"; "d/rec" gives "d/rec_2".
    return strPath.left(ext) + strSuffix + strPath.mid(ext);
}

QString NumberedFileName(const QString& strPath, int n) { return SuffixedFileName(strPath, QStringLiteral("_%1").arg(n)); }

bool IsFileOfRecording(const QString& strRecording, const QString& strFile) {
    if (strRecording.isEmpty()) return false;
    if (strFile == strRecording) return true;
    const qsizetype at = ExtensionAt(strRecording);
    const QStringView stem = QStringView(strRecording).left(at);
    const QStringView ext = QStringView(strRecording).mid(at);
    // The file name needs room for at least the stem, the extension, an underscore and one digit.
    if (strFile.size() < stem.size() + ext.size() + 2) return false;
    if (!strFile.startsWith(stem) || !strFile.endsWith(ext)) return false;
    // This is what lies between the stem and the extension: "rec_12.avi" checked against "rec.avi"
    // gives "_12".
    const QStringView number = QStringView(strFile).mid(stem.size(), strFile.size() - stem.size() - ext.size());
    if (number[0] != QLatin1Char('_')) return false;
    for (QChar c : number.mid(1))
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}
