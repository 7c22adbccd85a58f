// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the page view shows beside its sections, as plain values a view (or a test) applies:
// the breadcrumb info line, the first-sort popup, the header's more menu, the header's shrink
// geometry, the see-all toggle and the export file name. Any thread unless it says otherwise.

#include "controller/lists/MenuItem.h"
#include "foundation/records/NavItem.h"
#include "presenters/pages/PageSortCriterion.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class Artist;
}

namespace Corvelane::Controller {

class StackPage;
struct BreadcrumbEntry;

// One link of a header's artist field: the id it opens (a service's artist id, else the
// library's, else 0) and whether it opens anything.
struct HeaderArtistLink {
    std::int64_t id = 0;
    std::string name;
    bool linkable = false;

    bool operator==(const HeaderArtistLink&) const = default;
};

// The links of `artists` in an album header (`albumHeader`: an HRA artist links only by its
// library id) or in an artist or playlist header. Names lose their line breaks (each becomes
// a space).
std::vector<HeaderArtistLink> headerArtistLinks(const std::vector<Data::Artist>& artists, bool albumHeader);

// Where a link in a header text leads: a page ("albumid://host/id[/name]" or "artistid://..."),
// a web page ("http", "https"), or nowhere (anything else, and ill-formed links). The scheme
// is compared without regard to case, the host exactly.
struct HeaderLinkTarget {
    std::optional<Data::NavItem> page;
    std::string webAddress;
};
HeaderLinkTarget parseHeaderLink(const std::string& link);

// The rating a page stores for `stars` of the header's rating control: 20 a star, none for
// no star (and for a count outside 1 to 5).
std::optional<std::int32_t> ratingOfStars(int stars);
// The rating controls' level for a stored rating: the rating clamped to 0..100, then 20 a
// level with the remainder dropped (0-19 give 0, 100 gives 5); none for none.
std::optional<int> ratingLevel(std::optional<std::int64_t> rating);
// The stored rating of a level: 20 a level, clamped to 0..100 (a level of 7 is 100, not 140).
std::optional<std::int32_t> ratingOfLevel(std::optional<std::int64_t> level);
// The same for a level or rating given as text (a control's string value): its leading
// integer; a text that starts with no integer throws std::invalid_argument
// "Value (<text>) does not respond to -intValue.".
int ratingLevelOfText(const std::string& rating);
std::int32_t ratingOfLevelText(const std::string& level);

// The info parts joined by "     |     "; an empty part still adds its separator.
std::string breadcrumbInfoLine(const std::vector<std::string>& parts);
// Whether the page's header shows its breadcrumb: a path of several places always; a single
// place when the page has no title of its own (the play queue, the history), so that every
// page says what it is.
bool breadcrumbShown(const std::vector<BreadcrumbEntry>& breadcrumb, const std::string& headerTitle);
// Whether the info line under the header shows: not while the header's own subline shows the
// page's counts already (an album's or a playlist's page), so that they are read once.
bool infoLineShown(const std::string& infoLine, const std::string& headerSubline);

struct SortPopupSpec {
    bool shown = false;
    // Priority of the constraint that hides the popup: 999 shown, 1 hidden.
    double hiddenPriority = 1.0;
    std::vector<std::string> items;
    // The first criterion's index; none selects nothing.
    std::optional<std::uint64_t> selected;
    bool ascending = true;
};

// The popup of `page` (may be null): shown for sort mode 1, for 2 and 3 only while the sort
// option is on. Main thread (asks the page).
SortPopupSpec sortPopupSpec(const StackPage* page);

// The page's sort after choosing criterion `chosen` in the popup: the current first criterion
// turns round; with `singleCriterion` another replaces the first; else it goes first and its
// later occurrence is dropped. A choice not below `offered` changes nothing (none).
std::optional<std::vector<PageSortCriterion>> pickFirstSortCriterion(const std::vector<PageSortCriterion>& criteria,
                                                                     std::uint64_t chosen, std::size_t offered,
                                                                     bool singleCriterion);

// One entry of the header's more menu. A command owns a copy of its action, so refilling the
// page's items while the menu is open leaves the menu's commands valid.
struct MoreMenuEntry {
    std::string title;
    std::function<void()> action;
    std::vector<MoreMenuEntry> children;
};

struct MoreMenuSpec {
    // The more button (and its constraint at 999) is hidden when there is nothing to offer.
    bool buttonHidden = true;
    std::vector<MoreMenuEntry> entries;
};

// The menu of `items`, submenus to any depth; only leaves carry an action.
MoreMenuSpec moreMenuSpec(const std::vector<MenuItem>& items);

// The header's constants at scroll position `y`: the header shrinks over the first 118
// points, then turns small.
struct HeaderGeometry {
    bool small = false;
    double top = 0;
    double imageHeight = 168;
    // The image's top and left insets and the text inset.
    double inset = 20;
    double titleTop = 32;
    double albumArtistsToOthers = 27;
    double textTop = 0;
    double streamingButtonBottom = 0;
    // Only for playlist headers.
    std::optional<double> artistVertical;
};

// `headerKind` 3 is the playlist header; `collapsedTextHeight` is the header text's two-line
// height. With `textExpanded` the header keeps its full size at any position.
HeaderGeometry headerGeometry(double y, bool largeFont, int headerKind, double collapsedTextHeight,
                              bool textExpanded = false);

struct ExpansionState {
    bool hasExpandedSection = false;
    std::uint64_t expandedSection = 0;

    bool operator==(const ExpansionState&) const = default;
};

// After the see-all button of `section` among `sectionCount`: the same button toggles its
// section, another moves the expansion there; an index past the sections changes nothing.
ExpansionState seeAll(ExpansionState state, std::uint64_t section, std::uint64_t sectionCount);

// The path an export writes: ".m3u" appended when the file name has no extension (a dot after
// its first character; "." and ".." count as none).
std::string exportPlaylistPath(const std::string& path);

// The library playlist a page shows, which File > Export Playlist writes: none for a page of
// no playlist, of a streaming service's or of the iTunes/Music library's.
std::optional<std::int64_t> exportablePlaylistId(const StackPage& page);
// The page's header title without its line breaks: the name an export proposes for its file.
std::string headerTitleText(const StackPage& page);

}  // namespace Corvelane::Controller
