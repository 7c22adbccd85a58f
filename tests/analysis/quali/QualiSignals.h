// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test signals for the analysis library, generated in the test: tones, noise (white, pink,
// band-limited by spectral synthesis through the FFT library), clicks, plateaus, silence;
// their left-justified integer form; and a whole analysis run over them.

#include "analysis/src/veriloxquali/QualiRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VeriloxQuali;

namespace QualiTests {

// Interleaved float samples at full scale +-1.
struct Signal {
    uint32_t channels = 1;
    uint32_t rate = 44100;
    std::vector<float> samples;
    uint64_t frames() const { return samples.size() / channels; }
    float& at(uint64_t frame, uint32_t channel) { return samples[frame * channels + channel]; }
};

Signal silence(uint32_t channels, uint32_t rate, uint64_t frames);
// amplitude * sin(2 pi f t + phase) in every listed channel (all when empty).
void addSine(Signal& s, double frequency, double amplitude, double phase = 0.0, std::vector<uint32_t> channels = {});
// Deterministic white noise, uniform in [-amplitude, amplitude], independent per channel.
void addWhiteNoise(Signal& s, double amplitude, uint32_t seed);
// Noise with a 1/f power spectrum (pink) from lowHz to highHz and nothing outside, made in the
// frequency domain with random phases: an exact brick wall. Peak normalised to `peak`.
// Independent per channel (seed + channel).
void addBandNoise(Signal& s, double lowHz, double highHz, double peak, uint32_t seed, std::vector<uint32_t> channels = {});
// Linear fades to exactly 0 over the first and last `frames` frames.
void fade(Signal& s, uint64_t frames);

// Round to `bits` and left-justify in 32 bits, clamped to the integer range.
std::vector<int32_t> toInt(const Signal& s, uint32_t bits);

struct Analysis {
    std::shared_ptr<VeriloxQuali> object;
    qualiResults* results = nullptr;
    std::string json; // compact document
};

struct Options {
    uint32_t bits = 24;
    uint32_t blockFrames = 131072;
    bool appDcSettings = false; // 4000 / 4000 ms, as the application sets them
    // Which detectors run: all by default.
    bool bitResolution = true, channel = true, dc = true, bandwidth = true, loudness = true, click = true, hardCut = true;
};

Analysis analyse(const Signal& s, const Options& options = {});
Analysis analyseInts(const std::vector<int32_t>& samples, uint32_t channels, uint32_t rate, const Options& options);

// Writes a 16-, 24- or 32-bit PCM WAV file of the signal for the peer tools.
void writeWav(const std::string& path, const Signal& s, uint32_t bits);
// Reads a 16-bit PCM WAV file (as sox and ffmpeg write them with -b 16 / pcm_s16le).
Signal readWav16(const std::string& path);

} // namespace QualiTests
