// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/LinksLayout.h"

#include <algorithm>

namespace Corvelane::Ui {

// Lays out a row of names as one string with clickable ranges, cuts it to a width and finds the
// name under a point. layoutLinks() records each linked name twice, by points for hits and by
// UTF-16 units for highlighting. shortenLinks() then tells how much of that string still shows,
// and highlightedRange() and elementAt() use its result to leave out what the ellipsis replaced.
// The same measurer must serve throughout, or hits and drawn text drift apart.
LinksLayout layoutLinks(const std::vector<LinkItem>& values, bool breadcrumb, const Util::TextMeasurer& measurer)
{
    LinksLayout layout;
    if (values.empty()) return layout;
    const std::u16string separator = breadcrumb ? u" > " : u", ";
    const double separatorWidth = measurer.width(separator);
    double x = 0;
    std::int64_t location = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (x > 0) layout.text += separator;
        const std::u16string name = Util::utf16FromUtf8(values[i].name);
        layout.text += name;
        const double w = measurer.width(name);
        // Names without a link get no element but still move x and location on. The last field
        // keeps the index into `values`, which then differs from the element's own.
        if (values[i].linkEnabled)
            layout.elements.push_back({std::uint64_t(std::max(0.0, x)), std::uint64_t(std::max(0.0, w)), location,
                                       std::uint64_t(name.size()), std::uint64_t(i)});
        x += separatorWidth + w;
        // Counts the separator ahead of its being added: in "Ann, Bob" the second name starts at 3
        // + 2 = 5.
        location += std::int64_t(name.size() + separator.size());
    }
    return layout;
}

LinksShortening shortenLinks(std::u16string_view text, double width, const Util::TextMeasurer& measurer)
{
    LinksShortening shown;
    shown.text = Util::truncatedToWidth(text, width, measurer);
    if (shown.text == text) return shown;
    shown.truncated = true;
    if (shown.text == u"\u2026") {
        shown.ellipsisOnly = true;
        // Nothing of any name shows: no point of the field is left of the ellipsis.
        shown.suffixPosition = 0;
        return shown;
    }
    // The width of everything before the closing ellipsis, which is a single UTF-16 unit.
    shown.suffixPosition = measurer.width(std::u16string_view(shown.text).substr(0, shown.text.size() - 1));
    return shown;
}

std::optional<TextRange> highlightedRange(const LinkItemElement& element, const LinksShortening& shown)
{
    if (shown.ellipsisOnly) return std::nullopt;
    // The ellipsis belongs to no name. For "Ann, Bob" shown as "Ann, B…" the end is 6, so the
    // range of "Bob" at 5 shrinks from 3 units to 1.
    const auto end = std::int64_t(shown.text.size()) - (shown.truncated ? 1 : 0);
    if (element.location >= end) return std::nullopt;
    return TextRange{element.location, std::min(std::int64_t(element.length), end - element.location)};
}

std::int64_t elementAt(const std::vector<LinkItemElement>& elements, double x, double suffixPosition)
{
    // A suffixPosition of -1 switches the ellipsis test off; 0 rejects every point.
    if (elements.empty() || x < 0 || (suffixPosition != -1 && !(x < suffixPosition))) return -1;
    const auto px = std::uint64_t(x);
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].x <= px && px < elements[i].x + elements[i].width) return std::int64_t(i);
    return -1;
}

// The reference points into the cache, and a later call may clear it, so it must be used before
// the next one.
const LinksShortening& TruncationCache::shortened(const std::u16string& text, double width, const std::string& font,
                                                  const Util::TextMeasurer& measurer)
{
    // A field redrawn at many widths (a column being resized) would otherwise grow without end.
    if (m_entries.size() > 4096) m_entries.clear();
    // The font is part of the key because the same text at the same width is cut elsewhere in
    // another font.
    auto key = std::make_tuple(text, width, font);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) found = m_entries.emplace(std::move(key), shortenLinks(text, width, measurer)).first;
    return found->second;
}

}  // namespace Corvelane::Ui
