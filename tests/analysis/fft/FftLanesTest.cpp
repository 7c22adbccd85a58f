// SPDX-License-Identifier: GPL-3.0-or-later
// The AVX2 copies of the lane kernels against the baseline ones: the same bits for every
// power-of-two length, both directions and both precisions. On a machine with AVX2 the
// transforms take the wide copies, so this is also what keeps the baseline ones checked.

#include "analysis/fft/FftAvx2.h"
#include "analysis/fft/PowerOfTwoKernel.h"
#include "analysis/fft/RealFftPass.h"
#include "tests/analysis/fft/FftReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace TestFile_analysis_fft_FftLanesTest {

namespace {

namespace impl = libfft_implementation;

// Runs each wide kernel and a plain counterpart on equal input and demands equal values, with no
// tolerance. This helper supplies the input, drawn as doubles and narrowed to T; the check
// templates below run for float and double, and the single test at the end drives them over the
// power-of-two lengths.
template <class T>
std::vector<T> values(std::size_t count, std::uint32_t seed)
{
    const auto x = FftTests::signal(count, seed);
    return std::vector<T>(x.begin(), x.end());
}

// Runs the butterfly stages of both kernels from one shared set of tables, so a mismatch comes
// from the kernels and not from their constants. The stages overwrite their arrays, which is why
// the wide kernel gets copies taken beforehand.
template <class T>
void stagesAgree(std::size_t n)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " n=" + std::to_string(n));
    std::vector<T> tables(impl::stageTableValues(n));
    impl::makeStageTables(tables.data(), n);
    for (int sign : {-1, 1}) {
        auto re = values<T>(n, 1), im = values<T>(n, 2);
        auto wideRe = re, wideIm = im;
        // The baseline takes its direction as a template argument and the wide kernel as a
        // run-time one, hence the branch for the baseline alone.
        if (sign > 0)
            impl::lanes_baseline::stagesLanes<1>(re.data(), im.data(), n, tables.data());
        else
            impl::lanes_baseline::stagesLanes<-1>(re.data(), im.data(), n, tables.data());
        impl::avx2::stages(wideRe.data(), wideIm.data(), n, tables.data(), sign);
        EXPECT_EQ(wideRe, re) << "sign " << sign;
        EXPECT_EQ(wideIm, im) << "sign " << sign;
    }
}

template <bool Inverse, class T>
void realPassAgrees(std::size_t m)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " m=" + std::to_string(m) +
                 (Inverse ? " inverse" : " forward"));
    // The angles pi k / m run from 0 to pi/2 with both ends included, so m = 64 needs 33 entries.
    // They are computed in double and then narrowed to T.
    std::vector<T> cosine(m / 2 + 1), sine(m / 2 + 1);
    for (std::size_t k = 0; k <= m / 2; ++k) {
        cosine[k] = static_cast<T>(std::cos(M_PI * static_cast<double>(k) / static_cast<double>(m)));
        sine[k] = static_cast<T>(std::sin(M_PI * static_cast<double>(k) / static_cast<double>(m)));
    }
    auto twiddle = [&](std::size_t k) { return impl::Rotation<T>{cosine[k], sine[k]}; };
    auto re = values<T>(m, 3), im = values<T>(m, 4);
    auto wideRe = re, wideIm = im;
    // A lane pass returns an index, which goes to the scalar routine as its starting point. The
    // comparison therefore covers the lane part and the scalar remainder together, even if the two
    // kernels stop at different places.
    const auto finish = [&](std::vector<T>& r, std::vector<T>& i, std::size_t first) {
        if (Inverse)
            impl::realInversePre(r.data(), i.data(), 1, m, twiddle, first);
        else
            impl::realForwardPost(r.data(), i.data(), 1, m, twiddle, first);
    };
    // The lane pass is an argument, so it has already changed the arrays when the body of finish
    // starts to work on them.
    finish(re, im, impl::lanes_baseline::realPassLanes<Inverse>(re.data(), im.data(), m, cosine.data(), sine.data()));
    finish(wideRe, wideIm, impl::avx2::realPass(Inverse, wideRe.data(), wideIm.data(), m, cosine.data(), sine.data()));
    EXPECT_EQ(wideRe, re);
    EXPECT_EQ(wideIm, im);
}

// The gather into split arrays puts point r(k) at place k, r reversing log2 m bits, from one
// table made for 2^16 points.
template <class T>
void gatherIsTheReversal(std::size_t m, const std::vector<std::uint32_t>& reversal, unsigned bits)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " m=" + std::to_string(m));
    unsigned log2m = 0;
    while ((std::size_t{1} << log2m) < m) ++log2m;
    const auto c = values<T>(2 * m, 5);
    std::vector<T> re(m), im(m);
    // The table reverses 16 bits, and the last argument is the number of surplus bits. For m = 64
    // it is 16 - 6 = 10: reversal[1] = 32768, and 32768 >> 10 = 32 is the 6-bit reversal of 1.
    impl::avx2::gatherReversed(c.data(), re.data(), im.data(), m, reversal.data(), bits - log2m);
    int wrong = 0;
    for (std::size_t k = 0; k < m; ++k) {
        std::size_t r = 0;
        for (unsigned b = 0; b < log2m; ++b) r |= ((k >> b) & 1) << (log2m - 1 - b);
        // Mismatches are counted, at most one per point, so a broken kernel gives one failure
        // instead of thousands. The expected index r is built bit by bit, independently of the
        // table.
        wrong += re[k] != c[2 * r] || im[k] != c[2 * r + 1];
    }
    EXPECT_EQ(wrong, 0);
}

// Split arrays back into pairs, each value times the scale (one included), as the plain loop.
template <class T>
void interleaveAgrees(std::size_t n)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " n=" + std::to_string(n));
    const auto re = values<T>(n, 6), im = values<T>(n, 7);
    // 1/3 is not exact in binary, so that scale also compares the rounding of the products.
    for (T scale : {T(1), T(0.5), static_cast<T>(1.0 / 3.0)}) {
        std::vector<T> wide(2 * n), plain(2 * n);
        impl::avx2::interleave(re.data(), im.data(), scale, wide.data(), n);
        for (std::size_t k = 0; k < n; ++k) {
            plain[2 * k] = re[k] * scale;
            plain[2 * k + 1] = im[k] * scale;
        }
        EXPECT_EQ(wide, plain) << "scale " << scale;
    }
}

TEST(FftLanes, WideKernelsGiveTheBaselineBits)
{
    // This has to come before any wide kernel runs, since a processor without AVX2 cannot execute
    // those instructions. GTEST_SKIP returns from the test.
    if (!impl::avx2::available()) GTEST_SKIP() << "no AVX2 on this processor";
    for (std::size_t n = 64; n <= (1u << 16); n *= 2) {
        stagesAgree<float>(n);
        stagesAgree<double>(n);
        realPassAgrees<false, float>(n);
        realPassAgrees<true, float>(n);
        realPassAgrees<false, double>(n);
        realPassAgrees<true, double>(n);
    }
    constexpr unsigned bits = 16;
    std::vector<std::uint32_t> reversal(std::size_t{1} << bits);
    // Each entry comes from the one for i / 2, which is already filled, and entry 0 stays zero.
    // For i = 3: reversal[1] >> 1 = 16384, combined with 32768 for the low bit, gives 49152.
    for (std::size_t i = 1; i < reversal.size(); ++i)
        reversal[i] = (reversal[i >> 1] >> 1) | (static_cast<std::uint32_t>(i & 1) << (bits - 1));
    for (std::size_t m = 64; m <= reversal.size(); m *= 2) {
        gatherIsTheReversal<float>(m, reversal, bits);
        gatherIsTheReversal<double>(m, reversal, bits);
        interleaveAgrees<float>(m);
        interleaveAgrees<double>(m);
    }
}

} // namespace

} // namespace TestFile_analysis_fft_FftLanesTest
