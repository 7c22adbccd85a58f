// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/pages/PageViewSpecs.h"

#include "presenters/pages/StackPage.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/artists/Artist.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace Corvelane::Controller {

namespace {

// Turns page state, menu items, header link texts and ratings into plain values for a view to
// apply. The functions keep nothing between calls and read a page only through const access, so
// the same inputs give the same answer as long as the page is unchanged. Menus are built by
// recursion over the item tree. Ratings given as text are first reduced to an integer and then
// take the same clamped conversions as numeric ones.
constexpr double kShrinkSpan = 118.0;

// An item with children loses its own action here, so picking a submenu's title runs nothing. The
// recursion ends at items without children.
MoreMenuEntry menuEntry(const MenuItem& item)
{
    MoreMenuEntry entry;
    entry.title = item.title;
    if (item.children.empty()) {
        entry.action = item.action;
    } else {
        for (const auto& child : item.children) entry.children.push_back(menuEntry(child));
    }
    return entry;
}

}  // namespace

std::string breadcrumbInfoLine(const std::vector<std::string>& parts)
{
    std::string line;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // Decided by position, not by whether the line is still empty, so an empty first part
        // keeps its separator too.
        if (index > 0) line += "     |     ";
        line += parts[index];
    }
    return line;
}

SortPopupSpec sortPopupSpec(const StackPage* page)
{
    SortPopupSpec spec;
    // Without a page the defaults stand: hidden, no items, nothing selected.
    if (!page) return spec;
    const auto mode = page->sortKind();
    spec.shown = mode == PageSortKind::always ||
                 ((mode == PageSortKind::optional || mode == PageSortKind::optionalBakeable) && page->sortOptionActive);
    spec.hiddenPriority = spec.shown ? 999.0 : 1.0;
    // A hidden popup leaves here, so the criteria are asked for only when they will be shown.
    if (!spec.shown) return spec;
    spec.items = page->availableSortCriteria();
    if (!page->sortCriteria.empty()) {
        spec.selected = page->sortCriteria.front().criteriaIndex;
        spec.ascending = page->sortCriteria.front().ascending;
    }
    return spec;
}

// Works on a copy; the caller's criteria stay as they are. With entries 2 ascending and 0
// descending, choosing 0 gives 0 ascending, 2 ascending; choosing 0 again turns it to descending.
std::optional<std::vector<PageSortCriterion>> pickFirstSortCriterion(const std::vector<PageSortCriterion>& criteria,
                                                                     std::uint64_t chosen, std::size_t offered,
                                                                     bool singleCriterion)
{
    if (chosen >= offered) return std::nullopt;
    auto sort = criteria;
    if (!sort.empty() && sort.front().criteriaIndex == chosen) {
        sort.front().ascending = !sort.front().ascending;
    } else if (!sort.empty() && singleCriterion) {
        // Only the first entry is replaced; entries after it stay. An empty sort falls to the
        // insertion below even with a single criterion.
        sort.front() = {chosen, true};
    } else {
        sort.insert(sort.begin(), {chosen, true});
        // The search starts after the entry just inserted, which would otherwise match itself and
        // be erased.
        const auto later = std::find_if(sort.begin() + 1, sort.end(),
                                        [chosen](const PageSortCriterion& entry) { return entry.criteriaIndex == chosen; });
        if (later != sort.end()) sort.erase(later);
    }
    return sort;
}

MoreMenuSpec moreMenuSpec(const std::vector<MenuItem>& items)
{
    MoreMenuSpec spec;
    spec.buttonHidden = items.empty();
    for (const auto& item : items) spec.entries.push_back(menuEntry(item));
    return spec;
}

HeaderGeometry headerGeometry(double y, bool largeFont, int headerKind, double collapsedTextHeight, bool textExpanded)
{
    const bool playlist = headerKind == 3;
    HeaderGeometry geometry;
    // Scrolling is ignored here: fields not set keep their defaults, among them the 168 image
    // height and the 20 inset.
    if (textExpanded) {
        geometry.titleTop = largeFont ? 12 : 32;
        geometry.albumArtistsToOthers = largeFont ? 22 : 27;
        geometry.textTop = collapsedTextHeight;
        return geometry;
    }
    // At or past the span the values are constants, so further scrolling changes nothing. The 75
    // image height and 7.5 inset are what the formulas below reach at 118, so neither jumps at the
    // switch.
    if (y >= kShrinkSpan) {
        geometry.small = true;
        geometry.imageHeight = 75;
        geometry.inset = 7.5;
        geometry.titleTop = largeFont ? 12 : 16;
        geometry.albumArtistsToOthers = 47;
        geometry.textTop = collapsedTextHeight - 122;
        geometry.streamingButtonBottom = 122;
        if (playlist) geometry.artistVertical = 0;
        return geometry;
    }
    // The distance left before the header turns small: 118 at the top, 0 at the switch. At y 59
    // the inset is 13.75, the image height 121.5 and, in the normal font, the title top 24. A
    // negative y is not clamped, so the image grows past 168.
    const double d = kShrinkSpan - y;
    geometry.top = y;
    geometry.inset = 7.5 + (12.5 / kShrinkSpan) * d;
    geometry.imageHeight = 193 - y - (25 / kShrinkSpan) * d;
    geometry.titleTop = largeFont ? 12 : 16 + (16 / kShrinkSpan) * d;
    geometry.albumArtistsToOthers = (20 / kShrinkSpan) * y + (largeFont ? 22 : 27);
    geometry.textTop = collapsedTextHeight - (122 / kShrinkSpan) * y;
    geometry.streamingButtonBottom = (122 / kShrinkSpan) * y;
    if (playlist) geometry.artistVertical = -(20 / kShrinkSpan) * d;
    return geometry;
}

ExpansionState seeAll(ExpansionState state, std::uint64_t section, std::uint64_t sectionCount)
{
    if (section >= sectionCount) return state;
    // The flag must be tested too, because a collapsed state also stores section 0. Without it the
    // first press on section 0 would look like a second one and collapse it.
    const bool expand = section != state.expandedSection || !state.hasExpandedSection;
    return {expand, expand ? section : 0};
}

std::string exportPlaylistPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool dots = name == "." || name == "..";
    // Only the last path component is searched, so a dot in a folder name does not count. Starting
    // at index 1 makes a hidden name such as ".list" receive the suffix, while "mix.v2" is kept.
    const bool hasExtension = !dots && name.size() > 1 && name.find('.', 1) != std::string::npos;
    return hasExtension ? path : path + ".m3u";
}

std::optional<std::int64_t> exportablePlaylistId(const StackPage& page)
{
    const auto playlist = page.playlistRef();
    // A negative local id counts as no library playlist.
    if (!playlist || playlist->isStreaming || playlist->isItunes || playlist->localId < 0) return std::nullopt;
    return playlist->localId;
}

std::string headerTitleText(const StackPage& page)
{
    std::string title = page.headerTitle;
    // The breaks are removed without a space in their place, so "A", a line break and "B" become
    // "AB".
    title.erase(std::remove_if(title.begin(), title.end(), [](char c) { return c == '\r' || c == '\n'; }), title.end());
    return title;
}

}  // namespace Corvelane::Controller

namespace Corvelane::Controller {

std::vector<HeaderArtistLink> headerArtistLinks(const std::vector<Data::Artist>& artists, bool albumHeader)
{
    std::vector<HeaderArtistLink> links;
    for (const auto& artist : artists) {
        HeaderArtistLink link;
        link.name = Data::linkName(artist.name);
        // An artist without a link id still gets an entry, so its name is shown as plain text with
        // id 0.
        if (const auto id = Data::artistLinkId(artist, albumHeader)) {
            link.id = *id;
            link.linkable = true;
        }
        links.push_back(std::move(link));
    }
    return links;
}

HeaderLinkTarget parseHeaderLink(const std::string& link)
{
    HeaderLinkTarget target;
    if (link.size() <= 2) return target;
    const auto schemeEnd = link.find("://");
    if (schemeEnd == std::string::npos) return target;
    const auto hostStart = schemeEnd + 3;
    const auto hostEnd = link.find('/', hostStart);
    // Checked before the scheme is, so web links also need a slash after the host and at least one
    // character behind it.
    if (hostEnd == std::string::npos || hostEnd + 1 >= link.size()) return target;
    std::string scheme = link.substr(0, schemeEnd);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http" || scheme == "https") {
        target.webAddress = link;
        return target;
    }
    if (scheme != "albumid" && scheme != "artistid") return target;
    const std::string host = link.substr(hostStart, hostEnd - hostStart);
    const auto idStart = hostEnd + 1;
    const auto idEnd = link.find('/', idStart);
    const std::string id = link.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart);
    // The id goes into library and service requests: letters, digits, '_' and '-' only.
    const bool plainId = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    if (!plainId) return target;
    std::string name;
    // The name is everything after the id's slash, further slashes included, and stays empty when
    // absent. It is not held to the id's character rule.
    if (idEnd != std::string::npos && idEnd + 1 < link.size()) name = Util::percentDecode(link.substr(idEnd + 1));

    Data::NavItem item;
    // Any other host leaves the service unset, which makes the link a local library one.
    if (host == "qobuz") item.service = Streaming::Service::Qobuz;
    else if (host == "hrastreaming") item.service = Streaming::Service::HRA;
    else if (host == "tidal") item.service = Streaming::Service::TIDAL;
    item.rootName = !item.service                                 ? Util::localizedString("SourceListLocalLibrary")
                    : *item.service == Streaming::Service::Qobuz ? "Qobuz"
                    : *item.service == Streaming::Service::HRA   ? "HRA-Streaming"
                                                                 : "TIDAL";
    item.viewType = scheme == "albumid" ? Data::NavViewType::albumDetails : Data::NavViewType::artistDetails;
    item.name = name;
    item.integerId = -1;
    std::int64_t number = 0;
    const auto [stop, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    // The number is taken from the id's leading digits; an id starting with a letter, or too large
    // for 64 bits, keeps -1. The full text remains in stringId either way.
    if (error == std::errc() && stop != id.data()) item.integerId = number;
    item.stringId = id;
    if (scheme == "albumid") item.otherStringId = item.service ? "streamingTemp" : "library";
    target.page = std::move(item);
    return target;
}

std::optional<std::int32_t> ratingOfStars(int stars)
{
    if (stars < 1 || stars > 5) return std::nullopt;
    return stars * 20;
}

std::optional<int> ratingLevel(std::optional<std::int64_t> rating)
{
    if (!rating) return std::nullopt;
    // Clamping comes first, so a rating of 250 gives level 5 and -30 gives 0. The division drops
    // the remainder: 79 is level 3, which converts back to 60.
    return int(std::clamp<std::int64_t>(*rating, 0, 100) / 20);
}

std::optional<std::int32_t> ratingOfLevel(std::optional<std::int64_t> level)
{
    if (!level) return std::nullopt;
    // Clamped before multiplying: a huge level must not wrap round into range.
    return std::int32_t(std::clamp<std::int64_t>(*level, 0, 5) * 20);
}

namespace {

std::int64_t leadingIntegerOf(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // from_chars accepts neither leading spaces nor a plus sign, so both are skipped by hand. Text
    // after the number is ignored: " +42 x" gives 42.
    if (at < text.size() && text[at] == '+') ++at;
    std::int64_t value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (end == first) throw std::invalid_argument("Value (" + text + ") does not respond to -intValue.");
    // Out of range for 64 bits: as far out as it goes, the clamp does the rest.
    if (error == std::errc::result_out_of_range) return *first == '-' ? INT64_MIN : INT64_MAX;
    return value;
}

}  // namespace

int ratingLevelOfText(const std::string& rating)
{
    // The dereference cannot fail: given a number, ratingLevel returns a level. Text without a
    // leading integer throws before this point.
    return *ratingLevel(leadingIntegerOf(rating));
}

std::int32_t ratingOfLevelText(const std::string& level)
{
    return *ratingOfLevel(leadingIntegerOf(level));
}

bool breadcrumbShown(const std::vector<BreadcrumbEntry>& breadcrumb, const std::string& headerTitle)
{
    // The emptiness test must precede front(), which is undefined on an empty vector.
    return breadcrumb.size() > 1 || (headerTitle.empty() && !breadcrumb.empty() && !breadcrumb.front().title.empty());
}

bool infoLineShown(const std::string& infoLine, const std::string& headerSubline)
{
    return !infoLine.empty() && headerSubline.empty();
}

}  // namespace Corvelane::Controller
