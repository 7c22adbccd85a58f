// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taglib/FileReadStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Corvelane::Platform {

namespace {

// Metadata blocks, frame headers and atom headers are small and near one another: one read
// of this size serves most of a tag walk. Larger reads (pictures, big tags) go straight to
// their own buffer.
constexpr std::size_t windowBytes = 16 * 1024;

}  // namespace

std::unique_ptr<FileReadStream> FileReadStream::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileReadStream>(new FileReadStream(path, fd, static_cast<long>(st.st_size)));
}

FileReadStream::FileReadStream(std::string path, int fd, long length)
    : m_path(std::move(path)), m_fd(fd), m_length(length)
{
}

FileReadStream::~FileReadStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t FileReadStream::readAt(long offset, char* out, std::size_t count) const
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

TagLib::ByteVector FileReadStream::readBlock(unsigned long length)
{
    if (length == 0 || m_position >= m_length)
        return TagLib::ByteVector();
    // The length read at open bounds every request: a block length read from a damaged
    // header never allocates more than the file holds.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<unsigned long>(length, static_cast<unsigned long>(m_length - m_position)));
    const long windowEnd = m_windowStart + static_cast<long>(m_windowFilled);
    bool inWindow = m_position >= m_windowStart && m_position + static_cast<long>(wanted) <= windowEnd;
    if (!inWindow && wanted < windowBytes) {
        if (!m_window)
            m_window.reset(new char[windowBytes]);
        m_windowFilled = readAt(m_position, m_window.get(), windowBytes);
        m_windowStart = m_position;
        inWindow = true;
    }
    if (inWindow) {
        // Fewer bytes than asked only when the file shrank since it was opened.
        const std::size_t count =
            std::min(wanted, m_windowFilled - static_cast<std::size_t>(m_position - m_windowStart));
        TagLib::ByteVector bytes(m_window.get() + (m_position - m_windowStart), static_cast<unsigned int>(count));
        m_position += static_cast<long>(count);
        return bytes;
    }
    TagLib::ByteVector bytes(static_cast<unsigned int>(wanted), '\0');
    const std::size_t count = readAt(m_position, bytes.data(), wanted);
    bytes.resize(static_cast<unsigned int>(count));
    m_position += static_cast<long>(count);
    return bytes;
}

void FileReadStream::seek(long offset, Position p)
{
    long base = 0;
    if (p == Current)
        base = m_position;
    else if (p == End)
        base = m_length;
    const long target = base + offset;
    if (target >= 0)
        m_position = target;
}

}  // namespace Corvelane::Platform
