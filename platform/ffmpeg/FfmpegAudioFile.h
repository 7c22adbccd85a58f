#pragma once
// One audio stream of a local file, demuxed and decoded by FFmpeg. The decoder's own
// handling of encoder delay and padding (MP3 and AAC gapless information) stays on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    };

    // Opens the best audio stream of a regular file. Empty on failure, with a short reason.
    static std::unique_ptr<FfmpegAudioFile> open(const std::string& path, std::string& error);
    ~FfmpegAudioFile();
    FfmpegAudioFile(const FfmpegAudioFile&) = delete;
    FfmpegAudioFile& operator=(const FfmpegAudioFile&) = delete;

    const Info& info() const;
    // Decodes the next piece into `ints`, `floats` or `doubles` (interleaved, as the info
    // says), growing them as needed. Frames decoded; 0 at the end; negative on a decoding
    // error.
    std::int64_t decode(std::vector<std::int32_t>& ints, std::vector<float>& floats, std::vector<double>& doubles);
    // Positions so that the next decoded frame is `frame`. False when the file cannot seek.
    bool seek(std::int64_t frame);

private:
    FfmpegAudioFile();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
