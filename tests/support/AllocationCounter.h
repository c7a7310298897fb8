// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Counts heap allocations made through operator new on the calling thread while a
// ScopedAllocationCount is alive.
namespace test
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace test
