// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/analysis/quali/QualiSignals.h"

#include "analysis/fft/Fft.h"
#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace QualiTests {

// A zeroed buffer sets the length, rate and channel count that the add functions below keep, since
// they sum into existing samples instead of appending.
Signal silence(uint32_t channels, uint32_t rate, uint64_t frames)
{
    Signal s;
    s.channels = channels;
    s.rate = rate;
    s.samples.assign(frames * channels, 0.0f);
    return s;
}

// The channel list is taken by value so that an empty one can be filled in here without touching
// the caller's.
void addSine(Signal& s, double frequency, double amplitude, double phase, std::vector<uint32_t> channels)
{
    if (channels.empty())
        for (uint32_t c = 0; c < s.channels; ++c) channels.push_back(c);
    for (uint64_t f = 0; f < s.frames(); ++f) {
        // The angle is computed from the frame index, not accumulated, so rounding errors don't
        // build up over long signals.
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(f) / s.rate + phase);
        for (uint32_t c : channels) s.at(f, c) += static_cast<float>(v);
    }
}

void addWhiteNoise(Signal& s, double amplitude, uint32_t seed)
{
    // One generator serves the interleaved samples in order, so a channel's noise also depends on
    // the channel count.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    for (float& v : s.samples) v += static_cast<float>(uniform(random));
}

void addBandNoise(Signal& s, double lowHz, double highHz, double peak, uint32_t seed, std::vector<uint32_t> channels)
{
    if (channels.empty())
        for (uint32_t c = 0; c < s.channels; ++c) channels.push_back(c);
    // One period of a power-of-two length covering the signal; tiled when it is longer.
    int n = 1024;
    while (static_cast<uint64_t>(n) < s.frames() && n < (1 << 22)) n *= 2;
    for (uint32_t c : channels) {
        // Seeding per channel keeps a channel's noise independent of which others are listed. Seed
        // 5 on channel 1 and seed 6 on channel 0 therefore draw the same phases.
        std::mt19937 random(seed + c);
        std::uniform_real_distribution<double> phaseOf(0.0, 2.0 * std::numbers::pi);
        std::vector<double> spectrum(static_cast<size_t>(n), 0.0), time(static_cast<size_t>(n), 0.0);
        // Starting at bin 1 leaves slots 0 and 1 zero, so no constant offset is added.
        for (int k = 1; k < n / 2; ++k) {
            const double f = static_cast<double>(k) * s.rate / n;
            const double phase = phaseOf(random);
            // The phase is drawn before this skip, so a bin keeps its phase when the band limits
            // change.
            if (f < lowHz || f > highHz) continue;
            // Amplitude 1/sqrt(f) gives power 1/f: 0.1 at 100 Hz and 0.01 at 10 kHz, a power ratio
            // of 100.
            const double magnitude = 1.0 / std::sqrt(f);
            spectrum[static_cast<size_t>(2 * k)] = magnitude * std::cos(phase);
            spectrum[static_cast<size_t>(2 * k + 1)] = magnitude * std::sin(phase);
        }
        if (!lf_realfft_d(time.data(), spectrum.data(), n, -1)) throw std::runtime_error("inverse FFT refused");
        double largest = 0.0;
        for (double v : time) largest = std::max(largest, std::fabs(v));
        // The peak is measured over the whole period, so a shorter signal may stay below it. A
        // band without bins gives zero and adds nothing.
        const double scale = largest > 0.0 ? peak / largest : 0.0;
        for (uint64_t f = 0; f < s.frames(); ++f) s.at(f, c) += static_cast<float>(time[f % static_cast<uint64_t>(n)] * scale);
    }
}

// A length of 0 changes nothing. If the fades are longer than half the signal they overlap and
// their gains multiply.
void fade(Signal& s, uint64_t frames)
{
    const uint64_t total = s.frames();
    for (uint64_t f = 0; f < std::min(frames, total); ++f) {
        // With 4 frames the gains are 0, 0.25, 0.5 and 0.75, mirrored at the end.
        const float g = static_cast<float>(f) / static_cast<float>(frames);
        for (uint32_t c = 0; c < s.channels; ++c) {
            s.at(f, c) *= g;
            s.at(total - 1 - f, c) *= g;
        }
    }
}

std::vector<int32_t> toInt(const Signal& s, uint32_t bits)
{
    // For 16 bits this is 32767, so -1.0 becomes -32767 and -32768 is reached by louder input
    // alone.
    const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1.0;
    std::vector<int32_t> out(s.samples.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double v = std::clamp(std::round(s.samples[i] * full), -full - 1.0, full);
        // Shifting as unsigned keeps negative values well defined: -1 at 16 bits becomes
        // 0xFFFF0000. The shift needs bits from 1 to 32.
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)) << (32 - bits));
    }
    return out;
}

// Expects left-justified samples, as toInt makes them. The detectors are switched before the first
// block, and check comes after the last.
Analysis analyseInts(const std::vector<int32_t>& samples, uint32_t channels, uint32_t rate, const Options& o)
{
    Analysis run;
    // A trailing partial frame is dropped.
    const uint64_t frames = samples.size() / channels;
    run.object = VeriloxQuali::create(channels, rate, o.bits, frames);
    VeriloxQuali& q = *run.object;
    q.enableBitResolution(o.bitResolution);
    q.enableChannel(o.channel);
    q.enableDcDetection(o.dc);
    q.enableBandwidth(o.bandwidth);
    q.enableLoudness(o.loudness);
    q.enableAnalogClick(o.click);
    q.enableHardCut(o.hardCut);
    if (o.appDcSettings) {
        q.setDcStartSilenceMinLengthMs(4000);
        q.setDcEndSilenceMinLengthMs(4000);
    }
    std::vector<int32_t> block;
    // blockFrames must be above zero or f would not advance. 300000 frames in blocks of 131072 end
    // with one of 37856.
    for (uint64_t f = 0; f < frames; f += o.blockFrames) {
        const uint64_t n = std::min<uint64_t>(o.blockFrames, frames - f);
        block.assign(samples.begin() + static_cast<std::ptrdiff_t>(f * channels),
                     samples.begin() + static_cast<std::ptrdiff_t>((f + n) * channels));
        if (q.process(block.data(), static_cast<int32_t>(n)) != 0) throw std::runtime_error("block refused");
    }
    run.results = q.check();
    nlohmann::ordered_json document;
    q.serializeResults(document);
    run.json = document.dump();
    return run;
}

Analysis analyse(const Signal& s, const Options& options)
{
    return analyseInts(toInt(s, options.bits), s.channels, s.rate, options);
}

namespace {
// Writes the lowest bytes first, as WAV needs on any host.
void put(std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}
} // namespace

void writeWav(const std::string& path, const Signal& s, uint32_t bits)
{
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = bits / 8;
    const auto dataSize = static_cast<uint32_t>(s.samples.size() * bytes);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 36 more header bytes, then the data.
    put(out, 36 + dataSize, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, s.channels, 2);
    put(out, s.rate, 4);
    put(out, s.rate * s.channels * bytes, 4);
    put(out, s.channels * bytes, 2);
    put(out, bits, 2);
    out.write("data", 4);
    put(out, dataSize, 4);
    // Shifting down undoes the left justification; the sign survives because put writes just the
    // sample's own bytes.
    for (int32_t v : toInt(s, bits)) put(out, static_cast<uint32_t>(v) >> (32 - bits), static_cast<int>(bytes));
}

Signal readWav16(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Going through uint8_t stops bytes above 0x7F from being sign-extended into the upper bits.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Signal s;
    // Chunks start after the 12 bytes of RIFF, size and WAVE.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(&bytes[at], 4);
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            s.channels = u16(at + 10);
            s.rate = u32(at + 12);
            if (u16(at + 22) != 16) throw std::runtime_error("not 16-bit");
        } else if (id == "data") {
            // A declared size beyond the end of the file is cut to the bytes present.
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            s.samples.resize(count);
            for (size_t i = 0; i < count; ++i)
                s.samples[i] = static_cast<float>(static_cast<int16_t>(u16(at + 8 + 2 * i))) / 32767.0f;
            // Reading stops at the data, so a format chunk has to come before it to replace the
            // default channels and rate.
            break;
        }
        // Chunks are padded to even length: a size of 5 advances 14 bytes.
        at += 8 + size + (size & 1);
    }
    return s;
}

} // namespace QualiTests
