// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PCM to DSD for a DSD device: each channel is resampled to the DSD rate, modulated to one
// bit by its own sigma-delta loop and packed into the device's route (DSD over PCM or a
// native container), three stage tasks per channel running side by side on the low-priority
// pool for every run of input the loading task hands in.
//
// The bit stream depends only on the PCM stream, never on how it is cut into runs: the
// resamplers, the modulators, the samples short of a whole byte and the bytes short of a
// whole packing unit all carry over from run to run (and, through takeOverState, from track
// to track at a gapless join).
//
// Output is counted in container samples (one double each, as the slot's converter takes
// them): a unit of packed bytes gives `samplesPerUnit` samples and `framesPerUnit` frames.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/conversion/RateConverter.h"
#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/PlayBuffer.h"

namespace Corvelane::Audio {

class SigmaDeltaModulator;

class AudioDSDUpsampler : public std::enable_shared_from_this<AudioDSDUpsampler> {
public:
    // Throws std::runtime_error "Trying to init AudioDSDUpsampler with a device not capable
    // of such DSD rate" when the device takes the multiple in no route. Any thread.
    static std::shared_ptr<AudioDSDUpsampler> create(std::uint32_t inputRate, std::uint32_t dsdMultiple,
                                                     std::uint32_t channelCount, std::uint32_t maxChannels,
                                                     const std::vector<std::int32_t>& channelIndices,
                                                     const AudioDeviceDescription& device);
    ~AudioDSDUpsampler();
    AudioDSDUpsampler(const AudioDSDUpsampler&) = delete;
    AudioDSDUpsampler& operator=(const AudioDSDUpsampler&) = delete;

    // Builds the rate converters, the modulators and the stage buffers unless they exist
    // (first use, after reset, or taken over). False when a converter or a modulator cannot
    // be made; nothing is kept then. Loading thread.
    bool setUp();
    // Forgets the stream after a seek: the next run builds everything afresh. Loading thread.
    void reset();
    // Converts one run of `frames` input frames (0 flushes the converters' tails) from
    // `input` (one buffer per source channel) into `output`, interleaved doubles with
    // `slotChannels` per container sample, at most `capacity` samples per channel. Returns
    // the frames written (framesPerUnit x units), or -1 when the upsampler cannot be set up.
    // Stops early, writing nothing more, once `abort` is set. Loading thread.
    std::int64_t process(const double* const* input, std::int64_t frames, double* output, std::uint32_t slotChannels,
                         std::int64_t capacity, const std::atomic<bool>* abort);
    // Container samples per channel one run of `frames` input frames can give at most.
    std::int64_t maxOutputSamples(std::int64_t frames) const;
    // Moves `other`'s converters, modulators, buffers and carries into this upsampler, which
    // must own none yet; `other` is left empty. Owner's thread, neither running.
    void takeOverState(AudioDSDUpsampler& other);
    bool hasModulators() const { return !m_channels.empty() && m_channels.front().modulator; }
    // Restarts the rate converters after their tails were flushed, keeping the modulators and
    // the carries (the next track of a gapless run continues the bit stream). Loading thread.
    void restartConverters();
    // Whether the last of `n` freshly modulated bytes hold a run of 32 equal bits: the loop has
    // left its stable range. Any thread.
    static bool endsInEqualBits(const std::uint8_t* fresh, std::int64_t n);
    // `units` packing units of the DSD idle pattern on every output, in the slot's doubles.
    PlayBuffer<double> idleSamples(std::uint32_t slotChannels, std::int64_t units) const;

    // Settings (fixed by the constructor).
    std::uint32_t inputRate = 0;
    std::uint32_t outputRate = 176400;
    std::uint32_t dsdRate = 0;
    std::uint32_t outputBits = 24;
    std::uint32_t channelCount = 0;
    std::uint32_t maxChannels = 0;
    std::vector<std::int32_t> channelIndices;
    std::uint32_t variant = 0;  // the route, 5 to 13
    std::uint32_t wordBits = 8;
    std::uint32_t rateFactor = 4;   // blocks per second of input
    std::uint32_t blockFactor = 20;  // blocks per run of five seconds
    std::uint64_t bytesPerWord = 1;  // DSD bytes in one packing unit
    // Slot frames one packing unit fills: the DSD bits it carries in the native routes (the
    // slot counts native DSD in bits), two DSD-over-PCM frames in routes 5 and 6.
    std::uint32_t framesPerUnit = 1;
    std::uint32_t samplesPerUnit = 1;
    AudioDeviceSettings::Processing processing;
    std::string filterName;
    // Little-endian native words carry each byte's oldest bit high (ALSA's DSD formats) rather
    // than low. The loader sets it from the slot format.
    bool oldestBitHigh = false;

private:
    AudioDSDUpsampler() = default;
    struct Channel {
        std::unique_ptr<RateConverter> converter;
        std::unique_ptr<SigmaDeltaModulator> modulator;
        PlayBuffer<double> resampled[2];
        PlayBuffer<std::uint8_t> modulated[2];
        // Resampled samples short of a whole byte, and modulated bytes short of a whole unit.
        std::vector<double> carrySamples;
        std::vector<std::uint8_t> carryBytes;
    };
    struct Pipeline;
    void m_resampleStage(Pipeline& p, std::uint32_t c, const double* input);
    void m_modulateStage(Pipeline& p, std::uint32_t c);
    void m_packStage(Pipeline& p, std::uint32_t c, double* output, std::uint32_t slotChannels, std::int64_t capacity);
    void m_pack(const std::uint8_t* bytes, std::int64_t units, double* output, std::uint32_t slotChannels,
                std::int64_t column) const;
    std::int64_t m_blockSamples() const { return std::int64_t(dsdRate / rateFactor); }
    std::vector<Channel> m_channels;
};

}  // namespace Corvelane::Audio
