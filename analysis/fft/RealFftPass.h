// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real DFT of n = 2m values through a complex DFT of the m points z_j = x_2j + i x_2j+1:
// the pass after the forward transform and the pass before the inverse one. Both work in
// place on the packed layout (point 0 holds X0 and X(m) as its two parts), reached through
// two pointers and a stride.

#include "analysis/fft/SimdLanes.h"

#include <cstddef>

namespace libfft_implementation {
inline namespace CVL_FFT_LANES {

// Z = the forward (e^-) DFT of z, unscaled. Leaves 2X packed: re[0] = 2 X0, im[0] = 2 X(m),
// point k = 2 X_k for 1 <= k < m. tw(k) gives .c, .s = (cos, sin)(2 pi k / n) for k <= m/2.
// `first` > 1 when realPassLanes has done the points before it (and their partners).
template <class T, class Twiddle>
void realForwardPost(T* re, T* im, std::ptrdiff_t s, std::size_t m, Twiddle tw, std::size_t first = 1)
{
    const T z0r = re[0], z0i = im[0];
    re[0] = 2 * (z0r + z0i);
    im[0] = 2 * (z0r - z0i);
    // 2X_k = (Z_k + conj Z_(m-k)) - i w^k (Z_k - conj Z_(m-k)), w = e^(-2 pi i/n); the point
    // m-k is done in the same step, with w^(m-k) = -conj(w^k).
    for (std::size_t k = first; k <= m / 2; ++k) {
        const std::size_t j = m - k;
        const T ar = re[k * s], ai = im[k * s], br = re[j * s], bi = im[j * s];
        const auto w = tw(k);
        const T wr = w.c, wi = -w.s;
        T sr = ar + br, si = ai - bi;
        T dr = ar - br, di = ai + bi;
        T tr = wr * dr - wi * di, ti = wr * di + wi * dr;
        const T xkr = sr + ti, xki = si - tr;
        sr = br + ar;
        si = bi - ai;
        dr = br - ar;
        di = bi + ai;
        tr = -wr * dr - wi * di;
        ti = -wr * di + wi * dr;
        re[k * s] = xkr;
        im[k * s] = xki;
        if (j != k) {
            re[j * s] = sr + ti;
            im[j * s] = si - tr;
        }
    }
}

// Takes a packed spectrum Y and leaves the points whose inverse (e^+) DFT, unscaled, is
// x_2j + i x_2j+1 with x the unscaled inverse real DFT of Y.
template <class T, class Twiddle>
void realInversePre(T* re, T* im, std::ptrdiff_t s, std::size_t m, Twiddle tw, std::size_t first = 1)
{
    const T y0 = re[0], ym = im[0];
    re[0] = y0 + ym;
    im[0] = y0 - ym;
    // Z_k = (Y_k + conj Y_(m-k)) + i w^k (Y_k - conj Y_(m-k)), w = e^(+2 pi i/n).
    for (std::size_t k = first; k <= m / 2; ++k) {
        const std::size_t j = m - k;
        const T ar = re[k * s], ai = im[k * s], br = re[j * s], bi = im[j * s];
        const auto w = tw(k);
        const T wr = w.c, wi = w.s;
        T er = ar + br, ei = ai - bi;
        T dr = ar - br, di = ai + bi;
        T orr = wr * dr - wi * di, oi = wr * di + wi * dr;
        const T zkr = er - oi, zki = ei + orr;
        er = br + ar;
        ei = bi - ai;
        dr = br - ar;
        di = bi + ai;
        orr = -wr * dr - wi * di;
        oi = -wr * di + wi * dr;
        re[k * s] = zkr;
        im[k * s] = zki;
        if (j != k) {
            re[j * s] = er - oi;
            im[j * s] = ei + orr;
        }
    }
}

// The points k >= 1 of either pass on split arrays (stride 1), `Lanes<T>::width` of them and
// their partners m - k at a time, while the two runs do not meet; the same operations as the
// scalar loops. cosine[k], sine[k] = (cos, sin)(2 pi k / 2m). Returns the first k left for the
// scalar pass (1 when no lanes are available).
template <bool Inverse, class T>
std::size_t realPassLanes(T* re, T* im, std::size_t m, const T* cosine, const T* sine)
{
    std::size_t k = 1;
    if constexpr (Lanes<T>::available) {
        using L = Lanes<T>;
        using V = typename L::V;
        constexpr std::size_t w = L::width;
        const V zero = L::set(T(0));
        for (; 2 * k + 2 * w - 2 < m; k += w) {
            const std::size_t j = m - k - (w - 1); // the partners of k..k+w-1, reversed
            const V ar = L::load(re + k), ai = L::load(im + k);
            const V br = L::reverse(L::load(re + j)), bi = L::reverse(L::load(im + j));
            const V wr = L::load(cosine + k);
            const V wi = Inverse ? L::load(sine + k) : L::sub(zero, L::load(sine + k));
            const V nwr = L::sub(zero, wr);
            // Both passes form s = a + conj b and t = w (a - conj b); the forward one keeps
            // s - i t, the inverse one s + i t.
            const auto half = [&](V pr, V pi, V qr, V qi, V cr, V& xr, V& xi) {
                const V sr = L::add(pr, qr), si = L::sub(pi, qi);
                const V dr = L::sub(pr, qr), di = L::add(pi, qi);
                const V tr = L::sub(L::mul(cr, dr), L::mul(wi, di));
                const V ti = L::add(L::mul(cr, di), L::mul(wi, dr));
                xr = Inverse ? L::sub(sr, ti) : L::add(sr, ti);
                xi = Inverse ? L::add(si, tr) : L::sub(si, tr);
            };
            V xr, xi, yr, yi;
            half(ar, ai, br, bi, wr, xr, xi);
            half(br, bi, ar, ai, nwr, yr, yi);
            L::store(re + k, xr);
            L::store(im + k, xi);
            L::store(re + j, L::reverse(yr));
            L::store(im + j, L::reverse(yi));
        }
    }
    return k;
}

} // namespace CVL_FFT_LANES
} // namespace libfft_implementation
