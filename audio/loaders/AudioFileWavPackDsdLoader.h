// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WavPack files that hold DSD: libwavpack hands out the DSD bytes (oldest bit most
// significant), which the DSD base converts or packs for the device like any DSD file.

#include <memory>
#include <string>
#include <vector>

#include "audio/source/DsdAudioFileLoader.h"

namespace Corvelane::Platform {
class WavPackFile;
}

namespace Corvelane::Audio {

class AudioFileWavPackDsdLoader final : public DsdAudioFileLoader {
public:
    AudioFileWavPackDsdLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData,
                              bool endlessStream);
    ~AudioFileWavPackDsdLoader() override;

    std::int32_t typeId() const override { return 7; }
    // False, without a message, for a WavPack file that holds PCM.
    bool open(const std::string& location) override;
    void close() override;
    std::string formatName() const override { return "WavPack"; }
    std::int64_t seekRawDsd(std::int64_t position) override;
    std::int64_t readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder) override;

private:
    std::unique_ptr<Platform::WavPackFile> m_file;
    PlayBuffer<std::int32_t> m_unpacked;
    std::int64_t m_bytesPerChannel = 0;
    std::int64_t m_position = 0;
    bool m_failed = false;
};

}  // namespace Corvelane::Audio
