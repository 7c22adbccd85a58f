// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mono 11,025 Hz stream Chromaprint fingerprints, made from interleaved 16-bit samples at
// the file's own rate. It reproduces, sample for sample, the down-mix and the integer polyphase
// resampler Chromaprint runs inside its feed when started at another rate: the same filter
// bank, the same input blocks and the state carried between them, the same last block at the
// end. Only the dot products are faster, summed eight at a time in 32-bit integers, which wrap
// exactly as the one-at-a-time sums do. Chromaprint is then started at 11,025 Hz in one channel
// and its own resampler never runs; the fingerprints stay the same.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvelane::Online {

class FingerprintResampler {
public:
    static constexpr int OutputRate = 11025;

    // False for what Chromaprint refuses to start with: no channels, or 1,000 Hz and below.
    bool reset(int sampleRate, int channels);
    // `count` interleaved samples (whole frames). What comes out is appended to `out`.
    void feed(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out);
    // The last, partly filled block.
    void flush(std::vector<std::int16_t>& out);

private:
    void resampleBlock(std::vector<std::int16_t>& out);

    int m_channels = 0;
    bool m_resampling = false;
    std::vector<std::int16_t> m_block;
    std::size_t m_filled = 0;
    // Filter bank: one row of m_taps coefficients for each phase between two input samples.
    std::vector<std::int16_t> m_filters;
    int m_taps = 0;
    int m_index = 0;
    int m_frac = 0;
    int m_sourceIncrement = 0;
    int m_destinationIncrement = 0;
};

}  // namespace Corvelane::Online
