// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The album tiles of one local playlist: the whole library, a special or smart playlist, a
// folder or a plain playlist, grouped by the first sort key when asked. The grid follows the
// library while it is shown. Main thread; the album query runs on the global pool on a
// snapshot of the grid's state, and only the main thread writes the model.

#include "controller/app/PlayableSources.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
struct NavItem;
class LibraryDatabase;
class LibraryPreferences;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class UndoStack;
struct KeptAlbumsListing;

// The tracks of one tile, in play order, with their stored positions in a plain playlist.
struct ItemTracks {
    std::vector<Data::Track> tracks;
    std::optional<std::vector<std::int64_t>> positions;
};

class AlbumsLocalListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 10;

    // `playlist` is the grid's playlist as loaded by the caller. The database and the
    // preferences must outlive the model; either may be null (nothing is fetched, the
    // defaults are used).
    AlbumsLocalListModel(AppController* appController, ListModelMode mode, Data::Playlist playlist,
                         std::shared_ptr<Data::LibraryDatabase> database,
                         std::shared_ptr<Data::LibraryPreferences> preferences);
    ~AlbumsLocalListModel() override;

    int contentKind() const override { return kContentKind; }
    // The library's albums grid folds its groups; the headings it folded last time come back.
    std::vector<std::string>* collapsedGroupTitles() override;
    // A library album's tile takes a dropped picture as its cover: the album's files get it,
    // the library keeps it, and one undo step puts the former one back.
    bool canTakeCover(std::size_t index) const override;
    bool setCoverArt(const std::vector<std::uint8_t>& jpeg, std::size_t index) override;
    bool isLocalContent() const override { return true; }
    // 8 for the whole library, 0 for any other playlist.
    int vignetteListKind() const override;
    void close(bool saveState) override;
    bool showsIndexLetters() const override;
    // The letters of a remote client's grid read as another view of it was are the letters
    // that view filed, not filed again.
    void computeIndexLetters() override;
    // Criteria 0 to 11 of the album sort menu; any other number (negative ones too) is
    // skipped. The recently-added grid takes the direction of a single criterion only.
    void setSortCriteria(const std::vector<SortCriterion>& criteria) override;
    void setGroupByFirstKey(bool grouped) override;
    bool canCut() const override { return !selectedIndexes().empty(); }
    bool canDelete() const override { return !selectedIndexes().empty(); }
    // In a plain playlist the selected tiles' entries leave the playlist (after the
    // confirmation, unless switched off), undoable as "DeleteTracks" or "CutTracks"; in any
    // other grid their tracks go to the library deletion. The entries are named by position
    // and track, and checked again when the answer comes: an entry that moved meanwhile is
    // left alone.
    void deleteSelection(bool isCut) override;
    // A plain playlist takes a tracks document (at most kPasteLimit bytes) with at least one
    // track that takes part; those are appended in order, undoable as "PlaylistPasteTracks",
    // and the selection is cleared after. A file or streaming track the library does not hold
    // yet is added to the library first.
    bool canPaste(const std::string& text) const override;
    void paste(const std::string& text) override;
    // Whether a pasted track takes part: a library track this library holds; an audio file
    // that exists; a streaming track with a plain id; a radio or podcast with an address.
    bool pastedTrackTakesPart(const Data::Track& track) const;
    // A plain playlist takes another playlist dropped on it: that playlist's entries in their
    // stored order, appended, undoable as "PlaylistDropPlaylist"; the selection is cleared.
    bool canDropPlaylist(std::int64_t playlistId) const override;
    void dropPlaylist(std::int64_t playlistId, std::size_t) override;
    static constexpr std::size_t kPasteLimit = 64u << 20;
    // The entries (position, track id) still present in the plain playlist `playlistId` are
    // removed; undo restores the entries as they were. False when nothing was removed. With
    // `removed`, it is given how many entries left and the playlist's title.
    struct RemovedEntries {
        std::size_t count = 0;
        std::string playlistTitle;
    };
    static bool removePlaylistEntries(Data::LibraryDatabase* database, UndoStack* undoStack,
                                      std::int64_t playlistId,
                                      const std::vector<std::pair<std::int64_t, std::int64_t>>& entries,
                                      const std::string& undoName, RemovedEntries* removed = nullptr);

    // Listens to the library from now on (not for a one-off remote request), then reloads.
    void startLoading() override;
    // Answers `done` exactly once on the main thread: false when the playlist is gone or the
    // query failed (the tiles stay), true otherwise. `lastFetchChanged` tells whether the
    // tiles differ from the previous fetch. An ungrouped grid of the app opening empty at its
    // top shows its first 120 tiles before the whole read, which then replaces them with the
    // same tiles first.
    void fetchItems(std::function<void(bool)> done) override;
    // The whole grid is fetched at once.
    void fetchNextPage(std::function<void(bool)> done) override { done(true); }
    // The tile's tracks in disc, track, title and location order, answered once before it
    // returns (the read waits on the database thread); none for an index past the tiles or
    // when the read fails.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // The same with the stored positions, for the editing operations.
    void fetchItemTracksWithPositions(std::size_t index, std::function<void(ItemTracks)> answer);
    // With a tile, that tile's tracks play. Without one the whole grid plays: every track of
    // the playlist in the order its track list shows (the list's sort for any playlist but a
    // plain one, which keeps its own order unless manual playlists take the sort), within the
    // filter browser's choices; the tracks load as they are reached. The mirror of another
    // player is left alone (true). False without a play queue or a library.
    bool playFrom(std::size_t index, bool start) override;
    // Opens the tile's album page. Any thread: the tile is read and the page opened on the
    // main queue; an index past the tiles opens nothing.
    void openItem(std::size_t index) override;
    std::size_t savedFirstVisibleItem() const override;
    bool saveFirstVisibleItem(int index) override;

    // A library change reloads the grid, rebuilds its more-menu (playlist titles) or does
    // nothing, by the tables and rows named. What only the database tells (a new playlist's
    // place, a changed entry's playlist, a changed artist's roles) is asked on the database
    // thread, behind what waits there, and the grid follows once it answers: the main thread
    // never waits for it.
    void onDatabaseChanges(const Data::DbChangeSet& changes);
    // True while a change waits for the database's answer about what it touched.
    bool decidesAChange() const { return m_changeLookups > 0; }

    // The tile's album page as the navigation opens it.
    Data::NavItem navItemFor(const VignetteItem& tile) const;
    // The rule selecting a tile's tracks: its album, and, in a grouped grid, the tile's group.
    Data::Predicate itemTracksPredicate(const VignetteItem& tile) const;

    Data::Playlist playlist;
    std::vector<Data::TrackSortDescriptor> sortKeys;
    bool groupByFirstKey = false;
    std::int32_t subtitleType = 0;
    std::vector<std::string> collapsedGroupKeys;
    // The playlists whose entries the grid shows.
    std::set<std::int64_t> watchedPlaylistIds;
    bool fetchedOnce = false;
    bool lastFetchChanged = false;
    // Locations and services whose tracks are playable, asked again before every fetch.
    std::function<PlayableSources()> playableSources;
    std::function<void(const Data::NavItem&)> navigate = [](const Data::NavItem&) {};
    std::function<void(const std::vector<std::string>&)> infoLinesCallback = [](const std::vector<std::string>&) {};

private:
    // The grid's first tile on show, written and waited for, or behind the page opened next
    // when the page is left (Playlist::keepPlace).
    bool m_storeFirstVisibleItem(int index, bool behind);

    void m_applyReloadRule();
    bool m_isPlainPlaylist() const;
    // Appends `trackIds` to the grid's playlist and records the undo under `undoName`.
    bool m_appendEntries(const std::vector<std::int64_t>& trackIds, const char* undoName);
    bool m_tracksChangeMatters() const;
    int m_changeLookups = 0;
    PlayableSources m_playable() const;

    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::optional<std::uint64_t> m_changeListener;
    std::uint64_t m_albumsFetchGeneration = 0;
    // The kept read the tiles came from; null for a read of the window's own.
    std::shared_ptr<const KeptAlbumsListing> m_keptListing;
};

}  // namespace Corvelane::Controller
