#pragma once
// What /proc tells of this machine and of a process's threads, for the
// benchmarks' reports.
#include <sys/types.h>

// The load average over the last minute.
double LoadAverage();

// Threads of the process under SCHED_BATCH now (the policy field of each
// task's stat): shows which policy the stream path's hand-off threads run
// under in a run.
int ThreadsUnderBatch(pid_t pid);

// The processors this process may run on (its affinity, as taskset sets it).
int UsableCores();
