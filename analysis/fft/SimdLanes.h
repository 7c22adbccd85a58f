// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Four floats or two doubles handled as one value, for the butterflies of the split-array
// kernels. SSE2 is part of the x86-64 baseline, so no machine flag is needed; elsewhere
// `Lanes<T>::available` is false and the kernels keep their scalar loops. Every operation
// rounds as the scalar one does, so both paths give the same bits.
//
// One source file compiles the lane kernels a second time with AVX2 (eight floats or four
// doubles), chosen at run time on machines that have it. Its copies live in a namespace of
// their own (CVL_FFT_LANES), so that no function compiled for AVX2 can stand in for the
// baseline one of the same name.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#ifndef CVL_FFT_LANES
#define CVL_FFT_LANES lanes_baseline
#endif

namespace libfft_implementation {
inline namespace CVL_FFT_LANES {

template <class T>
struct NarrowLanes {
    static constexpr bool available = false;
    static constexpr std::size_t width = 1;
};

#if defined(__SSE2__)
template <>
struct NarrowLanes<float> {
    static constexpr bool available = true;
    static constexpr std::size_t width = 4;
    using V = __m128;
    static constexpr std::size_t blocks = 1; // blocks of a stage pair per step
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V loadTwiddle(const float* p) { return load(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V set(float x) { return _mm_set1_ps(x); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V reverse(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
    // 4 * width values, taken as width groups of four: column q gets value q of every group.
    static void loadColumns(const float* p, V (&col)[4])
    {
        col[0] = load(p);
        col[1] = load(p + 4);
        col[2] = load(p + 8);
        col[3] = load(p + 12);
        _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
    }
    static void storeColumns(float* p, V (&col)[4])
    {
        _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
        store(p, col[0]);
        store(p + 4, col[1]);
        store(p + 8, col[2]);
        store(p + 12, col[3]);
    }
};

template <>
struct NarrowLanes<double> {
    static constexpr bool available = true;
    static constexpr std::size_t width = 2;
    using V = __m128d;
    static constexpr std::size_t blocks = 1;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static V loadTwiddle(const double* p) { return load(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V set(double x) { return _mm_set1_pd(x); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V reverse(V a) { return _mm_shuffle_pd(a, a, 1); }
    static void loadColumns(const double* p, V (&col)[4])
    {
        const V a01 = load(p), a23 = load(p + 2), b01 = load(p + 4), b23 = load(p + 6);
        col[0] = _mm_unpacklo_pd(a01, b01);
        col[1] = _mm_unpackhi_pd(a01, b01);
        col[2] = _mm_unpacklo_pd(a23, b23);
        col[3] = _mm_unpackhi_pd(a23, b23);
    }
    static void storeColumns(double* p, V (&col)[4])
    {
        store(p, _mm_unpacklo_pd(col[0], col[1]));
        store(p + 4, _mm_unpackhi_pd(col[0], col[1]));
        store(p + 2, _mm_unpacklo_pd(col[2], col[3]));
        store(p + 6, _mm_unpackhi_pd(col[2], col[3]));
    }
};
#endif

#if defined(__AVX2__)
template <class T>
struct Lanes;

template <>
struct Lanes<float> {
    static constexpr bool available = true;
    static constexpr std::size_t width = 8;
    using V = __m256;
    static constexpr std::size_t blocks = 1;
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static V loadTwiddle(const float* p) { return load(p); }
    static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V set(float x) { return _mm256_set1_ps(x); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V reverse(V a) { return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
    // Eight groups of four: a 4 x 4 transposition in each 128-bit half, so that column q holds
    // value q of groups 0, 2, 4, 6 and then of 1, 3, 5, 7; storeColumns undoes it.
    static void transpose(V (&c)[4])
    {
        const V t0 = _mm256_unpacklo_ps(c[0], c[1]), t1 = _mm256_unpackhi_ps(c[0], c[1]);
        const V t2 = _mm256_unpacklo_ps(c[2], c[3]), t3 = _mm256_unpackhi_ps(c[2], c[3]);
        c[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        c[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        c[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        c[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
    static void loadColumns(const float* p, V (&col)[4])
    {
        for (int q = 0; q < 4; ++q) col[q] = load(p + 8 * q);
        transpose(col);
    }
    static void storeColumns(float* p, V (&col)[4])
    {
        transpose(col);
        for (int q = 0; q < 4; ++q) store(p + 8 * q, col[q]);
    }
};

template <>
struct Lanes<double> {
    static constexpr bool available = true;
    static constexpr std::size_t width = 4;
    using V = __m256d;
    static constexpr std::size_t blocks = 1;
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static V loadTwiddle(const double* p) { return load(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V set(double x) { return _mm256_set1_pd(x); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V reverse(V a) { return _mm256_permute4x64_pd(a, _MM_SHUFFLE(0, 1, 2, 3)); }
    // Four groups of four: a whole 4 x 4 transposition, its own inverse.
    static void transpose(V (&c)[4])
    {
        const V t0 = _mm256_unpacklo_pd(c[0], c[1]), t1 = _mm256_unpackhi_pd(c[0], c[1]);
        const V t2 = _mm256_unpacklo_pd(c[2], c[3]), t3 = _mm256_unpackhi_pd(c[2], c[3]);
        c[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        c[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        c[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        c[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    static void loadColumns(const double* p, V (&col)[4])
    {
        for (int q = 0; q < 4; ++q) col[q] = load(p + 4 * q);
        transpose(col);
    }
    static void storeColumns(double* p, V (&col)[4])
    {
        transpose(col);
        for (int q = 0; q < 4; ++q) store(p + 4 * q, col[q]);
    }
};
// The stage pair of lengths 8 and 16 has four butterflies per block, half the wide float
// lanes: two blocks (16 values apart) share one vector, their twiddles repeated.
struct TwoBlockLanes {
    static constexpr bool available = true;
    static constexpr std::size_t width = 4;
    static constexpr std::size_t blocks = 2;
    static constexpr std::size_t span = 16;
    using V = __m256;
    static V load(const float* p) { return _mm256_set_m128(_mm_loadu_ps(p + span), _mm_loadu_ps(p)); }
    static void store(float* p, V v)
    {
        _mm_storeu_ps(p, _mm256_castps256_ps128(v));
        _mm_storeu_ps(p + span, _mm256_extractf128_ps(v, 1));
    }
    static V loadTwiddle(const float* p)
    {
        const __m128 x = _mm_loadu_ps(p);
        return _mm256_set_m128(x, x);
    }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
};

// The lanes for stage pairs shorter than the wide lanes.
template <class T>
struct ShortStage {
    using L = NarrowLanes<T>;
};
template <>
struct ShortStage<float> {
    using L = TwoBlockLanes;
};
#else
template <class T>
using Lanes = NarrowLanes<T>;
template <class T>
struct ShortStage {
    using L = NarrowLanes<T>;
};
#endif

} // namespace CVL_FFT_LANES
} // namespace libfft_implementation
