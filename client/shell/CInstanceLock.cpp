/*
 * Keeps a single client running by holding an exclusive flock on a file in a chosen folder. Take
 * opens the file and tries the lock without waiting; the destructor closes the descriptor, which
 * releases it.
 */
#include "CInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>

#include "CClientData.h"

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

QString CInstanceLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && QDir(QFile::decodeName(runtime)).exists())
        return QFile::decodeName(runtime);
    return CClientData::ConfigFolder();
}

CInstanceLock::Result CInstanceLock::Take(const QString& strFolder) {
    QByteArray path = QFile::encodeName(QDir(strFolder).filePath(FileName()));
    int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Unavailable;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is read before close can change it: EWOULDBLOCK means another descriptor holds the
        // lock, and any other failure gives Unavailable.
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    // The earlier descriptor is closed only after the new lock is held, so a failed Take keeps any
    // lock this object already had.
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    return Result::Taken;
}
