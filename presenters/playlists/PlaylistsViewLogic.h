// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists view's decisions, apart from any toolkit: the row menus and their
// validation, what a drag onto a row may do, where the arrow keys move the selection and
// what the add buttons do. Pure functions; any thread.

#include "library/playlists/PlaylistRef.h"
#include "presenters/playlists/PlaylistsItem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Playlists {

struct PlaylistTreeNode;

// The drag operations the view answers, as the platform numbers them.
enum class DragOperation : std::uint32_t { none = 0, copy = 1, move = 16 };

// The tree node the view hands the presenter for a row: -1 for no library id, the iTunes
// flag for the iTunes kinds; no children, not expanded.
PlaylistTreeNode itemNode(const PlaylistsItem& item);
// The reference drops and copies use: a streaming row's service and id, else its library id
// alone; none for a row with neither.
std::optional<Controller::PlaylistRef> itemDropRef(const PlaylistsItem& item);

// --- menus ---
enum class PlaylistsMenuAction { rename, remove, exportPlaylist, other };
struct PlaylistsMenuEntry {
    const char* titleKey;
    PlaylistsMenuAction action;
    bool operator==(const PlaylistsMenuEntry&) const = default;
};
// The row's context menu; empty for the placeholder, the groups of the library and the
// services and the iTunes rows below their root.
std::vector<PlaylistsMenuEntry> rowMenu(const PlaylistsItem& item);
// What the menu validation reads of the presenter.
struct PlaylistsMenuContext {
    bool hasPresenter = true;
    std::optional<Controller::PlaylistRef> selection;
};
// Whether a menu item for `action` is enabled; `item` is the row it was opened on, none for
// the application's menus.
bool validateMenuAction(PlaylistsMenuAction action, const PlaylistsItem* item, const PlaylistsMenuContext& context);

// --- drops ---
// The presenter's answers a playlist drop needs: (library id, streaming, destination folder).
using PlaylistPlaceCheck = std::function<bool(std::int64_t, bool, std::optional<std::int64_t>)>;
struct PlaylistDropChecks {
    PlaylistPlaceCheck canMove;
    PlaylistPlaceCheck canCopy;
};
struct DropDecision {
    DragOperation operation = DragOperation::none;
    // The target row is marked as the drop target (when the operation is not none) or
    // unmarked; false leaves the mark as it was.
    bool updatesMark = false;
};
// A playlist dragged from this outline (`dragged`) over `target`; `targetInsideDragged`
// when the target is the dragged row or lies below it; `copyOnly` when the drag allows
// nothing but a copy.
DropDecision decidePlaylistDrop(const PlaylistsItem& dragged, const PlaylistsItem& target, bool targetInsideDragged,
                                bool copyOnly, const PlaylistDropChecks& checks);
// Tracks dragged over `target`; `targetIsShown` when the target is the playlist on show;
// `validate` is the presenter's check of the tracks text for a reference.
DropDecision decideTracksDrop(const PlaylistsItem& target, bool targetIsShown,
                              const std::function<bool(const Controller::PlaylistRef&)>& validate);

// What dropping the dragged playlist does.
struct PlaylistDropAction {
    enum class Kind { refuse, move, copy } kind = Kind::refuse;
    std::optional<std::int64_t> destination;  // the folder; the top level without one
    bool operator==(const PlaylistDropAction&) const = default;
};
PlaylistDropAction playlistDropAction(const PlaylistsItem& dragged, const PlaylistsItem& target, bool copyOnly,
                                      const PlaylistDropChecks& checks);

// --- keyboard ---
enum class OutlineMove { up, down, toBeginning, toEnd };
// Whether a row of `type` can be chosen: every kind but the groups.
bool isSelectableRow(Data::PlaylistType type);
// The row an arrow key chooses among `rows` rows from `current` (the chosen row, none
// without one); none when no row qualifies. Row 0 is a group row, tried only as the row
// just above the current one.
std::optional<std::size_t> nextSelectableRow(std::size_t rows, std::optional<std::size_t> current, OutlineMove move,
                                             const std::function<bool(std::size_t)>& selectable);

// --- rows ---
// The height in points of a row: a root is 18 (24 with the large font), 16 more for the
// iTunes/Music root and a service's root; below the roots 18 (24), except the first child of
// the library's or a service's group and of the iTunes/Music root, 20 (27). `parentType` is
// none for a root.
double outlineRowHeight(Data::PlaylistType type, bool hasService, std::optional<Data::PlaylistType> parentType,
                        bool firstChild, bool largeFont);

// What a row shows beside its title: the drawing of its icon (empty for none; a service's
// group shows its logo instead), the help key of the icon's tooltip (null for none) and
// whether the row has a disclosure button.
struct RowLook {
    const char* drawing = "";
    const char* tooltipKey = nullptr;
    bool disclosure = false;
    bool serviceLogo = false;
    bool operator==(const RowLook&) const = default;
};
RowLook rowLook(Data::PlaylistType type, bool expanded, bool hasService);

// A data row's hover buttons: the shortcut button is usable on every row but a playlist being
// named, the delete button also not on the iTunes/Music rows. Group rows have neither.
struct RowButtons {
    bool shown = false;
    bool shortcutEnabled = false;
    bool deleteEnabled = false;
    bool operator==(const RowButtons&) const = default;
};
RowButtons rowButtons(Data::PlaylistType type, bool isCreatingPlaylist);

// A double click on a row of `type`: the iTunes/Music library's folders, which cannot be renamed,
// open or close; any other row (a library folder included) keeps the double click for renaming.
bool doubleClickDiscloses(Data::PlaylistType type);

// --- creating ---
enum class AddButtonAction { create, cancel, changeKind };
// The header button of kind `kind` (normal, folder or smart): a new playlist, or, while one
// is pending, a cancel when it is of that kind or a service's, else a switch to `kind`.
AddButtonAction addButtonAction(bool creatingPlaylist, Data::PlaylistType pendingKind, Data::PlaylistType kind);
enum class GroupCreateAction { nothing, cancel, createStreaming, createLocal };
// The create button of a group row.
GroupCreateAction groupCreateAction(const PlaylistsItem& group, bool creatingPlaylist);

}  // namespace Corvelane::Playlists
