// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Monkey's Audio files (.ape, .mac) and image link files (.apl), decoded by FFmpeg.

#include <string>

#include "audio/loaders/FfmpegDecoderSource.h"

namespace Corvelane::Audio {

// The extension of the file (for an address, of its path without query or fragment) is
// "ape" in any case. Any thread.
bool hasApeExtension(const std::string& location);

class AudioFileApeLoader : public FfmpegDecoderSource {
public:
    AudioFileApeLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData);
    ~AudioFileApeLoader() override;

    std::int32_t typeId() const override { return 3; }
    bool open(const std::string& location) override;
    std::string formatName() const override { return "APE"; }
};

}  // namespace Corvelane::Audio
