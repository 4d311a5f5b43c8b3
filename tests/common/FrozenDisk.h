#pragma once
// A small ext4 file system in an image file, mounted through a loop device
// in a folder of the test's, that can be frozen as fsfreeze freezes one:
// while frozen, every open that creates or truncates a file and every write
// on it blocks (uninterruptibly) until it is thawed, as on a mount whose
// disk does not answer. Needs root, a loop device, mkfs.ext4 and mount;
// Ok() is false where the system refuses any of them.
//
// A watchdog process thaws and unmounts it, also when the test does not
// get to: a test that aborts, or is killed at its time-out, while the disk
// is frozen would otherwise leave a frozen mount behind, and a process
// that cannot end (its thread blocked on the disk keeps it). The watchdog
// is a process of its own session, not a child of the test (a time-out
// kills the test's children with it); it thaws, unmounts and removes the
// image
// - when the test's end of its pipe closes (the destructor, or the test's
//   end),
// - when the test is dying with a thread held by the disk: its main thread
//   has ended, a SIGKILL is pending for it, or it dumps core,
// - and it thaws a disk frozen for longer than Freeze's bound.
// The destructor waits until the watchdog has done that.
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

class CFrozenDisk {
public:
    // How long a disk stays frozen at most, unless Freeze says otherwise.
    static constexpr int kMaxFrozenMs = 60000;

    // folder: an empty folder of the test's; the image and the mount point
    // are made in it.
    explicit CFrozenDisk(const std::string& folder) : m_image(folder + "/disk.img"), m_mount(folder + "/mnt") {
        if (geteuid() != 0) return;
        const std::string make = "truncate -s 64M '" + m_image + "' && mkfs.ext4 -q '" + m_image + "' && mkdir -p '" +
                                 m_mount + "' && mount -o loop '" + m_image + "' '" + m_mount + "'";
        if (Run(make) != 0) {
            std::remove(m_image.c_str());
            return;
        }
        m_fd = open(m_mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0 || !StartWatchdog()) {
            if (m_fd >= 0) close(m_fd);
            m_fd = -1;
            Run("umount '" + m_mount + "'");
            std::remove(m_image.c_str());
        }
    }
    ~CFrozenDisk() {
        if (m_fd < 0) return;
        Thaw();
        close(m_fd);
        close(m_toWatchdog);  // the watchdog unmounts now
        // It closes its end once the disk is unmounted and the image gone.
        pollfd done{m_fromWatchdog, POLLIN, 0};
        char byte = 0;
        while (poll(&done, 1, 20000) > 0 && read(m_fromWatchdog, &byte, 1) > 0) {
        }
        close(m_fromWatchdog);
    }
    CFrozenDisk(const CFrozenDisk&) = delete;
    CFrozenDisk& operator=(const CFrozenDisk&) = delete;

    bool Ok() const { return m_fd >= 0; }
    std::string Path(const std::string& name) const { return m_mount + "/" + name; }

    // Frozen until Thaw, the test's end, or maxMs at most.
    bool Freeze(int maxMs = kMaxFrozenMs) {
        m_frozen = Ok() && ioctl(m_fd, FIFREEZE, 0) == 0;
        if (m_frozen) Tell('F', maxMs);
        return m_frozen;
    }
    void Thaw() {
        if (m_frozen) ioctl(m_fd, FITHAW, 0);
        if (m_frozen) Tell('T', 0);
        m_frozen = false;
    }
    bool Frozen() const { return m_frozen; }

private:
    // What the test tells the watchdog: the disk frozen for ms at most
    // ('F'), or thawed ('T').
    struct Message {
        char what;
        int32_t ms;
    };

    static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

    void Tell(char what, int ms) const {
        const Message message{what, ms};
        (void)!write(m_toWatchdog, &message, sizeof(message));
    }

    // The watchdog, a grandchild in a session of its own: the child that
    // forks it ends at once, so that nothing of the test's is its parent.
    bool StartWatchdog() {
        int toWatchdog[2], fromWatchdog[2];
        if (pipe2(toWatchdog, O_CLOEXEC) != 0) return false;
        if (pipe2(fromWatchdog, O_CLOEXEC) != 0) {
            close(toWatchdog[0]);
            close(toWatchdog[1]);
            return false;
        }
        const pid_t test = getpid();
        const pid_t child = fork();
        if (child == 0) {
            setsid();
            if (fork() == 0) Watch(test, toWatchdog[0], fromWatchdog[1], m_fd, m_mount.c_str(), m_image.c_str());
            _exit(0);
        }
        close(toWatchdog[0]);
        close(fromWatchdog[1]);
        m_toWatchdog = toWatchdog[1];
        m_fromWatchdog = fromWatchdog[0];
        if (child < 0) {
            close(m_toWatchdog);
            close(m_fromWatchdog);
            return false;
        }
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return true;
    }

    // The watchdog's life; it runs in a copy of a test process that may
    // have had other threads, so it makes system calls only, with no memory
    // taken.
    [[noreturn]] static void Watch(pid_t test, int in, int out, int disk, const char* mount, const char* image) {
        KeepOnly(in, out, disk);
        int64_t thawAtMs = -1;  // while frozen
        for (;;) {
            pollfd told{in, POLLIN, 0};
            if (poll(&told, 1, 50) > 0) {
                Message message{};
                const ssize_t n = read(in, &message, sizeof(message));
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;  // the test's end has closed
                if (n == sizeof(message)) thawAtMs = message.what == 'F' ? NowMs() + message.ms : -1;
                continue;
            }
            if (thawAtMs >= 0 && NowMs() >= thawAtMs) {
                ioctl(disk, FITHAW, 0);
                thawAtMs = -1;
            }
            if (Dying(test)) break;
        }
        ioctl(disk, FITHAW, 0);
        close(disk);
        // A file the test still holds open there (a writer of its own, or a
        // dying test's) keeps the disk busy: it goes once that is closed.
        if (umount2(mount, 0) != 0) umount2(mount, MNT_DETACH);
        unlink(image);
        _exit(0);
    }

    // Standard input and output on /dev/null (the test's output is read by
    // its runner until every holder has closed it), every other descriptor
    // of the test's closed but the three kept.
    static void KeepOnly(int a, int b, int c) {
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            if (null >= 0 && null != fd) dup2(null, fd);
        int keep[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (keep[j] < keep[i]) std::swap(keep[i], keep[j]);
        unsigned from = 3;
        for (int fd : keep) {
            if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
            from = static_cast<unsigned>(fd) + 1;
        }
        close_range(from, ~0u, 0);
    }

    static int64_t NowMs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    // The whole of a small /proc file into buf, terminated; false when the
    // process is gone.
    static bool ReadProc(pid_t pid, const char* file, char* buf, size_t size) {
        char path[64] = "/proc/";
        char digits[16];
        int n = 0;
        for (pid_t v = pid; v > 0 && n < 15; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        size_t at = std::strlen(path);
        while (n > 0) path[at++] = digits[--n];
        path[at++] = '/';
        for (const char* p = file; *p != '\0' && at + 1 < sizeof(path);) path[at++] = *p++;
        path[at] = '\0';
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const ssize_t len = read(fd, buf, size - 1);
        close(fd);
        if (len <= 0) return false;
        buf[len] = '\0';
        return true;
    }

    // The value after "\n<name>:" as a number in base.
    static unsigned long long Field(const char* status, const char* name, int base) {
        char key[32] = "\n";
        std::strncat(key, name, sizeof(key) - 3);
        std::strncat(key, ":", 2);
        const char* at = std::strstr(status, key);
        return at == nullptr ? 0 : std::strtoull(at + std::strlen(key), nullptr, base);
    }

    // The test is ending but a thread of it may be held by the disk: its
    // main thread has ended (a zombie), a SIGKILL is pending (killed, or
    // another thread's fatal signal), or it dumps core; or it is gone.
    static bool Dying(pid_t test) {
        char stat[1024];
        if (!ReadProc(test, "stat", stat, sizeof(stat))) return true;
        const char* state = std::strrchr(stat, ')');
        if (state == nullptr || state[1] == '\0' || state[2] == 'Z' || state[2] == 'X') return true;
        char status[4096];
        if (!ReadProc(test, "status", status, sizeof(status))) return true;
        constexpr unsigned long long kKill = 1ull << (SIGKILL - 1);
        return (Field(status, "SigPnd", 16) & kKill) != 0 || (Field(status, "ShdPnd", 16) & kKill) != 0 ||
               Field(status, "CoreDumping", 10) != 0;
    }

    std::string m_image;
    std::string m_mount;
    bool m_frozen = false;
    int m_fd = -1;
    int m_toWatchdog = -1;    // the test's end: its close tells the watchdog to end
    int m_fromWatchdog = -1;  // closed by the watchdog once it has unmounted
};
