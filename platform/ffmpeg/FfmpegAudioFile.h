// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One audio stream of a local file, demuxed and decoded by FFmpeg (in the codec module, loaded
// at the first file: FfmpegModule.h). The decoder's own handling of encoder delay and padding
// (MP3 and AAC gapless information) stays on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteSource.h"

namespace Corvelane::Platform {

class FfmpegAudioFile {
public:
    struct Info {
        std::uint32_t sampleRate = 0;
        std::uint32_t channels = 0;
        std::uint32_t bitsPerSample = 16;
        std::uint64_t channelMask = 0;
        // -1 when the container does not say.
        std::int64_t totalFrames = -1;
        std::int64_t bitRate = 0;
        std::string containerName;
        std::string codecName;
        int codecProfile = -1;
        // Samples arrive as floats (full scale 1.0) rather than integers.
        bool floatSamples = false;
        // Samples arrive as doubles (full scale 1.0): the codec decodes to 64-bit floats.
        bool doubleSamples = false;
        // Integers have full scale 2^(scaleBits - 1).
        unsigned scaleBits = 16;
        // Frames of one coded packet when the codec's packets are all alike (1152 for MP3,
        // 1024 for AAC); 0 when they vary.
        std::int64_t packetFrames = 0;
    };

    // Bytes from somewhere else than a file (a network stream), with what the demuxer is told.
    struct ByteSource : Platform::ByteSource {
        // The demuxer to use ("mp3", "aac", "mov"); empty: found by probing.
        std::string formatHint;
        // The most bytes read to find the format and the stream's layout; 0: FFmpeg's own.
        std::int64_t probeBytes = 0;
    };

    // Opens the best audio stream of a regular file. Empty on failure, with a short reason
    // (also when the codec module cannot be loaded).
    static std::unique_ptr<FfmpegAudioFile> open(const std::string& path, std::string& error);
    // Opens the best audio stream of the bytes `source` gives, as open() does for a file.
    static std::unique_ptr<FfmpegAudioFile> open(ByteSource source, std::string& error);
    virtual ~FfmpegAudioFile() = default;
    FfmpegAudioFile(const FfmpegAudioFile&) = delete;
    FfmpegAudioFile& operator=(const FfmpegAudioFile&) = delete;

    virtual const Info& info() const = 0;
    // Decodes the next piece into `ints`, `floats` or `doubles` (interleaved, as the info
    // says), growing them as needed. Frames decoded; 0 at the end; negative on a decoding
    // error.
    virtual std::int64_t decode(std::vector<std::int32_t>& ints, std::vector<float>& floats,
                                std::vector<double>& doubles) = 0;
    // Positions so that the next decoded frame is `frame`. False when the file cannot seek.
    virtual bool seek(std::int64_t frame) = 0;

protected:
    // Made by the codec module (FfmpegModule.h), which holds FFmpeg's state.
    FfmpegAudioFile() = default;
};

}  // namespace Corvelane::Platform
