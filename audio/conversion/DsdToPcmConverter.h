// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DSD to PCM: a multistage decimating FIR per channel. The first stage takes eight one-bit
// samples per step through byte lookup tables and divides the rate by 8; each further stage
// halves it. Ratios 8 to 1024 (DSD64 to 44.1 kHz is 64).
//
// Response: pass band 0 to min(0.4535 x PCM rate, 30 kHz) (20 kHz at 44.1 kHz) within
// 0.01 dB; stop band from half the PCM rate, at least 110 dB down. Every stage is linear
// phase; delay() gives the whole chain's delay in PCM frames. DSD full scale (all bits set)
// gives 1.0, so a 50 % modulated tone comes out at half scale.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvelane::Audio {

class DsdToPcmConverter {
public:
    // 0 when the ratio dsdRate / pcmRate is a power of two from 8 to 1024 and the channels
    // 1 to 64, else -1 (the converter stays unusable). Owner's thread.
    int init(std::uint32_t channels, std::uint32_t dsdRate, std::uint32_t pcmRate);
    // The chain's delay in PCM frames.
    double delay() const { return m_delay; }
    // Converts `bytes` channel-interleaved DSD bytes (oldest bit most significant; a whole
    // number of frames of every channel) into interleaved doubles; returns the doubles
    // written. `out` holds at least maxOutput(bytes). Loading thread.
    std::size_t convert(const std::uint8_t* dsd, std::size_t bytes, double* out);
    // The most doubles convert writes for `bytes` input bytes.
    std::size_t maxOutput(std::size_t bytes) const;

    std::uint32_t ratio() const { return m_ratio; }

private:
    struct HalvingStage {
        std::vector<double> taps;
        // Per channel: the last taps.size() - 1 inputs, then the new ones.
        std::vector<std::vector<double>> history;
        std::vector<std::uint8_t> phase;
    };

    // Stage one over `count` bytes, `bytes` pointing at the first new one with the window's
    // older bytes before it.
    void firstStage(const std::uint8_t* bytes, std::size_t count, double* out) const;
    // convert over `perChannel` bytes of every channel.
    std::size_t convertSlice(const std::uint8_t* dsd, std::size_t perChannel, double* out);
    static void halve(const std::vector<double>& taps, const double* x, std::size_t outputs, double* out,
                      std::vector<double>& split);

    std::uint32_t m_channels = 0;
    std::uint32_t m_ratio = 0;
    double m_delay = 0;
    // First stage: one table of 256 sums per byte of the window.
    std::size_t m_windowBytes = 0;
    std::vector<double> m_tables;
    std::vector<std::vector<std::uint8_t>> m_byteHistory;  // per channel, newest last
    std::vector<HalvingStage> m_stages;
    std::vector<double> m_scratch;
    std::vector<double> m_split;  // a halving stage's inputs by parity
};

}  // namespace Corvelane::Audio
