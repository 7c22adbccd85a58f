// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a decoded frame's samples, planar or packed, into interleaved values. Included by
// this folder's .cpp files only, after FFmpeg's own headers, which stay out of headers.

#include <cstddef>

namespace Corvelane::Platform {

// Frames first .. first + count − 1 of `frame`, each sample through `convert`, written
// interleaved (frame by frame, channel by channel) from `out`.
template <typename T, typename Out, typename F>
void gatherFrameSamples(const AVFrame* frame, int channels, int first, int count, Out* out, F convert)
{
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
    for (int f = 0; f < count; ++f)
        for (int c = 0; c < channels; ++c) {
            const T* src = planar ? reinterpret_cast<const T*>(frame->extended_data[c]) + first + f
                                  : reinterpret_cast<const T*>(frame->extended_data[0]) + std::size_t(first + f) * channels + c;
            out[std::size_t(f) * channels + c] = convert(*src);
        }
}

}  // namespace Corvelane::Platform
