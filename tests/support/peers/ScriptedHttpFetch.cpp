// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/peers/ScriptedHttpFetch.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace Corvelane::Testing {

namespace {

// Performs one blocking HTTP GET over a plain socket and hands back the body with a verdict on how
// complete it is. The head is gathered until its blank line, then lowered so that the status and
// headers match in whatever case the server wrote them. Body bytes pile up raw, with the callback
// asked after each read. Only when the connection is closed is the chunking taken out or the
// declared length applied.
std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A chunked body's data; false when it is cut short.
bool dechunked(const std::string& body, std::string& out)
{
    std::size_t at = 0;
    for (;;) {
        const auto line = body.find("\r\n", at);
        if (line == std::string::npos)
            return false;
        const std::size_t size = std::strtoull(body.substr(at, line - at).c_str(), nullptr, 16);
        if (size == 0)
            return true;
        // A chunk that is not all there adds nothing, but the chunks before it stay in `out`.
        if (line + 2 + size > body.size())
            return false;
        out.append(body, line + 2, size);
        // Steps over the data and the line end behind it: in "5\r\nhello\r\n0\r\n" the data starts
        // at 3 and the next size line at 3 + 5 + 2 = 10.
        at = line + 2 + size + 2;
    }
}

}  // namespace

HttpFetch fetchHttpBody(const std::string& url, std::string& data, const std::function<bool(long long)>& received)
{
    if (url.rfind("http://", 0) != 0)
        return HttpFetch::noBody;
    const auto slash = url.find('/', 7);
    const std::string authority = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    const std::string target = slash == std::string::npos ? "/" : url.substr(slash);
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return HttpFetch::noBody;
    const int fd = socket(found->ai_family, found->ai_socktype, 0);
    const bool connected = fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    // The address connect() uses lies in this list, so it is freed only afterwards.
    freeaddrinfo(found);
    if (!connected) {
        if (fd >= 0)
            close(fd);
        return HttpFetch::noBody;
    }
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: close\r\nUser-Agent: ScriptedRenderer\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return HttpFetch::noBody;
    }
    std::string head;
    std::string body;
    long long length = -1;
    bool chunked = false;
    bool inBody = false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        long long added = n;
        if (!inBody) {
            head.append(buffer.data(), static_cast<std::size_t>(n));
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            body = head.substr(end + 4);
            // The body's first bytes are copied out above before this drops them.
            head.resize(end + 2);
            const std::string lower = lowered(head);
            if (lower.rfind("http/1.1 200 ", 0) != 0 && lower.rfind("http/1.1 206 ", 0) != 0)
                break;
            // 17 is the length of "\r\ncontent-length:"; atoll skips the space after it.
            if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
                length = std::atoll(lower.c_str() + at + 17);
            chunked = lower.find("\r\ntransfer-encoding: chunked") != std::string::npos;
            inBody = true;
            // Only what followed the head counts, which may be 0.
            added = static_cast<long long>(body.size());
        } else {
            body.append(buffer.data(), static_cast<std::size_t>(n));
        }
        // For a chunked body the count includes the size lines.
        if (!received(added))
            break;
        // Without a usable length the loop runs until the server closes, as the request asked.
        if (!chunked && length >= 0 && static_cast<long long>(body.size()) >= length)
            break;
    }
    close(fd);
    if (!inBody)
        return HttpFetch::noBody;
    bool whole = true;
    if (chunked)
        whole = dechunked(body, data);
    else {
        // Bytes beyond the declared length are dropped; 7 of 10 are kept but reported as cutShort.
        data = length >= 0 ? body.substr(0, static_cast<std::size_t>(length)) : body;
        whole = length < 0 || static_cast<long long>(body.size()) >= length;
    }
    return whole ? HttpFetch::whole : HttpFetch::cutShort;
}

}  // namespace Corvelane::Testing
