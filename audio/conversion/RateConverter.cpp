// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/soxr/SoxrResampler.h"

namespace Corvelane::Audio {

namespace {

// Changes the sample rate of blocks of doubles through one libsoxr resampler that carries its
// state from call to call. Both factories, whatever their settings are called, end in this same
// resampler and differ only in how they turn those settings into band edges, precision and phase.
// Blocks go through process, flush then draws out the held-back tail, and clear resets the
// resampler. Its errors while building, processing and flushing are rethrown as
// std::runtime_error, so callers need not know the platform's type.
std::unique_ptr<Platform::SoxrResampler> makeResampler(const Platform::SoxrSettings& settings)
{
    try {
        return std::make_unique<Platform::SoxrResampler>(settings);
    } catch (const Platform::SoxrError& error) {
        throw std::runtime_error(error.what());
    }
}

}  // namespace

RateConverter::RateConverter(std::unique_ptr<Platform::SoxrResampler> resampler, std::uint32_t inputRate,
                             std::uint32_t outputRate, std::uint64_t maxInputFrames)
    : m_resampler(std::move(resampler)), m_inputRate(inputRate), m_outputRate(outputRate)
{
    // What one block can give plus everything libsoxr may hold back (it works in transforms of
    // up to 2^17 input frames at high precision), so a drain after the last block always fits
    // behind that block's output.
    const double ratio = double(outputRate) / double(inputRate);
    // When the rate falls, the tail still counts 131072 frames, not fewer. Doubling the rate with
    // 4096-frame blocks gives 8192 + 262144 + 8192 = 278528 frames.
    const double tail = std::max(ratio, 1.0) * 131072.0 + 8192.0;
    m_maxOutput = std::int64_t(std::ceil(double(maxInputFrames) * ratio + tail));
}

RateConverter::~RateConverter() = default;

std::unique_ptr<RateConverter> RateConverter::createSox(std::uint32_t inputRate, std::uint32_t outputRate,
                                                        std::uint64_t maxInputFrames, const SoxRateSettings& settings)
{
    // The first two ranges are tested negated so that a NaN, which fails every comparison, is
    // refused too.
    if (!(settings.bandwidth >= 53 && settings.bandwidth <= 99.5) ||
        !(settings.antiAliasing >= 85 && settings.antiAliasing <= 100) || settings.phase < 0 || settings.phase > 100)
        throw std::runtime_error("invalid SoX rate settings");
    Platform::SoxrSettings soxr;
    soxr.inputRate = inputRate;
    soxr.outputRate = outputRate;
    soxr.passbandEnd = settings.bandwidth / 100.0;
    // Keeps the transition band at least 0.005 wide: bandwidth 95 with antiAliasing 85 would put
    // the stop below the pass, so it becomes 0.955.
    soxr.stopbandBegin = std::max(settings.antiAliasing / 100.0, soxr.passbandEnd + 0.005);
    soxr.precision = 33;  // the "-d33" of the SoX-style option list
    soxr.phaseResponse = settings.phase;
    return std::unique_ptr<RateConverter>(new RateConverter(makeResampler(soxr), inputRate, outputRate, maxInputFrames));
}

std::unique_ptr<RateConverter> RateConverter::createR8brain(std::uint32_t inputRate, std::uint32_t outputRate,
                                                            std::uint64_t maxInputFrames,
                                                            const R8brainSettings& settings)
{
    // The valid ranges of the original filter design: transition band 0.5 to 45 %,
    // attenuation 49 to 218 dB.
    const double transition = std::clamp(100.0 - settings.bandwidth, 0.5, 45.0);
    const double attenuation = std::clamp(settings.stopBandAttenuation, 49.0, 218.0);
    Platform::SoxrSettings soxr;
    soxr.inputRate = inputRate;
    soxr.outputRate = outputRate;
    // Out-of-range settings are clamped here, where createSox throws: bandwidth 95 gives 0.95, but
    // 99.9 is held to 0.995.
    soxr.passbandEnd = 1.0 - transition / 100.0;
    soxr.stopbandBegin = 1.0;
    // One bit is worth about 6.02 dB, so 144 dB asks for 24 bits; 49 dB would give 8 and is raised
    // to 20.
    soxr.precision = std::clamp(std::round(attenuation / 6.0206), 20.0, 33.0);
    // In libsoxr's scale 50 is linear phase and 0 is minimum phase.
    soxr.phaseResponse = settings.isPhaseLinear ? 50 : 0;
    return std::unique_ptr<RateConverter>(new RateConverter(makeResampler(soxr), inputRate, outputRate, maxInputFrames));
}

std::int64_t RateConverter::process(const double* input, std::int64_t frames, double* output, std::int64_t capacity)
{
    // Tested before the casts, since a negative count would turn into a huge size_t. An empty
    // block never reaches the resampler; ending the stream is left to flush.
    if (frames <= 0 || capacity <= 0)
        return 0;
    try {
        return std::int64_t(m_resampler->process(input, std::size_t(frames), output, std::size_t(capacity)));
    } catch (const Platform::SoxrError& error) {
        throw std::runtime_error(error.what());
    }
}

std::int64_t RateConverter::process(const double* input, std::int64_t frames, double* output, std::int64_t capacity,
                                    std::int64_t& consumed)
{
    // Set first, so that an early return or an exception leaves it at 0.
    consumed = 0;
    if (frames <= 0 || capacity <= 0)
        return 0;
    try {
        std::size_t taken = 0;
        const auto written = m_resampler->process(input, std::size_t(frames), output, std::size_t(capacity), taken);
        consumed = std::int64_t(taken);
        return std::int64_t(written);
    } catch (const Platform::SoxrError& error) {
        throw std::runtime_error(error.what());
    }
}

std::int64_t RateConverter::flush(double* output, std::int64_t capacity)
{
    // A 0 returned for lack of room does not mean that the tail is drained.
    if (capacity <= 0)
        return 0;
    try {
        return std::int64_t(m_resampler->flush(output, std::size_t(capacity)));
    } catch (const Platform::SoxrError& error) {
        throw std::runtime_error(error.what());
    }
}

void RateConverter::clear()
{
    m_resampler->clear();
}

}  // namespace Corvelane::Audio
