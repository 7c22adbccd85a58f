// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of a one-line list of names, each one possibly a link: the names joined by
// separators with the clickable range of each link (whole points, UTF-16 positions), the text
// shortened with a trailing ellipsis, the range a hovered link underlines, the link under the
// pointer, and a cache of shortenings per text, width and font. Free of the toolkit; any thread.

#include "foundation/records/LinkItem.h"
#include "foundation/strings/TextBridge.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Corvelane::Ui {

// One name of the list.
using LinkItem = Data::LinkItem;

// One clickable range of the displayed text.
struct LinkItemElement {
    std::uint64_t x = 0;
    std::uint64_t width = 0;
    std::int64_t location = 0;
    std::uint64_t length = 0;
    std::uint64_t index = 0;
    bool operator==(const LinkItemElement&) const = default;
};

struct LinksLayout {
    std::u16string text;
    std::vector<LinkItemElement> elements;
};
// ", " between names, " > " in a breadcrumb.
LinksLayout layoutLinks(const std::vector<LinkItem>& values, bool breadcrumb, const Util::TextMeasurer& measurer);

// The text drawn in `width`: whole within one point of slack, else cut with "…".
struct LinksShortening {
    std::u16string text;
    bool truncated = false;
    // Where the ellipsis starts; −1 for a whole text.
    double suffixPosition = -1;
    bool ellipsisOnly = false;
};
LinksShortening shortenLinks(std::u16string_view text, double width, const Util::TextMeasurer& measurer);

// The part of `element` the hovered link underlines in a shortened text of `length` units:
// never the ellipsis. Nothing when the element starts at or after it.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};
std::optional<TextRange> highlightedRange(const LinkItemElement& element, const LinksShortening& shown);

// The element under a pointer at `x` inside the field: none at or right of the ellipsis.
std::int64_t elementAt(const std::vector<LinkItemElement>& elements, double x, double suffixPosition);

// The shortenings drawn before, by text, width and font, so that a repaint measures nothing.
class TruncationCache {
public:
    const LinksShortening& shortened(const std::u16string& text, double width, const std::string& font,
                                     const Util::TextMeasurer& measurer);
    std::size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    std::map<std::tuple<std::u16string, double, std::string>, LinksShortening> m_entries;
};

}  // namespace Corvelane::Ui
