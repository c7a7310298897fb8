// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Counts heap allocations and mutex locks made on the calling thread while a
// ScopedAllocationCount is alive: what a real-time audio callback must never do.
namespace test
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;
    std::size_t locks() const;

    // False where the sanitizer owns the allocator and locks cannot be seen.
    static bool countsLocks();

private:
    std::size_t start;
    std::size_t lockStart;
};
} // namespace test
