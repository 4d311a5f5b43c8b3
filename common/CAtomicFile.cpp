#include "CAtomicFile.h"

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

#include "CFdWriter.h"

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

std::string TempName(const std::string& target, const char* pszSuffix) {
    char random[16];
    snprintf(random, sizeof(random), ".%08x", RandomWord());
    return target + random + (pszSuffix != nullptr ? pszSuffix : "");
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

CAtomicFile::~CAtomicFile() { Discard(); }

CAtomicFile::CAtomicFile(CAtomicFile&& other) noexcept
    : m_strTarget(std::move(other.m_strTarget)), m_strTemp(std::exchange(other.m_strTemp, {})),
      m_fd(std::move(other.m_fd)) {}

CAtomicFile& CAtomicFile::operator=(CAtomicFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_strTarget = std::move(other.m_strTarget);
        m_strTemp = std::exchange(other.m_strTemp, {});
        m_fd = std::move(other.m_fd);
    }
    return *this;
}

bool CAtomicFile::Open(const std::string& target, mode_t mode, const char* pszSuffix) {
    Discard();
    m_strTarget = target;
    for (int i = 0; i < kNameTries; ++i) {
        std::string temp = TempName(target, pszSuffix);
        m_fd.Reset(open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (m_fd.Valid()) {
            m_strTemp = std::move(temp);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CAtomicFile::SetMode(mode_t mode) { return fchmod(m_fd.Get(), mode) == 0; }

bool CAtomicFile::Write(const void* pData, size_t nSize) { return CFdWriter::WriteAll(m_fd.Get(), pData, nSize); }

void CAtomicFile::Close() { m_fd.Reset(); }

bool CAtomicFile::Commit(Sync sync) {
    if (m_strTemp.empty()) {
        errno = ENOENT;
        return false;
    }
    if (sync != Sync::None) {
        // The name must not hold a file whose bytes a crash could still lose.
        if (!m_fd.Valid()) m_fd.Reset(open(m_strTemp.c_str(), O_RDONLY | O_CLOEXEC));
        if (!m_fd.Valid() || fsync(m_fd.Get()) != 0) return false;
    }
    if (!m_fd.Close()) return false;
    if (rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) return false;
    m_strTemp.clear();
    if (sync == Sync::FileAndFolder) {
        // The rename itself lasts only once the folder is on the disk too.
        CUniqueFd folder(open(Folder(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Valid()) fsync(folder.Get());
    }
    return true;
}

bool CAtomicFile::PlaceIfFree() {
    Close();
    if (m_strTemp.empty()) return false;
    if (RenameNoReplace(m_strTemp, m_strTarget)) {
        m_strTemp.clear();
        return true;
    }
    Discard();
    return false;
}

void CAtomicFile::Discard() {
    const int saved = errno;
    Close();
    if (!m_strTemp.empty()) unlink(m_strTemp.c_str());
    m_strTemp.clear();
    errno = saved;
}

bool CAtomicFile::Replace(const std::string& target, const void* pData, size_t nSize, mode_t mode) {
    // What fails on the way is discarded with the object, errno kept.
    CAtomicFile file;
    return file.Open(target, mode) && file.SetMode(mode) && file.Write(pData, nSize) && file.Commit(Sync::File);
}
