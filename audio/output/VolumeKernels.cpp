// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/VolumeKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Corvelane::Audio {

namespace {

// Turns samples into the byte layout a device expects, with the volume applied. There are two
// routes: one set of kernels converts doubles using a gain that includes the integer full scale,
// and the other scales samples already in the device's format by a plain level from 0 to 1.
// makeVolumeProcessor picks the functions for a format, setGain updates both factors, and scale
// runs the second route. The bit width stored by makeVolumeProcessor must match what the chosen
// kernel expects of the gain, so the two have to change together.
template <typename T>
T toEndian(T value, bool bigEndian)
{
    if (!bigEndian)
        return value;
    if constexpr (sizeof(T) == 2)
        return static_cast<T>(__builtin_bswap16(static_cast<std::uint16_t>(value)));
    else if constexpr (sizeof(T) == 4)
        return static_cast<T>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
    else
        return static_cast<T>(__builtin_bswap64(static_cast<std::uint64_t>(value)));
}

// Clips and rounds to a signed integer of `Bits`; gain already holds 2^(Bits-1). Clipping
// before the conversion keeps +1.0 at the largest value instead of wrapping around.
template <int Bits>
inline std::int64_t clipped(double value)
{
    // For 16 bits this is 32768, so the result lies between -32768 and 32767.
    constexpr double top = static_cast<double>(std::int64_t{1} << (Bits - 1));
    // Half away from zero, without a library call per sample.
    const double v = std::clamp(value, -top, top - 1.0);
    // The cast cuts towards zero, so adding half a step first gives the rounding. The limits
    // survive it: 32767 becomes 32767.5 and is cut back to 32767.
    return static_cast<std::int64_t>(v + (v < 0 ? -0.5 : 0.5));
}

template <bool BE>
void int16Kernel(const double* src, std::uint8_t* dst, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        // With a gain of 32768, a sample of 0.5 becomes 16384, and 1.0 is clipped to 32767.
        auto v = toEndian(static_cast<std::int16_t>(clipped<16>(src[i] * gain)), BE);
        // memcpy is used because the byte pointer need not be aligned for the word.
        std::memcpy(dst + i * 2, &v, 2);
    }
}

template <bool BE>
void int32Kernel(const double* src, std::uint8_t* dst, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        // A double holds every 32-bit integer exactly, so the clipping limits are exact here too.
        auto v = toEndian(static_cast<std::int32_t>(clipped<32>(src[i] * gain)), BE);
        std::memcpy(dst + i * 4, &v, 4);
    }
}

// 24 valid bits in the top of a 32-bit word; gain holds 2^23.
template <bool BE>
void int24HighKernel(const double* src, std::uint8_t* dst, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        // The shift is done unsigned so that the sign bit moves as a plain bit pattern; the low
        // byte is left at zero. A sample of 0.5 gives 4194304, stored as 0x40000000.
        const auto word = static_cast<std::uint32_t>(clipped<24>(src[i] * gain)) << 8;
        auto v = toEndian(word, BE);
        std::memcpy(dst + i * 4, &v, 4);
    }
}

// 24 valid bits in the low part of a 32-bit word, sign-extended; gain holds 2^31.
template <bool BE>
void int24LowKernel(const double* src, std::uint8_t* dst, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by 256 takes the gain from 2^31 down to the 2^23 that 24 bits need, so 0.5
        // becomes 4194304. Clipping has to come after the division, as its limits are those of 24
        // bits.
        const auto value = static_cast<std::int32_t>(clipped<24>(src[i] * gain / 256.0));
        auto v = toEndian(value, BE);
        std::memcpy(dst + i * 4, &v, 4);
    }
}

// The low 24 bits of `value` as three bytes.
template <bool BE>
inline void storePacked24(std::uint8_t* out, std::uint32_t value)
{
    // BE is a template constant, so the choice costs nothing per sample.
    if (BE) {
        out[0] = static_cast<std::uint8_t>(value >> 16);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value);
    } else {
        out[0] = static_cast<std::uint8_t>(value);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value >> 16);
    }
}

// As in int24LowKernel, the gain holds 2^31 and is divided down to 24-bit scale. Negative values
// keep their two's complement bits when made unsigned, so -1 is stored as three 0xFF bytes.
template <bool BE>
void packed24Kernel(const double* src, std::uint8_t* dst, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i)
        storePacked24<BE>(dst + i * 3, static_cast<std::uint32_t>(clipped<24>(src[i] * gain / 256.0)));
}

// Nothing is clipped here: samples beyond full scale pass through as they are. The gain is the
// plain 0 to 1 factor, without an integer scale.
template <bool BE>
void float32Kernel(const double* src, std::uint8_t* dst, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        // "+ 0.0" turns the -0.0 of a muted negative sample into 0.0.
        auto v = toEndian(std::bit_cast<std::uint32_t>(static_cast<float>(src[i] * gain + 0.0)), BE);
        std::memcpy(dst + i * 4, &v, 4);
    }
}

template <bool BE>
void float64Kernel(const double* src, std::uint8_t* dst, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Adding 0.0 clears a negative zero, as in the 32-bit kernel.
        auto v = toEndian(std::bit_cast<std::uint64_t>(src[i] * gain + 0.0), BE);
        std::memcpy(dst + i * 8, &v, 8);
    }
}

// Fixed-scale little-endian words of `Bits` bits; the gain is not applied.
template <int Bits>
void fixedScaleKernel(const double* src, std::uint8_t* dst, std::size_t n, double)
{
    using Word = std::conditional_t<Bits == 32, std::int32_t, std::conditional_t<Bits == 16, std::int16_t, std::int8_t>>;
    // For 8 bits the scale is 128, so 0.5 becomes 64 and 1.0 is clipped to 127.
    const double scale = std::ldexp(1.0, Bits - 1);
    for (std::size_t i = 0; i < n; ++i) {
        auto v = static_cast<Word>(clipped<Bits>(src[i] * scale));
        std::memcpy(dst + i * sizeof(Word), &v, sizeof(Word));  // little-endian host
    }
}

// Scaling in the device's own format: each sample read as the integer (or float) it holds,
// multiplied, rounded, and written back in the same layout.
template <typename Word, bool BE>
Word loadWord(const std::uint8_t* at)
{
    Word w;
    // Copied rather than read through a cast pointer, since the samples may sit at any byte
    // address.
    std::memcpy(&w, at, sizeof w);
    return toEndian(w, BE);
}

template <typename Word, bool BE>
void storeWord(std::uint8_t* at, Word w)
{
    // The same swap serves reading and writing, because swapping twice restores the value.
    w = toEndian(w, BE);
    std::memcpy(at, &w, sizeof w);
}

// Integer samples are scaled in fixed point: the level as a 2^30 fraction, the product rounded
// half away from zero. A level of at most 1 never makes a sample larger, so nothing clips, and
// the loop has no floating point or branch per sample.
inline std::int64_t levelQ30(double level)
{
    // A level of 0.5 becomes 536870912, and 1.0 becomes exactly 2^30, which returns each sample
    // unchanged.
    return static_cast<std::int64_t>(std::clamp(level, 0.0, 1.0) * 1073741824.0 + 0.5);
}

inline std::int64_t scaledQ30(std::int64_t sample, std::int64_t q)
{
    // The largest product, a 32-bit sample of -2^31 times 2^30, is 2^61 in size and fits in 64
    // bits.
    const std::int64_t r = sample * q;
    // The right shift rounds down, so negative products need one less before it to send halves
    // away from zero. At half level, 3 gives 1.5 and becomes 2; -3 gives -1.5 and becomes -2,
    // where without the subtraction it would be -1.
    return (r + (std::int64_t{1} << 29) - (r < 0)) >> 30;
}

// Whole 16- or 32-bit words.
template <typename Word, bool BE>
void scaleInt(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, double level)
{
    const std::int64_t q = levelQ30(level);
    for (std::size_t i = 0; i < n; ++i) {
        const auto s = loadWord<Word, BE>(src + i * sizeof(Word));
        // The cast back to the word cannot overflow, since the level is at most 1.
        storeWord<Word, BE>(dst + i * sizeof(Word), static_cast<Word>(scaledQ30(s, q)));
    }
}

// 24 valid bits in the top of a 32-bit word.
template <bool BE>
void scaleInt24High(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, double level)
{
    const std::int64_t q = levelQ30(level);
    for (std::size_t i = 0; i < n; ++i) {
        // The signed shift drops the unused low byte and keeps the sign. At half level, the word
        // 0x40000000 is read as 0x400000, scaled to 0x200000 and stored as 0x20000000.
        const std::int32_t s = loadWord<std::int32_t, BE>(src + i * 4) >> 8;
        storeWord<std::uint32_t, BE>(dst + i * 4, static_cast<std::uint32_t>(scaledQ30(s, q)) << 8);
    }
}

// 24 valid bits in the low part of a 32-bit word, sign-extended.
template <bool BE>
void scaleInt24Low(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, double level)
{
    const std::int64_t q = levelQ30(level);
    for (std::size_t i = 0; i < n; ++i) {
        const auto word = static_cast<std::uint32_t>(loadWord<std::int32_t, BE>(src + i * 4));
        // Shifting up and back copies bit 23 through the top byte, whatever that byte held.
        // 0x00800000 is thus read as -8388608.
        const std::int32_t s = static_cast<std::int32_t>(word << 8) >> 8;
        storeWord<std::int32_t, BE>(dst + i * 4, static_cast<std::int32_t>(scaledQ30(s, q)));
    }
}

template <bool BE>
void scalePacked24(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, double level)
{
    const std::int64_t q = levelQ30(level);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* in = src + i * 3;
        // The three bytes go into the top of the word so that the signed shift below extends the
        // sign. Little-endian bytes 00 00 80 form 0x80000000, which becomes -8388608.
        const std::uint32_t word = BE ? (std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8)
                                      : (std::uint32_t{in[2]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[0]} << 8);
        storePacked24<BE>(dst + i * 3,
                          static_cast<std::uint32_t>(scaledQ30(static_cast<std::int32_t>(word) >> 8, q)));
    }
}

template <bool BE>
void scaleFloat32(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, double level)
{
    for (std::size_t i = 0; i < n; ++i) {
        const float s = std::bit_cast<float>(loadWord<std::uint32_t, BE>(src + i * 4));
        // The product is formed in double and rounded to float once. Adding 0.0 keeps a muted
        // negative sample from being stored as -0.0.
        storeWord<std::uint32_t, BE>(dst + i * 4, std::bit_cast<std::uint32_t>(static_cast<float>(s * level + 0.0)));
    }
}

template <bool BE>
void scaleFloat64(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, double level)
{
    for (std::size_t i = 0; i < n; ++i) {
        const double s = std::bit_cast<double>(loadWord<std::uint64_t, BE>(src + i * 8));
        storeWord<std::uint64_t, BE>(dst + i * 8, std::bit_cast<std::uint64_t>(s * level + 0.0));
    }
}

// The scaling kernel of a format and the bytes of its samples; none for a format it cannot
// scale (DSD words, odd widths).
std::pair<ScalingKernel, std::uint32_t> scalingKernelFor(const StreamFormat& format)
{
    // The widths tested here mirror the integer and float branches of makeVolumeProcessor; a
    // layout added to one needs its counterpart in the other.
    const bool be = format.has(StreamFormat::bigEndian);
    if (format.isIntegerPcm()) {
        if (format.validBits == 32 && format.bitsPerSample == 32)
            return {be ? scaleInt<std::int32_t, true> : scaleInt<std::int32_t, false>, 4};
        if (format.validBits == 24 && format.bitsPerSample == 32 && !format.has(StreamFormat::alignedLow))
            return {be ? scaleInt24High<true> : scaleInt24High<false>, 4};
        // Reached only when alignedLow is set, because the test above takes the other 24-in-32
        // layout.
        if (format.validBits == 24 && format.bitsPerSample == 32)
            return {be ? scaleInt24Low<true> : scaleInt24Low<false>, 4};
        if (format.validBits == 24 && format.bitsPerSample == 24)
            return {be ? scalePacked24<true> : scalePacked24<false>, 3};
        if (format.validBits == 16 && format.bitsPerSample == 16)
            return {be ? scaleInt<std::int16_t, true> : scaleInt<std::int16_t, false>, 2};
    } else if (format.isFloat() && !format.isNativeDsd()) {
        if (format.validBits == 64)
            return {be ? scaleFloat64<true> : scaleFloat64<false>, 8};
        if (format.validBits == 32)
            return {be ? scaleFloat32<true> : scaleFloat32<false>, 4};
    }
    // A null kernel makes VolumeProcessor::scale write zeros for this format.
    return {nullptr, 0};
}

}  // namespace

// Relies on isFloat and bits, so it must run after makeVolumeProcessor has set them for the
// format. Levels outside 0 to 1 are clamped, and mute overrides the level.
void VolumeProcessor::setGain(double scalar, bool muted)
{
    double g = muted ? 0.0 : std::clamp(scalar, 0.0, 1.0);
    // Folding the integer full scale into the gain leaves the kernels one multiplication for it:
    // at 16 bits, a level of 0.5 is stored as 16384.
    if (!isFloat)
        g *= std::ldexp(1.0, bits - 1);
    gain = g;
    // Kept without the integer scale, because the in-format kernels work on samples that are
    // already integers.
    level = muted ? 0.0 : std::clamp(scalar, 0.0, 1.0);
}

void VolumeProcessor::scale(const std::uint8_t* src, std::uint32_t slotSampleBytes, std::uint8_t* dst,
                            std::size_t samples) const
{
    // Without a scaling kernel, or when the slot's samples differ in size from the device's, the
    // bytes cannot be interpreted. The output is then filled with zeros, so the caller never sends
    // stale data.
    if (!scaling || slotSampleBytes != sampleBytes) {
        std::memset(dst, 0, samples * sampleBytes);
        return;
    }
    // Read once, so a change of level in the middle of a call cannot split the block between two
    // levels. Source and destination must not overlap, as the full level goes through memcpy.
    const double l = level.load(std::memory_order_relaxed);
    // The full level changes nothing: the samples reach the device bit for bit.
    if (l == 1.0)
        std::memcpy(dst, src, samples * sampleBytes);
    else
        scaling(src, dst, samples, l);
}

// False does not mean that makeVolumeProcessor will refuse the format; it may still have a kernel
// for converting doubles to it.
bool scalesInItsOwnFormat(const StreamFormat& format)
{
    return scalingKernelFor(format).first != nullptr;
}

// Throws std::runtime_error when no kernel fits the format, so a returned processor always has
// one. Its scaling kernel may still be null.
std::unique_ptr<VolumeProcessor> makeVolumeProcessor(const StreamFormat& format, std::size_t renderFrames)
{
    auto processor = std::make_unique<VolumeProcessor>();
    const bool be = format.has(StreamFormat::bigEndian);
    if (format.isIntegerPcm()) {
        if (format.validBits == 32 && format.bitsPerSample == 32) {
            processor->kernel = be ? int32Kernel<true> : int32Kernel<false>;
            processor->bits = 32;
        } else if (format.validBits == 24 && format.bitsPerSample == 32 && !format.has(StreamFormat::alignedLow)) {
            processor->kernel = be ? int24HighKernel<true> : int24HighKernel<false>;
            // 24 here because int24HighKernel scales to 24 bits and shifts the result up
            // afterwards.
            processor->bits = 24;
        } else if (format.validBits == 24 && format.bitsPerSample == 32) {
            processor->kernel = be ? int24LowKernel<true> : int24LowKernel<false>;
            // 32 although only 24 bits are valid: the low and packed kernels divide the gain by
            // 256 themselves. Setting 24 would make their output 256 times too quiet.
            processor->bits = 32;
        } else if (format.validBits == 24 && format.bitsPerSample == 24) {
            processor->kernel = be ? packed24Kernel<true> : packed24Kernel<false>;
            processor->bits = 32;
        } else if (format.validBits == 16 && format.bitsPerSample == 16) {
            processor->kernel = be ? int16Kernel<true> : int16Kernel<false>;
            processor->bits = 16;
        }
    } else if (format.isNativeDsd() && format.validBits == format.bitsPerSample) {
        if (format.validBits == 32)
            processor->kernel = fixedScaleKernel<32>;
        else if (format.validBits == 16)
            processor->kernel = fixedScaleKernel<16>;
        else if (format.validBits == 8)
            processor->kernel = fixedScaleKernel<8>;
    } else if (format.isFloat()) {
        processor->isFloat = true;
        if (format.validBits == 64)
            processor->kernel = be ? float64Kernel<true> : float64Kernel<false>;
        else if (format.validBits == 32)
            processor->kernel = be ? float32Kernel<true> : float32Kernel<false>;
    }
    // Widths without a matching branch, such as 20 valid bits, end up here.
    if (!processor->kernel)
        throw std::runtime_error("Wrong output format");
    std::tie(processor->scaling, processor->sampleBytes) = scalingKernelFor(format);
    // scale still needs a sample size to know how many zero bytes to write. A block of 8 bytes
    // over 2 channels gives 4, and the lower limit of 1 covers a block smaller than its channel
    // count.
    if (!processor->scaling)
        processor->sampleBytes = std::max<std::uint32_t>(1, format.blockAlign / (format.channels ? format.channels : 1));
    // Room for one render of the given number of frames: 512 frames of 8 bytes take 4096 bytes.
    // The array starts zeroed.
    processor->bufferBytes = renderFrames * format.blockAlign;
    processor->buffer = std::make_unique<std::uint8_t[]>(processor->bufferBytes);
    return processor;
}

}  // namespace Corvelane::Audio
