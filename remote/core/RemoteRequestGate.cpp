// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/RemoteRequestGate.h"

#include "platform/beast/HttpServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace Corvelane::Remote {

namespace {

// Decides from a request's head whether the server takes it, returning 0 or the HTTP status that
// refuses it. The Host field is split into host and port and must name this computer; an Origin,
// if sent, goes through the same parser and the same ownership test and must also carry the
// server's port. A body, if announced, must be a form. Addresses are compared as 16 bytes, so
// spelling does not matter, and names in lower case. The list of interface addresses is the only
// state that changes between requests, and a mutex guards it.
std::string lowered(std::string_view text)
{
    std::string out(text);
    // tolower is undefined for negative values other than EOF, so a char above 0x7f must pass
    // through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// An address literal as 16 bytes (an IPv4 one mapped), a zone ("%eth0", "%25eth0") left out;
// nothing for any other text.
using AddressBytes = RemoteRequestGate::AddressBytes;

AddressBytes mappedV4(const in_addr& v4)
{
    AddressBytes bytes{};
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &v4, 4);
    return bytes;
}

AddressBytes v6Bytes(const in6_addr& v6)
{
    AddressBytes bytes{};
    std::memcpy(bytes.data(), &v6, 16);
    return bytes;
}

std::optional<AddressBytes> addressBytes(std::string_view literal)
{
    const std::string text(literal.substr(0, literal.find('%')));
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return mappedV4(v4);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return v6Bytes(v6);
    return std::nullopt;
}

struct Authority {
    std::string host;  // brackets of an IPv6 literal taken off
    std::optional<unsigned> port;
};

// "host", "host:port", "[v6]" or "[v6]:port"; nothing for anything else.
std::optional<Authority> readAuthority(std::string_view text)
{
    Authority authority;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        authority.host = std::string(text.substr(1, close - 1));
        rest = text.substr(close + 1);
        if (!addressBytes(authority.host)) return std::nullopt;
    } else {
        // An IPv6 literal without brackets fails here: "::1" leaves an empty host, and "fe80::1"
        // leaves "::1" as its port part, whose second colon is no digit.
        const auto colon = text.find(':');
        authority.host = std::string(text.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    if (authority.host.empty()) return std::nullopt;
    // Refusing these characters also turns away an origin with a path or user part, such as
    // "localhost/x" or "me@localhost".
    for (const char c : authority.host)
        if (c <= ' ' || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\' || c == 0x7f) return std::nullopt;
    if (!rest.empty()) {
        // At most a colon and five digits, so the sum below stays under 100000 and cannot
        // overflow; a bare "host:" is refused.
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
        unsigned port = 0;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + unsigned(c - '0');
        }
        if (port == 0 || port > 65535) return std::nullopt;
        authority.port = port;
    }
    return authority;
}

std::string machineName()
{
    // The zeroed buffer and the length one short of its size keep the name terminated even if it
    // is cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return lowered(name);
}

// Whether the head says a body follows: a length other than none, or a coding.
bool announcesBody(const Platform::Web::Request& head)
{
    if (head.header("Transfer-Encoding")) return true;
    const auto length = head.header("Content-Length");
    // Leading zeros do not matter: "0" and "000" announce no body, "10" does.
    return length && trimmed(*length).find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

RemoteRequestGate::RemoteRequestGate(std::function<std::uint16_t()> port) : m_port(std::move(port)) {}

// Looks in the cached list first and reads the interfaces again only on a miss, so a newly gained
// address is found without a restart.
bool RemoteRequestGate::m_isInterfaceAddress(const AddressBytes& bytes) const
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    const auto known = [&] {
        return std::find(m_interfaceAddresses.begin(), m_interfaceAddresses.end(), bytes) != m_interfaceAddresses.end();
    };
    if (known()) return true;
    // A default m_readAt means never read. After a read at 10.0 s, a miss at 10.4 s is answered
    // from the list and one at 11.0 s reads again, so a flood of unknown addresses costs one read
    // a second.
    if (m_readAt != std::chrono::steady_clock::time_point{} && now - m_readAt < std::chrono::seconds(1)) return false;
    m_readAt = now;
    m_interfaceAddresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address.
        if (!entry->ifa_addr) continue;
        if (entry->ifa_addr->sa_family == AF_INET)
            m_interfaceAddresses.push_back(mappedV4(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr));
        else if (entry->ifa_addr->sa_family == AF_INET6)
            m_interfaceAddresses.push_back(v6Bytes(reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr));
    }
    freeifaddrs(list);
    return known();
}

bool RemoteRequestGate::isOwnHost(std::string_view host, const std::string& localAddress) const
{
    std::string name = lowered(host);
    // A fully qualified name may end in a dot: "localhost." counts as "localhost".
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return false;
    if (const auto bytes = addressBytes(name)) {
        if (*bytes == *addressBytes("127.0.0.1") || *bytes == *addressBytes("::1")) return true;
        if (const auto local = addressBytes(localAddress); local && *local == *bytes) return true;
        return m_isInterfaceAddress(*bytes);
    }
    if (name == "localhost") return true;
    // The name the zeroconf daemon announces this computer by (the host name's first label
    // in ".local"), and the host name itself.
    const std::string machine = machineName();
    // Without this check an empty label would make ".local" pass as this computer's name.
    if (machine.empty()) return false;
    // For a machine called "studio.lan" the label is "studio", so "studio.lan", "studio" and
    // "studio.local" are accepted.
    const std::string label = machine.substr(0, machine.find('.'));
    return name == machine || name == label || name == label + ".local";
}

int RemoteRequestGate::refusal(const Platform::Web::Request& head) const
{
    const auto hostField = head.header("Host");
    if (!hostField) return 400;
    const auto host = readAuthority(trimmed(*hostField));
    if (!host) return 400;
    if (!isOwnHost(host->host, head.localAddress)) return 403;

    if (const auto originField = head.header("Origin")) {
        // Only a page of this server's own origin; "null" (a sandboxed page, a file) is none.
        const std::string origin = lowered(trimmed(*originField));
        static constexpr std::string_view scheme = "http://";
        if (origin.compare(0, scheme.size(), scheme) != 0) return 403;
        const auto authority = readAuthority(std::string_view(origin).substr(scheme.size()));
        if (!authority || !isOwnHost(authority->host, head.localAddress)) return 403;
        if (authority->port.value_or(80) != m_port()) return 403;
    }

    if (announcesBody(head)) {
        // Every route reads its body as a form: any other type is not what the sender meant.
        const auto type = head.header("Content-Type");
        if (!type) return 415;
        // Parameters are cut off before comparing, so a type followed by "; charset=UTF-8" still
        // matches.
        const std::string media = lowered(trimmed(std::string_view(*type).substr(0, type->find(';'))));
        if (media != "application/x-www-form-urlencoded") return 415;
    }
    return 0;
}

}  // namespace Corvelane::Remote
