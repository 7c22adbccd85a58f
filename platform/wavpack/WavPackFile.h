// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A WavPack file opened for decoding (libwavpack).

#include <cstdint>
#include <memory>
#include <string>

namespace Corvelane::Platform {

class WavPackFile {
public:
    // Opens with tags, floats normalised to +-1.0 and DSD delivered as bytes, and with the
    // correction file (the path with "c" appended) when one lies beside a hybrid file, so
    // that the two decode to the lossless whole. Empty on failure, with the library's text
    // in `error`.
    static std::unique_ptr<WavPackFile> open(const std::string& path, std::string& error);
    ~WavPackFile();
    WavPackFile(const WavPackFile&) = delete;
    WavPackFile& operator=(const WavPackFile&) = delete;

    bool isFloat() const;
    // A hybrid file: a lossy part, completed by a correction file when there is one.
    bool isHybrid() const;
    // What is decoded is the lossless original (a plain file, or hybrid with its correction).
    bool isLossless() const;
    // Bits per second of what is decoded, correction file included.
    double averageBitRate() const;
    bool isDsd() const;
    std::uint32_t nativeSampleRate() const;
    // Samples per channel; -1 when unknown. For DSD, bytes per channel.
    std::int64_t samples() const;
    std::uint32_t channels() const;
    std::uint32_t bitsPerSample() const;
    std::uint32_t channelMask() const;
    // Unpacks up to `count` frames of interleaved 32-bit values; 0 at the end or on a failure.
    std::uint32_t unpack(std::int32_t* buffer, std::uint32_t count);
    bool seek(std::int64_t sample);

private:
    explicit WavPackFile(void* context);
    void* m_context;
};

}  // namespace Corvelane::Platform
