// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/playlists/PlaylistsViewLogic.h"

#include "presenters/playlists/PlaylistsPanelPresenter.h"

namespace Corvelane::Playlists {

using Data::PlaylistType;

namespace {

// Holds the decisions of the playlists view as functions without state of their own: which menu a
// row gets, what a drop does, where the keyboard moves, how a row looks and what the add buttons
// do. Each answer is worked out from the item, the row type and the checks passed in, and carrying
// it out is left to the caller. For a dragged playlist, decidePlaylistDrop gives the feedback
// during the drag and playlistDropAction the action to take, so the two have to agree.
bool isITunesRow(PlaylistType type)
{
    return type == PlaylistType::iTunesFolder || type == PlaylistType::iTunesNormal;
}

bool isLocalGroupRow(const PlaylistsItem& item)
{
    // The iTunes root has a type of its own and does not count as a local group.
    return item.type == PlaylistType::sourceGroup && !item.streamingService;
}

}  // namespace

PlaylistTreeNode itemNode(const PlaylistsItem& item)
{
    PlaylistTreeNode node;
    // The id -1 stands for a row without a library playlist, such as a group row or a streaming
    // playlist. The tree gives its local group the same id, so the references match.
    node.ref.localId = item.playlistId.value_or(-1);
    node.ref.streamingId = item.streamingId;
    node.ref.isStreaming = item.streamingService.has_value();
    if (item.streamingService)
        node.ref.service = *item.streamingService;
    // Library and iTunes playlists both use `localId`; this flag keeps equal numbers from being
    // taken for the same playlist.
    node.ref.isItunes = isITunesRow(item.type);
    node.name = item.name;
    node.type = item.type;
    return node;
}

std::optional<Controller::PlaylistRef> itemDropRef(const PlaylistsItem& item)
{
    // The service decides first, so a streaming item is named by its streaming id even if it has a
    // local one. The reference is not marked as iTunes, so callers have to turn iTunes rows away
    // beforehand, as decideTracksDrop does.
    if (item.streamingService)
        return Controller::makeStreamingPlaylistRef(*item.streamingService, item.streamingId);
    if (!item.playlistId)
        return std::nullopt;
    Controller::PlaylistRef ref;
    ref.localId = *item.playlistId;
    return ref;
}

// --- menus ---------------------------------------------------------------------------------------

std::vector<PlaylistsMenuEntry> rowMenu(const PlaylistsItem& item)
{
    if (item.isCreatingPlaylist || item.type == PlaylistType::sourceGroup || isITunesRow(item.type))
        return {};
    std::vector<PlaylistsMenuEntry> menu;
    const auto type = item.type;
    // A shared streaming playlist is not among these types and cannot be exported either, so
    // deleting is the only entry in its menu.
    if (type == PlaylistType::normal || type == PlaylistType::smart || type == PlaylistType::folder ||
        type == PlaylistType::streamingNormal)
        menu.push_back({"PlaylistsUndoRenamePlaylist", PlaylistsMenuAction::rename});
    menu.push_back({"PlaylistsUndoDeletePlaylist", PlaylistsMenuAction::remove});
    if (type == PlaylistType::normal || type == PlaylistType::smart)
        menu.push_back({"PlaylistsExportPlaylist", PlaylistsMenuAction::exportPlaylist});
    return menu;
}

bool validateMenuAction(PlaylistsMenuAction action, const PlaylistsItem* item, const PlaylistsMenuContext& context)
{
    // `item` is the row the menu belongs to and may be null; the answer then rests on the
    // selection in the context.
    switch (action) {
    case PlaylistsMenuAction::remove:
        if (!context.hasPresenter)
            return false;
        if (item)
            return static_cast<std::int32_t>(item->type) < 5;
        return context.selection && !context.selection->isItunes;
    case PlaylistsMenuAction::exportPlaylist:
        if (item && item->playlistId)
            return true;
        return context.selection && !context.selection->isStreaming && !context.selection->isItunes;
    default:
        return true;
    }
}

// --- drops ---------------------------------------------------------------------------------------

DropDecision decidePlaylistDrop(const PlaylistsItem& dragged, const PlaylistsItem& target, bool targetInsideDragged,
                                bool copyOnly, const PlaylistDropChecks& checks)
{
    if (target.isCreatingPlaylist || targetInsideDragged)
        return {};
    DropDecision decision;
    // From here on even a refusal updates the mark, so every later return carries this flag, with
    // or without an operation.
    decision.updatesMark = true;
    if (isITunesRow(dragged.type) || (!dragged.streamingService && !dragged.playlistId))
        return decision;
    // A streaming playlist may have no local id. The checks then get -1 together with `streaming`,
    // and have to look at that flag before using the id.
    const std::int64_t id = dragged.playlistId.value_or(-1);
    const bool streaming = dragged.streamingService.has_value();
    if (isLocalGroupRow(target)) {
        if (!streaming && dragged.playlistId == target.playlistId)
            return decision;
        // A library playlist dropped on the local group moves to the top level without asking
        // `canMove`. A streaming one, or a drag that may only copy, needs the consent of
        // `canCopy`, where nullopt as the target means the top level.
        if (!streaming && !copyOnly)
            decision.operation = DragOperation::move;
        else if (checks.canCopy && checks.canCopy(id, streaming, std::nullopt))
            decision.operation = DragOperation::copy;
    } else if (target.type == PlaylistType::folder) {
        // Moving is preferred and copying is the fallback. If `canMove` is missing or declines,
        // `canCopy` is asked for the same folder, and if that declines too the drop has no
        // operation. The order must match playlistDropAction.
        if (!copyOnly && checks.canMove && checks.canMove(id, streaming, target.playlistId))
            decision.operation = DragOperation::move;
        else if (checks.canCopy && checks.canCopy(id, streaming, target.playlistId))
            decision.operation = DragOperation::copy;
    }
    return decision;
}

DropDecision decideTracksDrop(const PlaylistsItem& target, bool targetIsShown,
                              const std::function<bool(const Controller::PlaylistRef&)>& validate)
{
    if (target.isCreatingPlaylist)
        return {};
    // The tracks come to the playlist already on show, so nothing is to be done, but the mark is
    // still updated.
    if (targetIsShown)
        return {DragOperation::none, true};
    if (isITunesRow(target.type))
        return {};
    DropDecision decision;
    decision.updatesMark = true;
    const auto ref = itemDropRef(target);
    // Without a reference or without a validator the target is refused.
    if (ref && validate && validate(*ref))
        decision.operation = DragOperation::copy;
    return decision;
}

PlaylistDropAction playlistDropAction(const PlaylistsItem& dragged, const PlaylistsItem& target, bool copyOnly,
                                      const PlaylistDropChecks& checks)
{
    using Kind = PlaylistDropAction::Kind;
    // Asks the same checks in the same order as decidePlaylistDrop, so that the drop does what the
    // drag announced. The refusals for a row being created, a target inside the dragged folder and
    // iTunes rows are not repeated here; they have to be settled before.
    if (!dragged.streamingService && !dragged.playlistId)
        return {};
    const std::int64_t id = dragged.playlistId.value_or(-1);
    const bool streaming = dragged.streamingService.has_value();
    if (isLocalGroupRow(target)) {
        if (!streaming && !copyOnly)
            return {Kind::move, std::nullopt};
        if (checks.canCopy && checks.canCopy(id, streaming, std::nullopt))
            return {Kind::copy, std::nullopt};
        return {};
    }
    if (target.type == PlaylistType::folder) {
        if (!copyOnly && checks.canMove && checks.canMove(id, streaming, target.playlistId))
            return {Kind::move, target.playlistId};
        if (checks.canCopy && checks.canCopy(id, streaming, target.playlistId))
            return {Kind::copy, target.playlistId};
    }
    return {};
}

// --- keyboard ------------------------------------------------------------------------------------

bool isSelectableRow(PlaylistType type)
{
    // The rows that only head a section cannot be selected; nextSelectableRow can be given this
    // test through `selectable`.
    return type != PlaylistType::sourceGroup && type != PlaylistType::iTunesRoot;
}

std::optional<std::size_t> nextSelectableRow(std::size_t rows, std::optional<std::size_t> current, OutlineMove move,
                                             const std::function<bool(std::size_t)>& selectable)
{
    if (rows == 0)
        return std::nullopt;
    // The bounds check comes before `selectable`, so a `current` left over from a longer list does
    // not reach it with a row that no longer exists.
    const auto pick = [&](std::size_t row) { return row < rows && selectable(row); };
    switch (move) {
    case OutlineMove::up:
        if (!current || *current == 0)
            return std::nullopt;
        if (pick(*current - 1))
            return *current - 1;
        // The row directly above has been tried already, so this goes on from the one before it
        // and ends at row 1. From row 3 the rows tried are 2 and then 1; row 0 is reached only
        // from row 1, by the check above.
        for (std::size_t row = *current - 1; row-- > 1;)
            if (pick(row))
                return row;
        return std::nullopt;
    case OutlineMove::down:
        if (!current)
            return std::nullopt;
        // From the last row the loop does not run and the result is nullopt, so the selection does
        // not wrap around to the top.
        for (std::size_t row = *current + 1; row < rows; ++row)
            if (pick(row))
                return row;
        return std::nullopt;
    case OutlineMove::toBeginning:
        for (std::size_t row = 1; row < rows; ++row)
            if (pick(row))
                return row;
        return std::nullopt;
    case OutlineMove::toEnd:
        // The decrement happens in the condition, so with 5 rows this tries 4, 3, 2 and 1. Row 0
        // is left out, as it is for `toBeginning`.
        for (std::size_t row = rows; row-- > 1;)
            if (pick(row))
                return row;
        return std::nullopt;
    }
    return std::nullopt;
}

// --- rows ----------------------------------------------------------------------------------------

double outlineRowHeight(PlaylistType type, bool hasService, std::optional<PlaylistType> parentType, bool firstChild,
                        bool largeFont)
{
    if (!parentType) {
        // Top-level rows of a service or of iTunes get 16 more than the local group: 34 instead of
        // 18, or 40 instead of 24 with the large font.
        const double base = largeFont ? 24 : 18;
        return type == PlaylistType::iTunesRoot || hasService ? base + 16 : base;
    }
    const bool underGroup = *parentType == PlaylistType::sourceGroup || *parentType == PlaylistType::iTunesRoot;
    // The first row below a group is slightly taller, 20 instead of 18, or 27 instead of 24. The
    // first row inside an ordinary folder is not.
    if (firstChild && underGroup)
        return largeFont ? 27 : 20;
    return largeFont ? 24 : 18;
}

RowLook rowLook(PlaylistType type, bool expanded, bool hasService)
{
    switch (type) {
    case PlaylistType::normal:
    case PlaylistType::streamingNormal:
    case PlaylistType::iTunesNormal:
        return {"drawPlaylistsNormalIcon", "Tooltip_PlaylistEditor_Browser_Playlist", false, false};
    case PlaylistType::smart:
        return {"drawPlaylistsSmartIcon", "Tooltip_PlaylistEditor_Browser_SmartPlaylist", false, false};
    case PlaylistType::folder:
    case PlaylistType::iTunesFolder:
        // Only folders change their icon with `expanded`; the other types look the same open or
        // closed.
        return {expanded ? "drawPlaylistsFolderOpenIcon" : "drawPlaylistsFolderClosedIcon",
                "Tooltip_PlaylistEditor_Browser_Folder", true, false};
    case PlaylistType::streamingShared:
        return {"drawPlaylistsPublicIcon", "Tooltip_PlaylistEditor_Browser_PublicPlaylist", false, false};
    case PlaylistType::sourceGroup:
        if (hasService)
            return {"", nullptr, true, true};
        return {"drawSourceMyMusic", nullptr, true, false};
    case PlaylistType::iTunesRoot:
        return {"drawPlaylistsItunes", nullptr, true, false};
    default:
        return {};
    }
}

RowButtons rowButtons(PlaylistType type, bool isCreatingPlaylist)
{
    if (!isSelectableRow(type))
        return {};
    if (isCreatingPlaylist)
        return {true, false, false};
    // iTunes rows go without the third button, while a row still being created keeps only the
    // first.
    return {true, true, !isITunesRow(type)};
}

bool doubleClickDiscloses(PlaylistType type)
{
    return type == PlaylistType::iTunesFolder;
}

// --- creating ------------------------------------------------------------------------------------

AddButtonAction addButtonAction(bool creatingPlaylist, PlaylistType pendingKind, PlaylistType kind)
{
    if (!creatingPlaylist)
        return AddButtonAction::create;
    // A pending streaming playlist is cancelled whichever kind is asked for. Otherwise only the
    // button of the pending kind cancels: with a normal playlist pending, the button for smart
    // ones gives `changeKind`.
    if (pendingKind == kind || pendingKind == PlaylistType::streamingNormal)
        return AddButtonAction::cancel;
    return AddButtonAction::changeKind;
}

GroupCreateAction groupCreateAction(const PlaylistsItem& group, bool creatingPlaylist)
{
    if (group.type != PlaylistType::sourceGroup)
        return GroupCreateAction::nothing;
    // Any pending creation is cancelled first, even if it was begun from another group.
    if (creatingPlaylist)
        return GroupCreateAction::cancel;
    return group.streamingService ? GroupCreateAction::createStreaming : GroupCreateAction::createLocal;
}

}  // namespace Corvelane::Playlists
