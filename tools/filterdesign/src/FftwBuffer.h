// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <new>

namespace tessaphone::filterdesign
{

// Owning, SIMD-aligned FFTW buffer of count elements of T.
template <typename T>
class FftwBuffer
{
public:
    explicit FftwBuffer (std::size_t count)
        : data_ (static_cast<T*> (fftw_malloc (sizeof (T) * count)))
    {
        if (! data_)
            throw std::bad_alloc();
    }
    ~FftwBuffer() { fftw_free (data_); }
    FftwBuffer (const FftwBuffer&) = delete;
    FftwBuffer& operator= (const FftwBuffer&) = delete;

    T* data() { return data_; }

private:
    T* data_;
};

} // namespace tessaphone::filterdesign
