// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/SampleConverter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>

namespace Corvelane::Audio {

namespace {

// Scales, saturates and truncates toward zero, without branches so the loops vectorise. The
// bounds are the largest values of T inside the integer range: 2^31 - 1 rounds up to 2^31 in
// single precision, which would wrap to the most negative value.
template <typename T>
constexpr T upperBound(std::int32_t high)
{
    T bound = T(high);
    while (double(bound) > double(high))
        bound = T(double(bound) - (sizeof(T) == 4 ? 128.0 : 1.0));
    return bound;
}

template <typename T, std::int32_t Low, std::int32_t High>
inline std::int32_t scaled(T x, T scale)
{
    constexpr T low = T(Low);
    constexpr T high = upperBound<T>(High);
    T v = x * scale;
    v = v == v ? v : T(0);  // NaN is silence
    v = v < low ? low : v;
    v = v > high ? high : v;
    // Within the 32-bit range the conversion vectorises.
    return std::int32_t(v);
}

template <typename T>
inline std::int32_t s32(T x)
{
    return scaled<T, INT32_MIN, INT32_MAX>(x, T(2147483648.0));
}
template <typename T>
inline std::int32_t s24(T x)
{
    return scaled<T, -8388608, 8388607>(x, T(8388608.0));
}
template <typename T>
inline std::int32_t s16(T x)
{
    return scaled<T, -32768, 32767>(x, T(32768.0));
}
template <typename T>
inline std::int32_t s8(T x)
{
    return scaled<T, -128, 127>(x, T(128.0));
}

// Doubles to saturated integers shifted left by `Shift`, into native-order 32-bit words: the
// conversion of the common integer slot formats. The compiler turns the scalar form's NaN test
// and bounds into long chains of selects; the vector form is one compare, a max and a min.
template <std::int32_t Low, std::int32_t High, int Shift>
void saturateDoubles(const double* src, std::int32_t* dst, std::size_t n, double scale)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(scale);
    const __m128d low = _mm_set1_pd(double(Low));
    const __m128d high = _mm_set1_pd(double(High));
    auto two = [&](const double* at) {
        __m128d v = _mm_mul_pd(_mm_loadu_pd(at), factor);
        v = _mm_and_pd(v, _mm_cmpeq_pd(v, v));  // NaN is silence
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, low), high));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i words = _mm_unpacklo_epi64(two(src + i), two(src + i + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_slli_epi32(words, Shift));
    }
#endif
    for (; i < n; ++i)
        dst[i] = std::int32_t(std::uint32_t(scaled<double, Low, High>(src[i], scale)) << Shift);
}

inline void put16(std::uint8_t* p, std::uint32_t v, bool big)
{
    if (big) {
        p[0] = std::uint8_t(v >> 8);
        p[1] = std::uint8_t(v);
    } else {
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
    }
}
inline void put24(std::uint8_t* p, std::uint32_t v, bool big)
{
    if (big) {
        p[0] = std::uint8_t(v >> 16);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v);
    } else {
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
    }
}
inline void put32(std::uint8_t* p, std::uint32_t v, bool big)
{
    if (big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

template <typename T, bool Big>
void toPcm16(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const T*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i)
        put16(dst + 2 * i, std::uint32_t(s16(src[i])), Big);
}

// Packed 24 bits: the top three bytes of the 32-bit value, as the 32-bit scale gives them.
template <typename T, bool Big>
void toPcm24Packed(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const T*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i)
        put24(dst + 3 * i, std::uint32_t(s32(src[i]) >> 8), Big);
}

// 24 bits in the upper three bytes of a 32-bit word, the low byte zero.
template <typename T, bool Big>
void toPcm24High(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const T*>(in);
    if constexpr (!Big && sizeof(T) == 8) {
        // The common slot format of integer devices.
        saturateDoubles<-8388608, 8388607, 8>(src, static_cast<std::int32_t*>(out), n, 8388608.0);
        return;
    }
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i)
        put32(dst + 4 * i, std::uint32_t(s24(src[i])) << 8, Big);
}

// 24 bits in the low three bytes of a 32-bit word, sign-extended.
template <typename T, bool Big>
void toPcm24Low(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const T*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t v = sizeof(T) == 8 ? s32(src[i]) >> 8 : s24(src[i]);
        put32(dst + 4 * i, std::uint32_t(v), Big);
    }
}

template <bool Big>
void doubleToPcm32(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const double*>(in);
    if constexpr (!Big) {
        saturateDoubles<INT32_MIN, INT32_MAX, 0>(src, static_cast<std::int32_t*>(out), n, 2147483648.0);
        return;
    }
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i)
        put32(dst + 4 * i, std::uint32_t(s32(src[i])), Big);
}

template <typename T, bool Big>
void toFloat32(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const T*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        float f = float(src[i]);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(dst + 4 * i, bits, Big);
    }
}

template <typename T, bool Big>
void toFloat64(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const T*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        double d = double(src[i]);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        if (Big)
            bits = __builtin_bswap64(bits);
        std::memcpy(dst + 8 * i, &bits, 8);
    }
}

template <typename T>
void toDsd8(const void* in, void* out, std::size_t n)
{
    auto* src = static_cast<const T*>(in);
    auto* dst = static_cast<std::int8_t*>(out);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = std::int8_t(s8(src[i]));
}

void doubleToDsd16(const void* in, void* out, std::size_t n)
{
    toPcm16<double, false>(in, out, n);
}
void doubleToDsd32(const void* in, void* out, std::size_t n)
{
    doubleToPcm32<false>(in, out, n);
}

template <typename T>
SampleConverter::Kernel pick(const SampleLayout& out, std::uint32_t& bytes)
{
    constexpr bool isDouble = sizeof(T) == 8;
    const bool big = out.flags & 1;
    const bool low = out.flags & 2;
    switch (out.encoding) {
    case SampleEncoding::Pcm:
        switch (out.validBits) {
        case 16:
            bytes = 2;
            return big ? toPcm16<T, true> : toPcm16<T, false>;
        case 24:
            if (out.containerBits == 32) {
                bytes = 4;
                if (low)
                    return big ? toPcm24Low<T, true> : toPcm24Low<T, false>;
                return big ? toPcm24High<T, true> : toPcm24High<T, false>;
            }
            bytes = 3;
            return big ? toPcm24Packed<T, true> : toPcm24Packed<T, false>;
        case 32:
            if (!isDouble)
                throw std::runtime_error("Wrong output format: too precise for float input");
            bytes = 4;
            return big ? doubleToPcm32<true> : doubleToPcm32<false>;
        default:
            throw std::runtime_error("Wrong output format");
        }
    case SampleEncoding::Float:
        if (out.validBits == 64) {
            bytes = 8;
            return big ? toFloat64<T, true> : toFloat64<T, false>;
        }
        if (out.validBits == 32) {
            bytes = 4;
            return big ? toFloat32<T, true> : toFloat32<T, false>;
        }
        throw std::runtime_error("Wrong output format");
    case SampleEncoding::DsdWord:
        if (!isDouble) {
            bytes = 1;
            return toDsd8<T>;
        }
        switch (out.validBits) {
        case 1:
        case 8:
            bytes = 1;
            return toDsd8<T>;
        case 16:
            bytes = 2;
            return doubleToDsd16;
        case 32:
            bytes = 4;
            return doubleToDsd32;
        default:
            throw std::runtime_error("Wrong output format");
        }
    }
    throw std::runtime_error("Wrong output format");
}

// Integer samples (full scale 2^(scaleBits - 1)) rescaled to a B-bit integer exactly as the
// double path does it: scaling by 2^(B - scaleBits) is exact in doubles, the conversion
// truncates toward zero, and the result saturates. Worked in 32-bit lanes so the loops
// vectorise; inputs beyond full scale are first held just past it, which saturates the same.
template <int B, typename Store>
inline void rescaleIntegers(const std::int32_t* src, unsigned scaleBits, std::size_t n, Store store)
{
    constexpr std::int32_t high = B == 32 ? INT32_MAX : (1 << (B - 1)) - 1;
    constexpr std::int32_t low = B == 32 ? INT32_MIN : -(1 << (B - 1));
    if (scaleBits == 32 && B == 32) {
        for (std::size_t i = 0; i < n; ++i)
            store(i, src[i]);
    } else if (scaleBits <= unsigned(B)) {
        const unsigned up = unsigned(B) - scaleBits;
        const std::int32_t top = std::int32_t(1u << (scaleBits - 1));
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t v = std::clamp(src[i], -top, top);
            const std::int32_t y = std::int32_t(std::uint32_t(v) << up);
            store(i, v == top ? high : y);
        }
    } else {
        const unsigned down = scaleBits - unsigned(B);
        const std::int32_t mask = std::int32_t((1u << down) - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t v = src[i];
            store(i, std::clamp((v + ((v >> 31) & mask)) >> down, low, high));
        }
    }
}

// Writes `n` 32-bit words made by `make(from, count, words)` into `dst`, a cache-sized run at a
// time, with streaming stores from the first 16-byte boundary on: slot memory is written once
// and read much later, so fetching its lines into the cache before writing them would only
// add to the memory traffic (measured: the busier the memory, the more it costs).
template <typename Make>
inline void streamWords(std::int32_t* dst, std::size_t n, Make make)
{
#if defined(__SSE2__)
    if (reinterpret_cast<std::uintptr_t>(dst) % 4 == 0) {
        constexpr std::size_t Run = 1024;
        alignas(16) std::int32_t words[Run];
        std::size_t done = std::min(n, (16 - reinterpret_cast<std::uintptr_t>(dst) % 16) % 16 / 4);
        make(0, done, dst);
        while (done < n) {
            const std::size_t count = std::min(Run, n - done);
            make(done, count, words);
            std::size_t i = 0;
            for (; i + 4 <= count; i += 4)
                _mm_stream_si128(reinterpret_cast<__m128i*>(dst + done + i),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(words + i)));
            for (; i < count; ++i)
                dst[done + i] = words[i];
            done += count;
        }
        // The words must be visible before the frames are counted as loaded.
        _mm_sfence();
        return;
    }
#endif
    make(0, n, dst);
}

void integersToPcm16(const std::int32_t* src, unsigned scaleBits, void* out, std::size_t n)
{
    auto* dst = static_cast<std::int16_t*>(out);
    rescaleIntegers<16>(src, scaleBits, n, [dst](std::size_t i, std::int32_t v) { dst[i] = std::int16_t(v); });
}

void integersToPcm24High(const std::int32_t* src, unsigned scaleBits, void* out, std::size_t n)
{
    streamWords(static_cast<std::int32_t*>(out), n, [&](std::size_t from, std::size_t count, std::int32_t* to) {
        rescaleIntegers<24>(src + from, scaleBits, count,
                            [to](std::size_t i, std::int32_t v) { to[i] = std::int32_t(std::uint32_t(v) << 8); });
    });
}

// Packed and low-aligned 24 bits come from the 32-bit scale, shifted down (rounding toward
// minus infinity), as the double path gives them.
void integersToPcm24Low(const std::int32_t* src, unsigned scaleBits, void* out, std::size_t n)
{
    streamWords(static_cast<std::int32_t*>(out), n, [&](std::size_t from, std::size_t count, std::int32_t* to) {
        rescaleIntegers<32>(src + from, scaleBits, count, [to](std::size_t i, std::int32_t v) { to[i] = v >> 8; });
    });
}

void integersToPcm24Packed(const std::int32_t* src, unsigned scaleBits, void* out, std::size_t n)
{
    auto* dst = static_cast<std::uint8_t*>(out);
    rescaleIntegers<32>(src, scaleBits, n,
                        [dst](std::size_t i, std::int32_t v) { put24(dst + 3 * i, std::uint32_t(v >> 8), false); });
}

void integersToPcm32(const std::int32_t* src, unsigned scaleBits, void* out, std::size_t n)
{
    streamWords(static_cast<std::int32_t*>(out), n, [&](std::size_t from, std::size_t count, std::int32_t* to) {
        rescaleIntegers<32>(src + from, scaleBits, count, [to](std::size_t i, std::int32_t v) { to[i] = v; });
    });
}

// The integer form of the double kernel `pick` chose, for little-endian integer outputs.
SampleConverter::IntegerKernel pickInteger(const SampleLayout& out)
{
    if (out.encoding != SampleEncoding::Pcm || (out.flags & 1))
        return nullptr;
    switch (out.validBits) {
    case 16: return integersToPcm16;
    case 24:
        if (out.containerBits == 32)
            return (out.flags & 2) ? integersToPcm24Low : integersToPcm24High;
        return integersToPcm24Packed;
    case 32: return integersToPcm32;
    default: return nullptr;
    }
}

}  // namespace

SampleConverter SampleConverter::make(bool doubleInput, std::uint16_t channels, const SampleLayout& output)
{
    std::uint32_t bytes = 0;
    Kernel kernel = doubleInput ? pick<double>(output, bytes) : pick<float>(output, bytes);
    SampleConverter converter(kernel, channels, bytes);
    // The integer kernels reproduce the double kernels only.
    if (doubleInput)
        converter.m_integerKernel = pickInteger(output);
    return converter;
}

}  // namespace Corvelane::Audio
