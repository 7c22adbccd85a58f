#include "analysis/src/channel/Channel.h"

#include "analysis/src/common/dspmath/DspMath.h"

#include <cmath>

namespace vxq {

namespace {
constexpr float kSilentDb = -50.0f;
}

void Channel::init() { m_peaks.assign(m_header.nbChannels, 0.0f); }

void Channel::process(const float* samples, int nbFrames)
{
    const uint32_t channels = m_header.nbChannels;
    if (channels == 2) {
        // Stereo in one pass: both channel peaks beside the sum and difference peaks.
        float left = m_peaks[0], right = m_peaks[1], sumPeak = m_sumPeak, diffPeak = m_diffPeak;
        for (int f = 0; f < nbFrames; ++f) {
            const float l = samples[2 * static_cast<size_t>(f)], r = samples[2 * static_cast<size_t>(f) + 1];
            left = std::max(left, std::fabs(l));
            right = std::max(right, std::fabs(r));
            sumPeak = std::max(sumPeak, std::fabs(l + r));
            diffPeak = std::max(diffPeak, std::fabs(l - r));
        }
        m_peaks[0] = left, m_peaks[1] = right, m_sumPeak = sumPeak, m_diffPeak = diffPeak;
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        float peak = m_peaks[c];
        for (int f = 0; f < nbFrames; ++f) peak = std::max(peak, std::fabs(samples[static_cast<size_t>(f) * channels + c]));
        m_peaks[c] = peak;
    }
}

bool Channel::check(channelIssue& chIssue) const
{
    chIssue = chNone;
    bool verdict = true;
    uint32_t silent = 0;
    for (float peak : m_peaks) {
        if (lin2db(peak) < kSilentDb) {
            chIssue = chMuted;
            verdict = false;
            ++silent;
        }
    }
    if (silent == m_header.nbChannels) chIssue = chEmpty;
    if (!verdict) return false;
    if (m_header.nbChannels != 2) return true;
    if (lin2db(m_diffPeak) < kSilentDb) {
        chIssue = chMono;
        verdict = false;
    }
    if (lin2db(m_sumPeak) < kSilentDb) {
        chIssue = chPhaseInverted;
        return false;
    }
    return verdict;
}

} // namespace vxq
