// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform audio file reader: WAVE, AIFF and AIFF-C, MP3, MPEG-4 audio (AAC in its
// variants and Apple Lossless), Ogg Vorbis and Ogg Opus. Integer and float WAVE data is
// decoded here from our own reading of its header; everything else by FFmpeg.

#include <memory>
#include <string>

#include "audio/loaders/ContainerSniffer.h"
#include "audio/loaders/FfmpegDecoderSource.h"
#include "audio/loaders/WaveFile.h"

namespace Corvelane::Audio {

class AudioFileReader : public FfmpegDecoderSource {
public:
    AudioFileReader(const std::string& location, std::int32_t maxChannels, const std::string& postData);
    ~AudioFileReader() override;

    // The extension (lower-cased) is one the reader opens. Any thread.
    static bool supportsExtension(const std::string& location);

    std::int32_t typeId() const override { return 0; }
    bool open(const std::string& location) override;
    void close() override;
    std::string formatName() const override;
    std::int64_t seek(std::int64_t frame, bool direct) override;

    // Why the last open refused the file, when it was refused for its layout; else empty.
    const std::string& openError() const { return m_openError; }

private:
    std::int64_t m_decodeBlock() override;
    bool m_openWave(const std::string& path, const WaveLayout& layout);

    ContainerKind m_container = ContainerKind::Unknown;
    std::unique_ptr<WaveFile> m_wave;
    std::string m_openError;
};

}  // namespace Corvelane::Audio
