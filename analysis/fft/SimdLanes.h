#pragma once

// Four floats or two doubles handled as one value, for the butterflies of the split-array
// kernels. SSE2 is part of the x86-64 baseline, so no machine flag is needed; elsewhere
// `Lanes<T>::available` is false and the kernels keep their scalar loops. Every operation
// rounds as the scalar one does, so both paths give the same bits.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace libfft_implementation {

template <class T>
struct Lanes {
    static constexpr bool available = false;
    static constexpr std::size_t width = 1;
};

#if defined(__SSE2__)
template <>
struct Lanes<float> {
    static constexpr bool available = true;
    static constexpr std::size_t width = 4;
    using V = __m128;
    static V load(const float* p) { return _mm_loadu_ps(p); }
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
struct Lanes<double> {
    static constexpr bool available = true;
    static constexpr std::size_t width = 2;
    using V = __m128d;
    static V load(const double* p) { return _mm_loadu_pd(p); }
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

} // namespace libfft_implementation
