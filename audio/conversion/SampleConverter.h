// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converts interleaved double or float samples (full scale 1.0) into one output sample kind.
// Chosen once per stream; the chain calls it for every block. The common integer kinds also
// take integer samples straight from a decoder, writing the very bytes the double path gives
// for the same values, without the detour through doubles.

#include <cstddef>
#include <cstdint>

namespace Corvelane::Audio {

// What a converter writes, read from the output format record.
enum class SampleEncoding : std::uint8_t { Pcm, Float, DsdWord };

struct SampleLayout {
    SampleEncoding encoding = SampleEncoding::Pcm;
    std::uint16_t validBits = 16;
    std::uint16_t containerBits = 16;
    // Bit 0: big-endian samples. Bit 1: 24 valid bits sit in the low bytes of a 32-bit word.
    std::uint32_t flags = 0;
};

class SampleConverter {
public:
    using Kernel = void (*)(const void* input, void* output, std::size_t samples);
    // Integer samples with full scale 2^(scaleBits - 1), scaleBits 1 to 32.
    using IntegerKernel = void (*)(const std::int32_t* input, unsigned scaleBits, void* output, std::size_t samples);

    SampleConverter() = default;
    SampleConverter(Kernel kernel, std::uint16_t channels, std::uint32_t outputBytesPerSample)
        : m_kernel(kernel), m_channels(channels), m_outputBytes(outputBytesPerSample)
    {
    }

    // Chooses the kernel. Throws std::runtime_error with "Wrong output format" or
    // "Wrong output format: too precise for float input" for a layout it cannot write.
    static SampleConverter make(bool doubleInput, std::uint16_t channels, const SampleLayout& output);

    explicit operator bool() const { return m_kernel != nullptr; }
    // Whether fromIntegers can write this kind.
    bool takesIntegers() const { return m_integerKernel != nullptr; }

    // Converts frames x channels samples from `input` to `output`; returns the frames
    // converted. Integer outputs saturate at full scale, they never wrap. Any thread.
    std::uint64_t operator()(const void* input, void* output, std::uint64_t frames) const
    {
        if (!m_kernel || frames == 0)
            return 0;
        m_kernel(input, output, std::size_t(frames) * m_channels);
        return frames;
    }

    // The same conversion from integer samples (full scale 2^(scaleBits - 1)): the bytes are
    // those operator() writes for the samples scaled to doubles. Only when takesIntegers().
    std::uint64_t fromIntegers(const std::int32_t* input, unsigned scaleBits, void* output, std::uint64_t frames) const
    {
        if (!m_integerKernel || frames == 0)
            return 0;
        m_integerKernel(input, scaleBits, output, std::size_t(frames) * m_channels);
        return frames;
    }

    std::uint16_t channels() const { return m_channels; }
    std::uint32_t outputBytesPerSample() const { return m_outputBytes; }

private:
    Kernel m_kernel = nullptr;
    IntegerKernel m_integerKernel = nullptr;
    std::uint16_t m_channels = 0;
    std::uint32_t m_outputBytes = 0;
};

}  // namespace Corvelane::Audio
