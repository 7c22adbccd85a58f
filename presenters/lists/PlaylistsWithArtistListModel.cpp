// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/PlaylistsWithArtistListModel.h"

#include "foundation/records/NavItem.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/PlaylistsBrowseListModel.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// The tiles of a service's found playlists; those the user keeps in the service are marked.
std::vector<VignetteItem> foundPlaylistTiles(const Streaming::StreamingServiceClient& client,
                                             const std::vector<Data::Playlist>& found, std::int32_t imageSize)
{
    // A copy made under the client's lock; the tiles are built outside it.
    const std::vector<Data::Playlist> own = client.cachedUserPlaylistsCopy();
    std::vector<VignetteItem> tiles;
    tiles.reserve(found.size());
    for (const Data::Playlist& playlist : found) {
        // Without a streaming id the tile could be neither opened nor asked for its tracks, so the
        // grid can hold fewer tiles than the service returned.
        if (playlist.streamingId.empty()) continue;
        VignetteItem tile = streamingPlaylistTile(playlist, imageSize);
        tile.favorite = std::any_of(own.begin(), own.end(),
                                    [&](const Data::Playlist& kept) { return kept.isSamePlaylist(playlist); });
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

}  // namespace

// In the body, plain names mean the parameters, not the members. artistName has been moved from by
// then, hence this->artistName, and searchedService is still the optional: service stays empty
// when the caller named none, although the member of the same name falls back to Qobuz.
PlaylistsWithArtistListModel::PlaylistsWithArtistListModel(
    AppController* appController, ListModelMode mode, std::optional<std::int64_t> artistId,
    std::optional<std::string> artistName, std::optional<Streaming::Service> searchedService,
    std::shared_ptr<Data::LibraryDatabase> database, std::shared_ptr<Data::LibraryPreferences> preferences,
    ClientLookup clients)
    : VignettesListModel(appController, mode),
      artistId(artistId),
      artistName(std::move(artistName)),
      searchedService(searchedService.value_or(Streaming::Service::Qobuz)),
      m_database(std::move(database)),
      m_preferences(std::move(preferences)),
      m_clients(std::move(clients))
{
    showsPlaylists = true;
    service = searchedService;
    if (searchedService && this->artistName) {
        const auto client = m_client();
        const double ratio = client ? client->playlistImageAspectRatio() : 0.0;
        // Guards viewHeight, which divides by the ratio; a client reporting 0 or less gets square
        // images.
        imageAspectRatio = ratio > 0.0 ? ratio : 1.0;
    }
}

// Asks the lookup on each call instead of keeping the client. The result may be null, so callers
// have to test it.
std::shared_ptr<Streaming::StreamingServiceClient> PlaylistsWithArtistListModel::m_client() const
{
    return m_clients ? m_clients(searchedService) : nullptr;
}

std::int32_t PlaylistsWithArtistListModel::m_imageSize() const
{
    // At least 400, with the fraction cut off: 180 at scale 2 gives 360 and becomes 400, while
    // 220.3 at scale 2 gives 440.6 and becomes 440.
    return static_cast<std::int32_t>(std::max(400.0, std::trunc(itemSize * backingScaleFactor)));
}

// Reads the library tiles first but holds them back until the service's first page arrives, so
// both parts appear in one step. When there is no client they are published at once.
void PlaylistsWithArtistListModel::fetchItems(std::function<void(bool)> done)
{
    std::vector<VignetteItem> local;
    if (artistId && m_database) {
        std::vector<Data::Playlist> playlists;
        try {
            Data::Playlist::playlistsWithArtist(*artistId, *m_database, playlists);
        } catch (const std::exception&) {
            // A database error costs only the library part; the service is still searched.
            playlists.clear();
        }
        for (const Data::Playlist& playlist : playlists) {
            // The id is what openItem and fetchItemTracks need to find a library playlist again.
            if (!playlist.playlistId) continue;
            VignetteItem tile = localPlaylistTile(*playlist.playlistId, playlist.title, playlist.type);
            tile.imageId = playlist.imageId;
            local.push_back(std::move(tile));
        }
    }
    // An earlier fetch may have left this set, and the path without a client does not touch it
    // again.
    showsSourceLogos = false;
    const auto client = artistName ? m_client() : nullptr;
    if (!client) {
        // No service part (or no client for it): the library playlists are the whole grid.
        totalItems = requestedCount = static_cast<std::int64_t>(local.size());
        items = std::move(local);
        fetchInProgress = false;
        return done(true);
    }
    // Set again here because the constructor does so only when a service was passed, while this
    // search also runs on the fallback service.
    const double ratio = client->playlistImageAspectRatio();
    imageAspectRatio = ratio > 0.0 ? ratio : 1.0;
    // At least 1, so that the offset moves forward with each page even if the client reports 0.
    const auto pageSize = std::max<std::int64_t>(client->defaultPageSize(false), 1);
    // With 3 library tiles and pages of 25, requestedCount is 28 but nextOffset is 25: the offset
    // counts positions in the service's results, which know nothing of the library tiles.
    requestedCount = pageSize + static_cast<std::int64_t>(local.size());
    nextOffset = static_cast<std::size_t>(pageSize);
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Remembered now and compared when the answer arrives; a different number then means the grid
    // has been fetched again.
    const std::uint64_t generation = fetchGeneration();
    const std::int32_t imageSize = m_imageSize();
    // Shared so that the tiles pass through both nested callbacks without being copied, as
    // std::function requires its callables to be copyable.
    auto shared = std::make_shared<std::vector<VignetteItem>>(std::move(local));
    std::weak_ptr<Streaming::StreamingServiceClient> weakClient = client;
    client->searchPlaylists(*artistName, 0, pageSize, [weak, weakClient, generation, imageSize, shared, done](
                                                          bool ok, std::int64_t total,
                                                          std::vector<Data::Playlist> found) {
        std::vector<VignetteItem> tiles;
        // The client is held weakly here. If it is gone by now, the page has no service tiles, but
        // the answer still counts as successful.
        if (const auto alive = weakClient.lock(); ok && alive) tiles = foundPlaylistTiles(*alive, found, imageSize);
        auto result = std::make_shared<std::vector<VignetteItem>>(std::move(tiles));
        // The tiles are built on the service's thread, but the grid's fields are changed only on
        // the main thread.
        Dispatch::runOnMain([weak, generation, ok, total, shared, result, done] {
            const auto self = std::static_pointer_cast<PlaylistsWithArtistListModel>(weak.lock());
            if (!self) return;
            self->fetchInProgress = false;
            if (self->fetchGeneration() != generation) return done(false);
            if (!ok) {
                // The library tiles waiting in shared are not published either.
                self->items.clear();
                self->totalItems = self->requestedCount = 0;
                return done(false);
            }
            // Read before the move on the next line, after which the vector's size no longer tells
            // the number of library tiles.
            const std::size_t localCount = shared->size();
            self->items = std::move(*shared);
            self->items.append(std::make_move_iterator(result->begin()),
                               std::make_move_iterator(result->end()));
            // Three library tiles and a service total of 40 give 43; a negative total counts as 0.
            self->totalItems = static_cast<std::int64_t>(localCount) + std::max<std::int64_t>(total, 0);
            self->showsSourceLogos = localCount > 0 && total != 0;
            done(true);
        });
    });
}

// Continues the service search at nextOffset, which moves on when the page is asked for and not
// when it arrives. With pages of 25, a second call made before the first answer therefore asks
// from 50 and not from 25 again.
void PlaylistsWithArtistListModel::fetchNextPage(std::function<void(bool)> done)
{
    const auto client = artistName ? m_client() : nullptr;
    if (!client) return done(false);
    const auto pageSize = std::max<std::int64_t>(client->defaultPageSize(false), 1);
    requestedCount += pageSize;
    const auto offset = static_cast<std::int64_t>(nextOffset);
    nextOffset += static_cast<std::size_t>(pageSize);
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = fetchGeneration();
    const std::int32_t imageSize = m_imageSize();
    std::weak_ptr<Streaming::StreamingServiceClient> weakClient = client;
    client->searchPlaylists(*artistName, offset, pageSize, [weak, weakClient, generation, imageSize, done](
                                                               bool ok, std::int64_t total,
                                                               std::vector<Data::Playlist> found) {
        std::vector<VignetteItem> tiles;
        if (const auto alive = weakClient.lock(); ok && alive) tiles = foundPlaylistTiles(*alive, found, imageSize);
        auto result = std::make_shared<std::vector<VignetteItem>>(std::move(tiles));
        Dispatch::runOnMain([weak, generation, ok, total, result, done] {
            const auto self = std::static_pointer_cast<PlaylistsWithArtistListModel>(weak.lock());
            if (!self) return;
            // A page of a grid that was fetched again since belongs to no grid.
            if (!ok || self->fetchGeneration() != generation) return done(false);
            self->items.append(std::make_move_iterator(result->begin()),
                               std::make_move_iterator(result->end()));
            const auto held = static_cast<std::int64_t>(self->items.size());
            self->totalItems = std::max<std::int64_t>(total, 0);
            self->requestedCount = held;
            // Once the offset has passed the service's total there is nothing more to ask, so the
            // total becomes the number of tiles held. With a total of 60 and pages of 25 this
            // happens on the third page, when nextOffset is 75.
            if (self->totalItems < static_cast<std::int64_t>(self->nextOffset)) self->totalItems = held;
            done(true);
        });
    });
}

// The tile's service decides the path. A library tile is answered before returning, a service tile
// later on the main thread.
void PlaylistsWithArtistListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    if (index >= items.size()) return;
    const VignetteItem& tile = items[index];
    if (tile.service) {
        const auto client = m_clients ? m_clients(*tile.service) : nullptr;
        if (!client) return;
        // Read before the request and captured by value, so the callback does not touch the
        // preferences from the service's thread. It stays empty without preferences.
        std::optional<std::vector<Data::TrackSortDescriptor>> order;
        if (m_preferences) order = m_preferences->getStreamingTrackListSortDescriptors();
        client->getPlaylist(tile.streamingId, 0, client->maxItemCount(),
                            [order, answer = std::move(answer)](bool ok, const Data::Playlist* playlist) {
                                if (!ok || !playlist) return;
                                std::vector<Data::Track> tracks;
                                playlist->tracks(false, std::nullopt, order, tracks);
                                auto shared = std::make_shared<std::vector<Data::Track>>(std::move(tracks));
                                Dispatch::runOnMain([answer, shared] { answer(std::move(*shared)); });
                            });
        return;
    }
    if (!m_database) return;
    std::vector<Data::Track> tracks;
    try {
        Data::Playlist playlist(m_database.get());
        if (!playlist.reload(tile.albumId)) return;
        std::optional<std::vector<Data::TrackSortDescriptor>> order;
        if (m_preferences) order = m_preferences->getLibraryTrackListSortDescriptors();
        // An empty stored order is passed on as no order at all.
        if (order && order->empty()) order.reset();
        if (!playlist.tracks(false, std::nullopt, order, tracks)) return;
    } catch (const std::exception&) {
        return;
    }
    answer(std::move(tracks));
}

void PlaylistsWithArtistListModel::openItem(std::size_t index)
{
    if (index >= items.size()) return;
    const VignetteItem& tile = items[index];
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = tile.title;
    item.viewType = Data::NavViewType::playlistDetails;
    if (tile.service) {
        item.service = tile.service;
        // A service playlist has no library id, so the integer is set to -1 and stringId
        // identifies it.
        item.integerId = -1;
        item.stringId = tile.streamingId;
    } else {
        item.integerId = tile.albumId;
    }
    // navigate has no default in this class, and calling an empty std::function throws.
    if (navigate) navigate(item);
}

}  // namespace Corvelane::Controller
