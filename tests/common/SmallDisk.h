#pragma once
// A file system of its own (tmpfs) of `bytes` mounted on a folder while it
// lives, so that a test meets a disk that fills up. Only where a test may
// mount one: inside scripts/netns (a user namespace of its own); elsewhere
// Ok() is false and the test skips.
#include <sys/mount.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <string>

class CSmallDisk {
public:
    CSmallDisk(const QString& folder, size_t bytes) : m_where(QFile::encodeName(folder)) {
        const std::string options = "size=" + std::to_string(bytes);
        m_bMounted = qgetenv("ORV_NETNS") == "1" && QDir().mkpath(folder) &&
                     mount("tmpfs", m_where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~CSmallDisk() {
        if (m_bMounted) umount2(m_where.constData(), MNT_DETACH);
    }
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;
    bool Ok() const { return m_bMounted; }
    static constexpr const char* kSkipReason =
        "no file system of its own can be mounted here (only inside scripts/netns)";

private:
    QByteArray m_where;
    bool m_bMounted = false;
};
