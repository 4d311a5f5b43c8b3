#pragma once
// Finds the section of an ELF module that holds an address, reading the
// module file's headers with pread into static buffers (no heap), so that it
// may run in a signal handler. Not reentrant.
//
// Section numbers are the module's section header indexes, the numbers that
// `readelf -S` prints; index 0 is the null section, so real sections count
// from 1.
#include <cstddef>
#include <cstdint>

struct SectionInfo {
    uint64_t addr = 0;
    uint64_t size = 0;
    uint64_t flags = 0;
    uint32_t type = 0;
};

class CElfSections {
public:
    // Whether `rva` lies in the loaded section: addr <= rva <= addr + size,
    // the byte just past the end still counting. Sections that take no
    // memory of their own (not allocated, thread-local bss) never match.
    static bool Contains(const SectionInfo& section, uint64_t rva);

    // First match in table order; its index is the section number.
    static bool FindInTable(const SectionInfo* table, size_t count, uint64_t rva,
                            uint32_t* number, uint64_t* offset);

    // The load bias of the module open on `fd`, from one of its mappings
    // (start address, file offset and whether it is executable, as
    // /proc/self/maps lists them): run-time address = bias + link-time
    // address. Segments may share a file page, so the mapping's segment is
    // the executable one for an executable mapping, else the last one whose
    // file range holds the offset.
    static bool LoadBias(int fd, uintptr_t mapStart, uint64_t mapOffset, bool executable, uintptr_t* bias);

    // Looks `rva` (a link-time address) up in the section headers of the
    // module open on `fd`.
    static bool FindSection(int fd, uint64_t rva, uint32_t* number, uint64_t* offset);
};
