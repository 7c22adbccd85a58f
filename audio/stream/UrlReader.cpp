// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/UrlReader.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/curl/HttpExchange.h"

namespace Corvelane::File {

UrlReader::UrlReader(const std::string& url, const std::string& postBody, HttpFileReader::Options options)
    : m_url(url)
{
    if (url.rfind("file://", 0) == 0) {
        m_file = Audio::openByteReader(url);
        return;
    }
    m_http = std::make_shared<HttpFileReader>(url, postBody, HttpFileReader::DefaultWindowSize, options);
    // A first transfer that failed before any reply (refused, a redirect loop, no server)
    // fails here, where the caller can say so, not at the first read.
    if (!m_http->startDownload(0) || m_http->failed())
        throw std::runtime_error("Cannot start URL download");
}

bool UrlReader::transferFailed() const
{
    return m_http && m_http->failed();
}

UrlReader::~UrlReader()
{
    // Named with its class because a destructor does not dispatch to a derived close(); derived
    // readers must release what is theirs in their own destructors.
    UrlReader::close();
}

std::shared_ptr<UrlReader> UrlReader::openRemote(const std::string& url, const std::string& postBody)
{
    if (!Platform::isWebUrl(url))
        throw std::runtime_error("Cannot start URL download");
    return std::make_shared<UrlReader>(url, postBody);
}

std::int64_t UrlReader::read(void* buffer, std::size_t bytes)
{
    if (m_file)
        return m_file->read(buffer, bytes);
    if (m_http) {
        if (m_placeLost.load())
            return -1;
        // The count is capped at the largest signed 64-bit value, so the cast cannot turn a huge
        // size_t negative.
        return m_http->read(buffer, std::int64_t(std::min<std::size_t>(bytes, std::numeric_limits<std::int64_t>::max())));
    }
    return -1;
}

bool UrlReader::continuePastEnd(std::int64_t from)
{
    if (!m_http || m_placeLost.load() || !m_http->continuePastEnd(from))
        return false;
    return true;
}

int UrlReader::seek(std::int64_t offset, Whence whence)
{
    if (m_file)
        return m_file->seek(offset, whence);
    if (!m_http)
        return -1;
    const std::int64_t total = m_http->totalLength();
    std::int64_t base = 0;
    switch (whence) {
    case Whence::start:
        break;
    case Whence::current:
        // After an interrupt the read position means nothing, so a relative seek has no base to
        // start from.
        if (m_placeLost.load())
            return -1;
        base = m_http->readPosition();
        break;
    case Whence::end:
        // The largest 64-bit value stands for a length that is not known, and no place can be
        // counted back from it.
        if (total == std::numeric_limits<std::int64_t>::max())
            return -1;
        base = total;
        break;
    }
    // Tested by subtraction, because the sum itself could overflow. A negative offset needs no
    // such test: the base is not below zero.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
        return -1;
    const std::int64_t target = base + offset;
    if (target < 0 || target > total)
        return -1;
    m_http->setReadPosition(target);
    // Cleared only once the target has been accepted and set; a refused seek leaves the place
    // lost.
    m_placeLost = false;
    return 0;
}

std::int64_t UrlReader::tell() const
{
    if (m_file)
        return m_file->tell();
    if (m_http)
        return m_http->readPosition();
    return 0;
}

std::int64_t UrlReader::length() const
{
    if (m_file)
        return m_file->length();
    if (m_http)
        return m_http->totalLength();
    return 0;
}

std::string UrlReader::mimeType() const
{
    return m_http ? m_http->mimeType() : std::string();
}

void UrlReader::interrupt()
{
    if (m_http) {
        // Marked before the reset, so that a read it wakes sees it when it returns.
        m_placeLost = true;
        m_http->reset();
    }
}

void UrlReader::close()
{
    m_file.reset();
    if (m_http) {
        m_http->close();
        m_http.reset();
    }
}

int UrlReader::m_seekByReading(std::int64_t offset, Whence whence, std::int64_t position)
{
    // Turns an absolute target into a distance: start with offset 3000 at position 500 leaves 2500
    // bytes to drop, read as 1024, 1024 and 452.
    if (whence == Whence::start)
        offset -= position;
    else if (whence != Whence::current)
        return -1;
    if (offset < 0)
        return -1;
    std::uint8_t scratch[1024];
    while (offset > 0) {
        // read() is virtual, so the bytes dropped are the derived reader's own. A short read is
        // fine, as the loop goes on with what is left.
        const std::int64_t n = read(scratch, std::size_t(std::min<std::int64_t>(offset, sizeof scratch)));
        if (n <= 0)
            return -1;
        offset -= n;
    }
    return 0;
}

bool UrlReader::atEnd() const
{
    if (m_file)
        return m_file->tell() >= m_file->length();
    if (!m_http)
        return true;
    // A failed transfer counts as the end, so a caller that loops until the end does not wait for
    // bytes that will not come.
    return m_http->readPosition() >= m_http->totalLength() || m_http->failed();
}

}  // namespace Corvelane::File
