// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar's rows as values, built from the presenter's sections: their kinds, heights,
// which one is drawn selected, which sections are open, and where a drop of dragged tracks
// lands. No toolkit here: the outline view draws these rows and asks these rules.

#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"
#include "foundation/records/StreamingService.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class SourceListPresenter;
struct DraggedPlaylist;
}

namespace Corvelane::Ui {

// A row finds its section (`rootIndex`) and, for an entry, its place in that section.
struct SourceListRowRef {
    std::size_t rootIndex = 0;
    std::optional<std::size_t> child;
    bool operator==(const SourceListRowRef&) const = default;
};

// One row of the outline; a section row holds its entries' rows.
struct SourceListRow {
    std::size_t rootIndex = 0;
    std::size_t index = 0;  // among the section's entries; 0 for a section
    bool topLevel = true;
    std::string displayName;
    std::string toolTip;
    std::string searchToolTip;
    std::string accessoryToolTip;
    Data::SourceListKind type = Data::SourceListKind::myMusic;
    std::optional<Streaming::Service> streamingService;
    Data::SourceListSpecialType specialType = Data::SourceListSpecialType::none;
    Data::SourceListIcon iconType = Data::SourceListIcon::none;
    Data::SourceListAccessoryButton accessoryButton = Data::SourceListAccessoryButton::none;
    double cellHeight = 18;
    bool expanded = false;
    std::vector<SourceListRow> children;

    SourceListRowRef ref() const { return {rootIndex, topLevel ? std::nullopt : std::optional<std::size_t>(index)}; }
};

enum class SourceListRowKind { shortcut, section, entry };
// Shortcuts first (whatever they hold), then rows with entries, then the rest.
SourceListRowKind sourceListRowKind(const SourceListRow& row);
bool isShortcut(Data::SourceListSpecialType type);

// The rows of a reload: every section and entry, the row drawn selected, and the sections
// shown open, in order.
struct SourceListRows {
    std::vector<SourceListRow> items;
    std::optional<SourceListRowRef> selected;
    std::vector<std::size_t> expandedRoots;
};

// The rows for `entries` with `current` the page shown. Heights: 18, plus 34 for the first
// section and 30 for the others; an entry gets 12 when first, 6 otherwise, but of the
// shortcuts after the first entry only the first gets its 6. An entry (or a section without
// entries) opening the shown page is selected; the local library's section is selected while
// its folders browser shows.
SourceListRows buildSourceListRows(std::span<const Data::SourceListItem> entries,
                                   const std::optional<Data::NavItem>& current);

// The title box and font sizes of the rows.
struct SourceListRowText {
    double titleBox = 18;
    double sectionSize = 11.5;
    double entrySize = 11.5;
    double shortcutSize = 11;
};
SourceListRowText sourceListRowText(bool largeFont);

// A section's search-source key, kind × 1000 plus its service, and back.
std::uint32_t searchSourceKey(Data::SourceListKind kind, std::optional<Streaming::Service> service);
struct SearchSource {
    int type = 0;
    std::optional<int> service;
    bool operator==(const SearchSource&) const = default;
};
SearchSource decodeSearchSourceKey(std::uint32_t key);

// The record a row stands for; null when the lists changed since the rows were built.
const Data::SourceListItem* recordOf(std::span<const Data::SourceListItem> entries, const SourceListRowRef& ref);

// Where a drop lands: on `proposed` itself (child index -1), on its entry at `childIndex`,
// or on its last entry for an index equal to the number of entries; none otherwise.
std::optional<SourceListRowRef> sourceListDropTarget(std::span<const SourceListRow> rows,
                                                     const SourceListRowRef& proposed, int childIndex);

// What a drop of `tracksJson` on `target` gets: 1 (copy) or 0. Only the My Music section's
// shortcuts and playlists entry and a play-queue entry ask the presenter; the sections are
// found by their kind, wherever the user put them. Refused while one of our own rows is being
// dragged and over the row shown selected (`proposed`, the row under the pointer).
int sourceListDropVerdict(Controller::SourceListPresenter& presenter, const SourceListRowRef& proposed,
                          const SourceListRowRef& target, const std::optional<SourceListRowRef>& selected,
                          bool ownRowDragged, const std::string& tracksJson);
// The record a drop on `target` goes to, by the same rules; null when the drop is refused.
const Data::SourceListItem* sourceListDropRecord(std::span<const Data::SourceListItem> entries,
                                                 const SourceListRowRef& target);

// The playlist a drag of the row carries: only a shortcut of the My Music section.
std::optional<Controller::DraggedPlaylist> draggedShortcut(std::span<const Data::SourceListItem> entries,
                                                          const SourceListRowRef& row);

}  // namespace Corvelane::Ui
