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
};
#endif

} // namespace libfft_implementation
