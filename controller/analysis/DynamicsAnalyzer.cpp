// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/analysis/DynamicsAnalyzer.h"

#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/util/Paths.h"
#include "platform/ebur128/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace Corvelane::Audio {

namespace {

// Beyond these no file of a library is real, and a channel count or rate read from a tag
// must not size a multi-gigabyte buffer.
constexpr std::uint32_t kDynamicsMaxChannels = 8;
// With the channel limit this caps one block at 8 × 2,304,000 × 4 bytes, about 74 MB.
constexpr std::uint32_t kDynamicsMaxRate = 768000;

double dynamicsChannelValue(std::vector<float> peaks, std::vector<double> powers, bool& usable)
{
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    std::sort(powers.begin(), powers.end(), std::greater<>());
    const std::size_t n = std::min(peaks.size(), powers.size());
    double power = 0;
    double reference = 0;
    if (n >= 5) {
        // Whole division: 12 blocks average the 2 largest powers, 4 blocks take the branch below.
        const std::size_t m = n / 5;
        double sum = 0;
        for (std::size_t i = 0; i < m; ++i) sum += powers[i];
        power = sum / double(m);
        reference = peaks[1];
    } else {
        power = powers[0];
        reference = peaks[0];
    }
    // The negated test also catches NaN. With five or more blocks, a single block that isn't
    // silent ends here too, since the second-largest peak is then 0.
    if (!(reference > 0)) {
        usable = false;
        return 0;
    }
    return -20.0 * std::log10(std::sqrt(power) / reference);
}

}  // namespace

std::int32_t dynamicRangeRule(std::uint32_t channelCount, const std::vector<std::vector<float>>& peaks,
                              const std::vector<std::vector<double>>& powers)
{
    if (channelCount == 0 || peaks.size() < channelCount || powers.size() < channelCount) return 0;
    if (peaks[0].empty() || powers[0].empty()) return 0;
    double sum = 0;
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        if (peaks[c].empty() || powers[c].empty()) return 0;
        bool usable = true;
        sum += dynamicsChannelValue(peaks[c], powers[c], usable);
        // One silent channel voids the whole result: a stereo file with an empty right side gives
        // 0.
        if (!usable) return 0;
    }
    // The added half makes the truncation round positive values: 9.5 becomes 10, 9.4 becomes 9.
    const double value = sum / double(channelCount) + 0.5;
    // A power of 0 beside a peak above 0 makes the logarithm infinite, and converting that to an
    // integer would be undefined.
    if (!std::isfinite(value)) return 0;
    return std::int32_t(std::trunc(value));
}

std::uint32_t DynamicsAnalyzer::blockFramesFor(std::uint32_t rate)
{
    return rate == 44100 ? 132480u : 3u * rate;
}

DynamicsAnalyzer::DynamicsAnalyzer(std::uint32_t channels, std::uint32_t rate, float*& buffer, std::size_t& bufferBytes)
    : sampleRate(rate), channelCount(channels)
{
    if (rate == 0) throw std::runtime_error("SynamicsAnalyzer requires non null sample rate");
    // May wrap for an absurd rate, but the limit check that follows throws before the length is
    // used.
    blockFrames = blockFramesFor(rate);
    if (channels > kDynamicsMaxChannels || rate > kDynamicsMaxRate)
        throw std::runtime_error("DynamicsAnalyzer: more than 8 channels or a rate above 768 kHz");
    loudnessState = Platform::LoudnessMeter::create(channels, rate);
    if (!loudnessState) throw std::runtime_error("EBUR128 init error");
    blockPeaks.resize(channels);
    blockPowers.resize(channels);
    const std::size_t needed = std::size_t(channels) * blockFrames * sizeof(float);
    // A buffer that is large enough is kept. Otherwise the new one is allocated before the old is
    // freed, so a failed allocation leaves the caller's pointer and size valid. Stereo at 44.1 kHz
    // needs 2 × 132480 × 4 = 1,059,840 bytes.
    if (!buffer || bufferBytes < needed) {
        void* fresh = nullptr;
        if (posix_memalign(&fresh, 4096, needed) != 0 || !fresh) throw std::bad_alloc();
        std::free(buffer);
        buffer = static_cast<float*>(fresh);
        bufferBytes = needed;
    }
    // Borrowed: the destructor does not free it, and the caller must keep it alive while
    // analyzeFile runs.
    sampleBuffer = buffer;
}

// The sample buffer is not taken over and stays null, so analyzeFile on the new object returns
// false. Finished analyzers can thus be collected while the next file reuses the buffer.
DynamicsAnalyzer::DynamicsAnalyzer(DynamicsAnalyzer&& other) noexcept
    : loudnessState(std::move(other.loudnessState)),
      sampleRate(other.sampleRate),
      channelCount(other.channelCount),
      blockFrames(other.blockFrames),
      blockPeaks(std::move(other.blockPeaks)),
      blockPowers(std::move(other.blockPowers))
{
    other.blockPeaks.clear();
    other.blockPowers.clear();
}

// Defined here because the header only forward-declares LoudnessMeter, and the unique_ptr needs
// the complete type to delete it.
DynamicsAnalyzer::~DynamicsAnalyzer() = default;

void DynamicsAnalyzer::m_measureBlock(std::size_t frames)
{
    const std::size_t stride = channelCount;
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        const float* at = sampleBuffer + c;
        float peak = 0;
        float sum = 0;
        // Sequential on purpose: the DR value rounds at .5, so the sum must not depend on how
        // a compiler would split it.
        for (std::size_t i = 0; i < frames; ++i) {
            const float x = at[i * stride];
            const float magnitude = std::fabs(x);
            if (magnitude > peak) peak = magnitude;
            sum += x * x;
        }
        blockPeaks[c].push_back(peak);
        // The factor 2 puts a full-scale sine, whose mean square is 0.5, at power 1. The divisor
        // is the full block length even for a short last block: half a block at the same level
        // counts half the power.
        blockPowers[c].push_back(2.0 * double(sum) / double(blockFrames));
    }
    loudnessState->addFrames(sampleBuffer, frames);
}

bool DynamicsAnalyzer::analyzeFile(const std::string& path, const std::shared_ptr<xplatform::Semaphore>& stop,
                                   bool* stopped)
{
    if (!sampleBuffer || !loudnessState) return false;
    auto device = AudioDeviceDescription::makeOffline();
    device.uid = "ReplayGain";
    auto loader = AudioFileLoader::create(Util::pathToFileUrl(path), int(channelCount), device, "", "");
    if (!loader) return false;
    // Releases the loader on every return from here on, early ones included.
    struct ReleaseDynamicsSource {
        AudioFileLoader& loader;
        ~ReleaseDynamicsSource() { loader.release(); }
    } release{*loader};
    // Block length and meter were set up for one rate, so a file at another cannot be measured.
    if (loader->sampleRate != sampleRate) return false;
    if (!loader->prepareConversion()) return false;
    // The direct reads give the file's own channels at its own rate.
    const std::uint32_t delivered = loader->processChannels;
    const bool dualMono = delivered == 1 && channelCount == 2;
    if (delivered != channelCount && !dualMono) return false;

    const auto read = [&](std::int32_t& status) {
        std::int64_t n = loader->readInterleavedFloat(sampleBuffer, blockFrames, status);
        // The buffer has room for exactly blockFrames frames; a larger count would send the loops
        // past its end.
        if (n > std::int64_t(blockFrames)) n = blockFrames;
        // Spreads mono to stereo in place, last frame first. Three samples a b c go to slots 4–5,
        // 2–3, 0–1; going forward, the first write would overwrite b in slot 1.
        if (dualMono && n > 0)
            for (std::int64_t i = n - 1; i >= 0; --i) sampleBuffer[2 * i] = sampleBuffer[2 * i + 1] = sampleBuffer[i];
        return n;
    };
    std::int32_t status = 0;
    std::int64_t n = read(status);
    while (n > 0 && (status == 0 || status == ReadStatusEnd)) {
        m_measureBlock(std::size_t(n));
        // The read that reaches the end still brought frames: they are the file's ending.
        if (status == ReadStatusEnd) break;
        n = read(status);
        // Looked at only after a further read, so a file that ends within its first read completes
        // despite a stop. The flag is what tells a stop from a read failure, as both return false.
        if (stop && stop->wait(0)) {
            if (stopped) *stopped = true;
            return false;
        }
    }
    // A failed read gives false, though the blocks measured before it stay in the lists. A file
    // without frames can give true, with a DR of 0.
    return status == 0 || status == ReadStatusEnd;
}

std::int32_t DynamicsAnalyzer::dynamicRange() const
{
    return dynamicRangeRule(channelCount, blockPeaks, blockPowers);
}

double DynamicsAnalyzer::integratedLoudness() const
{
    return Platform::LoudnessMeter::integratedLoudness({loudnessState.get()});
}

double DynamicsAnalyzer::loudnessRangeLu() const
{
    return Platform::LoudnessMeter::loudnessRange({loudnessState.get()});
}

double DynamicsAnalyzer::samplePeak() const
{
    float peak = 0;
    for (const auto& list : blockPeaks)
        for (float value : list) peak = std::max(peak, value);
    return double(peak);
}

TrackLoudnessResult DynamicsAnalyzer::trackResult(std::optional<std::int64_t> trackId, const std::string& path) const
{
    TrackLoudnessResult result;
    result.trackId = trackId;
    result.path = path;
    const double loudness = integratedLoudness();
    // A file at −23 LUFS gets −18 − (−23) = +5 dB, one at −9 gets −9 dB; silence measures minus
    // infinity and leaves the gain absent.
    if (std::isfinite(loudness)) result.gain = ReplayGainReferenceLufs - loudness;
    result.peak = samplePeak();
    const double range = loudnessRangeLu();
    result.loudnessRange = std::isfinite(range) ? range : 0.0;
    // Set in every case here: a DR that cannot be computed is stored as 0, not as absent.
    result.dynamicRange = dynamicRange();
    return result;
}

AlbumLoudnessValues DynamicsAnalyzer::albumValues(const std::vector<DynamicsAnalyzer>& analyzers)
{
    AlbumLoudnessValues values;
    if (analyzers.empty()) return values;
    std::vector<const Platform::LoudnessMeter*> meters;
    for (const auto& analyzer : analyzers) meters.push_back(analyzer.loudnessState.get());
    // Measured over all meters together, not averaged from the track gains.
    const double loudness = Platform::LoudnessMeter::integratedLoudness(meters);
    if (std::isfinite(loudness)) values.gain = ReplayGainReferenceLufs - loudness;
    const double range = Platform::LoudnessMeter::loudnessRange(meters);
    values.loudnessRange = std::isfinite(range) ? range : 0.0;
    for (const auto& analyzer : analyzers) values.peak = std::max(values.peak, analyzer.samplePeak());

    const std::uint32_t channels = analyzers.front().channelCount;
    // Joining the lists needs matching channels; on a mismatch only the DR stays absent, as gain,
    // range and peak are already set.
    for (const auto& analyzer : analyzers)
        if (analyzer.channelCount != channels) return values;
    // The rule runs once over the joined lists: one silent track does not void the album.
    std::vector<std::vector<float>> peaks(channels);
    std::vector<std::vector<double>> powers(channels);
    for (const auto& analyzer : analyzers)
        for (std::uint32_t c = 0; c < channels && c < analyzer.blockPeaks.size(); ++c) {
            peaks[c].insert(peaks[c].end(), analyzer.blockPeaks[c].begin(), analyzer.blockPeaks[c].end());
            powers[c].insert(powers[c].end(), analyzer.blockPowers[c].begin(), analyzer.blockPowers[c].end());
        }
    // The loudest fifth is picked from the whole album: tracks of 10 and 15 blocks average the 5
    // largest of 25 powers, wherever they fall, so the result is not the mean of the track values.
    values.dynamicRange = dynamicRangeRule(channels, peaks, powers);
    return values;
}

}  // namespace Corvelane::Audio
