// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The source of network streams FFmpeg decodes on its own: MP3, AAC in ADTS or MPEG-4 form
// and the other types of supportsMimeType, read through a URL byte stream. A stream without
// a length (a radio station) plays without end and cannot seek.

#include <memory>
#include <string>

#include "audio/loaders/FfmpegDecoderSource.h"
#include "audio/stream/UrlReader.h"

namespace Corvelane::Audio {

class CoreAudioStreamLoader : public FfmpegDecoderSource {
public:
    CoreAudioStreamLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData,
                          bool endlessStream, const std::string& mimeType);
    ~CoreAudioStreamLoader() override;

    // True for the types this source decodes; exact, without parameters. Any thread.
    static bool supportsMimeType(const std::string& mimeType);

    std::int32_t typeId() const override { return 1; }
    // Opens the byte stream (unless one was given) and the decoder on it. Construction errors
    // of the byte stream reach the caller as std::runtime_error. Owner's thread.
    bool open(const std::string& location) override;
    void close() override;
    std::string formatName() const override;
    void interruptRead() override;
    // Lands on the first frame of the packet that holds `frame`; that frame, or -1 (a stream
    // without a length cannot seek). Loading thread.
    std::int64_t seek(std::int64_t frame, bool direct) override;

    // Set before open to read another byte stream than the location's own.
    std::shared_ptr<File::UrlReader> byteStream;
    std::string mimeType;

private:
    std::int64_t m_packetFrames = 0;
};

}  // namespace Corvelane::Audio
