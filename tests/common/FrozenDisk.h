#pragma once
// A small ext4 file system in an image file, mounted through a loop device
// in a folder of the test's, that can be frozen as fsfreeze freezes one:
// while frozen, every open that creates or truncates a file and every write
// on it blocks (uninterruptibly) until it is thawed, as on a mount whose
// disk does not answer. Needs root, a loop device, mkfs.ext4 and mount;
// Ok() is false where the system refuses any of them. The destructor thaws
// it before it unmounts it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class CFrozenDisk {
public:
    // folder: an empty folder of the test's; the image and the mount point
    // are made in it.
    explicit CFrozenDisk(const std::string& folder) : m_image(folder + "/disk.img"), m_mount(folder + "/mnt") {
        if (geteuid() != 0) return;
        const std::string make = "truncate -s 64M '" + m_image + "' && mkfs.ext4 -q '" + m_image + "' && mkdir -p '" +
                                 m_mount + "' && mount -o loop '" + m_image + "' '" + m_mount + "'";
        if (Run(make) != 0) return;
        m_mounted = true;
        m_fd = open(m_mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~CFrozenDisk() {
        Thaw();
        if (m_fd >= 0) close(m_fd);
        if (m_mounted) Run("umount '" + m_mount + "'");
        std::remove(m_image.c_str());
    }
    CFrozenDisk(const CFrozenDisk&) = delete;
    CFrozenDisk& operator=(const CFrozenDisk&) = delete;

    bool Ok() const { return m_fd >= 0; }
    std::string Path(const std::string& name) const { return m_mount + "/" + name; }

    bool Freeze() {
        m_frozen = Ok() && ioctl(m_fd, FIFREEZE, 0) == 0;
        return m_frozen;
    }
    void Thaw() {
        if (m_frozen) ioctl(m_fd, FITHAW, 0);
        m_frozen = false;
    }
    bool Frozen() const { return m_frozen; }

private:
    static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

    std::string m_image;
    std::string m_mount;
    bool m_mounted = false;
    bool m_frozen = false;
    int m_fd = -1;
};
