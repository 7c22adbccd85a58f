// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The acoustic fingerprint of one library track: the file decoded through the offline device
// description, its samples converted to 16 bits, mixed to one channel and resampled to the
// fingerprinting rate here (FingerprintResampler), and fed to Chromaprint. One context per
// fingerprinting service, used by its one worker; the buffers and the Chromaprint state are
// kept from file to file.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/fingerprint/FingerprintResampler.h"

namespace Corvelane::Platform {
class Chromaprint;
}

namespace Corvelane::Online {

// s × 32768, limited to −32768 … 32767, the fraction dropped; not-a-number gives 0.
std::int16_t fingerprintSample(float sample);
// fingerprintSample over `count` samples, four or eight at a time where the processor allows.
void fingerprintSamples(const float* samples, std::int16_t* out, std::size_t count);

struct FingerprintResult {
    // Compressed Base64 text; empty when there is nothing worth a lookup.
    std::string fingerprint;
    std::int32_t durationMs = 0;
    // The stop flag was seen while decoding; the fingerprint is then empty.
    bool stopped = false;
};

class FingerprintContext {
public:
    static constexpr std::uint64_t BlockFrames = 4096;

    FingerprintContext();
    ~FingerprintContext();
    FingerprintContext(const FingerprintContext&) = delete;
    FingerprintContext& operator=(const FingerprintContext&) = delete;

    // Decodes frames [startFrame, lastFrame) of the file at `path` (to its end when lastFrame
    // is not past startFrame, as for a track whose length was not known) and fingerprints
    // them. `stop` is looked at after every block.
    FingerprintResult compute(const std::string& path, std::int64_t startFrame, std::int64_t lastFrame,
                              const std::atomic<bool>& stop);

private:
    std::unique_ptr<Platform::Chromaprint> m_chromaprint;
    std::vector<float> m_floats;
    std::vector<std::int16_t> m_samples;
    FingerprintResampler m_resampler;
    std::vector<std::int16_t> m_mono;
};

}  // namespace Corvelane::Online
