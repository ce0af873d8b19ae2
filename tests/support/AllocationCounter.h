#pragma once

#include <atomic>
#include <cstddef>

// Sanitizer runtimes bring their own operator new and delete, so counting is left to the plain build.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUARLE_COUNTS_ALLOCATIONS 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define QUARLE_COUNTS_ALLOCATIONS 0
 #endif
#endif

#ifndef QUARLE_COUNTS_ALLOCATIONS
 #define QUARLE_COUNTS_ALLOCATIONS 1
#endif

/** Skips the calling test in builds that cannot count allocations. */
#define SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED() \
    if (! QUARLE_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are counted in the plain build only"

/** Counts heap allocations and frees made by the calling thread while a ScopedAllocationCounter is
    alive on it. The test executable replaces the global operator new and delete to do this. */
struct AllocationCounts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    AllocationCounts counts() const;

private:
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
