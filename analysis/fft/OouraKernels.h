// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The split-radix complex FFT inside the DCT: N = n/2 points held as interleaved pairs in n
// values, transformed in place with natural order in and out, unscaled; cftfsub with the
// kernel e^{+2 pi i jk/N}, cftbsub with e^{-2 pi i jk/N}. Two read-only tables serve it: the
// twiddle table (makewt, a sequence of levels) and the bit-reversal offsets (makeipt).
//
// The recursion runs depth-first on blocks of at most 512 values. A block of the first kind
// is transformed as it stands; a block of the second kind as if each of its points p had first
// been multiplied by e^{+i pi p/N'} (N' its number of points). A radix-4 module of either kind
// leaves four quarter blocks (kinds 1, 2, 1, 1 after the first, 1, 2, 1, 2 after the second),
// and every block's result lands in bit-reversed order, which one permutation puts right at
// the end. No trigonometric function is evaluated during a transform.

#include <cmath>

namespace libfft_implementation {

// Table building ---------------------------------------------------------------------------

// Bit-reversal offsets from index entry 2 on: the block at entry m (m = 2, 4, 8, ...) holds
// 8m r(i), r reversing the log2(m) bits of i.
inline void makeipt(int nw, int* ip)
{
    ip[2] = 0;
    ip[3] = 16;
    int m = 2;
    for (int l = nw; l > 32; l >>= 2) {
        const int m2 = m << 1;
        const int q = m2 << 3;
        for (int j = m; j < m2; ++j) {
            const int p = ip[j] << 2;
            ip[m + j] = p;
            ip[m2 + j] = p + q;
        }
        m = m2;
    }
}

// The twiddle levels for twiddle count nw: level 0 has nw/2 entries, each next one half as
// many; a level of S entries holds 1, cos(pi/4), its two half-angle factors (or cos, sin of
// pi/8 when S = 4) and, for each group j = 4, 8, ..., S - 4, the cosine and sine of j phi and
// the cosine and negated sine of 3 j phi, phi = pi/(4S).
template <class T>
void makewt(int nw, int* ip, T* w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2) return;
    int nwh = nw >> 1;
    // The step in double, then rounded to T; every angle is a product in T.
    const T delta = static_cast<T>(std::atan(1.0) / nwh);
    const T wn4r = std::cos(delta * static_cast<T>(nwh));
    w[0] = 1;
    w[1] = wn4r;
    if (nwh == 4) {
        w[2] = std::cos(delta * T(2));
        w[3] = std::sin(delta * T(2));
    } else if (nwh > 4) {
        makeipt(nw, ip);
        w[2] = static_cast<T>(0.5 / static_cast<double>(std::cos(delta * T(2))));
        w[3] = static_cast<T>(0.5 / static_cast<double>(std::cos(delta * T(6))));
        const T delta3 = T(3) * delta;
        for (int j = 4; j < nwh; j += 4) {
            const T tj = static_cast<T>(j);
            w[j] = std::cos(delta * tj);
            w[j + 1] = std::sin(delta * tj);
            w[j + 2] = std::cos(delta3 * tj);
            w[j + 3] = -std::sin(delta3 * tj);
        }
    }
    int nw0 = 0;
    while (nwh > 2) {
        const int nw1 = nw0 + nwh;
        nwh >>= 1;
        w[nw1] = 1;
        w[nw1 + 1] = wn4r;
        if (nwh == 4) {
            w[nw1 + 2] = w[nw0 + 4];
            w[nw1 + 3] = w[nw0 + 5];
        } else if (nwh > 4) {
            w[nw1 + 2] = T(0.5) / w[nw0 + 4];
            w[nw1 + 3] = T(0.5) / w[nw0 + 6];
            for (int j = 4; j < nwh; j += 4) {
                w[nw1 + j] = w[nw0 + 2 * j];
                w[nw1 + j + 1] = w[nw0 + 2 * j + 1];
                w[nw1 + j + 2] = w[nw0 + 2 * j + 2];
                w[nw1 + j + 3] = w[nw0 + 2 * j + 3];
            }
        }
        nw0 = nw1;
    }
}

namespace ooura {

// One point p of a module of the first kind, at value offset j of a block whose quarters are
// m values apart: u0..u3 from the four quarters, then
// z[p] = u0 + u2, z[p+Q] = u0 - u2, z[p+2Q] = w1 (u1 + i u3), z[p+3Q] = conj(w3c) (u1 - i u3),
// where w3c is the conjugate of the third-power twiddle (as the table stores it). Conj reads
// the points conjugated (the first stage of the backward transform).
template <bool Conj = false, class T>
inline void firstKindPoint(T* a, int j, int m, T w1r, T w1i, T w3r, T w3i)
{
    const int j1 = j + m, j2 = j1 + m, j3 = j2 + m;
    const T s = Conj ? T(-1) : T(1);
    const T a0i = s * a[j + 1], a1i = s * a[j1 + 1], a2i = s * a[j2 + 1], a3i = s * a[j3 + 1];
    const T x0r = a[j] + a[j2], x0i = a0i + a2i;
    const T x1r = a[j] - a[j2], x1i = a0i - a2i;
    const T x2r = a[j1] + a[j3], x2i = a1i + a3i;
    const T x3r = a[j1] - a[j3], x3i = a1i - a3i;
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    a[j1] = x0r - x2r;
    a[j1 + 1] = x0i - x2i;
    T yr = x1r - x3i, yi = x1i + x3r;
    a[j2] = w1r * yr - w1i * yi;
    a[j2 + 1] = w1r * yi + w1i * yr;
    yr = x1r + x3i;
    yi = x1i - x3r;
    a[j3] = w3r * yr + w3i * yi;
    a[j3 + 1] = w3r * yi - w3i * yr;
}

// One point p of a module of the second kind: x0 = z[p] + i z[p+2Q], x1 = z[p] - i z[p+2Q],
// x2 = z[p+Q] + i z[p+3Q], x3 = z[p+Q] - i z[p+3Q]; then z[p], z[p+Q] = A x0 +- B x2 and
// z[p+2Q], z[p+3Q] = C x1 +- D x3 with A = rho^p, B = e^{i pi/4} rho^p, C = rho^3p,
// D = e^{3 i pi/4} rho^3p.
template <class T>
struct Rot {
    T r, i;
};

template <class T>
inline void secondKindPoint(T* a, int j, int m, Rot<T> A, Rot<T> B, Rot<T> C, Rot<T> D)
{
    const int j1 = j + m, j2 = j1 + m, j3 = j2 + m;
    const T x0r = a[j] - a[j2 + 1], x0i = a[j + 1] + a[j2];
    const T x1r = a[j] + a[j2 + 1], x1i = a[j + 1] - a[j2];
    const T x2r = a[j1] - a[j3 + 1], x2i = a[j1 + 1] + a[j3];
    const T x3r = a[j1] + a[j3 + 1], x3i = a[j1 + 1] - a[j3];
    T ur = A.r * x0r - A.i * x0i, ui = A.r * x0i + A.i * x0r;
    T vr = B.r * x2r - B.i * x2i, vi = B.r * x2i + B.i * x2r;
    a[j] = ur + vr;
    a[j + 1] = ui + vi;
    a[j1] = ur - vr;
    a[j1 + 1] = ui - vi;
    ur = C.r * x1r - C.i * x1i;
    ui = C.r * x1i + C.i * x1r;
    vr = D.r * x3r - D.i * x3i;
    vi = D.r * x3i + D.i * x3r;
    a[j2] = ur + vr;
    a[j2 + 1] = ui + vi;
    a[j3] = ur - vr;
    a[j3 + 1] = ui - vi;
}

// Point Q - p of a second-kind module from the factors of point p: A' = i conj(B),
// B' = i conj(A), C' = -i conj(D), D' = -i conj(C).
template <class T>
inline void secondKindMirror(T* a, int j, int m, Rot<T> A, Rot<T> B, Rot<T> C, Rot<T> D)
{
    secondKindPoint(a, j, m, Rot<T>{B.i, B.r}, Rot<T>{A.i, A.r}, Rot<T>{-D.i, -D.r}, Rot<T>{-C.i, -C.r});
}

// Two points: (z0 + z1, z0 - z1); of the second kind (z0 + i z1, z0 - i z1).
template <class T>
inline void twoPoint(T* a)
{
    const T x0r = a[0] - a[2], x0i = a[1] - a[3];
    a[0] += a[2];
    a[1] += a[3];
    a[2] = x0r;
    a[3] = x0i;
}
template <class T>
inline void twoPointSecond(T* a)
{
    const T x0r = a[0] + a[3], x0i = a[1] - a[2];
    a[0] -= a[3];
    a[1] += a[2];
    a[2] = x0r;
    a[3] = x0i;
}

// Four points, bit-reversed output: of the first kind, and of the second kind (points
// multiplied by e^{i pi p/4} first).
template <class T>
inline void fourPoint(T* a)
{
    firstKindPoint(a, 0, 2, T(1), T(0), T(1), T(0));
}
template <class T>
inline void fourPointSecond(T* a, T wn4r)
{
    secondKindPoint(a, 0, 2, Rot<T>{1, 0}, Rot<T>{wn4r, wn4r}, Rot<T>{1, 0}, Rot<T>{-wn4r, wn4r});
}

// Swaps of point p with point perm[p] over a block, as a table of pairs.
template <class T>
inline void swapPoints(T* a, int p, int q)
{
    const T xr = a[2 * p], xi = a[2 * p + 1];
    a[2 * p] = a[2 * q];
    a[2 * p + 1] = a[2 * q + 1];
    a[2 * q] = xr;
    a[2 * q + 1] = xi;
}

inline int reverseBits(int value, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((value >> b) & 1) << (bits - 1 - b);
    return r;
}

} // namespace ooura

// Modules ----------------------------------------------------------------------------------

// First kind on n values: Q = n/8 points per quarter, twiddles from a level of n/4 entries.
template <class T>
void cftmdl1(int n, T* a, const T* w)
{
    const int mh = n >> 3;
    const int m = 2 * mh;
    ooura::firstKindPoint(a, 0, m, T(1), T(0), T(1), T(0));
    const T wn4r = w[1];
    int k = 0;
    for (int j = 2; j < mh; j += 2) {
        k += 4;
        const T wk1r = w[k], wk1i = w[k + 1], wk3r = w[k + 2], wk3i = w[k + 3];
        ooura::firstKindPoint(a, j, m, wk1r, wk1i, wk3r, wk3i);
        // Point Q - p: w1 becomes i conj(w1), the stored conjugate third power i w3.
        ooura::firstKindPoint(a, m - j, m, wk1i, wk1r, wk3i, wk3r);
    }
    ooura::firstKindPoint(a, mh, m, wn4r, wn4r, -wn4r, -wn4r);
}

// Second kind on n values: a level of n/2 entries; the factors with e^{i pi/4} and e^{3 i pi/4}
// come from the mirrored group at the back of the level.
template <class T>
void cftmdl2(int n, T* a, const T* w)
{
    using R = ooura::Rot<T>;
    const int mh = n >> 3;
    const int m = 2 * mh;
    const int S = n >> 1;
    const T wn4r = w[1];
    ooura::secondKindPoint(a, 0, m, R{1, 0}, R{wn4r, wn4r}, R{1, 0}, R{-wn4r, wn4r});
    int k = 0;
    for (int j = 2; j < mh; j += 2) {
        k += 4;
        const R A{w[k], w[k + 1]};
        const R C{w[k + 2], -w[k + 3]};
        const R B{w[S - k + 1], w[S - k]};
        const R D{w[S - k + 3], -w[S - k + 2]};
        ooura::secondKindPoint(a, j, m, A, B, C, D);
        ooura::secondKindMirror(a, m - j, m, A, B, C, D);
    }
    const R A{w[S / 2], w[S / 2 + 1]};
    const R B{w[S / 2 + 1], w[S / 2]};
    ooura::secondKindPoint(a, mh, m, A, B, B, R{-w[S / 2], -w[S / 2 + 1]});
}

// The first stage over the whole array (n >= 64): a first-kind module whose level (n/8
// entries) holds the twiddles of the even points only; an odd point's twiddles are the sum of
// its neighbours' times the half-angle factors of entries 2 and 3.
template <bool Conj, class T>
void cftx1st(int n, T* a, const T* w)
{
    const int mh = n >> 3;
    const int m = 2 * mh;
    ooura::firstKindPoint<Conj>(a, 0, m, T(1), T(0), T(1), T(0));
    const T wn4r = w[1];
    const T csc1 = w[2];
    const T csc3 = w[3];
    T wd1r = 1, wd1i = 0, wd3r = 1, wd3i = 0;
    int k = 0;
    for (int j = 2; j < mh - 2; j += 4) {
        k += 4;
        const T wk1r = csc1 * (wd1r + w[k]);
        const T wk1i = csc1 * (wd1i + w[k + 1]);
        const T wk3r = csc3 * (wd3r + w[k + 2]);
        const T wk3i = csc3 * (wd3i + w[k + 3]);
        wd1r = w[k];
        wd1i = w[k + 1];
        wd3r = w[k + 2];
        wd3i = w[k + 3];
        ooura::firstKindPoint<Conj>(a, j, m, wk1r, wk1i, wk3r, wk3i);
        ooura::firstKindPoint<Conj>(a, j + 2, m, wd1r, wd1i, wd3r, wd3i);
        const int j0 = m - j;
        ooura::firstKindPoint<Conj>(a, j0, m, wk1i, wk1r, wk3i, wk3r);
        ooura::firstKindPoint<Conj>(a, j0 - 2, m, wd1i, wd1r, wd3i, wd3r);
    }
    const T wk1r = csc1 * (wd1r + wn4r);
    const T wk1i = csc1 * (wd1i + wn4r);
    const T wk3r = csc3 * (wd3r - wn4r);
    const T wk3i = csc3 * (wd3i - wn4r);
    ooura::firstKindPoint<Conj>(a, mh - 2, m, wk1r, wk1i, wk3r, wk3i);
    ooura::firstKindPoint<Conj>(a, mh, m, wn4r, wn4r, -wn4r, -wn4r);
    ooura::firstKindPoint<Conj>(a, mh + 2, m, wk1i, wk1r, wk3i, wk3r);
}

template <class T>
void cftf1st(int n, T* a, const T* w)
{
    cftx1st<false>(n, a, w);
}

// The first stage of the backward transform: the same on the conjugated points.
template <class T>
void cftb1st(int n, T* a, const T* w)
{
    cftx1st<true>(n, a, w);
}

// Leaves -----------------------------------------------------------------------------------

// 16 points of the first kind (32 values), output bit-reversed; level of 4 entries.
template <class T>
void cftf161(T* a, const T* w)
{
    const T wn4r = w[1], c = w[2], s = w[3];
    ooura::firstKindPoint(a, 0, 8, T(1), T(0), T(1), T(0));
    ooura::firstKindPoint(a, 2, 8, c, s, s, -c);
    ooura::firstKindPoint(a, 4, 8, wn4r, wn4r, -wn4r, -wn4r);
    ooura::firstKindPoint(a, 6, 8, s, c, -c, s);
    ooura::fourPoint(a);
    ooura::fourPointSecond(a + 8, wn4r);
    ooura::fourPoint(a + 16);
    ooura::fourPoint(a + 24);
}

// 16 points of the second kind; level of 16 entries.
template <class T>
void cftf162(T* a, const T* w)
{
    cftmdl2(32, a, w);
    const T wn4r = w[1];
    ooura::fourPoint(a);
    ooura::fourPointSecond(a + 8, wn4r);
    ooura::fourPoint(a + 16);
    ooura::fourPointSecond(a + 24, wn4r);
}

// 8 points of the first kind (16 values), output bit-reversed; only cos(pi/4) is read.
template <class T>
void cftf081(T* a, const T* w)
{
    const T wn4r = w[1];
    ooura::firstKindPoint(a, 0, 4, T(1), T(0), T(1), T(0));
    ooura::firstKindPoint(a, 2, 4, wn4r, wn4r, -wn4r, -wn4r);
    ooura::twoPoint(a);
    ooura::twoPointSecond(a + 4);
    ooura::twoPoint(a + 8);
    ooura::twoPoint(a + 12);
}

// 8 points of the second kind; level of 4 entries (cos, sin of pi/8 at 2 and 3).
template <class T>
void cftf082(T* a, const T* w)
{
    using R = ooura::Rot<T>;
    const T wn4r = w[1], c = w[2], s = w[3];
    ooura::secondKindPoint(a, 0, 4, R{1, 0}, R{wn4r, wn4r}, R{1, 0}, R{-wn4r, wn4r});
    ooura::secondKindPoint(a, 2, 4, R{c, s}, R{s, c}, R{s, c}, R{-c, -s});
    ooura::twoPoint(a);
    ooura::twoPointSecond(a + 4);
    ooura::twoPoint(a + 8);
    ooura::twoPointSecond(a + 12);
}

// Whole transforms of 4 points (natural order, e^+ and e^-) and of 2 points.
template <int sign, class T>
void cftx040(T* a)
{
    const T x0r = a[0] + a[4], x0i = a[1] + a[5];
    const T x1r = a[0] - a[4], x1i = a[1] - a[5];
    const T x2r = a[2] + a[6], x2i = a[3] + a[7];
    const T x3r = a[2] - a[6], x3i = a[3] - a[7];
    a[0] = x0r + x2r;
    a[1] = x0i + x2i;
    a[4] = x0r - x2r;
    a[5] = x0i - x2i;
    // e^+: X1 = x1 + i x3; e^-: X1 = x1 - i x3.
    a[2] = sign > 0 ? x1r - x3i : x1r + x3i;
    a[3] = sign > 0 ? x1i + x3r : x1i - x3r;
    a[6] = sign > 0 ? x1r + x3i : x1r - x3i;
    a[7] = sign > 0 ? x1i - x3r : x1i + x3r;
}

template <class T>
void cftf040(T* a)
{
    cftx040<1>(a);
}
template <class T>
void cftb040(T* a)
{
    cftx040<-1>(a);
}
template <class T>
void cftx020(T* a)
{
    ooura::twoPoint(a);
}

// Schedules --------------------------------------------------------------------------------

// After the first stage for n = 128 and 64.
template <class T>
void cftfx41(int n, T* a, int nw, const T* w)
{
    if (n == 128) {
        cftf161(a, &w[nw - 8]);
        cftf162(&a[32], &w[nw - 32]);
        cftf161(&a[64], &w[nw - 8]);
        cftf161(&a[96], &w[nw - 8]);
    } else {
        cftf081(a, &w[nw - 8]);
        cftf082(&a[16], &w[nw - 8]);
        cftf081(&a[32], &w[nw - 8]);
        cftf081(&a[48], &w[nw - 8]);
    }
}

// A block of 512 or 256 values whose own module has run: its four quarters, each with its
// module and leaves; `kind` (1 first, 0 second) is the block's own kind, which decides its last
// quarter's.
template <class T>
void cftleaf(int n, int kind, T* a, int nw, const T* w)
{
    if (n == 512) {
        cftmdl1(128, a, &w[nw - 64]);
        cftf161(a, &w[nw - 8]);
        cftf162(&a[32], &w[nw - 32]);
        cftf161(&a[64], &w[nw - 8]);
        cftf161(&a[96], &w[nw - 8]);
        cftmdl2(128, &a[128], &w[nw - 128]);
        cftf161(&a[128], &w[nw - 8]);
        cftf162(&a[160], &w[nw - 32]);
        cftf161(&a[192], &w[nw - 8]);
        cftf162(&a[224], &w[nw - 32]);
        cftmdl1(128, &a[256], &w[nw - 64]);
        cftf161(&a[256], &w[nw - 8]);
        cftf162(&a[288], &w[nw - 32]);
        cftf161(&a[320], &w[nw - 8]);
        cftf161(&a[352], &w[nw - 8]);
        if (kind != 0) {
            cftmdl1(128, &a[384], &w[nw - 64]);
            cftf161(&a[480], &w[nw - 8]);
        } else {
            cftmdl2(128, &a[384], &w[nw - 128]);
            cftf162(&a[480], &w[nw - 32]);
        }
        cftf161(&a[384], &w[nw - 8]);
        cftf162(&a[416], &w[nw - 32]);
        cftf161(&a[448], &w[nw - 8]);
    } else {
        cftmdl1(64, a, &w[nw - 32]);
        cftf081(a, &w[nw - 8]);
        cftf082(&a[16], &w[nw - 8]);
        cftf081(&a[32], &w[nw - 8]);
        cftf081(&a[48], &w[nw - 8]);
        cftmdl2(64, &a[64], &w[nw - 64]);
        cftf081(&a[64], &w[nw - 8]);
        cftf082(&a[80], &w[nw - 8]);
        cftf081(&a[96], &w[nw - 8]);
        cftf082(&a[112], &w[nw - 8]);
        cftmdl1(64, &a[128], &w[nw - 32]);
        cftf081(&a[128], &w[nw - 8]);
        cftf082(&a[144], &w[nw - 8]);
        cftf081(&a[160], &w[nw - 8]);
        cftf081(&a[176], &w[nw - 8]);
        if (kind != 0) {
            cftmdl1(64, &a[192], &w[nw - 32]);
            cftf081(&a[240], &w[nw - 8]);
        } else {
            cftmdl2(64, &a[192], &w[nw - 64]);
            cftf082(&a[240], &w[nw - 8]);
        }
        cftf081(&a[192], &w[nw - 8]);
        cftf082(&a[208], &w[nw - 8]);
        cftf081(&a[224], &w[nw - 8]);
    }
}

// The modules ahead of the leaf that ends at value j, the k-th leaf counted from the end of
// the array; returns that leaf's kind.
template <class T>
int cfttree(int n, int j, int k, T* a, int nw, const T* w)
{
    int kind;
    if ((k & 3) != 0) {
        kind = k & 1;
        if (kind != 0)
            cftmdl1(n, &a[j - n], &w[nw - (n >> 1)]);
        else
            cftmdl2(n, &a[j - n], &w[nw - n]);
    } else {
        int m = n;
        int i = k;
        for (; (i & 3) == 0; i >>= 2) m <<= 2;
        kind = i & 1;
        if (kind != 0) {
            for (; m > 128; m >>= 2) cftmdl1(m, &a[j - m], &w[nw - (m >> 1)]);
        } else {
            for (; m > 128; m >>= 2) cftmdl2(m, &a[j - m], &w[nw - m]);
        }
    }
    return kind;
}

// Above 512 values: depth first from the end of the array toward its start.
template <class T>
void cftrec4(int n, T* a, int nw, const T* w)
{
    int m = n;
    while (m > 512) {
        m >>= 2;
        cftmdl1(m, &a[n - m], &w[nw - (m >> 1)]);
    }
    cftleaf(m, 1, &a[n - m], nw, w);
    int k = 0;
    for (int j = n - m; j > 0; j -= m) {
        ++k;
        const int kind = cfttree(m, j, k, a, nw, w);
        cftleaf(m, kind, &a[j - m], nw, w);
    }
}

// Bit reversal -----------------------------------------------------------------------------

// Point p swapped with point r(p) over N = n/2 points (n >= 64), in blocks from the offsets of
// the index table: the free bits of each block pair lie at fixed distances (2 for the lowest
// bit, nh for the highest, nm and 2 nm for the middle ones). Conj also negates every
// imaginary part, the points that stay in place included.
template <bool Conj, class T>
void bitrv2x(int n, const int* ip, T* a)
{
    const T s = Conj ? T(-1) : T(1);
    auto swap = [a, s](int j1, int k1) {
        const T xr = a[j1], xi = s * a[j1 + 1];
        a[j1] = a[k1];
        a[j1 + 1] = s * a[k1 + 1];
        a[k1] = xr;
        a[k1 + 1] = xi;
    };
    auto stay = [a](int j1) {
        if constexpr (Conj) a[j1 + 1] = -a[j1 + 1];
    };
    int m = 1;
    int l = n >> 2;
    for (; l > 8; l >>= 2) m <<= 1;
    const int nh = n >> 1;
    const int nm = 4 * m;
    if (l == 8) {
        for (int k = 0; k < m; ++k) {
            for (int j = 0; j < k; ++j) {
                int j1 = 4 * j + 2 * ip[m + k];
                int k1 = 4 * k + 2 * ip[m + j];
                swap(j1, k1);
                j1 += nm; k1 += 2 * nm; swap(j1, k1);
                j1 += nm; k1 -= nm; swap(j1, k1);
                j1 += nm; k1 += 2 * nm; swap(j1, k1);
                j1 += nh; k1 += 2; swap(j1, k1);
                j1 -= nm; k1 -= 2 * nm; swap(j1, k1);
                j1 -= nm; k1 += nm; swap(j1, k1);
                j1 -= nm; k1 -= 2 * nm; swap(j1, k1);
                j1 += 2; k1 += nh; swap(j1, k1);
                j1 += nm; k1 += 2 * nm; swap(j1, k1);
                j1 += nm; k1 -= nm; swap(j1, k1);
                j1 += nm; k1 += 2 * nm; swap(j1, k1);
                j1 -= nh; k1 -= 2; swap(j1, k1);
                j1 -= nm; k1 -= 2 * nm; swap(j1, k1);
                j1 -= nm; k1 += nm; swap(j1, k1);
                j1 -= nm; k1 -= 2 * nm; swap(j1, k1);
            }
            const int base = 4 * k + 2 * ip[m + k];
            int j1 = base + 2;
            int k1 = base + nh;
            swap(j1, k1);
            j1 += nm; k1 += 2 * nm; swap(j1, k1);
            j1 += nm; k1 -= nm; swap(j1, k1);
            j1 -= 2; k1 -= nh; swap(j1, k1);
            j1 += nh + 2; k1 += nh + 2; swap(j1, k1);
            j1 -= nh - nm; k1 += 2 * nm - 2; swap(j1, k1);
            stay(base);
            stay(base + 3 * nm);
            stay(base + 2 + nh);
            stay(base + 2 + 3 * nm + nh);
        }
    } else {
        for (int k = 0; k < m; ++k) {
            for (int j = 0; j < k; ++j) {
                int j1 = 4 * j + ip[m + k];
                int k1 = 4 * k + ip[m + j];
                swap(j1, k1);
                j1 += nm; k1 += nm; swap(j1, k1);
                j1 += nh; k1 += 2; swap(j1, k1);
                j1 -= nm; k1 -= nm; swap(j1, k1);
                j1 += 2; k1 += nh; swap(j1, k1);
                j1 += nm; k1 += nm; swap(j1, k1);
                j1 -= nh; k1 -= 2; swap(j1, k1);
                j1 -= nm; k1 -= nm; swap(j1, k1);
            }
            const int base = 4 * k + ip[m + k];
            int j1 = base + 2;
            int k1 = base + nh;
            swap(j1, k1);
            j1 += nm; k1 += nm; swap(j1, k1);
            stay(base);
            stay(base + nm);
            stay(base + 2 + nh);
            stay(base + 2 + nm + nh);
        }
    }
}

template <class T>
void bitrv2(int n, const int* ip, T* a)
{
    bitrv2x<false>(n, ip, a);
}
template <class T>
void bitrv2conj(int n, const int* ip, T* a)
{
    bitrv2x<true>(n, ip, a);
}

// Fixed permutations of 16 and 8 points: r reversing 4 or 3 bits; the "neg" forms put into
// position q the point found at r((-q) mod N).
template <int Bits, bool Negated, class T>
void bitrvFixed(T* a)
{
    constexpr int N = 1 << Bits;
    T copy[2 * N];
    for (int i = 0; i < 2 * N; ++i) copy[i] = a[i];
    for (int q = 0; q < N; ++q) {
        const int from = ooura::reverseBits(Negated ? (N - q) % N : q, Bits);
        a[2 * q] = copy[2 * from];
        a[2 * q + 1] = copy[2 * from + 1];
    }
}

template <class T>
void bitrv216(T* a)
{
    bitrvFixed<4, false>(a);
}
template <class T>
void bitrv216neg(T* a)
{
    bitrvFixed<4, true>(a);
}
template <class T>
void bitrv208(T* a)
{
    bitrvFixed<3, false>(a);
}
template <class T>
void bitrv208neg(T* a)
{
    bitrvFixed<3, true>(a);
}

// Whole transforms -------------------------------------------------------------------------

// Forward (e^+) and backward (e^-): the backward transform conjugates the points in its first
// stage and again in its permutation; the 16- and 8-point leaves give the forward result, put
// into the order of the negated frequencies.
template <bool Backward, class T>
void cftxsub(int n, T* a, const int* ip, int nw, const T* w)
{
    if (n > 8) {
        if (n > 32) {
            if constexpr (Backward)
                cftb1st(n, a, &w[nw - (n >> 2)]);
            else
                cftf1st(n, a, &w[nw - (n >> 2)]);
            if (n > 512)
                cftrec4(n, a, nw, w);
            else if (n > 128)
                cftleaf(n, 1, a, nw, w);
            else
                cftfx41(n, a, nw, w);
            if constexpr (Backward)
                bitrv2conj(n, ip, a);
            else
                bitrv2(n, ip, a);
        } else if (n == 32) {
            cftf161(a, &w[nw - 8]);
            if constexpr (Backward)
                bitrv216neg(a);
            else
                bitrv216(a);
        } else {
            cftf081(a, w);
            if constexpr (Backward)
                bitrv208neg(a);
            else
                bitrv208(a);
        }
    } else if (n == 8) {
        if constexpr (Backward)
            cftb040(a);
        else
            cftf040(a);
    } else if (n == 4) {
        cftx020(a);
    }
}

template <class T>
void cftfsub(int n, T* a, const int* ip, int nw, const T* w)
{
    cftxsub<false>(n, a, ip, nw, w);
}

template <class T>
void cftbsub(int n, T* a, const int* ip, int nw, const T* w)
{
    cftxsub<true>(n, a, ip, nw, w);
}

} // namespace libfft_implementation
