// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/tidal/TidalLinks.h"

#include "foundation/strings/HtmlText.h"
#include "foundation/util/Strings.h"

#include <array>

namespace Corvelane::Streaming {

namespace {

// Rewrites TIDAL's link markup into HTML anchors, one link per pass, by cutting the text between
// opener and closer into kind, value and label. A link that fails a check ends the loop, and the
// text is returned as rewritten so far.
constexpr std::string_view kOpener = "[wimpLink ";
constexpr std::string_view kCloser = "[/wimpLink]";

bool isLinkKind(std::string_view kind)
{
    // The comparison is exact, so "artistid" is not a known kind.
    static constexpr std::array<std::string_view, 4> kinds = {"artistId", "albumId", "trackId", "playlistId"};
    for (const auto known : kinds)
        if (kind == known) return true;
    return false;
}

bool isLinkValue(std::string_view value)
{
    if (value.empty()) return false;
    for (const char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::string tidalLinksToHtml(std::string_view text)
{
    // Each rewrite starts over from the beginning of the rewritten text; every pass uses up
    // one closer, so the loop ends. Malformed markup stops the rewriting where it stands.
    std::string work(text);
    while (true) {
        const std::size_t open = work.find(kOpener);
        if (open == std::string::npos) break;
        const std::size_t end = work.find(']', open);
        if (end == std::string::npos) break;
        const std::string attribute = work.substr(open + kOpener.size(), end - open - kOpener.size());
        const std::size_t equals = attribute.find('=');
        // At least two characters must follow "=", or the length worked out for the value below
        // would wrap around.
        if (equals == std::string::npos || attribute.size() - equals - 1 < 2) break;
        const std::size_t close = work.find(kCloser, end + 1);
        if (close == std::string::npos) break;
        const std::string kind = attribute.substr(0, equals);
        // For artistId="123" the size is 14 and "=" is at 8, so 3 characters from position 10 give
        // 123. A bare pair of quotes gives an empty value, which isLinkValue() refuses.
        const std::string value = attribute.substr(equals + 2, attribute.size() - equals - 3);
        const std::string label = work.substr(end + 1, close - end - 1);
        if (!isLinkKind(kind) || !isLinkValue(value)) break;
        std::string link = "<a href='" + kind + "://tidal/" + value + "/" + Util::percentEncode(label) + "'>";
        Util::appendEscapedHtml(link, label);
        link += "</a>";
        work.replace(open, close + kCloser.size() - open, link);
    }
    return work;
}

}  // namespace Corvelane::Streaming
