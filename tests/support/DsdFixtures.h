// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DSD fixtures: raw DSD made by the test (random bytes or a modulated tone), turned into
// WavPack, DSF and DSDIFF files by Debian's wavpack and wvunpack.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Raw DSD is channel-interleaved bytes (byte k of channel c at k * channels + c), oldest bit
// most significant, as DSDIFF stores it.
std::vector<std::uint8_t> randomDsd(std::size_t bytesPerChannel, unsigned channels, unsigned seed);

// A sine of `frequency` Hz at `amplitude` (1.0 = full DSD modulation) on every channel,
// modulated by a plain second-order sigma-delta loop at `rate` bits per second.
std::vector<std::uint8_t> dsdTone(double frequency, double amplitude, std::uint32_t rate, double seconds,
                                  unsigned channels);

// Writes `raw` to `<base>.raw` and `<base>.wv` with wavpack and unpacks it to `<base>.dsf` and
// `<base>.dff`; the tools' files of the same bytes are made once for every test process
// (FixtureCache.h) and copied. False when a tool fails.
bool makeDsdFiles(const std::string& base, const std::vector<std::uint8_t>& raw, std::uint32_t rate,
                  unsigned channels);

// How a device route writes one unit of raw bytes per channel (left, right) into its bytes.
using DsdUnitLayout =
    std::function<void(std::vector<std::uint8_t>& out, const std::uint8_t* left, const std::uint8_t* right)>;

// The device bytes of stereo raw DSD (`bytesPerChannel` bytes each) laid out unit by unit
// (`unitBytes`, at most 4); a last partial unit is left out, as a route leaves it.
std::vector<std::uint8_t> stereoDsdInLayout(const std::vector<std::uint8_t>& raw, std::size_t bytesPerChannel,
                                            std::size_t unitBytes, const DsdUnitLayout& layout);

}  // namespace Corvelane::Testing
