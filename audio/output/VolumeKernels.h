#pragma once
// The software-volume stage: converts 64-bit float frames into the device's format,
// multiplied by one gain, chosen once per output format.

#include "audio/output/StreamFormat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Corvelane::Audio {

// Converts `samples` doubles (full scale ±1.0) at `src` to the device format at `dst`.
using VolumeKernel = void (*)(const double* src, std::uint8_t* dst, std::size_t samples, double gain);

// Samples are rounded to the nearest integer (not truncated, which would bend every small
// signal toward zero) and clipped at full scale, so +1.0 gives the largest value rather than
// wrapping to the smallest.
struct VolumeProcessor {
    VolumeKernel kernel = nullptr;
    // Written by the volume control while the render thread reads it.
    std::atomic<double> gain = 1.0;
    int bits = 24;
    bool isFloat = false;
    // Scratch for the routed copy: renderFrames × the device's block align bytes.
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t bufferBytes = 0;

    // The gain for a volume scalar and mute: 0 muted, else the scalar clamped to 0..1, scaled
    // to the integer range for integer output.
    void setGain(double scalar, bool muted);
};

// The kernel for `format`; throws std::runtime_error "Wrong output format" for a format no
// kernel handles. Native DSD words of 32, 16 or 8 bits get a fixed-scale kernel that applies
// no volume (a DSD stream cannot be scaled).
std::unique_ptr<VolumeProcessor> makeVolumeProcessor(const StreamFormat& format, std::size_t renderFrames);

}  // namespace Corvelane::Audio
