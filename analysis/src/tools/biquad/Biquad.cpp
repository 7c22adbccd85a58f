#include "analysis/src/tools/biquad/Biquad.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <cmath>
#include <numbers>

namespace vxq {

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
    const float w0 = static_cast<float>(2.0 * std::numbers::pi * m_frequency / m_sampleRate);
    const float c = std::cos(w0);
    const float s = std::sin(w0);
    const float alpha = s / (2.0f * m_quality);
    const float A = std::sqrt(db2lin(m_gain));
    float b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (m_type) {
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
    case biquadAllPass:
        b0 = 1 - alpha, b1 = -2 * c, b2 = 1 + alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
        break;
    default:
        break;
    }
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
}

void Biquad::process(float* samples, int nbFrames)
{
    const int channels = m_nbChannels;
    // In locals: a store through the sample pointer could otherwise change them for the compiler.
    const float b0 = m_b0, b1 = m_b1, b2 = m_b2, a1 = m_a1, a2 = m_a2;
    // Two channels per pass: their recursions are independent, so one waits less on the other's
    // latency; each channel's arithmetic is the same as filtering it alone.
    int ch = 0;
    for (; ch + 1 < channels; ch += 2) {
        float* sa = &m_state[static_cast<size_t>(ch) * 4];
        float* sb = sa + 4;
        float ax1 = sa[0], ax2 = sa[1], ay1 = sa[2], ay2 = sa[3];
        float bx1 = sb[0], bx2 = sb[1], by1 = sb[2], by2 = sb[3];
        for (int f = 0; f < nbFrames; ++f) {
            float* frame = samples + static_cast<size_t>(f) * channels + ch;
            const float xa = frame[0], xb = frame[1];
            const float ya = b0 * xa + b1 * ax1 + b2 * ax2 - a1 * ay1 - a2 * ay2;
            const float yb = b0 * xb + b1 * bx1 + b2 * bx2 - a1 * by1 - a2 * by2;
            frame[0] = ya;
            frame[1] = yb;
            ax2 = ax1, ax1 = xa, ay2 = ay1, ay1 = ya;
            bx2 = bx1, bx1 = xb, by2 = by1, by1 = yb;
        }
        sa[0] = ax1, sa[1] = ax2, sa[2] = ay1, sa[3] = ay2;
        sb[0] = bx1, sb[1] = bx2, sb[2] = by1, sb[3] = by2;
    }
    for (; ch < channels; ++ch) {
        float* st = &m_state[static_cast<size_t>(ch) * 4];
        float x1 = st[0], x2 = st[1], y1 = st[2], y2 = st[3];
        for (int f = 0; f < nbFrames; ++f) {
            float& slot = samples[static_cast<size_t>(f) * channels + ch];
            const float x = slot;
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            slot = y;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
        st[0] = x1, st[1] = x2, st[2] = y1, st[3] = y2;
    }
}

} // namespace vxq
