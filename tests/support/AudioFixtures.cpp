// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/AudioFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace Corvelane::Testing {

// Builds sox command lines, writes audio fixtures and reads raw samples back into numbers. The
// recipe functions return text with "{out}" in place of the path; makeSoxTone hands its recipe and
// the path to makeFixtureFile, and other callers can do the same. The raw readers load the whole
// file at once and drop an incomplete sample at its end.
std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string soxToneRecipe(int rate, int channels, double seconds, const std::string& format)
{
    // sox's "synth" gives each channel its own generator; remix the first ones so channels differ.
    std::string synth = "synth " + std::to_string(seconds);
    // A ninth channel starts the list again, so channels differ up to eight.
    static const char* tones[] = {"sine 440", "sine 1000", "sine 2500", "sine 300", "sine 5000", "sine 150",
                                  "sine 7000", "sine 90"};
    for (int c = 0; c < channels; ++c)
        synth += std::string(" ") + tones[c % 8];
    return "sox -q -D -R -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + format +
           " {out} " + synth + " vol 0.7 2>/dev/null";
}

std::string steadyToneRecipe(const std::string& options, int seconds, int hertz, const std::string& volume)
{
    // sox's repeat counts the extra rounds: 5 seconds give "repeat 4", and 1 or less gives one
    // second without it.
    return "sox -D -n " + options + " {out} synth 1 sine " + std::to_string(hertz) + " vol " + volume +
           (seconds > 1 ? " repeat " + std::to_string(seconds - 1) : std::string());
}

bool makeSoxTone(const std::string& path, int rate, int channels, double seconds, const std::string& format)
{
    // The same tone is asked for by test after test: sox makes it once (-R: the same bytes).
    return makeFixtureFile(path, soxToneRecipe(rate, channels, seconds, format)) == 0;
}

bool writeFlacClaimingEverySample(const std::string& honest, const std::string& claiming)
{
    std::string bytes = readFile(honest);
    // The count is the low 36 bits of bytes 18 to 25: after "fLaC" and the block header, the
    // stream information's block sizes, frame sizes, rate, channels and depth come first.
    if (bytes.size() < 26 || bytes.compare(0, 4, "fLaC") != 0 || (bytes[4] & 0x7f) != 0)
        return false;
    // The low half of byte 21 holds the count's top four bits and the high half belongs to the
    // depth, which the OR keeps: 0xF0 becomes 0xFF.
    bytes[21] = char(std::uint8_t(bytes[21]) | 0x0f);
    for (std::size_t i = 22; i < 26; ++i)
        bytes[i] = char(0xff);
    std::ofstream out(claiming, std::ios::binary);
    out << bytes;
    return bool(out.flush());
}

std::string fileUrl(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, so that a byte such as 0xC3 gives the hex indexes 12 and 3 ("%C3"); a negative
    // char would index before the table.
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/')
            url += char(c);
        else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::vector<std::int32_t> readRawIntegers(const std::string& path, int bytes, bool bigEndian)
{
    const std::string data = readFile(path);
    std::vector<std::int32_t> values(data.size() / std::size_t(bytes));
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t v = 0;
        for (int b = 0; b < bytes; ++b) {
            const auto byte = std::uint8_t(data[i * std::size_t(bytes) + std::size_t(bigEndian ? b : bytes - 1 - b)]);
            v = (v << 8) | byte;
        }
        const int shift = 32 - 8 * bytes;
        // Shifting up and back copies the sign bit down: the little-endian bytes FE FF FF give
        // 0xFFFFFE, then 0xFFFFFE00, then -2.
        values[i] = std::int32_t(v << shift) >> shift;
    }
    return values;
}

std::vector<float> readRawFloats(const std::string& path)
{
    const std::string data = readFile(path);
    std::vector<float> values(data.size() / 4);
    // Copied because the string's bytes need not be aligned for float. The machine's own byte
    // order is taken.
    std::memcpy(values.data(), data.data(), values.size() * 4);
    return values;
}

}  // namespace Corvelane::Testing
