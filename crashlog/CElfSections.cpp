/*
 * Turns a run-time code address into an ELF section number and offset by reading the module file's
 * headers with pread, 64 at a time, into static arrays. LoadBias walks the program headers to find
 * the PT_LOAD segment a mapping came from. The caller subtracts the bias it finds and passes the
 * link-time address to FindSection, which walks the section headers. Each call reads and checks
 * the ELF header again, so the two calls share only the descriptor.
 */
#include "CElfSections.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <unistd.h>

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

#if __SIZEOF_POINTER__ == 8
// Only modules of the process's own word size pass ReadHeader.
constexpr unsigned char kElfClass = ELFCLASS64;
#else
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

constexpr size_t kChunk = 64;  // headers read per pread
constexpr uint32_t kMaxSections = 65535;
constexpr uint32_t kMaxSegments = 4096;

// Static: this code runs on a small alternate signal stack.
Shdr g_shdrs[kChunk];
Phdr g_phdrs[kChunk];

bool ReadAt(int fd, void* buf, size_t len, uint64_t offset) {
    auto* p = static_cast<char*>(buf);
    // pread leaves the descriptor's file offset alone, so no seek is needed. A short read goes on
    // from where it stopped, and end of file (0) fails.
    while (len > 0) {
        const ssize_t n = pread(fd, p, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool ReadHeader(int fd, Ehdr* eh) {
    if (!ReadAt(fd, eh, sizeof(*eh), 0)) return false;
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0) return false;
    return eh->e_ident[EI_CLASS] == kElfClass;
}

// Taken at load, outside any signal handler.
const uint64_t g_pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));

// Works only for a power-of-two page size; with 4096, 0x1234 gives 0x1000.
uint64_t PageDown(uint64_t value) { return value & ~(g_pageSize - 1); }

// Extended numbering: with 0 in e_shnum the count sits in section 0's size.
uint32_t SectionCount(int fd, const Ehdr& eh) {
    if (eh.e_shnum != 0) return eh.e_shnum;
    Shdr first;
    if (!ReadAt(fd, &first, sizeof(first), eh.e_shoff)) return 0;
    // With extended numbering a count of 70000 is cut to 65535, and an unreadable section 0 gives
    // 0, so FindSection then finds nothing.
    return first.sh_size > kMaxSections ? kMaxSections : static_cast<uint32_t>(first.sh_size);
}

}  // namespace

bool CElfSections::Contains(const SectionInfo& section, uint64_t rva) {
    if ((section.flags & SHF_ALLOC) == 0) return false;
    if ((section.flags & SHF_TLS) != 0 && section.type == SHT_NOBITS) return false;
    if (rva < section.addr) return false;
    // Example: addr 0x1000 and size 0x200 match 0x1200 with offset 0x200, but not 0x1201.
    return rva - section.addr <= section.size;
}

bool CElfSections::FindInTable(const SectionInfo* table, size_t count, uint64_t rva,
                               uint32_t* number, uint64_t* offset) {
    for (size_t i = 0; i < count; ++i) {
        if (!Contains(table[i], rva)) continue;
        *number = static_cast<uint32_t>(i);
        *offset = rva - table[i].addr;
        return true;
    }
    return false;
}

bool CElfSections::LoadBias(int fd, uintptr_t mapStart, uint64_t mapOffset, bool executable, uintptr_t* bias) {
    Ehdr eh;
    if (!ReadHeader(fd, &eh) || eh.e_phentsize != sizeof(Phdr)) return false;
    const uint32_t count = eh.e_phnum < kMaxSegments ? eh.e_phnum : kMaxSegments;
    bool found = false;
    for (uint32_t base = 0; base < count; base += kChunk) {
        const size_t n = count - base < kChunk ? count - base : kChunk;
        if (!ReadAt(fd, g_phdrs, n * sizeof(Phdr), eh.e_phoff + base * sizeof(Phdr))) return false;
        for (size_t i = 0; i < n; ++i) {
            const Phdr& ph = g_phdrs[i];
            if (ph.p_type != PT_LOAD) continue;
            // A mapping starts on a page boundary, so its offset may lie below p_offset, inside
            // the segment's first page.
            if (mapOffset < PageDown(ph.p_offset) || mapOffset >= ph.p_offset + ph.p_filesz) continue;
            // File offset and address move together within one segment.
            *bias = mapStart - static_cast<uintptr_t>(mapOffset) -
                    static_cast<uintptr_t>(ph.p_vaddr - ph.p_offset);
            found = true;
            // A non-executable mapping keeps scanning, and the last matching segment's bias
            // stands.
            if (executable && (ph.p_flags & PF_X) != 0) return true;
        }
    }
    return found;
}

bool CElfSections::FindSection(int fd, uint64_t rva, uint32_t* number, uint64_t* offset) {
    Ehdr eh;
    if (!ReadHeader(fd, &eh) || eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr)) return false;
    const uint32_t count = SectionCount(fd, eh);
    for (uint32_t base = 0; base < count; base += kChunk) {
        const size_t n = count - base < kChunk ? count - base : kChunk;
        if (!ReadAt(fd, g_shdrs, n * sizeof(Shdr), eh.e_shoff + uint64_t{base} * sizeof(Shdr))) return false;
        for (size_t i = 0; i < n; ++i) {
            SectionInfo info;
            info.addr = g_shdrs[i].sh_addr;
            info.size = g_shdrs[i].sh_size;
            info.flags = g_shdrs[i].sh_flags;
            info.type = g_shdrs[i].sh_type;
            if (!Contains(info, rva)) continue;
            *number = base + static_cast<uint32_t>(i);
            *offset = rva - info.addr;
            return true;
        }
    }
    return false;
}
