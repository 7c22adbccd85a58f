// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The back end for lengths that are not powers of two: a mixed-radix FFT (passes of radix 4,
// 2, 3 and 5 and a general pass for any other factor) over a factor table and a twiddle table
// made once per Info. Every Info holds a private, complete workspace, so users of one plan
// never share writable memory.

#include "analysis/fft/PlanList.h"
#include "analysis/fft/NetLibComplex.h"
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
            netlib::cfftf1_(&n, b, scratch, wa, info->complexFactors.get());
            return true;
        }
        if (dir == -1) {
            if (a != b) std::memcpy(a, b, sizeof(T) * values);
            netlib::cfftb1_(&n, a, scratch, wa, info->complexFactors.get());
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
