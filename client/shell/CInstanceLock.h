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

    // Unavailable: the lock file cannot be made or opened (the caller runs
    // without the check).
    Result Take(const QString& strFolder);
    static QString DefaultFolder();
    static QString FileName() { return QStringLiteral("ORVClient##$$##ORVClient.lock"); }

private:
    int m_fd = -1;  // open while the lock is held
};
