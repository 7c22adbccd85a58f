// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DSF files: a fixed header, then the DSD data as groups of one block per channel, each
// byte holding its oldest bit in the least significant position.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/source/ByteReader.h"
#include "audio/source/DsdAudioFileLoader.h"

namespace Corvelane::Audio {

// The extension is exactly "dsf". Any thread.
bool isDsfExtension(const std::string& location);
// The content type is exactly "audio/x-dsf". Any thread.
bool isDsfMimeType(const std::string& mimeType);

class AudioFileDsfLoader final : public DsdAudioFileLoader {
public:
    using DsdAudioFileLoader::DsdAudioFileLoader;
    ~AudioFileDsfLoader() override;

    bool open(const std::string& location) override;
    void close() override;
    // A blocked read of a network stream returns. Any thread.
    void interruptRead() override;
    std::string formatName() const override { return "DSF"; }
    std::int64_t seekRawDsd(std::int64_t position) override;
    std::int64_t readRawDsd(std::uint8_t* dst, std::int64_t bytes, int bitOrder) override;

    // Tests and tools read the parsed layout. Owner's thread, after open.
    std::uint32_t blockSize() const { return m_blockSize; }
    std::int64_t dataOffset() const { return m_dataOffset; }

private:
    enum class GroupRead { ok, end, failed };
    // Reads the block group at the reader's position into m_group: end when nothing is left,
    // failed when the reader fails.
    GroupRead m_readGroup(std::int64_t groupStart);

    std::unique_ptr<ByteReader> m_reader;
    std::uint64_t m_sampleCount = 0;
    std::uint32_t m_blockSize = 0;
    std::int64_t m_dataOffset = 0;
    // The block group in memory: channel c's block at c * m_blockSize.
    std::vector<std::uint8_t> m_group;
    std::int64_t m_groupStart = -1;
    std::int64_t m_groupValid = 0;
    std::int64_t m_groupAt = 0;
};

}  // namespace Corvelane::Audio
