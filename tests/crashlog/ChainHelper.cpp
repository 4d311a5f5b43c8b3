// Loads the crash-report library at run time, after the program has set
// signal handlers of its own, to check that the library keeps them: it hands
// signals on to them and puts them back when it is unloaded. Built without
// sanitizers; the library is expected beside this program.
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
int* volatile g_null = nullptr;

void ExitFromHandler(int, siginfo_t*, void*) { _exit(42); }
void PlainHandler(int) {}

volatile sig_atomic_t g_calls = 0;
// Returns from the fault, which then repeats; gives up on the third.
void ReturningHandler(int) {
    g_calls = g_calls + 1;
    if (g_calls == 3) _exit(43);
}

void* LoadLibrary() {
    char exe[PATH_MAX] = {};
    if (readlink("/proc/self/exe", exe, sizeof(exe) - 1) <= 0) return nullptr;
    std::string path(exe);
    path = path.substr(0, path.rfind('/') + 1) + ZYKSEH_SONAME;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool HandlerIs(int signo, void (*handler)(int)) {
    struct sigaction current {};
    sigaction(signo, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == handler;
}

int Chain() {
    struct sigaction sa {};
    sa.sa_sigaction = &ExitFromHandler;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &sa, nullptr);
    if (LoadLibrary() == nullptr) return 10;
    *g_null = 1;
    return 11;
}

int Returning() {
    signal(SIGSEGV, &ReturningHandler);
    if (LoadLibrary() == nullptr) return 10;
    *g_null = 1;
    return 11;
}

int Unload() {
    struct sigaction sa {};
    sa.sa_handler = &PlainHandler;
    for (int s : kSignals) sigaction(s, &sa, nullptr);
    void* lib = LoadLibrary();
    if (lib == nullptr) return 10;
    for (int s : kSignals) {
        if (HandlerIs(s, &PlainHandler)) return 11;
    }
    if (dlclose(lib) != 0) return 12;
    for (int s : kSignals) {
        if (!HandlerIs(s, &PlainHandler)) return 13;
    }
    return 0;
}

int Ignored() {
    signal(SIGTRAP, SIG_IGN);
    if (LoadLibrary() == nullptr) return 10;
    kill(getpid(), SIGTRAP);  // sent, not a fault: still ignored
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (strcmp(argv[1], "chain") == 0) return Chain();
    if (strcmp(argv[1], "unload") == 0) return Unload();
    if (strcmp(argv[1], "returning") == 0) return Returning();
    if (strcmp(argv[1], "ignored") == 0) return Ignored();
    return 2;
}
