// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/DsdFixtures.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace Corvelane::Testing {

std::vector<std::uint8_t> randomDsd(std::size_t bytesPerChannel, unsigned channels, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> raw(bytesPerChannel * channels);
    for (auto& byte : raw)
        byte = std::uint8_t(generator());
    return raw;
}

std::vector<std::uint8_t> dsdTone(double frequency, double amplitude, std::uint32_t rate, double seconds,
                                  unsigned channels)
{
    const std::size_t bytes = std::size_t(seconds * rate / 8);
    std::vector<std::uint8_t> raw(bytes * channels);
    // Every channel carries the same tone through a loop of its own, so one modulation serves
    // them all: the sine is most of the work (tens of millions of bits for a few seconds).
    double first = 0, second = 0, feedback = 0;
    for (std::size_t k = 0; k < bytes; ++k) {
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) {
            const double t = double(k * 8 + std::size_t(b)) / rate;
            const double x = amplitude * std::sin(2 * M_PI * frequency * t);
            first += x - feedback;
            second += first - feedback;
            const bool one = second >= 0;
            feedback = one ? 1.0 : -1.0;
            byte = std::uint8_t(byte << 1 | (one ? 1 : 0));
        }
        for (unsigned c = 0; c < channels; ++c)
            raw[k * channels + c] = byte;
    }
    return raw;
}

bool makeDsdFiles(const std::string& base, const std::vector<std::uint8_t>& raw, std::uint32_t rate,
                  unsigned channels)
{
    writeBytes(base + ".raw", raw);
    // The tools' files are kept by the bytes they were made of: tracks of tens of megabytes,
    // made again by every test and run, took most of the processor time of the tests that
    // play them.
    const std::string input = keptBytes(raw, ".raw");
    if (input.empty()) return false;
    const std::string format = "--raw-pcm=" + std::to_string(rate) + ",1," + std::to_string(channels);
    const std::string packed =
        cachedFixtureFile("wavpack -q -y " + shellQuote(format) + " " + shellQuote(input) + " -o {out}", ".wv");
    if (packed.empty()) return false;
    std::error_code error;
    std::filesystem::copy_file(packed, base + ".wv", std::filesystem::copy_options::overwrite_existing, error);
    return !error &&
           makeFixtureFile(base + ".dsf", "wvunpack -q -y --dsf " + shellQuote(packed) + " -o {out}") == 0 &&
           makeFixtureFile(base + ".dff", "wvunpack -q -y --dff " + shellQuote(packed) + " -o {out}") == 0;
}

std::vector<std::uint8_t> stereoDsdInLayout(const std::vector<std::uint8_t>& raw, std::size_t bytesPerChannel,
                                            std::size_t unitBytes, const DsdUnitLayout& layout)
{
    std::vector<std::uint8_t> out;
    // The most a layout writes: DoP's sixteen bytes for each eight of the track's.
    out.reserve(bytesPerChannel * 2 * 2);
    std::uint8_t left[4], right[4];
    for (std::size_t k = 0; k + unitBytes <= bytesPerChannel; k += unitBytes) {
        for (std::size_t i = 0; i < unitBytes; ++i) {
            left[i] = raw[(k + i) * 2];
            right[i] = raw[(k + i) * 2 + 1];
        }
        layout(out, left, right);
    }
    return out;
}

}  // namespace Corvelane::Testing
