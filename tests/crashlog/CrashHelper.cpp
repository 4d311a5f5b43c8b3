// A program that dies on purpose, in the way its argument names, so that the
// crash-report tests can check the report each death leaves behind. Linked
// to the crash-report library and built without sanitizers.
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "CThread.h"
#include "ZYKSEH.h"

// Volatile so that no optimiser can see through the faults.
volatile int g_zero = 0;
int* volatile g_null = nullptr;
volatile bool g_stop = false;

extern "C" {

__attribute__((noinline)) void CrashBySegv() { *g_null = 1; }

__attribute__((noinline)) int CrashByDivision(int x) { return x / g_zero; }

__attribute__((noinline)) void CrashByIllegalInstruction() {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("ud2");
#elif defined(__aarch64__)
    asm volatile(".inst 0x00000000");  // permanently undefined
#else
    __builtin_trap();
#endif
}

__attribute__((noinline)) void CrashByBreakpoint() {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");
#elif defined(__aarch64__)
    asm volatile("brk #0");
#endif
}

__attribute__((noinline)) void CrashByAbort() { abort(); }

__attribute__((noinline)) int Recurse(int depth) {
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    if (g_stop) return 0;
    return Recurse(depth + 1) + pad[0];
}

}  // extern "C"

namespace {

unsigned RecurseOnWorker(void*) { return static_cast<unsigned>(Recurse(0)); }

}  // namespace

int main(int argc, char** argv) {
    ZYKSEH_Enable();
    if (argc < 2) return 2;
    const char* mode = argv[1];
    if (strcmp(mode, "segv") == 0) CrashBySegv();
    else if (strcmp(mode, "divzero") == 0) return CrashByDivision(argc);
    else if (strcmp(mode, "illegal") == 0) CrashByIllegalInstruction();
    else if (strcmp(mode, "trap") == 0) CrashByBreakpoint();
    else if (strcmp(mode, "abort") == 0) CrashByAbort();
    else if (strcmp(mode, "overflow") == 0) return Recurse(0);
    else if (strcmp(mode, "overflow-thread") == 0) {
        CThread worker;
        if (!worker.StartThread(&RecurseOnWorker, nullptr)) return 4;
        worker.WaitForExit(3000);
    } else {
        return 2;
    }
    return 3;  // still alive: the crash did not happen
}
