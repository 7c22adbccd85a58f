// SPDX-License-Identifier: GPL-3.0-or-later
// The edits of playlists, each with its undo: creating, renaming, deleting, the picture and the
// description, in the library and at the services.

#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/predicates/Predicate.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenterParts.h"
#include "presenters/sidebar/DroppedTracks.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "remote/core/RemoteControl.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>

namespace Corvelane::Playlists {

namespace {

using Data::PlaylistType;
using Util::localizedString;

// Given to setPlaylistColumnWithUndo by the undo of a rename. It changes the row in memory only
// and does not save it; true tells the caller that the row took the value.
const auto kSetPlaylistTitle = [](Data::LibraryDatabase&, Data::Playlist& row, std::string& title) {
    row.title = title;
    return true;
};
// The same contract as the title's setter, for the undo of a description edit: one column is
// written and the others stay as the row was loaded.
const auto kSetPlaylistDescription = [](Data::LibraryDatabase&, Data::Playlist& row, std::string& text) {
    row.description = text;
    return true;
};

// The picture a playlist points at; a picture row that has gone meanwhile is pointed at no
// more.
const auto kSetPlaylistImage = [](Data::LibraryDatabase& database, Data::Playlist& row,
                                  std::optional<std::int64_t>& imageId) {
    // imageId is a reference, so the reset also reaches the caller's variable: whatever it does
    // with the value afterwards sees that no picture was set.
    if (imageId && !Data::ImageRecord(database).load(*imageId)) imageId.reset();
    row.imageId = imageId;
    return true;
};

}  // namespace

// --- snapshots --------------------------------------------------------------------------------

std::optional<PlaylistTreeSnapshot> PlaylistTreeSnapshot::take(Data::LibraryDatabase& database, std::int64_t id)
{
    // Works from the top down: the row itself, then its track ids, then each child by the same
    // function. A row that cannot be loaded, or that belongs to a service, gives nothing, so a
    // snapshot holds local playlists only.
    PlaylistTreeSnapshot snapshot;
    snapshot.record = Data::Playlist(&database);
    if (!snapshot.record.reload(id) || snapshot.record.service) return std::nullopt;
    // Just a normal playlist has its track ids noted. A smart one is put back from its record
    // alone, and a folder from its record and its children.
    if (snapshot.record.type == PlaylistType::normal) {
        std::vector<Data::Track> tracks;
        // The ids are kept in the order the row returns its tracks, which is the order restore
        // hands to replaceTracks. A track without an id is skipped, as there would be nothing to
        // point at.
        if (snapshot.record.tracks(false, tracks))
            for (const auto& track : tracks)
                if (track.track_id) snapshot.trackIds.push_back(*track.track_id);
    }
    std::vector<Data::Playlist> children;
    snapshot.record.children(children);
    // A child whose own snapshot comes back empty is left out, and the rest of the folder is still
    // taken.
    for (const auto& child : children)
        if (child.playlistId)
            if (auto below = take(database, *child.playlistId)) snapshot.children.push_back(std::move(*below));
    return snapshot;
}

// Writes the tree back as new rows and returns the new id of its top row, which differs from the
// one in the record. Callers must go on with the returned id. Nothing is returned if the top row
// could not be saved.
std::optional<std::int64_t> PlaylistTreeSnapshot::restore(Data::LibraryDatabase& database,
                                                          std::optional<std::int64_t> parentId) const
{
    Data::Playlist row = record;
    // The copied record still carries the pointer it was taken with; the row has to work on the
    // database given now.
    row.database = &database;
    // Without its former id the row is saved as a new one, and save fills in the id that is read
    // below.
    row.playlistId.reset();
    // A folder deleted since, or no folder at all, leaves the playlist at the top level.
    if (parentId) {
        // The parent is looked up at the time of the restore, since the id noted in the snapshot
        // may by now belong to no row, or to a playlist that is not a folder.
        Data::Playlist parent(&database);
        if (!parent.reload(*parentId) || parent.type != PlaylistType::folder) parentId.reset();
    }
    row.parentId = parentId;
    // The row has to exist before its tracks and children, because both are attached through the
    // id that this save provides.
    if (!row.save() || !row.playlistId) return std::nullopt;
    if (!trackIds.empty()) row.replaceTracks(trackIds);
    // Children go under the new id, not under the parentId in their own records. If folder 5 held
    // playlist 8 and comes back as 12, the child is saved with parent 12.
    for (const auto& child : children) child.restore(database, row.playlistId);
    return row.playlistId;
}

// Takes the snapshot and removes the row in one step, so a caller gets a snapshot only when the
// deletion went through. Registering an undo is left to the caller.
std::optional<PlaylistTreeSnapshot> removePlaylistTree(Data::LibraryDatabase& database, std::int64_t id)
{
    // This must come before the removal: afterwards there would be no row, track list or children
    // left to read.
    auto snapshot = PlaylistTreeSnapshot::take(database, id);
    if (!snapshot) return std::nullopt;
    Data::Playlist row(&database);
    if (!row.reload(id) || row.service || !row.remove()) return std::nullopt;
    return snapshot;
}

// One half of a pair with deletePlaylistTreeWithUndo: each performs its step and then pushes the
// opposite one, so undo and redo can alternate as long as each step succeeds. The database is held
// weakly, so entries waiting on the stack do not keep a library open.
void restorePlaylistTreeWithUndo(std::weak_ptr<Data::LibraryDatabase> weakDatabase, Controller::UndoStack& undo,
                                 const PlaylistTreeSnapshot& snapshot)
{
    const auto database = weakDatabase.lock();
    // A database that has gone and a restore that failed both end as an empty id, and so in the
    // same failure report.
    const auto id = database ? snapshot.restore(*database, snapshot.record.parentId) : std::nullopt;
    if (!id) {
        undo.reportFailure();
        return;
    }
    // The step pushed here must name the id just returned by restore. The id in the snapshot's
    // record was given up with the deleted row, and deleting by it would miss the restored
    // playlist.
    undo.pushRedo([weakDatabase, &undo, id = *id] {
        if (!deletePlaylistTreeWithUndo(weakDatabase, undo, id)) undo.reportFailure();
    });
}

// Returns false, with nothing pushed, when the database is gone or the playlist could not be
// removed. Reporting that failure is the caller's part, unlike in restorePlaylistTreeWithUndo,
// which reports by itself.
bool deletePlaylistTreeWithUndo(std::weak_ptr<Data::LibraryDatabase> weakDatabase, Controller::UndoStack& undo,
                                std::int64_t id)
{
    const auto database = weakDatabase.lock();
    auto snapshot = database ? removePlaylistTree(*database, id) : std::nullopt;
    if (!snapshot) return false;
    // The snapshot is taken anew at each deletion, so what was changed in the playlist between an
    // undo and a redo is kept for the next undo.
    undo.pushRedo([weakDatabase, &undo, snapshot = std::move(*snapshot)] {
        restorePlaylistTreeWithUndo(weakDatabase, undo, snapshot);
    });
    return true;
}

// Returns the base itself if neither it nor a numbered form is in use, else the base with the
// highest number plus one. With "Mix", "Mix 02" and "Mix 07" the result is "Mix 08"; gaps are not
// filled. With "Mix 03" alone the result is "Mix 04", although "Mix" is free.
std::string uniqueTitleAmong(const std::string& base, const std::vector<std::string>& titles)
{
    bool baseTaken = false;
    std::optional<unsigned long> highest;
    for (const auto& title : titles) {
        // An exact comparison of the beginning, upper and lower case included. A title shorter
        // than the base fails it too, so the size check and the index after it stay within the
        // title.
        if (title.compare(0, base.size(), base) != 0) continue;
        if (title.size() == base.size()) {
            baseTaken = true;
            continue;
        }
        // Only "base NN": a space, then digits alone.
        if (title[base.size()] != ' ' || title.size() == base.size() + 1) continue;
        // Reads the digits one by one and gives up at the first other character: "Mix 12" yields
        // 12, while "Mix 12b" is ignored as a title of its own.
        unsigned long number = 0;
        bool digits = true;
        for (std::size_t i = base.size() + 1; i < title.size() && digits; ++i) {
            const char c = title[i];
            // The cast matters because bytes of UTF-8 text can be negative as char, which isdigit
            // does not accept. The second test stops before number * 10 + 9 could exceed the type,
            // so a title with an overlong number is ignored instead of wrapping round.
            if (!std::isdigit(static_cast<unsigned char>(c)) ||
                number > (std::numeric_limits<unsigned long>::max() - 9) / 10)
                digits = false;
            else
                number = number * 10 + static_cast<unsigned long>(c - '0');
        }
        // "Mix 00" counts as well: it sets the highest number to 0, which is different from having
        // found none, and leads to "Mix 01".
        if (digits) highest = std::max(highest.value_or(0), number);
    }
    if (!baseTaken && !highest) return base;
    // Room for the space, the 20 digits of the largest 64-bit number and the closing zero.
    char suffix[32];
    // Two digits at least, more when needed: 1 gives " 01", 9 gives " 09" and 100 gives " 100". If
    // only the bare base is taken there is no highest number, and the first suffix is " 01".
    std::snprintf(suffix, sizeof suffix, " %02lu", highest.value_or(0) + 1);
    return base + suffix;
}

// The query only narrows the titles to those that begin with the base; uniqueTitleAmong makes the
// decision. SQLite's LIKE ignores the case of ASCII letters by default, so it may return more
// titles than the exact comparison there accepts, which does no harm.
std::string uniquePlaylistTitle(Data::LibraryDatabase& database, const std::string& base)
{
    // The base's own % and _ are letters here, not patterns.
    std::string pattern;
    // Puts a backslash before each character that LIKE would interpret, the backslash included.
    // The base 50%_a becomes 50\%\_a, and the % appended after the loop is then the one wildcard.
    for (const char c : base) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    auto statement = database.connection().cachedStatement("SELECT title FROM playlists WHERE title LIKE ? ESCAPE '\\'");
    statement->bindText(1, pattern);
    std::vector<std::string> titles;
    while (statement->stepResult() == Platform::SqliteCode::Row) titles.push_back(statement->columnText(0));
    // The statement is kept by the connection for the next call. Resetting it ends this read and
    // lets a new pattern be bound.
    statement->reset();
    return uniqueTitleAmong(base, titles);
}

// --- creating and renaming ---------------------------------------------------------------------

void PlaylistsPanelPresenter::createPlaylist(int kind, const std::string& name, bool immediate)
{
    // Any kind other than kSmartPlaylist and 2 makes a normal playlist, so an unknown number still
    // leads to a valid type.
    const auto type = kind == kSmartPlaylist ? PlaylistType::smart : kind == 2 ? PlaylistType::folder : PlaylistType::normal;
    if (!immediate) return startCreation(std::string(), type, true);
    // Written at once, with no pending row: the title typed then renames it.
    if (!m_beginCreation(std::string(), type, true)) return;
    // pendingTitle was worked out by m_beginCreation just above, so an empty name ends in a title
    // not yet used in the library.
    const std::string title = name.empty() ? pendingTitle : name;
    const auto made = m_commitCreation(title);
    if (!made) return logMessage("Creating the playlist \"" + title + "\" failed", Util::LogError);
    // One made under the proposed title (the File menu's smart playlist, the sidebar's "+")
    // offers that title for typing over at once, as one made by the panel's own button does:
    // the name typed straight after goes into it.
    if (name.empty() && m_view) m_view->editPlaylistTitle(localPlaylistRef(*made));
}

// Prepares the creation and opens the editor for the title, but writes no row. That happens when
// the typed title comes back through renameOrCreate, unless cancelPendingCreation comes first.
void PlaylistsPanelPresenter::startCreation(const std::string& tracksJson, Data::PlaylistType type, bool atTopLevel)
{
    if (!m_beginCreation(tracksJson, type, atTopLevel) || !m_view) return;
    m_view->reloadOutline();
    m_view->showNewPlaylistEditor(pendingTitle, pendingTrackIds.size(), pendingSeconds);
}

// Fills the pending fields that a later commit reads: tracks, length, parent, kind and title.
// False means that no local creation is pending, either because it was handed to
// createStreamingPlaylist or because tracks were offered while a service playlist was selected.
bool PlaylistsPanelPresenter::m_beginCreation(const std::string& tracksJson, Data::PlaylistType type, bool atTopLevel)
{
    creatingPlaylist = true;
    pendingTrackIds.clear();
    pendingSeconds = 0;
    pendingParent.reset();
    const auto database = m_app.libraryDatabase;
    // The selection decides where the new playlist goes: into a selected folder, beside a selected
    // playlist that lies in a folder, and otherwise at the top level.
    if (!atTopLevel && selection) {
        if (selection->isStreaming) {
            // Taken back before the call, because createStreamingPlaylist may return without
            // starting anything. It sets the flag itself once it does start.
            creatingPlaylist = false;
            // Service playlists are not made here from tracks.
            if (tracksJson.empty()) createStreamingPlaylist(selection->service);
            return false;
        }
        if (database) {
            Data::Playlist selected(database.get());
            if (selected.reload(selection->localId)) {
                if (selected.type == PlaylistType::folder) {
                    pendingParent = localPlaylistRef(selection->localId);
                } else if (selected.parentId) {
                    // The folder is loaded merely to learn whether it still exists. If it does
                    // not, pendingParent stays empty and the playlist is made at the top level.
                    Data::Playlist folder(database.get());
                    if (folder.reload(*selected.parentId)) pendingParent = localPlaylistRef(*selected.parentId);
                }
            }
        }
    }
    if (!tracksJson.empty() && database) {
        // Only tracks the library already holds: a payload never writes rows.
        for (const auto& track : Controller::decodeDroppedTracks(tracksJson, database.get())) {
            // A dropped track needs an id and one of the two library types. Others are passed over
            // and add nothing to the total length, so the count and the length shown in the editor
            // describe the same tracks.
            if (!track.track_id || (track.type != Data::TrackType::libraryTrack &&
                                    track.type != Data::TrackType::libraryReference))
                continue;
            pendingTrackIds.push_back(*track.track_id);
            pendingSeconds += track.totalTime;
        }
    }
    // The kind is set only now, so the early returns above leave the former one in place; with no
    // local creation pending it is not used.
    pendingKind = type;
    if (database)
        pendingTitle = database->runSync([&] { return uniquePlaylistTitle(*database, localizedString("PlaylistsNewPlaylist")); });
    return true;
}

void PlaylistsPanelPresenter::cancelPendingCreation()
{
    // Cleared before m_reload, so that the tree is rebuilt with no creation pending.
    creatingPlaylist = false;
    pendingParent.reset();
    pendingTrackIds.clear();
    pendingSeconds = 0;
    pendingTitle.clear();
    m_reload();
}

// Changes the kind of the playlist still being made. It has no effect on stored rows: without a
// pending creation, or for a service's node, it returns at once.
void PlaylistsPanelPresenter::changePendingKind(const PlaylistTreeNode& node, Data::PlaylistType type)
{
    if (node.ref.isStreaming) return;
    // A playlist made of tracks stays a plain one.
    if (!creatingPlaylist || !pendingTrackIds.empty() || pendingKind == type) return;
    pendingKind = type;
    if (m_view) m_view->showPendingKind();
}

// Writes the pending creation as a row, then its tracks, its undo and its sidebar entry, and
// returns the new id. Nothing is returned when there is no database or the row could not be saved;
// in that case no undo or sidebar entry exists either.
std::optional<std::int64_t> PlaylistsPanelPresenter::m_commitCreation(const std::string& title)
{
    // Cleared first and on every path, so a failed commit does not leave the panel treating the
    // next rename as a creation.
    creatingPlaylist = false;
    const auto database = m_app.libraryDatabase;
    if (!database) return std::nullopt;
    Data::Playlist record(database.get());
    record.title = title;
    if (pendingParent) record.parentId = pendingParent->localId;
    record.type = pendingKind;
    // A smart playlist is stored with a predicate from the start, here one with an empty list of
    // rules, which the filters editor can then fill.
    if (pendingKind == PlaylistType::smart)
        record.predicateText = Data::Predicate::toJsonText(Data::Predicate(2, std::vector<Data::Predicate>{}));
    if (!record.save() || !record.playlistId) return std::nullopt;
    const std::int64_t id = *record.playlistId;
    // A failure here is logged and not treated as a failed creation: the row exists, so the undo
    // and the sidebar entry below are still needed.
    if (!pendingTrackIds.empty() && !record.replaceTracks(pendingTrackIds))
        logMessage("Filling the new playlist \"" + title + "\" failed", Util::LogError);
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        // Only the id is captured. Undoing goes through deletePlaylistTreeWithUndo, which takes
        // its snapshot at that moment, so tracks added after the creation come back with a redo.
        undo->push(localizedString(pendingKind == PlaylistType::folder ? "PlaylistsUndoAddFolder" : "PlaylistsUndoAddPlaylist"),
                   [weakDatabase, undo, id] {
                       if (!deletePlaylistTreeWithUndo(weakDatabase, *undo, id)) undo->reportFailure();
                   });
    }
    // The entry is added only if the source list is in fact a SourceListPresenter; any other kind,
    // or none, is passed over quietly.
    if (auto sidebar = m_app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(m_app.services->sourceList)
                                      : nullptr) {
        Data::SourceListItem entry;
        entry.displayName = title;
        entry.type = Data::SourceListKind::myMusic;
        entry.navItem.viewType = Data::NavViewType::playlistDetails;
        entry.navItem.name = title;
        entry.navItem.rootName = localizedString("SourceListMyPlaylists");
        entry.navItem.integerId = id;
        sidebar->addNewlyCreatedPlaylist(std::move(entry));
    }
    // The pending fields are emptied before the view is told and before a smart playlist is
    // opened, so neither meets the leftovers of the finished creation.
    pendingParent.reset();
    pendingTrackIds.clear();
    pendingSeconds = 0;
    if (m_view) m_view->reloadSelectedPlaylistBox();
    // Asks the saved record rather than pendingKind, and runs last because it opens the playlist,
    // whose row and sidebar entry are in place by now.
    if (record.type == PlaylistType::smart) m_openNewSmartPlaylist(id, title);
    return id;
}

// Opens the new playlist through a node made up from its id and title, so it need not search the
// tree for it.
void PlaylistsPanelPresenter::m_openNewSmartPlaylist(std::int64_t id, const std::string& title)
{
    PlaylistTreeNode node;
    node.ref = localPlaylistRef(id);
    node.name = title;
    node.type = PlaylistType::smart;
    openNode(node);
    // Its rules are empty: the editor shows where the user last had it, unless it shows already.
    const auto editor = m_app.services ? std::dynamic_pointer_cast<Controller::FiltersEditorPresenter>(m_app.services->filtersEditor)
                                       : nullptr;
    if (!editor || editor->dockedState != Controller::FiltersEditorDocking::hidden) return;
    // The stored value is used only between 1 and 3; anything else becomes 1. A stored 3 is taken
    // as it is, while 0 or 7 opens the editor with 1. Without preferences it is 1 as well.
    const std::int32_t stored = m_app.preferences ? m_app.preferences->getFiltersEditorPanelDockedState() : 1;
    editor->setDockedState(Controller::FiltersEditorDocking(stored >= 1 && stored <= 3 ? stored : 1));
}

// Receives the title typed into the tree, for a pending creation as for an existing node. For a
// local creation true means that the row was written. For a rename, or anything at a service, it
// means only that the work was started, and the outcome arrives later.
bool PlaylistsPanelPresenter::renameOrCreate(const PlaylistTreeNode& node, const std::string& text)
{
    // While a creation is pending the node is not looked at; the parent alone decides whether the
    // library or a service gets the new playlist.
    if (creatingPlaylist) {
        if (pendingParent && pendingParent->isStreaming) return m_commitStreamingCreation(text);
        return m_commitCreation(text).has_value();
    }
    if (node.name == text) return false;
    if (node.type == PlaylistType::streamingNormal && node.ref.isStreaming && !node.ref.streamingId.empty()) {
        // The user's own service playlist is renamed at its service, without an undo.
        const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
        const auto client = registry ? registry->client(node.ref.service) : nullptr;
        if (!client) return false;
        std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
        // The callback holds the client itself, so it is still there when the answer comes, but
        // the panel only weakly, so a pending request does not prolong the panel's life.
        client->renamePlaylist(node.ref.streamingId, text, [weak, client](bool ok, std::optional<std::int64_t>) {
            if (ok) refreshAfterServiceEdit(weak, client);
        });
        return true;
    }
    // Group headings and playlists shared by others have no title that could be changed from here.
    if (node.type != PlaylistType::normal && node.type != PlaylistType::smart && node.type != PlaylistType::folder)
        return false;
    const auto database = m_app.libraryDatabase;
    if (!database) return false;
    // Read and written on the database thread, behind what keeps it busy (the start's check, a
    // synchronisation's batch), while the window goes on with the title typed; the tree follows
    // the write as it follows any change of the playlists. A rename the row refuses (gone, the
    // title it holds already, a service's) shows the tree as it is again.
    ++m_renamesAsked;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
    const std::int64_t id = node.ref.localId;
    // Brings the outcome of the write back to the main thread, where the view, the undo stack and
    // the counters are used. An empty former title means that nothing was written; otherwise it is
    // the title to return to.
    const auto answer = [weak, weakDatabase, id, text](std::optional<std::string> former) {
        Dispatch::runOnMain([weak, weakDatabase, id, text, former = std::move(former)] {
            const auto self = weak.lock();
            if (!self) return;
            // Counted for refusals as well as successes, so that m_renamesAsked and
            // m_renamesAnswered are equal again once no rename is outstanding.
            ++self->m_renamesAnswered;
            if (!former) {
                if (self->m_view) self->m_view->reloadOutline();
                return;
            }
            // The undo puts back the title alone: other columns may have been edited since.
            if (auto* undo = self->m_app.undoStack.get()) {
                // The undo is pushed only when the write is known to have worked, with the former
                // title as read from the row, not the one the tree was showing.
                undo->push(localizedString("PlaylistsUndoRenamePlaylist"), [weakDatabase, undo, id, former = *former, text] {
                    setPlaylistColumnWithUndo(weakDatabase, *undo, id, former, text, kSetPlaylistTitle);
                });
            }
            // The tree shows the row under its new title, and where that title sorts it, from
            // the moment the write is known: the change it publishes may come later.
            self->m_followPlaylistsChange();
        });
    };
    try {
        // The database is captured weakly and locked only while the job runs. If it has gone by
        // then, former stays empty and the rename is answered as refused.
        database->runAsync([weakDatabase, id, text, answer] {
            std::optional<std::string> former;
            try {
                if (const auto library = weakDatabase.lock()) {
                    Data::Playlist record(library.get());
                    // The checks are made against the row as it is now, as the node may lag
                    // behind. If the row says "Jazz" and "Blues" was typed, former becomes "Jazz";
                    // if it already says "Blues", nothing is saved and no undo is made.
                    if (record.reload(id) && record.title != text && !record.service) {
                        std::string before = record.title;
                        record.title = text;
                        if (record.save()) former = std::move(before);
                    }
                }
            } catch (const std::exception& error) {
                logMessage(std::string("A playlist was not renamed: ") + error.what(), Util::LogError);
            }
            // Outside the inner try, so it is reached after an exception too. Skipping it would
            // leave a rename counted as asked and not answered.
            answer(std::move(former));
        });
    } catch (const std::exception&) {
        // The job was not accepted, so no answer will come from it; it is counted here to keep the
        // two counters level.
        ++m_renamesAnswered;
        return false;
    }
    return true;
}

// --- service edits ---------------------------------------------------------------------------

void PlaylistsPanelPresenter::refreshAfterServiceEdit(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                                      std::shared_ptr<Streaming::StreamingServiceClient> client)
{
    // The service's list is fetched again; the tree and the shortcuts follow on the main thread.
    client->refreshUserLibrary([](bool) {}, [weak, client](bool) {
        // The client's callback may not run on the main thread, but the tree and the source list
        // are changed there. The panel is locked only after the change of thread, as it may close
        // in between.
        Dispatch::runOnMain([weak, client] {
            const auto self = weak.lock();
            if (!self) return;
            bool found = true;
            self->addStreamingPlaylists(*client, found, false);
            if (self->m_app.services && self->m_app.services->sourceList)
                self->m_app.services->sourceList->refreshPlaylistShortcuts(false);
        });
    });
}

// --- deleting --------------------------------------------------------------------------------

std::string PlaylistsPanelPresenter::confirmationText(const char* key, const std::string& name)
{
    // The text is shortened after the name has been put in, so a long name counts towards the
    // limit along with the sentence around it.
    return Util::utf8Prefix(Util::fillPlaceholders(localizedString(key), {name}), kConfirmationBytes);
}

// Deletes without asking; the question is deletePlaylist's part. False means that nothing was
// removed, for instance because the playlist had gone or belongs to a service.
bool PlaylistsPanelPresenter::deleteLocalPlaylist(std::int64_t playlistId)
{
    const auto database = m_app.libraryDatabase;
    auto snapshot = database ? removePlaylistTree(*database, playlistId) : std::nullopt;
    if (!snapshot) return false;
    // Recorded once the rows are gone: a deletion that failed has nothing to undo.
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        // The snapshot moves into the undo entry, the only place from which the deleted tree can
        // still be rebuilt. Undoing it pushes a redo that deletes the restored rows under their
        // new ids.
        undo->push(localizedString("PlaylistsUndoDeletePlaylist"), [weakDatabase, undo, snapshot = std::move(*snapshot)] {
            restorePlaylistTreeWithUndo(weakDatabase, *undo, snapshot);
        });
    }
    return true;
}

// Local playlists are deleted with an undo, after a question that the user can switch off. At a
// service, an own playlist is deleted and a shared one unsubscribed; both are asked about each
// time and have no undo.
void PlaylistsPanelPresenter::deletePlaylist(const PlaylistTreeNode& node)
{
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    if (node.type == PlaylistType::normal || node.type == PlaylistType::smart || node.type == PlaylistType::folder) {
        if (node.ref.isStreaming || node.ref.isItunes) return;
        const std::int64_t id = node.ref.localId;
        if (m_app.preferences && m_app.preferences->getWarningIgnoreDeleteLocalPlaylist()) {
            deleteLocalPlaylist(id);
            return;
        }
        m_app.showPopupWithValue(localizedString("LocalPlaylistDeleteConfirmTitle"),
                                 confirmationText("PlaylistDeleteConfirmText", node.name),
                                 {localizedString("CancelButton"), localizedString("PlaylistDeleteConfirmButton")}, true,
                                 [weak, id](int button, bool dontAskAgain) {
                                     const auto self = weak.lock();
                                     if (!self) return;
                                     if (dontAskAgain && self->m_app.preferences)
                                         self->m_app.preferences->setValue("WarningIgnoreDeleteLocalPlaylist", "1");
                                     // Buttons are numbered in the order of their labels: 0 is
                                     // Cancel and 1 is Delete.
                                     if (button == 1) self->deleteLocalPlaylist(id);
                                 });
        return;
    }
    // This one flag chooses the wording of the popup and the request sent, so the question always
    // matches what is done.
    const bool own = node.type == PlaylistType::streamingNormal;
    if ((!own && node.type != PlaylistType::streamingShared) || !node.ref.isStreaming || node.ref.streamingId.empty())
        return;
    const auto service = node.ref.service;
    const std::string streamingId = node.ref.streamingId;
    m_app.showPopup(localizedString(own ? "StrmPlaylistDeleteConfirmTitle" : "StrmPlaylistUnsubsConfirmTitle"),
                    confirmationText(own ? "PlaylistDeleteConfirmText" : "StrmPlaylistUnsubsConfirmText", node.name),
                    {localizedString("CancelButton"),
                     localizedString(own ? "PlaylistDeleteConfirmButton" : "StrmPlaylistUnsubsConfirmButton")},
                    [weak, own, service, streamingId](int button) {
                        const auto self = weak.lock();
                        if (!self || button != 1) return;
                        // The client is looked up when the user answers, not when the popup opens,
                        // so a service that has gone meanwhile results in nothing being sent.
                        const auto registry = self->m_app.services ? self->m_app.services->streamingRegistry : nullptr;
                        const auto client = registry ? registry->client(service) : nullptr;
                        if (!client) return;
                        // Once the service's list is fetched again, its part of the tree and
                        // the sidebar's shortcuts follow, on the main thread.
                        auto done = [weak, client](bool ok) {
                            if (ok) refreshAfterServiceEdit(weak, client);
                        };
                        if (own)
                            client->deletePlaylist(streamingId, std::move(done));
                        else
                            client->unsubscribePlaylist(streamingId, std::move(done));
                    });
}

// --- picture -----------------------------------------------------------------------------------

bool PlaylistsPanelPresenter::setPlaylistImage(const PlaylistTreeNode& node, const std::vector<std::uint8_t>& bytes)
{
    // Empty bytes remove the picture, others replace it. False covers a failure as well as a call
    // that had nothing to change.
    if (node.ref.isStreaming || node.ref.isItunes) return false;
    if (node.type != PlaylistType::normal && node.type != PlaylistType::smart && node.type != PlaylistType::folder)
        return false;
    const auto database = m_app.libraryDatabase;
    if (!database) return false;
    Data::Playlist row(database.get());
    if (!row.reload(node.ref.localId) || row.service) return false;
    // Stored at most 2000 on a side: a camera's picture would weigh on every page and remote
    // client that shows the playlist.
    const auto stored = bytes.empty() ? Util::ImageBytes{} : Util::maxSizeJpegData(bytes, kPictureMaxSize, 0.85f);
    // Bytes that are no picture leave the picture as it is rather than removing it.
    if (!bytes.empty() && stored.empty()) return false;
    // May be empty, in which case the undo takes the playlist back to having no picture.
    const std::optional<std::int64_t> former = row.imageId;
    std::optional<std::int64_t> picture;
    if (!stored.empty()) {
        // A new row each time: the former picture's row stays for the undo.
        Data::ImageRecord image(*database);
        image.data = stored;
        // The picture's row is saved before the playlist's, which can point at it only once it has
        // an id.
        if (!image.save() || !image.image_id) return false;
        picture = image.image_id;
    } else if (!former) {
        // No bytes were given and there was no picture: returning here avoids an undo entry that
        // would change nothing.
        return false;
    }
    row.imageId = picture;
    if (!row.save()) return false;
    if (auto* undo = m_app.undoStack.get()) {
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
        // The undo carries the two ids and not the picture's bytes. Should one of the rows have
        // gone by then, kSetPlaylistImage sets no picture instead of a dangling id.
        undo->push(localizedString("PlaylistsUndoSetImage"), [weakDatabase, undo, id = node.ref.localId, former, picture] {
            setPlaylistColumnWithUndo(weakDatabase, *undo, id, former, picture, kSetPlaylistImage);
        });
    }
    // The box shows the selected playlist alone, so an edit of another one needs no redraw.
    if (m_view && selection && *selection == node.ref) m_view->reloadSelectedPlaylistBox();
    return true;
}

// --- description -------------------------------------------------------------------------------

void PlaylistsPanelPresenter::setPlaylistDescription(const PlaylistTreeNode& node, const std::string& text)
{
    if (node.type == PlaylistType::normal || node.type == PlaylistType::smart || node.type == PlaylistType::folder) {
        const auto database = m_app.libraryDatabase;
        if (node.ref.isStreaming || node.ref.isItunes || !database) return;
        Data::Playlist row(database.get());
        // A text equal to the stored one ends here, so leaving the field without typing adds no
        // empty step to the undo stack.
        if (!row.reload(node.ref.localId) || row.service || row.description == text) return;
        const std::string former = row.description;
        row.description = text;
        if (!row.save()) return;
        if (auto* undo = m_app.undoStack.get()) {
            std::weak_ptr<Data::LibraryDatabase> weakDatabase = database;
            undo->push(localizedString("PlaylistsUndoSetPlaylistDescription"),
                       [weakDatabase, undo, id = node.ref.localId, former, text] {
                           setPlaylistColumnWithUndo(weakDatabase, *undo, id, former, text, kSetPlaylistDescription);
                       });
        }
        return;
    }
    if (node.type != PlaylistType::streamingNormal || !node.ref.isStreaming || node.ref.streamingId.empty()) return;
    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    const auto client = registry ? registry->client(node.ref.service) : nullptr;
    if (!client) return;
    // A copy held in a local variable: the iterator found below points into it and would not
    // outlive it.
    const auto cached = client->cachedUserPlaylistsCopy();
    const auto found = std::find_if(cached.begin(), cached.end(),
                                    [&](const Data::Playlist& playlist) { return playlist.streamingId == node.ref.streamingId; });
    // The cached list serves to see whether the text differs. A playlist it does not contain is
    // not edited at all.
    if (found == cached.end() || found->description == text) return;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    client->setPlaylistDescription(node.ref.streamingId, text, [weak, client](bool ok, std::optional<std::int64_t>) {
        if (ok) refreshAfterServiceEdit(weak, client);
    });
}

// --- creating service playlists -----------------------------------------------------------------

void PlaylistsPanelPresenter::createStreamingPlaylist(Streaming::Service service)
{
    // A function rather than a single search, because the push_back and the sort below can move
    // the nodes and make an earlier iterator useless.
    const auto findRoot = [&] {
        return std::find_if(roots.begin(), roots.end(), [&](const PlaylistTreeNode& node) {
            return node.type == PlaylistType::sourceGroup && node.ref.isStreaming && node.ref.service == service;
        });
    };
    // Makes sure the service has a root in the tree, then starts a pending creation below it.
    // Nothing is sent to the service until m_commitStreamingCreation.
    auto root = findRoot();
    if (root == roots.end()) {
        const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
        const auto client = registry ? registry->client(service) : nullptr;
        // Checked only when the root has to be added: without a logged-in client no root is made
        // and no creation begins.
        if (!client || !client->isLoggedIn()) return;
        PlaylistTreeNode added;
        added.ref = serviceRootRef(service);
        added.name = serviceRootName(service);
        added.type = PlaylistType::sourceGroup;
        added.expanded = !m_app.preferences || m_app.preferences->getPlaylistsSourceExpanded(service);
        roots.push_back(std::move(added));
        // The service roots stay in their order: the reference service first, then by number.
        const auto reference = m_app.preferences ? m_app.preferences->getStreamingReferenceService() : Streaming::Service::Qobuz;
        // Sorting starts at the first service root, so the local roots before it keep their
        // places.
        const auto firstService = std::find_if(roots.begin(), roots.end(), [](const PlaylistTreeNode& node) {
            return node.ref.isStreaming;
        });
        // The reference service ranks -1, the others by their number, and a root that is no
        // service 100, which puts it last. With services 1, 2 and 4 and reference 4 the order
        // becomes 4, 1, 2. Being stable, the sort keeps roots of equal rank as they were.
        std::stable_sort(firstService, roots.end(), [&](const PlaylistTreeNode& a, const PlaylistTreeNode& b) {
            const auto rank = [&](const PlaylistTreeNode& node) {
                if (!node.ref.isStreaming) return 100;
                return node.ref.service == reference ? -1 : static_cast<int>(node.ref.service);
            };
            return rank(a) < rank(b);
        });
        // The new root was appended at the end and may have been moved by the sort, so its place
        // is searched again.
        root = findRoot();
    }
    creatingPlaylist = true;
    pendingTrackIds.clear();
    pendingSeconds = 0;
    pendingKind = PlaylistType::streamingNormal;
    // This is what later makes renameOrCreate take the service's path: it asks whether the pending
    // parent is a streaming one.
    pendingParent = serviceRootRef(service);
    // The title has to differ only from those of this service's playlists in the tree; the
    // library's titles play no part.
    std::vector<std::string> names;
    for (const auto& child : root->children) names.push_back(child.name);
    pendingTitle = uniqueTitleAmong(localizedString("PlaylistsNewPlaylist"), names);
    if (m_view) {
        m_view->reloadOutline();
        m_view->showNewPlaylistEditor(pendingTitle, 0, 0);
    }
}

// Sends the creation to the service and returns true once it is on its way. The tree and the
// sidebar follow from awaitNewStreamingPlaylist.
bool PlaylistsPanelPresenter::m_commitStreamingCreation(const std::string& title)
{
    creatingPlaylist = false;
    // Has to be read before pendingParent is emptied on the next line, as the service is known
    // from there alone.
    const auto service = pendingParent ? pendingParent->service : Streaming::Service::Qobuz;
    pendingParent.reset();
    pendingTrackIds.clear();
    if (m_view) m_view->reloadSelectedPlaylistBox();
    const auto registry = m_app.services ? m_app.services->streamingRegistry : nullptr;
    const auto client = registry ? registry->client(service) : nullptr;
    if (!client) return false;
    std::weak_ptr<PlaylistsPanelPresenter> weak = weak_from_this();
    client->createPlaylist(title, std::string(), false, false, [weak, client, title](bool ok, const std::string& id) {
        // Without an id there would be nothing to look for in the service's list, so an empty one
        // is treated like a failure.
        if (!ok || id.empty()) return;
        awaitNewStreamingPlaylist(weak, client, id, title, 0);
    });
    return true;
}

// Fetches the service's list until the new playlist appears in it, calling itself with the next
// attempt number after each wait. Attempts count from 0 and index kNewPlaylistRetriesMs, so a
// table of three waits would allow four fetches.
void PlaylistsPanelPresenter::awaitNewStreamingPlaylist(std::weak_ptr<PlaylistsPanelPresenter> weak,
                                                        std::shared_ptr<Streaming::StreamingServiceClient> client,
                                                        std::string streamingId, std::string title, std::size_t attempt)
{
    // Ends the chain once the panel has gone, before another request is sent.
    if (weak.expired()) return;
    client->getUserPlaylistsCached([weak, client, streamingId, title, attempt](bool ok) {
        if (!ok) return;
        const auto cached = client->cachedUserPlaylistsCopy();
        // Decided here, in the client's callback, and passed on as a plain bool, so the main
        // thread does not have to copy and search the list.
        const bool listed = std::any_of(cached.begin(), cached.end(), [&](const Data::Playlist& playlist) {
            return playlist.streamingId == streamingId;
        });
        Dispatch::runOnMain([weak, client, streamingId, title, attempt, listed] {
            const auto self = weak.lock();
            if (!self) return;
            // Testing the attempt against the table's size also keeps the index below within it.
            // Once the waits are used up the code goes on as if the playlist were listed, so the
            // sidebar still receives its entry.
            if (!listed && attempt < std::size(kNewPlaylistRetriesMs)) {
                // Not listed yet: fetched again a little later, no thread held meanwhile.
                Dispatch::runOnMainAfter(std::chrono::milliseconds(kNewPlaylistRetriesMs[attempt]),
                                         [weak, client, streamingId, title, attempt] {
                                             awaitNewStreamingPlaylist(weak, client, streamingId, title, attempt + 1);
                                         });
                return;
            }
            bool found = true;
            self->addStreamingPlaylists(*client, found, false);
            auto& app = self->m_app;
            if (app.services && app.services->sourceList) app.services->sourceList->refreshPlaylistShortcuts(false);
            if (app.remoteControl) app.remoteControl->reloadViewsOfKind(23);
            if (auto sidebar = app.services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(app.services->sourceList)
                                            : nullptr) {
                // Built like the entry in m_commitCreation, but with the service filled in on both
                // the entry and its navigation item.
                Data::SourceListItem entry;
                entry.displayName = title;
                entry.type = Data::SourceListKind::myMusic;
                entry.service = client->serviceId();
                entry.navItem.viewType = Data::NavViewType::playlistDetails;
                entry.navItem.name = title;
                entry.navItem.rootName = localizedString("SourceListMyPlaylists");
                entry.navItem.service = client->serviceId();
                // A service playlist has no library id: -1 stands in its place, and the playlist
                // is identified by stringId together with the service.
                entry.navItem.integerId = -1;
                entry.navItem.stringId = streamingId;
                sidebar->addNewlyCreatedPlaylist(std::move(entry));
            }
        });
    });
}

}  // namespace Corvelane::Playlists
