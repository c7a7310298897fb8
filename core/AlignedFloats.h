// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(_WIN32)
 #include <malloc.h>
#endif

namespace tessaphone
{
// A zero-initialised float array on a 64-byte boundary, so that every transform sees the
// alignment its plan was made for and vector loads never split a cache line.
class AlignedFloats
{
public:
    static constexpr size_t alignment = 64;
    static constexpr size_t floatsPerLine = alignment / sizeof (float);

    AlignedFloats() = default;
    explicit AlignedFloats (size_t count) { allocate (count); }

    void allocate (size_t count)
    {
        const size_t bytes = ((count * sizeof (float) + alignment - 1) / alignment) * alignment;
        data.reset (bytes > 0 ? allocateAligned (bytes) : nullptr);
        size = count;
        clear();
    }

    void clear() noexcept
    {
        if (data != nullptr)
            std::memset (data.get(), 0, size * sizeof (float));
    }

    float* get() noexcept { return data.get(); }
    const float* get() const noexcept { return data.get(); }
    size_t getSize() const noexcept { return size; }

    // A length rounded up to whole cache lines: sub-arrays laid out at multiples of it stay aligned.
    static constexpr size_t padded (size_t count) noexcept { return (count + floatsPerLine - 1) / floatsPerLine * floatsPerLine; }

private:
    // The Windows C runtime has no aligned_alloc; its own aligned heap needs its own free.
    static float* allocateAligned (size_t bytes)
    {
#if defined(_WIN32)
        return static_cast<float*> (_aligned_malloc (bytes, alignment));
#else
        return static_cast<float*> (std::aligned_alloc (alignment, bytes));
#endif
    }

    struct Free
    {
        void operator() (float* p) const noexcept
        {
#if defined(_WIN32)
            _aligned_free (p);
#else
            std::free (p);
#endif
        }
    };

    std::unique_ptr<float, Free> data;
    size_t size = 0;
};
} // namespace tessaphone
