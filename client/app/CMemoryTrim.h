#pragma once
// Gives the memory that closed streams leave behind back to the system.
// Every stream runs on threads of its own (receive, decode, play, display),
// and the allocator keeps what a thread freed in that thread's arena, free
// but resident, for whichever thread takes the arena next: opening and
// closing sixteen panes again and again let the client's resident memory
// grow by what the streams once held, arena by arena (52 to 152 MiB over
// twenty cycles, bench_client --memory). Two things keep it near what it
// was before the first opening:
// - the allocator set up at the start: at most kArenas arenas (not eight
//   per core, one for nearly every stream thread), and a fixed trim
//   threshold, so that the free top of an arena goes back to the system
//   (glibc raises its own threshold with every large block freed, up to
//   64 MiB, and keeps that much at the top of each arena);
// - a trim (malloc_trim) a moment after the panes last changed, which
//   returns the free pages inside every arena; a burst of changes
//   (closing all panes) trims once.
//
// Request: GUI thread. The trim runs on Qt's thread pool (after sixteen
// panes closed it takes up to a fifth of a second, which the window would
// stand still for); the allocator is thread-safe.
#include <cstddef>
#include <cstdint>

class CMemoryTrim {
public:
    // Before any thread starts (the start of main).
    static void SetUpAllocator();
    // The panes changed: a trim follows kSettleMs after the last request.
    static void Request();
    // Trims now, on the calling thread (the time it took and the heaps'
    // free bytes go to the log).
    static void TrimNow();

    // Streams end on their threads shortly after their stop returns.
    static constexpr uint32_t kSettleMs = 2000;
    static constexpr int kArenas = 4;
    static constexpr size_t kTrimThreshold = 128 * 1024;
};
