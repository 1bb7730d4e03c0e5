// Compiled into every program that links the georeferencing library. Under ThreadSanitizer GDAL
// reports lock-order inversions between its own block-cache and dataset mutexes, taken in both
// orders by GDAL itself on one thread; nothing of ours holds a lock across a GDAL call, so those
// reports are left out here rather than in every caller's environment.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "deadlock:libgdal.so\n"; }
#endif
