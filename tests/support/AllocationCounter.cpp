/*
 * Counts the heap allocations and frees made by one thread, for tests. A ScopedAllocationCounter
 * zeroes that thread's tallies and turns counting on for as long as it lives. When
 * QUARLE_COUNTS_ALLOCATIONS is set, the replacement global new and delete forms add to those
 * tallies before calling malloc, aligned_alloc or free. Both flags are thread_local, so work done
 * on other threads is never counted.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool counting = false;
    thread_local AllocationCounts threadCounts;
}

ScopedAllocationCounter::ScopedAllocationCounter()
{
    // Nested counters share one tally: the inner one zeroes it, and its destructor stops counting
    // for the outer one too.
    threadCounts = {};
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

AllocationCounts ScopedAllocationCounter::counts() const
{
    return threadCounts;
}

#if QUARLE_COUNTS_ALLOCATIONS
namespace
{
    void* allocate (std::size_t size)
    {
        if (counting)
            ++threadCounts.allocations;

        // A zero-byte request becomes one byte, so each call still gets a distinct non-null
        // pointer.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++threadCounts.allocations;

        const auto align = static_cast<std::size_t> (alignment);
        // aligned_alloc needs a size that is a multiple of the alignment: size 10 at alignment 64
        // gives (10 + 63) / 64 * 64 = 64.
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        // Deleting null is allowed and frees nothing, so it is not counted.
        if (p != nullptr && counting)
            ++threadCounts.frees;

        std::free (p);
    }
}

void* operator new (std::size_t size)                                    { return allocate (size); }
void* operator new[] (std::size_t size)                                  { return allocate (size); }
// The nothrow forms count the attempt, then turn bad_alloc into nullptr.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept    { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept  { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)              { return allocateAligned (size, a); }
// Every delete form ends in free, which releases memory from both malloc and aligned_alloc.
void operator delete (void* p) noexcept                                  { release (p); }
void operator delete[] (void* p) noexcept                                { release (p); }
void operator delete (void* p, std::size_t) noexcept                     { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept              { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
#endif
