// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TracksPlayQueueListModel.h"

#include "controller/actions/TrackActions.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/queue/LocalPlayQueue.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksDocument.h"
#include "remote/events/EventJson.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace Corvelane::Controller {

// Shows the local queue as a table and turns table edits into queue calls. Rows are stored in
// track order while the table counts in play order, so display rows pass through trackForRow
// before they index the rows, and rowForTrack goes the other way. A fetch copies the queue's
// records under its lock and then derives the counts and info lines. Edits first ask m_localQueue
// for a queue they may change, work out track indices, and make one call on the queue; inserts and
// reorders then select the affected rows in a task on the main thread.
TracksPlayQueueListModel::TracksPlayQueueListModel(AppController* appController, ListModelMode mode,
                                                   Data::LibraryDatabase* database, std::shared_ptr<PlayQueue> queue,
                                                   PlayRequest playRequest)
    : TracksListModel(appController, mode, database), m_queue(std::move(queue)), m_playRequest(std::move(playRequest))
{
}

TracksPlayQueueListModel::~TracksPlayQueueListModel()
{
    // Does nothing after close, which has already emptied the listener id.
    if (m_changeListener && database) database->removeChangeListener(*m_changeListener);
}

LocalPlayQueue* TracksPlayQueueListModel::m_localQueue() const
{
    // The mirror of an external player is turned away before the cast. The pointer returned is not
    // owning; m_queue keeps the object alive.
    if (!m_queue || m_queue->isITunesQueue()) return nullptr;
    return dynamic_cast<LocalPlayQueue*>(m_queue.get());
}

void TracksPlayQueueListModel::close(bool saveLayout)
{
    if (m_changeListener && database) database->removeChangeListener(*m_changeListener);
    // Emptying the id keeps the destructor from removing the listener twice and lets a later
    // prepare register again.
    m_changeListener.reset();
    TracksListModel::close(saveLayout);
}

void TracksPlayQueueListModel::prepare()
{
    // A held listener id means an earlier prepare has registered, so a second call adds no
    // duplicate. Lists made for a remote request do not follow the library.
    if (mode == ListModelMode::RemoteRequest || m_changeListener || !database) return;
    // The callback holds the model weakly, so the registration does not keep it alive.
    // weak_from_this needs a shared owner, which does not exist yet in the constructor.
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_changeListener = database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = weak.lock()) static_cast<TracksPlayQueueListModel&>(*self).libraryChanged(changes);
    });
}

void TracksPlayQueueListModel::buildMoreMenu()
{
    // The chain is tested link by link, and the return comes before the base class builds its own
    // part, so without a panel no entries are added.
    if (!appController || !appController->services || !appController->services->playlistsPanel) return;
    TracksListModel::buildMoreMenu();
    applyMoreMenu();
}

bool TracksPlayQueueListModel::addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& selected)
{
    if (!m_localQueue() || !database) return false;
    std::vector<Data::Track> tracks;
    for (std::size_t row : selected) {
        // The selection counts display rows. If shuffle plays track 3 first, row 0 adds rows[3]; a
        // row with no track behind it is skipped.
        const auto index = trackForRow(row);
        if (index && *index < rows.size()) tracks.push_back(*rows[*index]);
    }
    // With an app controller the edit goes on its undo stack; without one the queue's own stack
    // takes it.
    UndoStack* undo = appController ? appController->undoStack.get() : m_localQueue()->undoStack();
    try {
        const auto title = appendToLibraryPlaylist(database, undo, playlistId, tracks, "AddTracksToPlaylistUndo");
        // Said on the info line a reader hears, as from any other table.
        if (title && appController)
            appController->showInfoLine(Playlists::PlaylistsPanelPresenter::addedTracksText(
                                            "PlaylistAdded1Track", "PlaylistAddedTracks", tracks.size(), *title),
                                        4.0);
        // No title means nothing was appended, so the caller gets false and no info line was
        // shown.
        return title.has_value();
    } catch (const std::exception&) {
        // A track that cannot be stored leaves the playlist as it was.
        return false;
    }
}

void TracksPlayQueueListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    auto isTracks = [](const std::string& table) {
        std::string lower = table;
        // Table names are compared without regard to case. The unsigned char parameter matters
        // because tolower is undefined for negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower == "tracks";
    };
    for (const auto* list : {&changes.deleted, &changes.updated}) {
        for (const auto& change : *list) {
            if (!isTracks(change.table)) continue;
            for (const auto& row : rows) {
                // Tracks without a library id cannot match. One match is enough, since the reload
                // covers the whole list, and returning at once also keeps the loops from going on
                // over rows the reload may replace.
                if (row->track_id && *row->track_id == change.rowid) {
                    reload(false);
                    return;
                }
            }
        }
    }
}

void TracksPlayQueueListModel::fetchTracks(std::function<void(bool)> done)
{
    LocalPlayQueue* queue = m_localQueue();
    // Having no local queue is a valid empty list, not a failure: everything is zeroed and done
    // still receives true.
    if (!queue) {
        rows.clear();
        totalCount = requestedCount = 0;
        totalDuration = 0.0;
        remainingTrackCount = 0;
        remainingDuration = 0.0;
    } else {
        // Held until the counts are done, so rows and remaining figures describe the same state of
        // the queue. refreshCounts takes the lock again on this thread, so the lock has to be
        // re-entrant.
        LocalPlayQueue::Lock lock(*queue);
        auto snapshot = queue->tracksSnapshot();
        rows.clear();
        rows.reserve(snapshot->size());
        // Rows keep the snapshot's track order even under shuffle; only the translation to display
        // rows differs.
        for (const auto& entry : *snapshot) rows.push_back(entry.record());
        totalCount = requestedCount = rows.size();
        refreshCounts();
    }
    updateInfoLine();
    done(true);
}

void TracksPlayQueueListModel::m_rowsRemoved(const std::vector<std::size_t>&)
{
    LocalPlayQueue* queue = m_localQueue();
    if (!queue) return;
    std::vector<Data::Track> tracks;
    tracks.reserve(rows.size());
    for (const auto& row : rows)
        if (row) tracks.push_back(*row);
    // A start index past the tracks: nothing starts.
    const std::size_t noStart = tracks.size();
    // The start index was read while the vector was still full. Calling size() among these
    // arguments could read it after the move.
    queue->setTracks(std::move(tracks), noStart, false, std::nullopt);
    refreshCounts();
    updateInfoLine();
}

void TracksPlayQueueListModel::refreshCounts()
{
    requestedCount = totalCount;
    LocalPlayQueue* queue = m_localQueue();
    if (!queue) {
        totalCount = 0;
        totalDuration = 0.0;
        remainingTrackCount = 0;
        remainingDuration = 0.0;
        return;
    }
    LocalPlayQueue::Lock lock(*queue);
    totalDuration = 0.0;
    for (const auto& row : rows) totalDuration += row->totalTime;
    // The playing track itself does not count as remaining. With 10 tracks and the one at position
    // 3 playing, after is 4 and 6 remain; with nothing playing at position 0, all 10 remain. The
    // comparison below keeps the unsigned subtraction from wrapping when after passes the end.
    const std::size_t after = queue->playOrderPosition(queue->playingIndex) + (queue->playingTrack() ? 1 : 0);
    const std::size_t n = queue->count();
    remainingTrackCount = after < n ? n - after : 0;
    remainingDuration = queue->remainingDuration();
}

void TracksPlayQueueListModel::updateInfoLine()
{
    std::vector<std::string> lines;
    lines.push_back(Util::infoLineTracks(static_cast<std::int64_t>(totalCount)) + " - "
                    + Util::formatDuration(static_cast<std::int64_t>(totalDuration)));
    // The second line appears only while something remains. One track has its own text without a
    // number; the plural text is filled in and limited to 127.
    if (remainingTrackCount > 0) {
        std::string count = remainingTrackCount == 1
            ? Util::localizedString("InfoLineOneRemainingTrack")
            : Remote::cutUtf8(Util::fillPlaceholders(Util::localizedString("InfoLineMultipleRemainingTracks"),
                                                     {std::to_string(remainingTrackCount)}),
                              127);
        lines.push_back(count + " - " + Util::formatDuration(static_cast<std::int64_t>(remainingDuration)));
    }
    infoLinesCallback(lines);
    // The summary gets the first line alone, so what remains is not part of it.
    if (!lines.empty()) onSummaryChanged(lines.front());
}

void TracksPlayQueueListModel::updatePlayingItem(std::optional<bool> favorite)
{
    LocalPlayQueue* queue = m_localQueue();
    // Two numberings meet here: position is the display row, playingIndex the track. If track 7
    // plays at shuffled position 2, rows[7] takes the favorite change and playingRow becomes 2.
    const std::size_t position = queue ? queue->playOrderPosition(queue->playingIndex) : 0;
    const bool playing = queue && queue->playingTrack().has_value();
    // The rows can lag behind the queue, so a position past them is treated as nothing playing.
    if (playing && position < rows.size()) {
        const std::size_t index = queue->playingIndex;
        if (favorite && index < rows.size()) {
            // Rows are shared and const, so a changed copy replaces the entry and other holders
            // keep the old record. No favorite value leaves the date alone, true stamps the
            // current time and false clears it.
            Data::Track changed = *rows[index];
            if (*favorite) changed.favoritedDate = double(Data::TrackSourceInfo::currentUnixSeconds());
            else changed.favoritedDate.reset();
            rows[index] = std::make_shared<const Data::Track>(std::move(changed));
        }
        playingRow = position;
        playingItemIndex = position;
    } else {
        playingRow.reset();
        playingItemIndex.reset();
    }
    // Runs with an empty playingRow too, so the table also learns that nothing plays. Only the app
    // mode has its table refreshed.
    if (mode == ListModelMode::App && view && view->table) view->table->refreshRowStates(playingRow);
    refreshCounts();
    updateInfoLine();
}

std::optional<std::size_t> TracksPlayQueueListModel::rowForTrack(std::size_t trackIndex) const
{
    if (!m_queue) return std::nullopt;
    std::size_t row = m_queue->playOrderPosition(trackIndex);
    // The bound is the list's own rows, not the queue's count, so a position this list has not
    // fetched yet gives no row.
    if (row < rows.size()) return row;
    return std::nullopt;
}

std::optional<std::size_t> TracksPlayQueueListModel::trackForRow(std::size_t row) const
{
    if (!m_queue) return std::nullopt;
    std::size_t index = m_queue->trackIndexAtPosition(row);
    // As in rowForTrack, the bound is the fetched rows, so callers may index rows with any value
    // returned here.
    if (index < rows.size()) return index;
    return std::nullopt;
}

void TracksPlayQueueListModel::deleteSelection(bool isCut)
{
    LocalPlayQueue* queue = m_localQueue();
    if (!queue || m_selection.empty()) return;
    const std::size_t n = queue->count();
    std::vector<std::size_t> indices;
    // All rows are translated before anything is removed, since a removal would shift the
    // positions still to be looked up.
    for (std::size_t row : m_selection) {
        std::size_t index = queue->shuffle ? queue->trackIndexAtPosition(row) : row;
        // A row beyond the queue while shuffled cancels the whole delete.
        if (queue->shuffle && index >= n) return;
        indices.push_back(index);
    }
    // Shuffled rows can map out of order: rows 0, 1 and 2 may give 5, 1 and 3, which the queue
    // receives as 1, 3, 5.
    std::sort(indices.begin(), indices.end());
    queue->removeTracks(indices, Util::localizedString(isCut ? "PlayQueueCutTracks" : "PlayQueueDeleteTracks"));
    // The old row numbers would now point at other tracks, so the selection is emptied.
    setSelectedIndexes({});
    // How many went, on the info line a reader hears: the row the keyboard goes to next tells
    // only its own title. A cut says so, as its paste will say where they went.
    if (appController)
        appController->showInfoLine(isCut ? countedTracksText("PlayQueueCutOut1Track", "PlayQueueCutOutTracks", indices.size())
                                          : countedTracksText("PlayQueueDeleted1Track", "PlayQueueDeletedTracks", indices.size()),
                                    4.0);
}

bool TracksPlayQueueListModel::canPaste(const std::string& text) const
{
    if (!m_localQueue()) return false;
    // Text that yields no count and a document with zero items both refuse the paste.
    auto items = tracksDocumentItemCount(text);
    return items && *items > 0;
}

void TracksPlayQueueListModel::paste(const std::string& text)
{
    if (!m_localQueue()) return;
    auto tracks = readTracksDocument(text, database);
    if (!tracks || tracks->empty()) return;
    std::size_t index = rows.size();
    // The paste goes before the track shown just after the last selected row: a selection ending
    // at row 4 uses the track at row 5. With no selection, or none after it, the tracks go to the
    // end.
    if (!m_selection.empty()) index = trackForRow(m_selection.back() + 1).value_or(rows.size());
    // Counted before the move, as the info line needs the number afterwards.
    const std::size_t count = tracks->size();
    m_insert(std::move(*tracks), index, "PlayQueuePaste");
    // Heard as a cut's is: a cut and a paste are how the keys reorder the queue.
    if (appController)
        appController->showInfoLine(countedTracksText("PlayQueuePasted1Track", "PlayQueuePastedTracks", count), 4.0);
}

void TracksPlayQueueListModel::m_insert(std::vector<Data::Track> tracks, std::size_t index, const char* undoKey)
{
    LocalPlayQueue* queue = m_localQueue();
    if (!queue || tracks.empty()) return;
    // Shared by paste and both drops; an empty list ends above without a queue call. The count is
    // taken before the tracks are moved away and later sizes the selection.
    const std::size_t count = tracks.size();
    queue->insertTracksAt(std::move(tracks), index, Util::localizedString(undoKey), false);
    m_selectLater(index, count);
}

void TracksPlayQueueListModel::m_selectLater(std::size_t first, std::size_t count)
{
    // The model may be gone when the task runs, so it is held weakly.
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak, first, count] {
        auto self = weak.lock();
        if (!self) return;
        std::vector<std::size_t> selection;
        // Selects one unbroken run: first 5 and count 3 give rows 5, 6 and 7.
        for (std::size_t i = 0; i < count; ++i) selection.push_back(first + i);
        self->setSelectedIndexes(selection);
        // The table shows the rows chosen, or the list's next edit would act on rows it does not show.
        if (self->view && self->view->table) self->view->table->selectRows(selection);
    });
}

void TracksPlayQueueListModel::reorderTracks(const std::vector<std::size_t>& draggedRows, std::size_t dropRow)
{
    LocalPlayQueue* queue = m_localQueue();
    if (!queue || draggedRows.empty()) return;
    std::size_t target = dropRow;
    std::vector<Data::Track> copy;
    {
        LocalPlayQueue::Lock lock(*queue);
        auto snapshot = queue->tracksSnapshot();
        copy.reserve(snapshot->size());
        // The records are copied, not shared, because the loop below moves them out and the queue
        // must stay intact until setTracks.
        for (const auto& entry : *snapshot) copy.push_back(*entry.record());
    }
    std::vector<Data::Track> moved;
    // Goes from the last dragged row to the first, so in plain order with ascending rows an erase
    // does not shift those still to come. Dragging rows 1 and 2 of A B C D E to row 4 takes C,
    // then B, and lowers the target from 4 to 2; inserting there gives A D B C E.
    for (auto row = draggedRows.rbegin(); row != draggedRows.rend(); ++row) {
        std::size_t index = queue->trackIndexAtPosition(*row);
        // A row with no track left in the copy is skipped and does not count as moved.
        if (index >= copy.size()) continue;
        moved.push_back(std::move(copy[index]));
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(index));
        if (*row < target) --target;
    }
    std::size_t at = target < copy.size() ? trackForRow(target).value_or(copy.size()) : copy.size();
    // trackForRow still answers for the unreduced list, so its index can exceed the shortened copy
    // and is limited to its end.
    at = std::min(at, copy.size());
    const std::size_t count = moved.size();
    // The tracks were collected back to front, so reverse iterators restore the order they were
    // dragged in.
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(moved.rbegin()),
                std::make_move_iterator(moved.rend()));
    queue->setTracks(std::move(copy), 0, false, Util::localizedString("PlayQueueReorder"), false, true);
    m_selectLater(at, count);
}

void TracksPlayQueueListModel::dropPlaylist(std::int64_t playlistId, std::size_t dropRow)
{
    LocalPlayQueue* queue = m_localQueue();
    if (!queue) return;
    std::vector<Data::Track> tracks;
    try {
        Data::Playlist playlist(database, playlistId);
        // A playlist that cannot deliver its tracks changes nothing, just like one whose opening
        // throws.
        if (!playlist.tracks(true, tracks)) return;
    } catch (const std::exception&) {
        return;  // a playlist that is gone is simply not dropped
    }
    // A drop below the last row has no track index and appends: on row 12 of a 12-track queue the
    // index is 12.
    m_insert(std::move(tracks), trackForRow(dropRow).value_or(queue->count()), "PlayQueueDropPlaylist");
}

void TracksPlayQueueListModel::dropFiles(const std::vector<std::string>& paths, std::size_t dropRow, bool keepOrder)
{
    LocalPlayQueue* queue = m_localQueue();
    // The importer is a replaceable hook and is tested before it is called. If it yields no
    // tracks, m_insert ends without an edit.
    if (!queue || paths.empty() || !queue->fileImporter) return;
    auto tracks = queue->fileImporter(paths, keepOrder);
    m_insert(std::move(tracks), trackForRow(dropRow).value_or(queue->count()), "PlayQueueDropFile");
}

bool TracksPlayQueueListModel::playFrom(std::size_t row, bool playItem)
{
    if (!playItem || row >= rows.size()) return false;
    // The row is a play-order position, while the title lookup and the play request both need the
    // track index.
    auto index = trackForRow(row);
    if (!index) return false;
    std::string message = Remote::cutUtf8(
        Util::fillPlaceholders(Util::localizedString("TransportMsgLoadingTrack"), {rows[*index]->title}), 255);
    // The result says that the row could be played, so it is true even when no request handler is
    // set.
    if (m_playRequest) m_playRequest(*index, true, message);
    return true;
}

}  // namespace Corvelane::Controller

namespace Corvelane::Controller {

std::vector<int> TracksPlayQueueListModel::availableColumns() const
{
    return libraryTrackColumns();
}

std::vector<int> TracksPlayQueueListModel::defaultColumns() const
{
    return {15, 0, 2, 5, 3, 14, 26, 25, 39};
}

std::string TracksPlayQueueListModel::readColumnsPreference() const
{
    // Without app preferences the answer is an empty layout, and the matching write is dropped
    // silently. Both use the same key, so the two must change together.
    if (!appController || !appController->preferences) return {};
    return appController->preferences->getValue(kLocalTrackListColumnsPreference);
}

void TracksPlayQueueListModel::writeColumnsPreference(const std::string& layout)
{
    if (appController && appController->preferences) appController->preferences->setValue(kLocalTrackListColumnsPreference, layout);
}

}  // namespace Corvelane::Controller
