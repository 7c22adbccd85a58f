// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lane kernels compiled for AVX2 (FftAvx2.cpp), taken at run time when the processor has
// it: the same operations as the baseline kernels on wider lanes, so the same bits.

#include <cstddef>
#include <cstdint>

namespace libfft_implementation::avx2 {

// True when the processor runs AVX2 and this build holds the AVX2 kernels. Any thread.
bool available();

// The power-of-two stages on split arrays, points in bit-reversed order (n >= 64).
void stages(float* re, float* im, std::size_t n, const float* tables, int sign);
void stages(double* re, double* im, std::size_t n, const double* tables, int sign);

// The real-transform separation pass on lanes (m >= 64); returns the first point left for
// the scalar pass.
std::size_t realPass(bool inverse, float* re, float* im, std::size_t m, const float* cosine, const float* sine);
std::size_t realPass(bool inverse, double* re, double* im, std::size_t m, const double* cosine,
                     const double* sine);

// Interleaved pairs c into split arrays in bit-reversed order (m >= 64 points); rev[k] >> shift
// is k reversed among m points.
void gatherReversed(const float* c, float* re, float* im, std::size_t m, const std::uint32_t* rev, unsigned shift);
void gatherReversed(const double* c, double* re, double* im, std::size_t m, const std::uint32_t* rev,
                    unsigned shift);

// Split arrays back into interleaved pairs, every value multiplied by scale (n a multiple of 8).
void interleave(const float* re, const float* im, float scale, float* c, std::size_t n);
void interleave(const double* re, const double* im, double scale, double* c, std::size_t n);

} // namespace libfft_implementation::avx2
