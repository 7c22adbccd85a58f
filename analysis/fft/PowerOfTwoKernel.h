// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The complex FFT of a power-of-two number of points, in place, on data reached through two
// pointers and a stride (split arrays with stride 1, interleaved pairs with stride 2). Two
// radix-2 stages are fused into one pass over the data. The twiddles come from tables made
// once per plan, one per stage and contiguous: no trigonometric call during a transform.

#include "analysis/fft/FftAvx2.h"
#include "analysis/fft/SimdLanes.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace libfft_implementation {
inline namespace CVL_FFT_LANES {

// Values a stage table for transforms of up to `points` points needs. The stage of length
// len (4 <= len <= points) starts at value len - 4: len/2 cosines cos(2 pi k / len), then
// len/2 sines, so that the butterflies read both contiguously.
constexpr std::size_t stageTableValues(std::size_t points)
{
    return points < 4 ? 0 : 2 * (points - 2);
}

template <class T>
void makeStageTables(T* table, std::size_t points)
{
    for (std::size_t len = 4; len <= points; len <<= 1) {
        T* stage = table + (len - 4);
        for (std::size_t k = 0; k < len / 2; ++k) {
            const double angle = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(len);
            stage[k] = static_cast<T>(std::cos(angle));
            stage[len / 2 + k] = static_cast<T>(std::sin(angle));
        }
    }
}

// The cosines of the stage of length len; its sines follow at + len/2.
template <class T>
const T* stageTwiddles(const T* table, std::size_t len)
{
    return table + (len - 4);
}

template <class T>
struct Rotation {
    T c, s;
};

// a + b for Sign +1, a - b for Sign -1; and the other way round. Adding the negation of a
// product gives the same bits as subtracting it, so the sign costs no multiplication.
template <int Sign, class L, class V>
V plusSigned(V a, V b)
{
    if constexpr (Sign > 0) return L::add(a, b);
    else return L::sub(a, b);
}

template <int Sign, class L, class V>
V minusSigned(V a, V b)
{
    if constexpr (Sign > 0) return L::sub(a, b);
    else return L::add(a, b);
}

// The two fused stages of lengths 2h and 4h on split arrays, `L::width` butterflies of each of
// `L::blocks` blocks at a time; h must be a multiple of the width. Gives the same bits as the scalar loop in
// fftPow2Stages, the twiddle's sign folded into the additions.
template <int Sign, class L, class T>
void fusedStagesLanes(T* re, T* im, std::size_t n, std::size_t h, const T* tables)
{
    using V = typename L::V;
    const auto plus = [](V a, V b) { return plusSigned<Sign, L>(a, b); };
    const auto minus = [](V a, V b) { return minusSigned<Sign, L>(a, b); };
    const T* c1 = stageTwiddles(tables, 2 * h);
    const T* s1 = c1 + h;
    const T* c2 = stageTwiddles(tables, 4 * h);
    const T* s2 = c2 + 2 * h;
    for (std::size_t b = 0; b < n; b += 4 * h * L::blocks) {
        T* r0 = re + b;
        T* m0 = im + b;
        T* r1 = r0 + h;
        T* m1 = m0 + h;
        T* r2 = r1 + h;
        T* m2 = m1 + h;
        T* r3 = r2 + h;
        T* m3 = m2 + h;
        for (std::size_t k = 0; k < h; k += L::width) {
            // w = c + Sign i s
            const V w1r = L::loadTwiddle(c1 + k), w1s = L::loadTwiddle(s1 + k);
            const V w2r = L::loadTwiddle(c2 + k), w2s = L::loadTwiddle(s2 + k);
            const V ar = L::load(r0 + k), ai = L::load(m0 + k);
            const V br = L::load(r1 + k), bi = L::load(m1 + k);
            const V cr = L::load(r2 + k), ci = L::load(m2 + k);
            const V dr = L::load(r3 + k), di = L::load(m3 + k);
            const V tbr = minus(L::mul(w1r, br), L::mul(w1s, bi));
            const V tbi = plus(L::mul(w1r, bi), L::mul(w1s, br));
            const V tdr = minus(L::mul(w1r, dr), L::mul(w1s, di));
            const V tdi = plus(L::mul(w1r, di), L::mul(w1s, dr));
            const V a1r = L::add(ar, tbr), a1i = L::add(ai, tbi);
            const V b1r = L::sub(ar, tbr), b1i = L::sub(ai, tbi);
            const V c1r = L::add(cr, tdr), c1i = L::add(ci, tdi);
            const V d1r = L::sub(cr, tdr), d1i = L::sub(ci, tdi);
            const V ur = minus(L::mul(w2r, c1r), L::mul(w2s, c1i));
            const V ui = plus(L::mul(w2r, c1i), L::mul(w2s, c1r));
            const V vr = minus(L::mul(w2r, d1r), L::mul(w2s, d1i));
            const V vi = plus(L::mul(w2r, d1i), L::mul(w2s, d1r));
            L::store(r0 + k, L::add(a1r, ur));
            L::store(m0 + k, L::add(a1i, ui));
            L::store(r2 + k, L::sub(a1r, ur));
            L::store(m2 + k, L::sub(a1i, ui));
            // b1 +- (Sign i) v
            L::store(r1 + k, minus(b1r, vi));
            L::store(m1 + k, plus(b1i, vr));
            L::store(r3 + k, plus(b1r, vi));
            L::store(m3 + k, minus(b1i, vr));
        }
    }
}

// The first two stages (4-point butterflies, no twiddles) on split arrays, `Lanes<T>::width`
// groups at a time; n must be a multiple of 4 * width.
template <int Sign, class T>
void firstStagesLanes(T* re, T* im, std::size_t n)
{
    using L = Lanes<T>;
    using V = typename L::V;
    const auto plus = [](V a, V b) { return plusSigned<Sign, L>(a, b); };
    const auto minus = [](V a, V b) { return minusSigned<Sign, L>(a, b); };
    for (std::size_t b = 0; b < n; b += 4 * L::width) {
        V r[4], m[4];
        L::loadColumns(re + b, r);
        L::loadColumns(im + b, m);
        const V a1r = L::add(r[0], r[1]), a1i = L::add(m[0], m[1]);
        const V b1r = L::sub(r[0], r[1]), b1i = L::sub(m[0], m[1]);
        const V c1r = L::add(r[2], r[3]), c1i = L::add(m[2], m[3]);
        const V d1r = L::sub(r[2], r[3]), d1i = L::sub(m[2], m[3]);
        r[0] = L::add(a1r, c1r);
        m[0] = L::add(a1i, c1i);
        r[2] = L::sub(a1r, c1r);
        m[2] = L::sub(a1i, c1i);
        // b1 +- (Sign i) d1
        r[1] = minus(b1r, d1i);
        m[1] = plus(b1i, d1r);
        r[3] = plus(b1r, d1i);
        m[3] = minus(b1i, d1r);
        L::storeColumns(re + b, r);
        L::storeColumns(im + b, m);
    }
}

// The last stage alone (radix 2, length n) on split arrays; n/2 must be a multiple of the width.
template <int Sign, class T>
void lastStageLanes(T* re, T* im, std::size_t n, const T* tables)
{
    using L = Lanes<T>;
    using V = typename L::V;
    const std::size_t h = n / 2;
    const T* c = stageTwiddles(tables, n);
    const T* s = c + h;
    for (std::size_t k = 0; k < h; k += L::width) {
        const V wr = L::load(c + k), ws = L::load(s + k);
        const V ar = L::load(re + k), ai = L::load(im + k);
        const V br = L::load(re + h + k), bi = L::load(im + h + k);
        const V tr = minusSigned<Sign, L>(L::mul(wr, br), L::mul(ws, bi));
        const V ti = plusSigned<Sign, L>(L::mul(wr, bi), L::mul(ws, br));
        L::store(re + k, L::add(ar, tr));
        L::store(im + k, L::add(ai, ti));
        L::store(re + h + k, L::sub(ar, tr));
        L::store(im + h + k, L::sub(ai, ti));
    }
}

// The stages on split arrays with vector lanes: 4-point butterflies first, then fused pairs,
// and for an odd number of stages a single radix-2 stage last, so that every pass runs on
// whole vectors. Needs n >= 4 * width.
template <int Sign, class T>
void stagesLanes(T* re, T* im, std::size_t n, const T* tables)
{
    firstStagesLanes<Sign>(re, im, n);
    std::size_t h = 4;
    // A stage pair shorter than the wide lanes (four butterflies for eight floats) takes two
    // blocks per vector.
    for (; 4 * h <= n; h *= 4) {
        if (h % Lanes<T>::width == 0)
            fusedStagesLanes<Sign, Lanes<T>>(re, im, n, h, tables);
        else
            fusedStagesLanes<Sign, typename ShortStage<T>::L>(re, im, n, h, tables);
    }
    if (2 * h == n) lastStageLanes<Sign>(re, im, n, tables);
}

// The transform of points already in bit-reversed order.
template <std::ptrdiff_t s, class T>
void fftPow2Stages(T* re, T* im, std::size_t n, const T* tables, int sign)
{
    if (n <= 1) return;
#if !defined(__AVX2__)
    if constexpr (s == 1) {
        if (n >= 64 && avx2::available()) {
            avx2::stages(re, im, n, tables, sign);
            return;
        }
    }
#endif
    if constexpr (s == 1 && Lanes<T>::available) {
        if (n >= 4 * Lanes<T>::width) {
            if (sign > 0) stagesLanes<1>(re, im, n, tables);
            else stagesLanes<-1>(re, im, n, tables);
            return;
        }
    }
    std::size_t log2n = 0;
    while ((std::size_t{1} << log2n) < n) ++log2n;
    const T sg = static_cast<T>(sign);

    std::size_t h = 1; // half the length of the stage done last
    if (log2n % 2 == 1) {
        for (std::size_t b = 0; b < n; b += 2) {
            const T ar = re[b * s], ai = im[b * s];
            const T cr = re[(b + 1) * s], ci = im[(b + 1) * s];
            re[b * s] = ar + cr;
            im[b * s] = ai + ci;
            re[(b + 1) * s] = ar - cr;
            im[(b + 1) * s] = ai - ci;
        }
        h = 2;
    } else {
        // The first two stages need no twiddles: 4-point butterflies.
        for (std::size_t b = 0; b < n; b += 4) {
            T* r = re + b * s;
            T* m = im + b * s;
            const T ar = r[0], ai = m[0], br = r[s], bi = m[s];
            const T cr = r[2 * s], ci = m[2 * s], dr = r[3 * s], di = m[3 * s];
            const T a1r = ar + br, a1i = ai + bi, b1r = ar - br, b1i = ai - bi;
            const T c1r = cr + dr, c1i = ci + di, d1r = cr - dr, d1i = ci - di;
            // (sign i) d1
            const T vr = -sg * d1i, vi = sg * d1r;
            r[0] = a1r + c1r;
            m[0] = a1i + c1i;
            r[2 * s] = a1r - c1r;
            m[2 * s] = a1i - c1i;
            r[s] = b1r + vr;
            m[s] = b1i + vi;
            r[3 * s] = b1r - vr;
            m[3 * s] = b1i - vi;
        }
        h = 4;
    }
    // Fused stages of lengths 2h and 4h.
    for (; 4 * h <= n; h *= 4) {
        const T* c1 = stageTwiddles(tables, 2 * h);
        const T* s1 = c1 + h;
        const T* c2 = stageTwiddles(tables, 4 * h);
        const T* s2 = c2 + 2 * h;
        const std::ptrdiff_t hs = static_cast<std::ptrdiff_t>(h) * s;
        for (std::size_t b = 0; b < n; b += 4 * h) {
            // The four quarters of the block never overlap.
            T* __restrict r0 = re + b * s;
            T* __restrict m0 = im + b * s;
            T* __restrict r1 = r0 + hs;
            T* __restrict m1 = m0 + hs;
            T* __restrict r2 = r1 + hs;
            T* __restrict m2 = m1 + hs;
            T* __restrict r3 = r2 + hs;
            T* __restrict m3 = m2 + hs;
            for (std::size_t k = 0; k < h; ++k) {
                const std::size_t o = k * s;
                const T w1r = c1[k], w1i = sg * s1[k];
                const T w2r = c2[k], w2i = sg * s2[k];
                const T ar = r0[o], ai = m0[o];
                const T br = r1[o], bi = m1[o];
                const T cr = r2[o], ci = m2[o];
                const T dr = r3[o], di = m3[o];
                const T tbr = w1r * br - w1i * bi, tbi = w1r * bi + w1i * br;
                const T tdr = w1r * dr - w1i * di, tdi = w1r * di + w1i * dr;
                const T a1r = ar + tbr, a1i = ai + tbi, b1r = ar - tbr, b1i = ai - tbi;
                const T c1r = cr + tdr, c1i = ci + tdi, d1r = cr - tdr, d1i = ci - tdi;
                const T ur = w2r * c1r - w2i * c1i, ui = w2r * c1i + w2i * c1r;
                const T vr0 = w2r * d1r - w2i * d1i, vi0 = w2r * d1i + w2i * d1r;
                // (sign i) v
                const T vr = -sg * vi0, vi = sg * vr0;
                r0[o] = a1r + ur;
                m0[o] = a1i + ui;
                r2[o] = a1r - ur;
                m2[o] = a1i - ui;
                r1[o] = b1r + vr;
                m1[o] = b1i + vi;
                r3[o] = b1r - vr;
                m3[o] = b1i - vi;
            }
        }
    }
}

} // namespace CVL_FFT_LANES
} // namespace libfft_implementation
