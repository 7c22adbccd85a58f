// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/src/tools/meanfilter/MeanFilter.h"

#include "analysis/src/common/dspmath/DspMath.h"

namespace vxq {

// Replaces each sample with the mean of the ring that holds the latest values, carrying ring and
// position across calls.
MeanFilter::MeanFilter(unsigned int length) : m_length(length) { init(); }

void MeanFilter::init()
{
    m_ring.assign(m_length, 0.0f);
    v_set(m_ring.data(), 0.0f, static_cast<int>(m_length));
    m_position = 0;
}

// Changing the length also discards the running history.
void MeanFilter::setNbSamples(unsigned int length)
{
    m_length = length;
    init();
}

void MeanFilter::process(float* samples, unsigned int count)
{
    // Length zero leaves the samples untouched and avoids dividing by zero.
    if (m_length == 0) return;
    const float reciprocal = 1.0f / static_cast<float>(m_length);
    for (unsigned int i = 0; i < count; ++i) {
        m_ring[m_position] = samples[i];
        if (++m_position == m_length) m_position = 0;
        // Summing afresh keeps rounding errors from accumulating. Length 4 fed 4, 4 gives 1, 2.
        float sum = 0.0f;
        for (float v : m_ring) sum += v;
        samples[i] = reciprocal * sum;
    }
}

} // namespace vxq
