// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Headerless linear PCM (signed, big-endian, interleaved) whose format comes from the
// location's query string: "bitdepth=", "samplerate=" and "channels=". Served over http or
// https, or read from a file.

#include <memory>
#include <string>
#include <vector>

#include "audio/source/BlockDecoderSource.h"
#include "audio/source/ByteReader.h"

namespace Corvelane::Audio {

class AudioFilePcmLoader : public BlockDecoderSource {
public:
    AudioFilePcmLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData);
    ~AudioFilePcmLoader() override;

    // "audio/l16", "audio/l24" or "audio/l32" in any letter case, without parameters.
    static bool isPcmMimeType(const std::string& contentType);

    std::int32_t typeId() const override { return 8; }
    bool open(const std::string& location) override;
    void close() override;
    // A blocked read of a network stream returns. Any thread.
    void interruptRead() override;
    std::string formatName() const override { return "PCM"; }
    std::int64_t seek(std::int64_t frame, bool direct) override;

private:
    std::int64_t m_decodeBlock() override;

    std::unique_ptr<ByteReader> m_reader;
    std::uint32_t m_bytesPerSample = 0;
    std::vector<std::uint8_t> m_raw;
    // Bytes of a frame that a short read left over; they start the next block.
    std::size_t m_carry = 0;
};

}  // namespace Corvelane::Audio
