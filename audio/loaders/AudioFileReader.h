#pragma once
// The platform audio file reader: WAVE, AIFF and AIFF-C, MP3 and MPEG-4 audio (AAC in its
// variants and Apple Lossless), decoded by FFmpeg.

#include <string>

#include "audio/loaders/FfmpegDecoderSource.h"

namespace Corvelane::Audio {

class AudioFileReader : public FfmpegDecoderSource {
public:
    AudioFileReader(const std::string& location, std::int32_t maxChannels, const std::string& postData);
    ~AudioFileReader() override;

    // The extension (lower-cased) is one the reader opens. Any thread.
    static bool supportsExtension(const std::string& location);

    std::int32_t typeId() const override { return 0; }
    bool open(const std::string& location) override;
    std::string formatName() const override;
};

}  // namespace Corvelane::Audio
