/*
 * Scans /proc/self/maps once through CProcMaps::Scan with Visit as the callback. The scan collects
 * in a ScanState both the file mapping that holds pc and the accessible neighbours around data.
 * Locate then opens that file and resolves pc to a section via CElfSections. The path lives in
 * g_modulePath, which FaultLocation points at, so each call overwrites the last result.
 */
#include "CFaultLocator.h"

#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "CElfSections.h"
#include "CProcMaps.h"

namespace {

constexpr uintptr_t kSlack = 4096;
constexpr char kDeleted[] = " (deleted)";

char g_modulePath[PATH_MAX];

struct ScanState {
    uintptr_t pc;
    uintptr_t data;
    bool wantHole;
    // Mapping that holds pc, when it is a file.
    bool found = false;
    uintptr_t mapStart = 0;
    uint64_t mapOffset = 0;
    bool mapExecutable = false;
    // Hole around data.
    bool dataMapped = false;
    uintptr_t holeLo = 0;
    // With no accessible mapping below or above data, the hole runs to 0 or UINTPTR_MAX.
    uintptr_t holeHi = UINTPTR_MAX;
};

bool IsFilePath(const MapEntry& e) {
    if (e.pathLen == 0 || e.path[0] != '/' || e.pathLen >= sizeof(g_modulePath)) return false;
    // A replaced file would no longer be the module that is mapped.
    const size_t tail = sizeof(kDeleted) - 1;
    return !(e.pathLen >= tail && memcmp(e.path + e.pathLen - tail, kDeleted, tail) == 0);
}

bool Visit(const MapEntry& e, void* context) {
    auto* s = static_cast<ScanState*>(context);
    if (!s->found && s->pc >= e.start && s->pc < e.end && IsFilePath(e)) {
        memcpy(g_modulePath, e.path, e.pathLen);
        g_modulePath[e.pathLen] = '\0';
        s->found = true;
        s->mapStart = e.start;
        s->mapOffset = e.offset;
        s->mapExecutable = e.executable;
    }
    if (s->wantHole && e.accessible) {
        // Example: mappings ending at 0x5000 and starting at 0x9000, with data at 0x6000, give the
        // hole [0x5000, 0x9000).
        if (s->data >= e.start && s->data < e.end) s->dataMapped = true;
        else if (e.end <= s->data && e.end > s->holeLo) s->holeLo = e.end;
        else if (e.start > s->data && e.start < s->holeHi) s->holeHi = e.start;
    }
    return true;
}

bool FindInModule(const ScanState& s, uintptr_t pc, FaultLocation* where) {
    const int fd = open(g_modulePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uintptr_t bias = 0;
    uint32_t number = 0;
    uint64_t offset = 0;
    // pc - bias is the link-time address that the section headers use. On failure, where keeps the
    // empty values Locate set.
    bool ok = CElfSections::LoadBias(fd, s.mapStart, s.mapOffset, s.mapExecutable, &bias) &&
              CElfSections::FindSection(fd, pc - bias, &number, &offset);
    close(fd);
    if (!ok) return false;
    where->modulePath = g_modulePath;
    where->section = number;
    where->offset = offset;
    return true;
}

}  // namespace

bool CFaultLocator::Locate(uintptr_t pc, FaultLocation* where, uintptr_t data, FaultHole* hole) {
    *where = FaultLocation{};
    ScanState s;
    s.pc = pc;
    s.data = data;
    s.wantHole = hole != nullptr;
    if (!CProcMaps::Scan(&Visit, &s)) return false;
    if (hole != nullptr) {
        hole->inHole = !s.dataMapped;
        hole->lo = s.holeLo;
        hole->hi = s.holeHi;
    }
    // A failed module lookup still returns true, since the map itself was read.
    if (s.found) FindInModule(s, pc, where);
    return true;
}

bool CFaultLocator::IsStackOverflow(uintptr_t data, uintptr_t sp, const FaultHole* hole) {
    if (hole == nullptr) return (data >= sp ? data - sp : sp - data) <= kSlack;
    if (!hole->inHole) return false;
    // Example: with the hole [0x7000, 0x9000), sp 0x9800 counts as 0x800 above it, but 0xA001 does
    // not.
    return sp >= hole->lo && (sp <= hole->hi || sp - hole->hi <= kSlack);
}
