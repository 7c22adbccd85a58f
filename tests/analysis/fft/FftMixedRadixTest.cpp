// SPDX-License-Identifier: GPL-3.0-or-later
// The mixed-radix back end: the documented small real results, one complex pass per radix,
// the real stage drivers alone (forward then backward gives n times the input), and buffers
// guarded on both sides so that a transform writing outside its n values shows.

#include "analysis/fft/Fft.h"
#include "analysis/fft/NetLibInfo.h"
#include "tests/analysis/fft/FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace TestFile_analysis_fft_FftMixedRadixTest {

namespace {

namespace netlib = libfft_implementation::netlib;

TEST(FftMixedRadix, SmallLengthsGiveTheirExactSpectra)
{
    struct Case {
        const char* what;
        std::vector<double> in;
        std::vector<double> out; // packed: R0, last, then the pairs
    };
    const double s3 = std::sqrt(3.0) / 2;
    std::vector<double> cosine12(12);
    for (int j = 0; j < 12; ++j) cosine12[j] = std::cos(2 * M_PI * j / 12);
    const std::vector<Case> cases = {
        {"n=6, ones", {1, 1, 1, 1, 1, 1}, {6, 0, 0, 0, 0, 0}},
        // Odd n: R0, I1, R1 (the last value moves to index 1).
        {"n=3, (1, 2, 4)", {1, 2, 4}, {7, 2 * s3, -2.0}},
        {"n=12, cos(2 pi j/12)", cosine12, {0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"n=5, impulse at 0", {1, 0, 0, 0, 0}, {1, 0, 1, 0, 1}},
        {"n=10, alternating", {1, -1, 1, -1, 1, -1, 1, -1, 1, -1}, {0, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.in.size());
        std::vector<double> in = c.in, out(c.in.size());
        ASSERT_EQ(1, libfft::realfft(in.data(), out.data(), n, 1, nullptr));
        for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-13) << "[" << i << "]";
        std::vector<double> back(c.in.size());
        ASSERT_EQ(1, libfft::realfft(back.data(), out.data(), n, -1, nullptr));
        for (int i = 0; i < n; ++i) EXPECT_NEAR(back[i], c.in[i], 1e-14) << "back [" << i << "]";
    }
}

// The drivers neither scale nor reorder: backward after forward is n x, for lengths that take
// each stage kind (a general stage first and last, 2 followed by 4s, every fixed radix).
template <class T>
void driversGiveNTimesTheInput(int n)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " n=" + std::to_string(n));
    int ifac[15] = {};
    ASSERT_GT(netlib::factorise(n, netlib::kRealDivisors, ifac), 0);
    std::vector<T> wsave(2 * static_cast<std::size_t>(n));
    netlib::rffti1_(&n, wsave.data() + n, ifac);
    const auto x = FftTests::signal(static_cast<std::size_t>(n), static_cast<std::uint32_t>(n));
    std::vector<T> c(x.begin(), x.end());
    netlib::rfftf1_(&n, c.data(), wsave.data(), wsave.data() + n, ifac);
    EXPECT_NEAR(static_cast<double>(c[0]), [&] {
        double sum = 0;
        for (double v : x) sum += v;
        return sum;
    }(), 1e-3 * n);
    netlib::rfftb1_(&n, c.data(), wsave.data(), wsave.data() + n, ifac);
    const double tol = (sizeof(T) == 4 ? 1e-4 : 1e-12) * n;
    for (int i = 0; i < n; ++i) ASSERT_NEAR(static_cast<double>(c[i]), n * x[i], tol) << "[" << i << "]";
}

TEST(FftMixedRadix, DriversAloneGiveNTimesTheInput)
{
    for (int n : {2, 3, 4, 5, 7, 24, 96, 77, 1001, 2 * 7 * 7, 8 * 11, 44100}) {
        driversGiveNTimesTheInput<float>(n);
        driversGiveNTimesTheInput<double>(n);
    }
}

// Every transform writes its n values and nothing around them, whatever the direction and
// whether in place or not.
template <class T>
void staysInsideItsBuffers(int n)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " n=" + std::to_string(n));
    constexpr std::size_t guard = 16;
    const T sentinel = static_cast<T>(-12345.0);
    const auto x = FftTests::signal(2 * static_cast<std::size_t>(n), 5);
    for (bool complex : {false, true}) {
        const std::size_t count = complex ? 2 * static_cast<std::size_t>(n) : static_cast<std::size_t>(n);
        std::vector<T> a(count + 2 * guard, sentinel), b(count + 2 * guard, sentinel);
        for (std::size_t i = 0; i < count; ++i) a[guard + i] = static_cast<T>(x[i]);
        T* ta = a.data() + guard;
        T* tb = b.data() + guard;
        for (int dir : {1, -1}) {
            const auto transform = [&](T* x, T* y) {
                return complex ? libfft::complexfft(x, y, n, dir, nullptr) : libfft::realfft(x, y, n, dir, nullptr);
            };
            ASSERT_EQ(1, transform(ta, tb));
            ASSERT_EQ(1, transform(ta, ta)) << "in place";
        }
        for (std::size_t i = 0; i < guard; ++i) {
            EXPECT_EQ(a[i], sentinel);
            EXPECT_EQ(b[i], sentinel);
            EXPECT_EQ(a[guard + count + i], sentinel) << (complex ? "complex" : "real");
            EXPECT_EQ(b[guard + count + i], sentinel) << (complex ? "complex" : "real");
        }
    }
}

TEST(FftMixedRadix, TransformsStayInsideTheirBuffers)
{
    for (int n : {2, 3, 5, 6, 7, 12, 24, 96, 11, 13, 49, 77, 1001, 15, 45, 1000, 4410, 64, 1024}) {
        staysInsideItsBuffers<float>(n);
        staysInsideItsBuffers<double>(n);
    }
}

// One complex pass of each radix on an impulse at input 1 gives the powers of the direction's
// root: radix 4 forward (1, 0), (0, -1), (-1, 0), (0, 1); the general pass (radix 7) leaves
// its one-point rows in the second array.
TEST(FftMixedRadix, OneComplexPassOfEachRadixGivesThePowersOfItsRoot)
{
    for (int p : {2, 3, 4, 5, 7}) {
        for (int sign : {-1, 1}) {
            SCOPED_TRACE("radix " + std::to_string(p) + (sign < 0 ? " forward" : " backward"));
            const int ido = 2, l1 = 1, idl1 = 2;
            std::vector<double> cc(2 * static_cast<std::size_t>(p), 0.0), ch(cc.size(), -9.0);
            cc[2] = 1;
            std::vector<double> wa(2 * static_cast<std::size_t>(p));
            for (int r = 1; r < p; ++r) {
                wa[2 * (r - 1)] = std::cos(2 * M_PI * r / p);
                wa[2 * (r - 1) + 1] = std::sin(2 * M_PI * r / p);
            }
            const double* w = wa.data();
            int nac = -1;
            if (sign < 0) {
                switch (p) {
                case 2: netlib::passx2<-1>(&ido, &l1, cc.data(), ch.data(), w); break;
                case 3: netlib::passx3<-1>(&ido, &l1, cc.data(), ch.data(), w, w); break;
                case 4: netlib::passx4<-1>(&ido, &l1, cc.data(), ch.data(), w, w, w); break;
                case 5: netlib::passx5<-1>(&ido, &l1, cc.data(), ch.data(), w, w, w, w); break;
                default:
                    netlib::passx<-1>(&nac, &ido, &p, &l1, &idl1, cc.data(), cc.data(), cc.data(), ch.data(), ch.data(),
                                      w);
                }
            } else {
                switch (p) {
                case 2: netlib::passx2<1>(&ido, &l1, cc.data(), ch.data(), w); break;
                case 3: netlib::passx3<1>(&ido, &l1, cc.data(), ch.data(), w, w); break;
                case 4: netlib::passx4<1>(&ido, &l1, cc.data(), ch.data(), w, w, w); break;
                case 5: netlib::passx5<1>(&ido, &l1, cc.data(), ch.data(), w, w, w, w); break;
                default:
                    netlib::passx<1>(&nac, &ido, &p, &l1, &idl1, cc.data(), cc.data(), cc.data(), ch.data(), ch.data(),
                                     w);
                }
            }
            if (p > 5) { EXPECT_EQ(nac, 1); }
            for (int s = 0; s < p; ++s) {
                EXPECT_NEAR(ch[2 * s], std::cos(2 * M_PI * s / p), 1e-15) << s;
                EXPECT_NEAR(ch[2 * s + 1], sign * std::sin(2 * M_PI * s / p), 1e-15) << s;
            }
        }
    }
}

} // namespace

} // namespace TestFile_analysis_fft_FftMixedRadixTest
