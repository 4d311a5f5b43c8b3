/*
 * Writes a file by filling a temporary beside it and renaming it over the target, so the target
 * holds the old or the new content whole. The temporary gets the mode, the bytes and an fsync
 * first. On failure it is unlinked and errno keeps the first error.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace {
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool WriteFileAtomically(const QString& strPath, const QByteArray& bytes, mode_t mode) {
    QByteArray target = QFile::encodeName(strPath);
    QByteArray temp = target + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp.constData());
        errno = saved;
    }
    return ok;
}
