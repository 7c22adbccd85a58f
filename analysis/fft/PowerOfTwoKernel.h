#pragma once

// The complex FFT of a power-of-two number of points, in place, on data reached through two
// pointers and a stride (split arrays with stride 1, interleaved pairs with stride 2). Two
// radix-2 stages are fused into one pass over the data. The twiddles come from tables made
// once per plan, one per stage and contiguous: no trigonometric call during a transform.

#include <cmath>
#include <cstddef>
#include <utility>

namespace libfft_implementation {

// Values a stage table for transforms of up to `points` points needs: the stage of length
// len (4 <= len <= points) holds the len/2 pairs (cos, sin)(2 pi k / len), from pair len/2 - 2.
constexpr std::size_t stageTableValues(std::size_t points)
{
    return points < 4 ? 0 : 2 * (points - 2);
}

template <class T>
void makeStageTables(T* table, std::size_t points)
{
    for (std::size_t len = 4; len <= points; len <<= 1) {
        T* stage = table + 2 * (len / 2 - 2);
        for (std::size_t k = 0; k < len / 2; ++k) {
            const double angle = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(len);
            stage[2 * k] = static_cast<T>(std::cos(angle));
            stage[2 * k + 1] = static_cast<T>(std::sin(angle));
        }
    }
}

// (cos, sin)(2 pi k / len), k < len/2, from the stage tables.
template <class T>
const T* stageTwiddles(const T* table, std::size_t len)
{
    return table + 2 * (len / 2 - 2);
}

// sign +1: X_k = sum z_j e^(+2 pi i jk/n); sign -1: e^(-...). Not scaled. The tables must
// reach n points.
template <class T>
void fftPow2(T* re, T* im, std::ptrdiff_t s, std::size_t n, const T* tables, int sign)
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
        const T* w1 = stageTwiddles(tables, 2 * h);
        const T* w2 = stageTwiddles(tables, 4 * h);
        const std::ptrdiff_t hs = static_cast<std::ptrdiff_t>(h) * s;
        for (std::size_t b = 0; b < n; b += 4 * h) {
            T* r = re + b * s;
            T* m = im + b * s;
            for (std::size_t k = 0; k < h; ++k, r += s, m += s) {
                const T w1r = w1[2 * k], w1i = sg * w1[2 * k + 1];
                const T w2r = w2[2 * k], w2i = sg * w2[2 * k + 1];
                const T ar = r[0], ai = m[0];
                const T br = r[hs], bi = m[hs];
                const T cr = r[2 * hs], ci = m[2 * hs];
                const T dr = r[3 * hs], di = m[3 * hs];
                const T tbr = w1r * br - w1i * bi, tbi = w1r * bi + w1i * br;
                const T tdr = w1r * dr - w1i * di, tdi = w1r * di + w1i * dr;
                const T a1r = ar + tbr, a1i = ai + tbi, b1r = ar - tbr, b1i = ai - tbi;
                const T c1r = cr + tdr, c1i = ci + tdi, d1r = cr - tdr, d1i = ci - tdi;
                const T ur = w2r * c1r - w2i * c1i, ui = w2r * c1i + w2i * c1r;
                const T vr0 = w2r * d1r - w2i * d1i, vi0 = w2r * d1i + w2i * d1r;
                // (sign i) v
                const T vr = -sg * vi0, vi = sg * vr0;
                r[0] = a1r + ur;
                m[0] = a1i + ui;
                r[2 * hs] = a1r - ur;
                m[2 * hs] = a1i - ui;
                r[hs] = b1r + vr;
                m[hs] = b1i + vi;
                r[3 * hs] = b1r - vr;
                m[3 * hs] = b1i - vi;
            }
        }
    }
}

} // namespace libfft_implementation
