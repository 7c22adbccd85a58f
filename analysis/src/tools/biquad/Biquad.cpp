// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/tools/biquad/Biquad.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <cmath>
#include <numbers>

namespace vxq {

// Filters each channel through a second-order recurrence whose five normalised coefficients come
// from frequency, quality, gain and type. The setters store a value and recompute the coefficients
// at once, so the filter is usable after each call, and before any type is chosen it passes
// samples through. The constructor and setNbChannels size the per-channel history, four floats
// each. Both filtering routines load that history into locals, run the block and write it back, so
// the next block continues where this one stopped.
Biquad::Biquad(int nbChannels, float sampleRate) : m_nbChannels(nbChannels), m_sampleRate(sampleRate)
{
    computeCoeffs();
    setNbChannels(nbChannels);
}

void Biquad::setNbChannels(int nbChannels)
{
    m_nbChannels = nbChannels;
    m_state.assign(static_cast<size_t>(nbChannels > 0 ? nbChannels : 0) * 4, 0.0f);
}

// Leaves the history alone, as the other coefficient setters do: the next block continues from the
// old samples with the new response.
void Biquad::setSampleRate(float sampleRate)
{
    m_sampleRate = sampleRate;
    computeCoeffs();
}

void Biquad::setFrequency(float frequency)
{
    m_frequency = frequency;
    computeCoeffs();
}

void Biquad::setQuality(float quality)
{
    m_quality = quality;
    computeCoeffs();
}

void Biquad::setGain(float gainDb)
{
    m_gain = gainDb;
    computeCoeffs();
}

void Biquad::setType(eBiquadTypeEnum type)
{
    m_type = type;
    computeCoeffs();
}

// Sets all four before one recomputation, where the separate setters would recompute after each
// and pass through mixed settings.
void Biquad::setParameters(float frequency, float quality, float gainDb, eBiquadTypeEnum type)
{
    m_frequency = frequency;
    m_quality = quality;
    m_gain = gainDb;
    m_type = type;
    computeCoeffs();
}

void Biquad::computeCoeffs()
{
    // The angle per sample at the set frequency: 12000 at a rate of 48000 gives pi/2, so c is 0, s
    // is 1 and, with quality 1, alpha is 0.5.
    const float w0 = static_cast<float>(2.0 * std::numbers::pi * m_frequency / m_sampleRate);
    const float c = std::cos(w0);
    const float s = std::sin(w0);
    const float alpha = s / (2.0f * m_quality);
    // The square root, because the gain is reached as A times A: a peak has alpha * A over alpha /
    // A at its centre.
    const float A = std::sqrt(db2lin(m_gain));
    float b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (m_type) {
    // With c = 0 and alpha = 0.5 this gives b = 0.5, 1, 0.5 and a = 1.5, 0, 0.5: both sum to 2, so
    // a constant input keeps its level.
    case biquadLowPass:
        b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case biquadHighPass:
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case biquadBandPass:
        b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    case biquadPeak:
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
        break;
    case biquadLowShelf: {
        // For slopes above 0 and up to 1 the inner root's argument is at least 2; at slope 1
        // exactly it is 2 whatever the gain.
        const float beta = std::sqrt(A) * s * std::sqrt((A + 1 / A) * (1 / m_quality - 1) + 2);
        b0 = A * ((A + 1) - (A - 1) * c + beta);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - beta);
        a0 = (A + 1) + (A - 1) * c + beta;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - beta;
        break;
    }
    case biquadHighShelf: {
        const float beta = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * c + beta);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - beta);
        a0 = (A + 1) - (A - 1) * c + beta;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - beta;
        break;
    }
    // The numerator is the denominator in reverse order, which leaves every level unchanged and
    // alters only the phase.
    case biquadAllPass:
        b0 = 1 - alpha, b1 = -2 * c, b2 = 1 + alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    // The initial values stand, so the output equals the input.
    default:
        break;
    }
    // Dividing by a0 here spares the recurrence a division per sample; a0 itself is not kept.
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
}

namespace {

// No a0 member: these are the values already divided by it.
struct Coefficients {
    float b0, b1, b2, a1, a2;
};

// One channel's recurrence, the same expression whichever way the samples are laid out.
struct Section {
    float x1, x2, y1, y2;
    explicit Section(const float* state) : x1(state[0]), x2(state[1]), y1(state[2]), y2(state[3]) {}
    void save(float* state) const { state[0] = x1, state[1] = x2, state[2] = y1, state[3] = y2; }
    float step(const Coefficients& k, float x)
    {
        const float y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        // Older values move first; storing x before x1 is copied would lose the previous sample.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

} // namespace

void Biquad::process(float* samples, int nbFrames)
{
    const int channels = m_nbChannels;
    // In locals: a store through the sample pointer could otherwise change them for the compiler.
    const Coefficients k{m_b0, m_b1, m_b2, m_a1, m_a2};
    // Two channels per pass: their recursions are independent, so one waits less on the other's
    // latency; each channel's arithmetic is the same as filtering it alone.
    int ch = 0;
    // Three channels run as the pair 0 and 1 here, then channel 2 in the loop below.
    for (; ch + 1 < channels; ch += 2) {
        float* state = &m_state[static_cast<size_t>(ch) * 4];
        Section a(state), b(state + 4);
        for (int f = 0; f < nbFrames; ++f) {
            float* frame = samples + static_cast<size_t>(f) * channels + ch;
            const float xa = frame[0], xb = frame[1];
            frame[0] = a.step(k, xa);
            frame[1] = b.step(k, xb);
        }
        // Without the write-back the next block would restart from stale history and click at the
        // seam.
        a.save(state);
        b.save(state + 4);
    }
    for (; ch < channels; ++ch) {
        float* state = &m_state[static_cast<size_t>(ch) * 4];
        Section a(state);
        for (int f = 0; f < nbFrames; ++f) {
            float& slot = samples[static_cast<size_t>(f) * channels + ch];
            slot = a.step(k, slot);
        }
        a.save(state);
    }
}

void Biquad::processInSeries(Biquad& first, Biquad& second, const float* const* in, float* const* out, int nbFrames)
{
    const int channels = first.m_nbChannels;
    const Coefficients k1{first.m_b0, first.m_b1, first.m_b2, first.m_a1, first.m_a2};
    const Coefficients k2{second.m_b0, second.m_b1, second.m_b2, second.m_a1, second.m_a2};
    // A pair of channels through both filters per pass: four independent recurrences in flight,
    // where filtering the block once per filter waits on two at a time.
    int ch = 0;
    // The channel count comes from first, yet it also indexes second's state, hence the need for
    // equal counts.
    for (; ch + 1 < channels; ch += 2) {
        float* s1 = &first.m_state[static_cast<size_t>(ch) * 4];
        float* s2 = &second.m_state[static_cast<size_t>(ch) * 4];
        Section a1(s1), b1(s1 + 4), a2(s2), b2(s2 + 4);
        const float* inA = in[ch];
        const float* inB = in[ch + 1];
        float* outA = out[ch];
        float* outB = out[ch + 1];
        for (int f = 0; f < nbFrames; ++f) {
            // Both inputs are read before either output is stored, which is part of what allows
            // out to be in.
            const float xa = inA[f], xb = inB[f];
            const float ya = a2.step(k2, a1.step(k1, xa));
            const float yb = b2.step(k2, b1.step(k1, xb));
            outA[f] = ya;
            outB[f] = yb;
        }
        a1.save(s1), b1.save(s1 + 4), a2.save(s2), b2.save(s2 + 4);
    }
    for (; ch < channels; ++ch) {
        float* s1 = &first.m_state[static_cast<size_t>(ch) * 4];
        float* s2 = &second.m_state[static_cast<size_t>(ch) * 4];
        Section a1(s1), a2(s2);
        const float* inA = in[ch];
        float* outA = out[ch];
        for (int f = 0; f < nbFrames; ++f) outA[f] = a2.step(k2, a1.step(k1, inA[f]));
        a1.save(s1), a2.save(s2);
    }
}

} // namespace vxq
