// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WAVE files (RIFF, RF64 and BW64) read by us: the `fmt ` chunk decides how the samples are
// laid out (format tag, the sub-format of WAVE_FORMAT_EXTENSIBLE, valid bits per container),
// and plain integer and float data is decoded here exactly. A general decoder guesses some
// of these layouts wrongly (24 valid bits in 32-bit containers), so it only gets the
// compressed tags.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/source/PcmLimits.h"
#include "audio/source/PlayBuffer.h"

namespace Corvelane::Audio {

struct WaveLayout {
    enum class Coding { Integer, Float, Compressed };
    Coding coding = Coding::Integer;
    // The format tag, or the sub-format's tag for WAVE_FORMAT_EXTENSIBLE.
    std::uint16_t formatTag = 0;
    bool extensible = false;
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t containerBits = 0;
    // Significant bits, left-justified in the container.
    std::uint32_t validBits = 0;
    std::uint32_t blockAlign = 0;
    std::uint64_t channelMask = 0;
    std::uint64_t dataOffset = 0;
    // Whole frames only, and never past the end of the file.
    std::uint64_t dataBytes = 0;
};

enum class WaveProbe {
    NotWave,     // no RIFF/RF64/BW64 WAVE header: another reader may know the file
    Decodable,   // integer or float samples this reader decodes exactly
    Compressed,  // a compressed format tag with a sane header: for the general decoder
    Refused,     // a WAVE file whose layout cannot be decoded exactly or is out of bounds
};

// Reads the header of the file at `path`. With Refused, `error` says why. Any thread.
WaveProbe probeWaveFile(const std::string& path, WaveLayout& layout, std::string& error);

// The sample data of a Decodable WAVE file.
class WaveFile {
public:
    // Opens `path` whose header `layout` describes; empty when the file cannot be opened.
    static std::unique_ptr<WaveFile> open(const std::string& path, const WaveLayout& layout);
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    const WaveLayout& layout() const { return m_layout; }
    std::int64_t totalFrames() const { return std::int64_t(m_layout.dataBytes / m_layout.blockAlign); }
    // Decodes up to `frames` frames, interleaved: integers right-justified with full scale
    // 2^(validBits - 1) into `ints`, 32-bit floats into `floats`, 64-bit floats into
    // `doubles` (growing the one used). Frames read, 0 at the end, -2 on a read error.
    // Owner's thread.
    std::int64_t read(std::uint32_t frames, PlayBuffer<std::int32_t>& ints, PlayBuffer<float>& floats,
                      PlayBuffer<double>& doubles);
    // The next read starts at `frame`. False past the end.
    bool seek(std::int64_t frame);

private:
    WaveFile(int fd, const WaveLayout& layout);

    int m_fd;
    WaveLayout m_layout;
    std::int64_t m_frame = 0;
    PlayBuffer<std::uint8_t> m_bytes;
};

}  // namespace Corvelane::Audio
