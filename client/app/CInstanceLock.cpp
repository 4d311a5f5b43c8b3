#include "CInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

#include "CClientData.h"
#include "CIniFile.h"

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

QString CInstanceLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && QDir(QFile::decodeName(runtime)).exists())
        return QFile::decodeName(runtime);
    return CClientData::ConfigFolder();
}

QString CInstanceLock::LockPath(const QString& strFolder) const { return QDir(strFolder).filePath(FileName()); }

CInstanceLock::Result CInstanceLock::Unavailable(int error) {
    // The settings file's wording of a system error, which reads errno.
    errno = error;
    m_strError = CIniFile::GetErrorText();
    return Result::Unavailable;
}

CInstanceLock::Result CInstanceLock::Take(const QString& strFolder) {
    // At a first start the configuration folder does not exist yet: a lock
    // that could not be made there would let a second copy run.
    if (!QFileInfo::exists(strFolder)) {
        if (!QDir().mkpath(strFolder)) return Unavailable(errno != 0 ? errno : EACCES);
        chmod(QFile::encodeName(strFolder).constData(), 0700);
    }
    QByteArray path = QFile::encodeName(LockPath(strFolder));
    int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Unavailable(errno);
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Unavailable(error);
    }
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    m_strError.clear();
    return Result::Taken;
}
