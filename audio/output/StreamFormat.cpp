// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/StreamFormat.h"

#include <charconv>

namespace Corvelane::Audio {

namespace {
// Builds format records, recognises their kind and turns them into sizes and diagnostic text.
// makePcm and makeDsd fill a fresh record and both go through setSubFormat, which writes the four
// sub-format fields that the three kind tests compare in full. A record thus passes at most one
// test, and changing a field by hand can make it fail them all. The byte counts rest on blockAlign
// and framesPerBlock, which the two builders set together.
constexpr std::array<std::uint8_t, 8> kPcmTail{0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
}

bool StreamFormat::isIntegerPcm() const
{
    return subFormat1 == kSubFormatPcm && subFormat2 == 0 && subFormat3 == 0x0010 && subFormat4 == kPcmTail;
}

bool StreamFormat::isFloat() const
{
    return subFormat1 == kSubFormatFloat && subFormat2 == 0 && subFormat3 == 0x0010 && subFormat4 == kPcmTail;
}

bool StreamFormat::isNativeDsd() const
{
    return subFormat1 == kSubFormatDsd && subFormat2 == 0x0CEA && subFormat3 == 0x0010 && subFormat4 == kPcmTail;
}

void StreamFormat::setSubFormat(std::uint32_t kind)
{
    // The kind is stored unchecked: a value other than the three constants gives a format that
    // every kind test rejects.
    subFormat1 = kind;
    subFormat2 = kind == kSubFormatDsd ? 0x0CEA : 0;
    subFormat3 = 0x0010;
    subFormat4 = kPcmTail;
}

StreamFormat StreamFormat::makePcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t containerBits,
                                   std::uint16_t validBits, bool isFloat, std::uint32_t flags)
{
    StreamFormat f;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = containerBits;
    f.validBits = validBits;
    // Zero channels count as one, so the block keeps a size; 24 bits in stereo give 24 / 8 * 2 = 6
    // bytes.
    f.blockAlign = static_cast<std::uint16_t>(containerBits / 8 * (channels ? channels : 1));
    f.avgBytesPerSecond = f.blockAlign * rate;
    f.setSubFormat(isFloat ? kSubFormatFloat : kSubFormatPcm);
    f.flags = flags;
    f.framesPerBlock = 1;
    return f;
}

StreamFormat StreamFormat::makeDsd(std::uint32_t rate, std::uint16_t channels, std::uint16_t unitBits,
                                   std::uint32_t flags)
{
    StreamFormat f;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = unitBits;
    f.validBits = unitBits;
    // One block carries one packing unit per channel; eight one-bit frames share a byte.
    f.blockAlign = static_cast<std::uint16_t>(unitBits / 8 * (channels ? channels : 1));
    f.framesPerBlock = unitBits;
    // unitBits is the divisor here and must not be 0. The product is widened to 64 bits before
    // dividing: 2822400 Hz, stereo, 32-bit units give 2822400 * 8 / 32 = 705600.
    f.avgBytesPerSecond = static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * f.blockAlign / f.framesPerBlock);
    f.setSubFormat(kSubFormatDsd);
    f.flags = flags;
    return f;
}

std::uint64_t StreamFormat::bytesForFrames(std::uint64_t frames) const
{
    const std::uint64_t perBlock = framesPerBlock ? framesPerBlock : 1;
    // Dividing first drops a partial block: 100 frames at 32 per block and 8 bytes a block give 3
    // * 8 = 24 bytes.
    return frames / perBlock * blockAlign;
}

std::string StreamFormat::describeDeviceLine() const
{
    std::string text = "\n\tDevice: " + std::to_string(channels) + "ch " + (has(nonMixable) ? "Non-mixable" : "Mixable") +
                       " linear PCM " + (has(nonInterleaved) ? "Non-interleaved" : "Interleaved") + " " +
                       std::to_string(validBits) + "bits " + (has(bigEndian) ? "big endian" : "little endian") +
                       (has(notSigned) ? "" : " Signed") + " " + (isFloat() ? "Float" : "Integer");
    if (validBits < bitsPerSample)
        text += std::string(" ") + (has(alignedLow) ? "aligned low" : "aligned high") + " in " +
                std::to_string(bitsPerSample) + " bit";
    return text + ", " + std::to_string(blockAlign) + " bytes per frame " + kiloHertzText(sampleRate) + "kHz\n";
}

std::string kiloHertzText(std::uint32_t rate)
{
    char buffer[32];
    // The narrowing to float keeps the shortest text at "44.1", without the trailing digits a
    // double product can carry. to_chars writes no terminator, so result.ptr marks the end.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(rate * 0.001));
    return std::string(buffer, result.ptr);
}

const StreamFormat* preferredNativeDsdFormat(const std::vector<StreamFormat>& formats, std::uint32_t rate)
{
    const StreamFormat* chosen = nullptr;
    for (const auto& f : formats) {
        if (!f.isNativeDsd() || f.channels < 1 || f.sampleRate != rate)
            continue;
        if (!f.realtime)
            return &f;
        // A realtime match is only a fallback, so the search goes on. The pointer refers into the
        // caller's vector and lasts only as long as its elements stay in place.
        if (!chosen)
            chosen = &f;
    }
    return chosen;
}

}  // namespace Corvelane::Audio
