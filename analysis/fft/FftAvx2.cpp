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

} // namespace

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
} // namespace libfft_implementation::avx2

#endif
