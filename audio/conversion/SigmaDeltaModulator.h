// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel of 1-bit sigma-delta modulation: doubles at the DSD rate in, bits out, eight
// to a byte with the oldest bit in the most significant position.
//
// Every design is an error-feedback loop whose noise transfer function is synthesised when
// the modulator is made, for the rate it runs at: zeros on the unit circle inside the audio
// band, poles of a digital Butterworth high-pass placed so that the out-of-band gain peaks
// at a chosen value (the classic stability rule of 1-bit loops keeps that peak near 1.5).
// The signal passes unchanged (its transfer function is 1): full scale 1.0 in is full
// modulation out, so a half-scale tone is the usual 50 % DSD level.
//
// The eleven designs: order, zeros, out-of-band peak gain, and stability margin (the largest
// 1 kHz sine amplitude, in steps of 0.05, each design follows at every rate from DSD64 to
// DSD1024 without leaving its linear range; full scale is 1.0, the usual DSD level 0.5):
//   "clans-4"  4, all at DC, 1.40, 0.70      "sdm-4"  4, spread over 0..20 kHz, 1.45, 0.65
//   "clans-5"  5, all at DC, 1.40, 0.60      "sdm-5"  5, spread over 0..20 kHz, 1.40, 0.65
//   "clans-6"  6, all at DC, 1.35, 0.65      "sdm-6"  6, spread over 0..20 kHz, 1.40, 0.60
//   "clans-7"  7, all at DC, 1.35, 0.65      "sdm-7"  7, spread over 0..20 kHz, 1.35, 0.65
//   "clans-8"  8, all at DC, 1.30, 0.70      "sdm-8"  8, spread over 0..20 kHz, 1.30, 0.70
//   "hq"       8, spread over 0..24 kHz, 1.30, 0.70
// The spread zeros sit at the roots of the Legendre polynomial of the order, which minimises
// the integrated in-band noise; zeros at DC give less in-band suppression but a gentler rise.
// Past the margin the loop does not run away: the fed-back error is bounded, so the filter
// states stay bounded and the loop recovers when the input comes back into range (long runs
// of equal bits show the overload).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Audio {

class SigmaDeltaModulator {
public:
    // Null for an unknown name or a rate below 64 x 44100. Any thread.
    static std::unique_ptr<SigmaDeltaModulator> create(std::string_view name, std::uint32_t rate);
    // The filter name for a device's filter-type index; past the list, "sdm-7".
    static std::string_view filterName(std::int32_t index);

    // Modulates `samples` values (a multiple of 8) into samples / 8 bytes. The loop's state
    // carries over from call to call. One thread at a time.
    void process(const double* input, std::uint8_t* output, std::size_t samples);

    std::uint32_t order() const { return std::uint32_t(m_feedBack.size()); }
    const std::string& name() const { return m_name; }
    std::uint32_t rate() const { return m_rate; }
    // The designed noise gain at a normalised frequency (cycles per sample).
    double noiseGain(double frequency) const;

private:
    SigmaDeltaModulator() = default;
    std::string m_name;
    std::uint32_t m_rate = 0;
    // The noise transfer function as monic sections, four values each: d1 d2 p1 p2.
    std::vector<double> m_sections;
    std::vector<double> m_feedBack;   // NTF denominator p1 .. pN (for noiseGain)
    std::vector<double> m_numerator;  // NTF numerator 1 d1 .. dN
    std::vector<double> m_state;      // four per section
};

}  // namespace Corvelane::Audio
