#include "record/CPartFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

constexpr int kNameTries = 16;

uint32_t RandomWord() {
    uint32_t word = 0;
    if (getrandom(&word, sizeof(word), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(word))) return word;
    // Without the kernel's pool a clash is only less unlikely: O_EXCL still
    // refuses a name that is taken.
    static std::atomic<uint32_t> s_counter{0};
    return static_cast<uint32_t>(getpid()) * 2654435761u + s_counter.fetch_add(1);
}

std::string TempName(const std::string& target) {
    char suffix[16];
    snprintf(suffix, sizeof(suffix), ".%08x.part", RandomWord());
    return target + suffix;
}

// A rename that never replaces; where the file system cannot say so in one
// call, a link does the same.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

CPartFile::~CPartFile() { Discard(); }

CPartFile::CPartFile(CPartFile&& other) noexcept
    : m_strTarget(std::move(other.m_strTarget)), m_strTemp(std::exchange(other.m_strTemp, {})),
      m_fd(std::exchange(other.m_fd, -1)) {}

CPartFile& CPartFile::operator=(CPartFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_strTarget = std::move(other.m_strTarget);
        m_strTemp = std::exchange(other.m_strTemp, {});
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool CPartFile::Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool CPartFile::Open(const std::string& target) {
    Discard();
    // What a direct open of the target would have refused is refused here,
    // not at the rename when the transfer is over.
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (access(target.c_str(), W_OK) != 0) return false;
    }
    m_strTarget = target;
    for (int i = 0; i < kNameTries; ++i) {
        std::string temp = TempName(target);
        int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_strTemp = std::move(temp);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void CPartFile::Close() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

bool CPartFile::Commit() {
    if (m_strTemp.empty()) {
        errno = ENOENT;
        return false;
    }
    // The name must not hold a file whose bytes a crash could still lose.
    if (m_fd < 0) m_fd = open(m_strTemp.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0 || fsync(m_fd) != 0) return false;
    Close();
    if (rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) return false;
    m_strTemp.clear();
    return true;
}

bool CPartFile::PlaceIfFree() {
    Close();
    if (m_strTemp.empty()) return false;
    if (RenameNoReplace(m_strTemp, m_strTarget)) {
        m_strTemp.clear();
        return true;
    }
    Discard();
    return false;
}

void CPartFile::Discard() {
    Close();
    if (m_strTemp.empty()) return;
    unlink(m_strTemp.c_str());
    m_strTemp.clear();
}
