// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/loaders/StreamRateFollower.h"

#include <algorithm>
#include <exception>

#include "audio/conversion/RateConverter.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// More than one packet of any codec these streams carry holds (2048 frames with SBR).
constexpr std::uint64_t kLargestBlock = 16384;

}  // namespace

// The constructor and destructor are defined here because the header only declares RateConverter;
// destroying the unique_ptr elements needs the complete type.
StreamRateFollower::StreamRateFollower() = default;
StreamRateFollower::~StreamRateFollower() = default;

// Keeps the converters and their rates, so the next convert at the same settings reuses them and
// channels() still reports their count.
void StreamRateFollower::clear()
{
    for (auto& converter : m_converters)
        converter->clear();
    m_holding = false;
}

bool StreamRateFollower::drain(std::vector<double>& block, std::int64_t& frames)
{
    frames = 0;
    if (!m_holding || m_converters.empty())
        return true;
    // Dropped before flushing, so a second drain gives 0 frames instead of flushing again.
    m_holding = false;
    const std::size_t channels = m_converters.size();
    const std::int64_t capacity = m_converters.front()->maxOutput();
    m_out.resize(std::size_t(capacity));
    std::int64_t produced = -1;
    for (std::size_t c = 0; c < channels; ++c) {
        const std::int64_t n = m_converters[c]->flush(m_out.data(), capacity);
        if (n < 0)
            return false;
        // The first channel's count sizes the interleaved result; later channels write into it at
        // most that many frames.
        if (produced < 0) {
            produced = n;
            m_converted.assign(std::size_t(n) * channels, 0.0);
        }
        for (std::int64_t f = 0; f < std::min(n, produced); ++f)
            m_converted[std::size_t(f) * channels + c] = m_out[std::size_t(f)];
        // Ready for a later stretch at the same rates.
        m_converters[c]->clear();
    }
    block.swap(m_converted);
    frames = produced;
    return true;
}

bool StreamRateFollower::convert(std::vector<double>& block, std::int64_t& frames, std::uint32_t channels,
                                 std::uint32_t inputRate, std::uint32_t outputRate)
{
    // The converters are created for blocks of at most kLargestBlock frames, so a longer one is
    // turned away before anything changes.
    if (channels == 0 || frames < 0 || std::uint64_t(frames) > kLargestBlock)
        return false;
    // Rebuilding discards whatever the old converters still hold; a caller that wants the tail of
    // the earlier stretch drains first.
    if (m_converters.size() != channels || m_inputRate != inputRate || m_outputRate != outputRate) {
        m_converters.clear();
        try {
            for (std::uint32_t c = 0; c < channels; ++c)
                m_converters.push_back(RateConverter::createSox(inputRate, outputRate, kLargestBlock, SoxRateSettings()));
        } catch (const std::exception& error) {
            logMessage(std::string("Stream rate change: no converter: ") + error.what(), Util::LogError);
            // An empty list never matches a nonzero channel count, so the next call tries to build
            // the converters again.
            m_converters.clear();
            return false;
        }
        m_inputRate = inputRate;
        m_outputRate = outputRate;
    }
    const std::int64_t capacity = m_converters.front()->maxOutput();
    // Set even when no output appears yet, since the input may still sit in the filter waiting for
    // drain.
    m_holding = m_holding || frames > 0;
    m_plane.resize(std::size_t(frames));
    m_out.resize(std::size_t(capacity));
    std::int64_t produced = -1;
    for (std::uint32_t c = 0; c < channels; ++c) {
        // Picks one channel out of the interleaved block: in stereo, frame 3 of channel 1 is value
        // 3 * 2 + 1 = 7.
        for (std::int64_t f = 0; f < frames; ++f)
            m_plane[std::size_t(f)] = block[std::size_t(f) * channels + c];
        const std::int64_t n = m_converters[c]->process(m_plane.data(), frames, m_out.data(), capacity);
        // Every channel's converter has the same settings and input: the same count comes out.
        if (produced < 0) {
            produced = n;
            m_converted.assign(std::size_t(n) * channels, 0.0);
        }
        for (std::int64_t f = 0; f < std::min(n, produced); ++f)
            m_converted[std::size_t(f) * channels + c] = m_out[std::size_t(f)];
    }
    // The caller's old storage becomes the scratch buffer of the next call.
    block.swap(m_converted);
    frames = std::max<std::int64_t>(produced, 0);
    return true;
}

}  // namespace Corvelane::Audio
