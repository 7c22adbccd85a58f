// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts a Cast connection's byte stream into frames: a 4-byte big-endian length N, then N bytes
// of envelope. Bytes arrive in bursts of any size; a frame split over bursts comes out once,
// after its last byte, and several frames in one burst come out in order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Corvelane::Renderers::Cast {

// Envelopes are a few kilobytes; a larger length is a broken or hostile peer, and buffering
// up to 4 GiB for it would exhaust memory.
inline constexpr std::uint32_t kMaxFrameBytes = 64 * 1024;

// Prefixes an envelope with its length.
std::string frameEnvelope(const std::string& envelope);

class CastFrameReader {
public:
    // Appends a burst and moves every complete envelope into `frames`. False once a frame
    // announces more than kMaxFrameBytes: the connection must be dropped, and every later
    // call answers false. Not thread-safe: one connection's reads come in order.
    bool append(std::span<const std::uint8_t> bytes, std::vector<std::string>& frames);
    // Bytes held for a frame not yet complete.
    std::size_t pendingBytes() const { return m_buffer.size() - m_front; }
    bool failed() const { return m_failed; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_front = 0;
    bool m_failed = false;
};

}  // namespace Corvelane::Renderers::Cast
