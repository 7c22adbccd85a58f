// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/ReplayStream.h"

#include <algorithm>
#include <cstring>

namespace Corvelane::Audio {

// Passes an inner stream through while keeping a copy of its first bytes, so that a reader can go
// back to them. read serves kept bytes first and then asks the inner stream; seek moves within the
// kept bytes or reads forward and discards. The inner stream must not be null: its url is read
// here.
ReplayStream::ReplayStream(std::shared_ptr<File::UrlReader> inner, std::size_t keepBytes)
    : File::UrlReader(inner->url()), m_inner(std::move(inner)), m_keep(keepBytes)
{
}

std::int64_t ReplayStream::read(void* buffer, std::size_t bytes)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t delivered = 0;
    if (m_position < std::int64_t(m_kept.size())) {
        const std::size_t n = std::min(bytes, m_kept.size() - std::size_t(m_position));
        std::memcpy(out, m_kept.data() + m_position, n);
        delivered = n;
        m_position += std::int64_t(n);
    }
    if (delivered == bytes)
        return std::int64_t(delivered);
    const std::int64_t n = m_inner->read(out + delivered, bytes - delivered);
    // Kept bytes already copied are still delivered when the inner read fails.
    if (n < 0)
        return delivered > 0 ? std::int64_t(delivered) : -1;
    // Bytes read straight after the kept ones are kept too, while there is room.
    if (m_innerPosition == std::int64_t(m_kept.size()) && m_kept.size() < m_keep) {
        // m_kept stays a gapless beginning of the stream. With a limit of 100, 90 kept and 30
        // read, 10 are added and keeping ends.
        const std::size_t room = std::min<std::size_t>(m_keep - m_kept.size(), std::size_t(n));
        m_kept.insert(m_kept.end(), out + delivered, out + delivered + room);
    }
    m_innerPosition += n;
    m_position += n;
    return std::int64_t(delivered) + n;
}

int ReplayStream::seek(std::int64_t offset, Whence whence)
{
    std::int64_t target = offset;
    if (whence == Whence::current)
        target = m_position + offset;
    else if (whence != Whence::start)
        return -1;
    if (target < 0)
        return -1;
    if (m_position == m_innerPosition || target <= std::int64_t(m_kept.size())) {
        if (target <= std::int64_t(m_kept.size()) && target <= m_innerPosition) {
            m_position = target;
            return 0;
        }
    }
    // These bytes have left the inner stream and were not kept.
    if (target < m_innerPosition)
        return -1;
    // Forward: read up to the target (through the kept bytes first).
    if (m_position < m_innerPosition)
        m_position = std::min<std::int64_t>(m_innerPosition, std::int64_t(m_kept.size()));
    // Skipping goes through read, so skipped bytes are kept too while there is room. From 100 to
    // 5100 takes 4096 and then 904 bytes, if the inner stream fills each read.
    std::uint8_t scratch[4096];
    while (m_position < target) {
        const std::int64_t n = read(scratch, std::size_t(std::min<std::int64_t>(target - m_position, sizeof scratch)));
        if (n <= 0)
            return -1;
    }
    return 0;
}

}  // namespace Corvelane::Audio
