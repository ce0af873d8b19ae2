#pragma once

#include <atomic>
#include <cstddef>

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
