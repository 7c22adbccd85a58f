#pragma once
// WavPack files with integer or floating-point PCM, decoded by libwavpack.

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

private:
    std::int64_t m_decodeBlock() override;

    std::unique_ptr<Platform::WavPackFile> m_file;
};

}  // namespace Corvelane::Audio
