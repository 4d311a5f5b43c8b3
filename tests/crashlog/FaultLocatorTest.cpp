/*
 * Tests the parts that turn a fault address into a report location. Section lookup in a copied
 * section table, parsing of /proc/self/maps lines, locating live addresses in this program and in
 * the C library, finding a guard hole around a data address, and the stack-overflow decision are
 * each checked against known answers. Locate results are checked against readelf section names, so
 * they are tied to the real ELF layout.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <limits.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CElfSections.h"
#include "CFaultLocator.h"
#include "CProcMaps.h"

namespace {

TEST(ElfSections, LooksUpWithTheByteJustPastTheEnd) {
    // Row 0 is the null section, row 3 is thread-local with no memory, and row 5 is never loaded;
    // only rows 1, 2 and 4 can match.
    const SectionInfo table[] = {
        {0, 0, 0, SHT_NULL},
        {0x1000, 0x100, SHF_ALLOC | SHF_EXECINSTR, SHT_PROGBITS},
        {0x1100, 0x80, SHF_ALLOC | SHF_EXECINSTR, SHT_PROGBITS},
        {0x2000, 0x40, SHF_ALLOC | SHF_WRITE | SHF_TLS, SHT_NOBITS},  // .tbss: no memory
        {0x2000, 0x200, SHF_ALLOC | SHF_WRITE, SHT_PROGBITS},
        {0x0, 0x5000, 0, SHT_PROGBITS},  // not loaded (.comment, .symtab)
    };
    struct Case {
        uint64_t rva;
        bool found;
        uint32_t number;
        uint64_t offset;
    };
    // The end byte belongs to its section and the earlier section wins: 0x1100 is 0x1000 + 0x100,
    // so it is section 1 at offset 0x100, not section 2 at 0. 0x2010 skips row 3 and lands in row
    // 4 at 0x10. 0x4000 lies inside row 5's range, but row 5 is not allocated.
    const Case cases[] = {
        {0x0FFF, false, 0, 0},
        {0x1000, true, 1, 0},
        {0x10FF, true, 1, 0xFF},
        {0x1100, true, 1, 0x100},  // one past the first section's size: still in it
        {0x1101, true, 2, 0x1},
        {0x1180, true, 2, 0x80},
        {0x1181, false, 0, 0},
        {0x2010, true, 4, 0x10},
        {0x4000, false, 0, 0},
    };
    for (const Case& c : cases) {
        // 99 shows whether a found lookup really wrote both outputs.
        uint32_t number = 99;
        uint64_t offset = 99;
        const bool found = CElfSections::FindInTable(table, std::size(table), c.rva, &number, &offset);
        EXPECT_EQ(c.found, found) << std::hex << c.rva;
        // Number and offset are compared only when both sides say found; a mismatch in found is
        // already reported above.
        if (!found || !c.found) continue;
        EXPECT_EQ(c.number, number) << std::hex << c.rva;
        EXPECT_EQ(c.offset, offset) << std::hex << c.rva;
    }
}

TEST(ProcMaps, ParsesLines) {
    MapEntry e;
    // Fields are range, permissions, file offset, device and inode, then the path; "r-x" makes the
    // entry both accessible and executable.
    const std::string file = "7f12a000-7f12c000 r-xp 0001f000 08:01 131 /usr/lib/libx.so";
    ASSERT_TRUE(CProcMaps::ParseLine(file.data(), file.size(), &e));
    EXPECT_EQ(0x7f12a000u, e.start);
    EXPECT_EQ(0x7f12c000u, e.end);
    EXPECT_EQ(0x1f000u, e.offset);
    EXPECT_TRUE(e.accessible);
    EXPECT_TRUE(e.executable);
    EXPECT_EQ("/usr/lib/libx.so", std::string(e.path, e.pathLen));

    // The path runs to the end of the line, so spaces and " (deleted)" stay part of it.
    const std::string spaced = "1000-2000 rw-p 00000000 08:01 77                         /tmp/a b/prog (deleted)";
    ASSERT_TRUE(CProcMaps::ParseLine(spaced.data(), spaced.size(), &e));
    EXPECT_FALSE(e.executable);
    EXPECT_EQ("/tmp/a b/prog (deleted)", std::string(e.path, e.pathLen));

    // "---" makes the entry inaccessible, and a trailing space with nothing after it gives an
    // empty path.
    const std::string guard = "1000-2000 ---p 00000000 00:00 0 ";
    ASSERT_TRUE(CProcMaps::ParseLine(guard.data(), guard.size(), &e));
    EXPECT_FALSE(e.accessible);
    EXPECT_EQ(0u, e.pathLen);

    // Each of these lines must be rejected.
    const char* bad[] = {
        "",
        "1000 r-xp 00000000 08:01 1 /x",           // no range
        "2000-1000 r-xp 00000000 08:01 1 /x",      // end before start
        "1000-2000 r-xp",                          // cut short
        "1000-2000 r-xp zz 08:01 1 /x",            // offset not hex
        "10000000000000000-2 r-xp 0 08:01 1 /x",   // more than 64 bits
    };
    for (const char* line : bad) EXPECT_FALSE(CProcMaps::ParseLine(line, strlen(line), &e)) << line;
}

// Returns the section name readelf prints after the "[%2u]" key; the last matching line wins, and
// a failed popen gives "".
std::string SectionName(const std::string& module, uint32_t number) {
    const std::string cmd = "readelf -SW '" + module + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "";
    char line[512];
    std::string found;
    char key[16];
    snprintf(key, sizeof(key), "[%2u]", number);
    while (fgets(line, sizeof(line), p) != nullptr) {
        const char* at = strstr(line, key);
        if (at == nullptr) continue;
        char name[128] = {};
        if (sscanf(at + strlen(key), "%127s", name) == 1) found = name;
    }
    pclose(p);
    return found;
}

// noinline keeps a real function body at this address in this program's code.
__attribute__((noinline)) int LocatedFunction(int x) { return x * 3 + 1; }

TEST(FaultLocator, FindsCodeOfThisProgramAndOfTheCLibrary) {
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);

    FaultLocation where;
    // The last two arguments are zero and null, so no hole is looked up here.
    ASSERT_TRUE(CFaultLocator::Locate(reinterpret_cast<uintptr_t>(&LocatedFunction), &where, 0, nullptr));
    EXPECT_STREQ(exe, where.modulePath);
    EXPECT_EQ(".text", SectionName(where.modulePath, where.section));

    // getpid lives in the C library, so this covers a shared object as well as the main program.
    ASSERT_TRUE(CFaultLocator::Locate(reinterpret_cast<uintptr_t>(&getpid), &where, 0, nullptr));
    EXPECT_NE(nullptr, strstr(where.modulePath, "libc.so"));
    EXPECT_EQ(".text", SectionName(where.modulePath, where.section));
}

TEST(FaultLocator, GivesNothingForAnonymousMemoryAndSeesGuardHoles) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Three pages with the middle one made PROT_NONE: the data address mem + page + 8 falls in
    // that hole.
    auto* mem = static_cast<char*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, mem);
    ASSERT_EQ(0, mprotect(mem + page, page, PROT_NONE));  // a guard page between two others

    FaultLocation where;
    FaultHole hole;
    // Anonymous memory still counts as located, but with an empty module and zero section and
    // offset; the hole bounds are exactly the guard page.
    ASSERT_TRUE(CFaultLocator::Locate(reinterpret_cast<uintptr_t>(mem), &where, reinterpret_cast<uintptr_t>(mem + page + 8), &hole));
    EXPECT_STREQ("", where.modulePath);
    EXPECT_EQ(0u, where.section);
    EXPECT_EQ(0u, where.offset);
    EXPECT_TRUE(hole.inHole);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mem + page), hole.lo);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mem + 2 * page), hole.hi);

    // A data address in a readable page is not in a hole.
    ASSERT_TRUE(CFaultLocator::Locate(0, &where, reinterpret_cast<uintptr_t>(mem), &hole));
    EXPECT_FALSE(hole.inHole);
    munmap(mem, 3 * page);
}

TEST(FaultLocator, CallsAFaultBelowTheStackPointerAnOverflow) {
    const FaultHole guard{true, 0x10000, 0x20000};  // unmapped gap under a stack at 0x20000
    const FaultHole mapped{false, 0, 0};
    struct Case {
        uintptr_t data;
        uintptr_t sp;
        const FaultHole* hole;
        bool overflow;
    };
    // Overflow means the fault lies in the gap under the stack and the stack pointer is near it:
    // at most a red zone or a frame above it, or inside it. Without a hole, a fault 8 bytes under
    // sp (0x7FFF0000 - 0x7FFEFFF8) counts, but 0x100 does not.
    const Case cases[] = {
        {0x1FFF8, 0x20000, &guard, true},     // call pushing below the stack's end
        {0x1FF80, 0x20080, &guard, true},     // red zone under a stack pointer just above
        {0x18000, 0x17000, &guard, true},     // a large frame: stack pointer deep in the gap
        {0x1FFF8, 0x40000, &guard, false},    // stack far above: a wild pointer
        {0x1FFF8, 0x0F000, &guard, false},    // stack below the gap
        {0x20010, 0x20000, &mapped, false},   // the address is mapped memory
        {0x0, 0x7FFF0000, &guard, false},
        {0x7FFEFFF8, 0x7FFF0000, nullptr, true},  // no map: within a page of sp
        {0x100, 0x7FFF0000, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.overflow, CFaultLocator::IsStackOverflow(c.data, c.sp, c.hole)) << std::hex << c.data << " sp " << c.sp;
    }
}

}  // namespace
