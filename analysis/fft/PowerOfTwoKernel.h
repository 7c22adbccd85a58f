#pragma once

// The complex FFT of a power-of-two number of points, in place, on data reached through two
// pointers and a stride (split arrays with stride 1, interleaved pairs with stride 2). The
// twiddles come from a table of (cos, sin)(2 pi k / Nt), k < Nt/2, made once per plan: no
// trigonometric call during a transform.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace libfft_implementation {

// (cos, sin) pairs of 2 pi k / nt for k < nt/2, computed in double and rounded once.
template <class T>
void makeTwiddles(T* table, std::size_t nt)
{
    for (std::size_t k = 0; k < nt / 2; ++k) {
        const double angle = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(nt);
        table[2 * k] = static_cast<T>(std::cos(angle));
        table[2 * k + 1] = static_cast<T>(std::sin(angle));
    }
}

// sign +1: X_k = sum z_j e^(+2 pi i jk/N); sign -1: e^(-...). Not scaled. N divides nt.
template <class T>
void fftPow2(T* re, T* im, std::ptrdiff_t s, std::size_t n, const T* tw, std::size_t nt, int sign)
{
    if (n <= 1) return;
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i * s], re[j * s]);
            std::swap(im[i * s], im[j * s]);
        }
    }
    // First stage: butterflies without twiddles.
    for (std::size_t b = 0; b < n; b += 2) {
        const T ar = re[b * s], ai = im[b * s];
        const T cr = re[(b + 1) * s], ci = im[(b + 1) * s];
        re[b * s] = ar + cr;
        im[b * s] = ai + ci;
        re[(b + 1) * s] = ar - cr;
        im[(b + 1) * s] = ai - ci;
    }
    const T sg = static_cast<T>(sign);
    for (std::size_t len = 4; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const std::size_t step = nt / len;
        for (std::size_t b = 0; b < n; b += len) {
            T* r0 = re + b * s;
            T* i0 = im + b * s;
            T* r1 = re + (b + half) * s;
            T* i1 = im + (b + half) * s;
            for (std::size_t k = 0; k < half; ++k) {
                const T wr = tw[2 * k * step];
                const T wi = sg * tw[2 * k * step + 1];
                const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(k) * s;
                const T xr = r1[o] * wr - i1[o] * wi;
                const T xi = r1[o] * wi + i1[o] * wr;
                r1[o] = r0[o] - xr;
                i1[o] = i0[o] - xi;
                r0[o] = r0[o] + xr;
                i0[o] = i0[o] + xi;
            }
        }
    }
}

} // namespace libfft_implementation
