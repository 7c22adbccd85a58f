// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sidebar/SourceListRows.h"

#include "controller/app/NavigationHistory.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/sidebar/SourceListPresenter.h"

namespace Corvelane::Ui {

using Data::NavViewType;
using Data::SourceListItem;
using Data::SourceListKind;
using Data::SourceListSpecialType;

// Turns the presenter's sections into plain row values and answers what the outline asks about
// them. buildSourceListRows copies the entries into rows nested one level deep and notes the
// selected row and the open sections. Later questions name a row by its position, and recordOf
// leads from that position back to the record, checking the bounds because the lists can change
// between a reload and a click. For a drop, sourceListDropTarget picks the row, and
// sourceListDropVerdict then asks sourceListDropRecord for its record before the presenter is
// consulted. Nothing is kept between calls.
bool isShortcut(SourceListSpecialType type)
{
    return type == SourceListSpecialType::playlistShortcut || type == SourceListSpecialType::newlyCreatedPlaylist;
}

SourceListRowKind sourceListRowKind(const SourceListRow& row)
{
    if (isShortcut(row.specialType)) return SourceListRowKind::shortcut;
    if (!row.children.empty()) return SourceListRowKind::section;
    // A top-level section without entries ends here too, so the kind does not tell whether a row
    // is top level.
    return SourceListRowKind::entry;
}

namespace {

// Leaves cellHeight at its default of 18, to which the caller adds the spacing, and leaves the
// children empty.
SourceListRow rowFor(const SourceListItem& entry, std::size_t rootIndex, std::size_t index, bool topLevel)
{
    SourceListRow row;
    row.rootIndex = rootIndex;
    row.index = index;
    row.topLevel = topLevel;
    row.displayName = entry.displayName;
    row.toolTip = entry.tooltip;
    row.searchToolTip = entry.searchTooltip;
    row.accessoryToolTip = entry.accessoryToolTip;
    row.type = entry.type;
    row.streamingService = entry.service;
    row.specialType = entry.specialType;
    row.iconType = entry.icon;
    row.accessoryButton = entry.accessoryButton;
    row.expanded = entry.expanded;
    return row;
}

// With no page shown nothing matches, so no row is selected.
bool shows(const std::optional<Data::NavItem>& current, const SourceListItem& entry)
{
    return current && Controller::samePage(*current, entry.navItem);
}

}  // namespace

SourceListRows buildSourceListRows(std::span<const SourceListItem> entries, const std::optional<Data::NavItem>& current)
{
    SourceListRows rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SourceListItem& entry = entries[i];
        SourceListRow section = rowFor(entry, i, 0, true);
        // The first section comes to 18 + 34 = 52, each later one to 18 + 30 = 48.
        section.cellHeight += i == 0 ? 34 : 30;
        if (section.expanded) rows.expandedRoots.push_back(i);
        if (entry.children.empty()) {
            // A later match overwrites an earlier one: if two entries open the same page, the
            // lower row is selected.
            if (shows(current, entry)) rows.selected = SourceListRowRef{i, std::nullopt};
        } else {
            // Starts afresh in each section. The entry at index 0 does not set it, so three
            // shortcuts alone in a section get 30, 24 and 18.
            bool shortcutSpaced = false;
            for (std::size_t j = 0; j < entry.children.size(); ++j) {
                const SourceListItem& childEntry = entry.children[j];
                SourceListRow child = rowFor(childEntry, i, j, false);
                if (j == 0) {
                    child.cellHeight += 12;
                } else if (!isShortcut(childEntry.specialType)) {
                    child.cellHeight += 6;
                } else if (!shortcutSpaced) {
                    child.cellHeight += 6;
                    shortcutSpaced = true;
                }
                // rowFor copied the record's flag, but only sections open and close.
                child.expanded = false;
                if (shows(current, childEntry)) rows.selected = SourceListRowRef{i, j};
                section.children.push_back(std::move(child));
            }
            // The folders browser selects the local library's section itself.
            if (entry.type == SourceListKind::localLibrary && current &&
                current->viewType == NavViewType::localFoldersBrowse)
                rows.selected = SourceListRowRef{i, std::nullopt};
        }
        // Moved only after its entries are in; section is empty from here on.
        rows.items.push_back(std::move(section));
    }
    return rows;
}

SourceListRowText sourceListRowText(bool largeFont)
{
    // The values follow the field order: title box, section, entry, shortcut.
    if (largeFont) return {23, 15.5, 15.5, 15};
    return {18, 11.5, 11.5, 11};
}

std::uint32_t searchSourceKey(SourceListKind kind, std::optional<Streaming::Service> service)
{
    // No service counts as 0, so it shares its key with the service numbered 0.
    return static_cast<std::uint32_t>(Data::sourceListItemKey(kind, service ? static_cast<int>(*service) : 0));
}

SearchSource decodeSearchSourceKey(std::uint32_t key)
{
    SearchSource source;
    source.type = static_cast<int>(key / 1000);
    // 5003 gives type 5 with service 3, and 5000 gives service 0 rather than none; 7002 gives type
    // 7 and its remainder is dropped.
    if (key >= 5000 && key <= 5999) source.service = static_cast<int>(key % 1000);
    return source;
}

// The pointer leads into the caller's list and holds only as long as that list is unchanged.
const SourceListItem* recordOf(std::span<const SourceListItem> entries, const SourceListRowRef& ref)
{
    if (ref.rootIndex >= entries.size()) return nullptr;
    const SourceListItem& section = entries[ref.rootIndex];
    if (!ref.child) return &section;
    if (*ref.child >= section.children.size()) return nullptr;
    return &section.children[*ref.child];
}

// With three entries, index 1 lands on entry 1, index 3 on entry 2, and index 4 nowhere.
std::optional<SourceListRowRef> sourceListDropTarget(std::span<const SourceListRow> rows, const SourceListRowRef& proposed,
                                                     int childIndex)
{
    if (proposed.rootIndex >= rows.size()) return std::nullopt;
    const SourceListRow& section = rows[proposed.rootIndex];
    if (proposed.child && *proposed.child >= section.children.size()) return std::nullopt;
    if (childIndex == -1) return proposed;
    // Only a section has entries to drop between.
    if (proposed.child || childIndex < 0) return std::nullopt;
    const auto count = section.children.size();
    const auto at = static_cast<std::size_t>(childIndex);
    if (at < count) return SourceListRowRef{proposed.rootIndex, at};
    // The test for a non-empty section keeps count - 1 from wrapping around; an empty section
    // takes no drop at index 0.
    if (at == count && count > 0) return SourceListRowRef{proposed.rootIndex, count - 1};
    return std::nullopt;
}

const SourceListItem* sourceListDropRecord(std::span<const SourceListItem> entries, const SourceListRowRef& target)
{
    const SourceListItem* record = recordOf(entries, target);
    if (!record) return nullptr;
    // Tested before the section lookup, so a play queue takes drops in any section and also as a
    // section itself.
    if (record->type == SourceListKind::playQueue) return record;
    // Entries of other sections carry the default kind too: only My Music's own entries count.
    const auto myMusic = Controller::indexOfTopLevelKind(entries, SourceListKind::myMusic);
    if (!myMusic || target.rootIndex != *myMusic || !target.child) return nullptr;
    if (isShortcut(record->specialType) || record->navItem.viewType == NavViewType::playlistsBrowse) return record;
    return nullptr;
}

int sourceListDropVerdict(Controller::SourceListPresenter& presenter, const SourceListRowRef& proposed,
                          const SourceListRowRef& target, const std::optional<SourceListRowRef>& selected,
                          bool ownRowDragged, const std::string& tracksJson)
{
    if (ownRowDragged) return 0;
    // Compares the proposed row, not the target: a drop between entries proposes their section
    // while the target is one of the entries.
    if (selected && *selected == proposed) return 0;
    const SourceListItem* record = sourceListDropRecord(presenter.entries, target);
    if (!record) return 0;
    return presenter.validateDrop(*record, tracksJson) ? 1 : 0;
}

std::optional<Controller::DraggedPlaylist> draggedShortcut(std::span<const SourceListItem> entries,
                                                          const SourceListRowRef& row)
{
    const auto myMusic = Controller::indexOfTopLevelKind(entries, SourceListKind::myMusic);
    if (!myMusic || row.rootIndex != *myMusic || !row.child) return std::nullopt;
    const SourceListItem* record = recordOf(entries, row);
    if (!record || !isShortcut(record->specialType)) return std::nullopt;
    Controller::DraggedPlaylist playlist;
    // A playlist of a service travels with its service and string id, any other with its integer
    // id; the fields not set here keep their defaults.
    if (record->navItem.service) {
        playlist.type = 3;
        playlist.streamingService = static_cast<int>(*record->navItem.service);
        playlist.streamingId = record->navItem.stringId;
    } else {
        playlist.type = record->navItem.option ? 13 : 0;
        playlist.playlistId = record->navItem.integerId;
    }
    return playlist;
}

}  // namespace Corvelane::Ui
