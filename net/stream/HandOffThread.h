#pragma once
// Scheduling of the stream path's hand-off threads: receive,
// pre-processing, decode and play. Each is woken by the one before it for
// every frame and works for a few microseconds to a millisecond. Under the
// default policy the woken thread preempted its waker at once: a
// pre-processing pass was cut off by every decode thread it woke, and came
// back later only to go to sleep, two more switches per hand-off, which
// for small pictures cost about as much as the hand-off itself. Under
// SCHED_BATCH a woken thread does not preempt the running one: it starts
// on an idle core, or once its waker sleeps. The nice value, and with it
// the thread's share of the processor, stay as they were.
//
// Called by each such thread on itself at its start. A system that refuses
// the policy leaves the thread as it was (logged); ORV_HANDOFF_SCHED_BATCH=0
// in the environment leaves every such thread as it was, for the
// benchmarks to compare the two on one build.
void UseHandOffScheduling(const char* threadName);
