#include "stream/HandOffThread.h"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>

#include "CDebugLog.h"

namespace {

// ORV_HANDOFF_SCHED_BATCH=0 leaves the threads under the default policy:
// the benchmarks' A/B of the policy on the same build. Read once.
bool BatchWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("ORV_HANDOFF_SCHED_BATCH");
        return value == nullptr || std::strcmp(value, "0") != 0;
    }();
    return wanted;
}

}  // namespace

void UseHandOffScheduling(const char* threadName) {
    if (!BatchWanted()) return;
    const sched_param param{};
    const int error = pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    if (error != 0)
        g_DebugLog.TraceLevel(3, "[TIP]%s keeps its scheduling (SCHED_BATCH: %s)\n", threadName,
                              std::strerror(error));
}
