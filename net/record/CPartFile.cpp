#include "record/CPartFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool CPartFile::Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool CPartFile::IsEmpty() const {
    struct stat st {};
    return TempPath().empty() || stat(TempPath().c_str(), &st) != 0 || st.st_size == 0;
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
    return CAtomicFile::Open(target, 0666, ".part");
}
