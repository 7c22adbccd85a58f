// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/ByteReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "audio/stream/UrlReader.h"
#include "foundation/util/Paths.h"
#include "platform/curl/HttpExchange.h"

namespace Corvelane::Audio {

// A single read may give fewer bytes than asked, hence the loop. On false the buffer may be partly
// filled and the position has moved past those bytes.
bool ByteReader::readFully(void* buffer, std::size_t bytes)
{
    auto* at = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t n = read(at + done, bytes - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

std::unique_ptr<ByteReader> openByteReader(const std::string& location, const std::string& postData)
{
    if (Platform::isWebUrl(location))
        return std::make_unique<File::UrlReader>(location, postData);
    // With start position 0, rfind matches only a prefix, so "file:" later in a path does not
    // count.
    const std::string path = location.rfind("file:", 0) == 0 ? Util::fileUrlToPath(location) : location;
    if (path.empty())
        throw std::runtime_error("Invalid path");
    return std::make_unique<FileByteReader>(path);
}

// Each callback holds its own shared_ptr, so the reader lives as long as any of them.
Platform::ByteSource byteSourceOf(std::shared_ptr<ByteReader> reader, bool seekable)
{
    Platform::ByteSource source;
    source.read = [reader](std::uint8_t* buffer, std::size_t bytes) { return reader->read(buffer, bytes); };
    if (!seekable)
        return source;
    source.seek = [reader](std::int64_t offset, int whence) -> std::int64_t {
        // Any value other than SEEK_SET and SEEK_CUR is taken as relative to the end.
        const auto from = whence == SEEK_SET   ? ByteReader::Whence::start
                          : whence == SEEK_CUR ? ByteReader::Whence::current
                                               : ByteReader::Whence::end;
        // The reader's seek only reports success, while this callback gives the new position, so
        // tell() supplies it.
        return reader->seek(offset, from) == 0 ? reader->tell() : -1;
    };
    source.size = [reader] {
        const std::int64_t total = reader->length();
        // An unknown length is INT64_MAX in the reader but -1 in the byte source.
        return total == INT64_MAX ? -1 : total;
    };
    source.continueFrom = [reader](std::int64_t offset) { return reader->continuePastEnd(offset); };
    return source;
}

FileByteReader::FileByteReader(const std::string& path)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        throw std::runtime_error("Cannot open file: " + std::string(std::strerror(errno)));
    // The length is measured once, by seeking to the end, and stays 0 if that fails. The position
    // then returns to the start for the first read.
    if (::fseeko(m_file, 0, SEEK_END) == 0)
        m_length = ::ftello(m_file);
    ::fseeko(m_file, 0, SEEK_SET);
}

FileByteReader::~FileByteReader()
{
    if (m_file)
        std::fclose(m_file);
}

std::int64_t FileByteReader::read(void* buffer, std::size_t bytes)
{
    const std::size_t n = std::fread(buffer, 1, bytes, m_file);
    // Bytes read before an error are still returned; -1 comes only when a read yields nothing.
    if (n == 0 && std::ferror(m_file))
        return -1;
    return std::int64_t(n);
}

int FileByteReader::seek(std::int64_t offset, Whence whence)
{
    const int from = whence == Whence::start ? SEEK_SET : whence == Whence::current ? SEEK_CUR : SEEK_END;
    return ::fseeko(m_file, off_t(offset), from) == 0 ? 0 : -1;
}

std::int64_t FileByteReader::tell() const
{
    return std::int64_t(::ftello(m_file));
}

std::int64_t MemoryByteReader::read(void* buffer, std::size_t bytes)
{
    // Negative after a seek past the end, which the test below turns into an end of data.
    const std::int64_t left = std::int64_t(m_data.size()) - m_position;
    const std::int64_t n = std::min<std::int64_t>(left, std::int64_t(bytes));
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_data.data() + m_position, std::size_t(n));
    m_position += n;
    return n;
}

int MemoryByteReader::seek(std::int64_t offset, Whence whence)
{
    const std::int64_t base = whence == Whence::start ? 0 : whence == Whence::current ? m_position : length();
    // The base is never negative, so only the upper bound can overflow; testing before the
    // addition avoids that.
    if (offset > INT64_MAX - base)
        return -1;
    const std::int64_t target = base + offset;
    // With 100 bytes, -30 from the end gives 70, while -130 fails and leaves the position
    // unchanged. Targets past the end are accepted.
    if (target < 0)
        return -1;
    m_position = target;
    return 0;
}

}  // namespace Corvelane::Audio
