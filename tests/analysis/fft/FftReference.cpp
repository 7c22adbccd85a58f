// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/analysis/fft/FftReference.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace FftTests {

namespace {

// The FFTW planner is not thread-safe; the tests plan from one thread at a time.
std::mutex plannerMutex;

// Lays the n/2+1 complex bins out as n reals: slot 0 takes the real part of bin 0, and bins 1 to
// m-1 sit as pairs at 2k and 2k+1. Slot 1 would hold the zero imaginary part of bin 0, so it
// carries a part of bin m instead. The code needs n of at least 2.
std::vector<double> packHalfSpectrum(const std::vector<std::complex<double>>& half, int n)
{
    std::vector<double> out(static_cast<std::size_t>(n));
    const int m = n / 2;
    out[0] = half[0].real();
    for (int k = 1; k < m; ++k) {
        out[2 * k] = half[k].real();
        out[2 * k + 1] = half[k].imag();
    }
    // For even n bin m is the real Nyquist bin, so one slot is enough. For odd n it is an ordinary
    // complex bin: with n = 5 the result is Re0, Im2, Re1, Im1, Re2.
    if (n % 2 == 0) {
        out[1] = half[m].real();
    } else {
        out[1] = half[m].imag();
        out[n - 1] = half[m].real();
    }
    return out;
}

} // namespace

std::vector<double> signal(std::size_t count, std::uint32_t seed)
{
    std::vector<double> out(count);
    // Unsigned arithmetic wraps modulo 2^32, so a given seed yields the same sequence on every
    // platform.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& v : out) {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 0 to 2^24-1; dividing by 2^23 gives [0, 2) and the
        // subtraction shifts it to [-1, 1). Seed 0 starts with state 1015568748, which becomes
        // about -0.527.
        v = static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
    return out;
}

std::vector<double> fftwComplexForward(const std::vector<double>& x, int n)
{
    // FFTW takes a non-const input pointer, hence the copy of x.
    std::vector<double> in(x), out(2 * static_cast<std::size_t>(n));
    std::lock_guard lock(plannerMutex);
    // FFTW_ESTIMATE plans without touching the arrays, so the input can be filled beforehand; a
    // measuring plan would overwrite it.
    fftw_plan plan = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(in.data()),
                                      reinterpret_cast<fftw_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}

std::vector<float> fftwfComplexForward(const std::vector<float>& x, int n)
{
    std::vector<float> in(x), out(2 * static_cast<std::size_t>(n));
    // The single-precision planner shares the mutex of the double one.
    std::lock_guard lock(plannerMutex);
    fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(in.data()),
                                        reinterpret_cast<fftwf_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    return out;
}

std::vector<double> fftwRealForwardPacked(const std::vector<double>& x, int n)
{
    std::vector<double> in(x);
    std::vector<std::complex<double>> half(static_cast<std::size_t>(n / 2 + 1));
    {
        // The inner block releases the lock before the repacking, which needs no FFTW call.
        std::lock_guard lock(plannerMutex);
        fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(half.data()), FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
    }
    return packHalfSpectrum(half, n);
}

namespace {
std::vector<double> r2r(const std::vector<double>& x, int n, fftw_r2r_kind kind)
{
    std::vector<double> in(x), out(static_cast<std::size_t>(n));
    // Held until return, so destroying the plan is covered as well as creating it.
    std::lock_guard lock(plannerMutex);
    fftw_plan plan = fftw_plan_r2r_1d(n, in.data(), out.data(), kind, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}
} // namespace

std::vector<double> fftwRedft10(const std::vector<double>& x, int n)
{
    return r2r(x, n, FFTW_REDFT10);
}

std::vector<double> fftwRedft01(const std::vector<double>& x, int n)
{
    return r2r(x, n, FFTW_REDFT01);
}

std::vector<long double> directComplexForward(const std::vector<double>& x, int n)
{
    std::vector<long double> out(2 * static_cast<std::size_t>(n));
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> cosTable(static_cast<std::size_t>(n)), sinTable(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        // One turn is tabulated in n steps; the minus sign makes the transform a forward one.
        cosTable[r] = std::cos(-2 * pi * r / n);
        sinTable[r] = std::sin(-2 * pi * r / n);
    }
    for (int k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            // Reducing j*k in integers keeps the angle exact however large the product: for n = 8,
            // j = 5 and k = 7, 35 becomes entry 3. The product is formed in 64 bits because it can
            // exceed an int.
            const auto r = static_cast<std::size_t>((static_cast<long long>(j) * k) % n);
            const long double c = cosTable[r], s = sinTable[r];
            re += x[2 * j] * c - x[2 * j + 1] * s;
            im += x[2 * j] * s + x[2 * j + 1] * c;
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return out;
}

std::vector<long double> directRealForwardPacked(const std::vector<double>& x, int n)
{
    std::vector<double> complex(2 * static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) complex[2 * j] = x[j];
    const auto full = directComplexForward(complex, n);
    std::vector<long double> out(static_cast<std::size_t>(n));
    const int m = n / 2;
    out[0] = full[0];
    for (int k = 1; k < m; ++k) {
        out[2 * k] = full[2 * k];
        out[2 * k + 1] = full[2 * k + 1];
    }
    // Same slots as packHalfSpectrum, read from interleaved values, so bin m has its real part at
    // 2m and its imaginary part at 2m+1.
    if (n % 2 == 0) {
        out[1] = full[2 * m];
    } else {
        out[1] = full[2 * m + 1];
        out[n - 1] = full[2 * m];
    }
    return out;
}

std::vector<long double> directDct2(const std::vector<double>& x, int n)
{
    std::vector<long double> out(static_cast<std::size_t>(n));
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < n; ++k) {
        long double sum = 0;
        for (int j = 0; j < n; ++j) {
            // The cosine argument is pi*r/(2n), which repeats when r grows by 4n. For n = 4, j = 3
            // and k = 3, r is 21 mod 16 = 5, the same angle less one full turn.
            const long long r = (static_cast<long long>(2 * j + 1) * k) % (4LL * n);
            sum += x[j] * std::cos(pi * static_cast<long double>(r) / (2.0L * n));
        }
        out[k] = sum;
    }
    return out;
}

} // namespace FftTests
