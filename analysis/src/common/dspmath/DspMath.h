// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Level and time conversions shared by the detectors, in single precision. -888 stands for
// minus infinity in decibels.

#include <cmath>
#include <cstdint>

namespace vxq {

constexpr float kMinusInfDb = -888.0f;

inline float db2lin(float dB) { return std::pow(10.0f, dB / 20.0f); }
// Callers pass magnitudes; exactly 0 gives -888.
inline float lin2db(float x) { return x == 0.0f ? kMinusInfDb : 20.0f * std::log10(x); }
// The pole of y = x + z0 (y_prev - x), settling to e^-3 of a step within the given time.
inline float smooth2z0(float timeSeconds, float sampleRate) { return std::exp(-3.0f / (timeSeconds * sampleRate)); }
inline float ms2samples(float ms, float sampleRate) { return ms * sampleRate / 1000.0f; }
// Positions are 64-bit so that a stream longer than 2^32 frames does not wrap.
inline float samples2ms(uint64_t samples, float sampleRate) { return static_cast<float>(samples) * 1000.0f / sampleRate; }

// Element-wise helpers; a count of 0 or less does nothing; dst may be one of the sources.
inline void v_set(float* dst, float value, int count)
{
    for (int i = 0; i < count; ++i) dst[i] = value;
}
inline void v_cpy(float* dst, const float* src, int count)
{
    for (int i = 0; i < count; ++i) dst[i] = src[i];
}
inline void v_max_vect(float* dst, const float* a, const float* b, int count)
{
    for (int i = 0; i < count; ++i) dst[i] = a[i] > b[i] ? a[i] : b[i];
}
inline void v_mult(float* dst, const float* src, float factor, int count)
{
    for (int i = 0; i < count; ++i) dst[i] = src[i] * factor;
}
inline void v_add(float* dst, const float* a, const float* b, int count)
{
    for (int i = 0; i < count; ++i) dst[i] = a[i] + b[i];
}

// Rounds half away from zero.
inline int64_t roundHalfAway(double x) { return static_cast<int64_t>(std::round(x)); }

} // namespace vxq
