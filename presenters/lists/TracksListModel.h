// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track-table family: rows of tracks, a selection, the tracks document of the selection
// and the remote page of rows. Rows are shared records (or light rows of a library table), so
// a list of a long queue costs pointers, not copies. Main thread, like the root.

#include "controller/app/PlayableSources.h"
#include "controller/lists/ListModel.h"
#include "foundation/records/JsonTypes.h"
#include "library/images/ImageDataCallback.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TrackRow.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Data {
class Album;
struct DbChangeSet;
struct NavItem;
class LibraryDatabase;
class Track;
}  // namespace Corvelane::Data

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Controller {

class ListViewFactory;
class PlayQueue;
class TrackCoverCache;

// What a library change means for a table of library tracks: a new track, or a change to a
// listed one, reloads (`reload`); a playlist change only rebuilds the more-menu (`playlists`).
// Main thread.
struct TrackTableChange {
    bool reload = false;
    bool playlists = false;
};

// One row of a grouped track table: a grouping header (kind 0), a disc header (kind 1) or a
// track (kind 2, `trackIndex` into the list's tracks).
struct TrackListRow {
    std::string title;
    int kind = 2;
    std::size_t trackIndex = 0;
};

class TracksListModel;

// What an action on `count` tracks says it did: the text of `oneKey` for one track, else that of
// `manyKey` with the count in it.
std::string countedTracksText(const char* oneKey, const char* manyKey, std::size_t count);

// Streaming tracks added to (or removed from) the user's favourites at their service, one
// request after the other.
struct StreamingFavoriteJob {
    std::weak_ptr<ListModel> model;
    Streaming::Service service = Streaming::Service::Qobuz;
    bool add = true;
    std::vector<std::string> streamingIds;
    std::shared_ptr<Streaming::StreamingServiceClient> client;
    std::size_t clickedRow = 0;
    // Waits up to the milliseconds given for one answer; false when none came.
    std::function<bool(xplatform::Semaphore&, std::int32_t)> waitForAnswer;
};

class TracksListModel : public ListModel {
public:
    using Row = TrackRow;
    static constexpr int kGroupingRow = 0;
    static constexpr int kDiscRow = 1;
    static constexpr int kTrackRow = 2;
    // The most rows one page carries, whatever a remote client asks for.
    static constexpr std::size_t kPageLimitCap = 1000;

    TracksListModel(AppController* appController, ListModelMode mode, Data::LibraryDatabase* database);

    ~TracksListModel() override;

    bool isEmpty() const override { return rows.empty(); }
    void setItemSize(bool, double) override {}
    void reloadView(std::size_t row, bool singleRow) override;
    // With saveState in the window, the column layout is stored first.
    void close(bool saveState) override;
    // The first row inside the table's visible rectangle; 0 without a table or when none shows.
    std::size_t firstVisibleItem() const override;
    // In the window: the table from the view factory (none without one).
    void createView() override;
    void destroyView() override;
    // Ignored while a reload runs; fetchTracks fills the rows and the reload ends on its answer.
    // In the window, without restoreScroll, the selected tracks stay selected wherever the
    // reload puts them.
    void reload(bool restoreScroll) override;
    // In the window, when the last held track shows and every track asked for has arrived
    // while the source has more: the next page. Never beside a running fetch.
    void loadMoreIfNeeded(bool) override;
    // Letters of the rows' index texts, once more than 50 tracks are all held and the list
    // files them under letters.
    void computeIndexLetters() override;
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    // Moves over header rows: only rows with a track are selected, and only one selected row
    // moves.
    bool canSelectPrevious() const override;
    bool canSelectNext() const override;
    void selectNext() override;
    // The metadata panel follows the selection: the selected rows' tracks, stepped through in
    // this list's section of the shown page; with nothing selected, what the page shows there.
    void selectionDidChange() override;
    // A selection chosen while a reload reads the rows is of the rows still shown: it is the
    // one that reload keeps, by its tracks, once the new rows come.
    void setSelectedIndexes(const std::vector<std::size_t>& indexes) override;
    void selectPrevious() override;
    // The play queue opens at its playing row; any other list at the row it was left at, when
    // that row is still there.
    void restoreScrollPosition() override;
    bool canCopy() const override { return !m_selection.empty(); }
    // The document of the selected rows, in display order.
    std::string copy() override;
    // Beside a playlists panel: "MoreMenuPlayNext" and "MoreMenuAddToPlayQueue" (not in the
    // play queue's own table), then "MoreMenuAddToPlaylist" when the library holds a plain
    // playlist or, in a list of one service, the panel lists a playlist of the user's at that
    // service (under the service's name, the panel's selected playlist left out); each acts
    // on the selection it finds when chosen. Without an application controller or a panel
    // the menu stays as it is.
    void buildMoreMenu() override;
    // Whether the rows are offered Play Next and Add to Play Queue: in every list but the play
    // queue's own, whose rows play from where they are.
    bool offersQueueEntries() const { return contentKind() != kPlayQueueContentKind; }
    // The playing row is the first row showing the track the player's own queue plays; none
    // while another player's queue plays or nothing plays. A given favourite state goes into
    // that track's record first. In the window the table redraws its row states.
    void updatePlayingItem(std::optional<bool> favorite) override;
    // The rows' tracks after the playing one, or at the end of the queue; no rows means
    // every track, rows beyond the tracks are skipped. Refused without a queue of our own
    // (none, or one that mirrors another player).
    bool playNext(const std::vector<std::size_t>& rows) override;
    bool addToPlayQueue(const std::vector<std::size_t>& rows) override;
    // The queue's content becomes every track, starting at the row's (forced first under
    // shuffle) when startAtRow; a header row plays the tracks under it. Refused, with the
    // queue untouched, when that leaves no track.
    bool playFrom(std::size_t row, bool startAtRow) override;
    // The rows' tracks at the end of a library playlist as one undoable edit; refused
    // without a library, for no track, or when the playlist does not take them.
    bool addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& rows) override;
    // The rows' tracks of `service` (no rows: every track) added to the user's playlist
    // `playlistId` at that service by the playlists panel, which asks about tracks the
    // playlist holds already. Refused without such a track, without the panel, or when the
    // panel sends nothing.
    virtual bool addToStreamingPlaylist(Streaming::Service service, const std::string& playlistId,
                                        const std::vector<std::size_t>& rows);

    // The buttons and stars of a table row (its play button is playOrPause).
    // The row's tracks become favourites, or stop being ones when the first already is: at
    // their service for streaming tracks (a job, see startStreamingFavoriteJob), in the
    // library for the others, whose rows are drawn again. False when nothing was asked.
    bool switchFavoriteAtRow(std::size_t row);
    // Whether the row's stars can be changed: a loaded track of the library or a file played
    // from outside it.
    bool canRateRow(std::size_t row) const;
    // The row's track takes `stars` (0 to 5; 0 clears the rating): its file first, then its
    // library row, one undo entry; the row shows the new stars. False, with the row drawn
    // again as it was, when the file cannot take it; false and nothing done for the rating the
    // track has already.
    bool setRatingAtRow(std::size_t row, int stars);
    // The link a cell of the row shows: its library album in the Album column, its first
    // library artist in the Artist column, as the page links write them ("albumid://library/7");
    // empty for any other cell.
    std::string linkOfCell(std::size_t row, int column) const;
    // Opens the page of that link through `navigate` (the navigation history when unset), an
    // album as a child of the page shown. False when the cell links nowhere.
    bool openLinkOfCell(std::size_t row, int column);
    std::function<void(const Data::NavItem&)> navigate;

    // Ends the more-menu with the table's edit entries after a separator: Cut, Copy, Paste,
    // Delete, each enabled by the list's own rule (Paste also needs a tracks document on the
    // general pasteboard) and running the list's own edit. Main thread.
    void applyMoreMenu();
    // Those four entries alone, in that order: the table runs them for the Edit menu's Cut,
    // Copy, Paste and Remove.
    std::vector<MenuItem> editEntries();

    // Family operations.
    virtual void fetchTracks(std::function<void(bool)> done) = 0;
    virtual void fetchMoreTracks(std::function<void(bool)>) {}
    // Display rows and row indices are the same unless a list shows its rows in another order
    // or under header rows (tableRows).
    virtual std::optional<std::size_t> rowForTrack(std::size_t trackIndex) const;
    virtual std::optional<std::size_t> trackForRow(std::size_t row) const;
    // The records of the tracks not loaded yet (light rows, library references) near the
    // tracks `first` up to `last`, from kFetchMarginBefore tracks before to kFetchMarginAfter
    // after, replace them before they are shown or written: read on the database thread while
    // the caller waits. A track whose record is gone leaves the list (and its counts); a loaded
    // one says again whether it can be played now. Loaded library records there that lack the
    // names a row shows (album, album artists, artists, composer) are replaced by copies that
    // carry them, read in the same way. Main thread.
    void fetchTracksAround(std::size_t first, std::size_t last);
    // Whether fetchTracksAround has something to read for this row before it is shown.
    static bool rowNeedsFetch(const Row& row);
    // Whether the row's record is not the one it shows once read: a light row, or a
    // playlist's reference to a library track.
    static bool rowAwaitsRecord(const Row& row);
    // The records fetchTracksAround reads for the unloaded rows `from` up to `to` of `rows`,
    // with the names a row shows; `wanted` gets those rows' indexes, `records` what was read in
    // their order (a record that is gone is left out). Playability from `sources` when given.
    // False when the read failed. Database thread.
    static bool readRecordsOf(const std::vector<Row>& rows, std::size_t from, std::size_t to,
                              Data::LibraryDatabase* database, const std::optional<PlayableSources>& sources,
                              std::vector<std::size_t>& wanted, std::vector<Data::Track>& records);
    static constexpr std::size_t kFetchMarginBefore = 33;
    static constexpr std::size_t kFetchMarginAfter = 66;
    // Records read for light rows more than this many tracks before or after the ones asked
    // for go back to their light rows as fetchTracksAround reads others: a list scrolled
    // through keeps what it shows and what a scroll needs next, not a record a track.
    static constexpr std::size_t kRecordsKeptAround = 400;
    // The track indexes that table rows stand for, in the order met: a track row its track
    // (once), a grouping row the tracks under it, a disc row none.
    std::vector<std::size_t> itemIndexesForRows(const std::vector<std::size_t>& tableRowIndexes) const;
    // The header rows of an album: a disc header wherever the disc changes (when the first
    // and last tracks are on different discs), a grouping header wherever the grouping changes
    // (naming the composer when the tracks have several). Rebuilds tableRows from rows.
    void buildGroupRows();
    // The number of table rows: header rows included.
    std::size_t tableRowCount() const { return tableRows.empty() ? rows.size() : tableRows.size(); }
    // The column list of the table menu: the stored layout's columns the list offers, or its
    // defaults when none of them shows, then the other columns hidden (window only).
    void buildColumnsMenu();
    // Stores the layout of `columns` through writeColumnsPreference.
    void saveColumnsLayout();
    // The kind of track list (album tracks 8, iTunes playlist 0, the trash 11): the table
    // shows a leading column for every kind but kTrackListTypeWithoutLeadingColumn.
    virtual int tableKind() const { return 0; }
    virtual bool canReorderTracks() const { return false; }
    virtual void reorderTracks(const std::vector<std::size_t>&, std::size_t) {}
    virtual bool canDropPlaylist(std::int64_t) const { return false; }
    virtual void dropPlaylist(std::int64_t, std::size_t) {}
    virtual bool canDropFiles() const { return false; }
    virtual void dropFiles(const std::vector<std::string>&, std::size_t, bool) {}
    // A click on a column header of the table: true when the list sorts by that column (it
    // then shows the indicator), false to drop the indicator the table drew.
    virtual bool setSortColumn(int, bool) { return false; }
    // The column that shows the sort indicator; none for a sort no column stands for.
    virtual std::optional<int> sortColumn() const { return std::nullopt; }
    // The direction the sort indicator shows.
    virtual bool sortAscending() const { return true; }
    virtual std::string indexTextOfTrack(const Data::Track&) const { return {}; }
    // The index text of a row: its track's, unless a list reads it from a light row; held in
    // `scratch` when the list has no text of its own to lend, valid until the next call.
    virtual std::string_view indexTextOfRow(const Row& row, std::string& scratch) const
    {
        scratch = indexTextOfTrack(*row);
        return scratch;
    }
    virtual std::size_t savedFirstVisibleTrack() const { return 0; }
    // The "totalItems" of a page: the rows held (header rows included), unless a list pages
    // through a longer one.
    virtual std::size_t pageTotalItems() const { return tableRowCount(); }
    // Column identifiers offered in the column menu and shown by default, in order, and the
    // stored layout text.
    virtual std::vector<int> availableColumns() const { return {}; }
    // The columns the library track lists offer, in menu order.
    static std::vector<int> libraryTrackColumns();
    // The columns a streaming service's track lists offer, in menu order, and show by
    // default: TIDAL has no composer, sample rate or bit depth to show.
    static std::vector<int> streamingTrackColumns(std::optional<Streaming::Service> service);
    static std::vector<int> streamingTrackDefaultColumns(std::optional<Streaming::Service> service);
    virtual std::vector<int> defaultColumns() const { return {}; }
    virtual std::string readColumnsPreference() const { return {}; }
    virtual void writeColumnsPreference(const std::string&) {}

    // The cover of the track's album in its row: from the list's cache, or fetched once per
    // album however many rows wait for it. False when the row shows no cover. Main thread.
    bool loadCoverImage(std::size_t trackIndex);
    // Keeps a fetched cover (an empty one for a cover that cannot be had, asked again by the
    // first row shown after its back-off, or at once once the library's pictures changed) and
    // hands it to the rows still showing a track of that album. Any thread.
    void storeCoverImage(const std::string& key, Data::ImageBytes image);
    // Covers are asked this many pixels square: 35 points at the screen's scale, at least 400.
    std::uint32_t coverPixels() const;
    const TrackCoverCache& coverCache() const { return *m_coverCache; }
    TrackCoverCache& coverCache() { return *m_coverCache; }

    // Whether every track the row stands for is a favourite: a streaming track in its
    // service's favourite ids, any other by its own flag. A row without tracks is not.
    bool isFavoriteAtRow(std::size_t row) const;
    // Whether the row stands for tracks that can all be favourites (no radio, no podcast).
    bool canFavoriteAtRow(std::size_t row) const;
    // Each id in turn, waiting at most 20 s for its answer: a refusal shows
    // "ErrorSettingTrackFavorite" on the info line; once any succeeded the rows and the remote
    // views follow. Blocks: runs on a worker (startStreamingFavoriteJob puts it there).
    static void runStreamingFavoriteJob(StreamingFavoriteJob job);
    void startStreamingFavoriteJob(Streaming::Service service, bool add, std::vector<std::string> streamingIds,
                                   std::size_t clickedRow);
    // Main thread, once a job changed something.
    void finishStreamingFavoriteJob(Streaming::Service service, bool add, const std::vector<std::string>& streamingIds,
                                    std::size_t clickedRow);
    static constexpr std::int32_t kFavoriteAnswerWaitMs = 20000;

    static TrackTableChange trackTableChange(const Data::DbChangeSet& changes, const std::vector<Row>& rows);

    Data::LibraryDatabase* const database;
    std::shared_ptr<ListViewFactory> viewFactory;
    // From this many rows on, a list's rows are released on a worker when it goes.
    static constexpr std::size_t kRowsLetGoOnAWorker = 10000;
    std::vector<Row> rows;
    // The table rows of a grouped list; empty: row i is track i.
    std::vector<TrackListRow> tableRows;
    std::vector<TrackListColumnEntry> columns;
    std::optional<std::size_t> playingRow;
    std::size_t totalCount = 0;
    std::size_t requestedCount = 0;
    double totalDuration = 0.0;
    // The lines under the page title.
    std::function<void(std::vector<std::string>)> infoLinesCallback = [](std::vector<std::string>) {};
    // Rows show their album's cover.
    bool showTrackImages = true;
    // Fetches an album's cover at pixels × pixels; the completion may run on any thread.
    // Unset: a library album's cover row is read; any other cover cannot be had.
    using CoverFetch = std::function<void(const Data::Album&, std::uint32_t pixels, Data::ImageDataCallback)>;
    CoverFetch coverFetch;
    // The signed-in client of a service, for favourites; none without one.
    std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)> serviceClient;
    // How a favourite job waits for an answer; unset: on the semaphore, for that long.
    std::function<bool(xplatform::Semaphore&, std::int32_t)> waitForFavoriteAnswer;
    // The library playlist the playlists panel shows, which the add-to-playlist menu leaves
    // out; unset or none: every playlist is offered.
    std::function<std::optional<std::int64_t>()> shownPlaylistId;
    // The play queue the queue actions fill; none: they are refused.
    std::function<std::shared_ptr<PlayQueue>()> playQueue;

protected:
    std::size_t selectableCount() const override { return rows.size(); }
    // The tracks the rows stand for, in their order; no rows: every track.
    std::vector<Data::Track> m_tracksOfRows(const std::vector<std::size_t>& rows) const;
    // The service entry of the add-to-playlist submenu; none outside a service's list or
    // when the panel lists no other playlist of the user's there.
    std::optional<MenuItem> m_streamingPlaylistsMenuItem();
    // The track page itself, whatever the list has loaded: no reload, no further fetch.
    void m_writeTrackPage(std::size_t offset, std::size_t limit, const PageReply& reply);
    // What fetchTracksAround reads for the tracks `first` up to `last`, read on the database
    // thread while the main thread goes on, a part at a time behind the reads waiting there
    // (the window's asked meanwhile go between two parts); `then` runs on the main thread once
    // the rows have taken the records. False (and nothing runs) when there is nothing to read.
    // Main thread.
    bool m_readRecordsAroundAndThen(std::size_t first, std::size_t last, std::function<void()> then);
    // A page of a list that is fetched a page at a time: written at once, or after the next
    // page (fetchMoreTracks) when it reaches beyond the rows held and asked for.
    void m_writePagedTracks(std::size_t offset, std::size_t limit, const PageReply& reply);
    // Answers the page requests that waited for a fetch to end.
    void m_answerWaitingPages(bool ok);
    // The track indexes [first, last) that the table rows of a page stand for; none for a
    // page without tracks.
    std::optional<std::pair<std::size_t, std::size_t>> m_tracksOfTableRows(std::size_t offset, std::size_t limit) const;
    // Rows taken out (indexes ascending, as they were) because their tracks are gone, once the
    // counts have followed: a list that keeps a value per row drops theirs.
    virtual void m_rowsRemoved(const std::vector<std::size_t>&) {}
    // Takes the values of removed rows out of a per-row list (a playlist's positions).
    static void m_dropRemovedRows(std::optional<std::vector<std::int64_t>>& perRow, const std::vector<std::size_t>& removed);

private:
    // The copies with their relations for the loaded rows from `from` up to `to` without them.
    void m_readRelations(std::size_t from, std::size_t to);
    // Gives the records read for light rows outside kRecordsKeptAround of `from` up to `to`
    // back for their light rows.
    void m_letRecordsGoAwayFrom(std::size_t from, std::size_t to);
    // The records read for the rows `wanted` (ascending, each then holding the track of `ids`)
    // from `from` up to `to`, taken by the rows that still hold those tracks; a row whose
    // record is gone leaves the list and its counts.
    void m_takeRecords(std::size_t from, std::size_t to, const std::vector<std::size_t>& wanted,
                       const std::vector<std::optional<std::int64_t>>& ids, std::vector<Data::Track>& records);
    // Set while a page whose records were just read is written: it reads no more of them first.
    bool m_pageRecordsRead = false;
    // The rows whose records fetchTracksAround read for light rows, in the order read; an
    // index may have gone stale since (rows removed or read again): each is looked at again.
    std::vector<std::size_t> m_rowsWithRecordsRead;
    // The selected tracks by row before a reload, and the rows they have after it.
    std::vector<std::pair<std::size_t, Row>> m_selectedTracks() const;
    void m_keepSelection(const std::vector<std::pair<std::size_t, Row>>& before);
    // The rows the tracks of `before` have in the rows held now, and whether any moved or went.
    std::pair<std::vector<std::size_t>, bool> m_rowsNowOf(const std::vector<std::pair<std::size_t, Row>>& before) const;
    // The selection a reload under way keeps, as the rows shown held it when last chosen: taken
    // as the reload begins and again at each choice made before its rows come. Were it taken
    // only at the start, a row chosen meanwhile (the right click a row menu opens on) would be
    // undone by the reload's end, and the open menu's entries would act on the row before it.
    std::optional<std::vector<std::pair<std::size_t, Row>>> m_selectionAcrossReload;
    // The first row of each track of a grouped list.
    std::vector<std::size_t> m_rowOfTrack;
    std::shared_ptr<TrackCoverCache> m_coverCache;
    // Sets the row's cover when the track there still shows the album of `key`.
    void m_showCover(std::size_t trackIndex, const std::string& key, const Data::ImageBytes& image);
    void m_fetchCover(const Data::Album& album, const std::string& key);
    // The play queue's own table: its menu has no queue entries.
    static constexpr int kPlayQueueContentKind = 41;
    static constexpr std::size_t kKeptPageBufferBytes = 4u << 20;
    std::unique_ptr<rapidjson::StringBuffer> m_pageBuffer;
};

}  // namespace Corvelane::Controller
