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
    for (int f = 0; f < nbFrames; ++f) {
        const float* frame = samples + static_cast<size_t>(f) * channels;
        for (uint32_t c = 0; c < channels; ++c) m_peaks[c] = std::max(m_peaks[c], std::fabs(frame[c]));
        if (channels == 2) {
            m_sumPeak = std::max(m_sumPeak, std::fabs(frame[0] + frame[1]));
            m_diffPeak = std::max(m_diffPeak, std::fabs(frame[0] - frame[1]));
        }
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
