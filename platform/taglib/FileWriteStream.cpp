// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taglib/FileWriteStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace Corvelane::Platform {

namespace {

// Serves TagLib's edits on a descriptor the caller opened, using pread and pwrite at explicit
// offsets, so the descriptor's own file position plays no part. The stream keeps its own position
// and length, and both follow the writes that succeed. Insertions and removals first slide the
// tail of the file through m_shift, and data goes out through m_write. The first failure stays in
// m_error, after which m_write and truncate do nothing; most of these calls return no result, so
// the caller has to ask error() at the end.
constexpr std::size_t chunkBytes = 1 << 20;

}  // namespace

FileWriteStream::FileWriteStream(int fd, std::string name) : m_name(std::move(name))
{
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size >= 0) {
        m_fd = fd;
        m_length = static_cast<long>(st.st_size);
    }
}

TagLib::ByteVector FileWriteStream::readBlock(unsigned long length)
{
    if (m_fd < 0 || m_position >= m_length || length == 0)
        return {};
    // Clamped to what is left: at position 90 of 100 bytes, a request for 50 reads 10.
    const std::size_t wanted = std::min<std::size_t>(length, std::size_t(m_length - m_position));
    TagLib::ByteVector out(static_cast<unsigned int>(wanted), '\0');
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::pread(m_fd, out.data() + done, wanted - done, m_position + long(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && !m_error)
                m_error = errno;
            break;
        }
        done += std::size_t(n);
    }
    // The file may end sooner than m_length says; the block is then cut to the bytes that arrived,
    // with no error set.
    out.resize(static_cast<unsigned int>(done));
    m_position += long(done);
    return out;
}

bool FileWriteStream::m_write(const char* bytes, std::size_t count, long offset)
{
    // After one failure nothing more is written: the file is refused whatever follows.
    if (m_fd < 0 || m_error)
        return false;
    // pwrite may take only part of the bytes, so the loop goes on from where it stopped; a result
    // of 0 counts as EIO, or it would spin.
    for (std::size_t done = 0; done < count;) {
        const ssize_t n = ::pwrite(m_fd, bytes + done, count - done, offset + long(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;
            return false;
        }
        done += std::size_t(n);
    }
    m_length = std::max(m_length, offset + long(count));
    return true;
}

void FileWriteStream::writeBlock(const TagLib::ByteVector& data)
{
    if (m_write(data.data(), data.size(), m_position))
        m_position += long(data.size());
}

bool FileWriteStream::m_shift(long from, long by)
{
    if (by == 0 || from >= m_length)
        return true;
    std::vector<char> buffer(std::min<std::size_t>(chunkBytes, std::size_t(m_length - from)));
    const long end = m_length;
    // Growing copies from the end backwards, shrinking from the start forwards, so no byte is
    // overwritten before it moved.
    for (long done = 0; done < end - from;) {
        const std::size_t count = std::min<std::size_t>(buffer.size(), std::size_t(end - from - done));
        // Growing a 10-byte file by 3 from offset 4 reads bytes 4 to 9 and writes them at 7 to 12.
        // `end` stays at the old length, since m_write raises m_length during the loop.
        const long at = by > 0 ? end - done - long(count) : from + done;
        ssize_t n;
        do {
            n = ::pread(m_fd, buffer.data(), count, at);
        } while (n < 0 && errno == EINTR);
        if (n != ssize_t(count)) {
            if (!m_error)
                m_error = n < 0 ? errno : EIO;
            return false;
        }
        if (!m_write(buffer.data(), count, at + by))
            return false;
        done += long(count);
    }
    if (by < 0) {
        // Cut only after every chunk has moved, as the last bytes are still a source until then.
        if (::ftruncate(m_fd, end + by) != 0) {
            m_error = errno;
            return false;
        }
        m_length = end + by;
    }
    return true;
}

void FileWriteStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    const long at = static_cast<long>(start);
    const long replaced = std::min(static_cast<long>(replace), std::max(0L, m_length - at));
    // The tail moves before the data is written, or longer data would overwrite bytes not yet
    // moved. Replacing 4 bytes with 10 at offset 20 moves everything from 24 on by 6.
    if (!m_shift(at + replaced, long(data.size()) - replaced))
        return;
    if (m_write(data.data(), data.size(), at))
        m_position = at + long(data.size());
}

void FileWriteStream::removeBlock(unsigned long start, unsigned long length)
{
    const long at = static_cast<long>(start);
    const long removed = std::min(static_cast<long>(length), std::max(0L, m_length - at));
    m_shift(at + removed, -removed);
}

void FileWriteStream::seek(long offset, Position p)
{
    const long base = p == Beginning ? 0 : p == Current ? m_position : m_length;
    // A target before the start is ignored and the position stays; one past the end is accepted,
    // and readBlock there gives an empty block.
    if (base + offset >= 0)
        m_position = base + offset;
}

void FileWriteStream::truncate(long length)
{
    if (m_fd < 0 || m_error || length < 0)
        return;
    if (::ftruncate(m_fd, length) != 0) {
        m_error = errno;
        return;
    }
    m_length = length;
}

}  // namespace Corvelane::Platform
