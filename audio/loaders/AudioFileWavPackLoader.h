// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WavPack files with integer or floating-point PCM, decoded by libwavpack. A hybrid file plays
// its lossless whole when its correction file (.wvc) lies beside it, else its lossy part,
// labelled with its bit rate.

#include <memory>
#include <string>

#include "audio/source/BlockDecoderSource.h"

namespace Corvelane::Platform {
class WavPackFile;
}

namespace Corvelane::Audio {

class AudioFileWavPackLoader : public BlockDecoderSource {
public:
    AudioFileWavPackLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData,
                           bool endlessStream);
    ~AudioFileWavPackLoader() override;

    // The extension is "wv". Any thread.
    static bool isWavPackPath(const std::string& location);

    std::int32_t typeId() const override { return 7; }
    bool open(const std::string& location) override;
    void close() override;
    std::string formatName() const override { return "WavPack"; }
    std::int64_t seek(std::int64_t frame, bool direct) override;

    // What plays is the lossless original. Owner's thread, after open.
    bool isLossless() const { return m_lossless; }

private:
    std::int64_t m_decodeBlock() override;

    std::unique_ptr<Platform::WavPackFile> m_file;
    bool m_lossless = true;
    // A seek failed: libwavpack's state is undefined from then on, so the decoder is never
    // read again and the source reports an error.
    bool m_failed = false;
};

}  // namespace Corvelane::Audio
