// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/fft/Fft.h"
#include "analysis/fft/FftAvx2.h"

#include <cstdlib>

namespace {

// Keyword strings that identification tools find in a built library.
[[maybe_unused]] volatile const char identstring[] = "$libfft: undefined $ ";
const char* const LIBFFT_MODE_ID = "$libfft: internal $";
const char* const LIBFFT_ACCELERATE_ID = "$libfft: accelerate $";

} // namespace

namespace libfft_implementation {

// glibc's malloc aligns to 16 bytes on 64-bit targets, but the vector kernels must not depend
// on that: ask for the alignment.
void* malloc16(std::size_t bytes)
{
    void* block = nullptr;
    if (posix_memalign(&block, 16, bytes == 0 ? 1 : bytes) != 0) return nullptr;
    return block;
}

void free16(void* block)
{
    std::free(block);
}

namespace avx2 {

bool available()
{
#if defined(CVL_FFT_AVX2_KERNELS)
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
#else
    return false;
#endif
}

} // namespace avx2

} // namespace libfft_implementation

void* libfft::malloc_aligned(int bytes)
{
    if (bytes < 0) return nullptr;
    return libfft_implementation::malloc16(static_cast<std::size_t>(bytes));
}

void libfft::free_aligned(void* block)
{
    libfft_implementation::free16(block);
}

void* lf_malloc_aligned(int bytes)
{
    return libfft::malloc_aligned(bytes);
}

void lf_free_aligned(void* block)
{
    libfft::free_aligned(block);
}

const char* fft_version()
{
    return const_cast<const char*>(identstring);
}

const char* libfft_implementation::fft_version_mode()
{
    return LIBFFT_MODE_ID;
}

const char* libfft_implementation::fft_version_accelerate()
{
    return LIBFFT_ACCELERATE_ID;
}
