// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel of sample-rate conversion, behind one interface for both converter kinds
// (2 the SoX-style converter, 3 the r8brain-style converter; both run on libsoxr here).

#include <cstdint>
#include <memory>

namespace Corvelane::Platform {
class SoxrResampler;
}

namespace Corvelane::Audio {

// The "sox" group of a device's conversion settings.
struct SoxRateSettings {
    double bandwidth = 95.0;     // pass band, percent of Nyquist
    std::int32_t filterLength = 1000;
    double antiAliasing = 99.0;  // where the stop band starts, percent of Nyquist
    std::int32_t phase = 50;     // 0 minimum, 50 linear, 100 maximum
};

// The "r8brain" group of a device's conversion settings.
struct R8brainSettings {
    double bandwidth = 99.0;            // percent; the transition band is 100 minus this
    double stopBandAttenuation = 218.0; // dB
    bool isPhaseLinear = true;
};

class RateConverter {
public:
    // Kind 2: the SoX-style filter. Throws std::runtime_error when the settings are refused.
    static std::unique_ptr<RateConverter> createSox(std::uint32_t inputRate, std::uint32_t outputRate,
                                                    std::uint64_t maxInputFrames, const SoxRateSettings& settings);
    // Kind 3: the r8brain-style filter, at libsoxr's highest precision.
    static std::unique_ptr<RateConverter> createR8brain(std::uint32_t inputRate, std::uint32_t outputRate,
                                                        std::uint64_t maxInputFrames, const R8brainSettings& settings);

    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Converts `frames` input frames (at most the maximum input given at construction) and
    // writes the frames that come out, at most `capacity`. Any thread, one at a time.
    std::int64_t process(const double* input, std::int64_t frames, double* output, std::int64_t capacity);
    // The same without a bound on the input: when `capacity` fills first, the input not taken
    // stays with the caller; `consumed` says how much was taken.
    std::int64_t process(const double* input, std::int64_t frames, double* output, std::int64_t capacity,
                         std::int64_t& consumed);
    // Ends the stream and writes what is still inside the filter, at most `capacity` frames.
    std::int64_t flush(double* output, std::int64_t capacity);
    // Forgets the stream (after a seek).
    void clear();
    // Output frames one call of `process` can produce at most, with room for a flush after it.
    std::int64_t maxOutput() const { return m_maxOutput; }

    std::uint32_t inputRate() const { return m_inputRate; }
    std::uint32_t outputRate() const { return m_outputRate; }

private:
    RateConverter(std::unique_ptr<Platform::SoxrResampler> resampler, std::uint32_t inputRate,
                  std::uint32_t outputRate, std::uint64_t maxInputFrames);
    std::unique_ptr<Platform::SoxrResampler> m_resampler;
    std::uint32_t m_inputRate;
    std::uint32_t m_outputRate;
    std::int64_t m_maxOutput;
};

}  // namespace Corvelane::Audio
