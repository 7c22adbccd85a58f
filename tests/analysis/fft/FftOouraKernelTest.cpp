// SPDX-License-Identifier: GPL-3.0-or-later
// The split-radix kernels inside the DCT, on their own: every branch of the dispatch against a
// direct DFT with the kernel e^{+} (forward) and e^{-} (backward), the twiddle levels, the
// bit reversal against a plain one, and the tables left as they were.

#include "analysis/fft/Fft.h"
#include "analysis/fft/OouraKernels.h"
#include "tests/analysis/fft/FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace TestFile_analysis_fft_FftOouraKernelTest {

namespace {

namespace impl = libfft_implementation;

template <class T>
struct Tables {
    explicit Tables(int nw) : nw(nw), ip(static_cast<std::size_t>(std::sqrt(2.0 * nw)) + 16, -1), w(nw + 2, T(-7))
    {
        impl::makewt(nw, ip.data(), w.data());
    }
    int nw;
    std::vector<int> ip;
    std::vector<T> w;
};

// sum_p z_p e^{sign 2 pi i p k / N} in long double.
std::vector<long double> directDft(const std::vector<double>& z, int points, int sign)
{
    std::vector<long double> out(2 * static_cast<std::size_t>(points));
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < points; ++k) {
        long double re = 0, im = 0;
        for (int p = 0; p < points; ++p) {
            const long long turn = (static_cast<long long>(p) * k) % points;
            const long double angle = sign * 2 * pi * static_cast<long double>(turn) / points;
            const long double c = std::cos(angle), s = std::sin(angle);
            re += z[2 * p] * c - z[2 * p + 1] * s;
            im += z[2 * p] * s + z[2 * p + 1] * c;
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return out;
}

// The direct sum for small lengths, FFTW beyond (e^+ through conjugation).
std::vector<long double> reference(const std::vector<double>& z, int points, int sign)
{
    if (points <= 256) return directDft(z, points, sign);
    std::vector<double> in = z;
    if (sign > 0)
        for (int p = 0; p < points; ++p) in[2 * p + 1] = -in[2 * p + 1];
    const auto y = FftTests::fftwComplexForward(in, points);
    std::vector<long double> out(y.begin(), y.end());
    if (sign > 0)
        for (int k = 0; k < points; ++k) out[2 * k + 1] = -out[2 * k + 1];
    return out;
}

template <class T>
void checkBranch(int n, int nw)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " n=" + std::to_string(n) + " nw=" +
                 std::to_string(nw));
    Tables<T> tables(nw);
    const auto indexBefore = tables.ip;
    const auto twiddlesBefore = tables.w;
    const int points = n / 2;
    const auto z = FftTests::signal(static_cast<std::size_t>(n), static_cast<std::uint32_t>(n + nw));
    double sumAbs = 0;
    for (double v : z) sumAbs += std::abs(v);
    const double stages = std::max(1.0, std::log2(static_cast<double>(points)));
    const double tol = 4 * stages * std::numeric_limits<T>::epsilon() * sumAbs;

    for (int sign : {1, -1}) {
        std::vector<T> a(z.begin(), z.end());
        if (sign > 0)
            impl::cftfsub(n, a.data(), tables.ip.data(), nw, tables.w.data());
        else
            impl::cftbsub(n, a.data(), tables.ip.data(), nw, tables.w.data());
        const auto want = reference(z, points, sign);
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(static_cast<double>(a[i]) - static_cast<double>(want[i])));
        EXPECT_LE(worst, tol) << (sign > 0 ? "forward" : "backward");
    }

    // Backward after forward multiplies every point by N.
    std::vector<T> a(z.begin(), z.end());
    impl::cftfsub(n, a.data(), tables.ip.data(), nw, tables.w.data());
    impl::cftbsub(n, a.data(), tables.ip.data(), nw, tables.w.data());
    double worst = 0;
    for (int i = 0; i < n; ++i) worst = std::max(worst, std::abs(static_cast<double>(a[i]) - points * z[i]));
    EXPECT_LE(worst, 2 * tol);

    EXPECT_EQ(tables.ip, indexBefore) << "the offsets are read only";
    EXPECT_EQ(tables.w, twiddlesBefore) << "the twiddles are read only";
}

// 4 .. 2048 values take the 2-point kernel, the 4-point kernel, the 8- and 16-point leaves, the
// schedule for 64 and 128, the leaves of 256 and 512 and the recursion with blocks of 256 and
// 512; larger lengths take the recursion deeper. Both the least twiddle count a transform needs
// (n/4) and the one the DCT gives it (n/2).
TEST(FftOouraKernels, EveryBranchMatchesTheDirectTransformBothWays)
{
    for (int n = 4; n <= 1 << 15; n *= 2)
        for (int nw : {n / 4, n / 2}) {
            if (nw < 1) continue;
            checkBranch<float>(n, nw);
            checkBranch<double>(n, nw);
        }
}

TEST(FftOouraKernels, ImpulsesGiveOnesAndTheRootsOfUnity)
{
    for (int n : {8, 16, 32, 64, 256, 2048}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        Tables<double> tables(n / 2);
        const int points = n / 2;
        std::vector<double> a(static_cast<std::size_t>(n), 0.0);
        a[0] = 1;
        impl::cftfsub(n, a.data(), tables.ip.data(), tables.nw, tables.w.data());
        for (int k = 0; k < points; ++k) {
            EXPECT_NEAR(a[2 * k], 1, 1e-14);
            EXPECT_NEAR(a[2 * k + 1], 0, 1e-14);
        }
        std::fill(a.begin(), a.end(), 0.0);
        a[2] = 1; // point 1
        impl::cftfsub(n, a.data(), tables.ip.data(), tables.nw, tables.w.data());
        for (int k = 0; k < points; ++k) {
            EXPECT_NEAR(a[2 * k], std::cos(2 * M_PI * k / points), 1e-14) << k;
            EXPECT_NEAR(a[2 * k + 1], std::sin(2 * M_PI * k / points), 1e-14) << k;
        }
    }
}

TEST(FftOouraKernels, TwiddleLevelsForThirtyTwo)
{
    Tables<double> t(32);
    const auto& w = t.w;
    const double c4 = std::cos(M_PI / 4);
    EXPECT_EQ(t.ip[0], 32);
    EXPECT_EQ(t.ip[1], 1);
    EXPECT_EQ(t.ip[2], 0);
    EXPECT_EQ(t.ip[3], 16);
    // Level 0, 16 entries, phi = pi/64.
    EXPECT_EQ(w[0], 1.0);
    EXPECT_NEAR(w[1], c4, 1e-16);
    EXPECT_NEAR(w[2], 0.5 / std::cos(M_PI / 32), 1e-16);
    EXPECT_NEAR(w[3], 0.5 / std::cos(3 * M_PI / 32), 1e-16);
    for (int j = 4; j < 16; j += 4) {
        const double phi = M_PI / 64;
        EXPECT_NEAR(w[j], std::cos(j * phi), 1e-16);
        EXPECT_NEAR(w[j + 1], std::sin(j * phi), 1e-16);
        EXPECT_NEAR(w[j + 2], std::cos(3 * j * phi), 1e-16);
        EXPECT_NEAR(w[j + 3], -std::sin(3 * j * phi), 1e-16);
    }
    // Level at 16, 8 entries, phi = pi/32.
    EXPECT_EQ(w[16], 1.0);
    EXPECT_NEAR(w[17], c4, 1e-16);
    EXPECT_NEAR(w[18], 0.5 / std::cos(M_PI / 16), 1e-15);
    EXPECT_NEAR(w[19], 0.5 / std::cos(3 * M_PI / 16), 1e-15);
    EXPECT_NEAR(w[20], std::cos(M_PI / 8), 1e-16);
    EXPECT_NEAR(w[21], std::sin(M_PI / 8), 1e-16);
    EXPECT_NEAR(w[22], std::cos(3 * M_PI / 8), 1e-16);
    EXPECT_NEAR(w[23], -std::sin(3 * M_PI / 8), 1e-16);
    // Level at 24, 4 entries; level at 28, 2 entries; 30 and 31 never written.
    EXPECT_EQ(w[24], 1.0);
    EXPECT_NEAR(w[25], c4, 1e-16);
    EXPECT_NEAR(w[26], std::cos(M_PI / 8), 1e-16);
    EXPECT_NEAR(w[27], std::sin(M_PI / 8), 1e-16);
    EXPECT_EQ(w[28], 1.0);
    EXPECT_NEAR(w[29], c4, 1e-16);
    EXPECT_EQ(w[30], -7.0);
    EXPECT_EQ(w[31], -7.0);

    // Small counts write only what they own.
    Tables<double> two(2);
    EXPECT_EQ(two.ip[0], 2);
    EXPECT_EQ(two.ip[1], 1);
    EXPECT_EQ(two.ip[2], -1) << "no offsets";
    EXPECT_EQ(two.w[0], -7.0);
    Tables<double> four(4);
    EXPECT_EQ(four.w[0], 1.0);
    EXPECT_NEAR(four.w[1], c4, 1e-16);
    EXPECT_EQ(four.w[2], -7.0);
    EXPECT_EQ(four.ip[2], -1) << "offsets only when the first level has more than 4 entries";
    Tables<double> eight(8);
    EXPECT_NEAR(eight.w[2], std::cos(M_PI / 8), 1e-16);
    EXPECT_NEAR(eight.w[3], std::sin(M_PI / 8), 1e-16);
    EXPECT_EQ(eight.w[4], 1.0);
    EXPECT_NEAR(eight.w[5], c4, 1e-16);
    EXPECT_EQ(eight.w[6], -7.0);
}

// Point p trades places with point r(p); the conjugating form also negates every imaginary
// part, including those of the points that stay.
TEST(FftOouraKernels, BitReversalMatchesThePlainPermutation)
{
    for (int n = 64; n <= 1 << 16; n *= 2) {
        SCOPED_TRACE("n=" + std::to_string(n));
        Tables<double> tables(n / 2);
        const int points = n / 2;
        const int bits = static_cast<int>(std::log2(points));
        std::vector<double> a(static_cast<std::size_t>(n)), b;
        for (int p = 0; p < points; ++p) {
            a[2 * p] = p;
            a[2 * p + 1] = p + 0.5;
        }
        b = a;
        impl::bitrv2(n, tables.ip.data(), a.data());
        impl::bitrv2conj(n, tables.ip.data(), b.data());
        int wrong = 0;
        for (int q = 0; q < points; ++q) {
            int r = 0;
            for (int bit = 0; bit < bits; ++bit) r |= ((q >> bit) & 1) << (bits - 1 - bit);
            wrong += a[2 * q] != r || a[2 * q + 1] != r + 0.5;
            wrong += b[2 * q] != r || b[2 * q + 1] != -(r + 0.5);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The cosine transform built on these kernels, at lengths taking each branch: an impulse at 0
// gives cos(pi k / 2n), a constant gives n c in coefficient 0 alone, and the inverse of the
// first unit coefficient is 1/n everywhere.
TEST(FftOouraKernels, CosineTransformOfImpulsesAndConstants)
{
    for (int n : {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 8192}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const std::size_t size = static_cast<std::size_t>(n);
        std::vector<double> impulse(size, 0.0), out(size);
        impulse[0] = 1;
        ASSERT_EQ(1, libfft::realdct(impulse.data(), out.data(), n, 1, nullptr));
        for (int k = 0; k < n; ++k) ASSERT_NEAR(out[k], std::cos(M_PI * k / (2.0 * n)), 1e-14) << k;

        std::vector<double> constant(size, 0.25);
        ASSERT_EQ(1, libfft::realdct(constant.data(), out.data(), n, 1, nullptr));
        EXPECT_NEAR(out[0], 0.25 * n, 1e-12);
        for (int k = 1; k < n; ++k) ASSERT_NEAR(out[k], 0, 1e-13) << k;

        std::vector<double> unit(size, 0.0), samples(size);
        unit[0] = 1;
        ASSERT_EQ(1, libfft::realdct(samples.data(), unit.data(), n, -1, nullptr));
        for (int j = 0; j < n; ++j) ASSERT_NEAR(samples[j], 1.0 / n, 1e-15) << j;
    }
}

} // namespace

} // namespace TestFile_analysis_fft_FftOouraKernelTest
