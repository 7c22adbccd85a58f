// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The complex transform of the mixed-radix back end: one pass per factor of a self-sorting
// FFT, radix 2, 3, 4 and 5 and a general pass for any other odd prime, forward (e^-) and
// backward (e^+). A pass reads cc as ido x p x l1 and writes ch as ido x l1 x p (ido counts
// values, two per complex point): the length-p DFT of the p inputs of a group, outputs 1 .. p-1
// multiplied by the twiddles (forward by their conjugates). Every operation is rounded to T on
// its own; nothing scales.

#include <cmath>
#include <cstring>
#include <utility>

namespace libfft_implementation {

namespace netlib {

// Sign -1: forward; +1: backward. The constants carry the sine's sign of the direction.
template <class T, int Sign>
struct ComplexConstants {
    // Cosine and sine of a third of a turn, then of one fifth (tr11, ti11) and two fifths (tr12,
    // ti12). Only the sines take Sign, because reversing the direction conjugates the roots.
    static constexpr T taur = T(-0.5);
    static constexpr T taui = Sign * static_cast<T>(0.866025403784438646763723170752936183L);
    static constexpr T tr11 = static_cast<T>(0.309016994374947424102293417182819059L);
    static constexpr T ti11 = Sign * static_cast<T>(0.951056516295153572116439333379382143L);
    static constexpr T tr12 = static_cast<T>(-0.809016994374947424102293417182819059L);
    static constexpr T ti12 = Sign * static_cast<T>(0.587785252292473129168705954639072769L);
};

// Each fixed-radix pass has a second instance for rows of one point (ido = 2, the last passes
// of many groups), where the row loop disappears.

// Output y times the twiddle pair (forward: its conjugate).
template <int Sign, class T>
inline void twiddled(T* re, T* im, T wr, T wi, T yr, T yi)
{
    // The inputs arrive by value, so writing the real part first does not disturb the imaginary
    // one when a column is multiplied in place.
    if constexpr (Sign < 0) {
        *re = wr * yr + wi * yi;
        *im = wr * yi - wi * yr;
    } else {
        *re = wr * yr - wi * yi;
        *im = wr * yi + wi * yr;
    }
}

// FixedIdo is the row length when known at compile time, or 0 to read it from ido_. The two
// buffers are declared __restrict and must not overlap.
template <int Sign, int FixedIdo, class T>
int passx2Body(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1)
{
    const int ido = FixedIdo != 0 ? FixedIdo : *ido_, l1 = *l1_;
    const int out = ido * l1; // from one output column to the next
    for (int k = 0; k < l1; ++k) {
        // The inputs of a group lie next to each other, while its outputs lie a whole column
        // apart. With ido = 4 and l1 = 3, group 1 reads from 8 and 12 and writes to 4 and 16.
        const T* x1 = cc + ido * 2 * k;
        const T* x2 = x1 + ido;
        T* y0 = ch + ido * k;
        T* y1 = y0 + out;
        // The butterflies first, then the twiddles over the finished column: both loops run
        // on vector lanes, where one loop doing both does not.
        for (int i = 0; i < ido; ++i) {
            y0[i] = x1[i] + x2[i];
            y1[i] = x1[i] - x2[i];
        }
        // A row of one point has just twiddle pair 0, which is (1, 0) for this radix, so the
        // multiplication is left out.
        if (ido == 2) continue;
        for (int i = 0; i < ido; i += 2) {
            const T yr = y1[i], yi = y1[i + 1];
            twiddled<Sign>(y1 + i, y1 + i + 1, wa1[i], wa1[i + 1], yr, yi);
        }
    }
    return 0;
}

template <int Sign, class T>
int passx2(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1)
{
    if (*ido_ == 2) return passx2Body<Sign, 2>(ido_, l1_, cc, ch, wa1);
    return passx2Body<Sign, 0>(ido_, l1_, cc, ch, wa1);
}

template <int Sign, int FixedIdo, class T>
int passx3Body(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1, const T* wa2)
{
    using K = ComplexConstants<T, Sign>;
    const int ido = FixedIdo != 0 ? FixedIdo : *ido_, l1 = *l1_;
    const int out = ido * l1;
    for (int k = 0; k < l1; ++k) {
        const T* x1 = cc + ido * 3 * k;
        const T* x2 = x1 + ido;
        const T* x3 = x2 + ido;
        T* y0 = ch + ido * k;
        T* y1 = y0 + out;
        T* y2 = y1 + out;
        for (int i = 0; i < ido; i += 2) {
            const T sr = x2[i] + x3[i], si = x2[i + 1] + x3[i + 1];
            const T ar = x1[i] + K::taur * sr, ai = x1[i + 1] + K::taur * si;
            const T br = K::taui * (x2[i] - x3[i]), bi = K::taui * (x2[i + 1] - x3[i + 1]);
            y0[i] = x1[i] + sr;
            y0[i + 1] = x1[i + 1] + si;
            // Multiplying b by i turns (br, bi) into (-bi, br), which is why real and imaginary
            // parts cross over here.
            y1[i] = ar - bi;
            y1[i + 1] = ai + br;
            y2[i] = ar + bi;
            y2[i + 1] = ai - br;
        }
        if (ido == 2) continue;
        for (int i = 0; i < ido; i += 2) {
            const T y1r = y1[i], y1i = y1[i + 1], y2r = y2[i], y2i = y2[i + 1];
            twiddled<Sign>(y1 + i, y1 + i + 1, wa1[i], wa1[i + 1], y1r, y1i);
            twiddled<Sign>(y2 + i, y2 + i + 1, wa2[i], wa2[i + 1], y2r, y2i);
        }
    }
    return 0;
}

template <int Sign, class T>
int passx3(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1, const T* wa2)
{
    if (*ido_ == 2) return passx3Body<Sign, 2>(ido_, l1_, cc, ch, wa1, wa2);
    return passx3Body<Sign, 0>(ido_, l1_, cc, ch, wa1, wa2);
}

// Radix 4 needs no multiplications before the twiddles, since its roots are 1, -1, i and -i.
// Outputs 0 and 2 are s + u and s - u, outputs 1 and 3 are a + v and a - v. Real inputs 1, 2, 3, 4
// going forward give 10, -2 + 2i, -2 and -2 - 2i.
template <int Sign, int FixedIdo, class T>
int passx4Body(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1, const T* wa2,
           const T* wa3)
{
    const int ido = FixedIdo != 0 ? FixedIdo : *ido_, l1 = *l1_;
    const int out = ido * l1;
    for (int k = 0; k < l1; ++k) {
        const T* x1 = cc + ido * 4 * k;
        const T* x2 = x1 + ido;
        const T* x3 = x2 + ido;
        const T* x4 = x3 + ido;
        T* y0 = ch + ido * k;
        T* y1 = y0 + out;
        T* y2 = y1 + out;
        T* y3 = y2 + out;
        for (int i = 0; i < ido; i += 2) {
            const T ar = x1[i] - x3[i], ai = x1[i + 1] - x3[i + 1];
            const T sr = x1[i] + x3[i], si = x1[i + 1] + x3[i + 1];
            const T ur = x2[i] + x4[i], ui = x2[i + 1] + x4[i + 1];
            // v = -i (x2 - x4) forward, +i (x2 - x4) backward.
            const T vr = Sign < 0 ? x2[i + 1] - x4[i + 1] : x4[i + 1] - x2[i + 1];
            const T vi = Sign < 0 ? x4[i] - x2[i] : x2[i] - x4[i];
            y0[i] = sr + ur;
            y0[i + 1] = si + ui;
            y1[i] = ar + vr;
            y1[i + 1] = ai + vi;
            y2[i] = sr - ur;
            y2[i + 1] = si - ui;
            y3[i] = ar - vr;
            y3[i + 1] = ai - vi;
        }
        if (ido == 2) continue;
        for (int i = 0; i < ido; i += 2) {
            const T y1r = y1[i], y1i = y1[i + 1], y2r = y2[i], y2i = y2[i + 1], y3r = y3[i], y3i = y3[i + 1];
            twiddled<Sign>(y1 + i, y1 + i + 1, wa1[i], wa1[i + 1], y1r, y1i);
            twiddled<Sign>(y2 + i, y2 + i + 1, wa2[i], wa2[i + 1], y2r, y2i);
            twiddled<Sign>(y3 + i, y3 + i + 1, wa3[i], wa3[i + 1], y3r, y3i);
        }
    }
    return 0;
}

template <int Sign, class T>
int passx4(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1, const T* wa2,
           const T* wa3)
{
    if (*ido_ == 2) return passx4Body<Sign, 2>(ido_, l1_, cc, ch, wa1, wa2, wa3);
    return passx4Body<Sign, 0>(ido_, l1_, cc, ch, wa1, wa2, wa3);
}

// Radix 5 pairs the inputs whose roots are conjugates, x2 with x5 and x3 with x4. Sums meet the
// cosines and differences the sines, so outputs 1 and 4, and 2 and 3, share their products and
// differ in one sign. Five equal inputs of 1 give y0 = 5, while a1 = 1 + 2 (0.309 - 0.809) = 0.
template <int Sign, int FixedIdo, class T>
int passx5Body(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1, const T* wa2,
           const T* wa3, const T* wa4)
{
    using K = ComplexConstants<T, Sign>;
    const int ido = FixedIdo != 0 ? FixedIdo : *ido_, l1 = *l1_;
    const int out = ido * l1;
    for (int k = 0; k < l1; ++k) {
        const T* x1 = cc + ido * 5 * k;
        const T* x2 = x1 + ido;
        const T* x3 = x2 + ido;
        const T* x4 = x3 + ido;
        const T* x5 = x4 + ido;
        T* y0 = ch + ido * k;
        T* y1 = y0 + out;
        T* y2 = y1 + out;
        T* y3 = y2 + out;
        T* y4 = y3 + out;
        for (int i = 0; i < ido; i += 2) {
            const T s1r = x2[i] + x5[i], s1i = x2[i + 1] + x5[i + 1];
            const T d1r = x2[i] - x5[i], d1i = x2[i + 1] - x5[i + 1];
            const T s2r = x3[i] + x4[i], s2i = x3[i + 1] + x4[i + 1];
            const T d2r = x3[i] - x4[i], d2i = x3[i + 1] - x4[i + 1];
            y0[i] = x1[i] + s1r + s2r;
            y0[i + 1] = x1[i + 1] + s1i + s2i;
            const T a1r = x1[i] + K::tr11 * s1r + K::tr12 * s2r, a1i = x1[i + 1] + K::tr11 * s1i + K::tr12 * s2i;
            // For output 2 the angles double: one fifth becomes two fifths, and two fifths become
            // four, whose cosine is that of one fifth. The two cosine constants therefore change
            // places.
            const T a2r = x1[i] + K::tr12 * s1r + K::tr11 * s2r, a2i = x1[i + 1] + K::tr12 * s1i + K::tr11 * s2i;
            const T b1r = K::ti11 * d1r + K::ti12 * d2r, b1i = K::ti11 * d1i + K::ti12 * d2i;
            // The minus sign comes from the same doubling: the sine of four fifths of a turn is
            // minus that of one fifth.
            const T b2r = K::ti12 * d1r - K::ti11 * d2r, b2i = K::ti12 * d1i - K::ti11 * d2i;
            y1[i] = a1r - b1i;
            y1[i + 1] = a1i + b1r;
            y4[i] = a1r + b1i;
            y4[i + 1] = a1i - b1r;
            y2[i] = a2r - b2i;
            y2[i + 1] = a2i + b2r;
            y3[i] = a2r + b2i;
            y3[i + 1] = a2i - b2r;
        }
        if (ido == 2) continue;
        for (int i = 0; i < ido; i += 2) {
            const T y1r = y1[i], y1i = y1[i + 1], y2r = y2[i], y2i = y2[i + 1];
            const T y3r = y3[i], y3i = y3[i + 1], y4r = y4[i], y4i = y4[i + 1];
            twiddled<Sign>(y1 + i, y1 + i + 1, wa1[i], wa1[i + 1], y1r, y1i);
            twiddled<Sign>(y2 + i, y2 + i + 1, wa2[i], wa2[i + 1], y2r, y2i);
            twiddled<Sign>(y3 + i, y3 + i + 1, wa3[i], wa3[i + 1], y3r, y3i);
            twiddled<Sign>(y4 + i, y4 + i + 1, wa4[i], wa4[i + 1], y4r, y4i);
        }
    }
    return 0;
}

template <int Sign, class T>
int passx5(const int* ido_, const int* l1_, const T* __restrict cc, T* __restrict ch, const T* wa1, const T* wa2,
           const T* wa3, const T* wa4)
{
    if (*ido_ == 2) return passx5Body<Sign, 2>(ido_, l1_, cc, ch, wa1, wa2, wa3, wa4);
    return passx5Body<Sign, 0>(ido_, l1_, cc, ch, wa1, wa2, wa3, wa4);
}

// General odd radix in four steps: sums and differences of partner inputs into ch, their products
// with the roots into c2, recombination into ch2, then the twiddles into c1. The caller passes one
// buffer as cc, c1 and c2 and another as ch and ch2, so a step may overwrite a buffer only after
// its old contents have been used. nac reports where the result lies: 1 for ch, 0 for c1.
template <int Sign, class T>
int passx(int* nac, const int* ido_, const int* ip_, const int* l1_, const int* idl1_, T* cc, T* c1, T* c2, T* ch,
          T* ch2, const T* wa)
{
    const int ido = *ido_, ip = *ip_, l1 = *l1_, idl1 = *idl1_;
    // Partners are j and ip - j for j below ipph: for ip = 7 it is 4, pairing 1, 2, 3 with 6, 5,
    // 4. Input 0 has no partner, and an odd ip leaves no other input over.
    const int ipph = (ip + 1) / 2;
    // cc(i, j, k) at i + ido (j + ip k); ch(i, k, j) and c1(i, k, j) at i + ido (k + l1 j);
    // c2(m, j) and ch2(m, j) at m + idl1 j (all 0-based here).
    // Short rows (many groups of few points) run group by group: the same sums in another order.
    const auto partners = [&](int j, int k) {
        // The sum goes to column j and the difference to column ip - j; the later steps rely on
        // that placement.
        const int jc = ip - j;
        const T* xj = cc + ido * (j + ip * k);
        const T* xc = cc + ido * (jc + ip * k);
        T* yj = ch + ido * (k + l1 * j);
        T* yc = ch + ido * (k + l1 * jc);
        for (int i = 0; i < ido; ++i) {
            yj[i] = xj[i] + xc[i];
            yc[i] = xj[i] - xc[i];
        }
    };
    // With long rows the columns go on the outside and groups on the inside. The order does not
    // affect the result, since each call writes its own two rows.
    if (ido >= l1) {
        for (int j = 1; j < ipph; ++j)
            for (int k = 0; k < l1; ++k) partners(j, k);
        for (int k = 0; k < l1; ++k)
            std::memcpy(ch + ido * k, cc + ido * ip * k, sizeof(T) * static_cast<std::size_t>(ido));
    } else if (ido == 2) {
        // The same work as the general branches with the row length written out as 2, so one-point
        // rows need neither an inner loop nor a memcpy call.
        for (int k = 0; k < l1; ++k) {
            const T* x = cc + 2 * ip * k;
            T* y = ch + 2 * k;
            y[0] = x[0];
            y[1] = x[1];
            for (int j = 1; j < ipph; ++j) {
                const int jc = ip - j;
                T* yj = y + 2 * l1 * j;
                T* yc = y + 2 * l1 * jc;
                yj[0] = x[2 * j] + x[2 * jc];
                yj[1] = x[2 * j + 1] + x[2 * jc + 1];
                yc[0] = x[2 * j] - x[2 * jc];
                yc[1] = x[2 * j + 1] - x[2 * jc + 1];
            }
        }
    } else {
        for (int k = 0; k < l1; ++k) {
            std::memcpy(ch + ido * k, cc + ido * ip * k, sizeof(T) * static_cast<std::size_t>(ido));
            for (int j = 1; j < ipph; ++j) partners(j, k);
        }
    }

    // Builds output pair l: the cosine part in column l and the sine part in column ip - l of c2.
    // This overwrites the pass's input, which is allowed because the step above has already moved
    // all of it into ch.
    for (int l = 1; l < ipph; ++l) {
        const int lc = ip - l;
        T* cl = c2 + idl1 * l;
        T* clc = c2 + idl1 * lc;
        // Pair 0 of twiddle row l holds the root for 2 pi l / ip, put there by complexTwiddles for
        // factors above 5.
        const T wr = wa[(l - 1) * ido], wi = wa[(l - 1) * ido + 1];
        const T* h0 = ch2;
        const T* h1 = ch2 + idl1;
        const T* hl = ch2 + idl1 * (ip - 1);
        for (int m = 0; m < idl1; ++m) {
            cl[m] = h0[m] + wr * h1[m];
            // Takes the last column because that is where the difference of inputs 1 and ip - 1
            // was stored. The direction enters through the sign of this product.
            clc[m] = Sign < 0 ? (-wi) * hl[m] : wi * hl[m];
        }
        int r = l; // (l j) mod ip, one step of l per j
        for (int j = 2; j < ipph; ++j) {
            r += l;
            // One subtraction is enough, as r and l are both below ip. For ip = 7 and l = 3, r
            // runs 3, 6, 2. With a prime ip it never becomes 0, which would index before the
            // table.
            if (r >= ip) r -= ip;
            const T war = wa[(r - 1) * ido], wai = wa[(r - 1) * ido + 1];
            const T* hj = ch2 + idl1 * j;
            const T* hjc = ch2 + idl1 * (ip - j);
            for (int m = 0; m < idl1; ++m) {
                cl[m] = cl[m] + war * hj[m];
                clc[m] = Sign < 0 ? clc[m] - wai * hjc[m] : clc[m] + wai * hjc[m];
            }
        }
    }
    // Completes output 0 as the sum of all inputs. It must come after the loop above, which reads
    // column 0 as the bare input 0.
    for (int j = 1; j < ipph; ++j) {
        const T* hj = ch2 + idl1 * j;
        for (int m = 0; m < idl1; ++m) ch2[m] = ch2[m] + hj[m];
    }
    for (int j = 1; j < ipph; ++j) {
        const int jc = ip - j;
        const T* cj = c2 + idl1 * j;
        const T* cjc = c2 + idl1 * jc;
        T* hj = ch2 + idl1 * j;
        T* hjc = ch2 + idl1 * jc;
        // Steps by whole complex points: output j is cj + i cjc and output ip - j is cj - i cjc.
        // The columns of ch2 can be overwritten now, since their sums and differences are no
        // longer needed.
        for (int m = 0; m < idl1; m += 2) {
            hj[m] = cj[m] - cjc[m + 1];
            hjc[m] = cj[m] + cjc[m + 1];
            hj[m + 1] = cj[m + 1] + cjc[m];
            hjc[m + 1] = cj[m + 1] - cjc[m];
        }
    }
    *nac = 1;
    // One-point rows have no twiddles to apply, so the result stays in ch and nac remains 1,
    // telling the caller to switch buffers.
    if (ido == 2) return 0;
    *nac = 0;
    // Output 0 takes no twiddle and is copied as it stands; the remaining columns are multiplied
    // on their way back into c1.
    std::memcpy(c2, ch2, sizeof(T) * static_cast<std::size_t>(idl1));
    for (int j = 1; j < ip; ++j) {
        const T* w = wa + (j - 1) * ido;
        for (int k = 0; k < l1; ++k) {
            const T* h = ch + ido * (k + l1 * j);
            T* c = c1 + ido * (k + l1 * j);
            // Position 0 is copied: the row's first pair holds the root, not a twiddle.
            c[0] = h[0];
            c[1] = h[1];
            for (int i = 2; i < ido; i += 2) twiddled<Sign>(c + i, c + i + 1, w[i], w[i + 1], h[i], h[i + 1]);
        }
    }
    return 0;
}

// The kernels under their own names: passf* forward (e^-), passb* backward (e^+).
template <class T>
int passf2_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1)
{
    return passx2<-1>(ido, l1, cc, ch, wa1);
}
template <class T>
int passb2_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1)
{
    return passx2<1>(ido, l1, cc, ch, wa1);
}
template <class T>
int passf3_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1, const T* wa2)
{
    return passx3<-1>(ido, l1, cc, ch, wa1, wa2);
}
template <class T>
int passb3_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1, const T* wa2)
{
    return passx3<1>(ido, l1, cc, ch, wa1, wa2);
}
template <class T>
int passf4_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1, const T* wa2, const T* wa3)
{
    return passx4<-1>(ido, l1, cc, ch, wa1, wa2, wa3);
}
template <class T>
int passb4_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1, const T* wa2, const T* wa3)
{
    return passx4<1>(ido, l1, cc, ch, wa1, wa2, wa3);
}
template <class T>
int passf5_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1, const T* wa2, const T* wa3, const T* wa4)
{
    return passx5<-1>(ido, l1, cc, ch, wa1, wa2, wa3, wa4);
}
template <class T>
int passb5_(const int* ido, const int* l1, const T* cc, T* ch, const T* wa1, const T* wa2, const T* wa3, const T* wa4)
{
    return passx5<1>(ido, l1, cc, ch, wa1, wa2, wa3, wa4);
}
template <class T>
int passf_(int* nac, const int* ido, const int* ip, const int* l1, const int* idl1, T* cc, T* c1, T* c2, T* ch,
           T* ch2, const T* wa)
{
    return passx<-1>(nac, ido, ip, l1, idl1, cc, c1, c2, ch, ch2, wa);
}
template <class T>
int passb_(int* nac, const int* ido, const int* ip, const int* l1, const int* idl1, T* cc, T* c1, T* c2, T* ch,
           T* ch2, const T* wa)
{
    return passx<1>(nac, ido, ip, l1, idl1, cc, c1, c2, ch, ch2, wa);
}

// Complex twiddle table (2n values): stage s owns (p-1) rows of ido values; pair q of row j is
// (cos, sin)(q j l1 2 pi / n), pair 0 being (1, 0). For p > 5 pair 0 holds (cos, sin)(2 pi j/p)
// instead: the roots of the general pass.
template <class T>
void complexTwiddles(int n, T* wa, const int* ifac)
{
    // The step angle is rounded to T before it is multiplied, so the table's values depend on the
    // type.
    const T a = static_cast<T>(6.28318530717958647692528676655900577L) / static_cast<T>(n);
    // ifac[1] is the number of factors and the factors start at ifac[2]; their order fixes the
    // table layout, so the transform must be given the same list.
    const int nf = ifac[1];
    int l1 = 1;
    int offset = 0;
    for (int s = 0; s < nf; ++s) {
        const int p = ifac[2 + s];
        // Counts complex points here, whereas the passes take ido in values, twice as much.
        const int ido = n / (l1 * p);
        for (int j = 1; j < p; ++j) {
            T* block = wa + offset;
            const T step = static_cast<T>(j * l1) * a;
            block[0] = 1;
            block[1] = 0;
            T q = 0;
            for (int i = 1; i < ido; ++i) {
                q = q + T(1);
                block[2 * i] = std::cos(q * step);
                block[2 * i + 1] = std::sin(q * step);
            }
            // The limit must match the switch in cfftx1: radices 2 to 5 multiply by pair 0 and
            // need (1, 0) there, while the general pass reads its roots from it.
            if (p > 5) {
                // ido j l1 2 pi / n reduces to 2 pi j / p, because ido l1 p equals n.
                const T angle = static_cast<T>(ido) * step;
                block[0] = std::cos(angle);
                block[1] = std::sin(angle);
            }
            offset += 2 * ido;
        }
        l1 *= p;
    }
}

// The complex transform of c (2n values) in place, unscaled; ch is 2n values of scratch.
// Sign -1 forward, +1 backward.
template <int Sign, class T>
void cfftx1(int n, T* c, T* ch, const T* wa, const int* ifac)
{
    const int nf = ifac[1];
    // Tells which buffer holds the current data. A pass reads one and writes the other, and the
    // flag is flipped when the result has moved.
    bool inC = true;
    int l1 = 1;
    int offset = 0;
    for (int s = 0; s < nf; ++s) {
        const int ip = ifac[2 + s];
        const int l2 = ip * l1;
        // For n = 12 with factors 4 and 3, the first pass has l1 = 1 and ido = 6, the second l1 =
        // 4 and ido = 2. The product ip ido l1 is 2n at every stage.
        const int ido = 2 * (n / l2);
        const int idl1 = ido * l1;
        T* from = inC ? c : ch;
        T* to = inC ? ch : c;
        const T* w1 = wa + offset;
        // Rows of this stage's twiddles, one per output after the first. A radix is handed just
        // the rows it has; the general pass gets w1 and finds its further rows from there.
        const T* w2 = w1 + ido;
        const T* w3 = w2 + ido;
        const T* w4 = w3 + ido;
        constexpr bool forward = Sign < 0;
        switch (ip) {
        case 2:
            forward ? passf2_(&ido, &l1, from, to, w1) : passb2_(&ido, &l1, from, to, w1);
            inC = !inC;
            break;
        case 3:
            forward ? passf3_(&ido, &l1, from, to, w1, w2) : passb3_(&ido, &l1, from, to, w1, w2);
            inC = !inC;
            break;
        case 4:
            forward ? passf4_(&ido, &l1, from, to, w1, w2, w3) : passb4_(&ido, &l1, from, to, w1, w2, w3);
            inC = !inC;
            break;
        case 5:
            forward ? passf5_(&ido, &l1, from, to, w1, w2, w3, w4) : passb5_(&ido, &l1, from, to, w1, w2, w3, w4);
            inC = !inC;
            break;
        default: {
            int nac = 0;
            // Here the input buffer also serves as c1 and c2, so this pass destroys its input,
            // unlike the fixed radices, which take theirs as const.
            forward ? passf_(&nac, &ido, &ip, &l1, &idl1, from, from, from, to, to, w1)
                    : passb_(&nac, &ido, &ip, &l1, &idl1, from, from, from, to, to, w1);
            // With rows longer than one point the general pass puts its result back in the buffer
            // it read from, and flipping the flag would make the next pass read stale data.
            if (nac != 0) inC = !inC;
            break;
        }
        }
        l1 = l2;
        // Must advance exactly as complexTwiddles does, which writes ip - 1 rows per stage; ido
        // already counts values here, so there is no factor of 2.
        offset += (ip - 1) * ido;
    }
    // After an odd number of buffer changes the result is in the scratch and is copied back, so
    // the caller finds it in c whatever the factors. With no factors, c is left as it was.
    if (!inC) std::memcpy(c, ch, sizeof(T) * 2 * static_cast<std::size_t>(n));
}

template <class T>
int cfftf1_(const int* n, T* c, T* ch, const T* wa, const int* ifac)
{
    cfftx1<-1>(*n, c, ch, wa, ifac);
    return 0;
}
template <class T>
int cfftb1_(const int* n, T* c, T* ch, const T* wa, const int* ifac)
{
    cfftx1<1>(*n, c, ch, wa, ifac);
    return 0;
}

} // namespace netlib

} // namespace libfft_implementation
