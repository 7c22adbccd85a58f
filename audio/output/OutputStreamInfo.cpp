// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/OutputStreamInfo.h"

#include <charconv>
#include <cstdio>

namespace Corvelane::Audio {

namespace {

// All four words must agree. hasCompatibleFormat relies on this so that formats of different kinds
// never match on rate and bits alone.
bool sameSubFormat(const StreamFormat& a, const StreamFormat& b)
{
    return a.subFormat1 == b.subFormat1 && a.subFormat2 == b.subFormat2 && a.subFormat3 == b.subFormat3 &&
           a.subFormat4 == b.subFormat4;
}

std::string formatKiloHertz(std::uint32_t rate)
{
    // Printed as a single-precision number, shortest form ("44.1", "2822.4").
    const float khz = static_cast<float>(rate * 0.001);
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, khz);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

// Starts with its own newline and tab, so describeFormats can append the results one after
// another.
std::string formatLine(const StreamFormat& f)
{
    std::string line = "\n\t" + std::to_string(f.channels) + " ch " +
                       (f.has(StreamFormat::nonMixable) ? "Non-mixable" : "Mixable") + " linear PCM " +
                       (f.has(StreamFormat::nonInterleaved) ? "Non-interleaved" : "Interleaved") + " " +
                       std::to_string(f.validBits) + " " +
                       (f.has(StreamFormat::bigEndian) ? "big endian" : "little endian") + " " +
                       (f.has(StreamFormat::notSigned) ? "" : "Signed") + " " + (f.isFloat() ? "Float" : "Integer");
    // The container is named only when it is wider or narrower than the sample, for example 24
    // valid bits "in 32bit".
    if (f.validBits != f.bitsPerSample)
        line += std::string(" ") + (f.has(StreamFormat::alignedLow) ? "aligned low" : "aligned high") + " in " +
                std::to_string(f.bitsPerSample) + "bit";
    line += " " + formatKiloHertz(f.sampleRate) + "kHz";
    if (!f.realtime)
        line += " finite length";
    return line;
}

}  // namespace

std::string hexDigits(std::uint64_t value)
{
    // A 64-bit value needs at most 16 hex digits, so the buffer cannot overflow; zero gives "0".
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return std::string(buffer, result.ptr);
}

// With allow32Bit off, 32-bit formats are hidden only if a 24-bit one can take their place. A
// stream offering just 16 and 32 bits keeps both.
bool OutputStreamInfo::m_excludes32Bit() const
{
    if (allow32Bit)
        return false;
    bool has32 = false;
    bool has24 = false;
    for (const auto& f : virtualFormats) {
        has32 = has32 || f.validBits == 32;
        has24 = has24 || f.validBits == 24;
    }
    return has32 && has24;
}

bool OutputStreamInfo::findIntegerFormat(StreamFormat& out, std::uint32_t rate, std::uint32_t minChannels,
                                         bool realtime) const
{
    const bool exclude32 = m_excludes32Bit();
    // The first pass insists on the wanted realtime flag and the second ignores it. With realtime
    // false, a 16-bit finite format therefore wins over a 24-bit realtime one. A realtime request
    // stops after the first pass and never gets a finite format.
    for (int pass = 0; pass < 2; ++pass) {
        const StreamFormat* best = nullptr;
        for (const auto& f : virtualFormats) {
            if (!f.isIntegerPcm() || !f.has(StreamFormat::nonMixable) || f.channels < minChannels)
                continue;
            if (pass == 0 && f.realtime != realtime)
                continue;
            if (f.sampleRate != rate || (exclude32 && f.validBits == 32))
                continue;
            // The strict comparison keeps the earliest listed format among equals.
            if (!best || f.validBits > best->validBits)
                best = &f;
        }
        if (best) {
            out = *best;
            return true;
        }
        if (realtime)
            break;
    }
    // `out` is left untouched on failure.
    return false;
}

// Takes the first listed match and never a neighbouring depth, so callers must try other depths
// themselves. The realtime passes work as in findIntegerFormat.
bool OutputStreamInfo::findFormat(StreamFormat& out, std::uint32_t rate, std::uint32_t validBits,
                                  std::uint32_t minChannels, bool realtime) const
{
    if (validBits == 32 && m_excludes32Bit())
        return false;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& f : virtualFormats) {
            if (f.channels < minChannels || f.sampleRate != rate)
                continue;
            if (pass == 0 && f.realtime != realtime)
                continue;
            // Native DSD is matched by kind alone; PCM must also be integer and non-mixable.
            const bool match = validBits == 1
                                   ? f.isNativeDsd()
                                   : f.isIntegerPcm() && f.has(StreamFormat::nonMixable) && f.validBits == validBits;
            if (match) {
                out = f;
                return true;
            }
        }
        if (realtime)
            break;
    }
    return false;
}

// Looser than findFormat: float and mixable formats count and channels are not checked, so true
// here does not promise that findFormat succeeds.
bool OutputStreamInfo::hasFormat(std::uint32_t rate, std::uint32_t validBits) const
{
    if (validBits == 32 && m_excludes32Bit())
        return false;
    for (const auto& f : virtualFormats) {
        if (f.sampleRate != rate)
            continue;
        if (validBits == 1 ? f.isNativeDsd() : (f.isPcmOrFloat() && f.validBits == validBits))
            return true;
    }
    return false;
}

std::uint32_t OutputStreamInfo::maxValidBits() const
{
    if (virtualFormats.empty())
        return 0;
    if (m_excludes32Bit())
        return 24;
    std::uint32_t best = 0;
    for (const auto& f : virtualFormats) {
        std::uint32_t bits = f.validBits;
        // Float formats raise the result to 24 at most: 32-bit float after 16-bit integer gives
        // 24, while after 32-bit integer the result stays 32.
        if (f.isFloat() && bits > best)
            bits = 24 > best ? 24 : best;
        if (bits > best)
            best = bits;
    }
    return best;
}

std::string OutputStreamInfo::describeFormats() const
{
    std::string text = "\n\nStream ID 0x" + hexDigits(streamId) + " " + std::to_string(channelCount) +
                       " channels starting at " + std::to_string(startingChannel);
    text += "\n" + std::to_string(virtualFormats.size()) + " virtual formats:";
    for (const auto& f : virtualFormats)
        text += formatLine(f);
    text += "\n\n" + std::to_string(physicalFormats.size()) + " physical formats";
    for (const auto& f : physicalFormats) {
        if (f.isPcmOrFloat()) {
            text += formatLine(f);
        } else {
            text += "\n\tNon-PCM format: ";
            // Prints the code as four characters, highest byte first: 0x61626364 becomes "abcd".
            for (int shift = 24; shift >= 0; shift -= 8)
                text += static_cast<char>((f.subFormat1 >> shift) & 0xFF);
        }
    }
    return text;
}

bool hasCompatibleFormat(std::span<const StreamFormat> formats, std::uint32_t rate, const StreamFormat& wanted)
{
    // Channels must be equal here, not just sufficient, and the rate comes from the argument, not
    // from `wanted`. A realtime request needs a realtime format, while a finite one accepts
    // either.
    auto usable = [&](const StreamFormat& f) {
        return f.sampleRate == rate && (!wanted.realtime || f.realtime) && sameSubFormat(f, wanted) &&
               f.flags == wanted.flags && f.channels == wanted.channels;
    };
    for (const auto& f : formats)
        if (usable(f) && f.validBits == wanted.validBits && f.bitsPerSample == wanted.bitsPerSample)
            return true;
    // More valid bits will do, whatever the container: 24 serves a wanted 16, but 16 never serves
    // a wanted 24.
    for (const auto& f : formats)
        if (usable(f) && f.validBits >= wanted.validBits)
            return true;
    return false;
}

std::uint32_t maxOfRates(std::span<const std::uint32_t> rates)
{
    // Starting from zero covers the empty list, and the rates need not be sorted.
    std::uint32_t best = 0;
    for (auto rate : rates)
        if (rate > best)
            best = rate;
    return best;
}

}  // namespace Corvelane::Audio
