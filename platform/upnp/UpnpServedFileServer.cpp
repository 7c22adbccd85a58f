// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/UpnpServedFileServer.h"

#include "platform/beast/HttpServer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

namespace {

// Answers GET and HEAD for one directory's files over an HTTP server, with a single byte range at
// most. The constructor turns the configuration into server settings and registers one route per
// method; start then binds. Each request looks the file up, works out status, start and length
// from the Range header, and only then opens the file, so a refused range costs no handle. The
// body is pulled through a reader that owns the open handle, which closes once the reader is gone.
// The files are held weakly between requests and strongly while one is being answered.
struct ServedRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;  // none: to the end
    bool suffix = false;                 // "bytes=-n": the last `first` bytes
};

// Takes digits with spaces around them and nothing else: from_chars reads no sign into an unsigned
// value, and the end check refuses trailing characters, so "12x" and "-5" give none. Empty text
// and a number past 64 bits give none too.
std::optional<std::uint64_t> servedNumber(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One "bytes=" range; none for any other form (the whole file is then sent, as a server may
// for a range it does not take).
std::optional<ServedRange> servedRangeOf(const std::string& header)
{
    std::string_view text(header);
    // A comma means several ranges, which are not taken. The unit is matched exactly, in lower
    // case.
    if (text.substr(0, 6) != "bytes=" || text.find(',') != std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(6);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    ServedRange range;
    const auto before = text.substr(0, dash);
    const auto after = text.substr(dash + 1);
    // Nothing before the dash is the suffix form: "bytes=-500" gives first 500 with suffix set,
    // while "bytes=-" has no count and gives none.
    if (before.find_first_not_of(' ') == std::string_view::npos) {
        const auto count = servedNumber(after);
        if (!count)
            return std::nullopt;
        range.first = *count;
        range.suffix = true;
        return range;
    }
    const auto first = servedNumber(before);
    if (!first)
        return std::nullopt;
    range.first = *first;
    if (after.find_first_not_of(' ') != std::string_view::npos) {
        const auto last = servedNumber(after);
        // A backward range such as "bytes=5-2" counts as no range, so later arithmetic can rely on
        // last being at least first.
        if (!last || *last < *first)
            return std::nullopt;
        range.last = *last;
    }
    return range;
}

// An open served file, closed when the reply is done with it.
class ServedHandle {
public:
    ServedHandle(std::shared_ptr<UpnpWebFiles> files, std::uint64_t handle) : m_files(std::move(files)), m_handle(handle) {}
    ~ServedHandle()
    {
        // Handle 0 stands for an open that failed, so there is nothing to close.
        if (m_handle)
            m_files->closeFile(m_handle);
    }
    ServedHandle(const ServedHandle&) = delete;
    ServedHandle& operator=(const ServedHandle&) = delete;
    UpnpWebFiles& files() { return *m_files; }
    std::uint64_t handle() const { return m_handle; }

private:
    // Keeps the files alive for as long as a stream reads from them, even when their owner lets go
    // meanwhile.
    std::shared_ptr<UpnpWebFiles> m_files;
    std::uint64_t m_handle;
};

void serveFile(const std::weak_ptr<UpnpWebFiles>& weakFiles, const std::shared_ptr<Web::Response>& response,
               const Web::Request& request)
{
    const auto files = weakFiles.lock();
    const std::string path = Web::percentDecode(request.path, false);
    const auto info = files ? files->fileInfo(path) : std::nullopt;
    if (!info) {
        response->write(404);
        return;
    }
    std::vector<std::pair<std::string, std::string>> fields{
        {"Content-Type", info->contentType.empty() ? std::string("application/octet-stream") : info->contentType},
        {"Accept-Ranges", "bytes"}};
    std::optional<std::uint64_t> total;
    // A negative length means unknown: total and length stay empty, and ranges take the second
    // branch below.
    if (info->length >= 0)
        total = static_cast<std::uint64_t>(info->length);
    std::uint64_t start = 0;
    std::optional<std::uint64_t> length = total;
    int status = 200;
    if (const auto header = request.header("Range")) {
        if (const auto range = servedRangeOf(*header)) {
            // A suffix range of a file of unknown length fits neither branch, as there is no end
            // to count back from; it is answered 200 with the whole file.
            if (total) {
                // For 1000 bytes, "bytes=-300" starts at 700. The min keeps the subtraction from
                // wrapping: "bytes=-5000" starts at 0, and "bytes=-0" at 1000, which is refused
                // below.
                start = range->suffix ? *total - std::min(range->first, *total) : range->first;
                // No range of an empty file is satisfiable, a suffix one neither.
                if (start >= *total) {
                    response->write(416, {}, {{"Content-Range", "bytes */" + std::to_string(*total)}});
                    return;
                }
                // The end is inclusive and cut to the file: "bytes=900-2000" of 1000 bytes gives
                // last 999 and length 100.
                const std::uint64_t last = std::min(range->last.value_or(*total - 1), *total - 1);
                length = last + 1 - start;
                status = 206;
                fields.emplace_back("Content-Range",
                                    "bytes " + std::to_string(start) + "-" + std::to_string(last) + "/" + std::to_string(*total));
            } else if (!range->suffix) {
                // No known end: the bytes from `first` on, to a stated end or for as long as they come.
                start = range->first;
                if (range->last)
                    length = *range->last + 1 - start;
                status = 206;
                fields.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                         (range->last ? std::to_string(*range->last) : std::string()) + "/*");
            }
        }
    }
    // HEAD is answered from the file's details alone, before anything is opened.
    if (request.method == "HEAD") {
        response->writeStreamed(status, std::move(fields), length, nullptr);
        return;
    }
    // From here each return closes the file through the handle's destructor. Sharing it lets the
    // reader below be copied while the file is still closed just once.
    auto open = std::make_shared<ServedHandle>(files, files->openFile(path));
    if (!open->handle()) {
        response->write(404);
        return;
    }
    // Must come before the first read. A start of 0 needs no seek, since a new handle has a read
    // position of its own.
    if (start > 0 && files->seekFile(open->handle(), static_cast<std::int64_t>(start), 0) != 0) {
        response->write(416, {}, {{"Content-Range", "bytes */" + (total ? std::to_string(*total) : std::string("*"))}});
        return;
    }
    // Without a known end, a range is past it when nothing is there to read: the first
    // bytes are read before the head says 206.
    auto first = std::make_shared<std::vector<std::uint8_t>>();
    if (status == 206 && !total) {
        first->resize(64 * 1024);
        const int n = open->files().readFile(open->handle(), first->data(), first->size());
        if (n <= 0) {
            response->write(416, {}, {{"Content-Range", "bytes */*"}});
            return;
        }
        first->resize(static_cast<std::size_t>(n));
    }
    // The probed bytes go out first, in as many calls as the buffer needs, because the handle's
    // position is already past them. When nothing was probed, the vector is empty and reading goes
    // straight to the file.
    response->writeStreamed(status, std::move(fields), length,
                            [open = std::move(open), first, at = std::size_t{0}](std::uint8_t* buffer, std::size_t size) mutable {
                                if (at < first->size()) {
                                    const std::size_t n = std::min(size, first->size() - at);
                                    std::memcpy(buffer, first->data() + at, n);
                                    at += n;
                                    return static_cast<std::ptrdiff_t>(n);
                                }
                                return static_cast<std::ptrdiff_t>(open->files().readFile(open->handle(), buffer, size));
                            });
}

}  // namespace

UpnpServedFileServer::UpnpServedFileServer(std::string directory, std::weak_ptr<UpnpWebFiles> files, UpnpServedFileConfig config)
    : m_config(std::move(config))
{
    Web::ServerConfig server;
    server.address = m_config.address;
    server.port = m_config.port;
    // At least one thread, even when the configuration says zero or less.
    server.handlerThreads = std::max(1, m_config.requestThreads);
    server.requestTimeout = m_config.headTimeout;
    server.connectionsPerPeer = m_config.connectionsPerPeer;
    server.maxConnections = m_config.maxConnections;
    m_server = std::make_unique<Web::HttpServer>(server);
    // The directory is ours ("/corvelane"); any character the expression would read is escaped.
    std::string pattern;
    // Escapes the directory so that it matches literally: "/a.b" becomes "/a\.b" and does not
    // match "/axb".
    for (const char c : directory) {
        if (std::string_view("^$.[]()*+?{}|\\").find(c) != std::string_view::npos)
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    // Any path below it, so a name the files refuse is answered 404 rather than dropped.
    pattern += "/.*";
    // The routes capture the weak pointer, so the server does not prolong the files' life; once
    // they are gone, requests get 404.
    for (const char* method : {"GET", "HEAD"})
        m_server->addRoute(method, pattern, [files](std::shared_ptr<Web::Response> response, std::shared_ptr<Web::Request> request) {
            serveFile(files, response, *request);
        });
}

UpnpServedFileServer::~UpnpServedFileServer()
{
    stop();
}

std::uint16_t UpnpServedFileServer::start()
{
    return m_server->start();
}

void UpnpServedFileServer::stop()
{
    m_server->stop();
}

std::uint16_t UpnpServedFileServer::port() const
{
    return m_server->port();
}

std::uint64_t UpnpServedFileServer::refusedConnections() const
{
    return m_server->refusedCount();
}

std::uint64_t UpnpServedFileServer::timedOutConnections() const
{
    return m_server->timedOutCount();
}

}  // namespace Corvelane::Platform
