/*
 * Decides whether a folder is a writable local folder. stat gives the folder's device numbers,
 * mountinfo gives that device's file-system type, and sysfs tells whether the block device is
 * removable. A device that sysfs does not list passes the last check.
 */
#include "FixedDiskCheck.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// IsNetworkFileSystem matches these as prefixes, so "nfs4" counts as "nfs".
const char* const kNetworkTypes[] = {"nfs",    "cifs",   "smb",       "ncpfs",      "9p",        "afs",
                                     "ceph",   "gluster", "lustre",   "davfs",      "fuse.sshfs", "fuse.rclone",
                                     "fuse.s3fs", "fuse.davfs", "fuse.gvfsd-fuse", "fuse.curlftpfs"};

// The removable flag of the disk behind a block device's sysfs folder: the
// folder's own (a whole disk) or its parent's (a partition).
bool IsRemovable(const QString& strDeviceDir) {
    // Resolving the dev/block link gives the real device folder, from which "/../removable"
    // reaches the whole disk of a partition.
    QString dir = QFileInfo(strDeviceDir).canonicalFilePath();
    if (dir.isEmpty()) return false;
    for (const QString& candidate : {dir + QStringLiteral("/removable"), dir + QStringLiteral("/../removable")}) {
        QFile flag(candidate);
        if (!flag.open(QIODevice::ReadOnly)) continue;
        // The first flag file that opens decides, so a whole disk's own flag is read and its
        // parent's is not.
        return flag.readAll().trimmed() == "1";
    }
    return false;
}

}  // namespace

bool IsNetworkFileSystem(const QString& strType) {
    for (const char* type : kNetworkTypes)
        if (strType.startsWith(QLatin1String(type))) return true;
    return false;
}

QString MountTypeOf(unsigned nMajor, unsigned nMinor) {
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly)) return {};
    // The third field of mountinfo holds the device as major:minor, e.g. "8:1".
    QByteArray device = QByteArray::number(nMajor) + ':' + QByteArray::number(nMinor);
    // "id parent major:minor root mount-point options [optional...] - type source super-options"
    while (!mounts.atEnd()) {
        QList<QByteArray> fields = mounts.readLine().trimmed().split(' ');
        if (fields.size() < 3 || fields[2] != device) continue;
        // The optional fields vary in number, so the type is taken from the field after the "-"
        // separator.
        qsizetype dash = fields.indexOf("-");
        if (dash >= 0 && dash + 1 < fields.size()) return QString::fromUtf8(fields[dash + 1]);
    }
    return {};
}

bool IsFixedDiskFolder(const QString& strFolder, const QString& strSysRoot) {
    QByteArray path = QFile::encodeName(strFolder);
    struct stat info{};
    if (path.isEmpty() || stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (access(path.constData(), W_OK) != 0) return false;
    unsigned major = ::major(info.st_dev);
    unsigned minor = ::minor(info.st_dev);
    if (IsNetworkFileSystem(MountTypeOf(major, minor))) return false;
    QString device = QStringLiteral("%1/dev/block/%2:%3").arg(strSysRoot).arg(major).arg(minor);
    return !(QFileInfo::exists(device) && IsRemovable(device));
}
