#include "streaming/tidal/TidalLinks.h"

#include "foundation/strings/HtmlText.h"
#include "foundation/util/Strings.h"

#include <array>

namespace Corvelane::Streaming {

namespace {

constexpr std::string_view kOpener = "[wimpLink ";
constexpr std::string_view kCloser = "[/wimpLink]";

bool isLinkKind(std::string_view kind)
{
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
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t done = 0;
    while (true) {
        const std::size_t open = text.find(kOpener, done);
        if (open == std::string_view::npos) break;
        const std::size_t end = text.find(']', open);
        if (end == std::string_view::npos) break;
        const std::string_view attribute = text.substr(open + kOpener.size(), end - open - kOpener.size());
        const std::size_t equals = attribute.find('=');
        if (equals == std::string_view::npos || attribute.size() - equals - 1 < 2) break;
        const std::size_t close = text.find(kCloser, end + 1);
        if (close == std::string_view::npos) break;
        const std::string_view kind = attribute.substr(0, equals);
        const std::string_view value = attribute.substr(equals + 2, attribute.size() - equals - 3);
        const std::string_view label = text.substr(end + 1, close - end - 1);
        if (!isLinkKind(kind) || !isLinkValue(value)) break;
        out.append(text.substr(done, open - done));
        out += "<a href='";
        out.append(kind);
        out += "://tidal/";
        out.append(value);
        out += "/";
        out += Util::percentEncode(label);
        out += "'>";
        Util::appendEscapedHtml(out, label);
        out += "</a>";
        done = close + kCloser.size();
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace Corvelane::Streaming
