// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The software-volume stage: scales the samples of a slot into the device's format by one
// gain, chosen once per output format. A slot holds either 64-bit float frames or the
// device's own samples; the latter are scaled in that format, and pass unchanged at the full
// level.

#include "audio/output/StreamFormat.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Corvelane::Audio {

// Converts `samples` doubles (full scale ±1.0) at `src` to the device format at `dst`.
using VolumeKernel = void (*)(const double* src, std::uint8_t* dst, std::size_t samples, double gain);
// Scales `samples` samples of the device's format at `src` into the same format at `dst`;
// `level` is the plain factor 0..1.
using ScalingKernel = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples, double level);

// Samples are rounded to the nearest integer (not truncated, which would bend every small
// signal toward zero) and clipped at full scale, so +1.0 gives the largest value rather than
// wrapping to the smallest.
struct VolumeProcessor {
    VolumeKernel kernel = nullptr;
    // For slots in the device's own format; null where the format has none.
    ScalingKernel scaling = nullptr;
    // Written by the volume control while the render thread reads them.
    std::atomic<double> gain = 1.0;
    std::atomic<double> level = 1.0;
    // The bytes of one sample of the format, which a slot scaled in place must have.
    std::uint32_t sampleBytes = 0;
    int bits = 24;
    bool isFloat = false;
    // Scratch for the routed copy: renderFrames × the device's block align bytes.
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t bufferBytes = 0;

    // The gain for a volume scalar and mute: 0 muted, else the scalar clamped to 0..1, scaled
    // to the integer range for integer output; the level is the same unscaled.
    void setGain(double scalar, bool muted);
    // Scales `samples` samples of a slot in the device's format: a straight copy at the full
    // level, silence when the slot's samples are not as wide as the format's. Render thread.
    void scale(const std::uint8_t* src, std::uint32_t slotSampleBytes, std::uint8_t* dst, std::size_t samples) const;
};

// Whether the stage can scale samples of `format` in that format (so that the loader need not
// decode to 64-bit floats for it).
bool scalesInItsOwnFormat(const StreamFormat& format);

// The kernel for `format`; throws std::runtime_error "Wrong output format" for a format no
// kernel handles. Native DSD words of 32, 16 or 8 bits get a fixed-scale kernel that applies
// no volume (a DSD stream cannot be scaled).
std::unique_ptr<VolumeProcessor> makeVolumeProcessor(const StreamFormat& format, std::size_t renderFrames);

}  // namespace Corvelane::Audio
