// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastFrameReader.h"

namespace Corvelane::Renderers::Cast {

// Adds and removes the length prefix that separates envelopes on the connection. The reader
// collects bursts in one buffer and marks the start of the unread bytes with m_front, so taking a
// frame out moves an index rather than the bytes. An oversized length stops the reader for good.
std::string frameEnvelope(const std::string& envelope)
{
    const auto n = static_cast<std::uint32_t>(envelope.size());
    std::string frame;
    frame.reserve(4 + envelope.size());
    // Highest byte first: an envelope of 300 bytes gets the prefix 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += static_cast<char>((n >> shift) & 0xFF);
    frame += envelope;
    return frame;
}

bool CastFrameReader::append(std::span<const std::uint8_t> bytes, std::vector<std::string>& frames)
{
    if (m_failed)
        return false;
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    while (m_buffer.size() - m_front >= 4) {
        const std::uint8_t* head = m_buffer.data() + m_front;
        const std::uint32_t n = static_cast<std::uint32_t>(head[0]) << 24 | static_cast<std::uint32_t>(head[1]) << 16 |
                                static_cast<std::uint32_t>(head[2]) << 8 | head[3];
        // A length of exactly kMaxFrameBytes still passes.
        if (n > kMaxFrameBytes) {
            m_failed = true;
            m_buffer.clear();
            m_front = 0;
            return false;
        }
        // m_front stays on the length, which is read again when the next burst arrives.
        if (m_buffer.size() - m_front < 4 + static_cast<std::size_t>(n))
            break;
        frames.emplace_back(reinterpret_cast<const char*>(head + 4), n);
        m_front += 4 + static_cast<std::size_t>(n);
    }
    // Move the remainder to the front once the consumed part dominates, so a long session's
    // buffer stays small without shifting bytes on every burst.
    if (m_front > 0 && m_front * 2 >= m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_front));
        m_front = 0;
    }
    return true;
}

}  // namespace Corvelane::Renderers::Cast
