// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/upnp/SoapExchange.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace Corvelane::Platform {

namespace {

using SoapClock = std::chrono::steady_clock;

// A reply larger than this is no control answer.
constexpr std::size_t kMaxSoapReplyBytes = 1u << 20;

std::string soapEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string soapLower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct SoapTarget {
    std::string host;  // without brackets
    std::string port = "80";
    std::string authority;  // as the Host header gives it
    std::string path = "/";
};

std::optional<SoapTarget> soapTargetOf(const std::string& url)
{
    if (soapLower(url.substr(0, 7)) != "http://")
        return std::nullopt;
    const auto slash = url.find('/', 7);
    SoapTarget target;
    target.authority = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    if (slash != std::string::npos)
        target.path = url.substr(slash);
    const std::string& a = target.authority;
    if (a.empty() || a.find('@') != std::string::npos)
        return std::nullopt;
    std::string portText;
    if (a.front() == '[') {
        const auto close = a.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        target.host = a.substr(1, close - 1);
        if (close + 1 < a.size()) {
            if (a[close + 1] != ':')
                return std::nullopt;
            portText = a.substr(close + 2);
        }
    } else {
        const auto colon = a.rfind(':');
        target.host = a.substr(0, colon);
        if (colon != std::string::npos)
            portText = a.substr(colon + 1);
    }
    if (!portText.empty())
        target.port = portText;
    if (target.host.empty() || target.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return target;
}

struct SoapSocket {
    int fd = -1;
    ~SoapSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits until `fd` is ready for `events`; false at the deadline or when `abortFd` is readable.
bool soapWait(int fd, short events, SoapClock::time_point deadline, int abortFd)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SoapClock::now()).count();
        if (left <= 0)
            return false;
        pollfd fds[2] = {{fd, events, 0}, {abortFd, POLLIN, 0}};
        const int n = ::poll(fds, abortFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (abortFd >= 0 && fds[1].revents != 0))
            return false;
        return true;
    }
}

// Connects to the first address of `target` that takes the connection: the socket, or -1
// (kUpnpSocketConnect in `code`, or kUpnpTimedOut once the deadline or the abort came).
int soapConnect(const SoapTarget& target, SoapClock::time_point deadline, int abortFd, int& code)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Renderers give numeric addresses; a name is not looked up over the network here.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    code = kUpnpSocketConnect;
    if (::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0 || !found)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0)
            continue;
        if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
            fd = s;
            break;
        }
        if (errno == EINPROGRESS) {
            if (!soapWait(s, POLLOUT, deadline, abortFd)) {
                ::close(s);
                code = kUpnpTimedOut;
                break;
            }
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                fd = s;
                break;
            }
        }
        ::close(s);
    }
    ::freeaddrinfo(found);
    return fd;
}

// The body of a chunked reply; empty optional while it is not complete.
std::optional<std::string> soapDechunked(const std::string& body)
{
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const auto line = body.find("\r\n", at);
        if (line == std::string::npos)
            return std::nullopt;
        std::size_t size = 0;
        const char* first = body.data() + at;
        const auto [end, error] = std::from_chars(first, body.data() + line, size, 16);
        if (error != std::errc() || end == first)
            return std::nullopt;
        if (size == 0)
            return out;
        if (size > body.size() || line + 2 + size + 2 > body.size())
            return std::nullopt;
        out.append(body, line + 2, size);
        at = line + 2 + size + 2;
    }
}

std::optional<std::string> soapHeader(const std::string& lowerHead, const std::string& name)
{
    const std::string key = "\r\n" + name + ":";
    const auto at = lowerHead.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const auto end = lowerHead.find("\r\n", at + key.size());
    std::string value = lowerHead.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// The reply as read: its status and its body, once the whole of it came; the code of the
// failure otherwise.
struct SoapRead {
    int code = 0;
    int status = 0;
    std::string body;
};

SoapRead soapReadReply(int fd, SoapClock::time_point deadline, int abortFd, std::size_t maxBytes = kMaxSoapReplyBytes)
{
    SoapRead read;
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::optional<std::size_t> length;
    bool chunked = false;
    char buffer[16384];
    for (;;) {
        if (headEnd != std::string::npos) {
            const std::string body = data.substr(headEnd);
            if (chunked) {
                if (auto whole = soapDechunked(body)) {
                    read.body = std::move(*whole);
                    return read;
                }
            } else if (length && body.size() >= *length) {
                read.body = body.substr(0, *length);
                return read;
            }
        }
        if (!soapWait(fd, POLLIN, deadline, abortFd)) {
            read.code = kUpnpTimedOut;
            return read;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            read.code = kUpnpSocketConnect;
            return read;
        }
        if (n == 0) {
            // Closed: the end of a reply without a length, else one cut short.
            if (headEnd != std::string::npos && !chunked && !length) {
                read.body = data.substr(headEnd);
                return read;
            }
            read.code = headEnd == std::string::npos && data.empty() ? kUpnpSocketConnect : kUpnpBadResponse;
            return read;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        // Past the cap, whatever the reply said of its length: a head, chunks or a body that
        // goes on until the close are read no further.
        if (data.size() > maxBytes) {
            read.code = kUpnpBadResponse;
            return read;
        }
        if (headEnd == std::string::npos) {
            const auto end = data.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            headEnd = end + 4;
            const std::string head = soapLower(data.substr(0, end + 2));
            // "HTTP/1.1 200 OK"
            // "HTTP/1.1 200 OK": the status after the version's 8 characters.
            if (head.size() < 12 || head.compare(0, 7, "http/1.") != 0 || head[8] != ' ') {
                read.code = kUpnpBadResponse;
                return read;
            }
            std::from_chars(head.data() + 9, head.data() + head.size(), read.status);
            if (const auto encoding = soapHeader(head, "transfer-encoding"))
                chunked = encoding->find("chunked") != std::string::npos;
            if (const auto text = soapHeader(head, "content-length"); text && !chunked) {
                std::size_t value = 0;
                const auto [end2, error] = std::from_chars(text->data(), text->data() + text->size(), value);
                if (error != std::errc() || end2 == text->data() || value > maxBytes) {
                    read.code = kUpnpBadResponse;
                    return read;
                }
                length = value;
            }
        }
    }
}

// Sends the whole of `request`; 0, kUpnpTimedOut at the deadline or the abort, or
// kUpnpSocketConnect when the connection failed.
int soapSendAll(int fd, const std::string& request, SoapClock::time_point until, int abortFd)
{
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (!soapWait(fd, POLLOUT, until, abortFd))
                return kUpnpTimedOut;
            continue;
        }
        return kUpnpSocketConnect;
    }
    return 0;
}

}  // namespace

std::string soapActionBody(const std::string& serviceType, const std::string& action,
                           const std::vector<std::pair<std::string, std::string>>& arguments)
{
    std::string body =
        "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
        action + " xmlns:u=\"" + soapEscaped(serviceType) + "\">";
    for (const auto& [name, value] : arguments)
        body += "<" + name + ">" + soapEscaped(value) + "</" + name + ">";
    body += "</u:" + action + "></s:Body></s:Envelope>\r\n";
    return body;
}

UpnpActionReply sendSoapAction(const std::string& controlUrl, const std::string& serviceType, const std::string& action,
                               const std::vector<std::pair<std::string, std::string>>& arguments,
                               std::chrono::milliseconds deadline, int abortFd, std::chrono::milliseconds connectDeadline)
{
    UpnpActionReply reply;
    const auto target = soapTargetOf(controlUrl);
    if (!target || action.empty() || action.find_first_of("<>&\" /") != std::string::npos) {
        reply.code = kUpnpInvalidParam;
        return reply;
    }
    const auto now = SoapClock::now();
    const auto until = now + deadline;
    SoapSocket socket;
    socket.fd = soapConnect(*target, now + std::min(deadline, connectDeadline), abortFd, reply.code);
    if (socket.fd < 0)
        return reply;
    reply.code = 0;
    const std::string body = soapActionBody(serviceType, action, arguments);
    const std::string request = "POST " + target->path + " HTTP/1.1\r\nHost: " + target->authority +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + serviceType + "#" +
                                action + "\"\r\nConnection: close\r\n\r\n" + body;
    if (const int sent = soapSendAll(socket.fd, request, until, abortFd); sent != 0) {
        reply.code = sent;
        return reply;
    }
    const SoapRead read = soapReadReply(socket.fd, until, abortFd);
    if (read.code != 0) {
        reply.code = read.code;
        return reply;
    }
    IxmlDocument document = IxmlDocument::parseWellFormed(read.body);
    if (read.status == 200) {
        if (!document.valid() || document.elementsByLocalName(action + "Response").empty()) {
            reply.code = kUpnpBadResponse;
            return reply;
        }
        reply.response = std::move(document);
        return reply;
    }
    // A fault: its UPnP error code and description, as the renderer words them.
    const auto errors = document.valid() ? document.elementsByLocalName("UPnPError") : std::vector<IxmlElement>{};
    const auto codes = errors.empty() ? std::vector<IxmlElement>{} : errors.front().elementsByLocalName("errorCode");
    std::string code = codes.empty() ? std::string() : codes.front().text().value_or("");
    code.erase(0, code.find_first_not_of(" \t\r\n"));
    int value = 0;
    if (std::from_chars(code.data(), code.data() + code.size(), value).ec != std::errc() || value <= 0) {
        reply.code = kUpnpBadResponse;
        return reply;
    }
    reply.code = value;
    const auto descriptions = errors.front().elementsByLocalName("errorDescription");
    if (!descriptions.empty())
        reply.faultText = descriptions.front().text().value_or("").substr(0, 256);
    return reply;
}

DeviceDocument fetchDeviceDocument(const std::string& url, std::chrono::milliseconds deadline, int abortFd,
                                   std::size_t maxBytes)
{
    DeviceDocument out;
    const auto target = soapTargetOf(url);
    if (!target) {
        out.code = kUpnpInvalidParam;
        return out;
    }
    const auto until = SoapClock::now() + deadline;
    SoapSocket socket;
    socket.fd = soapConnect(*target, until, abortFd, out.code);
    if (socket.fd < 0)
        return out;
    out.code = 0;
    const std::string request = "GET " + target->path + " HTTP/1.1\r\nHost: " + target->authority +
                                "\r\nAccept: text/xml, application/xml\r\nConnection: close\r\n\r\n";
    if (const int sent = soapSendAll(socket.fd, request, until, abortFd); sent != 0) {
        out.code = sent;
        return out;
    }
    SoapRead read = soapReadReply(socket.fd, until, abortFd, maxBytes);
    if (read.code != 0) {
        out.code = read.code;
        return out;
    }
    if (read.status != 200) {
        out.code = kUpnpBadResponse;
        return out;
    }
    out.body = std::move(read.body);
    return out;
}

}  // namespace Corvelane::Platform
