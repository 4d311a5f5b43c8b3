#include "CAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "CUniqueFd.h"

namespace {

std::string Failure(const std::string& path) {
    return "Cannot write " + path + ": " + std::strerror(errno) + "\n";
}

// A link is followed, so that the file it names is replaced, not the link.
std::string Target(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name no other writer uses, created by us (O_EXCL), never followed.
CUniqueFd CreateTemporary(const std::string& path, std::string& name) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    const size_t slash = path.rfind('/');
    const std::string prefix = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                               path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 8; ++i) name += digits[random() % 36];
        // 0666 less the umask, as for any new file of the user's.
        CUniqueFd fd(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.Valid() || errno != EEXIST) return fd;
    }
    return CUniqueFd();
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool CAtomicFile::Replace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string target = Target(path);
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    std::string temporary;
    CUniqueFd fd = CreateTemporary(target, temporary);
    if (!fd.Valid()) {
        error = Failure(path);
        return false;
    }
    bool ok = WriteAll(fd.Get(), bytes) && (!exists || fchmod(fd.Get(), old.st_mode & 07777) == 0) &&
              fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        error = Failure(path);
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself lasts only once the folder is on the disk too.
    CUniqueFd folder(open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) fsync(folder.Get());
    return true;
}
