// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the FFmpeg-backed sources share: opening a file's audio stream, decoding it block by
// block and seeking, optionally inside a range of its frames.

#include <memory>
#include <string>

#include "audio/source/BlockDecoderSource.h"
#include "platform/ffmpeg/FfmpegAudioFile.h"

namespace Corvelane::Audio {

class FfmpegDecoderSource : public BlockDecoderSource {
public:
    using BlockDecoderSource::BlockDecoderSource;
    ~FfmpegDecoderSource() override;

    void close() override;
    std::int64_t seek(std::int64_t frame, bool direct) override;

protected:
    // Opens `path` and sets the format fields; false when FFmpeg cannot decode it.
    bool m_openFile(const std::string& path);
    // Takes an opened decoder (one over a byte stream) and sets the format fields; false
    // with a log line naming `error` when there is none.
    bool m_adoptFile(std::unique_ptr<Platform::FfmpegAudioFile> file, const std::string& error);
    // Restricts the source to frames [first, end) of the file. Owner's thread, after open.
    bool m_restrictTo(std::int64_t first, std::int64_t end);

    std::int64_t m_decodeBlock() override;

    std::unique_ptr<Platform::FfmpegAudioFile> m_file;

private:
    // What the codec module decodes into: it grows vectors of the standard allocator.
    std::vector<std::int32_t> m_decodedInts;
    std::vector<float> m_decodedFloats;
    std::vector<double> m_decodedDoubles;
    std::int64_t m_rangeStart = 0;
    std::int64_t m_rangeEnd = -1;  // -1: to the end of the file
    std::int64_t m_position = 0;   // next frame of the file, relative to m_rangeStart
};

}  // namespace Corvelane::Audio
