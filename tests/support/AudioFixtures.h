// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio fixtures made by Debian's tools in a temporary folder, and readers of the raw sample
// files those tools write as references.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Runs `sox -n` to make a file of two sine tones per channel (a different pair per channel,
// so swapped channels show) plus a little noise; `format` is sox's output options, such as
// "-b 24 -e signed". Returns false when sox fails.
bool makeSoxTone(const std::string& path, int rate, int channels, double seconds, const std::string& format);
// The shell command makeSoxTone runs, "{out}" standing for the file, for makeFixtureFile and
// for recipes that start from the tone.
std::string soxToneRecipe(int rate, int channels, double seconds, const std::string& format);

// The sox command for `seconds` of a steady sine of `hertz` at `volume` (sox's "vol"), with
// sox's output `options` ("-r 44100 -b 16 -c 2"), "{out}" standing for the file. One second is
// synthesised and repeated: with whole hertz each second ends on a whole cycle, so the samples
// are those of synthesising every second, for a fifth of sox's time. Undithered, which also
// halves what a FLAC encoding of it costs.
std::string steadyToneRecipe(const std::string& options, int seconds, int hertz, const std::string& volume);

// A copy of the FLAC file `honest` whose stream information claims 2^36 - 1 samples, the
// most its field holds, whatever the frames hold (a damaged or hand-made header).
bool writeFlacClaimingEverySample(const std::string& honest, const std::string& claiming);

// A file:// URL of a path, with every byte outside the unreserved set percent-encoded.
std::string fileUrl(const std::string& path);

// Reads little-endian signed integers of `bytes` bytes each (1 to 4), sign-extended.
std::vector<std::int32_t> readRawIntegers(const std::string& path, int bytes, bool bigEndian = false);
// Reads little-endian 32-bit floats.
std::vector<float> readRawFloats(const std::string& path);

// Quotes a path for the shell.
std::string shellQuote(const std::string& text);

}  // namespace Corvelane::Testing
