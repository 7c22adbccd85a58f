// SPDX-License-Identifier: GPL-3.0-or-later
// What a user does to a local track list's entries: insertion, removal, reordering, paste and the
// drops of files, playlists and streaming playlists onto it.
#include "presenters/lists/TracksLocalListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/LibraryTrackDeletion.h"
#include "controller/lists/PlaylistTracksUndo.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackListEntry.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/lists/PlaylistEntriesRemoval.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace Corvelane::Controller {

// Writes a user's edits of a manual playlist to the library database, leaving the rows on screen
// to be replaced by a later reload. Paste and the three kinds of drop all end in m_insertAtIndex,
// while reordering and baking a sort replace the whole stored list. These edits read the stored
// ids first, write, and push an undo entry holding the earlier ids only if the write succeeded.
// File and streaming drops collect their tracks away from the main thread, then come back to it
// through insertDroppedTracks, holding the model only weakly meanwhile. Deleting in a playlist of
// another type goes to library tracks instead of playlist entries.
bool TracksLocalListModel::m_isEditablePlaylist() const
{
    // Methods that pass this gate dereference playlistId and use m_database without testing them
    // again, so both tests must stay here.
    return playlist.type == Data::PlaylistType::normal && playlist.playlistId && !playlist.service &&
           !playlist.predicateText && m_database;
}

// Reads the ids afresh from the database rather than from the rows, which may be sorted. No value
// means the list could not be read, unlike an empty vector for an empty playlist; callers then
// give up, since the edit could not be undone. Call it only after m_isEditablePlaylist has passed.
std::optional<std::vector<std::int64_t>> TracksLocalListModel::m_manualTrackIds() const
{
    try {
        Data::Playlist current(m_database.get());
        if (!current.reload(*playlist.playlistId)) return std::nullopt;
        std::vector<std::int64_t> ids;
        for (const Data::PlaylistEntry& entry : current.trackEntries()) ids.push_back(entry.trackId);
        return ids;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Undo puts back the whole earlier list instead of reversing one step, so insertion, reordering
// and baking share it.
void TracksLocalListModel::m_pushContentUndo(const char* nameKey, std::vector<std::int64_t> before) const
{
    UndoStack* undoStack = appController && appController->undoStack ? appController->undoStack.get() : nullptr;
    // Without an undo stack the edit stands, but cannot be undone.
    if (!undoStack) return;
    // The closure captures no pointer to this model, so the entry still works after the list is
    // closed. It does not keep the database or the stack alive.
    undoStack->push(Util::localizedString(nameKey),
                    [database = m_database.get(), playlistId = *playlist.playlistId, before = std::move(before),
                     undoStack] { restorePlaylistTracks(PlaylistTracksSnapshot(database, playlistId, before), undoStack); });
}

void TracksLocalListModel::m_selectAfterLoad(std::size_t first, std::size_t count)
{
    // The rows show once the listener's reload has read them; the current ones are about to go.
    setSelectedIndexes({});
    // Three tracks put in at index 5 are kept as (5, 3), meaning indexes 5, 6 and 7.
    m_pendingSelection = std::make_pair(first, count);
}

// Table rows and track indexes differ once headings are shown, so a drop row is converted here. A
// row that gives no track means the end of the list.
std::size_t TracksLocalListModel::insertionIndexForRow(std::size_t row) const
{
    if (const auto index = trackForRow(row)) return *index;
    return rows.size();
}

bool TracksLocalListModel::m_insertAtIndex(std::size_t index, const std::vector<std::int64_t>& trackIds,
                                           const char* nameKey)
{
    // Callers may pass an empty list: nothing is written and no undo entry appears.
    if (trackIds.empty() || !m_isEditablePlaylist()) return false;
    const auto before = m_manualTrackIds();
    if (!before) return false;
    // Shown in its own order, the index stands for the stored position of its row; a sorted
    // list's indexes say nothing of the playlist's order, so its tracks go at the end.
    const bool ordered = playlistPositions && index < playlistPositions->size();
    // With positions 10, 20, 30, index 1 gives 20, while index 3 is past the end and gives
    // INT_MAX. The 64-bit position is clamped before the cast so that it cannot wrap.
    const auto position = ordered ? static_cast<std::int32_t>(std::min<std::int64_t>((*playlistPositions)[index], INT_MAX))
                                  : INT_MAX;
    try {
        if (!Data::Playlist(m_database.get(), *playlist.playlistId).insertTracks(position, trackIds)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // Recorded once the entries are in: an undo entry names an edit that happened.
    m_pushContentUndo(nameKey, *before);
    // When the tracks went to the end, the first new index is the old length: 3 tracks added to 12
    // give (12, 3).
    m_selectAfterLoad(ordered ? index : before->size(), trackIds.size());
    return true;
}

void TracksLocalListModel::bakeSortOrder()
{
    // With no sort in force, the stored order needs no rewriting.
    if (!m_isEditablePlaylist() || !shownSorted) return;
    const auto before = m_manualTrackIds();
    if (!before) return;
    bool written = false;
    try {
        Data::Playlist current(m_database.get(), *playlist.playlistId);
        std::vector<Data::TrackListEntry> entries;
        // The order comes from a fresh read with the current descriptors, so it does not depend on
        // which rows are loaded.
        current.trackEntries(false, std::nullopt, sortDescriptors, entries);
        std::vector<std::int64_t> sorted;
        sorted.reserve(entries.size());
        for (const auto& entry : entries) sorted.push_back(entry.track_id);
        written = current.replaceTracks(sorted);
    } catch (const std::exception&) {
        written = false;
    }
    // A refused write and a thrown one both end here, before any undo entry or message.
    if (!written) return;
    m_pushContentUndo("PlaylistBakeTracksSort", *before);
    if (!appController) return;
    AppController* app = appController;
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak, app] {
        const auto self = weak.lock();
        if (!self) return;
        app->showInfoLine(Util::localizedString("PlaylistTracksSortBaked"), 4.0);
        // The info line shows in either mode, but only a model in App mode refreshes the sort
        // editor.
        if (self->mode == ListModelMode::App && app->services && app->services->sortEditor)
            app->services->sortEditor->reloadFromPage();
    });
}

void TracksLocalListModel::deleteSelection(bool isCut)
{
    if (m_selection.empty()) return;
    // The selection holds table rows, while rows and playlistPositions are indexed by track.
    const std::vector<std::size_t> indexes = itemIndexesForRows(m_selection);
    if (playlist.type != Data::PlaylistType::normal) {
        std::vector<Data::Track> tracks;
        std::unordered_set<std::int64_t> met;
        for (const std::size_t index : indexes) {
            if (index >= rows.size() || !rows[index]) continue;
            const Data::Track& track = *rows[index];
            if (!track.track_id || static_cast<int>(track.type) >= 2) continue;
            // Library deletion works by track, so one listed twice is passed once.
            if (met.insert(*track.track_id).second) tracks.push_back(track);
        }
        confirmAndDeleteLibraryTracks(*this, tracks);
        setSelectedIndexes({});
        return;
    }
    // An entry is known by its stored position, so without positions nothing can be removed.
    if (!m_isEditablePlaylist() || !playlistPositions || playlistPositions->empty()) return;
    std::vector<std::pair<std::int64_t, std::int64_t>> entries;
    std::set<std::int64_t> positions;
    for (const std::size_t index : indexes) {
        if (index >= rows.size() || index >= playlistPositions->size() || !rows[index] || !rows[index]->track_id)
            continue;
        // Duplicates are judged by position, not by track: track 7 at positions 2 and 5 gives two
        // entries, (2, 7) and (5, 7), and each can be removed alone.
        if (positions.insert((*playlistPositions)[index]).second)
            entries.emplace_back((*playlistPositions)[index], *rows[index]->track_id);
    }
    if (entries.empty()) return;
    confirmAndRemovePlaylistEntries(*this, m_database.get(), m_preferences, *playlist.playlistId, std::move(entries),
                                    isCut);
    setSelectedIndexes({});
}

namespace {

// The ids of the document's tracks that this library holds, in order.
std::vector<std::int64_t> libraryIdsOfTracksDocument(const std::string& text, Data::LibraryDatabase* database,
                                                     bool firstOnly)
{
    std::vector<std::int64_t> ids;
    // The size is tested before parsing, so an oversized text costs no parse and no database read.
    if (text.size() > AlbumsLocalListModel::kPasteLimit) return ids;
    const auto tracks = readTracksDocument(text, database);
    if (!tracks) return ids;
    for (const Data::Track& track : *tracks) {
        if (!track.track_id || static_cast<int>(track.type) >= 2) continue;
        // The id must name a track of this library, whatever the document claims.
        try {
            Data::Track stored(database);
            if (!stored.reload(*track.track_id)) continue;
        } catch (const std::exception&) {
            continue;
        }
        // Repeats are kept: a track named twice in the document is pasted twice.
        ids.push_back(*track.track_id);
        // canPaste only needs to know that one track qualifies, so it stops at the first.
        if (firstOnly) break;
    }
    return ids;
}

}  // namespace

bool TracksLocalListModel::canPaste(const std::string& text) const
{
    if (!m_isEditablePlaylist() || !tracksDocumentItemCount(text)) return false;
    return !libraryIdsOfTracksDocument(text, m_database.get(), true).empty();
}

void TracksLocalListModel::paste(const std::string& text)
{
    if (!m_isEditablePlaylist()) return;
    const auto ids = libraryIdsOfTracksDocument(text, m_database.get(), false);
    if (ids.empty()) return;
    // Pasting goes just after the last element of the selection, or to the end when nothing is
    // selected. Without headings, a selection ending at row 4 gives index 5.
    const std::size_t index = m_selection.empty() ? rows.size() : insertionIndexForRow(m_selection.back() + 1);
    // Said on the info line a reader hears, as the cut before it was: a cut and a paste are how
    // the keys reorder a playlist.
    if (m_insertAtIndex(index, ids, "PlaylistPasteTracks") && appController)
        appController->showInfoLine(Playlists::PlaylistsPanelPresenter::addedTracksText(
                                        "PlaylistPasted1Track", "PlaylistPastedTracks", ids.size(), playlist.title),
                                    4.0);
}

bool TracksLocalListModel::canReorderTracks() const
{
    // reorderTracks uses row indexes directly on the stored list, which only holds while the list
    // is shown in its stored order.
    return m_isEditablePlaylist() && !sortManualPlaylists && playlistPositions.has_value();
}

// The indexes count tracks, but the destination is a table row and is converted only after the
// dragged tracks are taken out.
void TracksLocalListModel::reorderTracks(const std::vector<std::size_t>& indexes, std::size_t destinationRow)
{
    if (indexes.empty() || !canReorderTracks()) return;
    const auto before = m_manualTrackIds();
    if (!before) return;
    // The edit is made on a copy, since the untouched list is needed for undo.
    std::vector<std::int64_t> kept = *before;
    // From the last dragged row to the first, each once: removing one never moves another
    // still to come, and a row given twice moves once.
    std::vector<std::size_t> dragged(indexes.begin(), indexes.end());
    std::sort(dragged.begin(), dragged.end());
    dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
    std::size_t destination = destinationRow;
    std::vector<std::int64_t> moved;
    for (auto index = dragged.rbegin(); index != dragged.rend(); ++index) {
        // The stored list may be shorter than the rows shown, so an index beyond it is skipped.
        if (*index >= kept.size()) continue;
        moved.push_back(kept[*index]);
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*index));
        // Each track taken from above the destination shifts it up by one. In A B C D E, dragging
        // indexes 1 and 3 to row 4 leaves A C E and destination 2, giving A C B D E.
        if (*index < destination) --destination;
    }
    if (moved.empty()) return;
    const auto at = trackForRow(destination);
    const std::size_t insertion = std::min(at ? *at : kept.size(), kept.size());
    // The tracks were collected last to first, so the reverse iterators restore their order.
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(insertion), moved.rbegin(), moved.rend());
    try {
        if (!Data::Playlist(m_database.get(), *playlist.playlistId).replaceTracks(kept)) return;
    } catch (const std::exception&) {
        return;
    }
    m_pushContentUndo("PlaylistReorderTracks", *before);
    m_selectAfterLoad(insertion, moved.size());
}

bool TracksLocalListModel::canDropPlaylist(std::int64_t playlistId) const
{
    // A playlist cannot be dropped onto itself. The gate comes first because the comparison
    // dereferences playlistId.
    return m_isEditablePlaylist() && playlistId != *playlist.playlistId;
}

void TracksLocalListModel::dropPlaylist(std::int64_t playlistId, std::size_t row)
{
    if (!canDropPlaylist(playlistId)) return;
    std::vector<std::int64_t> ids;
    try {
        Data::Playlist dropped(m_database.get());
        // A playlist that belongs to a streaming service is not read here; those come in through
        // dropStreamingPlaylist.
        if (!dropped.reload(playlistId) || dropped.service) return;
        std::vector<Data::TrackListEntry> entries;
        dropped.trackEntries(false, std::nullopt, std::nullopt, entries);
        for (const auto& entry : entries) ids.push_back(entry.track_id);
    } catch (const std::exception&) {
        return;
    }
    m_insertAtIndex(insertionIndexForRow(row), ids, "PlaylistDropPlaylist");
}

void TracksLocalListModel::dropFiles(const std::vector<std::string>& paths, std::size_t row, bool keepOrder)
{
    // importFiles is a callback that may be unset, and calling an empty std::function would throw.
    if (!canDropFiles() || paths.empty() || !importFiles) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Walking folders and reading tags may take long: never on the main thread.
    Dispatch::runAsync([weak, import = importFiles, paths, keepOrder, database = m_database, row] {
        // If the list closed before the task began, the import is skipped and no track is saved.
        if (weak.expired()) return;
        std::vector<std::int64_t> ids;
        try {
            for (Data::Track& track : import(paths, keepOrder)) {
                // A file the library cannot take is left out; the others still go in.
                try {
                    // A track that already has an id is not saved again.
                    if (!track.track_id && !track.save(database.get())) continue;
                } catch (const std::exception&) {
                    continue;
                }
                if (track.track_id) ids.push_back(*track.track_id);
            }
        } catch (const std::exception&) {
            // A failure of the import itself drops the whole batch, unlike a single failed save.
            return;
        }
        if (ids.empty()) return;
        // The row is turned into an index on the main thread, against the rows as they stand then.
        Dispatch::runOnMain([weak, ids, row] {
            const auto self = std::static_pointer_cast<TracksLocalListModel>(weak.lock());
            if (self) self->insertDroppedTracks(row, ids);
        });
    });
}

namespace {

// A streaming playlist being read for a drop, page after page on the client's threads.
struct StreamingPlaylistDrop {
    // Weak, so that a long read does not keep a closed list alive; each page checks it before
    // going on.
    std::weak_ptr<ListModel> model;
    std::shared_ptr<StreamingPlaylistClient> client;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::string streamingId;
    // Kept as a table row until the insertion, since the rows may change during the read.
    std::size_t row = 0;
    std::optional<std::vector<Data::TrackSortDescriptor>> sort;
    Data::Playlist playlist;
    std::vector<Data::Track> tracks;
};

void finishStreamingPlaylistDrop(const std::shared_ptr<StreamingPlaylistDrop>& drop, bool ok)
{
    // After a failed page nothing is inserted, not even the tracks already read.
    if (!ok) {
        Dispatch::runOnMain([model = drop->model] {
            const auto self = std::static_pointer_cast<TracksLocalListModel>(model.lock());
            if (self && self->appController)
                self->appController->showInfoLine(Util::localizedString("PlaylistErrorAddingTr"), 4.0);
        });
        return;
    }
    // The playlist record sorts its own tracks the way a streaming list shows them, on the
    // library's collation keys.
    if (drop->sort && drop->database)
        for (Data::Track& track : drop->tracks) track.computeSortKeys(*drop->database);
    Data::Playlist record = drop->playlist;
    record.database = drop->database.get();
    // The tracks are moved out of the drop here, so their sort keys must be computed before this
    // line.
    record.streamingTracks = std::make_shared<const std::vector<Data::Track>>(std::move(drop->tracks));
    std::vector<Data::Track> ordered;
    record.tracks(false, std::nullopt, drop->sort, ordered);
    std::vector<std::int64_t> ids;
    for (Data::Track& track : ordered) {
        try {
            // Saving gives streaming tracks the library ids a playlist entry needs; one that fails
            // is left out.
            if (!track.track_id && !track.save(drop->database.get())) continue;
        } catch (const std::exception&) {
            continue;
        }
        if (track.track_id) ids.push_back(*track.track_id);
    }
    if (ids.empty()) return;
    Dispatch::runOnMain([model = drop->model, ids, row = drop->row] {
        const auto self = std::static_pointer_cast<TracksLocalListModel>(model.lock());
        if (self) self->insertDroppedTracks(row, ids);
    });
}

// Asks for the page after the tracks read so far; the last page (or a failed one) ends it.
void requestStreamingPlaylistDropPage(const std::shared_ptr<StreamingPlaylistDrop>& drop)
{
    // At least 1, so that a client reporting 0 is never asked for an empty page.
    const std::size_t limit = std::max<std::size_t>(drop->client->maxItemCount(), 1);
    // The count of tracks read so far serves as the next offset: 120 tracks in full pages of 50
    // are asked for at 0, 50 and 100.
    drop->client->getPlaylist(
        drop->streamingId, drop->tracks.size(), limit,
        [drop](bool ok, std::shared_ptr<const StreamingPlaylistContent> content) {
            if (drop->model.expired()) return;
            if (!ok || !content) return finishStreamingPlaylistDrop(drop, false);
            // The playlist record is taken from the first page, while no tracks have been
            // gathered.
            if (drop->tracks.empty()) drop->playlist = content->playlist;
            drop->tracks.insert(drop->tracks.end(), content->tracks.begin(), content->tracks.end());
            const auto total = static_cast<std::size_t>(std::max(content->playlist.trackCount, 0));
            // An empty page ends the read even below the announced total, otherwise the same
            // offset would be asked for again without end.
            if (!content->tracks.empty() && drop->tracks.size() < total) return requestStreamingPlaylistDropPage(drop);
            finishStreamingPlaylistDrop(drop, true);
        });
}

}  // namespace

void TracksLocalListModel::insertDroppedTracks(std::size_t row, const std::vector<std::int64_t>& trackIds)
{
    // Editability is checked again in m_insertAtIndex, as the playlist may have changed since the
    // drop began.
    m_insertAtIndex(insertionIndexForRow(row), trackIds, "PlaylistDropPlaylist");
}

void TracksLocalListModel::dropStreamingPlaylist(Streaming::Service service, const std::string& streamingId,
                                                 std::size_t row)
{
    if (!canDropStreamingPlaylist() || streamingId.empty() || !streamingClients) return;
    auto drop = std::make_shared<StreamingPlaylistDrop>();
    drop->client = streamingClients(service);
    // A service the lookup does not know is no other service's.
    if (!drop->client) return;
    drop->model = weak_from_this();
    drop->database = m_database;
    drop->streamingId = streamingId;
    drop->row = row;
    // With the preference off, sort stays empty: no sort keys are computed and no descriptors are
    // passed on.
    if (m_preferences && m_preferences->getStreamingTrackListSort())
        drop->sort = m_preferences->getStreamingTrackListSortDescriptors();
    requestStreamingPlaylistDropPage(drop);
}

}  // namespace Corvelane::Controller
