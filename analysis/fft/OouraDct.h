// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The DCT back end: the DCT-II and its exact inverse, folded into a complex FFT of n/2 points
// with three cosine-table passes. One plan per length holds read-only tables, so every user
// shares its one Info.

#include "analysis/fft/PlanList.h"
#include "analysis/fft/OouraKernels.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace libfft_implementation {

// The cosine table for cosine count nc: entry 0 = cos(pi/4), entry nc/2 = half of it, and for
// j = 1 .. nc/2 - 1 entry j = cos(j delta)/2 and entry nc - j = sin(j delta)/2, delta = pi/(2 nc).
// The step in double rounded to T, every angle a product in T, the halving in double.
template <class T>
void makect(int nc, int* ip, T* c)
{
    ip[1] = nc;
    if (nc <= 1) return;
    const int nch = nc >> 1;
    const T delta = static_cast<T>(std::atan(1.0) / nch);
    c[0] = std::cos(delta * static_cast<T>(nch));
    c[nch] = T(0.5) * c[0];
    for (int j = 1; j < nch; ++j) {
        const T tj = static_cast<T>(j);
        c[j] = static_cast<T>(0.5 * static_cast<double>(std::cos(delta * tj)));
        c[nc - j] = static_cast<T>(0.5 * static_cast<double>(std::sin(delta * tj)));
    }
}

// The two real-FFT passes differ only in the sign of the rotation's sine part.
template <int sign, class T>
void rftsub(int n, T* a, int nc, const T* c)
{
    const int m = n >> 1;
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2) {
        const int k = n - j;
        kk += ks;
        const T wkr = T(0.5) - c[nc - kk];
        const T wki = c[kk];
        const T xr = a[j] - a[k];
        const T xi = a[j + 1] + a[k + 1];
        const T yr = sign > 0 ? wkr * xr - wki * xi : wkr * xr + wki * xi;
        const T yi = sign > 0 ? wkr * xi + wki * xr : wkr * xi - wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

template <class T>
void rftfsub(int n, T* a, int nc, const T* c)
{
    rftsub<1>(n, a, nc, c);
}

template <class T>
void rftbsub(int n, T* a, int nc, const T* c)
{
    rftsub<-1>(n, a, nc, c);
}

template <class T>
void dctsub(int n, T* a, int nc, const T* c)
{
    const int m = n >> 1;
    const int ks = nc / n;
    int kk = 0;
    for (int j = 1; j < m; ++j) {
        const int k = n - j;
        kk += ks;
        const T wkr = c[kk] - c[nc - kk];
        const T wki = c[kk] + c[nc - kk];
        const T xr = wki * a[j] - wkr * a[k];
        a[j] = wkr * a[j] + wki * a[k];
        a[k] = xr;
    }
    a[m] *= c[0];
}

// dir >= 0: C[k] = sum a[j] cos(pi (j + 1/2) k / n); dir < 0: C[k] = sum a[j] cos(pi j (k + 1/2) / n).
template <class T>
void ddct(int n, int dir, T* a, const int* ip, const T* w)
{
    const int nw = ip[0];
    const int nc = ip[1];
    const T* ct = w + nw;
    if (dir >= 0) {
        const T xr = a[n - 1];
        for (int j = n - 2; j >= 2; j -= 2) {
            a[j + 1] = a[j] - a[j - 1];
            a[j] += a[j - 1];
        }
        a[1] = a[0] - xr;
        a[0] += xr;
        if (n > 4) {
            rftbsub(n, a, nc, ct);
            cftbsub(n, a, ip, nw, w);
        } else if (n == 4) {
            cftbsub(n, a, ip, nw, w);
        }
        dctsub(n, a, nc, ct);
    } else {
        dctsub(n, a, nc, ct);
        if (n > 4) {
            cftfsub(n, a, ip, nw, w);
            rftfsub(n, a, nc, ct);
        } else if (n == 4) {
            cftfsub(n, a, ip, nw, w);
        }
        const T xr = a[0] - a[1];
        a[0] += a[1];
        for (int j = 2; j < n; j += 2) {
            a[j - 1] = a[j] - a[j + 1];
            a[j] += a[j + 1];
        }
        a[n - 1] = xr;
    }
}

template <class T, class Base>
class OUInfo : public FFTState<Base> {
public:
    struct Info {
        explicit Info(OUInfo* owner) : owner(owner) {}
        OUInfo* owner;
    };

    explicit OUInfo(int n) : FFTState<Base>(n), info(this)
    {
        const std::size_t indexCount = static_cast<std::size_t>(std::sqrt(static_cast<double>(n))) + 12;
        indexTable.reset(new int[indexCount]());
        // The twiddle levels for twice what a transform of n values reads (n/2 values), then
        // the n cosines; the last n/2 + 10 values stay unused.
        trigTable.reset(new T[2 * static_cast<std::size_t>(n) + 10]());
        makewt(n >> 1, indexTable.get(), trigTable.get());
        makect(n, indexTable.get(), trigTable.get() + (n >> 1));
    }

    Info* acquire()
    {
        this->releaseLock();
        return &info;
    }
    void release(Info*)
    {
        this->getLock();
        this->dec();
        this->releaseLock();
    }

    bool dct(T* a, T* b, int dir)
    {
        const int n = this->length;
        if (dir == 1) {
            if (b != a) std::memcpy(b, a, sizeof(T) * static_cast<std::size_t>(n));
            ddct(n, 1, b, indexTable.get(), trigTable.get());
            return true;
        }
        if (dir == -1) {
            const T scale = static_cast<T>(2.0 / static_cast<double>(static_cast<T>(n)));
            if (b != a) std::memcpy(a, b, sizeof(T) * static_cast<std::size_t>(n));
            a[0] = static_cast<T>(a[0] * 0.5);
            ddct(n, -1, a, indexTable.get(), trigTable.get());
            for (int j = 0; j < n; ++j) a[j] *= scale;
            return true;
        }
        return false;
    }

    Info info;
    std::unique_ptr<int[]> indexTable;
    std::unique_ptr<T[]> trigTable;
};

} // namespace libfft_implementation
