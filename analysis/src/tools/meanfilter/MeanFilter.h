// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving average of the last N values, in place; the ring starts at zero, so the first N-1
// outputs after init average in zeros, and consecutive calls continue one running average.

#include <vector>

namespace vxq {

class MeanFilter {
public:
    explicit MeanFilter(unsigned int length);
    void init();
    void setNbSamples(unsigned int length);
    void process(float* samples, unsigned int count);

private:
    unsigned int m_length;
    std::vector<float> m_ring;
    unsigned int m_position = 0;
};

} // namespace vxq
