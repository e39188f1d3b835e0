// Clang's thread-safety annotations: which mutex guards which data, checked at
// compile time by clang's -Wthread-safety. Every other compiler (g++ builds the
// program) sees nothing, so they only document there. Clang can check them only
// against a mutex type that carries the capability attribute: libc++'s std::mutex
// with _LIBCPP_ENABLE_THREAD_SAFETY_ANNOTATIONS; libstdc++'s carries none.
#pragma once

#if defined(__clang__)
#define PW_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PW_THREAD_ANNOTATION(x)
#endif

/// The data is read and written only with the named mutex held.
#define GUARDED_BY(x) PW_THREAD_ANNOTATION(guarded_by(x))
/// The function is called only with the named mutex held.
#define REQUIRES(...) PW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
/// The function takes the named mutex itself: never call it with the mutex held.
#define EXCLUDES(...) PW_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
