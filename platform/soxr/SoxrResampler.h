// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel of libsoxr rate conversion over doubles. The filter's delay is removed by the
// library, so the output of a whole stream (after flush) lines up with its input.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace Corvelane::Platform {

class SoxrError : public std::runtime_error {
public:
    explicit SoxrError(const std::string& message) : std::runtime_error("soxr: " + message) {}
};

struct SoxrSettings {
    double inputRate = 44100;
    double outputRate = 44100;
    // Fractions of the lower of the two Nyquist frequencies.
    double passbandEnd = 0.913;
    double stopbandBegin = 1.0;
    // Bits of precision, 16 to 33; decides the stop-band attenuation.
    double precision = 28;
    // 0 minimum phase, 50 linear phase, 100 maximum phase.
    double phaseResponse = 50;
};

class SoxrResampler {
public:
    // Throws SoxrError when libsoxr refuses the settings.
    explicit SoxrResampler(const SoxrSettings& settings);
    ~SoxrResampler();
    SoxrResampler(const SoxrResampler&) = delete;
    SoxrResampler& operator=(const SoxrResampler&) = delete;

    // Takes every input frame and writes at most `capacity` output frames; output that does
    // not fit stays inside for the next call. Returns the frames written.
    std::size_t process(const double* input, std::size_t frames, double* output, std::size_t capacity);
    // The same, but when the output fills up first the rest of the input is left untaken:
    // `consumed` tells how much was taken, so the caller can offer the rest again.
    std::size_t process(const double* input, std::size_t frames, double* output, std::size_t capacity,
                        std::size_t& consumed);
    // Ends the stream: writes the tail still inside the filter, at most `capacity` frames.
    std::size_t flush(double* output, std::size_t capacity);
    // Forgets the stream, ready for a new one with the same settings.
    void clear();
    // Frames of delay inside the filter, at the output rate.
    double delay() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
