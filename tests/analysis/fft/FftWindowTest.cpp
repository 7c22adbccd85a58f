// SPDX-License-Identifier: GPL-3.0-or-later
// The eighteen window kinds against their closed forms, the auxiliary windows against
// central differences of the continuous window, Izero against the standard library, and the
// refusals that leave every buffer untouched.

#include "analysis/fft/Fft.h"
#include "analysis/fft/FftWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace TestFile_analysis_fft_FftWindowTest {

namespace {

// Checks the window generators in double and float against formulas evaluated here, then against
// fixed values, partial output buffers and rejected arguments. The coefficient table feeds a
// function of continuous time, and the first test samples that function for the window and
// differentiates it numerically for the derivatives. Output goes into a set of five arrays filled
// beforehand with a marker value, so a missing or unwanted write shows up. The remaining tests
// cover the Bessel series behind the Kaiser window, aligned allocation and the version strings.
// The tests share constant tables only and can run in any order.
struct Coefficients {
    // The signs are stored with the coefficients, so the terms are simply added. At t = 0 every
    // cosine is 1 and the window equals the plain sum: kind 3 starts at 0.54 - 0.46 = 0.08.
    double a0, a1, a2, a3;
};

// The cosine-sum kinds and their coefficients, written out independently of the library.
const std::vector<std::pair<int, Coefficients>> kCosineSums = {
    {0, {1, 0, 0, 0}},
    {2, {0.5, -0.5, 0, 0}},
    {3, {0.54, -0.46, 0, 0}},
    {6, {0.42, -0.5, 0.08, 0}},
    {7, {0.42659, -0.49656, 0.07685, 0}},
    {8, {0.375, -0.5, 0.125, 0}},
    {9, {0.42323, -0.49755, 0.07922, 0}},
    {10, {0.44959, -0.49364, 0.05677, 0}},
    {11, {0.35875, -0.48829, 0.14128, -0.01168}},
    {12, {0.40217, -0.49703, 0.09392, -0.00183}},
    {13, {0.40897, -0.5, 0.09103, 0}},
    {14, {0.375, -0.5, 0.125, 0}},
    {15, {0.3635819, -0.4891775, 0.1365995, -0.0106411}},
    {16, {0.338946, -0.481973, 0.161054, -0.018027}},
    {17, {0.3125, -0.46875, 0.1875, -0.03125}},
};

// Odd lengths have a sample exactly on the centre and even ones do not; at length 2 both samples
// are ends.
const std::vector<int> kLengths = {2, 5, 8, 9, 1024};

// The continuous window as a function of the sample index t, for derivative checks.
std::function<double(double)> continuous(int kind, int n, double param)
{
    // The period is n-1, not n, so the last sample completes the turn and mirrors the first. With
    // n = 9 the centre is t = 4, where kind 2 gives 0.5 + 0.5 = 1.
    const double n1 = n - 1;
    const double c = n1 / 2;
    // The table is searched first; the two kinds that need a parameter are not in it and fall
    // through to the branches below.
    for (const auto& [k, a] : kCosineSums)
        if (k == kind)
            return [a, n1](double t) {
                // The coefficients and n1 are captured by value, since the returned function is
                // called after this scope has ended.
                return a.a0 + a.a1 * std::cos(2 * M_PI * t / n1) + a.a2 * std::cos(4 * M_PI * t / n1)
                       + a.a3 * std::cos(6 * M_PI * t / n1);
            };
    if (kind == lf_gaussian) {
        // The width comes from n while the centre comes from n-1: length 10 with parameter 2.5 has
        // sigma 4 and centre 4.5.
        const double sigma = n / param;
        return [c, sigma](double t) { return std::exp(-(t - c) * (t - c) / (2 * sigma * sigma)); };
    }
    if (kind == lf_kaiser) {
        return [c, param](double t) {
            // r runs from -1 at the first sample to 1 at the last. Clamping 1 - r*r at zero keeps
            // the square root real at the ends and just outside them.
            const double r = (t - c) / c;
            return std::cyl_bessel_i(0.0, param * std::sqrt(std::max(0.0, 1 - r * r))) / std::cyl_bessel_i(0.0, param);
        };
    }
    // An empty function for a kind with no formula here; calling it would throw
    // std::bad_function_call.
    return {};
}

// One array for every output of a window call. The fill value makes entries that were never
// written recognisable, which the refusal test relies on.
struct Buffers {
    explicit Buffers(int n, double fill = 12345.0)
        : w(n, fill), tw(n, fill), d1(n, fill), twd(n, fill), d2(n, fill)
    {
    }
    // In the order of the output arguments: the window, the window times (t - c), the first
    // derivative, that derivative times (t - c), and the second derivative. Here c is the centre
    // (n-1)/2.
    std::vector<double> w, tw, d1, twd, d2;
};

TEST(FftWindow, CosineSumsGaussianAndKaiserMatchTheirClosedFormsAndDerivatives)
{
    std::vector<std::pair<int, double>> kinds;
    // The cosine sums take no parameter, so 0 is passed along for them.
    for (const auto& [k, a] : kCosineSums) kinds.push_back({k, 0.0});
    kinds.push_back({lf_gaussian, 2.5});
    kinds.push_back({lf_kaiser, 8.0});
    for (const auto& [kind, param] : kinds) {
        for (int n : kLengths) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " n=" + std::to_string(n));
            Buffers b(n);
            // An accepted call returns 1. ASSERT stops the whole test here, because the
            // comparisons below would only be reading fill values.
            ASSERT_EQ(1, lf_window_d(static_cast<lf_WindowType>(kind), n, b.w.data(), param, b.tw.data(), b.d1.data(),
                                     b.twd.data(), b.d2.data()));
            std::vector<float> wf(n);
            // The float generator is asked for the window alone, with null for the four auxiliary
            // outputs.
            ASSERT_EQ(1, lf_window_f(static_cast<lf_WindowType>(kind), n, wf.data(), static_cast<float>(param), nullptr,
                                     nullptr, nullptr, nullptr));
            const auto f = continuous(kind, n, param);
            const double c = (n - 1) / 2.0;
            // The central differences use this step. The second one divides by h*h = 1e-8, which
            // magnifies the rounding of f far more than the division by 2h does, so its tolerance
            // is much wider.
            const double h = 1e-4;
            for (int i = 0; i < n; ++i) {
                const double t = i;
                EXPECT_NEAR(b.w[i], f(t), 1e-12) << i;
                EXPECT_NEAR(wf[i], f(t), 2e-6) << i;
                EXPECT_NEAR(b.w[i], b.w[n - 1 - i], 1e-15) << "symmetric at " << i;
                // Time is measured from the centre: for n = 5 the weights are -2, -1, 0, 1, 2.
                EXPECT_NEAR(b.tw[i], (t - c) * b.w[i], 1e-12) << i;
                // Kaiser's ends are limits of its interior formulas; check them separately.
                if (kind == lf_kaiser && (i == 0 || i == n - 1)) continue;
                // Short windows are steep per sample, so the tolerance grows with the derivative
                // once that exceeds 1 and stays absolute below it.
                const double scale = std::max(1.0, std::abs(b.d1[i]));
                const double fd1 = (f(t + h) - f(t - h)) / (2 * h);
                const double fd2 = (f(t + h) - 2 * f(t) + f(t - h)) / (h * h);
                EXPECT_NEAR(b.d1[i], fd1, 1e-6 * scale) << "first derivative at " << i;
                EXPECT_NEAR(b.twd[i], (t - c) * b.d1[i], 1e-9 * std::max(1.0, std::abs(b.twd[i]))) << i;
                EXPECT_NEAR(b.d2[i], fd2, 2e-3 * std::max(1.0, std::abs(b.d2[i]))) << "second derivative at " << i;
            }
        }
    }
}

TEST(FftWindow, EdgeValuesOfTheDefinition)
{
    // Nine entries serve the calls of length 8, 9 and 5 below; a shorter call is judged on its own
    // leading entries.
    std::vector<double> w(9);
    ASSERT_EQ(1, lf_window_d(lf_hann, 8, w.data(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[7], 0.0);
    // With length 8 the peak lies at 3.5, between two samples, so the largest values, at 3 and 4,
    // reach only about 0.95.
    for (int i = 0; i < 8; ++i) EXPECT_LT(w[i], 1.0);
    ASSERT_EQ(1, lf_window_d(lf_hann, 9, w.data(), 0, nullptr, nullptr, nullptr, nullptr));
    // Length 9 puts sample 4 on the peak.
    EXPECT_NEAR(w[4], 1.0, 1e-15);
    ASSERT_EQ(1, lf_window_d(lf_hamming, 5, w.data(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(w[0], 0.08, 1e-15);
    EXPECT_NEAR(w[2], 1.0, 1e-15);

    // Triangle of length 5, with the middle derivative written last (negated zero).
    Buffers t(5);
    ASSERT_EQ(1, lf_window_d(lf_triangular, 5, t.w.data(), 0, t.tw.data(), t.d1.data(), t.twd.data(), t.d2.data()));
    // The centre is 2 and the slope is 1/2 per sample, so the values climb 0, 0.5, 1 and fall
    // back.
    EXPECT_EQ(t.w, (std::vector<double>{0, 0.5, 1, 0.5, 0}));
    // Comparing doubles treats -0.0 and 0.0 as equal, so the sign of the middle zero does not
    // matter.
    EXPECT_EQ(t.d1, (std::vector<double>{0.5, 0.5, 0, -0.5, -0.5}));
    EXPECT_EQ(t.d2, (std::vector<double>(5, 0.0)));

    // Rectangle: ones, zero derivatives, time weighting i - c.
    Buffers r(4);
    ASSERT_EQ(1, lf_window_d(lf_rectangular, 4, r.w.data(), 0, r.tw.data(), r.d1.data(), r.twd.data(), r.d2.data()));
    EXPECT_EQ(r.w, (std::vector<double>(4, 1.0)));
    // The centre of four samples is 1.5, which gives the half-integer weights.
    EXPECT_EQ(r.tw, (std::vector<double>{-1.5, -0.5, 0.5, 1.5}));
    for (double v : r.d1) EXPECT_EQ(v, 0.0);

    // Kinds 8 and 14 share their coefficients.
    std::vector<double> a(33), b(33);
    lf_window_d(lf_hann_squared, 33, a.data(), 0, nullptr, nullptr, nullptr, nullptr);
    lf_window_d(lf_nuttall_3_c3, 33, b.data(), 0, nullptr, nullptr, nullptr, nullptr);
    // Equal coefficients go through the same arithmetic, so the match is exact rather than within
    // a tolerance.
    EXPECT_EQ(a, b);

    // Kaiser: beta 0 is all ones; the ends are 1/I0(beta) and beta^2/(2 c I0(beta)).
    Buffers k0(6);
    ASSERT_EQ(1, lf_window_d(lf_kaiser, 6, k0.w.data(), 0, nullptr, nullptr, nullptr, nullptr));
    // With beta 0 the Bessel argument is 0 at every sample and I0(0) is 1, so the ratio is exactly
    // 1.
    for (double v : k0.w) EXPECT_EQ(v, 1.0);
    Buffers k(11);
    const double beta = 6;
    ASSERT_EQ(1, lf_window_d(lf_kaiser, 11, k.w.data(), beta, k.tw.data(), k.d1.data(), k.twd.data(), k.d2.data()));
    const double i0 = std::cyl_bessel_i(0.0, beta);
    EXPECT_NEAR(k.w[0], 1 / i0, 1e-15);
    // At an end the root s tends to 0 and I1(beta*s)/s tends to beta/2, which leaves this finite
    // limit. For length 11 c is 5, so beta 6 gives 36 / (10*I0(6)), about 0.0535, rising at the
    // left end and falling at the right.
    EXPECT_NEAR(k.d1[0], beta * beta / (2 * 5 * i0), 1e-14);
    EXPECT_NEAR(k.d1[10], -beta * beta / (2 * 5 * i0), 1e-14);
    EXPECT_NEAR(k.tw[0], -5 / i0, 1e-14);
}

// An odd-length Gaussian is centred on its middle sample: the peak is exactly 1 there and
// the window is symmetric.
TEST(FftWindow, OddGaussianIsCentredOnItsMiddleSample)
{
    for (int n : {5, 9, 101}) {
        std::vector<double> w(n);
        ASSERT_EQ(1, lf_window_d(lf_gaussian, n, w.data(), 3.0, nullptr, nullptr, nullptr, nullptr));
        // The exponent is zero at the centre, and exp(0) is exactly 1, so no tolerance is needed.
        EXPECT_EQ(w[n / 2], 1.0) << n;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], w[n - 1 - i], 1e-15) << n << " at " << i;
    }
    // Even length 10, parameter 2.5: sigma 4, the peak between samples 4 and 5.
    std::vector<double> w(10);
    ASSERT_EQ(1, lf_window_d(lf_gaussian, 10, w.data(), 2.5, nullptr, nullptr, nullptr, nullptr));
    // The centre is 4.5, so sample 4 is 0.5 away: 0.25 over 2*16 = 32.
    EXPECT_NEAR(w[4], std::exp(-0.25 / 32), 1e-15);
    // Offsets of -0.5 and 0.5 have the same square, hence exact equality.
    EXPECT_EQ(w[4], w[5]);
}

// Kaiser with only some auxiliary buffers: the others stay null and nothing is written
// through them; the given ones get their end values.
TEST(FftWindow, KaiserWritesOnlyTheBuffersItIsGiven)
{
    const double beta = 5;
    const int n = 9;
    // The reference run has every output present; the partial runs must reproduce it exactly.
    Buffers all(n);
    ASSERT_EQ(1, lf_window_d(lf_kaiser, n, all.w.data(), beta, all.tw.data(), all.d1.data(), all.twd.data(),
                             all.d2.data()));
    struct Case {
        bool tw, d1, twd, d2;
    };
    // Each auxiliary output is requested alone, and the last case requests none of them.
    for (const Case c : {Case{false, false, true, false}, Case{false, false, false, true}, Case{true, false, false, false},
                         Case{false, true, false, false}, Case{false, false, false, false}}) {
        Buffers some(n);
        ASSERT_EQ(1, lf_window_d(lf_kaiser, n, some.w.data(), beta, c.tw ? some.tw.data() : nullptr,
                                 c.d1 ? some.d1.data() : nullptr, c.twd ? some.twd.data() : nullptr,
                                 c.d2 ? some.d2.data() : nullptr));
        EXPECT_EQ(some.w, all.w);
        // The braces keep the macro, which expands to an if/else of its own, from pairing with the
        // outer if.
        if (c.tw) { EXPECT_EQ(some.tw, all.tw); }
        if (c.d1) { EXPECT_EQ(some.d1, all.d1); }
        if (c.twd) { EXPECT_EQ(some.twd, all.twd); }
        if (c.d2) { EXPECT_EQ(some.d2, all.d2); }
    }
}

TEST(FftWindow, RefusalsLeaveEveryBufferUntouched)
{
    // The cases cover kinds outside the range, a zero Gaussian parameter, lengths below 2, and a
    // beta of 1000, whose I0 is far beyond the largest double of about 1.8e308.
    struct Case {
        const char* what;
        int kind;
        int n;
        double param;
    };
    const std::vector<Case> cases = {
        {"kind 18", 18, 8, 0},
        {"kind -1", -1, 8, 0},
        {"Gaussian parameter 0", lf_gaussian, 8, 0},
        {"length 1", lf_hann, 1, 0},
        {"length 0", lf_hann, 0, 0},
        {"length -3", lf_kaiser, -3, 4},
        {"Kaiser beta whose I0 overflows", lf_kaiser, 8, 1000},
    };
    for (const auto& c : cases) {
        // Eight entries are enough whatever length a case names, since a refused call must write
        // nothing.
        Buffers b(8);
        // A copy taken before the call, against which all five arrays are compared afterwards.
        const Buffers before = b;
        EXPECT_EQ(0, lf_window_d(static_cast<lf_WindowType>(c.kind), c.n, b.w.data(), c.param, b.tw.data(),
                                 b.d1.data(), b.twd.data(), b.d2.data()))
            << c.what;
        EXPECT_EQ(b.w, before.w) << c.what;
        EXPECT_EQ(b.tw, before.tw) << c.what;
        EXPECT_EQ(b.d1, before.d1) << c.what;
        EXPECT_EQ(b.twd, before.twd) << c.what;
        EXPECT_EQ(b.d2, before.d2) << c.what;
    }
    // The float generator's I0 overflows much sooner; its series must still end.
    for (float beta : {100.0f, 150.0f, 200.0f}) {
        // Float ends near 3.4e38 and I0(100) is already about 1e42, so all three betas must be
        // refused.
        std::vector<float> w(8, 7.0f);
        EXPECT_EQ(0, lf_window_f(lf_kaiser, 8, w.data(), beta, nullptr, nullptr, nullptr, nullptr)) << beta;
        EXPECT_EQ(w, std::vector<float>(8, 7.0f));
    }
    // The window is all zeros, so any sample it was multiplied into would become 0; a count of 0
    // must leave 1, 2, 3 as they are.
    std::vector<double> samples = {1, 2, 3}, window = {0, 0, 0};
    lf_applyWindow_d(samples.data(), window.data(), 0);
    EXPECT_EQ(samples, (std::vector<double>{1, 2, 3}));
}

TEST(FftWindow, IzeroMatchesTheStandardBesselFunctions)
{
    for (double x : {0.0, 1e-3, 0.5, 1.0, 2.5, 8.0, 20.0, 50.0, 300.0}) {
        // Izero has one form that yields I0 alone and one that yields I0 and I1 together; both are
        // compared with the same library values.
        double i0 = 0, j0 = 0, j1 = 0;
        libfft_window::Izero(x, i0);
        libfft_window::Izero(x, j0, j1);
        const double want0 = std::cyl_bessel_i(0.0, x);
        const double want1 = std::cyl_bessel_i(1.0, x);
        // I0 grows from 1 to astronomically large values over these arguments, so the tolerance is
        // relative.
        EXPECT_NEAR(i0, want0, 1e-14 * want0) << x;
        EXPECT_NEAR(j0, want0, 1e-14 * want0) << x;
        // I1(0) is 0, where a purely relative tolerance would shrink to nothing, so it is never
        // smaller than that for a value of 1.
        EXPECT_NEAR(j1, want1, 1e-14 * std::max(1.0, want1)) << x;
        float f0 = 0, g0 = 0, g1 = 0;
        // Larger arguments approach or pass the float range; of the list, only 300 is left out
        // here.
        if (x < 80) {
            libfft_window::Izero(static_cast<float>(x), f0);
            libfft_window::Izero(static_cast<float>(x), g0, g1);
            EXPECT_NEAR(f0, want0, 1e-5 * want0) << x;
            EXPECT_NEAR(g1, want1, 1e-5 * std::max(1.0, want1)) << x;
        }
    }
    // i1 starts at 5, so reading back 0 proves that the call wrote it.
    double i0 = 0, i1 = 5;
    libfft_window::Izero(0.0, i0, i1);
    EXPECT_EQ(i0, 1.0);
    EXPECT_EQ(i1, 0.0);
    // Beyond the double range the series still ends, with an infinite result.
    double big = 0;
    // I0(2000) is too large for a double, so the sum has to become infinite and the loop must
    // still finish.
    libfft_window::Izero(2000.0, big);
    EXPECT_TRUE(std::isinf(big));
}

TEST(FftWindow, AlignedBuffersAndIdentification)
{
    void* block = lf_malloc_aligned(4096);
    ASSERT_NE(block, nullptr);
    // The address itself must be a multiple of 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    lf_free_aligned(block);
    // Negative sizes give null in both the C function and the C++ one, and freeing null is
    // accepted.
    EXPECT_EQ(lf_malloc_aligned(-1), nullptr);
    EXPECT_EQ(libfft::malloc_aligned(-4096), nullptr);
    lf_free_aligned(nullptr);
    // The strings are compared character by character, so the space after the last dollar sign
    // counts; the two below have none.
    EXPECT_STREQ(fft_version(), "$libfft: undefined $ ");
    EXPECT_STREQ(libfft_implementation::fft_version_mode(), "$libfft: internal $");
    EXPECT_STREQ(libfft_implementation::fft_version_accelerate(), "$libfft: accelerate $");
}

} // namespace

}  // namespace TestFile_analysis_fft_FftWindowTest
