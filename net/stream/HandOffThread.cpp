#include "stream/HandOffThread.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>

#include "CDebugLog.h"

void UseHandOffScheduling(const char* threadName) {
    const sched_param param{};
    const int error = pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    if (error != 0)
        g_DebugLog.TraceLevel(3, "[TIP]%s keeps its scheduling (SCHED_BATCH: %s)\n", threadName,
                              std::strerror(error));
}
