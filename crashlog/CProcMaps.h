#pragma once
// Reads the process's memory map (/proc/self/maps) with open/read into a
// static buffer, one line at a time, so that it may run in a signal handler.
// Not reentrant: the caller serialises scans (the crash reporter lets one
// thread report at a time).
#include <cstddef>
#include <cstdint>

struct MapEntry {
    uintptr_t start = 0;
    uintptr_t end = 0;       // one past the last byte
    uint64_t offset = 0;     // file offset of `start`
    bool accessible = false; // any of r, w, x (a "---p" guard is not)
    bool executable = false;
    const char* path = nullptr;  // points into the line; valid during the callback only
    size_t pathLen = 0;          // 0 for anonymous memory
};

class CProcMaps {
public:
    // Return false to stop the scan.
    using Visitor = bool (*)(const MapEntry& entry, void* context);

    // Parses one line without its "\n". False for a malformed line.
    static bool ParseLine(const char* line, size_t len, MapEntry* entry);

    // Calls `visit` for every well-formed line of `path` in file order.
    // False when the file cannot be opened.
    static bool Scan(Visitor visit, void* context, const char* path = "/proc/self/maps");
};
