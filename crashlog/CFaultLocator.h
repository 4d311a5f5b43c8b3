#pragma once
// Answers the two questions a crash report asks of the memory map, in one
// pass over /proc/self/maps: which module, section and offset hold the
// faulting instruction, and whether a faulting data address lies in the
// unmapped or guard area just below the running thread's stack (a stack
// overflow). Uses static buffers only; not reentrant.
#include <cstddef>
#include <cstdint>

struct FaultLocation {
    const char* modulePath = "";  // static buffer, valid until the next Locate
    uint32_t section = 0;         // 0: not in a known section
    uint64_t offset = 0;
};

// The inaccessible range around a data address: [lo, hi) between the
// nearest accessible mappings below and above it.
struct FaultHole {
    bool inHole = false;  // false: the address lies in an accessible mapping
    uintptr_t lo = 0;
    uintptr_t hi = 0;
};

class CFaultLocator {
public:
    // Fills `where` for instruction address `pc` and, when `hole` is not
    // null, `hole` for data address `data`. False when the map is unreadable.
    static bool Locate(uintptr_t pc, FaultLocation* where, uintptr_t data, FaultHole* hole);

    // The stack pointer sits at or inside the hole, or within a page above
    // it: the thread ran its stack down into the guard area. Without a map
    // (`hole` unknown) a fault within a page of the stack pointer counts.
    static bool IsStackOverflow(uintptr_t data, uintptr_t sp, const FaultHole* hole);
};
