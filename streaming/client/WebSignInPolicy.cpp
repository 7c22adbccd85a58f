// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/client/WebSignInPolicy.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace Corvelane::Streaming {

namespace {

// Decides what a sign-in window does with an address, and when a bearer token may go with a
// request. Both decisions cut the address into parts with split() and compare those parts, not the
// raw text, so letter case in scheme and host or a written default port makes no difference. The
// functions share no state and depend only on their arguments.
std::string lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

struct Parts {
    std::string scheme;  // lower case
    bool hasAuthority = false;
    std::string host;    // lower case
    std::string port;    // the scheme's default when none is written
    std::string path;    // "/" when empty
    std::string query;   // as written
};

std::optional<Parts> split(const std::string& address)
{
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    Parts parts;
    parts.scheme = lower(address.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(parts.scheme[0])) ||
        !std::all_of(parts.scheme.begin(), parts.scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
        return std::nullopt;
    std::string rest = address.substr(colon + 1);
    // The fragment goes first, since a "?" after "#" belongs to the fragment and must not start a
    // query.
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
    if (const auto mark = rest.find('?'); mark != std::string::npos) {
        parts.query = rest.substr(mark + 1);
        rest.resize(mark);
    }
    if (rest.rfind("//", 0) == 0) {
        parts.hasAuthority = true;
        rest.erase(0, 2);
        const auto slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        // Whatever precedes "@" is a user name, never the host.
        if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
        const auto portColon = authority.rfind(':');
        // A "]" after the last colon means the colon is inside an IPv6 address: "[::1]" has no
        // port, "[::1]:8443" has 8443.
        if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
            parts.port = authority.substr(portColon + 1);
            authority.resize(portColon);
        }
        parts.host = lower(authority);
    }
    // Filled in so that an https host with and without ":443" compare equal.
    if (parts.port.empty()) parts.port = parts.scheme == "https" ? "443" : parts.scheme == "http" ? "80" : "";
    parts.path = rest.empty() ? "/" : rest;
    return parts;
}

// `path` is `base` or lies below it, segment by segment.
bool underPath(const std::string& base, const std::string& path)
{
    if (path == base) return true;
    if (path.rfind(base, 0) != 0) return false;
    // The path is longer than the base here, so the index is in range. "/cb" covers "/cb/x" but
    // not "/cbx".
    return base.back() == '/' || path[base.size()] == '/';
}

}  // namespace

WebSignInDecision webSignInNavigation(const std::string& redirect, const std::string& address)
{
    const auto target = split(address);
    if (!target) return {};
    // A redirect that cannot be split only rules out success; the checks below still apply.
    if (const auto expected = split(redirect)) {
        if (target->scheme == expected->scheme && target->hasAuthority == expected->hasAuthority &&
            target->host == expected->host && target->port == expected->port && underPath(expected->path, target->path))
            return {WebSignInStep::succeed, target->query};
    }
    if (target->scheme == "https" && !target->host.empty()) return {WebSignInStep::load, {}};
    // The whole address must match, so "about:blank?x" is refused.
    if (lower(address) == "about:blank") return {WebSignInStep::load, {}};
    if (target->scheme == "http") return {WebSignInStep::refuseInsecure, {}};
    return {};
}

bool sendsBearerToken(const std::string& accountHost, const std::string& address, bool firstMainFrameRequest,
                      const std::string& token)
{
    if (!firstMainFrameRequest || token.empty() || accountHost.empty()) return false;
    const auto target = split(address);
    if (!target || target->scheme != "https") return false;
    // The setting's host without a port is the https port's.
    std::string wanted = lower(accountHost);
    if (wanted.find(':') == std::string::npos) wanted += ":443";
    return target->host + ":" + target->port == wanted;
}

}  // namespace Corvelane::Streaming
