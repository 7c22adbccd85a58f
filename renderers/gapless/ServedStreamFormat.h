// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes at the start of a served file: a WAVE, AIFF or DSDIFF header in front of the slot's
// sample data, or nothing for raw PCM. Built fresh for every read that touches them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Corvelane::Renderers {

// What a renderer takes; a DSD slot is served as DSDIFF whatever the kind.
enum class ContainerKind : std::int32_t { wave = 0, aiff = 1, rawPcm = 2 };

inline constexpr std::size_t kWaveHeaderBytes = 44;
inline constexpr std::size_t kAiffHeaderBytes = 54;
inline constexpr std::size_t kDsdiffHeaderBytes = 130;
inline constexpr std::size_t kLargestHeaderBytes = kDsdiffHeaderBytes;

// Everything one header says, taken from the serving slot and its loader.
struct ServedHeaderFormat {
    std::uint64_t dataBytes = 0;     // the announced data length
    std::uint32_t sampleRate = 44100; // for DSD the bit rate per channel
    std::uint32_t blockAlign = 4;    // bytes of one frame
    std::uint32_t bitsPerSample = 16;
    std::uint32_t channels = 2;
    std::uint64_t trackFrames = 0;   // the AIFF frame count (low 32 bits written)
};

std::size_t servedHeaderBytes(ContainerKind kind, bool dsd);

// Fills `out` with the header and answers its size (0 for raw PCM).
std::size_t buildServedHeader(ContainerKind kind, bool dsd, const ServedHeaderFormat& format,
                              std::array<std::uint8_t, kLargestHeaderBytes>& out);

// The AIFF sample-rate field: the rate as a big-endian 80-bit extended float.
std::array<std::uint8_t, 10> extendedSampleRate(std::uint32_t rate);

// The largest data length that is a whole number of frames.
inline std::uint64_t wholeBlocks(std::uint64_t bytes, std::uint32_t blockAlign)
{
    return blockAlign ? bytes - bytes % blockAlign : bytes;
}

}  // namespace Corvelane::Renderers
