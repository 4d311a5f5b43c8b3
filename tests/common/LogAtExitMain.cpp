// Ends (returns from main) while a thread it does not join still logs, to
// the log's file and through a debugger sink that holds memory of its own:
// the log must stay usable while exit() destroys the program's statics.
//
//   orv_log_at_exit FILE
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "CDebugLog.h"
#include "DebugSink.h"

namespace {
std::atomic<bool> g_logging{false};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string held(256, 'x');  // on the heap, inside the sink
    OrvSetDebugSinkForTest([held](const char*) {
        if (held.size() != 256) std::abort();
    });
    g_DebugLog.SetFileName(argv[1]);
    g_DebugLog.SetMode(LOGMODE_DEBUGGER | LOGMODE_FILE);
    std::thread([] {
        for (unsigned n = 0;; ++n) {
            g_DebugLog.Trace("[TIP]still logging %u\n", n);
            g_logging = true;
        }
    }).detach();
    while (!g_logging) std::this_thread::yield();
    return 0;
}
