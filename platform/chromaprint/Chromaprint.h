// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One Chromaprint fingerprinting context: started for each file, fed interleaved signed
// 16-bit samples, finished, and read as the compressed Base64 fingerprint text. One thread
// at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {

struct FfmpegModuleEntries;

class Chromaprint {
public:
    // The library's algorithm 1 (the default of its command-line tool). Throws
    // std::runtime_error when no context can be made or the FFmpeg module that holds the
    // library cannot be loaded.
    Chromaprint();
    ~Chromaprint();
    Chromaprint(const Chromaprint&) = delete;
    Chromaprint& operator=(const Chromaprint&) = delete;

    // Begins a new fingerprint; what was fed before is forgotten.
    bool start(int sampleRate, int channels);
    // `count` samples, all channels interleaved.
    bool feed(const std::int16_t* samples, std::size_t count);
    bool finish();
    // The compressed, Base64-encoded fingerprint of what was fed; empty when there is none.
    std::optional<std::string> fingerprint();
    // The uncompressed sub-fingerprints of what was fed; empty when there are none or on failure.
    std::vector<std::uint32_t> rawFingerprint();
    // How many sub-fingerprints a compressed text holds (0 for the text of no audio); empty
    // when the text does not decode or the FFmpeg module cannot be loaded.
    static std::optional<std::size_t> itemCount(const std::string& fingerprint);

private:
    const FfmpegModuleEntries* m_module;
    void* m_context = nullptr;
};

}  // namespace Corvelane::Platform
