#pragma once
// The number of entries in a folder: /proc/self/fd and /proc/self/task count
// the descriptors and threads a test must leave as it found them.
#include <dirent.h>

#include <cstddef>

inline size_t CountEntries(const char* dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}
