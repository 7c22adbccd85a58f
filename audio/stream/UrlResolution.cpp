// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/UrlResolution.h"

#include <cctype>

#include "audio/source/LocationText.h"
#include "foundation/util/Strings.h"

namespace Corvelane::Audio {

namespace {

// Resolves a reference found in a document against that document's address, and prepares addresses
// for the log. split() cuts both texts into parts, resolveWebReference() picks each part from the
// reference or the base, removeDotSegments() tidies the path, and join() writes the result. The
// flags beside the strings tell a part that is absent from one that is present but empty, which
// changes both the choice and the text written. A result that is not http or https with a host is
// given up as an empty string.
struct UrlParts {
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
    std::string scheme, authority, path, query, fragment;
};

UrlParts split(const std::string& text)
{
    UrlParts parts;
    std::size_t at = 0;
    // A scheme is a letter, then letters, digits, "+", "-" or ".", then ":".
    if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
        std::size_t end = 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' ||
                                     text[end] == '-' || text[end] == '.'))
            ++end;
        // Only a ":" straight after the run makes it a scheme. "seg:1.ts" therefore has the scheme
        // "seg", while "a/b:c" has none because "/" ends the run first.
        if (end < text.size() && text[end] == ':') {
            parts.hasScheme = true;
            for (std::size_t i = 0; i < end; ++i)
                parts.scheme += char(std::tolower(static_cast<unsigned char>(text[i])));
            at = end + 1;
        }
    }
    if (text.compare(at, 2, "//") == 0) {
        parts.hasAuthority = true;
        const std::size_t end = text.find_first_of("/?#", at + 2);
        parts.authority = text.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        at = end == std::string::npos ? text.size() : end;
    }
    // npos is the largest size_t, so min() turns "not found" into the end of the text.
    const std::size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
    parts.path = text.substr(at, pathEnd - at);
    at = pathEnd;
    if (at < text.size() && text[at] == '?') {
        parts.hasQuery = true;
        const std::size_t end = std::min(text.find('#', at), text.size());
        parts.query = text.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < text.size() && text[at] == '#') {
        parts.hasFragment = true;
        parts.fragment = text.substr(at + 1);
    }
    return parts;
}

std::string removeDotSegments(std::string input)
{
    std::string output;
    // Each pass takes at least one character off the input, so the loop ends. Whole segments move
    // to the output, and ".." takes the last one back.
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            // Keeps the slash after the dots, so "/../c" goes on as "/c" and "/.." as "/". With
            // nothing left in the output, a surplus ".." has no effect and cannot climb above the
            // root.
            input = input.size() == 3 ? "/" : input.substr(3);
            const auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search skips a leading "/" so that a segment moves together with the slash
            // before it.
            const std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

std::string join(const UrlParts& parts)
{
    std::string text = parts.scheme + ":";
    if (parts.hasAuthority)
        text += "//" + parts.authority;
    text += parts.path;
    if (parts.hasQuery)
        text += "?" + parts.query;
    if (parts.hasFragment)
        text += "#" + parts.fragment;
    return text;
}

bool isWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

}  // namespace

std::string resolveWebReference(const std::string& base, const std::string& reference)
{
    const UrlParts b = split(base);
    // Without a web base nothing is resolved, not even a reference that is a full address itself.
    if (!b.hasScheme || !isWebScheme(b.scheme) || !b.hasAuthority || b.authority.empty())
        return {};
    const UrlParts r = split(reference);
    UrlParts t;
    if (r.hasScheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = true;
            t.authority = b.authority;
            if (r.path.empty()) {
                // An empty path means the same document. A lone "?" still replaces the base's
                // query, because the flag decides and not the text.
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = removeDotSegments(r.path);
                } else {
                    // Merge: the base's path up to its last "/", then the reference.
                    const auto slash = b.path.rfind('/');
                    // Base path "/a/list" with "../c.ts" merges to "/a/../c.ts", which
                    // removeDotSegments() turns into "/c.ts".
                    const std::string merged =
                        slash == std::string::npos ? "/" + r.path : b.path.substr(0, slash + 1) + r.path;
                    t.path = removeDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
        // The base's fragment is not carried over.
        t.hasFragment = r.hasFragment;
        t.fragment = r.fragment;
    }
    if (!isWebScheme(t.scheme) || !t.hasAuthority || t.authority.empty())
        return {};
    return join(t);
}

std::string loggedAddress(const std::string& url)
{
    std::string text = Util::percentDecode(shownLocation(url));
    // Runs after the decoding, so an escaped "%0A" cannot break the log line. The cast keeps bytes
    // from 0x80 up, as in UTF-8 text, from counting as negative and being replaced.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

}  // namespace Corvelane::Audio
