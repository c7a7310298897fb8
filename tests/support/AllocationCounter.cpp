// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>
#if ! defined(_WIN32)
 #include <dlfcn.h>
 #include <pthread.h>
#endif

// Allocations are counted at the C allocator, which the framework's heap blocks use directly
// and operator new calls in turn. Under AddressSanitizer the sanitizer owns malloc, and on
// Windows the C runtime's allocator cannot be replaced, so only operator new is counted there.

#if defined(_WIN32)
 #define TESSAPHONE_COUNT_OPERATOR_NEW 1
#elif defined(__SANITIZE_ADDRESS__)
 #define TESSAPHONE_COUNT_OPERATOR_NEW 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TESSAPHONE_COUNT_OPERATOR_NEW 1
 #endif
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t lockCount = 0;

inline void note()
{
    if (counting)
        ++allocations;
}
} // namespace

#if TESSAPHONE_COUNT_OPERATOR_NEW

namespace
{
void* allocate (std::size_t size)
{
    note();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p) { __libc_free (p); }

    // Locks are seen by wrapping the C library's mutex calls.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        if (counting)
            ++lockCount;
        return real (mutex);
    }
}

namespace
{
// Resolves the wrapped lock before any count starts, so the lookup is never counted.
const bool lockResolved = [] {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock (&mutex);
    pthread_mutex_unlock (&mutex);
    return true;
}();
} // namespace

#endif

namespace test
{
ScopedAllocationCount::ScopedAllocationCount() : start (allocations), lockStart (lockCount) { counting = true; }
ScopedAllocationCount::~ScopedAllocationCount() { counting = false; }
std::size_t ScopedAllocationCount::count() const { return allocations - start; }
std::size_t ScopedAllocationCount::locks() const { return lockCount - lockStart; }

bool ScopedAllocationCount::countsLocks()
{
#if TESSAPHONE_COUNT_OPERATOR_NEW
    return false;
#else
    return true;
#endif
}
} // namespace test
