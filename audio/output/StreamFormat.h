// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One audio format as the engine, the loaders and the device records hold it: the
// extensible wave-format fields plus three of our own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Audio {

struct StreamFormat {
    // The first part of each sub-format GUID; the rest is shared by PCM and float.
    static constexpr std::uint32_t kSubFormatPcm = 1;
    static constexpr std::uint32_t kSubFormatFloat = 3;
    static constexpr std::uint32_t kSubFormatDsd = 9;

    enum Flag : std::uint32_t {
        bigEndian = 1u << 0,
        alignedLow = 1u << 1,
        nonMixable = 1u << 2,
        nonInterleaved = 1u << 3,
        notSigned = 1u << 4,
        // Native DSD: every byte holds its oldest bit in the top bit, whichever order the
        // bytes of a word take in memory.
        oldestBitHigh = 1u << 5,
        // Served to a network renderer as bare samples, without a file container around them.
        rawPcm = 1u << 6,
    };

    std::uint16_t formatTag = 0xFFFE;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 0;
    std::uint32_t avgBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 22;
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 3;
    std::uint32_t subFormat1 = kSubFormatPcm;
    std::uint16_t subFormat2 = 0x0000;
    std::uint16_t subFormat3 = 0x0010;
    std::array<std::uint8_t, 8> subFormat4{0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::uint32_t flags = 0;
    std::uint32_t framesPerBlock = 1;
    bool realtime = true;

    bool operator==(const StreamFormat&) const = default;

    bool isIntegerPcm() const;
    bool isFloat() const;
    bool isPcmOrFloat() const { return isIntegerPcm() || isFloat(); }
    bool isNativeDsd() const;
    bool has(Flag flag) const { return (flags & flag) != 0; }

    // Sets the sub-format GUID to integer PCM, IEEE float or native DSD.
    void setSubFormat(std::uint32_t kind);

    // An interleaved PCM format: container bits, valid bits, integer or float. blockAlign and
    // avgBytesPerSecond follow. Native DSD formats use makeDsd.
    static StreamFormat makePcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t containerBits,
                                std::uint16_t validBits, bool isFloat, std::uint32_t flags);
    // Native DSD: `rate` is the one-bit rate per channel, `unitBits` the packing unit (8, 16, 32).
    static StreamFormat makeDsd(std::uint32_t rate, std::uint16_t channels, std::uint16_t unitBits,
                                std::uint32_t flags);

    // Bytes for `frames` frames of this format, counting framesPerBlock frames per block.
    std::uint64_t bytesForFrames(std::uint64_t frames) const;

    // The diagnostics line of a running device: "\n\tDevice: 2ch Mixable linear PCM ...
    // 4 bytes per frame 44.1kHz\n".
    std::string describeDeviceLine() const;
};

// Of the native DSD formats at `rate` with at least one channel, the first a device offers
// outside real time (its own buffers, no mixing), else the first; null when it offers none.
const StreamFormat* preferredNativeDsdFormat(const std::vector<StreamFormat>& formats, std::uint32_t rate);

// A rate in kHz as the diagnostics print it ("44.1", "96").
std::string kiloHertzText(std::uint32_t rate);

}  // namespace Corvelane::Audio
