// SPDX-License-Identifier: GPL-3.0-or-later
// Complex, real and cosine transforms against FFTW3 and a direct transform in long double,
// over one table of lengths that reaches every back end and every pass kind, in both
// precisions and through both faces.

#include "analysis/fft/Fft.h"
#include "tests/analysis/fft/FftReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace TestFile_analysis_fft_FftAccuracyTest {

namespace {

using namespace FftTests;

std::vector<int> lengthTable()
{
    std::vector<int> lengths;
    for (int n = 2; n <= 1 << 16; n *= 2) lengths.push_back(n);
    // Single passes, 2-4-3 chains, even group lengths, general passes (prime factors with one
    // and with several values per group), and the audio lengths.
    for (int n : {3, 5, 6, 12, 24, 96, 7, 11, 13, 49, 77, 1001, 15, 45, 1000, 4410, 44100, 1009, 2 * 3 * 17 * 19})
        lengths.push_back(n);
    return lengths;
}

constexpr int kDirectLimit = 5000; // the O(n^2) reference beyond this costs too much

// Error bound c log2(n) eps sum|x|: the growth of rounding error through log2(n) passes.
template <class T>
double bound(int n, double sumAbs)
{
    const double c = 4.0;
    return c * std::max(1.0, std::log2(static_cast<double>(n))) * std::numeric_limits<T>::epsilon() * sumAbs;
}

// The general real stage of an odd factor p builds its rotations by repeated multiplication,
// whose rounding grows with p: the bound of a real transform adds the largest such factor.
int largestGeneralFactor(int n)
{
    int largest = 0;
    for (int p = 7; p <= n; p += 2)
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    return largest;
}

template <class T>
double realBound(int n, double sumAbs)
{
    const double c = 4.0;
    const double growth = std::max(1.0, std::log2(static_cast<double>(n))) + largestGeneralFactor(n);
    return c * growth * std::numeric_limits<T>::epsilon() * sumAbs;
}

template <class T, class R>
double maxError(const std::vector<T>& got, const std::vector<R>& want)
{
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(got[i]) - static_cast<double>(want[i])));
    return worst;
}

double sumAbs(const std::vector<double>& x)
{
    double s = 0;
    for (double v : x) s += std::abs(v);
    return s;
}

template <class T>
std::vector<T> as(const std::vector<double>& x)
{
    return std::vector<T>(x.begin(), x.end());
}

template <class T>
void checkComplex(int n, const std::vector<double>& x, const std::vector<double>& fftw,
                  const std::vector<long double>* direct)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " complex n=" + std::to_string(n));
    const double tol = bound<T>(n, sumAbs(x));
    std::vector<T> in = as<T>(x), out(in.size());
    ASSERT_EQ(1, libfft::complexfft(in.data(), out.data(), n, 1, nullptr));
    EXPECT_EQ(in, as<T>(x)) << "an out-of-place transform leaves its input alone";
    EXPECT_LE(maxError(out, fftw), tol);
    if (direct) { EXPECT_LE(maxError(out, *direct), tol); }

    // In place gives the same bits.
    std::vector<T> inPlace = as<T>(x);
    ASSERT_EQ(1, libfft::complexfft(inPlace.data(), inPlace.data(), n, 1, nullptr));
    EXPECT_EQ(inPlace, out);

    // Inverse: 1/n scaling brings the input back.
    std::vector<T> back(in.size());
    ASSERT_EQ(1, libfft::complexfft(back.data(), out.data(), n, -1, nullptr));
    EXPECT_LE(maxError(back, x), tol / n * 4 + 4 * std::numeric_limits<T>::epsilon());
}

template <class T>
void checkReal(int n, const std::vector<double>& x, const std::vector<double>& fftw,
               const std::vector<long double>* direct)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " real n=" + std::to_string(n));
    const double tol = realBound<T>(n, sumAbs(x));
    std::vector<T> in = as<T>(x), out(in.size());
    ASSERT_EQ(1, libfft::realfft(in.data(), out.data(), n, 1, nullptr));
    EXPECT_EQ(in, as<T>(x));
    EXPECT_LE(maxError(out, fftw), tol);
    if (direct) { EXPECT_LE(maxError(out, *direct), tol); }

    std::vector<T> inPlace = as<T>(x);
    ASSERT_EQ(1, libfft::realfft(inPlace.data(), inPlace.data(), n, 1, nullptr));
    EXPECT_EQ(inPlace, out);

    std::vector<T> back(in.size());
    const std::vector<T> spectrum = out;
    ASSERT_EQ(1, libfft::realfft(back.data(), out.data(), n, -1, nullptr));
    EXPECT_EQ(out, spectrum) << "an out-of-place inverse leaves the spectrum alone";
    // The backward general stage works on the spectrum, whose sum grows as n^1.5.
    double spectrumSum = 0;
    for (T v : spectrum) spectrumSum += std::abs(static_cast<double>(v));
    const double backTol = largestGeneralFactor(n) > 0 ? 2 * realBound<T>(n, spectrumSum / n) : tol / n * 4;
    EXPECT_LE(maxError(back, x), backTol + 4 * std::numeric_limits<T>::epsilon());
}

TEST(FftAccuracy, ComplexAndRealTransformsMatchFftwAndTheDirectTransform)
{
    for (int n : lengthTable()) {
        const auto complexIn = signal(2 * static_cast<std::size_t>(n), static_cast<std::uint32_t>(n));
        const auto realIn = signal(static_cast<std::size_t>(n), static_cast<std::uint32_t>(n) + 7);
        const auto fftwComplex = fftwComplexForward(complexIn, n);
        const auto fftwReal = fftwRealForwardPacked(realIn, n);
        std::vector<long double> directComplex, directReal;
        if (n <= kDirectLimit) {
            directComplex = directComplexForward(complexIn, n);
            directReal = directRealForwardPacked(realIn, n);
        }
        const auto* dc = n <= kDirectLimit ? &directComplex : nullptr;
        const auto* dr = n <= kDirectLimit ? &directReal : nullptr;
        checkComplex<float>(n, complexIn, fftwComplex, dc);
        checkComplex<double>(n, complexIn, fftwComplex, dc);
        checkReal<float>(n, realIn, fftwReal, dr);
        checkReal<double>(n, realIn, fftwReal, dr);
    }
}

// DCT-II = REDFT10 / 2 and our inverse = REDFT01 / n, both checked on this FFTW.
TEST(FftAccuracy, CosineTransformMatchesFftwRedft)
{
    for (int n = 2; n <= 1 << 20; n *= 2) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto x = signal(static_cast<std::size_t>(n), static_cast<std::uint32_t>(n) + 3);
        auto want = fftwRedft10(x, n);
        for (auto& v : want) v /= 2;
        auto inverseWant = fftwRedft01(x, n);
        for (auto& v : inverseWant) v /= n;
        const double s = sumAbs(x);

        std::vector<double> d = x, c(x.size());
        ASSERT_EQ(1, libfft::realdct(d.data(), c.data(), n, 1, nullptr));
        EXPECT_LE(maxError(c, want), bound<double>(n, s));
        if (n <= 1024) { EXPECT_LE(maxError(c, directDct2(x, n)), bound<double>(n, s)); }
        std::vector<double> back(x.size());
        ASSERT_EQ(1, libfft::realdct(back.data(), c.data(), n, -1, nullptr));
        EXPECT_LE(maxError(back, x), bound<double>(n, s) / n * 4 + 1e-15);
        // The inverse of a coefficient vector x itself is REDFT01(x) / n.
        std::vector<double> coeffs = x, samples(x.size());
        ASSERT_EQ(1, libfft::realdct(samples.data(), coeffs.data(), n, -1, nullptr));
        EXPECT_LE(maxError(samples, inverseWant), bound<double>(n, s) / n * 4 + 1e-15);

        std::vector<float> f(x.begin(), x.end()), fc(x.size());
        ASSERT_EQ(1, lf_realdct_f(f.data(), fc.data(), n, 1));
        EXPECT_LE(maxError(fc, want), bound<float>(n, s));
        std::vector<float> inPlace(x.begin(), x.end());
        ASSERT_EQ(1, lf_realdct_f(inPlace.data(), inPlace.data(), n, 1));
        EXPECT_EQ(inPlace, fc);
    }
}

TEST(FftAccuracy, SmallCasesHaveTheirExactValues)
{
    // Real forward of length 8, packed: impulse, constant, alternating sequence.
    struct Case {
        const char* what;
        std::vector<double> in;
        std::vector<double> out;
    };
    const double h = std::sqrt(0.5);
    const std::vector<Case> cases = {
        {"impulse at 0", {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
        {"eight ones", {1, 1, 1, 1, 1, 1, 1, 1}, {8, 0, 0, 0, 0, 0, 0, 0}},
        {"alternating", {1, -1, 1, -1, 1, -1, 1, -1}, {0, 8, 0, 0, 0, 0, 0, 0}},
        {"impulse at 1", {0, 1, 0, 0, 0, 0, 0, 0}, {1, -1, h, -h, 0, -1, -h, -h}},
    };
    for (const auto& c : cases) {
        std::vector<double> out(8);
        ASSERT_EQ(1, lf_realfft_d(const_cast<double*>(c.in.data()), out.data(), 8, 1));
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-15) << c.what << " [" << i << "]";
    }
    // Complex length 4 of e^(+2 pi i j/4): 4 in bin 1.
    std::vector<double> z = {1, 0, 0, 1, -1, 0, 0, -1}, spectrum(8);
    ASSERT_EQ(1, lf_complexfft_d(z.data(), spectrum.data(), 4, 1));
    const std::vector<double> want = {0, 0, 4, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(spectrum[i], want[i], 1e-15) << i;
    // DCT of length 2: (a0 + a1, (a0 - a1) cos(pi/4)).
    std::vector<double> a = {3, 1}, b(2);
    ASSERT_EQ(1, lf_realdct_d(a.data(), b.data(), 2, 1));
    EXPECT_NEAR(b[0], 4, 1e-15);
    EXPECT_NEAR(b[1], 2 * h, 1e-15);
}

// The detector's call: Hann(1024) and the single-precision real transform of a sine that
// sits on bin 100 peak at bin 100 with half the window's sum times half the amplitude.
TEST(FftAccuracy, HannWindowedSinePeaksInItsBin)
{
    constexpr int n = 1024;
    auto* window = static_cast<float*>(lf_malloc_aligned(n * 4));
    auto* frame = static_cast<float*>(lf_malloc_aligned(n * 4));
    auto* spectrum = static_cast<float*>(lf_malloc_aligned(n * 4));
    ASSERT_EQ(1, lf_window_f(lf_hann, n, window, 0, nullptr, nullptr, nullptr, nullptr));
    double windowSum = 0;
    for (int i = 0; i < n; ++i) {
        frame[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 100 * i / n));
        windowSum += window[i];
    }
    lf_applyWindow_f(frame, window, n);
    ASSERT_EQ(1, lf_realfft_f(frame, spectrum, n, 1));
    int peak = 0;
    double peakMagnitude = 0;
    for (int k = 1; k < n / 2; ++k) {
        const double m = std::hypot(spectrum[2 * k], spectrum[2 * k + 1]);
        if (m > peakMagnitude) {
            peakMagnitude = m;
            peak = k;
        }
    }
    EXPECT_EQ(peak, 100);
    EXPECT_NEAR(peakMagnitude, 0.5 * windowSum / 2, 0.01 * windowSum);
    lf_free_aligned(window);
    lf_free_aligned(frame);
    lf_free_aligned(spectrum);
}

// Both faces, the std::complex overloads and the three list modes run the same code: the
// same bits.
TEST(FftAccuracy, FacesOverloadsAndListModesGiveIdenticalBits)
{
    fft_list_s* list = lf_create_fft_list(0, 4096);
    lf_extend_fft_list_d(list, 1000);
    fft_list_s* cache = lf_create_cache();
    for (int n : {8, 1024, 4096, 1000, 12}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        if (n == 12) lf_extend_fft_list_d(list, 12);
        const auto x = signal(2 * static_cast<std::size_t>(n), 99);
        std::vector<double> viaLf(x.size()), viaNull(x.size()), viaList(x.size()), viaCache(x.size());
        std::vector<std::complex<double>> zIn(static_cast<std::size_t>(n)), zOut(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) zIn[j] = {x[2 * j], x[2 * j + 1]};
        std::vector<double> in = x;
        ASSERT_EQ(1, lf_complexfft_d(in.data(), viaLf.data(), n, 1));
        ASSERT_EQ(1, libfft::complexfft(in.data(), viaNull.data(), n, 1, nullptr));
        ASSERT_EQ(1, libfft::complexfft(in.data(), viaList.data(), n, 1, list));
        ASSERT_EQ(1, libfft::complexfft(in.data(), viaCache.data(), n, 1, cache));
        ASSERT_EQ(1, libfft::complexfft(zIn.data(), zOut.data(), n, 1, nullptr));
        EXPECT_EQ(viaLf, viaNull);
        EXPECT_EQ(viaLf, viaList);
        EXPECT_EQ(viaLf, viaCache);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(zOut[k].real(), viaLf[2 * k]);
            EXPECT_EQ(zOut[k].imag(), viaLf[2 * k + 1]);
        }
        std::vector<double> realLf(static_cast<std::size_t>(n)), realList(static_cast<std::size_t>(n));
        ASSERT_EQ(1, lf_realfft_d(in.data(), realLf.data(), n, 1));
        ASSERT_EQ(1, libfft::realfft(in.data(), realList.data(), n, 1, list));
        EXPECT_EQ(realLf, realList);
    }
    lf_free_cache(cache);
    lf_free_fft_list(list);
}

} // namespace

}  // namespace TestFile_analysis_fft_FftAccuracyTest
