// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DSDIFF files: a big-endian chunk tree ("FRM8" of form "DSD ") with the sound data as
// plain channel-interleaved DSD bytes, oldest bit most significant.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/loaders/DstDecoder.h"
#include "audio/source/ByteReader.h"
#include "audio/source/DsdAudioFileLoader.h"

namespace Corvelane::Audio {

// The extension is exactly "dff" or "dsdiff". Any thread.
bool isDsdiffExtension(const std::string& location);
// The content type is exactly "audio/x-dff". Any thread.
bool isDsdiffMimeType(const std::string& mimeType);

class AudioFileDSDIFFLoader final : public DsdAudioFileLoader {
public:
    using DsdAudioFileLoader::DsdAudioFileLoader;
    ~AudioFileDSDIFFLoader() override;

    bool open(const std::string& location) override;
    void close() override;
    // A blocked read of a network stream returns. Any thread.
    void interruptRead() override;
    std::string formatName() const override { return "DSDIFF"; }
    std::int64_t seekRawDsd(std::int64_t position) override;
    std::int64_t readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder) override;

    // The parsed file, for tests and tools. Owner's thread, after open.
    bool isDst() const { return m_isDst; }
    const std::string& title() const { return m_title; }
    const std::string& artist() const { return m_artist; }

private:
    bool m_parse(const std::string& path);
    bool m_readProperties(std::int64_t end, const std::string& path);

    std::unique_ptr<ByteReader> m_reader;
    std::uint64_t m_formSize = 0;
    std::int64_t m_dataOffset = 0;
    std::uint64_t m_dataSize = 0;
    std::uint64_t m_sampleCount = 0;
    std::uint32_t m_formatVersion = 0;
    bool m_isDst = false;
    std::uint32_t m_dstFrameCount = 0;
    std::uint16_t m_dstFrameRate = 0;
    std::uint64_t m_dstDataSize = 0;
    std::uint32_t m_rate = 0;
    std::uint32_t m_channelCount = 0;
    bool m_haveCompression = false;
    std::int64_t m_position = 0;
    std::string m_title;
    std::string m_artist;

    // DST-compressed sound data: frames decoded one at a time on the loading thread.
    struct FrameChunk {
        std::int64_t offset = 0;  // the "DSTF" chunk's header
        std::uint64_t length = 0; // its content
    };
    int m_decodeNextFrame();
    bool m_findFrame(std::uint32_t frame);
    std::int64_t m_readDst(std::uint8_t* dst, std::int64_t bytes, int bitOrder);
    std::vector<FrameChunk> m_frameIndex;
    std::unique_ptr<DstDecoder> m_decoder;
    std::vector<std::uint8_t> m_frameBuffer;
    std::vector<std::uint8_t> m_frameData;
    std::int64_t m_frameSize = 0;
    std::int64_t m_frameRemaining = 0;
    std::uint32_t m_currentFrame = 0;
};

}  // namespace Corvelane::Audio
