#pragma once

// The power-of-two back end: complex and real DFTs on split-complex work arrays, through
// seven vector operations (setup, split/interleave, complex and real FFT, scaling) that are
// our own portable code. A plan holds the setup of its length (read-only, shared by every
// user) and a pool of Infos, each with its own split arrays.

#include "analysis/fft/PlanList.h"
#include "analysis/fft/PowerOfTwoKernel.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace libfft_implementation {

template <class T>
struct FftSetup {
    std::size_t points = 0; // 2^log2n of the setup
    T* twiddles = nullptr;  // (cos, sin)(2 pi k / points), k < points/2
};

template <class T>
struct SplitComplex {
    T* realp = nullptr;
    T* imagp = nullptr;
};

void* malloc16(std::size_t bytes);
void free16(void* block);

// The seven operations. Their contracts: a setup serves every 2^m <= 2^log2n; the complex FFT
// is unscaled both ways (1 = e^-, -1 = e^+); the real FFT of N values held as N/2 pairs (even
// samples in realp, odd in imagp) leaves twice the DFT packed (realp[0] = 2 X0,
// imagp[0] = 2 X(N/2)), and its inverse takes that layout and leaves the unscaled sum.
template <class T>
void lf_create_fftsetup(FftSetup<T>*& setup, int log2n)
{
    auto* s = new FftSetup<T>;
    s->points = std::size_t{1} << log2n;
    s->twiddles = static_cast<T*>(malloc16(sizeof(T) * s->points));
    if (!s->twiddles) {
        delete s;
        throw std::bad_alloc();
    }
    makeTwiddles(s->twiddles, s->points);
    setup = s;
}

template <class T>
void lf_destroy_fftsetup(FftSetup<T>* setup)
{
    if (!setup) return;
    free16(setup->twiddles);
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
    for (int k = 0; k < n; ++k) {
        c[2 * k] = z.realp[k];
        c[2 * k + 1] = z.imagp[k];
    }
}

template <class T>
void lf_fft_zip(FftSetup<T>*& setup, SplitComplex<T>& z, unsigned long log2n, int dir)
{
    fftPow2(z.realp, z.imagp, 1, std::size_t{1} << log2n, setup->twiddles, setup->points, dir == 1 ? -1 : 1);
}

template <class T>
void lf_fft_zrip(FftSetup<T>*& setup, SplitComplex<T>& z, unsigned long log2n, int dir)
{
    const std::size_t n = std::size_t{1} << log2n; // real length
    const std::size_t m = n / 2;                    // complex points
    T* re = z.realp;
    T* im = z.imagp;
    const T* tw = setup->twiddles;
    const std::size_t step = setup->points / n; // e^(2 pi i k / n) is pair k*step
    if (dir == 1) {
        fftPow2(re, im, 1, m, tw, setup->points, -1);
        // 2X_k = (Z_k + conj Z_(m-k)) - i w^k (Z_k - conj Z_(m-k)), w = e^(-2 pi i/n).
        const T z0r = re[0], z0i = im[0];
        re[0] = 2 * (z0r + z0i);
        im[0] = 2 * (z0r - z0i);
        for (std::size_t k = 1; k <= m / 2; ++k) {
            const std::size_t j = m - k;
            const T ar = re[k], ai = im[k], br = re[j], bi = im[j];
            const T wr = tw[2 * k * step], wi = -tw[2 * k * step + 1];
            // k side
            T sr = ar + br, si = ai - bi; // Z_k + conj Z_j
            T dr = ar - br, di = ai + bi; // Z_k - conj Z_j
            T tr = wr * dr - wi * di, ti = wr * di + wi * dr; // w^k d
            const T xkr = sr + ti, xki = si - tr;            // s - i t
            // j side: w^j = -conj(w^k)
            sr = br + ar;
            si = bi - ai;
            dr = br - ar;
            di = bi + ai;
            const T vr = -wr, vi = wi;
            tr = vr * dr - vi * di;
            ti = vr * di + vi * dr;
            re[k] = xkr;
            im[k] = xki;
            if (j != k) {
                re[j] = sr + ti;
                im[j] = si - tr;
            }
        }
    } else {
        // Z_k = (Y_k + conj Y_(m-k)) + i w^-k (Y_k - conj Y_(m-k)); then the inverse FFT gives
        // the even samples in the real parts and the odd ones in the imaginary parts.
        const T y0 = re[0], ym = im[0];
        re[0] = y0 + ym;
        im[0] = y0 - ym;
        for (std::size_t k = 1; k <= m / 2; ++k) {
            const std::size_t j = m - k;
            const T ar = re[k], ai = im[k], br = re[j], bi = im[j];
            const T wr = tw[2 * k * step], wi = tw[2 * k * step + 1]; // e^(+2 pi i k/n)
            T er = ar + br, ei = ai - bi;
            T dr = ar - br, di = ai + bi;
            T orr = wr * dr - wi * di, oi = wr * di + wi * dr;
            const T zkr = er - oi, zki = ei + orr; // e + i o
            er = br + ar;
            ei = bi - ai;
            dr = br - ar;
            di = bi + ai;
            const T vr = -wr, vi = wi; // e^(+2 pi i j/n) = -conj(e^(+2 pi i k/n))
            orr = vr * dr - vi * di;
            oi = vr * di + vi * dr;
            re[k] = zkr;
            im[k] = zki;
            if (j != k) {
                re[j] = er - oi;
                im[j] = ei + orr;
            }
        }
        fftPow2(re, im, 1, m, tw, setup->points, 1);
    }
}

template <class T>
void lf_vsmul(T* v, T s, int n)
{
    for (int i = 0; i < n; ++i) v[i] = v[i] * s;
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
        if (dir == 1) {
            lf_ctoz(a, z, n);
            lf_fft_zip(setup, z, log2n, 1);
            lf_ztoc(z, b, n);
            return true;
        }
        if (dir == -1) {
            lf_ctoz(b, z, n);
            lf_fft_zip(setup, z, log2n, -1);
            const T s = static_cast<T>(1.0 / n);
            lf_vsmul(z.realp, s, n);
            lf_vsmul(z.imagp, s, n);
            lf_ztoc(z, a, n);
            return true;
        }
        return false;
    }

    bool realdft(T* a, T* b, int dir, Info* info)
    {
        const int h = this->length >> 1;
        auto& z = info->split;
        if (dir == 1) {
            lf_ctoz(a, z, h);
            lf_fft_zrip(setup, z, log2n, 1);
            lf_vsmul(z.realp, T(0.5), h);
            lf_vsmul(z.imagp, T(0.5), h);
            lf_ztoc(z, b, h);
            return true;
        }
        if (dir == -1) {
            lf_ctoz(b, z, h);
            lf_fft_zrip(setup, z, log2n, -1);
            const T s = static_cast<T>(0.5 / h);
            lf_vsmul(z.realp, s, h);
            lf_vsmul(z.imagp, s, h);
            lf_ztoc(z, a, h);
            return true;
        }
        return false;
    }

    FftSetup<T>* setup = nullptr;
    std::uint64_t log2n = 0;
    std::list<Info*> infos;
};

} // namespace libfft_implementation
