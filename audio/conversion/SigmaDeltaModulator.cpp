// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/SigmaDeltaModulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace Corvelane::Audio {

namespace {

using Complex = std::complex<double>;

struct Design {
    std::string_view name;
    std::uint32_t order;
    bool spreadZeros;
    double bandHz;
    double peakGain;
};

constexpr std::array<Design, 11> Designs{{
    {"clans-4", 4, false, 20000, 1.4},
    {"clans-5", 5, false, 20000, 1.4},
    {"clans-6", 6, false, 20000, 1.35},
    {"clans-7", 7, false, 20000, 1.35},
    {"clans-8", 8, false, 20000, 1.3},
    {"sdm-4", 4, true, 20000, 1.45},
    {"sdm-5", 5, true, 20000, 1.4},
    {"sdm-6", 6, true, 20000, 1.4},
    {"sdm-7", 7, true, 20000, 1.35},
    {"sdm-8", 8, true, 20000, 1.3},
    {"hq", 8, true, 24000, 1.3},
}};

// The error fed back is bounded: inside the stable range it never comes near this, and in
// overload it keeps every filter state bounded, so the loop cannot run away.
constexpr double ErrorLimit = 3.0;

// Roots of the Legendre polynomial of degree n: the zero placement that minimises the
// integrated in-band noise of an n-th order noise transfer function.
std::vector<double> legendreRoots(std::uint32_t n)
{
    std::vector<double> roots;
    for (std::uint32_t k = 1; k <= n; ++k) {
        double x = std::cos(M_PI * (double(k) - 0.25) / (double(n) + 0.5));
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1, p1 = x;
            for (std::uint32_t m = 2; m <= n; ++m) {
                const double p2 = ((2.0 * m - 1) * x * p1 - (m - 1.0) * p0) / double(m);
                p0 = p1;
                p1 = p2;
            }
            const double derivative = double(n) * (x * p1 - p0) / (x * x - 1);
            const double step = p1 / derivative;
            x -= step;
            if (std::abs(step) < 1e-15)
                break;
        }
        roots.push_back(x);
    }
    return roots;
}

// Monic polynomial with the given roots, highest power first: 1, c1, ..., cN.
std::vector<double> expand(const std::vector<Complex>& roots)
{
    std::vector<Complex> c{1.0};
    for (const Complex& r : roots) {
        c.push_back(0.0);
        for (std::size_t k = c.size() - 1; k > 0; --k)
            c[k] -= r * c[k - 1];
    }
    std::vector<double> real(c.size());
    for (std::size_t k = 0; k < c.size(); ++k)
        real[k] = c[k].real();
    return real;
}

Complex evaluate(const std::vector<double>& coefficients, Complex zInverse)
{
    Complex sum = 0, power = 1;
    for (double c : coefficients) {
        sum += c * power;
        power *= zInverse;
    }
    return sum;
}

std::vector<Complex> butterworthHighPassPoles(std::uint32_t order, double cutoff)
{
    const double warped = 2 * std::tan(cutoff / 2);
    std::vector<Complex> poles;
    for (std::uint32_t k = 1; k <= order; ++k) {
        const Complex prototype = std::polar(1.0, M_PI * double(2 * k + order - 1) / double(2 * order));
        const Complex s = warped / prototype;
        poles.push_back((2.0 + s) / (2.0 - s));
    }
    return poles;
}

double peakGain(const std::vector<double>& numerator, const std::vector<double>& denominator)
{
    double peak = 0;
    for (int i = 0; i <= 1024; ++i) {
        const Complex zInverse = std::polar(1.0, -M_PI * i / 1024.0);
        peak = std::max(peak, std::abs(evaluate(numerator, zInverse) / evaluate(denominator, zInverse)));
    }
    return peak;
}

// The noise transfer function as a cascade of monic sections (1 + d1 z^-1 + d2 z^-2) /
// (1 + p1 z^-1 + p2 z^-2): each section's output is its input plus a part known from the
// past alone, so the loop's feedback (NTF - 1) e is the sum of those parts. Unlike one
// high-order polynomial, the cascade keeps the zeros clustered near DC where they belong at
// high oversampling (a direct form's rounding moves them by more than their spread).
//
// The loop is bound by the latency of its chain from one sample's error to the next sample's
// decision, so every step keeps its state in registers (the sections unrolled, no array in
// memory between samples) and both errors are formed while the decision is still being made.
// The arithmetic is the same operations in the same order as the plain form: the bits do not
// depend on how the loop is written.
template <std::size_t S>
void run(const double* input, std::uint8_t* output, std::size_t samples, const double* c, double* state)
{
    // Per section: d1 d2 p1 p2; state: in[n-1] in[n-2] out[n-1] out[n-2].
    double d1[S], d2[S], p1[S], p2[S], in1[S], in2[S], out1[S], out2[S];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < S; ++k) {
        d1[k] = c[4 * k];
        d2[k] = c[4 * k + 1];
        p1[k] = c[4 * k + 2];
        p2[k] = c[4 * k + 3];
        in1[k] = state[4 * k];
        in2[k] = state[4 * k + 1];
        out1[k] = state[4 * k + 2];
        out2[k] = state[4 * k + 3];
    }
    for (std::size_t byte = 0; byte < samples / 8; ++byte) {
        unsigned bits = 0;
        for (int bit = 0; bit < 8; ++bit) {
            double part[S];
            double g = 0;
#pragma GCC unroll 4
            for (std::size_t k = 0; k < S; ++k) {
                part[k] = d1[k] * in1[k] + d2[k] * in2[k] - p1[k] * out1[k] - p2[k] * out2[k];
                g += part[k];
            }
            const double v = input[byte * 8 + std::size_t(bit)] + g;
            const bool one = v >= 0;
            bits = (bits << 1) | unsigned(one);
            const double above = 1.0 - v;
            const double below = -1.0 - v;
            double x = one ? above : below;
            // Only an overload reaches the limit: a branch the predictor takes past.
            if (x < -ErrorLimit) [[unlikely]]
                x = -ErrorLimit;
            else if (x > ErrorLimit) [[unlikely]]
                x = ErrorLimit;
#pragma GCC unroll 4
            for (std::size_t k = 0; k < S; ++k) {
                const double y = x + part[k];
                in2[k] = in1[k];
                in1[k] = x;
                out2[k] = out1[k];
                out1[k] = y;
                x = y;
            }
        }
        output[byte] = std::uint8_t(bits);
    }
#pragma GCC unroll 4
    for (std::size_t k = 0; k < S; ++k) {
        state[4 * k] = in1[k];
        state[4 * k + 1] = in2[k];
        state[4 * k + 2] = out1[k];
        state[4 * k + 3] = out2[k];
    }
}

}  // namespace

std::string_view SigmaDeltaModulator::filterName(std::int32_t index)
{
    if (index < 0 || std::size_t(index) >= Designs.size())
        return "sdm-7";
    return Designs[std::size_t(index)].name;
}

std::unique_ptr<SigmaDeltaModulator> SigmaDeltaModulator::create(std::string_view name, std::uint32_t rate)
{
    const auto design = std::find_if(Designs.begin(), Designs.end(), [&](const Design& d) { return d.name == name; });
    if (design == Designs.end() || rate < 64u * 44100u)
        return nullptr;
    std::unique_ptr<SigmaDeltaModulator> modulator(new SigmaDeltaModulator());
    modulator->m_name = std::string(name);
    modulator->m_rate = rate;

    std::vector<Complex> zeros;
    const double band = 2 * M_PI * design->bandHz / double(rate);
    if (design->spreadZeros)
        for (double root : legendreRoots(design->order))
            zeros.push_back(std::polar(1.0, root * band));
    else
        zeros.assign(design->order, 1.0);
    const std::vector<double> numerator = expand(zeros);

    // The peak gain grows with the high-pass cutoff: bisect for the design's peak.
    double low = 1e-4, high = 3.0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double mid = (low + high) / 2;
        if (peakGain(numerator, expand(butterworthHighPassPoles(design->order, mid))) > design->peakGain)
            high = mid;
        else
            low = mid;
    }
    const std::vector<double> denominator = expand(butterworthHighPassPoles(design->order, low));

    // Sections: each zero pair (or the zero at DC of an odd order) with a pole pair (or the
    // real pole).
    std::vector<Complex> zeroUpper, poleUpper;
    bool realZero = false;
    for (const Complex& z : zeros) {
        if (z.imag() > 1e-12)
            zeroUpper.push_back(z);
        else if (std::abs(z.imag()) <= 1e-12)
            realZero = true;
    }
    if (!design->spreadZeros) {
        zeroUpper.assign(design->order / 2, 1.0);
        realZero = design->order % 2 == 1;
    }
    std::vector<Complex> realPoles;
    for (const Complex& p : butterworthHighPassPoles(design->order, low)) {
        if (p.imag() > 1e-12)
            poleUpper.push_back(p);
        else if (std::abs(p.imag()) <= 1e-12)
            realPoles.push_back(p);
    }
    for (std::size_t k = 0; k < zeroUpper.size() && k < poleUpper.size(); ++k)
        modulator->m_sections.insert(modulator->m_sections.end(),
                                     {-2 * zeroUpper[k].real(), std::norm(zeroUpper[k]), -2 * poleUpper[k].real(),
                                      std::norm(poleUpper[k])});
    if (realZero && !realPoles.empty())
        modulator->m_sections.insert(modulator->m_sections.end(), {-1.0, 0.0, -realPoles.front().real(), 0.0});
    modulator->m_feedBack.assign(denominator.begin() + 1, denominator.end());
    modulator->m_numerator = numerator;
    modulator->m_state.assign(modulator->m_sections.size(), 0.0);
    return modulator;
}

double SigmaDeltaModulator::noiseGain(double frequency) const
{
    std::vector<double> denominator{1.0};
    denominator.insert(denominator.end(), m_feedBack.begin(), m_feedBack.end());
    const Complex zInverse = std::polar(1.0, -2 * M_PI * frequency);
    return std::abs(evaluate(m_numerator, zInverse) / evaluate(denominator, zInverse));
}

void SigmaDeltaModulator::process(const double* input, std::uint8_t* output, std::size_t samples)
{
    const double* c = m_sections.data();
    double* state = m_state.data();
    switch (m_sections.size() / 4) {
    case 2: run<2>(input, output, samples, c, state); break;
    case 3: run<3>(input, output, samples, c, state); break;
    default: run<4>(input, output, samples, c, state); break;
    }
}

}  // namespace Corvelane::Audio
