// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real transform of the mixed-radix back end: the twiddle table for a real plan, the
// forward and backward pass drivers and their radix stages (2, 3, 4, 5 and a general stage for
// any other odd factor). A forward stage turns l1 groups of p half-complex spectra of length
// ido into l1 half-complex spectra of length p*ido; a backward stage does the reverse. The
// stages keep the classic one-based array views (first index fastest), written out below as
// small accessors, and every product and sum is rounded to T on its own.
//
// Half-complex order (FFTPACK's): R0, R1, I1, R2, I2, ..., and for even n the Nyquist term
// last. The stages neither scale nor reorder: the entry functions do that.

#include <cmath>
#include <cstring>

namespace libfft_implementation {

namespace netlib {

// The exact values rounded once to T.
template <class T>
struct RealConstants {
    // The cosine and sine of a third of a turn. The other rotation of a three-point transform is
    // the mirror image, so the radix 3 stages get it by flipping the sign of the taui terms.
    static constexpr T taur = T(-0.5);
    static constexpr T taui = static_cast<T>(0.866025403784438646763723170752936183L);
    // The cosine (and sine) of an eighth of a turn. radf4_ needs it for the last column of an even
    // ido; radb4_ uses sqrt2, twice this value, for the same column.
    static constexpr T hsqt2 = static_cast<T>(0.707106781186547524400844362104849039L);
    static constexpr T sqrt2 = static_cast<T>(1.41421356237309504880168872420969808L);
    // tr11 and ti11 are the cosine and sine of one fifth of a turn, tr12 and ti12 those of two
    // fifths. The remaining fifths mirror these, so two pairs serve the whole radix 5 stage.
    static constexpr T tr11 = static_cast<T>(0.309016994374947424102293417182819059L);
    static constexpr T ti11 = static_cast<T>(0.951056516295153572116439333379382143L);
    static constexpr T tr12 = static_cast<T>(-0.809016994374947424102293417182819059L);
    static constexpr T ti12 = static_cast<T>(0.587785252292473129168705954639072769L);
    static constexpr T tpi = static_cast<T>(6.28318530717958647692528676655900577L);
};

// An array of dimensions (A, B, C) seen one-based, first index fastest.
template <class P>
struct View3 {
    // The view only borrows this memory. Several views of different shape may lie over one array,
    // as in radfg_ and radbg_, so a write through one shows in the others.
    P* base;
    // The third dimension does not enter the index, so it is not stored, and no index is checked.
    // With A = 3 and B = 2, element (2, 1, 2) is base[1 + 3 * (0 + 2 * 1)] = base[7].
    int A, B;
    auto& operator()(int a, int b, int c) const { return base[(a - 1) + A * ((b - 1) + B * (c - 1))]; }
};
template <class P>
struct View2 {
    // With A = ido * l1, element (ik, j) here is element (i, k, j) of a View3 with dimensions
    // (ido, l1), where ik = i + ido * (k - 1). The general stages use this to run over i and k in
    // one loop.
    P* base;
    int A;
    auto& operator()(int a, int b) const { return base[(a - 1) + A * (b - 1)]; }
};

// Forward stages: cc is CC(ido, l1, p), ch is CH(ido, p, l1); wa_s(i) one-based is wa_s[i - 1].

template <class T>
int radf2_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1)
{
    // ido is the length of each input spectrum and l1 the number of groups. The output is written
    // in a different order from the input, so cc and ch must be separate arrays.
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, l1};
    const View3<T> CH{ch_, ido, 2};
    for (int k = 1; k <= l1; ++k) {
        // Element 1 of a half-complex spectrum is purely real, so it needs no twiddle. The sum is
        // the new R0; the difference is a real part that belongs at the far end of column 2. With
        // ido = 1 that is simply the second output value.
        CH(1, 1, k) = CC(1, k, 1) + CC(1, k, 2);
        CH(ido, 2, k) = CC(1, k, 1) - CC(1, k, 2);
    }
    if (ido < 2) return 0;
    // For ido = 2 there are no complex pairs between the first and the last element, so only the
    // last-element loop below remains.
    if (ido != 2) {
        const int idp2 = ido + 2;
        for (int k = 1; k <= l1; ++k)
            for (int i = 3; i <= ido; i += 2) {
                // The pair (i - 1, i) holds the real and imaginary part of one harmonic, and ic
                // finds its mirror place in the next column. With ido = 5, i = 3 gives the pair
                // (3, 4) and i = 5 gives (1, 2), leaving element 5 to the first loop.
                const int ic = idp2 - i;
                // Multiplies by the conjugate twiddle: (c - is)(x + iy) = (cx + sy) + i(cy - sx).
                // The backward stages use c + is from the same table, which is how one table
                // serves both directions.
                const T tr2 = wa1[i - 3] * CC(i - 1, k, 2) + wa1[i - 2] * CC(i, k, 2);
                const T ti2 = wa1[i - 3] * CC(i, k, 2) - wa1[i - 2] * CC(i - 1, k, 2);
                CH(i, 1, k) = CC(i, k, 1) + ti2;
                // The difference belongs to a harmonic past the half of the longer spectrum, so
                // its conjugate is stored instead. That is why the imaginary part has the opposite
                // sign to the real part below.
                CH(ic, 2, k) = ti2 - CC(i, k, 1);
                CH(i - 1, 1, k) = CC(i - 1, k, 1) + tr2;
                CH(ic - 1, 2, k) = CC(i - 1, k, 1) - tr2;
            }
        // An odd ido has no unpaired last element; going on would overwrite values already stored.
        if (ido % 2 == 1) return 0;
    }
    // For even ido the last element is real and its twiddle is a quarter turn back, a
    // multiplication by -i. So the second input becomes a purely imaginary term, and the two
    // values land side by side as the real and imaginary part of the middle harmonic.
    for (int k = 1; k <= l1; ++k) {
        CH(1, 2, k) = -CC(ido, k, 2);
        CH(ido, 1, k) = CC(ido, k, 1);
    }
    return 0;
}

// This and the other odd radix stages have no step for an unpaired last element, so they need an
// odd ido. The real factor table ensures it: factors 4 and 2 come before the odd ones, and ido is
// the product of the factors that follow. For n = 24 the table is 2, 4, 3.
template <class T>
int radf3_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1, const T* wa2)
{
    using K = RealConstants<T>;
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, l1};
    const View3<T> CH{ch_, ido, 3};
    for (int k = 1; k <= l1; ++k) {
        // With ido = 1 and inputs 1, 2, 3: cr2 = 5, R0 = 6, R1 = 1 - 0.5 * 5 = -1.5 and I1 = 0.866
        // * (3 - 2) = 0.866, stored in that order.
        const T cr2 = CC(1, k, 2) + CC(1, k, 3);
        CH(1, 1, k) = CC(1, k, 1) + cr2;
        CH(1, 3, k) = K::taui * (CC(1, k, 3) - CC(1, k, 2));
        CH(ido, 2, k) = CC(1, k, 1) + K::taur * cr2;
    }
    if (ido == 1) return 0;
    const int idp2 = ido + 2;
    for (int k = 1; k <= l1; ++k)
        for (int i = 3; i <= ido; i += 2) {
            const int ic = idp2 - i;
            const T dr2 = wa1[i - 3] * CC(i - 1, k, 2) + wa1[i - 2] * CC(i, k, 2);
            const T di2 = wa1[i - 3] * CC(i, k, 2) - wa1[i - 2] * CC(i - 1, k, 2);
            const T dr3 = wa2[i - 3] * CC(i - 1, k, 3) + wa2[i - 2] * CC(i, k, 3);
            const T di3 = wa2[i - 3] * CC(i, k, 3) - wa2[i - 2] * CC(i - 1, k, 3);
            // The sums and differences of the two twiddled inputs are all that is needed, since
            // their rotations are conjugates. tr2 and ti2 collect the cosine part, tr3 and ti3 the
            // sine part already turned by -i.
            const T cr2 = dr2 + dr3;
            const T ci2 = di2 + di3;
            CH(i - 1, 1, k) = CC(i - 1, k, 1) + cr2;
            CH(i, 1, k) = CC(i, k, 1) + ci2;
            const T tr2 = CC(i - 1, k, 1) + K::taur * cr2;
            const T ti2 = CC(i, k, 1) + K::taur * ci2;
            const T tr3 = K::taui * (di2 - di3);
            const T ti3 = K::taui * (dr3 - dr2);
            // Column 3 takes cosine part plus sine part in place. Column 2 takes their difference,
            // mirrored and conjugated, hence ti3 - ti2 instead of ti2 - ti3.
            CH(i - 1, 3, k) = tr2 + tr3;
            CH(ic - 1, 2, k) = tr2 - tr3;
            CH(i, 3, k) = ti2 + ti3;
            CH(ic, 2, k) = ti3 - ti2;
        }
    return 0;
}

// Radix 4 does the work of two radix 2 stages with fewer multiplications: inside the butterfly the
// rotations are quarter turns, which only swap parts and change signs. It handles odd and even
// ido.
template <class T>
int radf4_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1, const T* wa2, const T* wa3)
{
    using K = RealConstants<T>;
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, l1};
    const View3<T> CH{ch_, ido, 4};
    for (int k = 1; k <= l1; ++k) {
        // With ido = 1 and inputs 1, 2, 3, 4: tr1 = 6 and tr2 = 4, so the output is 10, -2, 2, -2,
        // that is R0, R1, I1 and R2.
        const T tr1 = CC(1, k, 2) + CC(1, k, 4);
        const T tr2 = CC(1, k, 1) + CC(1, k, 3);
        CH(1, 1, k) = tr1 + tr2;
        CH(ido, 4, k) = tr2 - tr1;
        CH(ido, 2, k) = CC(1, k, 1) - CC(1, k, 3);
        CH(1, 3, k) = CC(1, k, 4) - CC(1, k, 2);
    }
    if (ido < 2) return 0;
    if (ido != 2) {
        const int idp2 = ido + 2;
        for (int k = 1; k <= l1; ++k)
            for (int i = 3; i <= ido; i += 2) {
                const int ic = idp2 - i;
                // Inputs 2, 3 and 4 are each turned back by their own twiddle slice; input 1 needs
                // none. The sums and differences of 2 with 4, and of 1 with 3, then form the
                // four-point transform.
                const T cr2 = wa1[i - 3] * CC(i - 1, k, 2) + wa1[i - 2] * CC(i, k, 2);
                const T ci2 = wa1[i - 3] * CC(i, k, 2) - wa1[i - 2] * CC(i - 1, k, 2);
                const T cr3 = wa2[i - 3] * CC(i - 1, k, 3) + wa2[i - 2] * CC(i, k, 3);
                const T ci3 = wa2[i - 3] * CC(i, k, 3) - wa2[i - 2] * CC(i - 1, k, 3);
                const T cr4 = wa3[i - 3] * CC(i - 1, k, 4) + wa3[i - 2] * CC(i, k, 4);
                const T ci4 = wa3[i - 3] * CC(i, k, 4) - wa3[i - 2] * CC(i - 1, k, 4);
                const T tr1 = cr2 + cr4;
                const T tr4 = cr4 - cr2;
                const T ti1 = ci2 + ci4;
                const T ti4 = ci2 - ci4;
                const T ti2 = CC(i, k, 1) + ci3;
                const T ti3 = CC(i, k, 1) - ci3;
                const T tr2 = CC(i - 1, k, 1) + cr3;
                const T tr3 = CC(i - 1, k, 1) - cr3;
                // Columns 1 and 3 receive their harmonics at i, columns 4 and 2 the conjugates of
                // the other two at the mirror place ic. Both ends of the spectrum therefore fill
                // towards each other, and no element is written twice.
                CH(i - 1, 1, k) = tr1 + tr2;
                CH(ic - 1, 4, k) = tr2 - tr1;
                CH(i, 1, k) = ti1 + ti2;
                CH(ic, 4, k) = ti1 - ti2;
                CH(i - 1, 3, k) = ti4 + tr3;
                CH(ic - 1, 2, k) = tr3 - ti4;
                CH(i, 3, k) = tr4 + ti3;
                CH(ic, 2, k) = tr4 - ti3;
            }
        if (ido % 2 == 1) return 0;
    }
    for (int k = 1; k <= l1; ++k) {
        // For an even ido the last elements are real and their twiddles are one, two and three
        // eighths of a turn. Inputs 2 and 4 thus contribute equal real and imaginary sizes, scaled
        // by hsqt2, while input 3 becomes purely imaginary.
        const T ti1 = (-K::hsqt2) * (CC(ido, k, 2) + CC(ido, k, 4));
        const T tr1 = K::hsqt2 * (CC(ido, k, 2) - CC(ido, k, 4));
        CH(ido, 1, k) = tr1 + CC(ido, k, 1);
        CH(ido, 3, k) = CC(ido, k, 1) - tr1;
        CH(1, 2, k) = ti1 - CC(ido, k, 3);
        CH(1, 4, k) = ti1 + CC(ido, k, 3);
    }
    return 0;
}

// Same plan as radf3_ with two mirrored input pairs, 2 with 5 and 3 with 4. The sums feed the real
// constants tr11 and tr12, the differences feed ti11 and ti12. ido must be odd here too.
template <class T>
int radf5_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1, const T* wa2, const T* wa3,
           const T* wa4)
{
    using K = RealConstants<T>;
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, l1};
    const View3<T> CH{ch_, ido, 5};
    for (int k = 1; k <= l1; ++k) {
        const T cr2 = CC(1, k, 5) + CC(1, k, 2);
        const T ci5 = CC(1, k, 5) - CC(1, k, 2);
        const T cr3 = CC(1, k, 4) + CC(1, k, 3);
        const T ci4 = CC(1, k, 4) - CC(1, k, 3);
        CH(1, 1, k) = CC(1, k, 1) + cr2 + cr3;
        CH(ido, 2, k) = CC(1, k, 1) + K::tr11 * cr2 + K::tr12 * cr3;
        CH(1, 3, k) = K::ti11 * ci5 + K::ti12 * ci4;
        // The second harmonic turns twice as fast, so the cosines change places: input pair 2 and
        // 5 now sees two fifths of a turn, and pair 3 and 4 sees four fifths, whose cosine is that
        // of one fifth. Its sine is negative, which gives the minus sign in the next line.
        CH(ido, 4, k) = CC(1, k, 1) + K::tr12 * cr2 + K::tr11 * cr3;
        CH(1, 5, k) = K::ti12 * ci5 - K::ti11 * ci4;
    }
    if (ido == 1) return 0;
    const int idp2 = ido + 2;
    for (int k = 1; k <= l1; ++k)
        for (int i = 3; i <= ido; i += 2) {
            const int ic = idp2 - i;
            const T dr2 = wa1[i - 3] * CC(i - 1, k, 2) + wa1[i - 2] * CC(i, k, 2);
            const T di2 = wa1[i - 3] * CC(i, k, 2) - wa1[i - 2] * CC(i - 1, k, 2);
            const T dr3 = wa2[i - 3] * CC(i - 1, k, 3) + wa2[i - 2] * CC(i, k, 3);
            const T di3 = wa2[i - 3] * CC(i, k, 3) - wa2[i - 2] * CC(i - 1, k, 3);
            const T dr4 = wa3[i - 3] * CC(i - 1, k, 4) + wa3[i - 2] * CC(i, k, 4);
            const T di4 = wa3[i - 3] * CC(i, k, 4) - wa3[i - 2] * CC(i - 1, k, 4);
            const T dr5 = wa4[i - 3] * CC(i - 1, k, 5) + wa4[i - 2] * CC(i, k, 5);
            const T di5 = wa4[i - 3] * CC(i, k, 5) - wa4[i - 2] * CC(i - 1, k, 5);
            // From here on only sums and differences of the mirrored pairs are used. The
            // differences of the imaginary parts (cr5, cr4) go into real results and those of the
            // real parts (ci5, ci4) into imaginary ones, because of the factor -i.
            const T cr2 = dr2 + dr5;
            const T ci5 = dr5 - dr2;
            const T cr5 = di2 - di5;
            const T ci2 = di2 + di5;
            const T cr3 = dr3 + dr4;
            const T ci4 = dr4 - dr3;
            const T cr4 = di3 - di4;
            const T ci3 = di3 + di4;
            CH(i - 1, 1, k) = CC(i - 1, k, 1) + cr2 + cr3;
            CH(i, 1, k) = CC(i, k, 1) + ci2 + ci3;
            const T tr2 = CC(i - 1, k, 1) + K::tr11 * cr2 + K::tr12 * cr3;
            const T ti2 = CC(i, k, 1) + K::tr11 * ci2 + K::tr12 * ci3;
            const T tr3 = CC(i - 1, k, 1) + K::tr12 * cr2 + K::tr11 * cr3;
            const T ti3 = CC(i, k, 1) + K::tr12 * ci2 + K::tr11 * ci3;
            const T tr5 = K::ti11 * cr5 + K::ti12 * cr4;
            const T ti5 = K::ti11 * ci5 + K::ti12 * ci4;
            const T tr4 = K::ti12 * cr5 - K::ti11 * cr4;
            const T ti4 = K::ti12 * ci5 - K::ti11 * ci4;
            // Columns 3 and 5 hold harmonics 1 and 2 in place; columns 2 and 4 hold the conjugates
            // of harmonics 4 and 3 at the mirror index.
            CH(i - 1, 3, k) = tr2 + tr5;
            CH(ic - 1, 2, k) = tr2 - tr5;
            CH(i, 3, k) = ti2 + ti5;
            CH(ic, 2, k) = ti5 - ti2;
            CH(i - 1, 5, k) = tr3 + tr4;
            CH(ic - 1, 4, k) = tr3 - tr4;
            CH(i, 5, k) = ti3 + ti4;
            CH(ic, 4, k) = ti4 - ti3;
        }
    return 0;
}

// The real-coefficient sums of a general stage, both directions: for each harmonic l (its
// mirror lc) out(., l) = in(., 1) + sum_j ar(l, j) in(., j) and out(., lc) = sum_j ai(l, j)
// in(., jc), with the rotations built by repeated multiplication from (dcp, dsp): first those of
// the harmonic, then, from them, those of each column j in ascending order.
template <class T>
void harmonicSums(const View2<T>& out, const View2<T>& in, int ip, int idl1, T dcp, T dsp)
{
    // Harmonic 0 and the (ip - 1) / 2 harmonics with a distinct mirror. For ip = 7 this is 4, and
    // ipp2 = 9 pairs l = 2, 3, 4 with lc = 7, 6, 5.
    const int ipph = (ip + 1) / 2;
    const int ipp2 = ip + 2;
    T ar1 = 1, ai1 = 0;
    for (int l = 2; l <= ipph; ++l) {
        const int lc = ipp2 - l;
        // The old ar1 is still needed for ai1 on the next line, so the new value waits in a
        // temporary. After this step the pair is the cosine and sine of l - 1 times the base
        // angle.
        const T ar1h = dcp * ar1 - dsp * ai1;
        ai1 = dcp * ai1 + dsp * ar1;
        ar1 = ar1h;
        // This loop assigns and the later ones add, so out needs no clearing. Column 1 of out is
        // not written: the callers build that sum themselves. in and out must not overlap, because
        // every column of in from 1 to ip is read again for the next l.
        for (int ik = 1; ik <= idl1; ++ik) {
            out(ik, l) = in(ik, 1) + ar1 * in(ik, 2);
            out(ik, lc) = ai1 * in(ik, ip);
        }
        const T dc2 = ar1, ds2 = ai1;
        // Starts at the angle for column 2 and advances by the same angle for each further column.
        // For l = 3 the columns j = 2, 3, 4 get 2, 4 and 6 times the base angle.
        T ar2 = ar1, ai2 = ai1;
        for (int j = 3; j <= ipph; ++j) {
            const int jc = ipp2 - j;
            const T ar2h = dc2 * ar2 - ds2 * ai2;
            ai2 = dc2 * ai2 + ds2 * ar2;
            ar2 = ar2h;
            for (int ik = 1; ik <= idl1; ++ik) {
                out(ik, l) = out(ik, l) + ar2 * in(ik, j);
                out(ik, lc) = out(ik, lc) + ai2 * in(ik, jc);
            }
        }
    }
}

// The general forward stage of odd radix ip. cc, c1, c2 are three views of one array and ch,
// ch2 two views of the other. With ido = 1 the input is in ch; the result is always in cc.
template <class T>
int radfg_(const int* ido_, const int* ip_, const int* l1_, const int* idl1_, T* cc_, T* c1_, T* c2_, T* ch_,
           T* ch2_, const T* wa)
{
    using K = RealConstants<T>;
    // idl1 must equal ido * l1, or the two-dimensional views would not line up with the
    // three-dimensional ones over the same memory.
    const int ido = *ido_, ip = *ip_, l1 = *l1_, idl1 = *idl1_;
    const View3<T> CC{cc_, ido, ip};
    const View3<T> C1{c1_, ido, l1};
    const View2<T> C2{c2_, idl1};
    const View3<T> CH{ch_, ido, l1};
    const View2<T> CH2{ch2_, idl1};
    const T arg = K::tpi / static_cast<T>(ip);
    const T dcp = std::cos(arg);
    const T dsp = std::sin(arg);
    const int ipph = (ip + 1) / 2;
    const int ipp2 = ip + 2;
    const int idp2 = ido + 2;

    if (ido > 1) {
        // The first input column has no twiddle and is copied as it is. The elements with i = 1
        // are real and also skip the twiddles, but they must be in CH because the pairing loop
        // after this branch reads them there for any ido.
        for (int ik = 1; ik <= idl1; ++ik) CH2(ik, 1) = C2(ik, 1);
        for (int j = 2; j <= ip; ++j)
            for (int k = 1; k <= l1; ++k) CH(1, k, j) = C1(1, k, j);
        for (int j = 2; j <= ip; ++j) {
            // The table holds one slice of ido values for each column from 2 on, so column 2
            // starts at wa itself.
            const T* w = wa + ido * (j - 2);
            for (int k = 1; k <= l1; ++k)
                for (int i = 3; i <= ido; i += 2) {
                    CH(i - 1, k, j) = w[i - 3] * C1(i - 1, k, j) + w[i - 2] * C1(i, k, j);
                    CH(i, k, j) = w[i - 3] * C1(i, k, j) - w[i - 2] * C1(i - 1, k, j);
                }
        }
        for (int j = 2; j <= ipph; ++j) {
            const int jc = ipp2 - j;
            for (int k = 1; k <= l1; ++k)
                for (int i = 3; i <= ido; i += 2) {
                    // Column j receives the sum of the mirrored pair and column jc their
                    // difference times -i, which is why real and imaginary parts cross over. With
                    // that done, harmonicSums can work with real factors on both parts alike.
                    C1(i - 1, k, j) = CH(i - 1, k, j) + CH(i - 1, k, jc);
                    C1(i - 1, k, jc) = CH(i, k, j) - CH(i, k, jc);
                    C1(i, k, j) = CH(i, k, j) + CH(i, k, jc);
                    C1(i, k, jc) = CH(i - 1, k, jc) - CH(i - 1, k, j);
                }
        }
    } else {
        // With ido = 1 the input is in ch, and harmonicSums reads column 1 from C2, so it has to
        // be copied over first.
        for (int ik = 1; ik <= idl1; ++ik) C2(ik, 1) = CH2(ik, 1);
    }
    // The real elements (i = 1) are paired here for both cases, from the copies made above or, for
    // ido = 1, straight from the input.
    for (int j = 2; j <= ipph; ++j) {
        const int jc = ipp2 - j;
        for (int k = 1; k <= l1; ++k) {
            C1(1, k, j) = CH(1, k, j) + CH(1, k, jc);
            C1(1, k, jc) = CH(1, k, jc) - CH(1, k, j);
        }
    }

    // Reads the paired columns in C2 and writes to CH2. Column 1 of CH2 still holds the first
    // input column, and the loop below adds the pair sums to it to form harmonic 0.
    harmonicSums(CH2, C2, ip, idl1, dcp, dsp);
    for (int j = 2; j <= ipph; ++j)
        for (int ik = 1; ik <= idl1; ++ik) CH2(ik, 1) = CH2(ik, 1) + C2(ik, j);

    // From here the output overwrites the array that C1 and C2 also view, so everything still
    // needed must already be in CH.
    for (int k = 1; k <= l1; ++k)
        for (int i = 1; i <= ido; ++i) CC(i, 1, k) = CH(i, k, 1);
    for (int j = 2; j <= ipph; ++j) {
        const int jc = ipp2 - j;
        const int j2 = j + j;
        for (int k = 1; k <= l1; ++k) {
            // The real part goes to the end of an even column and the imaginary part to the start
            // of the next, which makes them neighbours in memory. For ip = 7, j = 2, 3, 4 fill the
            // column pairs (2, 3), (4, 5) and (6, 7).
            CC(ido, j2 - 2, k) = CH(1, k, j);
            CC(1, j2 - 1, k) = CH(1, k, jc);
        }
    }
    if (ido == 1) return 0;
    for (int j = 2; j <= ipph; ++j) {
        const int jc = ipp2 - j;
        const int j2 = j + j;
        for (int k = 1; k <= l1; ++k)
            for (int i = 3; i <= ido; i += 2) {
                const int ic = idp2 - i;
                // The cosine sum in column j and the sine sum in column jc give two harmonics:
                // their sum stays at i, their difference is conjugated and stored at the mirror
                // index.
                CC(i - 1, j2 - 1, k) = CH(i - 1, k, j) + CH(i - 1, k, jc);
                CC(ic - 1, j2 - 2, k) = CH(i - 1, k, j) - CH(i - 1, k, jc);
                CC(i, j2 - 1, k) = CH(i, k, j) + CH(i, k, jc);
                CC(ic, j2 - 2, k) = CH(i, k, jc) - CH(i, k, j);
            }
    }
    return 0;
}

// Backward stages: cc is CC(ido, p, l1), ch is CH(ido, l1, p).

template <class T>
int radb2_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1)
{
    // Undoes radf2_ apart from a factor: running one after the other gives twice the input. The
    // factors of all stages multiply to n, which dfftb removes at the end.
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, 2};
    const View3<T> CH{ch_, ido, l1};
    for (int k = 1; k <= l1; ++k) {
        CH(1, k, 1) = CC(1, 1, k) + CC(ido, 2, k);
        CH(1, k, 2) = CC(1, 1, k) - CC(ido, 2, k);
    }
    if (ido < 2) return 0;
    if (ido != 2) {
        const int idp2 = ido + 2;
        for (int k = 1; k <= l1; ++k)
            for (int i = 3; i <= ido; i += 2) {
                const int ic = idp2 - i;
                // The sum and difference of a harmonic and its conjugated mirror recover the two
                // shorter spectra. The second is then multiplied by c + is, the reverse of the
                // turn in the forward stage, so the twiddle comes after the butterfly here and
                // before it there.
                CH(i - 1, k, 1) = CC(i - 1, 1, k) + CC(ic - 1, 2, k);
                const T tr2 = CC(i - 1, 1, k) - CC(ic - 1, 2, k);
                CH(i, k, 1) = CC(i, 1, k) - CC(ic, 2, k);
                const T ti2 = CC(i, 1, k) + CC(ic, 2, k);
                CH(i - 1, k, 2) = wa1[i - 3] * tr2 - wa1[i - 2] * ti2;
                CH(i, k, 2) = wa1[i - 3] * ti2 + wa1[i - 2] * tr2;
            }
        if (ido % 2 == 1) return 0;
    }
    for (int k = 1; k <= l1; ++k) {
        // The middle harmonic stands for itself and its conjugate, so its real part counts twice
        // in the first result and its imaginary part, with a minus sign, twice in the second.
        CH(ido, k, 1) = CC(ido, 1, k) + CC(ido, 1, k);
        CH(ido, k, 2) = -(CC(1, 2, k) + CC(1, 2, k));
    }
    return 0;
}

// The reverse of radf3_, times 3, with the same need for an odd ido.
template <class T>
int radb3_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1, const T* wa2)
{
    using K = RealConstants<T>;
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, 3};
    const View3<T> CH{ch_, ido, l1};
    for (int k = 1; k <= l1; ++k) {
        // The mirrored harmonic is not stored, so its equal share is added by doubling. The values
        // 6, -1.5, 0.866 give tr2 = -3, cr2 = 7.5 and ci3 = 1.5, hence 3, 6, 9: three times the
        // samples 1, 2, 3.
        const T tr2 = CC(ido, 2, k) + CC(ido, 2, k);
        const T cr2 = CC(1, 1, k) + K::taur * tr2;
        CH(1, k, 1) = CC(1, 1, k) + tr2;
        const T ci3 = K::taui * (CC(1, 3, k) + CC(1, 3, k));
        CH(1, k, 2) = cr2 - ci3;
        CH(1, k, 3) = cr2 + ci3;
    }
    if (ido == 1) return 0;
    const int idp2 = ido + 2;
    for (int k = 1; k <= l1; ++k)
        for (int i = 3; i <= ido; i += 2) {
            const int ic = idp2 - i;
            // Column 2 holds conjugates at the mirror index. Its imaginary parts therefore enter
            // with the opposite sign: a minus where the sum of the two harmonics is meant (ti2), a
            // plus where the difference is (ci3).
            const T tr2 = CC(i - 1, 3, k) + CC(ic - 1, 2, k);
            const T cr2 = CC(i - 1, 1, k) + K::taur * tr2;
            CH(i - 1, k, 1) = CC(i - 1, 1, k) + tr2;
            const T ti2 = CC(i, 3, k) - CC(ic, 2, k);
            const T ci2 = CC(i, 1, k) + K::taur * ti2;
            CH(i, k, 1) = CC(i, 1, k) + ti2;
            const T cr3 = K::taui * (CC(i - 1, 3, k) - CC(ic - 1, 2, k));
            const T ci3 = K::taui * (CC(i, 3, k) + CC(ic, 2, k));
            const T dr2 = cr2 - ci3;
            const T dr3 = cr2 + ci3;
            const T di2 = ci2 + cr3;
            const T di3 = ci2 - cr3;
            CH(i - 1, k, 2) = wa1[i - 3] * dr2 - wa1[i - 2] * di2;
            CH(i, k, 2) = wa1[i - 3] * di2 + wa1[i - 2] * dr2;
            CH(i - 1, k, 3) = wa2[i - 3] * dr3 - wa2[i - 2] * di3;
            CH(i, k, 3) = wa2[i - 3] * di3 + wa2[i - 2] * dr3;
        }
    return 0;
}

// The reverse of radf4_, times 4, for odd and even ido.
template <class T>
int radb4_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1, const T* wa2, const T* wa3)
{
    using K = RealConstants<T>;
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, 4};
    const View3<T> CH{ch_, ido, l1};
    for (int k = 1; k <= l1; ++k) {
        // The spectrum 10, -2, 2, -2 gives tr1 = 12, tr2 = 8, tr3 = -4 and tr4 = 4, so the results
        // are 4, 8, 12, 16, four times the samples 1, 2, 3, 4.
        const T tr1 = CC(1, 1, k) - CC(ido, 4, k);
        const T tr2 = CC(1, 1, k) + CC(ido, 4, k);
        const T tr3 = CC(ido, 2, k) + CC(ido, 2, k);
        const T tr4 = CC(1, 3, k) + CC(1, 3, k);
        CH(1, k, 1) = tr2 + tr3;
        CH(1, k, 2) = tr1 - tr4;
        CH(1, k, 3) = tr2 - tr3;
        CH(1, k, 4) = tr1 + tr4;
    }
    if (ido < 2) return 0;
    if (ido != 2) {
        const int idp2 = ido + 2;
        for (int k = 1; k <= l1; ++k)
            for (int i = 3; i <= ido; i += 2) {
                const int ic = idp2 - i;
                const T ti1 = CC(i, 1, k) + CC(ic, 4, k);
                const T ti2 = CC(i, 1, k) - CC(ic, 4, k);
                const T ti3 = CC(i, 3, k) - CC(ic, 2, k);
                const T tr4 = CC(i, 3, k) + CC(ic, 2, k);
                const T tr1 = CC(i - 1, 1, k) - CC(ic - 1, 4, k);
                const T tr2 = CC(i - 1, 1, k) + CC(ic - 1, 4, k);
                const T ti4 = CC(i - 1, 3, k) - CC(ic - 1, 2, k);
                const T tr3 = CC(i - 1, 3, k) + CC(ic - 1, 2, k);
                CH(i - 1, k, 1) = tr2 + tr3;
                // cr3 and ci3 wait for their twiddle, as do the parts of results 2 and 4 below.
                // Result 1 has no twiddle and is stored at once.
                const T cr3 = tr2 - tr3;
                CH(i, k, 1) = ti2 + ti3;
                const T ci3 = ti2 - ti3;
                const T cr2 = tr1 - tr4;
                const T cr4 = tr1 + tr4;
                const T ci2 = ti1 + ti4;
                const T ci4 = ti1 - ti4;
                CH(i - 1, k, 2) = wa1[i - 3] * cr2 - wa1[i - 2] * ci2;
                CH(i, k, 2) = wa1[i - 3] * ci2 + wa1[i - 2] * cr2;
                CH(i - 1, k, 3) = wa2[i - 3] * cr3 - wa2[i - 2] * ci3;
                CH(i, k, 3) = wa2[i - 3] * ci3 + wa2[i - 2] * cr3;
                CH(i - 1, k, 4) = wa3[i - 3] * cr4 - wa3[i - 2] * ci4;
                CH(i, k, 4) = wa3[i - 3] * ci4 + wa3[i - 2] * cr4;
            }
        if (ido % 2 == 1) return 0;
    }
    for (int k = 1; k <= l1; ++k) {
        // For even ido these sums and differences undo the eighth-turn step of radf4_. Each
        // already carries a factor 2, and sqrt2 together with the hsqt2 of the forward stage
        // supplies the rest of the factor 4.
        const T ti1 = CC(1, 2, k) + CC(1, 4, k);
        const T ti2 = CC(1, 4, k) - CC(1, 2, k);
        const T tr1 = CC(ido, 1, k) - CC(ido, 3, k);
        const T tr2 = CC(ido, 1, k) + CC(ido, 3, k);
        CH(ido, k, 1) = tr2 + tr2;
        CH(ido, k, 2) = K::sqrt2 * (tr1 - ti1);
        CH(ido, k, 3) = ti2 + ti2;
        CH(ido, k, 4) = (-K::sqrt2) * (tr1 + ti1);
    }
    return 0;
}

// The reverse of radf5_, times 5; ido must be odd.
template <class T>
int radb5_(const int* ido_, const int* l1_, const T* cc_, T* ch_, const T* wa1, const T* wa2, const T* wa3,
           const T* wa4)
{
    using K = RealConstants<T>;
    const int ido = *ido_, l1 = *l1_;
    const View3<const T> CC{cc_, ido, 5};
    const View3<T> CH{ch_, ido, l1};
    for (int k = 1; k <= l1; ++k) {
        const T ti5 = CC(1, 3, k) + CC(1, 3, k);
        const T ti4 = CC(1, 5, k) + CC(1, 5, k);
        const T tr2 = CC(ido, 2, k) + CC(ido, 2, k);
        const T tr3 = CC(ido, 4, k) + CC(ido, 4, k);
        CH(1, k, 1) = CC(1, 1, k) + tr2 + tr3;
        const T cr2 = CC(1, 1, k) + K::tr11 * tr2 + K::tr12 * tr3;
        const T cr3 = CC(1, 1, k) + K::tr12 * tr2 + K::tr11 * tr3;
        const T ci5 = K::ti11 * ti5 + K::ti12 * ti4;
        const T ci4 = K::ti12 * ti5 - K::ti11 * ti4;
        // Results 2 and 5 share one cosine part and differ only in the sign of the sine part, as
        // do results 3 and 4.
        CH(1, k, 2) = cr2 - ci5;
        CH(1, k, 3) = cr3 - ci4;
        CH(1, k, 4) = cr3 + ci4;
        CH(1, k, 5) = cr2 + ci5;
    }
    if (ido == 1) return 0;
    const int idp2 = ido + 2;
    for (int k = 1; k <= l1; ++k)
        for (int i = 3; i <= ido; i += 2) {
            const int ic = idp2 - i;
            // As in radb3_, the sign change on the elements at ic allows for the conjugates stored
            // in columns 2 and 4.
            const T ti5 = CC(i, 3, k) + CC(ic, 2, k);
            const T ti2 = CC(i, 3, k) - CC(ic, 2, k);
            const T ti4 = CC(i, 5, k) + CC(ic, 4, k);
            const T ti3 = CC(i, 5, k) - CC(ic, 4, k);
            const T tr5 = CC(i - 1, 3, k) - CC(ic - 1, 2, k);
            const T tr2 = CC(i - 1, 3, k) + CC(ic - 1, 2, k);
            const T tr4 = CC(i - 1, 5, k) - CC(ic - 1, 4, k);
            const T tr3 = CC(i - 1, 5, k) + CC(ic - 1, 4, k);
            CH(i - 1, k, 1) = CC(i - 1, 1, k) + tr2 + tr3;
            CH(i, k, 1) = CC(i, 1, k) + ti2 + ti3;
            const T cr2 = CC(i - 1, 1, k) + K::tr11 * tr2 + K::tr12 * tr3;
            const T ci2 = CC(i, 1, k) + K::tr11 * ti2 + K::tr12 * ti3;
            const T cr3 = CC(i - 1, 1, k) + K::tr12 * tr2 + K::tr11 * tr3;
            const T ci3 = CC(i, 1, k) + K::tr12 * ti2 + K::tr11 * ti3;
            const T cr5 = K::ti11 * tr5 + K::ti12 * tr4;
            const T ci5 = K::ti11 * ti5 + K::ti12 * ti4;
            const T cr4 = K::ti12 * tr5 - K::ti11 * tr4;
            const T ci4 = K::ti12 * ti5 - K::ti11 * ti4;
            const T dr3 = cr3 - ci4;
            const T dr4 = cr3 + ci4;
            const T di3 = ci3 + cr4;
            const T di4 = ci3 - cr4;
            const T dr5 = cr2 + ci5;
            const T dr2 = cr2 - ci5;
            const T di5 = ci2 - cr5;
            const T di2 = ci2 + cr5;
            CH(i - 1, k, 2) = wa1[i - 3] * dr2 - wa1[i - 2] * di2;
            CH(i, k, 2) = wa1[i - 3] * di2 + wa1[i - 2] * dr2;
            CH(i - 1, k, 3) = wa2[i - 3] * dr3 - wa2[i - 2] * di3;
            CH(i, k, 3) = wa2[i - 3] * di3 + wa2[i - 2] * dr3;
            CH(i - 1, k, 4) = wa3[i - 3] * dr4 - wa3[i - 2] * di4;
            CH(i, k, 4) = wa3[i - 3] * di4 + wa3[i - 2] * dr4;
            CH(i - 1, k, 5) = wa4[i - 3] * dr5 - wa4[i - 2] * di5;
            CH(i, k, 5) = wa4[i - 3] * di5 + wa4[i - 2] * dr5;
        }
    return 0;
}

// The general backward stage of odd radix ip: input in cc; the result in cc (C1 layout) when
// ido > 1, in ch when ido = 1.
template <class T>
int radbg_(const int* ido_, const int* ip_, const int* l1_, const int* idl1_, T* cc_, T* c1_, T* c2_, T* ch_,
           T* ch2_, const T* wa)
{
    using K = RealConstants<T>;
    const int ido = *ido_, ip = *ip_, l1 = *l1_, idl1 = *idl1_;
    const View3<T> CC{cc_, ido, ip};
    const View3<T> C1{c1_, ido, l1};
    const View2<T> C2{c2_, idl1};
    const View3<T> CH{ch_, ido, l1};
    const View2<T> CH2{ch2_, idl1};
    const T arg = K::tpi / static_cast<T>(ip);
    const T dcp = std::cos(arg);
    const T dsp = std::sin(arg);
    const int ipph = (ip + 1) / 2;
    const int ipp2 = ip + 2;
    const int idp2 = ido + 2;

    // The whole input is first unpacked into CH, since harmonicSums later writes its results over
    // the input array.
    for (int k = 1; k <= l1; ++k)
        for (int i = 1; i <= ido; ++i) CH(i, k, 1) = CC(i, 1, k);
    for (int j = 2; j <= ipph; ++j) {
        const int jc = ipp2 - j;
        const int j2 = j + j;
        for (int k = 1; k <= l1; ++k) {
            // Real and imaginary part of each harmonic are doubled to account for the conjugate
            // harmonic that the half-complex form leaves out. Real parts go to column j, imaginary
            // parts to its mirror jc.
            CH(1, k, j) = CC(ido, j2 - 2, k) + CC(ido, j2 - 2, k);
            CH(1, k, jc) = CC(1, j2 - 1, k) + CC(1, j2 - 1, k);
        }
    }
    if (ido > 1) {
        for (int j = 2; j <= ipph; ++j) {
            const int jc = ipp2 - j;
            for (int k = 1; k <= l1; ++k)
                for (int i = 3; i <= ido; i += 2) {
                    const int ic = idp2 - i;
                    // Rebuilds, from a harmonic and its conjugated mirror, their sum in column j
                    // and their difference in column jc, the form harmonicSums expects.
                    CH(i - 1, k, j) = CC(i - 1, 2 * j - 1, k) + CC(ic - 1, 2 * j - 2, k);
                    CH(i - 1, k, jc) = CC(i - 1, 2 * j - 1, k) - CC(ic - 1, 2 * j - 2, k);
                    CH(i, k, j) = CC(i, 2 * j - 1, k) - CC(ic, 2 * j - 2, k);
                    CH(i, k, jc) = CC(i, 2 * j - 1, k) + CC(ic, 2 * j - 2, k);
                }
        }
    }

    // This must come before the loop below: harmonicSums reads column 1 of CH2 as the term common
    // to all results, and that loop turns the same column into the full sum.
    harmonicSums(C2, CH2, ip, idl1, dcp, dsp);
    for (int j = 2; j <= ipph; ++j)
        for (int ik = 1; ik <= idl1; ++ik) CH2(ik, 1) = CH2(ik, 1) + CH2(ik, j);

    for (int j = 2; j <= ipph; ++j) {
        const int jc = ipp2 - j;
        for (int k = 1; k <= l1; ++k) {
            // The cosine sum minus or plus the sine sum gives the two mirrored results.
            CH(1, k, j) = C1(1, k, j) - C1(1, k, jc);
            CH(1, k, jc) = C1(1, k, j) + C1(1, k, jc);
        }
    }
    if (ido > 1) {
        for (int j = 2; j <= ipph; ++j) {
            const int jc = ipp2 - j;
            for (int k = 1; k <= l1; ++k)
                for (int i = 3; i <= ido; i += 2) {
                    // Adds i times column jc to column j, and subtracts it for the mirror result,
                    // so the imaginary part of jc enters the real part with a minus sign.
                    CH(i - 1, k, j) = C1(i - 1, k, j) - C1(i, k, jc);
                    CH(i - 1, k, jc) = C1(i - 1, k, j) + C1(i, k, jc);
                    CH(i, k, j) = C1(i, k, j) + C1(i - 1, k, jc);
                    CH(i, k, jc) = C1(i, k, j) - C1(i - 1, k, jc);
                }
        }
    }
    // The last stage has no twiddles, so its result can stay in CH. The caller has to swap its
    // buffers in just this case.
    if (ido == 1) return 0;

    // Column 1 and the real elements with i = 1 take no twiddle, but they still have to move to C1
    // so that the whole result ends up in one array.
    for (int ik = 1; ik <= idl1; ++ik) C2(ik, 1) = CH2(ik, 1);
    for (int j = 2; j <= ip; ++j)
        for (int k = 1; k <= l1; ++k) C1(1, k, j) = CH(1, k, j);
    for (int j = 2; j <= ip; ++j) {
        const T* w = wa + ido * (j - 2);
        for (int k = 1; k <= l1; ++k)
            for (int i = 3; i <= ido; i += 2) {
                C1(i - 1, k, j) = w[i - 3] * CH(i - 1, k, j) - w[i - 2] * CH(i, k, j);
                C1(i, k, j) = w[i - 3] * CH(i, k, j) + w[i - 2] * CH(i - 1, k, j);
            }
    }
    return 0;
}

// The real twiddle table (n values): stage s owns (p-1) slices of ido values; slice j holds,
// at 2(q-1) and 2(q-1)+1, the cosine and sine of q j l1 2 pi / n for q = 1 .. (ido-1)/2. The
// last stage (ido = 1) has none. ifac must already hold the real factorisation of n.
template <class T>
int rffti1_(const int* n_, T* wa, const int* ifac)
{
    const int n = *n_;
    const T argh = RealConstants<T>::tpi / static_cast<T>(n);
    const int nf = ifac[1];
    int is = 0;
    int l1 = 1;
    // Stops before the last factor, whose ido is 1. With a single factor, such as n = 7, nothing
    // is written to the table.
    for (int k1 = 0; k1 < nf - 1; ++k1) {
        const int ip = ifac[2 + k1];
        const int l2 = l1 * ip;
        const int ido = n / l2;
        int ld = 0;
        for (int j = 1; j < ip; ++j) {
            // ld is j * l1, so each slice has its own base angle. For n = 12 with factors 4 and 3,
            // the slice j = 2 of the first stage starts with the angle 2 * 2 pi / 12, whose cosine
            // is 0.5.
            ld += l1;
            const T argld = static_cast<T>(ld) * argh;
            T fi = 0;
            // Each slice starts at a multiple of ido even though its pairs fill at most ido - 1
            // places. The stages and both drivers rely on this spacing, so the gaps must stay.
            int i = is;
            for (int ii = 3; ii <= ido; ii += 2) {
                fi = fi + T(1);
                // Each angle is computed from its own index, not by turning the previous value, so
                // rounding errors do not build up along the slice.
                const T angle = fi * argld;
                wa[i] = std::cos(angle);
                wa[i + 1] = std::sin(angle);
                i += 2;
            }
            is += ido;
        }
        l1 = l2;
    }
    return 0;
}

// Forward real transform of c (n values) into FFTPACK's half-complex order, unscaled; ch is n
// values of scratch.
template <class T>
int rfftf1_(const int* n_, T* c, T* ch, const T* wa, const int* ifac)
{
    const int n = *n_;
    const int nf = ifac[1];
    bool inC = true; // where the data will be after the stage being run
    int l2 = n;
    // Over all stages the blocks (ip - 1) * ido add up to n - 1, counting the last stage, which
    // has a block but no twiddles. For n = 12 with factors 4 and 3, iw goes from 11 to 9 for radix
    // 3 and to 0 for radix 4.
    int iw = n - 1;  // the stages run last to first, so their blocks from the end of the table
    for (int k1 = 1; k1 <= nf; ++k1) {
        const int kh = nf - k1;
        const int ip = ifac[kh + 2];
        const int l1 = l2 / ip;
        // l2 starts at n, so the first stage run has ido = 1 and works on plain samples; ido then
        // grows by the radix of each finished stage.
        const int ido = n / l2;
        const int idl1 = ido * l1;
        iw -= (ip - 1) * ido;
        // The fixed radix stages move the data to the other buffer, so the flag is flipped before
        // from and to are chosen.
        inC = !inC;
        T* from = inC ? ch : c;
        T* to = inC ? c : ch;
        const T* w1 = wa + iw;
        const T* w2 = w1 + ido;
        const T* w3 = w2 + ido;
        const T* w4 = w3 + ido;
        switch (ip) {
        case 2: radf2_(&ido, &l1, from, to, w1); break;
        case 3: radf3_(&ido, &l1, from, to, w1, w2); break;
        case 4: radf4_(&ido, &l1, from, to, w1, w2, w3); break;
        case 5: radf5_(&ido, &l1, from, to, w1, w2, w3, w4); break;
        default:
            // radfg_ leaves its result in its cc array. With ido = 1 it takes its input from ch,
            // so the data changes buffers; otherwise it stays where it was. This extra flip picks
            // the right argument order, and each branch then records where the result really is.
            if (ido == 1) inC = !inC;
            if (!inC) {
                radfg_(&ido, &ip, &l1, &idl1, c, c, c, ch, ch, w1);
                inC = true;
            } else {
                radfg_(&ido, &ip, &l1, &idl1, ch, ch, ch, c, c, w1);
                inC = false;
            }
            break;
        }
        l2 = l1;
    }
    // After an odd number of buffer changes the result is in the scratch array. For n = 5 the
    // single stage leaves it there; for n = 12 two stages bring it back to c.
    if (!inC) std::memcpy(c, ch, sizeof(T) * static_cast<std::size_t>(n));
    return 0;
}

// Backward real transform of c given in half-complex order, unscaled (n times the samples).
template <class T>
int rfftb1_(const int* n_, T* c, T* ch, const T* wa, const int* ifac)
{
    const int n = *n_;
    const int nf = ifac[1];
    // Here the flag tells where the data is now, unlike in rfftf1_, so it is flipped after a stage
    // and not before.
    bool inC = true;
    int l1 = 1;
    // The stages run in table order, the reverse of the forward driver, so iw climbs from the
    // start of the table by the same block sizes.
    int iw = 0;
    for (int k1 = 0; k1 < nf; ++k1) {
        const int ip = ifac[k1 + 2];
        const int l2 = ip * l1;
        const int ido = n / l2;
        const int idl1 = ido * l1;
        T* from = inC ? c : ch;
        T* to = inC ? ch : c;
        const T* w1 = wa + iw;
        const T* w2 = w1 + ido;
        const T* w3 = w2 + ido;
        const T* w4 = w3 + ido;
        switch (ip) {
        case 2: radb2_(&ido, &l1, from, to, w1); inC = !inC; break;
        case 3: radb3_(&ido, &l1, from, to, w1, w2); inC = !inC; break;
        case 4: radb4_(&ido, &l1, from, to, w1, w2, w3); inC = !inC; break;
        case 5: radb5_(&ido, &l1, from, to, w1, w2, w3, w4); inC = !inC; break;
        default:
            radbg_(&ido, &ip, &l1, &idl1, from, from, from, to, to, w1);
            // radbg_ puts its result back in its input array unless ido = 1. Flipping for every
            // general stage would make the next stage read stale data.
            if (ido == 1) inC = !inC;
            break;
        }
        l1 = l2;
        iw += (ip - 1) * ido;
    }
    if (!inC) std::memcpy(c, ch, sizeof(T) * static_cast<std::size_t>(n));
    return 0;
}

// Entry functions on a workspace of 2n values (n of scratch, then the twiddles) and the factor
// table. Forward: packed layout (R0, last value, then the pairs), not scaled. Backward: from
// the packed layout, scaled by 1/n.
template <class T>
void dfftf(int n, T* r, T* wsave, const int* ifac)
{
    // n must be at least 2, because r[1] is written below; factorise refuses smaller lengths. The
    // workspace is written to, so two transforms must not use one at the same time.
    rfftf1_(&n, r, wsave, wsave + n, ifac);
    // The last value has to be saved before the shift overwrites its place. For n = 6 the order
    // R0, R1, I1, R2, I2, R3 becomes R0, R3, R1, I1, R2, I2; for odd n the moved value is the
    // imaginary part of the last pair.
    const T last = r[n - 1];
    // Source and target overlap by all but one value, which memmove allows and memcpy does not.
    // For n = 2 the data is already in the packed order.
    if (n > 2) std::memmove(r + 2, r + 1, sizeof(T) * static_cast<std::size_t>(n - 2));
    r[1] = last;
}

// Works in place and destroys the packed spectrum in r: first it is put back into half-complex
// order, then transformed, then scaled.
template <class T>
void dfftb(int n, T* r, T* wsave, const int* ifac)
{
    // Saved first because the shift below writes over r[1].
    const T second = r[1];
    if (n > 2) std::memmove(r + 1, r + 2, sizeof(T) * static_cast<std::size_t>(n - 2));
    r[n - 1] = second;
    rfftb1_(&n, r, wsave, wsave + n, ifac);
    // One factor 1/n at the end cancels the radix factors of all backward stages, so dfftf
    // followed by dfftb returns the samples up to rounding.
    const T s = T(1) / static_cast<T>(n);
    for (int i = 0; i < n; ++i) r[i] *= s;
}

} // namespace netlib

} // namespace libfft_implementation
