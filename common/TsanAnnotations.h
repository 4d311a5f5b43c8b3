#pragma once
// Qt's event queue orders a posted event before its delivery with locks that
// ThreadSanitizer cannot see (futexes inside an uninstrumented library).
// A poster releases an address before it posts and the receiver acquires the
// same address when the event arrives, which states that order so that the
// event's own memory is not reported. Empty outside ThreadSanitizer builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define ORV_TSAN_RELEASE(p) __tsan_release(p)
#define ORV_TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define ORV_TSAN_RELEASE(p) ((void)(p))
#define ORV_TSAN_ACQUIRE(p) ((void)(p))
#endif
