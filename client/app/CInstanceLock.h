#pragma once
// One running copy of the client: an exclusive, non-blocking flock on
// "ORVClient##$$##ORVClient.lock" in $XDG_RUNTIME_DIR (else the client's
// configuration folder), held until the object dies or the process ends
// (the kernel drops it then, crash or not). It works across network
// namespaces, which abstract sockets would not.
#include <QString>

class CInstanceLock {
public:
    enum class Result { Taken, HeldElsewhere, Unavailable };

    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Makes the folder (0700) when it is missing. Unavailable: the lock
    // file cannot be made, opened or locked for another reason than a copy
    // holding it (ErrorText says why); the caller must not run then.
    Result Take(const QString& strFolder);
    // The system's reason of the last Unavailable.
    QString ErrorText() const { return m_strError; }
    QString LockPath(const QString& strFolder) const;
    static QString DefaultFolder();
    static QString FileName() { return QStringLiteral("ORVClient##$$##ORVClient.lock"); }

private:
    Result Unavailable(int error);

    int m_fd = -1;  // open while the lock is held
    QString m_strError;
};
