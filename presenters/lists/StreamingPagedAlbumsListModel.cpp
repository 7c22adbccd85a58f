// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/StreamingPagedAlbumsListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/StreamingPagedTracksListModel.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/tidal/TidalClient.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// A client may answer a request twice: only the first answer counts.
std::shared_ptr<std::atomic<bool>> firstPagedAnswer()
{
    // The flag sits behind a shared_ptr because an atomic cannot be copied while a std::function
    // can: copies of a callback then share one flag. A callback claims the answer with
    // exchange(true), which hands back the old value, so just one of two racing answers reads
    // false and goes on.
    return std::make_shared<std::atomic<bool>>(false);
}

// The page of a streaming tile, as a child of the page shown.
Data::NavItem streamingPagedTilePage(const VignetteItem& tile, Data::NavViewType viewType, std::string otherStringId)
{
    // Two ids travel with the page: stringId is the tile's own streaming id, otherStringId is the
    // caller's choice, "streamingTemp" for an album tile and the category number as text for a
    // playlist or mix tile.
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = tile.title;
    item.service = tile.service;
    item.viewType = viewType;
    item.stringId = tile.streamingId;
    item.otherStringId = std::move(otherStringId);
    return item;
}

}  // namespace

// Paging lives here and the request itself in the subclasses: fetchItems and fetchNextPage enter
// m_fetch, which calls the subclass's m_requestPage, receives a Page and merges it into items on
// the main queue. The client is kept as a lookup and asked anew for each fetch, so it may be null
// at one call and present at the next.
StreamingPagedAlbumsListModel::StreamingPagedAlbumsListModel(AppController* appController, ListModelMode mode,
                                                             Streaming::Service serviceOfList, ClientLookup client)
    : VignettesListModel(appController, mode), m_client(std::move(client))
{
    // Inherited, so it cannot stand in the initializer list. It is an optional: m_fetch tests it
    // before m_requestPage runs, which is why the subclasses dereference it without a check.
    service = serviceOfList;
}

std::uint64_t StreamingPagedAlbumsListModel::imageSize() const
{
    const double pixels = std::floor(itemSize * backingScaleFactor);
    // Negated rather than written as pixels <= 400, because a NaN size fails every comparison and
    // so also ends at 400 instead of reaching the integer cast.
    if (!(pixels > 400.0)) return 400;
    // The upper bound keeps the cast defined for huge or infinite sizes, and lets the later
    // narrowing to int32 for playlist images fit.
    return static_cast<std::uint64_t>(std::min(pixels, 100000.0));
}

// Builds the callback that the album requests hand to the client. It captures the client, the
// pixel size and the counter but no model, so it can run on the client's thread after the grid is
// gone; the model is reached through `answer` alone.
StreamingPagedAlbumsListModel::AlbumsAnswer StreamingPagedAlbumsListModel::albumTilesAnswer(
    std::shared_ptr<Streaming::StreamingServiceClient> client, Streaming::Service service, std::uint64_t pixels,
    PageAnswer answer, AlbumCounter count)
{
    auto once = firstPagedAnswer();
    return [client = std::move(client), service, pixels, once, answer = std::move(answer), count = std::move(count)](
               bool ok, std::int64_t total, std::vector<Data::Album> albums) {
        // Claimed before any work, so a second answer neither builds tiles nor adds to the
        // counter's sums again.
        if (once->exchange(true)) return;
        Page page;
        page.ok = ok;
        page.total = total;
        // A failed answer is still passed on, with no tiles: m_fetch needs it to roll its offset
        // back.
        if (ok) {
            // One copy per answer: the favourites change under the client's lock meanwhile.
            const auto favorites = copyLockedIdSet(client->favoritesMutex, client->favoriteAlbumIds);
            page.items.reserve(albums.size());
            for (auto& album : albums) {
                // The counter writes into the page being built, so its sums reach the model
                // together with the tiles.
                if (count) count(album, page);
                page.items.push_back(albumTile(album, service, pixels, favorites));
            }
        }
        answer(std::move(page));
    };
}

std::pair<std::int64_t, double> serviceAlbumTrackTotals(Data::Album& album, Data::LibraryDatabase* database)
{
    // Answered from the record itself, without touching the database, so a null database does no
    // harm to streaming albums.
    if (album.type == Data::AlbumType::streaming) return {album.totalTracks, album.totalDuration};
    if (album.type != Data::AlbumType::library || !album.albumId || !database) return {0, 0.0};
    // Capturing by reference is fine because runSync returns only after the block has run, so
    // album and database outlive it.
    return database->runSync([&]() -> std::pair<std::int64_t, double> {
        // The numbers come from a second Album loaded by id inside the database block; the album
        // passed in is left unchanged. An id that no longer loads counts as nothing, like an album
        // without an id.
        Data::Album stored(database);
        if (!stored.reload(*album.albumId)) return {0, 0.0};
        const auto [count, seconds] = stored.tracksCountAndDuration();
        return {count, seconds};
    });
}

// The pixel size and the favourites come in as arguments, so no model state or lock is needed
// here, and one copy of the favourites serves a whole page of tiles.
VignetteItem StreamingPagedAlbumsListModel::albumTile(Data::Album& album, Streaming::Service service,
                                                      std::uint64_t pixels, const std::set<std::string>& favorites)
{
    VignetteItem tile;
    tile.service = service;
    tile.objectSource = album.objectSource;
    // The same id names the tile and looks up the favourites below. It is also what
    // fetchItemTracks later sends to the service, so the two must not drift apart.
    tile.streamingId = album.parentDeviceOrStreamingId;
    tile.title = album.title;
    tile.subtitle = album.artistsText(false);
    tile.imageUri = album.imageUrl(pixels, pixels);
    tile.favorite = favorites.count(album.parentDeviceOrStreamingId) != 0;
    tile.mqa = album.mqa;
    tile.hiRes = album.isHiResStreamable;
    return tile;
}

// Starts over at offset 0. The old tiles stay in the grid until the answer arrives, and are then
// replaced on success or cleared on failure.
void StreamingPagedAlbumsListModel::fetchItems(std::function<void(bool)> done)
{
    m_fetch(true, std::move(done));
}

// Goes on from m_nextOffset, which m_fetch moved past the page asked last.
void StreamingPagedAlbumsListModel::fetchNextPage(std::function<void(bool)> done)
{
    m_fetch(false, std::move(done));
}

// Pages are counted by offset. With 50 a page and a total of 120, the requests leave at 0, 50 and
// 100; after the third, m_nextOffset is 150, past 120, and totalItems becomes the number of tiles
// held. `done` runs at once when there is no client or service, otherwise from the main queue.
void StreamingPagedAlbumsListModel::m_fetch(bool first, std::function<void(bool)> done)
{
    const auto client = m_client ? m_client() : nullptr;
    if (!client || !service) {
        // Without a client a reload empties the grid and its totals, and lets the info line
        // follow; a later page leaves what is shown alone.
        if (first) {
            items.clear();
            totalItems = totalTracks = requestedCount = 0;
            totalDuration = 0.0;
            m_firstPageShown();
        }
        return done(false);
    }
    // At least 1: with a page size of 0 the offset would never advance and each request would ask
    // for the same place.
    const std::int64_t pageSize = std::max<std::int32_t>(client->defaultPageSize(false), 1);
    const std::int64_t offset = first ? 0 : m_nextOffset;
    // Moved before the answer is in, so a further call made meanwhile asks for the following page
    // and not this one again. A failed later page puts it back to `offset`.
    m_nextOffset = offset + pageSize;
    requestedCount = first ? pageSize : requestedCount + pageSize;
    // Remembered to recognise a late answer: if the generation differs when the page lands, a
    // reload has come in between.
    const std::uint64_t generation = fetchGeneration();
    // Taken here: zooming changes the cell size on the main thread while the answer is made.
    const std::uint64_t pixels = imageSize();
    // Weak, so a pending request does not keep a closed grid alive. It is locked on the main
    // queue, and with the model gone the page is dropped without calling `done`.
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_requestPage(client, first, offset, pageSize, pixels, [weak, done, first, offset, generation](Page answer) {
        // Held by shared_ptr so the closure stays cheap to copy, and so the tiles can be moved out
        // of it even though the closure's captures are const.
        auto page = std::make_shared<Page>(std::move(answer));
        Dispatch::runOnMain([weak, done, page, first, offset, generation] {
            const auto self = std::static_pointer_cast<StreamingPagedAlbumsListModel>(weak.lock());
            if (!self) return;
            auto& model = *self;
            // Leaves m_nextOffset and requestedCount as they are: they already belong to the newer
            // reload, and rolling them back here would spoil its paging.
            if (model.fetchGeneration() != generation) return done(false);
            if (!page->ok) {
                if (first) {
                    model.items.clear();
                    model.totalItems = model.totalTracks = model.requestedCount = 0;
                    model.totalDuration = 0.0;
                    model.m_nextOffset = 0;
                    model.m_firstPageShown();
                } else {
                    // Back to the page that failed. If the request at offset 50 fails with 50
                    // tiles held, m_nextOffset returns from 100 to 50 and requestedCount to 50.
                    model.m_nextOffset = offset;
                    model.requestedCount = static_cast<std::int64_t>(model.items.size());
                }
                return done(false);
            }
            // Read before the tiles are moved out below, after which page->items no longer tells
            // whether anything came.
            const bool nothingNew = page->items.empty();
            if (first) {
                // Replaces the grid, and takes the track and duration sums, which only a first
                // page sets.
                model.items = std::move(page->items);
                model.totalTracks = page->tracks;
                model.totalDuration = page->seconds;
            } else {
                model.items.append(std::make_move_iterator(page->items.begin()),
                                   std::make_move_iterator(page->items.end()));
                model.requestedCount = static_cast<std::int64_t>(model.items.size());
            }
            // A negative total becomes 0. Any m_nextOffset is then past it, so the next test
            // settles on the tiles held: a total of -1 with 30 tiles gives 30.
            model.totalItems = std::max<std::int64_t>(page->total, 0);
            // Past the reported total, or a later page that brings nothing: the grid is whole.
            if (model.m_nextOffset > model.totalItems || (!first && nothingNew))
                model.totalItems = static_cast<std::int64_t>(model.items.size());
            // After totalItems is final, because the purchased list writes that number into its
            // info line.
            if (first) model.m_firstPageShown();
            done(true);
        });
    });
}

// The tracks are handed over inside the client's callback, with no hop to the main queue. Nothing
// of the model is captured, so the grid may reload or close while the request is out.
void StreamingPagedAlbumsListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    const auto client = m_client ? m_client() : nullptr;
    if (index >= items.size() || !client) return answer({});
    auto once = firstPagedAnswer();
    client->getAlbumTracks(items[index].streamingId, [once, answer = std::move(answer)](bool ok, std::vector<Data::Track> tracks) {
        if (once->exchange(true)) return;
        answer(ok ? std::move(tracks) : std::vector<Data::Track>{});
    });
}

// ---- featured ----

AlbumsStreamingFeaturedListModel::AlbumsStreamingFeaturedListModel(AppController* appController, ListModelMode mode,
                                                                   Streaming::Service service, std::int64_t kind,
                                                                   std::string id, bool playlists, ClientLookup client,
                                                                   std::shared_ptr<Data::LibraryPreferences> preferences)
    : StreamingPagedAlbumsListModel(appController, mode, service, std::move(client)), categoryKind(kind),
      categoryId(std::move(id)), m_preferences(std::move(preferences))
{
    // A mix list counts as playlists whatever the caller passed. isMixList reads the service and
    // the category, which the base constructor and the initializer list have set by now.
    showsPlaylists = playlists || isMixList();
    imageAspectRatio = 1.0;
    if (showsPlaylists && !isMixList()) {
        // Asked through m_client, since the `client` parameter was moved into the base. Mix lists
        // skip this and keep square images, as does a list whose lookup gives no client.
        const auto lookup = m_client ? m_client() : nullptr;
        if (lookup) imageAspectRatio = static_cast<double>(static_cast<float>(lookup->playlistImageAspectRatio()));
    }
    playlistImageAspectRatio = static_cast<float>(imageAspectRatio);
}

// All three have to match: the same category id under another kind or service is an ordinary list.
bool AlbumsStreamingFeaturedListModel::isMixList() const
{
    return service == Streaming::Service::TIDAL && categoryKind == 2 && categoryId == "myMix";
}

double AlbumsStreamingFeaturedListModel::viewHeight() const
{
    // The cell is itemSize wide and the ratio is width over height: 180 at a ratio of 1.5 gives an
    // image 120 high and a view of 190. The test for a positive ratio avoids dividing by zero and
    // falls back to a square image.
    if (showsPlaylists && imageAspectRatio > 0.0) return 70.0 + itemSize / imageAspectRatio;
    return 70.0 + itemSize;
}

void AlbumsStreamingFeaturedListModel::m_requestPage(const std::shared_ptr<Streaming::StreamingServiceClient>& client,
                                                     bool first, std::int64_t offset, std::int64_t limit,
                                                     std::uint64_t pixels, PageAnswer answer)
{
    // Built anew for each page, so for Qobuz the genres chosen in the preferences are read again
    // at every request.
    const auto request = featuredCategoryRequest(*service, categoryKind, categoryId, showsPlaylists, m_preferences.get());
    const Streaming::Service of = *service;
    if (!showsPlaylists) {
        client->getFeaturedAlbums(request, offset, limit, albumTilesAnswer(client, of, pixels, std::move(answer)));
        return;
    }
    auto once = firstPagedAnswer();
    const bool mixes = isMixList();
    // Later pages of playlists ask the smallest images.
    const std::uint64_t playlistPixels = first ? pixels : 400;
    client->getFeaturedPlaylists(
        request, offset, limit,
        [client, of, playlistPixels, mixes, once, answer](bool ok, std::int64_t total, std::vector<Data::Playlist> playlists) {
            if (once->exchange(true)) return;
            Page page;
            page.ok = ok;
            page.total = total;
            if (ok) {
                // One copy of the user's playlists serves the whole page. Mixes cannot be
                // favourites, so the copy is skipped for them.
                const auto followed = mixes ? std::vector<Data::Playlist>{} : client->cachedUserPlaylistsCopy();
                for (const auto& playlist : playlists) {
                    VignetteItem tile;
                    tile.service = of;
                    tile.isPlaylist = true;
                    tile.objectSource = Data::ObjectSource::streamingTemp;
                    tile.streamingId = playlist.streamingId;
                    tile.title = playlist.title;
                    tile.imageUrls = playlist.imageUrls(static_cast<std::int32_t>(playlistPixels));
                    tile.canFavorite = !mixes;
                    tile.favorite = !mixes && std::any_of(followed.begin(), followed.end(), [&](const Data::Playlist& own) {
                                        return own.isSamePlaylist(playlist);
                                    });
                    page.items.push_back(std::move(tile));
                }
            }
            answer(std::move(page));
        });
}

void AlbumsStreamingFeaturedListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    // Album tiles take the base class's path; what follows handles mixes and playlists only.
    if (!showsPlaylists) return StreamingPagedAlbumsListModel::fetchItemTracks(index, std::move(answer));
    const auto client = m_client ? m_client() : nullptr;
    // A stale index (named before a reload) and a failed answer both answer with no tracks.
    if (index >= items.size() || !client) return answer({});
    auto once = firstPagedAnswer();
    const std::string id = items[index].streamingId;
    if (isMixList()) {
        // getMixTracks is reached through TidalClient, hence the cast; a client of another kind
        // answers with no tracks.
        const auto tidal = std::dynamic_pointer_cast<Streaming::TidalClient>(client);
        if (!tidal) return answer({});
        tidal->getMixTracks(id, client->maxItemCount(), [once, answer](bool ok, std::int64_t, std::vector<Data::Track> tracks) {
            if (once->exchange(true)) return;
            answer(ok ? std::move(tracks) : std::vector<Data::Track>{});
        });
        return;
    }
    // A local copy lets the callback share the preferences without capturing the model.
    const auto preferences = m_preferences;
    client->getPlaylist(id, 0, client->maxItemCount(), [once, answer, preferences](bool ok, const Data::Playlist* playlist) {
        if (once->exchange(true)) return;
        std::vector<Data::Track> tracks;
        if (ok && playlist) {
            // Left empty unless the playlist is of the streamingNormal type and there are
            // preferences; only then does the user's saved sorting apply.
            Data::Playlist::SortDescriptors sort;
            if (playlist->type == Data::PlaylistType::streamingNormal && preferences)
                sort = preferences->getStreamingTrackListSortDescriptors();
            // A failed read may have filled part of the list, so it is cleared and not handed on.
            if (!playlist->tracks(false, std::nullopt, sort, tracks)) tracks.clear();
        }
        answer(std::move(tracks));
    });
}

void StreamingPagedAlbumsListModel::m_openAlbumTile(std::size_t index)
{
    if (index >= items.size()) return;
    navigate(streamingPagedTilePage(items[index], Data::NavViewType::albumDetails, "streamingTemp"));
}

void AlbumsStreamingFeaturedListModel::openItem(std::size_t index)
{
    // Mix lists set showsPlaylists in the constructor, so they pass this test and are told apart
    // below.
    if (!showsPlaylists) return m_openAlbumTile(index);
    if (index >= items.size()) return;
    auto item = streamingPagedTilePage(items[index],
                                       isMixList() ? Data::NavViewType::tidalMyMix : Data::NavViewType::playlistDetails,
                                       std::to_string(categoryKind));
    item.integerId = -1;
    navigate(item);
}

// ---- purchased ----

AlbumsStreamingPurchasedListModel::AlbumsStreamingPurchasedListModel(AppController* appController, ListModelMode mode,
                                                                     Streaming::Service service, ClientLookup client,
                                                                     std::shared_ptr<Data::LibraryDatabase> database)
    : StreamingPagedAlbumsListModel(appController, mode, service, std::move(client)), m_database(std::move(database))
{
}

void AlbumsStreamingPurchasedListModel::m_requestPage(const std::shared_ptr<Streaming::StreamingServiceClient>& client,
                                                      bool first, std::int64_t offset, std::int64_t limit,
                                                      std::uint64_t pixels, PageAnswer answer)
{
    // The first page also sums the tracks and length of the albums bought.
    AlbumCounter count;
    // Later pages pass an empty counter, which albumTilesAnswer skips. The counter holds the
    // database by shared_ptr, since it runs on the client's thread and may outlive the model.
    if (first)
        count = [database = m_database](Data::Album& album, Page& page) {
            const auto [tracks, seconds] = serviceAlbumTrackTotals(album, database.get());
            page.tracks += tracks;
            page.seconds += seconds;
        };
    auto tiles = albumTilesAnswer(client, *service, pixels, std::move(answer), std::move(count));
    // This request's callback has a fourth value, which is dropped to fit the three that the tile
    // builder takes.
    client->getPurchasedAlbums(offset, limit,
                               [tiles = std::move(tiles)](bool ok, std::int64_t total, std::vector<Data::Album> albums,
                                                          std::int64_t) { tiles(ok, total, std::move(albums)); });
}

// Also runs after a failed or clientless reload, when the totals are zero: the line then shows a
// count of 0 and no duration. Fractions of a second are cut off.
void AlbumsStreamingPurchasedListModel::m_firstPageShown()
{
    std::vector<std::string> lines{Util::infoLineAlbums(totalItems)};
    if (totalDuration != 0.0) lines.push_back(Util::formatDuration(static_cast<std::int64_t>(totalDuration)));
    onBreadcrumbChanged(lines);
}

// ---- similar ----

AlbumsStreamingSimilarListModel::AlbumsStreamingSimilarListModel(AppController* appController, ListModelMode mode,
                                                                 Streaming::Service service, std::string albumId,
                                                                 std::int64_t genre, ClientLookup client)
    : StreamingPagedAlbumsListModel(appController, mode, service, std::move(client)),
      albumStreamingId(std::move(albumId)), genreId(genre)
{
}

void AlbumsStreamingSimilarListModel::m_requestPage(const std::shared_ptr<Streaming::StreamingServiceClient>& client,
                                                    bool, std::int64_t offset, std::int64_t limit,
                                                    std::uint64_t pixels, PageAnswer answer)
{
    const Streaming::Service of = *service;
    auto tiles = albumTilesAnswer(client, of, pixels, std::move(answer));
    // The similar albums are the rule and Qobuz the exception, so a service added later would be
    // asked for similar albums.
    if (of != Streaming::Service::Qobuz) return client->getSimilarAlbums(albumStreamingId, offset, limit, std::move(tiles));
    auto bestSellers = std::make_shared<Streaming::QobuzBrowseRequest>();
    bestSellers->key = "best-sellers";
    // A list of one genre, given as text because the request holds its genre ids as strings.
    bestSellers->genreIds = {std::to_string(genreId)};
    client->getFeaturedAlbums(std::move(bestSellers), offset, limit, std::move(tiles));
}

}  // namespace Corvelane::Controller
