// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/bandwidth/Bandwidth.h"

#include "analysis/fft/Fft.h"
#include "analysis/src/common/dspmath/DspMath.h"

#include <algorithm>
#include <cmath>

namespace vxq {

namespace {
// Estimates where a recording's spectrum ends and flags material whose band stops early. Blocks
// fill one frame per channel, and each full frame is windowed, transformed and folded into a
// weighted mean spectrum and a peak spectrum, while a smoothed level per bin serves the white
// noise test. check then derives two cut-offs per channel from these spectra, one from energy and
// one from slope, and chooses between them. init has to run before the first block, and check
// after the last, because it judges what has accumulated so far. Blocks are ignored while m_ready
// is false.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr int H = static_cast<int>(Bandwidth::kBins);

// The result belongs to the caller and goes back through lf_free_aligned in release. It may be
// null, which init tests for.
float* alignedFloats(unsigned int count)
{
    return static_cast<float*>(lf_malloc_aligned(static_cast<int>(count * sizeof(float))));
}
} // namespace

Bandwidth::Bandwidth(const wavHeaderInfo_t& header)
    : m_header(header),
      // Saturated: a description past 2^42 frames must not wrap the count to a small weight.
      m_expectedFrames(static_cast<unsigned int>(std::min<uint64_t>(header.nbSamples / kFrameLength, 0xFFFFFFFFu))),
      m_meanLevelFilter(7),
      m_meanSlopeFilter(7),
      m_peakLevelFilter(7),
      m_peakSlopeFilter(7)
{
}

Bandwidth::~Bandwidth() { release(); }

// Runs from init as well as the destructor. Clearing the lists and nulling the pointers keeps a
// later call from freeing the same block twice.
void Bandwidth::release()
{
    for (float* p : m_frameBuffers) lf_free_aligned(p);
    for (float* p : m_meanSpectra) lf_free_aligned(p);
    m_frameBuffers.clear();
    m_meanSpectra.clear();
    lf_free_aligned(m_transform);
    lf_free_aligned(m_window);
    m_transform = m_window = nullptr;
}

void Bandwidth::init()
{
    release();
    const auto fs = static_cast<float>(m_header.sampleRate);
    // The cut-off below which the band counts as cut short: 21960 Hz at 48 kHz, but 28800 Hz at 96
    // kHz.
    m_frequencyLimit = fs <= 48000.0f ? 0.4575f * fs : 0.3f * fs;
    const uint32_t channels = m_header.nbChannels;
    for (uint32_t c = 0; c < channels; ++c) {
        m_frameBuffers.push_back(alignedFloats(kFrameLength));
        m_meanSpectra.push_back(alignedFloats(kBins));
        // Frames are added onto this spectrum, so it has to start at zero. The null test is needed
        // here because m_ready is only worked out further down.
        if (m_meanSpectra.back()) v_set(m_meanSpectra.back(), 0.0f, H);
    }
    // Starts above zero so that its logarithm in check has a positive argument.
    m_peakSpectra.assign(channels, std::vector<float>(kBins, kEpsilon));
    m_meanLevels.assign(channels, std::vector<float>(kBins, 0.0f));
    m_peakLevels.assign(channels, std::vector<float>(kBins, 0.0f));
    m_noiseLevels.assign(channels, std::vector<float>(kBins, -120.0f));
    m_cumulativeEnergy.assign(kBins, 0.0);
    m_transform = alignedFloats(kFrameLength);
    m_window = alignedFloats(kFrameLength);
    m_ready = m_transform && m_window &&
              std::none_of(m_frameBuffers.begin(), m_frameBuffers.end(), [](float* p) { return !p; }) &&
              std::none_of(m_meanSpectra.begin(), m_meanSpectra.end(), [](float* p) { return !p; });
    // Without its buffers the detector analyses nothing and reports the full band.
    if (!m_ready) return;
    lf_window_f(lf_hann, static_cast<int>(kFrameLength), m_window, 0.0f, nullptr, nullptr, nullptr, nullptr);
    m_magnitudes.assign(kBins, 0.0f);
    m_smoothedMeanLevel.assign(kBins, 0.0f);
    // One slope per pair of neighbouring bins, hence one entry fewer than the levels.
    m_smoothedMeanSlope.assign(kBins - 1, 0.0f);
    m_smoothedPeakLevel.assign(kBins, 0.0f);
    m_smoothedPeakSlope.assign(kBins - 1, 0.0f);
}

// Nearest bin, not clamped to the spectrum, so callers bound it where it serves as an index. With
// a frame length of 1024 at 48 kHz, 1000 Hz is 21.33 and gives bin 21, which idxToFreq turns back
// into 984.375 Hz.
unsigned int Bandwidth::freqToIndex(float f) const
{
    return static_cast<unsigned int>(std::round(f * static_cast<float>(kFrameLength) / static_cast<float>(m_header.sampleRate)));
}

float Bandwidth::idxToFreq(unsigned int k) const
{
    return static_cast<float>(m_header.sampleRate) * static_cast<float>(k) / static_cast<float>(kFrameLength);
}

int Bandwidth::copyInputSamples(const float* samples, int count, int offset)
{
    const int n = std::min(count, static_cast<int>(kFrameLength - m_fill));
    const uint32_t channels = m_header.nbChannels;
    for (int f = 0; f < n; ++f) {
        const float* frame = samples + static_cast<size_t>(offset + f) * channels;
        for (uint32_t c = 0; c < channels; ++c) m_frameBuffers[c][m_fill + static_cast<unsigned int>(f)] = frame[c];
    }
    m_fill += static_cast<unsigned int>(n);
    return n;
}

int Bandwidth::copyInputPlanes(const float* const* planes, int count, int offset)
{
    const int n = std::min(count, static_cast<int>(kFrameLength - m_fill));
    for (size_t c = 0; c < m_frameBuffers.size(); ++c) std::copy_n(planes[c] + offset, n, m_frameBuffers[c] + m_fill);
    m_fill += static_cast<unsigned int>(n);
    return n;
}

template <class Copy>
void Bandwidth::feed(int nbFrames, Copy copy)
{
    if (!m_ready) return;
    int offset = 0;
    while (offset < nbFrames) {
        offset += copy(nbFrames - offset, offset);
        if (m_fill == kFrameLength) {
            computeMeanMaxSpectrums();
            // Frames don't overlap here. A remainder shorter than a frame is never analysed, which
            // matches the whole-number division behind m_expectedFrames.
            m_fill = 0;
        }
    }
}

void Bandwidth::process(const float* samples, int nbFrames)
{
    feed(nbFrames, [&](int count, int offset) { return copyInputSamples(samples, count, offset); });
}

void Bandwidth::processPlanes(const float* const* planes, int nbFrames)
{
    feed(nbFrames, [&](int count, int offset) { return copyInputPlanes(planes, count, offset); });
}

void Bandwidth::getSpectrum()
{
    const float* X = m_transform;
    // Bin 0 uses X[0] alone; the pairs of real and imaginary parts start at X[2]. The epsilon
    // keeps every magnitude above zero for the logarithms.
    m_magnitudes[0] = (std::fabs(X[0]) + kEpsilon) / static_cast<float>(H);
    for (int k = 1; k < H; ++k) {
        const float re = X[2 * k], im = X[2 * k + 1];
        m_magnitudes[static_cast<size_t>(k)] = std::sqrt(re * re + im * im) / static_cast<float>(H) + kEpsilon;
    }
}

void Bandwidth::computeMeanMaxSpectrums()
{
    // A description shorter than one frame still gets frames when its one block runs past it:
    // each then weighs 1, where the reciprocal of 0 frames would fill the spectrum with infinities.
    const float weight = 1.0f / static_cast<float>(std::max(m_expectedFrames, 1u));
    const auto k200 = static_cast<int>(freqToIndex(200.0f));
    // At low rates 12 kHz lies beyond the last bin: at 16 kHz, for instance, half the rate is 8
    // kHz.
    const int k12k = std::min(static_cast<int>(freqToIndex(12000.0f)), H);
    for (size_t c = 0; c < m_frameBuffers.size(); ++c) {
        // Windows the samples in place. That is fine because feed resets m_fill and the next frame
        // overwrites the whole buffer.
        lf_applyWindow_f(m_frameBuffers[c], m_window, static_cast<int>(kFrameLength));
        lf_realfft_f(m_frameBuffers[c], m_transform, static_cast<int>(kFrameLength), 1);
        getSpectrum();

        // Only the bins the test reads are smoothed: a logarithm per bin and frame is the
        // detector's largest cost, and the other bins' noise levels are never read.
        std::vector<float>& noise = m_noiseLevels[c];
        for (int k = k200 + 1; k < k12k; ++k) {
            const float L = lin2db(m_magnitudes[static_cast<size_t>(k)]);
            float& s = noise[static_cast<size_t>(k)];
            // Rises fast and falls slowly. From -120 with L at -40 the level goes to 0.2 * -120 +
            // 0.8 * -40 = -56, then to -43.2; if L then drops to -100 it only sinks to about -46.
            const float a = s > L ? 0.95f : 0.2f;
            s = a * s + (1.0f - a) * L;
        }
        float maxS = -120.0f, minS = 0.0f;
        for (int k = k200 + 1; k < k12k; ++k) {
            maxS = std::max(maxS, noise[static_cast<size_t>(k)]);
            minS = std::min(minS, noise[static_cast<size_t>(k)]);
        }
        // Flat within 10 dB and nowhere at or below -65 dB. One such frame in one channel is
        // enough, and later frames don't clear the flag.
        if (maxS - minS < 10.0f && minS > -65.0f) m_whiteNoise = true;

        float* peak = m_peakSpectra[c].data();
        // The peak has to be taken before the next line scales the magnitudes in place. With the
        // weight applied per frame, the sum is already the mean and check needs no division.
        v_max_vect(peak, peak, m_magnitudes.data(), H);
        v_mult(m_magnitudes.data(), m_magnitudes.data(), weight, H);
        v_add(m_meanSpectra[c], m_meanSpectra[c], m_magnitudes.data(), H);
    }
}

// Both spectrum arrays need room for kBins values. The result is true when neither a short band
// nor white noise was found.
bool Bandwidth::check(int& detectedBandwidth, bool& semiHires, bandwidthIssue& bwIssue, float* spectrumFrequencies,
                      float* spectrumDb, bool& whiteNoise)
{
    const auto fs = static_cast<float>(m_header.sampleRate);
    const float halfRate = fs / 2.0f;
    const float limit = m_frequencyLimit;
    const auto k10 = static_cast<int>(freqToIndex(10000.0f));
    const auto k1k = static_cast<int>(freqToIndex(1000.0f));
    // The best values keep the widest cut-off over the channels, so one channel with full band
    // outweighs a narrow one. dropA keeps the shallowest drop and spread the largest.
    float bestA = 0.0f, bestB = 0.0f, dropA = -100.0f, spread = 0.0f;
    size_t chA = 0, chB = 0;

    for (size_t c = 0; m_ready && c < m_meanSpectra.size(); ++c) {
        const float* mean = m_meanSpectra[c];
        std::vector<float>& meanDb = m_meanLevels[c];
        std::vector<float>& peakDb = m_peakLevels[c];
        float energy = 0.0f;
        for (int k = 0; k < H; ++k) {
            meanDb[static_cast<size_t>(k)] = lin2db(mean[k]);
            peakDb[static_cast<size_t>(k)] = lin2db(m_peakSpectra[c][static_cast<size_t>(k)]);
            energy += mean[k] * mean[k];
        }
        for (int k = 1; k < H; ++k) {
            m_smoothedMeanSlope[static_cast<size_t>(k - 1)] = meanDb[static_cast<size_t>(k)] - meanDb[static_cast<size_t>(k - 1)];
            m_smoothedPeakSlope[static_cast<size_t>(k - 1)] = peakDb[static_cast<size_t>(k)] - peakDb[static_cast<size_t>(k - 1)];
        }
        // The filters work in place, and the unsmoothed levels are still needed for the drop, the
        // spread and the plotted curve.
        v_cpy(m_smoothedMeanLevel.data(), meanDb.data(), H);
        v_cpy(m_smoothedPeakLevel.data(), peakDb.data(), H);
        m_meanLevelFilter.process(m_smoothedMeanLevel.data(), H);
        m_meanSlopeFilter.process(m_smoothedMeanSlope.data(), H - 1);
        m_peakLevelFilter.process(m_smoothedPeakLevel.data(), H);
        m_peakSlopeFilter.process(m_smoothedPeakSlope.data(), H - 1);

        double cumulative = 0.0;
        for (int k = 0; k < H; ++k) {
            // Summed in double because floats just below 1 are about 6e-8 apart, too coarse for
            // the 1e-8 test below. If no frame was analysed this is 0 / 0, and the NaN fails that
            // test, leaving the energy cut-off at half the rate.
            cumulative += static_cast<double>(mean[k]) * mean[k] / energy;
            m_cumulativeEnergy[static_cast<size_t>(k)] = cumulative;
        }

        // Energy cut-off.
        float fA = halfRate;
        int ke = -1;
        for (int k = 1; k < H; ++k) {
            const double C = m_cumulativeEnergy[static_cast<size_t>(k)];
            // First bin by which 99 % of the energy has been passed and which itself adds almost
            // nothing.
            if (C > 0.99 && C - m_cumulativeEnergy[static_cast<size_t>(k - 1)] < 1e-8) {
                ke = k;
                break;
            }
        }
        if (ke >= 0) {
            const float fe = idxToFreq(static_cast<unsigned int>(ke));
            if (fe < limit) {
                // Looks within 6 % of that bin for the steepest step. For 16000 Hz this is 15040
                // to 16960 Hz, or bins 321 to 361 with a frame length of 1024 at 48 kHz. The lower
                // bounds keep at least one step in the range.
                const int hi = std::max(static_cast<int>(freqToIndex(std::min(1.06f * fe, halfRate))), 2);
                const int lo = std::min(static_cast<int>(freqToIndex(0.94f * fe)), hi - 1);
                int bestK = -1;
                float smallest = 0.0f;
                for (int k = std::max(lo, 1); k < hi && k < H; ++k) {
                    const float step = m_smoothedMeanLevel[static_cast<size_t>(k)] - m_smoothedMeanLevel[static_cast<size_t>(k - 1)];
                    if (bestK < 0 || step < smallest) smallest = step, bestK = k;
                }
                // Without a step steeper than 1.7 dB per bin the energy merely fades out, and fA
                // stays at half the rate.
                if (bestK >= 0 && smallest < -1.7f) {
                    fA = idxToFreq(static_cast<unsigned int>(bestK));
                    const int hiIdx = std::min(hi, H - 1);
                    dropA = std::max(dropA, meanDb[static_cast<size_t>(hiIdx)] - meanDb[static_cast<size_t>(lo)]);
                }
            }
        }
        if (fA > bestA) bestA = fA, chA = c;

        // Slope cut-off.
        float fB = halfRate;
        int firstM = -1, endM = H - 1, firstP = -1, endP = H - 1;
        for (int k = k10; k < H - 1; ++k) {
            if (m_smoothedMeanSlope[static_cast<size_t>(k)] < -1.7f) {
                if (firstM < 0) firstM = k;
                // A steep bin extends the fall only if it is less than 1 kHz above the last one,
                // so an unrelated dip higher up doesn't move its end. The first steep bin always
                // qualifies, since endM starts at the top.
                if (k - endM < k1k) endM = k;
            }
            if (m_smoothedPeakSlope[static_cast<size_t>(k)] < -2.6f) {
                if (firstP < 0) firstP = k;
                endP = k;
            }
        }
        double avgSum = 0.0;
        int avgCount = 0;
        for (int k = k10; k < H - 1; ++k) avgSum += m_smoothedMeanLevel[static_cast<size_t>(k)], ++avgCount;
        const float avg = avgCount > 0 ? static_cast<float>(avgSum / avgCount) : 0.0f;
        const std::vector<float>* slope = &m_smoothedMeanSlope;
        const std::vector<float>* level = &m_smoothedMeanLevel;
        int first = firstM, end = endM;
        // Falls back to the peak curve when the mean has no steep slope and averages below -100 dB
        // from 10 kHz up.
        if (firstM < 0 && firstP >= k10 && avg < -100.0f) {
            slope = &m_smoothedPeakSlope;
            level = &m_smoothedPeakLevel;
            first = firstP;
            end = endP;
        }
        if (first >= k10 && first >= 0) {
            // Walks down from the first steep bin to where the curve is still nearly flat, then up
            // from the last one to where it levels out. If no flat bin turns up, the steep bins
            // themselves serve as the ends.
            int knee = first;
            for (int k = first; k >= k10 + 1; --k) {
                if ((*slope)[static_cast<size_t>(k)] > -0.2f) {
                    knee = k;
                    break;
                }
            }
            int floorK = end;
            for (int k = end; k <= H - 2; ++k) {
                if ((*slope)[static_cast<size_t>(k)] > -0.2f) {
                    floorK = k;
                    break;
                }
            }
            const float f1 = idxToFreq(static_cast<unsigned int>(std::max(knee - 3, 0)));
            const float f2 = idxToFreq(static_cast<unsigned int>(std::max(floorK - 3, 0)));
            const size_t kneeNext = static_cast<size_t>(std::min(knee + 1, H - 1));
            const size_t floorNext = static_cast<size_t>(std::min(floorK + 1, H - 1));
            // Accepts a fall that is narrow and deeper than 10 dB, and places the cut-off at the
            // geometric mean. Ends at 16000 and 17000 Hz have a ratio of 1.0625 and give about
            // 16492 Hz; with 18000 Hz the ratio is 1.125 and the fall is too wide. f1 is tested
            // first because it is the divisor.
            if (f1 > 0.0f && f2 / f1 < 1.12f && (*level)[kneeNext] - (*level)[floorNext] > 10.0f) fB = std::sqrt(f1 * f2);
        }
        if (fB > bestB) bestB = fB, chB = c;

        // Spread above the cut-off.
        if (fs > 48000.0f) {
            const float f = std::min(fA, fB);
            auto kc = static_cast<int>(freqToIndex(f));
            if (f < limit) {
                for (int k = kc + 1; k < H - 1; ++k) {
                    // Moves the start past the last abrupt change of slope, so the edge of the
                    // cut-off doesn't enter the averages.
                    if (std::fabs(m_smoothedMeanSlope[static_cast<size_t>(k)] - m_smoothedMeanSlope[static_cast<size_t>(k - 1)]) > 1.0f) kc = k;
                }
                double peakSum = 0.0, meanSum = 0.0;
                int count = 0;
                for (int k = kc; k < H - 1; ++k) {
                    peakSum += peakDb[static_cast<size_t>(k)];
                    meanSum += meanDb[static_cast<size_t>(k)];
                    ++count;
                }
                // Average distance in dB between peak and mean above the cut-off. It stays 0 at
                // rates up to 48 kHz, so semiHires is false there.
                if (count > 0) spread = std::max(spread, static_cast<float>(peakSum / count - meanSum / count));
            }
        }
    }

    semiHires = spread > 6.0f;
    float bandwidth = halfRate;
    size_t plotted = 0;
    // The slope estimate decides first; the energy estimate counts only if the slope found no
    // early end and the drop exceeds 16 dB. The plotted channel is the one the chosen estimate
    // came from.
    if (bestB < limit) {
        bandwidth = bestB;
        plotted = chB;
    } else if (dropA < -16.0f && bestA > 0.0f) {
        bandwidth = bestA;
        plotted = chA;
    }
    bool verdict = true;
    if (bandwidth < limit) {
        verdict = false;
        bwIssue = fs <= 48000.0f ? bwLossy : semiHires ? bwSemiHires : bwUpsampled;
    } else {
        bwIssue = bwNone;
    }
    // White noise fails the check without changing bwIssue, which can therefore be bwNone beside a
    // false result.
    if (m_whiteNoise) verdict = false;
    for (int k = 0; k < H; ++k) {
        spectrumFrequencies[k] = idxToFreq(static_cast<unsigned int>(k));
        spectrumDb[k] = !m_ready || m_meanLevels.empty() ? kMinusInfDb : m_meanLevels[plotted][static_cast<size_t>(k)];
    }
    whiteNoise = m_whiteNoise;
    detectedBandwidth = static_cast<int>(bandwidth);
    return verdict;
}

} // namespace vxq
