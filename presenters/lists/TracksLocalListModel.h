// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track table of one local playlist: a plain playlist in its own order (or sorted, when
// manual playlists are shown sorted), a smart playlist, a folder (the tracks of the playlists
// below it) or one of the library's special playlists, above all the whole library. A load
// reads light rows (id, seconds, index text) and the full records follow row by row. The list
// follows the library while it is shown; a plain playlist is edited in place, with undo.
// Main thread; the loads run on the global pool.

#include "library/playlists/Playlist.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/LocalTrackTableListModel.h"
#include "presenters/lists/StreamingPlaylistClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Controller {

class TracksLocalListModel final : public LocalTrackTableListModel {
public:
    static constexpr int kContentKind = 38;

    // Loads playlist `playlistId`: throws "Unable to load playlist" without its row (and
    // without a database). The sort comes from the preferences (the recently-added list
    // sorts by added date only), and the playlists whose rows make up the list are read.
    TracksLocalListModel(AppController* appController, ListModelMode mode, std::int64_t playlistId,
                         std::shared_ptr<Data::LibraryDatabase> database,
                         std::shared_ptr<Data::LibraryPreferences> preferences);
    // The same over a record its caller has just read (`record` holds its row's id).
    TracksLocalListModel(AppController* appController, ListModelMode mode, Data::Playlist record,
                         std::shared_ptr<Data::LibraryDatabase> database,
                         std::shared_ptr<Data::LibraryPreferences> preferences);

    int contentKind() const override { return kContentKind; }
    bool isComplete() const override { return true; }
    // 10 for the whole library, 0 for any other playlist.
    int tableKind() const override;
    // Listens to the library (not for a one-off remote request); the rows show album covers
    // as the preference says.
    void prepare() override;

    // Answers once on the main thread: true once the rows were replaced, false when the
    // playlist cannot be read again (the rows stay).
    void fetchTracks(std::function<void(bool)> done) override;

    // The recently-added list takes the direction of a single criterion only; any other
    // list takes criteria 0 to 32 in order.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    // Whether a plain playlist shows sorted rather than in its own order.
    void setSortOption(bool sortManual) override;
    // Refused while the rows show a plain playlist's own order; the recently-added list takes
    // only its added-date column.
    bool setSortColumn(int column, bool ascending) override;
    // The indicator only while the rows follow the sort.
    std::optional<int> sortColumn() const override;
    std::vector<int> availableColumns() const override { return libraryTrackColumns(); }
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;
    // Kept in the playlist's own row (view type 1), without waking the listeners by itself.
    bool saveFirstVisibleItem(int index) override;
    std::size_t savedFirstVisibleTrack() const override;

    // Writes the shown sort into a plain playlist shown sorted as its own order, undoable as
    // "PlaylistBakeTracksSort"; "PlaylistTracksSortBaked" on the info line once written.
    // Nothing for any other list.
    void bakeSortOrder() override;

    // Editing. A plain playlist is edited in place, each edit undoable; in every other list
    // deleting hands the selected library tracks to the library deletion.
    bool canCut() const override { return !m_selection.empty(); }
    bool canDelete() const override { return !m_selection.empty(); }
    // A plain playlist in its own order loses the selected entries (a header row stands for
    // its group) after the warning, named by position and track so that an entry moved
    // meanwhile is left alone; a plain playlist shown sorted is not edited.
    void deleteSelection(bool isCut) override;
    // A plain playlist takes a tracks document holding a track of this library; only tracks
    // the library holds are added, so a pasteboard of another program never creates rows.
    bool canPaste(const std::string& text) const override;
    // Inserted after the last selected row (at the end without a selection, and at the end
    // of a playlist shown sorted), undoable as "PlaylistPasteTracks"; the new rows are
    // selected.
    void paste(const std::string& text) override;
    // A plain playlist in its own order, while manual playlists are not shown sorted.
    bool canReorderTracks() const override;
    // The dragged rows (in any order, a row given twice counted once) move before the
    // destination row, keeping their order, undoable as "PlaylistReorderTracks"; they stay
    // selected.
    void reorderTracks(const std::vector<std::size_t>& indexes, std::size_t destinationRow) override;
    // Another library playlist dropped on a plain playlist: its tracks in its own order go in
    // at the drop row (the end below the last row), undoable as "PlaylistDropPlaylist".
    bool canDropPlaylist(std::int64_t playlistId) const override;
    void dropPlaylist(std::int64_t playlistId, std::size_t row) override;

    // Files and folders dropped on a plain playlist: the audio files found (folders walked,
    // off the main thread) join the library and go in at the drop row once read, undoable as
    // "PlaylistDropPlaylist"; files that give no library track are left out.
    bool canDropFiles() const override { return m_isEditablePlaylist(); }
    void dropFiles(const std::vector<std::string>& paths, std::size_t row, bool keepOrder) override;
    // Reads dropped paths into file tracks (the paths sorted first unless `keepOrder`); unset:
    // no files are taken. Runs on a pool thread.
    std::function<std::vector<Data::Track>(std::vector<std::string> paths, bool keepOrder)> importFiles;

    // A playlist of a streaming service dropped on a plain playlist: all its tracks, read a
    // page of the client's largest size at a time, in the user's streaming sort when that is
    // on, join the library and go in at the drop row, undoable as "PlaylistDropPlaylist". A
    // playlist that cannot be read (any page) adds nothing and shows "PlaylistErrorAddingTr";
    // a service without a client is refused.
    bool canDropStreamingPlaylist() const { return m_isEditablePlaylist(); }
    void dropStreamingPlaylist(Streaming::Service service, const std::string& streamingId, std::size_t row);
    // The client of a service; unset or none: streaming playlists are not taken.
    StreamingClientLookup streamingClients;

    // The index at which tracks go in before table row `row`: its track's index, or the end.
    std::size_t insertionIndexForRow(std::size_t row) const;
    // Tracks of a drop, in the library now, go in before table row `row`.
    void insertDroppedTracks(std::size_t row, const std::vector<std::int64_t>& trackIds);

    // The decisions of a library change, in the order the change set lists them: a covered
    // playlist's rows, a new track its rule takes (or any new track for the whole library),
    // a change to a listed track, or a playlist moved into or out of the covered ones
    // reloads; any other playlist change rebuilds the more-menu.
    void libraryChanged(const Data::DbChangeSet& changes) override;
    // A trace still on its way when the list is closed reloads nothing.
    void close(bool saveState) override;
    // Whether a change heard, or the covered playlists, are still being read on the database
    // thread: the rows shown stay until the answer tells whether they reload.
    bool tracesAChange() const { return m_tracing > 0; }

    // An empty library list without a watched folder (and without a set-up under way)
    // invites the user to add one; false then. Window only.
    bool checkContentAvailable() override;

    // The playlist's record as the last load read it.
    Data::PlaylistType playlistType() const { return playlist.type; }

    Data::Playlist playlist;
    // The playlist and every playlist below it that is not a folder.
    std::set<std::int64_t> coveredPlaylistIds;
    bool sortManualPlaylists = false;
    // Whether the last load's rows follow sortDescriptors (false: a plain playlist's order).
    bool shownSorted = false;
    // The stored position of each row of a plain playlist in its own order; absent otherwise.
    std::optional<std::vector<std::int64_t>> playlistPositions;

protected:
    void m_rowsRemoved(const std::vector<std::size_t>& removed) override { m_dropRemovedRows(playlistPositions, removed); }
    void m_keepPositionOnLeaving(int index) override { m_storePosition(index, PositionWrite::behind); }

private:
    // What both constructors do once the record is there.
    void m_takeRecord();
    bool m_storePosition(int index, PositionWrite write);
    bool m_isEditablePlaylist() const;
    // The playlist's entries in their own order, read now; none when they cannot be read.
    std::optional<std::vector<std::int64_t>> m_manualTrackIds() const;
    // Records the undo that writes `before` back into the playlist.
    void m_pushContentUndo(const char* nameKey, std::vector<std::int64_t> before) const;
    // `trackIds` go in at track index `index`, undoable as `nameKey`; the rows they take are
    // selected once the list shows them. False when nothing was written.
    bool m_insertAtIndex(std::size_t index, const std::vector<std::int64_t>& trackIds, const char* nameKey);
    // Selects `count` rows from `first` once the next load has published them.
    void m_selectAfterLoad(std::size_t first, std::size_t count);
    // The playlists whose rows make up the list as the database thread last read them: only
    // its tasks touch it once the list is made. `read` once a folder's have been read.
    struct CoveredPlaylists {
        std::set<std::int64_t> ids;
        bool read = false;
        // What a folder's list was made of (Data::Playlist::sourcesText) as its last read
        // of the rows found it; none before the first.
        std::optional<std::string> sources;
    };
    // A folder's covered playlists asked of the database thread, once.
    void m_readFolderCovered();
    // What a change needs the file for, read on the database thread: a folder's playlists
    // again when `inserted` or `touched` (updated or `deleted`) name playlists (or they were never read), the owners
    // of the entry rows, the rules over the tracks offered. The list reloads if any touches
    // its rows, else rebuilds its more-menu when `menu`; the covered ids follow either way.
    void m_trace(std::set<std::int64_t> inserted, std::set<std::int64_t> touched, std::vector<std::int64_t> entryRows,
                 std::vector<std::int64_t> offered, bool menu = false, std::set<std::int64_t> deleted = {});
    bool m_isFolder() const;
    bool m_isLibraryList() const;
    std::shared_ptr<CoveredPlaylists> m_covered = std::make_shared<CoveredPlaylists>();
    bool m_coveredAsked = false;
    bool m_closed = false;
    // Whether a folder is watched, as the last fetch whose rows came empty read it.
    std::optional<bool> m_folderWatched;
    bool m_noFolderPopupShown = false;
    // Reads handed to the database thread whose answer has not come.
    int m_tracing = 0;
    // Rows an edit put in, selected once the next load shows them: (first row, count).
    std::optional<std::pair<std::size_t, std::size_t>> m_pendingSelection;
};

}  // namespace Corvelane::Controller
