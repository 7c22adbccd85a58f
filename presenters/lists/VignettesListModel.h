// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grid family: tiles of albums, playlists, radios or podcasts, grouped into sections in
// the window, paged from their source, with a selection, the tracks document of the selected
// tiles and the remote page of tiles. Main thread, like the root.

#include "controller/lists/ListModel.h"
#include "presenters/lists/DirectoryTracks.h"
#include "presenters/lists/GridSections.h"
#include "presenters/lists/SharedTiles.h"
#include "presenters/lists/TilePictures.h"
#include "presenters/lists/VignetteItem.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

class ListViewFactory;
class PlayQueue;
class TrackCoverCache;

// The same tile again after a reload: same service (or none), library id, service id, source
// library and playability. A playlist tile never matches an album tile of the same id.
// Any thread.
bool sameListItemKey(const VignetteItem& a, const VignetteItem& b);
// The tile of the playing `track`: the tile its playback was started from (`source`, any
// tile: a library playlist, a station or a feed is never told by its tracks), else the first
// that holds it: its library album, its album at its service, or the service's playlist it was
// listed from. None for a track of no tile's. Any thread.
std::optional<std::size_t> playingTileIndex(const std::vector<VignetteItem>& items, const Data::Track& track,
                                            const VignetteItem* source = nullptr);

class VignettesListModel : public ListModel {
public:
    using TracksAnswer = std::function<void(std::vector<Data::Track> tracks)>;

    using ListModel::ListModel;
    ~VignettesListModel() override;

    double viewHeight() const override { return itemSize + 70.0; }
    bool isEmpty() const override { return items.empty(); }
    void setItemSize(bool liveResizing, double size) override;
    // Until the first start only startLoading runs; then one fetch at a time.
    void reload(bool restoreScroll) override;
    // Brings the grid up to date: one tile, or the sections the change touched. A grid whose
    // section count changed reloads the sections it shows and inserts or deletes the others;
    // an empty model hides its section of a stacked page, except the library's albums grid.
    // Each reload of a grid on screen tells it whether its groups fold and fits its tiles to
    // its width; a grid first filled whole then brings its next page when its end shows and
    // builds its more menu. A grid not on screen yet is reloaded once it is loaded.
    void reloadView(std::size_t index, bool singleItem) override;
    // The first tile the grid shows; 0 without a view or when none shows.
    std::size_t firstVisibleItem() const override;
    // The grid scrolled, not animated, to its tile at the top: the page's own first visible
    // item (from the navigation history), else the one the list kept when its page was left;
    // nothing for 0 or a tile past the grid.
    void restoreScrollPosition() override;
    // Pages reaching beyond the tiles held (and beyond those asked for) fetch the next page
    // first; offset and limit come from a client and are never trusted.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    // The selection is of tiles, not of places: each selected tile is found where the tiles
    // now put it (a reload that added or removed an album before it, or moved it by a new
    // title, leaves it selected), and a tile gone from the grid leaves the selection. A menu
    // open on a tile meanwhile acts on that tile, never on the one that took its place.
    std::vector<std::size_t> selectedIndexes() const override;
    void setSelectedIndexes(const std::vector<std::size_t>& indexes) override;
    bool hasSelection() const override { return !selectedIndexes().empty(); }
    bool canCopy() const override { return hasSelection(); }
    // The document of the selected tiles' tracks, waited for as tracksAtHand does; empty when
    // a tile has not answered in time.
    std::string copy() override;
    // The same, answered on the main thread once every selected tile has answered.
    void copyAsync(std::function<void(std::string)> done);
    // How long copy and a drag wait for the tiles' tracks.
    static constexpr std::chrono::milliseconds kTracksWait{20000};
    // The tracks of the tiles, in their order, for a caller that needs them before it returns
    // (copy, a drag): waits at most `wait`, running the main queue meanwhile, since the grids
    // that read the library answer through it. Nothing when a tile has not answered by then;
    // the answers own what they fill, so one that comes later is dropped unread. Main thread.
    std::optional<std::vector<Data::Track>> tracksAtHand(const std::vector<std::size_t>& indexes,
                                                         std::chrono::milliseconds wait = kTracksWait);
    // Marks the tile of the play queue's track, or the tile its playback was started from
    // (none for a queue mirroring another player): the grid loses the old tile's mark before
    // it draws the new one.
    void updatePlayingItem(std::optional<bool>) override;
    // The playing tile's button shows pause unless the player is paused (2).
    void setPlaybackState(int state) override;
    // Beside a playlists panel: "MoreMenuPlayNext", "MoreMenuAddToPlayQueue" and, when the
    // library holds a plain playlist, "MoreMenuAddToPlaylist"; each acts on the selection it
    // finds when chosen. Without a panel the menu stays as it is.
    void buildMoreMenu() override;
    // Letters of the tiles' index texts, once more than 50 tiles are all held and the sort
    // files them under letters.
    void computeIndexLetters() override;
    // The tile's tracks replace the play queue and play, started from that tile; refused for
    // no tile, a queue that mirrors another player, or without a queue. A tile without tracks
    // leaves the queue alone.
    bool playFrom(std::size_t index, bool start) override;
    // The tiles' tracks after the playing one, or at the end; an empty list means every tile.
    // Indexes beyond the tiles are dropped; none left: refused.
    bool playNext(const std::vector<std::size_t>& indexes) override;
    bool addToPlayQueue(const std::vector<std::size_t>& indexes) override;
    // The tiles' tracks at the end of a library playlist, as one undoable edit once every tile
    // has answered; an empty list means every tile. Refused without a tile or a library.
    bool addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& indexes) override;
    // In the window, the next page once the last tile held has come into view.
    void loadMoreIfNeeded(bool flag) override;
    void createView() override;
    void destroyView() override;

    // Family operations, in their order.
    // What the grid lists: 0 albums, 1 playlists found, 6 a streaming artist's albums, 7 an
    // artist's other albums, 8 a folder's albums...
    virtual int vignetteListKind() const { return 0; }
    // Fills the tiles and the totals; `done` once, on any thread (it is carried to the main
    // thread), also when the fetch fails or throws.
    virtual void fetchItems(std::function<void(bool)> done) = 0;
    // The tracks of one tile. Must answer exactly once, also on failure (with none). The
    // family's: a station's streams or a feed's first episodes from the directory, none for
    // any other tile.
    virtual void fetchItemTracks(std::size_t index, TracksAnswer answer);
    virtual bool canDropPlaylist(std::int64_t) const { return false; }
    virtual void dropPlaylist(std::int64_t, std::size_t) {}
    virtual bool canDropStreamingPlaylist(Streaming::Service, const std::string&) const { return false; }
    virtual void dropStreamingPlaylist(Streaming::Service, const std::string&) {}
    // Opens the tile's page; a grid without pages behind its tiles does nothing.
    virtual void openItem(std::size_t) {}
    // The first reload: marks the grid started and reloads restoring the scroll position.
    // Grids that follow the library register their listener here first.
    virtual void startLoading();
    // Appends the next page and answers once; the default has no further pages.
    virtual void fetchNextPage(std::function<void(bool)> done) { done(false); }
    virtual std::size_t savedFirstVisibleItem() const { return 0; }
    // Tiles of a next page go in place; false: the grid is redrawn whole.
    virtual bool canInsertNextPage() const { return true; }
    // Whether a picture dropped on the tile may become its album's cover.
    virtual bool canTakeCover(std::size_t) const { return false; }
    // Makes `jpeg` the cover of the tile's album, as one undo step; false when nothing was
    // stored. Main thread.
    virtual bool setCoverArt(const std::vector<std::uint8_t>&, std::size_t) { return false; }
    // The headings of the folded groups, edited in place; none: the groups never fold.
    virtual std::vector<std::string>* collapsedGroupTitles() { return nullptr; }
    const std::vector<std::string>* collapsedGroupTitles() const
    {
        return const_cast<VignettesListModel*>(this)->collapsedGroupTitles();
    }

    // Where tile `index` lies in the grid's sections; none for a tile no group holds or
    // beyond the tiles.
    std::optional<GridIndexPath> indexPathOf(std::size_t index) const;
    std::optional<std::size_t> itemIndexOf(const GridIndexPath& path) const;

    // The tile's cover on the grid: from the list's cache, or fetched once per picture and size
    // (tilePicturePixels of the tile size) however many tiles show it. The grid gets the bytes,
    // or the missing cover when none can be had, at once for a tile without a picture source.
    // Window grids only; nothing for no such tile. Main thread.
    void configureItemView(std::size_t index);

    // Groups fold away only in the library's albums grid (content kind 10), which keeps the
    // headings of its folded groups; elsewhere nothing folds.
    bool collapsibleGroups() const;
    // Whether group `group` (an index into `sections`) is folded: its heading alone shows.
    bool isGroupCollapsed(std::size_t group) const;
    // Folds or unfolds one group; false when nothing changed (no such group, already so, or a
    // grid whose groups do not fold).
    bool collapseGroup(std::size_t group, bool collapsed);
    // Unfolds every group, or folds every one in group order; false for a grid whose groups do
    // not fold.
    bool collapseAll(bool expand);

    // Shared with the kept read the grid was given, if any: changed through items.edit().
    SharedTiles<VignetteItem> items;
    std::vector<VignetteSection> sections;
    // The items asked of the source so far.
    std::int64_t requestedCount = 0;
    std::int64_t totalItems = 0;
    std::int64_t totalTracks = 0;
    double totalDuration = 0.0;
    // The whole grid lists playlists: the page says "playlist" instead of "album".
    bool showsPlaylists = false;
    std::size_t pageSize = 50;
    std::atomic<bool> fetchInProgress{false};
    bool busy = false;
    bool reloadPending = false;
    // The summary under the page title.
    std::function<void(const std::string&)> infoTextCallback = [](const std::string&) {};
    // Makes the grid in the window; none: the model stays headless even in App mode.
    std::shared_ptr<ListViewFactory> viewFactory;
    // The play queue the play actions fill; none: they are refused.
    std::function<std::shared_ptr<PlayQueue>()> playQueue;
    // Where the tiles of stations and feeds find their tracks; empty: they have none.
    DirectoryTracks directory;
    // How covers are fetched; unset: the library's resolver, web pictures through the
    // streaming registry.
    TilePictureFetch coverFetch;
    // The library whose picture changes have the tiles ask again for pictures that could not
    // be had (the controller's unless set), and the clock of their back-off (the steady
    // clock unless set). Set before the first tile shows.
    std::shared_ptr<Data::LibraryDatabase> pictureLibrary;
    std::function<std::chrono::steady_clock::time_point()> pictureClock;

protected:
    std::size_t selectableCount() const override { return items.size(); }
    bool m_started = false;

private:
    // A restore of the grid's place asked and not yet made: made by the next load with tiles.
    bool m_restoreOwed = false;

    // What names a selected tile whatever place it takes: its album, playlist, station or feed,
    // its group's value, and its title where nothing else names it.
    struct TileIdentity {
        std::optional<Streaming::Service> service;
        bool isPlaylist = false;
        bool isItunes = false;
        std::int64_t albumId = 0;
        Data::ObjectSource objectSource = Data::ObjectSource::library;
        std::string streamingId;
        std::string groupPredValue;
        std::string title;
        explicit TileIdentity(const VignetteItem& tile);
        bool names(const VignetteItem& tile) const;
    };
    // The selected tiles, one for each index of m_selection, as they were when chosen; none for
    // an index past the tiles held then, which stays a place.
    std::vector<std::optional<TileIdentity>> m_selectedTiles;
    // The selection moved to where the tiles now are (the tiles gone dropped), once a reload
    // has published them, so that the places kept are right again.
    void m_followSelectedTiles();

    void m_markPlaying(std::optional<std::size_t> index);
    // The follow-ups of a grid's first fill, 200 ms later on the main queue's clock.
    void m_afterFirstFill();
    // What the grid was last given to show, so that a reload redraws only the groups that
    // changed. Kept for grouped grids only.
    void m_rememberShown();
    std::vector<VignetteItem> m_shownItems;
    std::vector<VignetteSection> m_shownSections;
    // Sets the cover on tile `index` when it still shows the picture of `address`.
    void m_showCover(std::size_t index, const std::string& address, const Data::ImageBytes& bytes);
    std::shared_ptr<TrackCoverCache> m_covers;
    void m_writePage(std::size_t offset, std::size_t limit, const PageReply& reply);
    // `done`, after the index letters are made again when the answer is a success.
    std::function<void(bool)> m_lettersThen(std::function<void(bool)> done);
    // The tracks of the tiles, in their order, handed to `done` on the main thread once every
    // tile has answered.
    void m_collectTracks(const std::vector<std::size_t>& indexes, std::function<void(std::vector<Data::Track>)> done);
    bool m_queueTiles(const std::vector<std::size_t>& indexes, bool next);
    // The indexes that name tiles; an empty list names every tile.
    std::vector<std::size_t> m_tilesNamed(const std::vector<std::size_t>& indexes) const;
};

}  // namespace Corvelane::Controller
