// SPDX-License-Identifier: GPL-3.0-or-later
// The lane kernels again, compiled with AVX2 (this file alone gets the flag). Everything they
// instantiate lives in their own namespace, so no baseline caller can reach an AVX2 copy.

#include "analysis/fft/FftAvx2.h"

#if defined(__AVX2__)

#define CVL_FFT_LANES lanes_avx2
#include "analysis/fft/PowerOfTwoKernel.h"
#include "analysis/fft/RealFftPass.h"

namespace libfft_implementation::avx2 {

namespace {

template <class T>
void stagesOf(T* re, T* im, std::size_t n, const T* tables, int sign)
{
    if (sign > 0)
        lanes_avx2::stagesLanes<1>(re, im, n, tables);
    else
        lanes_avx2::stagesLanes<-1>(re, im, n, tables);
}

template <class T>
std::size_t realPassOf(bool inverse, T* re, T* im, std::size_t m, const T* cosine, const T* sine)
{
    return inverse ? lanes_avx2::realPassLanes<true>(re, im, m, cosine, sine)
                   : lanes_avx2::realPassLanes<false>(re, im, m, cosine, sine);
}

// Columns of eight rows of eight floats.
void transpose8(__m256 (&v)[8])
{
    __m256 t[8], u[8];
    for (int q = 0; q < 8; q += 2) {
        t[q] = _mm256_unpacklo_ps(v[q], v[q + 1]);
        t[q + 1] = _mm256_unpackhi_ps(v[q], v[q + 1]);
    }
    for (int q = 0; q < 8; q += 4) {
        u[q] = _mm256_shuffle_ps(t[q], t[q + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[q + 1] = _mm256_shuffle_ps(t[q], t[q + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[q + 2] = _mm256_shuffle_ps(t[q + 1], t[q + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[q + 3] = _mm256_shuffle_ps(t[q + 1], t[q + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int q = 0; q < 4; ++q) {
        v[q] = _mm256_permute2f128_ps(u[q], u[q + 4], 0x20);
        v[q + 4] = _mm256_permute2f128_ps(u[q], u[q + 4], 0x31);
    }
}

} // namespace

// Point k < m/4 reversed is a multiple of four, and k + m/2, k + m/4, k + 3m/4 reversed are the
// three points after it: one look-up brings four adjacent points, and a transposition of
// eight look-ups fills eight places in each quarter of both arrays.
void gatherReversed(const float* c, float* re, float* im, std::size_t m, const std::uint32_t* rev, unsigned shift)
{
    const std::size_t quarter = m / 4, half = m / 2;
    for (std::size_t k = 0; k < quarter; k += 8) {
        __m256 v[8];
        for (int j = 0; j < 8; ++j) v[j] = _mm256_loadu_ps(c + 2 * (rev[k + j] >> shift));
        transpose8(v);
        _mm256_storeu_ps(re + k, v[0]);
        _mm256_storeu_ps(im + k, v[1]);
        _mm256_storeu_ps(re + half + k, v[2]);
        _mm256_storeu_ps(im + half + k, v[3]);
        _mm256_storeu_ps(re + quarter + k, v[4]);
        _mm256_storeu_ps(im + quarter + k, v[5]);
        _mm256_storeu_ps(re + half + quarter + k, v[6]);
        _mm256_storeu_ps(im + half + quarter + k, v[7]);
    }
}

void gatherReversed(const double* c, double* re, double* im, std::size_t m, const std::uint32_t* rev,
                    unsigned shift)
{
    using L = lanes_avx2::Lanes<double>;
    const std::size_t quarter = m / 4, half = m / 2;
    for (std::size_t k = 0; k < quarter; k += 4) {
        __m256d lo[4], hi[4];
        for (int j = 0; j < 4; ++j) {
            const double* p = c + 2 * (rev[k + j] >> shift);
            lo[j] = _mm256_loadu_pd(p);
            hi[j] = _mm256_loadu_pd(p + 4);
        }
        L::transpose(lo);
        L::transpose(hi);
        _mm256_storeu_pd(re + k, lo[0]);
        _mm256_storeu_pd(im + k, lo[1]);
        _mm256_storeu_pd(re + half + k, lo[2]);
        _mm256_storeu_pd(im + half + k, lo[3]);
        _mm256_storeu_pd(re + quarter + k, hi[0]);
        _mm256_storeu_pd(im + quarter + k, hi[1]);
        _mm256_storeu_pd(re + half + quarter + k, hi[2]);
        _mm256_storeu_pd(im + half + quarter + k, hi[3]);
    }
}

// Pairs (re, im) of eight points: unpacking interleaves within each 128-bit half, and the
// halves are put back in order.
void interleave(const float* re, const float* im, float scale, float* c, std::size_t n)
{
    const __m256 s = _mm256_set1_ps(scale);
    for (std::size_t k = 0; k < n; k += 8) {
        const __m256 r = _mm256_mul_ps(_mm256_loadu_ps(re + k), s);
        const __m256 i = _mm256_mul_ps(_mm256_loadu_ps(im + k), s);
        const __m256 lo = _mm256_unpacklo_ps(r, i), hi = _mm256_unpackhi_ps(r, i);
        _mm256_storeu_ps(c + 2 * k, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(c + 2 * k + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
}

void interleave(const double* re, const double* im, double scale, double* c, std::size_t n)
{
    const __m256d s = _mm256_set1_pd(scale);
    for (std::size_t k = 0; k < n; k += 4) {
        const __m256d r = _mm256_mul_pd(_mm256_loadu_pd(re + k), s);
        const __m256d i = _mm256_mul_pd(_mm256_loadu_pd(im + k), s);
        const __m256d lo = _mm256_unpacklo_pd(r, i), hi = _mm256_unpackhi_pd(r, i);
        _mm256_storeu_pd(c + 2 * k, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(c + 2 * k + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
}

void stages(float* re, float* im, std::size_t n, const float* tables, int sign)
{
    stagesOf(re, im, n, tables, sign);
}
void stages(double* re, double* im, std::size_t n, const double* tables, int sign)
{
    stagesOf(re, im, n, tables, sign);
}
std::size_t realPass(bool inverse, float* re, float* im, std::size_t m, const float* cosine, const float* sine)
{
    return realPassOf(inverse, re, im, m, cosine, sine);
}
std::size_t realPass(bool inverse, double* re, double* im, std::size_t m, const double* cosine, const double* sine)
{
    return realPassOf(inverse, re, im, m, cosine, sine);
}

} // namespace libfft_implementation::avx2

#else

// Without AVX2 kernels available() is false and these are never called.
namespace libfft_implementation::avx2 {
void stages(float*, float*, std::size_t, const float*, int) {}
void stages(double*, double*, std::size_t, const double*, int) {}
std::size_t realPass(bool, float*, float*, std::size_t, const float*, const float*)
{
    return 1;
}
std::size_t realPass(bool, double*, double*, std::size_t, const double*, const double*)
{
    return 1;
}
void gatherReversed(const float*, float*, float*, std::size_t, const std::uint32_t*, unsigned) {}
void interleave(const float*, const float*, float, float*, std::size_t) {}
void interleave(const double*, const double*, double, double*, std::size_t) {}
void gatherReversed(const double*, double*, double*, std::size_t, const std::uint32_t*, unsigned) {}
} // namespace libfft_implementation::avx2

#endif
