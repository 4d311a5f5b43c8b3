/*
 * Scan reads the maps file in chunks into one static buffer and hands each complete line to
 * ParseLine, then each well-formed entry to the visitor. A partial line moves to the buffer's
 * front and is completed by the next read. A line longer than the buffer is dropped whole.
 */
#include "CProcMaps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A line holds five short fields and a path of at most PATH_MAX bytes.
constexpr size_t kBufferSize = 4096 + 4096;
char g_buffer[kBufferSize];

// Reads hex digits of either case up to the first other character; false when no digit was read or
// the value would pass 64 bits.
bool ParseHex(const char*& p, const char* end, uint64_t* value) {
    uint64_t v = 0;
    const char* start = p;
    for (; p < end; ++p) {
        const char c = *p;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        // A set top nibble would be shifted out by the next digit.
        if (v >> 60) return false;  // more than 64 bits
        v = v << 4 | digit;
    }
    *value = v;
    return p != start;
}

bool Expect(const char*& p, const char* end, char c) {
    if (p >= end || *p != c) return false;
    ++p;
    return true;
}

void SkipBlanks(const char*& p, const char* end) {
    while (p < end && *p == ' ') ++p;
}

bool SkipField(const char*& p, const char* end) {
    const char* start = p;
    while (p < end && *p != ' ') ++p;
    return p != start;
}

int ReadRetry(int fd, char* buf, size_t len) {
    for (;;) {
        const ssize_t n = read(fd, buf, len);
        // Only EINTR retries; end of file (0) and other errors go back to the caller.
        if (n >= 0 || errno != EINTR) return static_cast<int>(n);
    }
}

}  // namespace

// "00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/x" gives start 0x400000, end 0x452000,
// offset 0, executable, and the path "/usr/bin/x".
bool CProcMaps::ParseLine(const char* line, size_t len, MapEntry* entry) {
    const char* p = line;
    const char* end = line + len;
    uint64_t start = 0, stop = 0, offset = 0;
    if (!ParseHex(p, end, &start) || !Expect(p, end, '-') || !ParseHex(p, end, &stop)) return false;
    if (stop < start || !Expect(p, end, ' ')) return false;
    // The four permission characters must be present before they are indexed.
    if (end - p < 4) return false;
    const bool accessible = p[0] == 'r' || p[1] == 'w' || p[2] == 'x';
    const bool executable = p[2] == 'x';
    if (!SkipField(p, end) || !Expect(p, end, ' ')) return false;
    if (!ParseHex(p, end, &offset) || !Expect(p, end, ' ')) return false;
    if (!SkipField(p, end)) return false;  // device
    // The path starts after the blanks that pad the inode column; with nothing left, pathLen is 0.
    SkipBlanks(p, end);
    if (!SkipField(p, end)) return false;  // inode
    SkipBlanks(p, end);

    entry->start = static_cast<uintptr_t>(start);
    entry->end = static_cast<uintptr_t>(stop);
    entry->offset = offset;
    entry->accessible = accessible;
    entry->executable = executable;
    entry->path = p;
    entry->pathLen = static_cast<size_t>(end - p);
    return true;
}

bool CProcMaps::Scan(Visitor visit, void* context, const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t used = 0;
    bool skipping = false;  // inside a line longer than the buffer
    bool go = true;
    while (go) {
        const int n = ReadRetry(fd, g_buffer + used, kBufferSize - used);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
        size_t begin = 0;
        for (;;) {
            char* nl = static_cast<char*>(memchr(g_buffer + begin, '\n', used - begin));
            if (nl == nullptr) break;
            const size_t lineLen = static_cast<size_t>(nl - (g_buffer + begin));
            MapEntry entry;
            // A malformed line is passed over; only the visitor's false ends the scan.
            if (!skipping && ParseLine(g_buffer + begin, lineLen, &entry) && !visit(entry, context)) {
                go = false;
                break;
            }
            skipping = false;
            begin += lineLen + 1;
        }
        if (!go) break;
        // A full buffer with no newline holds the head of one over-long line: it is dropped, and
        // the loop above skips its tail up to the next newline.
        if (begin == 0 && used == kBufferSize) {
            skipping = true;  // drop the head of an over-long line
            used = 0;
            continue;
        }
        memmove(g_buffer, g_buffer + begin, used - begin);
        used -= begin;
    }
    close(fd);
    return true;
}
