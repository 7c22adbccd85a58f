// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists view's decisions as tables: row menus and their validation, drops of
// playlists and tracks, arrow-key moves, the add buttons and the exported file's name.

#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/playlists/PlaylistsViewLogic.h"

#include <gtest/gtest.h>

#include <vector>

namespace TestFile_presenters_playlists_PlaylistsViewLogicTest {

using namespace Corvelane;
using namespace Corvelane::Playlists;
using Data::PlaylistType;
using Streaming::Service;

// Builds the rows that the tables below feed to the view logic. With only a type, the row has
// neither a library id nor a service, which several cases rely on to reach the "no id" branches.
// Service rows pass {} for the id and give a service and streamingId instead, so a row is
// identified by one or the other. Fields not set here keep the defaults of PlaylistsItem.
PlaylistsItem row(PlaylistType type, std::optional<std::int64_t> id = std::nullopt,
                  std::optional<Service> service = std::nullopt, std::string streamingId = {})
{
    PlaylistsItem item;
    item.type = type;
    item.playlistId = id;
    item.streamingService = service;
    item.streamingId = std::move(streamingId);
    return item;
}

// A row for a playlist that is still being named. It starts from row(type) with no id and differs
// from it only in isCreatingPlaylist, so a case that swaps row for placeholder shows the effect of
// that flag.
PlaylistsItem placeholder(PlaylistType type)
{
    auto item = row(type);
    item.isCreatingPlaylist = true;
    return item;
}

// Runs rowMenu on one row of each kind and reduces every entry to its action, so the table pins
// which entries appear and in what order. An empty list means the row offers no menu entries at
// all. Titles are checked separately at the end, on the plain playlist's menu.
TEST(PlaylistsViewLogic, RowMenus)
{
    using A = PlaylistsMenuAction;
    struct Case {
        const char* name;
        PlaylistsItem item;
        std::vector<A> actions;
    };
    // The row's kind decides, not whether it has an id: the iTunes folder and playlist carry ids 7
    // and 8 and still get nothing, while the iTunes root has no id and gets the delete entry. A
    // subscribed service playlist can be removed but not renamed, and service playlists offer no
    // export.
    const std::vector<Case> cases = {
        {"plain playlist", row(PlaylistType::normal, 1), {A::rename, A::remove, A::exportPlaylist}},
        {"smart playlist", row(PlaylistType::smart, 2), {A::rename, A::remove, A::exportPlaylist}},
        {"folder", row(PlaylistType::folder, 3), {A::rename, A::remove}},
        {"own service playlist", row(PlaylistType::streamingNormal, {}, Service::TIDAL, "t1"), {A::rename, A::remove}},
        {"subscribed playlist", row(PlaylistType::streamingShared, {}, Service::TIDAL, "t2"), {A::remove}},
        {"iTunes root: a lone delete item", row(PlaylistType::iTunesRoot), {A::remove}},
        {"local group", row(PlaylistType::sourceGroup), {}},
        {"service group", row(PlaylistType::sourceGroup, {}, Service::Qobuz), {}},
        {"iTunes folder", row(PlaylistType::iTunesFolder, 7), {}},
        {"iTunes playlist", row(PlaylistType::iTunesNormal, 8), {}},
        {"placeholder", placeholder(PlaylistType::normal), {}},
    };
    for (const auto& c : cases) {
        std::vector<A> actions;
        for (const auto& entry : rowMenu(c.item))
            actions.push_back(entry.action);
        // Vectors compare element by element, so an entry in the wrong position fails just as a
        // missing or extra one does.
        EXPECT_EQ(actions, c.actions) << c.name;
    }
    // The titles come from the text tables.
    const auto menu = rowMenu(row(PlaylistType::normal, 1));
    // Must be an ASSERT: the lines below index up to menu[2], which would read past the end if the
    // menu were shorter.
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_STREQ(menu[0].titleKey, "PlaylistsUndoRenamePlaylist");
    EXPECT_STREQ(menu[1].titleKey, "PlaylistsUndoDeletePlaylist");
    EXPECT_STREQ(menu[2].titleKey, "PlaylistsExportPlaylist");
}

// Checks whether a menu entry is enabled, given the action, the clicked row and the current
// selection. A null item stands for the menu bar, where no row was clicked and the selection in
// the context decides instead.
TEST(PlaylistsViewLogic, MenuValidation)
{
    using A = PlaylistsMenuAction;
    Controller::PlaylistRef local;
    local.localId = 4;
    // Copied from local before the flag is set, so both refs have id 4 and only isItunes can
    // explain a different answer between their cases.
    Controller::PlaylistRef iTunes = local;
    iTunes.isItunes = true;
    const auto streaming = Controller::makeStreamingPlaylistRef(Service::HRA, "h1");
    const auto iTunesRoot = row(PlaylistType::iTunesRoot);
    const auto plain = row(PlaylistType::normal, 4);
    const auto shared = row(PlaylistType::streamingShared, {}, Service::HRA, "h1");
    struct Case {
        const char* name;
        A action;
        // Points at the rows declared above, so those must outlive the table. Null selects the
        // menu bar path.
        const PlaylistsItem* item;
        PlaylistsMenuContext context;
        bool enabled;
    };
    // A clicked row takes precedence for remove: the shared row is removable with an empty
    // selection, and the iTunes root is refused although the selection is a library playlist that
    // the menu bar could remove. Export uses the row only when it has a library id. The shared row
    // has none, so the service selection is consulted and the answer is no. Rename is enabled even
    // with no presenter and no selection.
    const std::vector<Case> cases = {
        {"remove without a presenter", A::remove, &plain, {false, local}, false},
        {"remove a row of kind below 5", A::remove, &shared, {true, {}}, true},
        {"remove the iTunes root row", A::remove, &iTunesRoot, {true, local}, false},
        {"remove from the menu bar: library selection", A::remove, nullptr, {true, local}, true},
        {"remove from the menu bar: iTunes selection", A::remove, nullptr, {true, iTunes}, false},
        {"remove from the menu bar: no selection", A::remove, nullptr, {true, {}}, false},
        {"export a row with an id", A::exportPlaylist, &plain, {true, {}}, true},
        {"export a row without one falls to the selection", A::exportPlaylist, &shared, {true, streaming}, false},
        {"export the library selection", A::exportPlaylist, nullptr, {true, local}, true},
        {"export a service selection", A::exportPlaylist, nullptr, {true, streaming}, false},
        {"export an iTunes selection", A::exportPlaylist, nullptr, {true, iTunes}, false},
        {"export without a selection", A::exportPlaylist, nullptr, {true, {}}, false},
        {"any other action", A::rename, nullptr, {false, {}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateMenuAction(c.action, c.item, c.context), c.enabled) << c.name;
}

// Tests the two halves of a playlist drop together: decidePlaylistDrop, which answers while
// dragging, and playlistDropAction, which says what to carry out. Both get the same checks and the
// same copy key state, so the action has to agree with the operation that was shown.
TEST(PlaylistsViewLogic, PlaylistDrops)
{
    using Op = DragOperation;
    using Kind = PlaylistDropAction::Kind;
    // Playlist 5 may move into folder 9 but not into folder 8; anything may be copied
    // except into folder 8 and except service playlist copies to the top level.
    const PlaylistDropChecks checks{
        [](std::int64_t, bool streaming, std::optional<std::int64_t> folder) { return !streaming && folder != 8; },
        [](std::int64_t, bool streaming, std::optional<std::int64_t> folder) {
            return folder != 8 && (folder || !streaming);
        }};
    const auto localGroup = row(PlaylistType::sourceGroup);
    const auto folder9 = row(PlaylistType::folder, 9);
    const auto folder8 = row(PlaylistType::folder, 8);
    const auto plain = row(PlaylistType::normal, 5);
    const auto service = row(PlaylistType::streamingNormal, {}, Service::Qobuz, "q1");
    struct Case {
        const char* name;
        PlaylistsItem dragged;
        PlaylistsItem target;
        // True when the target lies inside the dragged folder, as in the sub-folder case.
        bool inside;
        bool copyOnly;
        // The operation to offer, then whether the drop mark is updated. The two are independent:
        // most refusals here still update the mark, while the placeholder and a folder's own
        // sub-folder leave it alone.
        DropDecision decision;
        // Compared only when the expected operation is not none, so its value in a refused case
        // has no effect on the result.
        PlaylistDropAction action;
    };
    // Without the copy key a move is tried first and a copy is the fallback: the service playlist
    // dropped on folder 9 fails the move check, passes the copy check and ends as a copy. Folder 8
    // fails both and gives none. The iTunes playlist is refused although the copy check would
    // accept folder 9, so that refusal comes from the dragged row's kind and not from the checks.
    const std::vector<Case> cases = {
        {"local onto the local group moves to the top", plain, localGroup, false, false, {Op::move, true},
         {Kind::move, std::nullopt}},
        {"with the copy key it copies to the top", plain, localGroup, false, true, {Op::copy, true},
         {Kind::copy, std::nullopt}},
        {"a service playlist onto the local group is refused", service, localGroup, false, false, {Op::none, true}, {}},
        {"into a folder it may enter: move", plain, folder9, false, false, {Op::move, true}, {Kind::move, 9}},
        {"into it with the copy key: copy", plain, folder9, false, true, {Op::copy, true}, {Kind::copy, 9}},
        {"a folder that refuses both", plain, folder8, false, false, {Op::none, true}, {}},
        {"a service playlist into a folder is copied", service, folder9, false, false, {Op::copy, true},
         {Kind::copy, 9}},
        {"a folder onto its own sub-folder", row(PlaylistType::folder, 3), folder9, true, false, {Op::none, false},
         {Kind::move, 9}},
        {"onto a plain playlist", plain, row(PlaylistType::normal, 6), false, false, {Op::none, true}, {}},
        {"onto the placeholder", plain, placeholder(PlaylistType::folder), false, false, {Op::none, false}, {}},
        {"an iTunes playlist dragged", row(PlaylistType::iTunesNormal, 5), folder9, false, false, {Op::none, true},
         {Kind::move, 9}},
        {"a row with no id nor service", row(PlaylistType::normal), folder9, false, false, {Op::none, true}, {}},
    };
    for (const auto& c : cases) {
        const auto decision = decidePlaylistDrop(c.dragged, c.target, c.inside, c.copyOnly, checks);
        EXPECT_EQ(decision.operation, c.decision.operation) << c.name;
        EXPECT_EQ(decision.updatesMark, c.decision.updatesMark) << c.name;
        // The drop itself only runs after a validation that allowed it.
        if (c.decision.operation != Op::none) {
            EXPECT_EQ(playlistDropAction(c.dragged, c.target, c.copyOnly, checks), c.action) << c.name;
        }
    }
}

// Checks drops of tracks onto a row, including whether the presenter is consulted at all. Refusals
// that follow from the row itself or from the playlist on show must be settled without calling
// validate.
TEST(PlaylistsViewLogic, TracksDrops)
{
    std::vector<Controller::PlaylistRef> asked;
    // Records each ref it is asked about and refuses only library id 13. The capture is by
    // reference, so the calls land in the asked vector above even if the callable is copied on the
    // way.
    const auto validate = [&](const Controller::PlaylistRef& ref) {
        asked.push_back(ref);
        return ref.localId != 13;
    };
    struct Case {
        const char* name;
        PlaylistsItem target;
        bool shown;
        DragOperation operation;
        bool updatesMark;
        bool asksPresenter;
    };
    // The playlist on show and the iTunes playlist both reuse id 12, which validate accepts in the
    // first case. Their refusals therefore come from the shown flag and from the row's kind. A row
    // with no id is refused unasked but still updates the mark, unlike the placeholder.
    const std::vector<Case> cases = {
        {"a library playlist", row(PlaylistType::normal, 12), false, DragOperation::copy, true, true},
        {"one the presenter refuses", row(PlaylistType::normal, 13), false, DragOperation::none, true, true},
        {"the playlist on show", row(PlaylistType::normal, 12), true, DragOperation::none, true, false},
        {"a service playlist", row(PlaylistType::streamingNormal, {}, Service::TIDAL, "t9"), false,
         DragOperation::copy, true, true},
        {"an iTunes playlist", row(PlaylistType::iTunesNormal, 12), false, DragOperation::none, false, false},
        {"a row with no id", row(PlaylistType::folder), false, DragOperation::none, true, false},
        {"the placeholder", placeholder(PlaylistType::normal), false, DragOperation::none, false, false},
    };
    for (const auto& c : cases) {
        // Emptied for each case so that the size below counts the calls of this case alone,
        // expected to be one or zero.
        asked.clear();
        const auto decision = decideTracksDrop(c.target, c.shown, validate);
        EXPECT_EQ(decision.operation, c.operation) << c.name;
        EXPECT_EQ(decision.updatesMark, c.updatesMark) << c.name;
        EXPECT_EQ(asked.size(), c.asksPresenter ? 1u : 0u) << c.name;
    }
    // A service row is named by its service and id, never by a library id.
    asked.clear();
    // The decision is ignored here; the call is made only for the ref it hands to validate.
    decideTracksDrop(row(PlaylistType::streamingNormal, {}, Service::TIDAL, "t9"), false, validate);
    // Stops the test before asked[0] is read from an empty vector.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], Controller::makeStreamingPlaylistRef(Service::TIDAL, "t9"));
}

// Checks where an arrow key or a jump lands when some rows, the group headings and the iTunes
// root, cannot be selected. An empty result means there is no row to move to.
TEST(PlaylistsViewLogic, ArrowKeys)
{
    // Rows: 0 local group, 1 a, 2 b, 3 service group, 4 c, 5 iTunes root, 6 empty group.
    const std::vector<PlaylistType> rows = {PlaylistType::sourceGroup, PlaylistType::normal,  PlaylistType::folder,
                                            PlaylistType::sourceGroup, PlaylistType::normal,  PlaylistType::iTunesRoot,
                                            PlaylistType::sourceGroup};
    // Indexes rows without a bounds check, so nextSelectableRow may only ask about indices below
    // the row count it was given.
    const auto selectable = [&](std::size_t index) { return isSelectableRow(rows[index]); };
    using M = OutlineMove;
    struct Case {
        const char* name;
        std::optional<std::size_t> current;
        M move;
        std::optional<std::size_t> expected;
    };
    // Rows that cannot be selected are stepped over in the direction of travel: up from 4 passes
    // group 3 and lands on 2, and down from 2 passes it to reach 4. Down from 4 meets only rows 5
    // and 6 and finds nothing. The end jump comes from the bottom past 6 and 5 to 4. Up and down
    // need a current row, while the beginning jump works without one.
    const std::vector<Case> cases = {
        {"up from the first row under the first group: nothing", 1, M::up, std::nullopt},
        {"up to the row above", 2, M::up, 1},
        {"up over a group row", 4, M::up, 2},
        {"up from row 0", 0, M::up, std::nullopt},
        {"up without a selection", std::nullopt, M::up, std::nullopt},
        {"down over a group row", 2, M::down, 4},
        {"down past the last playlist: nothing", 4, M::down, std::nullopt},
        {"down without a selection", std::nullopt, M::down, std::nullopt},
        {"to the beginning", std::nullopt, M::toBeginning, 1},
        {"to the end skips the empty groups at the bottom", 1, M::toEnd, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextSelectableRow(rows.size(), c.current, c.move, selectable), c.expected) << c.name;
    // With no rows there is no last index to start from; computing count minus one in std::size_t
    // would wrap to a huge value, so the empty list has to be handled before any row is tested.
    EXPECT_EQ(nextSelectableRow(0, std::nullopt, M::toEnd, selectable), std::nullopt);
    // Only the row just above may be row 0.
    const auto all = [](std::size_t) { return true; };
    EXPECT_EQ(nextSelectableRow(3, 1, M::up, all), 0u);
    // Even with a predicate that accepts every row, the jump to the beginning starts at row 1,
    // whereas moving up from row 1 may land on row 0.
    EXPECT_EQ(nextSelectableRow(3, std::nullopt, M::toBeginning, all), 1u);
}

// Covers both ways to start a new playlist: the add buttons, where the kind already being named
// matters, and the create button on a group row, where the group's service matters.
TEST(PlaylistsViewLogic, AddButtons)
{
    using A = AddButtonAction;
    struct Case {
        const char* name;
        bool creating;
        PlaylistType pending;
        PlaylistType button;
        A expected;
    };
    // The pending kind counts only while creating is true: the first case has folder pending and
    // normal pressed, yet creates, because nothing is being named. With the same two kinds and
    // creating true, it switches the kind instead. A pending service playlist is not switched to
    // another kind, so pressing smart cancels it.
    const std::vector<Case> cases = {
        {"nothing pending: create", false, PlaylistType::folder, PlaylistType::normal, A::create},
        {"the same kind pending: cancel", true, PlaylistType::folder, PlaylistType::folder, A::cancel},
        {"another kind pending: switch", true, PlaylistType::folder, PlaylistType::normal, A::changeKind},
        {"smart pending, folder button: switch", true, PlaylistType::smart, PlaylistType::folder, A::changeKind},
        {"a service playlist pending: every button cancels", true, PlaylistType::streamingNormal, PlaylistType::smart,
         A::cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addButtonAction(c.creating, c.pending, c.button), c.expected) << c.name;

    // The second argument tells whether a creation is under way, and then the button cancels it.
    // Otherwise a group without a service creates a local playlist, one with a service creates a
    // streaming playlist, and the iTunes root does nothing.
    EXPECT_EQ(groupCreateAction(row(PlaylistType::sourceGroup), false), GroupCreateAction::createLocal);
    EXPECT_EQ(groupCreateAction(row(PlaylistType::sourceGroup, {}, Service::HRA), false),
              GroupCreateAction::createStreaming);
    EXPECT_EQ(groupCreateAction(row(PlaylistType::sourceGroup, {}, Service::HRA), true), GroupCreateAction::cancel);
    EXPECT_EQ(groupCreateAction(row(PlaylistType::iTunesRoot), false), GroupCreateAction::nothing);
}

// Checks how a row becomes a playlist ref plus its type. The iTunes folder keeps its id 77 and is
// marked by isItunes, so it can be told apart from a library playlist with the same number.
TEST(PlaylistsViewLogic, ItemNode)
{
    const auto node = itemNode(row(PlaylistType::iTunesFolder, 77));
    EXPECT_EQ(node.ref.localId, 77);
    EXPECT_TRUE(node.ref.isItunes);
    EXPECT_FALSE(node.ref.isStreaming);
    const auto none = itemNode(row(PlaylistType::normal));
    // A row without an id still gives a node; -1 marks the missing library id.
    EXPECT_EQ(none.ref.localId, -1);
    const auto service = itemNode(row(PlaylistType::streamingShared, {}, Service::TIDAL, "s"));
    EXPECT_EQ(service.ref, Controller::makeStreamingPlaylistRef(Service::TIDAL, "s"));
    // The ref is built from service and id alone, so the node's type is what keeps a subscribed
    // playlist distinct from an owned one.
    EXPECT_EQ(service.type, PlaylistType::streamingShared);
}

// Checks row heights from the row's kind, its service, its parent's kind and whether it is the
// first child, each for the normal and the large font.
TEST(PlaylistsViewLogic, RowHeightsFollowTheRowsPlaceAndTheLargeFont)
{
    const auto local = PlaylistType::sourceGroup;
    struct Case {
        const char* name;
        PlaylistType type;
        bool hasService;
        // Empty for a row at the top level.
        std::optional<PlaylistType> parent;
        bool firstChild;
        // Compared exactly; these are whole numbers, which a double holds without rounding.
        double normal, large;
    };
    // A plain row is 18 high, or 24 with the large font. The first row under a group or the iTunes
    // root gets extra height, 20 or 27, while the second row stays at 18. Being first is not
    // enough by itself: the first row inside a folder and the library's own group at the top level
    // both keep the plain height.
    const std::vector<Case> cases = {
        {"the library's group", local, false, std::nullopt, true, 18, 24},
        {"a service's group is taller", local, true, std::nullopt, false, 34, 40},
        {"the iTunes/Music root is taller", PlaylistType::iTunesRoot, false, std::nullopt, false, 34, 40},
        {"first row under the library's group", PlaylistType::normal, false, local, true, 20, 27},
        {"second row under the library's group", PlaylistType::folder, false, local, false, 18, 24},
        {"first row under the iTunes/Music root", PlaylistType::iTunesNormal, false, PlaylistType::iTunesRoot, true, 20, 27},
        {"first row under a service's group", PlaylistType::streamingNormal, true, local, true, 20, 27},
        {"first row inside a folder is a plain row", PlaylistType::smart, false, PlaylistType::folder, true, 18, 24},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outlineRowHeight(c.type, c.hasService, c.parent, c.firstChild, false), c.normal) << c.name;
        EXPECT_EQ(outlineRowHeight(c.type, c.hasService, c.parent, c.firstChild, true), c.large) << c.name;
    }
}

TEST(PlaylistsViewLogic, EachKindShowsItsIconAndTooltipAndOnlyFoldersAndGroupsADisclosureButton)
{
    struct Case {
        PlaylistType type;
        bool expanded;
        bool hasService;
        RowLook look;
    };
    // Being expanded changes a folder's drawing from closed to open but not its tooltip or
    // disclosure button. Having a service is not enough for the logo: the streaming playlist has
    // one and shows the ordinary playlist icon, whereas the group with a service sets serviceLogo.
    // Groups and the iTunes root have no tooltip, given as a null key.
    const std::vector<Case> cases = {
        {PlaylistType::normal, false, false, {"drawPlaylistsNormalIcon", "Tooltip_PlaylistEditor_Browser_Playlist", false, false}},
        {PlaylistType::streamingNormal, false, true, {"drawPlaylistsNormalIcon", "Tooltip_PlaylistEditor_Browser_Playlist", false, false}},
        {PlaylistType::iTunesNormal, false, false, {"drawPlaylistsNormalIcon", "Tooltip_PlaylistEditor_Browser_Playlist", false, false}},
        {PlaylistType::smart, false, false, {"drawPlaylistsSmartIcon", "Tooltip_PlaylistEditor_Browser_SmartPlaylist", false, false}},
        {PlaylistType::folder, false, false, {"drawPlaylistsFolderClosedIcon", "Tooltip_PlaylistEditor_Browser_Folder", true, false}},
        {PlaylistType::folder, true, false, {"drawPlaylistsFolderOpenIcon", "Tooltip_PlaylistEditor_Browser_Folder", true, false}},
        {PlaylistType::iTunesFolder, true, false, {"drawPlaylistsFolderOpenIcon", "Tooltip_PlaylistEditor_Browser_Folder", true, false}},
        {PlaylistType::streamingShared, false, true, {"drawPlaylistsPublicIcon", "Tooltip_PlaylistEditor_Browser_PublicPlaylist", false, false}},
        {PlaylistType::sourceGroup, true, false, {"drawSourceMyMusic", nullptr, true, false}},
        {PlaylistType::sourceGroup, true, true, {"", nullptr, true, true}},
        {PlaylistType::iTunesRoot, false, false, {"drawPlaylistsItunes", nullptr, true, false}},
    };
    for (const auto& c : cases) {
        const RowLook look = rowLook(c.type, c.expanded, c.hasService);
        EXPECT_STREQ(look.drawing, c.look.drawing) << int(c.type) << " expanded " << c.expanded;
        // Whether a tooltip exists is compared first, so a key that is null on one side only fails
        // here; the text is compared only when both are present.
        EXPECT_EQ(look.tooltipKey == nullptr, c.look.tooltipKey == nullptr) << int(c.type);
        if (look.tooltipKey && c.look.tooltipKey) {
            EXPECT_STREQ(look.tooltipKey, c.look.tooltipKey) << int(c.type);
        }
        EXPECT_EQ(look.disclosure, c.look.disclosure) << int(c.type);
        EXPECT_EQ(look.serviceLogo, c.look.serviceLogo) << int(c.type);
    }
}

TEST(PlaylistsViewLogic, HoverButtonsAndDoubleClicksByKind)
{
    struct Case {
        PlaylistType type;
        bool creating;
        // The second flag is the pin button and the third the delete button, as the notes in the
        // table show.
        RowButtons buttons;
        // Depends on the kind alone, since doubleClickDiscloses is not told about creating. It is
        // true for the iTunes folder but false for a library folder.
        bool doubleClickDiscloses;
    };
    const std::vector<Case> cases = {
        {PlaylistType::normal, false, {true, true, true}, false},
        {PlaylistType::smart, false, {true, true, true}, false},
        {PlaylistType::folder, false, {true, true, true}, false},
        {PlaylistType::streamingShared, false, {true, true, true}, false},
        // A playlist being named can be neither pinned nor deleted yet.
        {PlaylistType::folder, true, {true, false, false}, false},
        // The iTunes/Music library is read only: its rows pin but never delete.
        {PlaylistType::iTunesNormal, false, {true, true, false}, false},
        {PlaylistType::iTunesFolder, false, {true, true, false}, true},
        {PlaylistType::sourceGroup, false, {false, false, false}, false},
        {PlaylistType::iTunesRoot, false, {false, false, false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowButtons(c.type, c.creating), c.buttons) << int(c.type) << " creating " << c.creating;
        EXPECT_EQ(doubleClickDiscloses(c.type), c.doubleClickDiscloses) << int(c.type);
    }
}

TEST(PlaylistsViewLogic, TheSelectedBoxStoredStateReadsAsANumberAndElseOpen)
{
    // Only a text that reads as zero closes the box. Reading stops at the first character that is
    // not a digit, so "0 trailing" counts as 0, and "00" is zero as well. Other numbers, negative
    // ones included, leave it open. So do "yes", which holds no number, and the run of twenty
    // nines, which is too large for a 64-bit integer.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"", true}, {"1", true}, {"0", false}, {"2", true}, {"-1", true}, {"00", false},
        {"0 trailing", false}, {"yes", true}, {"99999999999999999999", true},
    };
    // The quotes in the failure message show exactly where the tested text begins and ends.
    for (const auto& [text, expanded] : cases) EXPECT_EQ(selectedBoxExpandedFromText(text), expanded) << '"' << text << '"';
}

}  // namespace TestFile_presenters_playlists_PlaylistsViewLogicTest
