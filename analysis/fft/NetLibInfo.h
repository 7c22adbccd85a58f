#pragma once

// The back end for lengths that are not powers of two: a mixed-radix FFT (passes of radix 4,
// 2, 3 and 5 and a general pass for any other factor) over a factor table and a twiddle table
// made once per Info. Every Info holds a private, complete workspace, so users of one plan
// never share writable memory.

#include "analysis/fft/PlanList.h"
#include "analysis/fft/NetLibReal.h"

#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <utility>

namespace libfft_implementation {

namespace netlib {

constexpr int kMaxFactors = 13; // the factor table holds n, nf and 13 factors

// Trial division in the given order of the first four divisors, then 7, 9, 11, ...; a 2 found
// after the first factor moves to the front. Writes n, nf and the factors into ifac (15 ints)
// when given, and returns nf; returns -1 (writing nothing) when n has more than 13 factors or
// is below 2.
inline int factorise(int n, const int (&firstDivisors)[4], int* ifac)
{
    if (n < 2) return -1;
    int factors[kMaxFactors];
    int nf = 0;
    int remainder = n;
    int trial = 0;
    int divisor = 0;
    while (remainder != 1) {
        divisor = trial < 4 ? firstDivisors[trial] : divisor + 2;
        ++trial;
        while (remainder % divisor == 0) {
            if (nf == kMaxFactors) return -1;
            if (divisor == 2 && nf > 0) {
                for (int i = nf; i > 0; --i) factors[i] = factors[i - 1];
                factors[0] = 2;
            } else {
                factors[nf] = divisor;
            }
            ++nf;
            remainder /= divisor;
            if (remainder == 1) break;
        }
    }
    if (ifac) {
        ifac[0] = n;
        ifac[1] = nf;
        for (int i = 0; i < nf; ++i) ifac[2 + i] = factors[i];
    }
    return nf;
}

inline constexpr int kRealDivisors[4] = {4, 2, 3, 5};
inline constexpr int kComplexDivisors[4] = {3, 4, 2, 5};

inline int realFactorCount(int n)
{
    return factorise(n, kRealDivisors, nullptr);
}
inline int complexFactorCount(int n)
{
    return factorise(n, kComplexDivisors, nullptr);
}

// Complex twiddle table (2n values): stage s owns (p-1) sub-blocks of M pairs; pair q of
// sub-block j is (cos, sin)(q j L 2 pi / n). For p > 5 pair 0 holds (cos, sin)(2 pi j / p),
// the rotations of the general pass (pair 0 is never a twiddle: q = 0 needs none).
template <class T>
void complexTwiddles(int n, T* wa, const int* ifac)
{
    const T a = static_cast<T>(2.0 * M_PI) / static_cast<T>(n);
    const int nf = ifac[1];
    int l1 = 1;
    int offset = 0;
    for (int s = 0; s < nf; ++s) {
        const int p = ifac[2 + s];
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
            if (p > 5) {
                const T angle = static_cast<T>(ido) * step;
                block[0] = std::cos(angle);
                block[1] = std::sin(angle);
            }
            offset += 2 * ido;
        }
        l1 *= p;
    }
}

// One pass: cc viewed as ido x p x l1 complex values, ch as ido x l1 x p. sign -1 forward
// (outputs times the conjugate twiddles), +1 backward.
template <class T>
void pass(int ido, int p, int l1, const T* cc, T* ch, const T* wa, int sign)
{
    const T sg = static_cast<T>(sign);
    auto in = [&](int i, int m, int k) -> const T* { return cc + 2 * (i + ido * (m + p * k)); };
    auto out = [&](int i, int k, int j) -> T* { return ch + 2 * (i + ido * (k + l1 * j)); };
    auto store = [&](int i, int k, int j, T yr, T yi) {
        T* o = out(i, k, j);
        if (j == 0 || i == 0) {
            o[0] = yr;
            o[1] = yi;
            return;
        }
        const T* w = wa + (j - 1) * 2 * ido + 2 * i;
        const T wr = w[0];
        const T wi = sg * w[1];
        o[0] = wr * yr - wi * yi;
        o[1] = wr * yi + wi * yr;
    };

    if (p == 2) {
        for (int k = 0; k < l1; ++k)
            for (int i = 0; i < ido; ++i) {
                const T* x0 = in(i, 0, k);
                const T* x1 = in(i, 1, k);
                store(i, k, 0, x0[0] + x1[0], x0[1] + x1[1]);
                store(i, k, 1, x0[0] - x1[0], x0[1] - x1[1]);
            }
        return;
    }
    if (p == 3) {
        const T taur = T(-0.5);
        const T taui = sg * static_cast<T>(0.8660254037844386);
        for (int k = 0; k < l1; ++k)
            for (int i = 0; i < ido; ++i) {
                const T* x0 = in(i, 0, k);
                const T* x1 = in(i, 1, k);
                const T* x2 = in(i, 2, k);
                const T tr = x1[0] + x2[0], ti = x1[1] + x2[1];
                const T dr = x1[0] - x2[0], di = x1[1] - x2[1];
                const T cr = x0[0] + taur * tr, ci = x0[1] + taur * ti;
                // i taui d
                const T er = -taui * di, ei = taui * dr;
                store(i, k, 0, x0[0] + tr, x0[1] + ti);
                store(i, k, 1, cr + er, ci + ei);
                store(i, k, 2, cr - er, ci - ei);
            }
        return;
    }
    if (p == 4) {
        for (int k = 0; k < l1; ++k)
            for (int i = 0; i < ido; ++i) {
                const T* x0 = in(i, 0, k);
                const T* x1 = in(i, 1, k);
                const T* x2 = in(i, 2, k);
                const T* x3 = in(i, 3, k);
                const T t0r = x0[0] + x2[0], t0i = x0[1] + x2[1];
                const T t1r = x0[0] - x2[0], t1i = x0[1] - x2[1];
                const T t2r = x1[0] + x3[0], t2i = x1[1] + x3[1];
                const T t3r = x1[0] - x3[0], t3i = x1[1] - x3[1];
                // sign i t3
                const T ur = -sg * t3i, ui = sg * t3r;
                store(i, k, 0, t0r + t2r, t0i + t2i);
                store(i, k, 1, t1r + ur, t1i + ui);
                store(i, k, 2, t0r - t2r, t0i - t2i);
                store(i, k, 3, t1r - ur, t1i - ui);
            }
        return;
    }
    if (p == 5) {
        const T c1 = static_cast<T>(0.30901699437494745);
        const T s1 = sg * static_cast<T>(0.9510565162951535);
        const T c2 = static_cast<T>(-0.8090169943749475);
        const T s2 = sg * static_cast<T>(0.5877852522924731);
        for (int k = 0; k < l1; ++k)
            for (int i = 0; i < ido; ++i) {
                const T* x0 = in(i, 0, k);
                const T* x1 = in(i, 1, k);
                const T* x2 = in(i, 2, k);
                const T* x3 = in(i, 3, k);
                const T* x4 = in(i, 4, k);
                const T t1r = x1[0] + x4[0], t1i = x1[1] + x4[1];
                const T t2r = x2[0] + x3[0], t2i = x2[1] + x3[1];
                const T d1r = x1[0] - x4[0], d1i = x1[1] - x4[1];
                const T d2r = x2[0] - x3[0], d2i = x2[1] - x3[1];
                const T a1r = x0[0] + c1 * t1r + c2 * t2r, a1i = x0[1] + c1 * t1i + c2 * t2i;
                const T a2r = x0[0] + c2 * t1r + c1 * t2r, a2i = x0[1] + c2 * t1i + c1 * t2i;
                // i (s1 d1 + s2 d2) and i (s2 d1 - s1 d2)
                const T b1r = -(s1 * d1i + s2 * d2i), b1i = s1 * d1r + s2 * d2r;
                const T b2r = -(s2 * d1i - s1 * d2i), b2i = s2 * d1r - s1 * d2r;
                store(i, k, 0, x0[0] + t1r + t2r, x0[1] + t1i + t2i);
                store(i, k, 1, a1r + b1r, a1i + b1i);
                store(i, k, 4, a1r - b1r, a1i - b1i);
                store(i, k, 2, a2r + b2r, a2i + b2i);
                store(i, k, 3, a2r - b2r, a2i - b2i);
            }
        return;
    }
    // Any other (odd) factor: the direct p-point DFT, outputs j and p-j together from the sums
    // and differences of the inputs m and p-m. Its rotations come from pair 0 of each
    // sub-block.
    const int half = (p - 1) / 2;
    for (int k = 0; k < l1; ++k)
        for (int i = 0; i < ido; ++i) {
            const T* x0 = in(i, 0, k);
            T sumR = x0[0], sumI = x0[1];
            for (int m = 1; m <= half; ++m) {
                sumR += in(i, m, k)[0] + in(i, p - m, k)[0];
                sumI += in(i, m, k)[1] + in(i, p - m, k)[1];
            }
            store(i, k, 0, sumR, sumI);
            for (int j = 1; j <= half; ++j) {
                T ar = x0[0], ai = x0[1]; // the cosine part
                T br = 0, bi = 0;         // the sine part, before the factor sign i
                for (int m = 1; m <= half; ++m) {
                    const T* xm = in(i, m, k);
                    const T* xn = in(i, p - m, k);
                    const T* w = wa + ((j * m) % p - 1) * 2 * ido;
                    const T c = w[0], sn = w[1];
                    ar += c * (xm[0] + xn[0]);
                    ai += c * (xm[1] + xn[1]);
                    br += sn * (xm[0] - xn[0]);
                    bi += sn * (xm[1] - xn[1]);
                }
                // sign i b
                const T ur = -sg * bi, ui = sg * br;
                store(i, k, j, ar + ur, ai + ui);
                store(i, k, p - j, ar - ur, ai - ui);
            }
        }
}

// The complex transform of c (2n values) in place, unscaled; ch is 2n values of scratch.
template <class T>
void complexTransform(int n, T* c, T* ch, const T* wa, const int* ifac, int sign)
{
    const int nf = ifac[1];
    int l1 = 1;
    int offset = 0;
    T* from = c;
    T* to = ch;
    for (int s = 0; s < nf; ++s) {
        const int p = ifac[2 + s];
        const int ido = n / (l1 * p);
        pass(ido, p, l1, from, to, wa + offset, sign);
        std::swap(from, to);
        offset += 2 * ido * (p - 1);
        l1 *= p;
    }
    if (from != c) std::memcpy(c, from, sizeof(T) * 2 * static_cast<std::size_t>(n));
}

} // namespace netlib

template <class T, class Base>
class NetLibInfo : public FFTState<Base> {
public:
    // One complete workspace: real scratch and twiddles, complex scratch and twiddles, and
    // both factor tables (6n values and 30 ints).
    struct Info {
        explicit Info(NetLibInfo* owner) : owner(owner)
        {
            const int n = owner->length;
            const std::size_t size = static_cast<std::size_t>(n);
            realWork.reset(new T[2 * size]);
            realFactors.reset(new int[15]());
            if (netlib::factorise(n, netlib::kRealDivisors, realFactors.get()) < 0) throw std::bad_alloc();
            netlib::rffti1_(&n, realWork.get() + size, realFactors.get());
            complexWork.reset(new T[4 * size]);
            complexFactors.reset(new int[15]());
            if (netlib::factorise(n, netlib::kComplexDivisors, complexFactors.get()) < 0) throw std::bad_alloc();
            netlib::complexTwiddles(n, complexWork.get() + 2 * size, complexFactors.get());
        }

        NetLibInfo* owner;
        bool inUse = false;
        // n values of scratch for the real passes, then the real twiddle table (n values).
        std::unique_ptr<T[]> realWork;
        std::unique_ptr<int[]> realFactors;
        // 2n values of scratch, then the twiddles of the complex transform of n points.
        std::unique_ptr<T[]> complexWork;
        std::unique_ptr<int[]> complexFactors;
    };

    explicit NetLibInfo(int n) : FFTState<Base>(n) {}
    ~NetLibInfo()
    {
        for (auto*& info : Base::un_vol(infos)) {
            delete info;
            info = nullptr;
        }
    }
    NetLibInfo(const NetLibInfo&) = delete;
    NetLibInfo& operator=(const NetLibInfo&) = delete;

    Info* acquire() { return acquirePooled(this); }
    void release(Info* info) { releasePooled(this, info); }

    bool complexdft(T* a, T* b, int dir, Info* info)
    {
        const int n = this->length;
        const std::size_t values = 2 * static_cast<std::size_t>(n);
        T* scratch = info->complexWork.get();
        const T* wa = scratch + values;
        if (dir == 1) {
            if (b != a) std::memcpy(b, a, sizeof(T) * values);
            netlib::complexTransform(n, b, scratch, wa, info->complexFactors.get(), -1);
            return true;
        }
        if (dir == -1) {
            if (a != b) std::memcpy(a, b, sizeof(T) * values);
            netlib::complexTransform(n, a, scratch, wa, info->complexFactors.get(), 1);
            const T s = T(1) / static_cast<T>(n);
            for (std::size_t i = 0; i < values; ++i) a[i] *= s;
            return true;
        }
        return false;
    }

    bool realdft(T* a, T* b, int dir, Info* info)
    {
        const int n = this->length;
        const std::size_t values = static_cast<std::size_t>(n);
        if (dir == 1) {
            if (b != a) std::memcpy(b, a, sizeof(T) * values);
            netlib::dfftf(n, b, info->realWork.get(), info->realFactors.get());
            return true;
        }
        if (dir == -1) {
            if (a != b) std::memcpy(a, b, sizeof(T) * values);
            netlib::dfftb(n, a, info->realWork.get(), info->realFactors.get());
            return true;
        }
        return false;
    }

    std::list<Info*> infos;
};

} // namespace libfft_implementation
