// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The power-of-two back end: complex and real DFTs on split-complex work arrays, through
// a few vector operations (setup, split/interleave with the bit-reversal and the scaling
// folded in, the transforms) that are our own portable code. A plan holds the setup of its length (read-only, shared by every
// user) and a pool of Infos, each with its own split arrays.

#include "analysis/fft/FftAvx2.h"
#include "analysis/fft/PlanList.h"
#include "analysis/fft/PowerOfTwoKernel.h"
#include "analysis/fft/RealFftPass.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace libfft_implementation {

template <class T>
struct FftSetup {
    std::size_t points = 0; // 2^log2n of the setup
    unsigned log2points = 0;
    T* twiddles = nullptr;  // stage tables up to `points` (PowerOfTwoKernel.h)
    // reversal[i] = i with its log2points bits reversed; shifted right by log2points - m it
    // is the reversal of i among 2^m points (i < 2^m), so one table serves every length.
    std::uint32_t* reversal = nullptr;
};

// How far to shift setup->reversal for 2^log2m points.
template <class T>
unsigned reversalShift(const FftSetup<T>* setup, unsigned log2m)
{
    return setup->log2points - log2m;
}

template <class T>
struct SplitComplex {
    T* realp = nullptr;
    T* imagp = nullptr;
};

void* malloc16(std::size_t bytes);
void free16(void* block);

// The operations. Their contracts: a setup serves every 2^m <= 2^log2n; the transforms are
// unscaled both ways (1 = e^-, -1 = e^+); the real FFT of N values held as N/2 pairs (even
// samples in realp, odd in imagp, the pairs in bit-reversed order) leaves twice the DFT packed
// (realp[0] = 2 X0, imagp[0] = 2 X(N/2)), and its inverse takes that layout (in natural order)
// and leaves the unscaled sum.
template <class T>
void lf_create_fftsetup(FftSetup<T>*& setup, int log2n)
{
    auto* s = new FftSetup<T>;
    s->points = std::size_t{1} << log2n;
    s->log2points = static_cast<unsigned>(log2n);
    s->twiddles = static_cast<T*>(malloc16(sizeof(T) * stageTableValues(s->points)));
    s->reversal = static_cast<std::uint32_t*>(malloc16(sizeof(std::uint32_t) * s->points));
    if (!s->twiddles || !s->reversal) {
        free16(s->twiddles);
        free16(s->reversal);
        delete s;
        throw std::bad_alloc();
    }
    makeStageTables(s->twiddles, s->points);
    s->reversal[0] = 0;
    for (std::size_t i = 1; i < s->points; ++i)
        s->reversal[i] = (s->reversal[i >> 1] >> 1) | (static_cast<std::uint32_t>(i & 1) << (log2n - 1));
    setup = s;
}

template <class T>
void lf_destroy_fftsetup(FftSetup<T>* setup)
{
    if (!setup) return;
    free16(setup->twiddles);
    free16(setup->reversal);
    delete setup;
}

template <class T>
void lf_ctoz(const T* c, SplitComplex<T>& z, int n)
{
    for (int k = 0; k < n; ++k) {
        z.realp[k] = c[2 * k];
        z.imagp[k] = c[2 * k + 1];
    }
}

template <class T>
void lf_ztoc(const SplitComplex<T>& z, T* c, int n)
{
    // A product by one is exact: the wide path serves the plain copy too.
    if (n >= 64 && avx2::available()) {
        avx2::interleave(z.realp, z.imagp, T(1), c, static_cast<std::size_t>(n));
        return;
    }
    for (int k = 0; k < n; ++k) {
        c[2 * k] = z.realp[k];
        c[2 * k + 1] = z.imagp[k];
    }
}

// lf_ctoz with the 2^log2m pairs taken in bit-reversed order, ready for fftPow2Stages: the
// reordering costs no pass of its own.
template <class T>
void lf_ctoz_reversed(const FftSetup<T>* setup, const T* c, SplitComplex<T>& z, unsigned log2m)
{
    const std::size_t m = std::size_t{1} << log2m;
    const unsigned shift = reversalShift(setup, log2m);
    const std::uint32_t* rev = setup->reversal;
    if (m < 2) {
        z.realp[0] = c[0];
        z.imagp[0] = c[1];
        return;
    }
    if (m >= 64 && avx2::available()) {
        avx2::gatherReversed(c, z.realp, z.imagp, m, rev, shift);
        return;
    }
    // The reversal of k + m/2 is that of k plus one: one look-up fills two points from four
    // adjacent values.
    const std::size_t half = m / 2;
    for (std::size_t k = 0; k < half; ++k) {
        const T* p = c + 2 * (rev[k] >> shift);
        z.realp[k] = p[0];
        z.imagp[k] = p[1];
        z.realp[k + half] = p[2];
        z.imagp[k + half] = p[3];
    }
}

// lf_ztoc with every value scaled, in one pass.
template <class T>
void lf_ztoc_scaled(const SplitComplex<T>& z, T scale, T* c, int n)
{
    if (n >= 64 && avx2::available()) {
        avx2::interleave(z.realp, z.imagp, scale, c, static_cast<std::size_t>(n));
        return;
    }
    for (int k = 0; k < n; ++k) {
        c[2 * k] = z.realp[k] * scale;
        c[2 * k + 1] = z.imagp[k] * scale;
    }
}

// Puts the 2^log2m points of z in bit-reversed order, in place.
template <class T>
void lf_zreverse(const FftSetup<T>* setup, SplitComplex<T>& z, unsigned log2m)
{
    const std::size_t m = std::size_t{1} << log2m;
    const unsigned shift = reversalShift(setup, log2m);
    for (std::size_t k = 1; k < m; ++k) {
        const std::size_t j = setup->reversal[k] >> shift;
        if (k < j) {
            std::swap(z.realp[k], z.realp[j]);
            std::swap(z.imagp[k], z.imagp[j]);
        }
    }
}

// The separation pass on the widest lanes the processor has.
template <bool Inverse, class T>
std::size_t realPassWidest(T* re, T* im, std::size_t m, const T* cosine, const T* sine)
{
    if (m >= 64 && avx2::available()) return avx2::realPass(Inverse, re, im, m, cosine, sine);
    return realPassLanes<Inverse>(re, im, m, cosine, sine);
}

template <class T>
void lf_fft_zrip(FftSetup<T>*& setup, SplitComplex<T>& z, unsigned long log2n, int dir)
{
    const std::size_t n = std::size_t{1} << log2n; // real length
    const std::size_t m = n / 2;                    // complex points
    // (cos, sin)(2 pi k / n); only n >= 4 reads it, and the setup is never below 4 points.
    const std::size_t len = n < 4 ? 4 : n;
    const T* tw = stageTwiddles(setup->twiddles, len);
    auto twiddle = [tw, len](std::size_t k) { return Rotation<T>{tw[k], tw[len / 2 + k]}; };
    const unsigned log2m = static_cast<unsigned>(log2n - 1);
    if (dir == 1) {
        fftPow2Stages<1>(z.realp, z.imagp, m, setup->twiddles, -1);
        const std::size_t first = realPassWidest<false>(z.realp, z.imagp, m, tw, tw + len / 2);
        realForwardPost(z.realp, z.imagp, 1, m, twiddle, first);
    } else {
        const std::size_t first = realPassWidest<true>(z.realp, z.imagp, m, tw, tw + len / 2);
        realInversePre(z.realp, z.imagp, 1, m, twiddle, first);
        lf_zreverse(setup, z, log2m);
        fftPow2Stages<1>(z.realp, z.imagp, m, setup->twiddles, 1);
    }
}

template <class T, class Base>
class MacFFTInfo : public FFTState<Base> {
public:
    struct Info {
        explicit Info(MacFFTInfo* owner) : owner(owner)
        {
            const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(owner->length);
            split.realp = static_cast<T*>(malloc16(bytes));
            split.imagp = static_cast<T*>(malloc16(bytes));
            if (!split.realp || !split.imagp) {
                free16(split.realp);
                free16(split.imagp);
                throw std::bad_alloc();
            }
        }
        ~Info()
        {
            free16(split.realp);
            free16(split.imagp);
        }
        Info(const Info&) = delete;
        Info& operator=(const Info&) = delete;

        MacFFTInfo* owner;
        bool inUse = false;
        SplitComplex<T> split;
    };

    explicit MacFFTInfo(int n) : FFTState<Base>(n)
    {
        for (int m = n >> 1; m != 0; m >>= 1) ++log2n;
        lf_create_fftsetup(setup, static_cast<int>(log2n < 2 ? 2 : log2n));
        try {
            infos.push_back(nullptr);
            infos.back() = new Info(this);
        } catch (...) {
            infos.clear();
            lf_destroy_fftsetup(setup);
            throw;
        }
    }
    ~MacFFTInfo()
    {
        for (auto*& info : Base::un_vol(infos)) {
            delete info;
            info = nullptr;
        }
        infos.clear();
        lf_destroy_fftsetup(setup);
        setup = nullptr;
    }
    MacFFTInfo(const MacFFTInfo&) = delete;
    MacFFTInfo& operator=(const MacFFTInfo&) = delete;

    Info* acquire() { return acquirePooled(this); }
    void release(Info* info) { releasePooled(this, info); }

    bool complexdft(T* a, T* b, int dir, Info* info)
    {
        const int n = this->length;
        auto& z = info->split;
        const std::size_t points = static_cast<std::size_t>(n);
        if (dir == 1) {
            lf_ctoz_reversed(setup, a, z, static_cast<unsigned>(log2n));
            fftPow2Stages<1>(z.realp, z.imagp, points, setup->twiddles, -1);
            lf_ztoc(z, b, n);
            return true;
        }
        if (dir == -1) {
            lf_ctoz_reversed(setup, b, z, static_cast<unsigned>(log2n));
            fftPow2Stages<1>(z.realp, z.imagp, points, setup->twiddles, 1);
            lf_ztoc_scaled(z, static_cast<T>(1.0 / n), a, n);
            return true;
        }
        return false;
    }

    bool realdft(T* a, T* b, int dir, Info* info)
    {
        const int h = this->length >> 1;
        auto& z = info->split;
        if (dir == 1) {
            lf_ctoz_reversed(setup, a, z, static_cast<unsigned>(log2n - 1));
            lf_fft_zrip(setup, z, log2n, 1);
            lf_ztoc_scaled(z, T(0.5), b, h);
            return true;
        }
        if (dir == -1) {
            lf_ctoz(b, z, h);
            lf_fft_zrip(setup, z, log2n, -1);
            lf_ztoc_scaled(z, static_cast<T>(0.5 / h), a, h);
            return true;
        }
        return false;
    }

    FftSetup<T>* setup = nullptr;
    std::uint64_t log2n = 0;
    std::list<Info*> infos;
};

} // namespace libfft_implementation
