#pragma once

// Says to ThreadSanitizer that a thread hands what it wrote to another through a
// channel the checker cannot see, such as Qt's thread pool, whose queue is guarded by
// locks inside Qt's uninstrumented libraries. handOffRelease(key) goes just before the
// hand-over, handOffAcquire(key) first on the receiving side; both take the same key.
// In any other build they are empty and cost nothing.

#if defined(__SANITIZE_THREAD__)
#define FOLVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FOLVANE_THREAD_SANITIZER 1
#endif
#endif

#ifdef FOLVANE_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

inline void handOffRelease([[maybe_unused]] const void *key)
{
#ifdef FOLVANE_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(key));
#endif
}

inline void handOffAcquire([[maybe_unused]] const void *key)
{
#ifdef FOLVANE_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(key));
#endif
}
