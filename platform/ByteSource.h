// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes the decoders of the outside libraries read from somewhere else than a file (a network
// stream, a segment of one), as three calls made on the decoding thread.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Corvelane::Platform {

struct ByteSource {
    // Bytes delivered, 0 at the end, negative on failure.
    std::function<std::int64_t(std::uint8_t* buffer, std::size_t bytes)> read;
    // The new position after seeking to `offset` from SEEK_SET, SEEK_CUR or SEEK_END, or
    // -1. Empty for a stream that cannot seek (a live stream).
    std::function<std::int64_t(std::int64_t offset, int whence)> seek;
    // The total length, -1 when unknown.
    std::function<std::int64_t()> size;
    // Asked when the stream ended short of the length the decoder reads in its own header:
    // true when the bytes from `offset` (at or before that end) on come after all, the next
    // read giving the one at `offset`. Empty for a stream that cannot go on.
    std::function<bool(std::int64_t offset)> continueFrom;
};

}  // namespace Corvelane::Platform
