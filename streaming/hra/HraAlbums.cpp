// SPDX-License-Identifier: GPL-3.0-or-later
// Albums: one album with its tracks, the favourite albums, the album lists and the
// favourites refresh.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraRecords.h"

#include "foundation/util/Strings.h"
#include "library/favorites/FavoritesIndex.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Corvelane::Streaming {

namespace {

// Fetches HRA albums and keeps the local favourites in step with the service. Single albums go
// through post(), paged lists through hraStartPagedList with the call built here. Favourite edits
// change the id set, the album list and the index together under favoritesMutex. A refresh reads
// albums, then tracks, and puts both in place in one locked step, replaying the edits made
// meanwhile. Replies to the single-album and refresh requests hold only a weak pointer to the
// client, so one that arrives after the client's end is dropped without a callback.
HraPagedCall<Data::Album> albumList(const std::string& name, const std::string& url, std::string body)
{
    HraPagedCall<Data::Album> call;
    call.name = name;
    call.url = url;
    call.body = std::move(body);
    call.readItem = [](const Data::JsonValue& element) { return hraAlbumFromJson(element); };
    return call;
}

}  // namespace

void HraClient::getAlbum(const std::string& albumId, AlbumCallback callback)
{
    getAlbumWithTracks(albumId, std::move(callback));
}

void HraClient::getAlbumWithTracks(const std::string& albumId, AlbumCallback callback)
{
    auto body = sessionBody(true);
    // Without a session body nothing is sent, and the callback fails before this method returns.
    if (!body) {
        callback(false, std::nullopt);
        return;
    }
    // An id with "_" names a purchased album.
    const bool purchased = albumId.find('_') != std::string::npos;
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    // "12_34" goes to the purchases address, "1234" to the vault. The id is percent-encoded so
    // that a "&" or "=" in it cannot start another form field.
    post(purchased ? "/user/list/MyPurchases/album/" : "/vault/album/",
         *body + "&album_id=" + Util::percentEncode(albumId),
         [weak, callback = std::move(callback)](bool ok, std::int32_t status, const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA getAlbumWithTracks error: " + std::to_string(status));
                 callback(false, std::nullopt);
                 return;
             }
             // Declared outside the guarded block: each early return in there leaves it empty, and
             // the single callback after the block then reports failure.
             std::optional<Data::Album> album;
             hraGuard(client->logger(), "getAlbumWithTracks", status, [&] {
                 if (!root) {
                     client->logLine("HRA getAlbumWithTracks json error");
                     return;
                 }
                 const Data::JsonValue* data = Data::jsonMember(*root, "data");
                 // A refused request is told apart from a malformed one here, because only this
                 // branch has the service's message to log.
                 if (!hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
                     client->logLine("HRA getAlbumWithTracks error: " + hraText(*root, "message"));
                     return;
                 }
                 const Data::JsonValue* results = Data::jsonMember(*data, "results");
                 if (!Data::jsonIsObject(results)) {
                     client->logLine("HRA getAlbumWithTracks JSON error");
                     return;
                 }
                 album = hraAlbumFromJson(*results);
             });
             // The order in which the two arguments are evaluated does not matter, as a moved-from
             // std::optional still reports that it has a value.
             callback(album.has_value(), std::move(album));
         });
}

void HraClient::getAlbumTracks(const std::string& albumId, AlbumTracksCallback callback)
{
    // There is no separate track request: the whole album is fetched and its tracks are handed on.
    // A missing album gives false and an empty list.
    getAlbumWithTracks(albumId, [callback = std::move(callback)](bool ok, std::optional<Data::Album> album) {
        if (!album) {
            callback(false, {});
            return;
        }
        callback(ok, album->tracks());
    });
}

void HraClient::removeFavoriteAlbum(const std::string& albumId, ResultCallback callback)
{
    m_favoriteEdit("deleteFavoriteAlbum", "/user/list/MyAlbum/delete/", albumId, std::move(callback),
                   [albumId](HraClient& client, ResultCallback done) {
                       // The local lists change before the caller is told, so a callback that
                       // reads them no longer finds the album.
                       client.m_albumRemoved(albumId);
                       done(true);
                   });
}

void HraClient::addFavoriteAlbum(const std::string& albumId, ResultCallback callback)
{
    // Added at the service: fetch the album the local lists and the index keep.
    m_favoriteEdit("createFavoriteAlbum", "/user/list/MyAlbum/add/", albumId, std::move(callback),
                   [albumId](HraClient& client, ResultCallback done) {
                       // A fresh weak pointer is taken because the album fetch is a second
                       // request, and the client may end while it is under way.
                       std::weak_ptr<HraClient> weak = hraWeakClient(client.weakSelf);
                       client.getAlbumWithTracks(albumId, [weak, done](bool fetched, std::optional<Data::Album> album) {
                           const auto owner = weak.lock();
                           if (!owner) return;
                           // Without the album record there is nothing to store, so the id set,
                           // the list and the index stay as they were.
                           if (!fetched || !album) {
                               owner->logLine("HRA createFavoriteAlbum error retrieving album");
                               done(false);
                               return;
                           }
                           owner->m_albumAdded(std::move(*album));
                           done(true);
                       });
                   });
}

void HraClient::m_albumAdded(Data::Album album)
{
    // Held to the end, since the id set, the list, the index and the edit record must change as
    // one. m_recordEdit relies on this lock and takes none itself.
    std::lock_guard lock(favoritesMutex);
    const std::string id = album.parentDeviceOrStreamingId;
    favoriteAlbumIds.insert(id);
    // Adding an album twice must not put it in the list twice; the id set ignores duplicates by
    // itself.
    const bool cached = std::any_of(favoriteAlbums.begin(), favoriteAlbums.end(),
                                    [&](const Data::Album& known) { return known.isSameAlbum(album); });
    if (!cached) {
        // Set before the two copies are made, so that the index and the list carry the same date.
        album.favoritedDate = hraNowSeconds();
        if (favoritesIndex) favoritesIndex->addAlbum(album);
        favoriteAlbums.push_back(album);
    }
    // Recorded even when the album was already cached, because a refresh under way may have read
    // its list before the album was added.
    m_recordEdit(FavoriteEdit{true, true, id, album, std::nullopt});
}

void HraClient::m_albumRemoved(const std::string& albumId)
{
    std::lock_guard lock(favoritesMutex);
    // Erasing an id that is not there does nothing, so removing an album twice is harmless.
    favoriteAlbumIds.erase(albumId);
    const auto found = std::find_if(favoriteAlbums.begin(), favoriteAlbums.end(), [&](const Data::Album& known) {
        return known.parentDeviceOrStreamingId == albumId;
    });
    if (found != favoriteAlbums.end()) favoriteAlbums.erase(found);
    if (favoritesIndex) favoritesIndex->removeAlbum(Service::HRA, albumId);
    // An edit that is not an addition carries no record; the id is enough to drop the album from a
    // refreshed list.
    m_recordEdit(FavoriteEdit{true, false, albumId, std::nullopt, std::nullopt});
}

void HraClient::getFeaturedAlbums(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                                  AlbumListCallback callback)
{
    // The cast gives null both for a null query and for a request of another type, so the test
    // below covers the two at once.
    const auto* category = dynamic_cast<const HraBrowseRequest*>(query.get());
    const auto http = httpClientSnapshot();
    if (!category || (category->kind != 0 && category->kind != 3 && category->kind != 4) || apiBase().empty() ||
        !http) {
        callback(false, 0, {});
        return;
    }
    // The catalogue lists go out with whatever session there is, none included.
    const std::string body = "userData=" + session().userData;
    const std::string value = Util::percentEncode(category->value);
    // Kind 3 asks for a label's albums, while 0 and 4 share the category address; for kind 3 the
    // value goes out as "&label=", otherwise as "&category=".
    auto call = category->kind == 3
                    ? albumList("getAlbumsFeatured", apiBase() + "/vault/labels/ListLabelContent",
                                body + "&label=" + value + "&lang=" + language())
                    : albumList("getAlbumsFeatured", apiBase() + "/vault/categories/ListCategorieContent/",
                                body + "&category=" + value + "&lang=" + language());
    // A negative offset becomes 0 before the conversion to unsigned; -1 would otherwise turn into
    // 2^64-1.
    hraStartPagedList<Data::Album>(http, logger(), std::move(call),
                                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count,
                                   std::move(callback));
}

void HraClient::getFavoriteAlbums(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset,
                                  std::int64_t count, AlbumListCallback callback)
{
    const auto body = sessionBody(true);
    const auto http = httpClientSnapshot();
    if (!body || apiBase().empty() || !http) {
        callback(false, 0, {});
        return;
    }
    // An unknown key falls back to "added". With sortKey 1 and ascending 0 the body ends in
    // "&sort=-title".
    const char* key = sortKey == 1 ? "title" : sortKey == 2 ? "artist" : "added";
    auto call = albumList("getAlbumsFavorites", apiBase() + "/user/list/MyAlbum/",
                          *body + (ascending ? "&sort=+" : "&sort=-") + key);
    call.errorCodeEnds = true;
    hraStartPagedList<Data::Album>(http, logger(), std::move(call),
                                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count,
                                   std::move(callback));
}

void HraClient::getPurchasedAlbums(std::int64_t offset, std::int64_t count, PurchasedAlbumsCallback callback)
{
    const auto body = sessionBody(false);
    const auto http = httpClientSnapshot();
    if (!body || apiBase().empty() || !http) {
        callback(false, 0, {}, 0);
        return;
    }
    auto call = albumList("getAlbumsFavorites", apiBase() + "/user/list/MyPurchases/", *body);
    call.enveloped = false;
    // The wrapper only adapts the callback's shape: the caller expects a fourth argument, which is
    // always 0 here.
    hraStartPagedList<Data::Album>(
        http, logger(), std::move(call), static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count,
        [callback = std::move(callback)](bool ok, std::int64_t total, std::vector<Data::Album> albums) {
            callback(ok, total, std::move(albums), 0);
        });
}

// ---------------------------------------------------------------------------------------
// The favourites refresh.

void HraClient::m_recordEdit(FavoriteEdit edit)
{
    // The caller must hold favoritesMutex, which guards both the flag and the vector. Outside a
    // refresh an edit needs no record, as the lists already contain it.
    if (m_refreshing) m_editsDuringRefresh.push_back(std::move(edit));
}

// Several callers share one refresh: the first starts the requests, later ones only add their
// callback, and m_finishRefresh answers them together.
void HraClient::refreshFavoriteAlbumsIndex(ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    {
        // The lock ends with this block, before any request starts: a request that fails at once
        // calls back on this thread, and m_finishRefresh then locks the same mutex.
        std::lock_guard lock(favoritesMutex);
        m_refreshWaiters.push_back(std::move(callback));
        if (m_refreshing) return;
        m_refreshing = true;
        m_editsDuringRefresh.clear();
    }
    // Taken before the first read, so that a sign-out or a new sign-in during either request shows
    // up in m_finishRefresh.
    const std::uint64_t generation = session().generation;
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    // Key 0 and ascending 0 ask for "-added", at most 10000 albums from the start.
    getFavoriteAlbums(0, 0, 0, 10000, [weak, generation](bool ok, std::int64_t, std::vector<Data::Album> albums) {
        const auto client = weak.lock();
        if (!client) return;
        // A failed album list ends the refresh without asking for the tracks, because the two are
        // replaced together or not at all.
        if (!ok) {
            client->m_finishRefresh(generation, false, {}, {});
            return;
        }
        // The albums travel inside the callback until the tracks arrive. The lambda is mutable so
        // that they can be moved on; in a const one std::move would copy them.
        client->getFavoriteTracks(
            0, 0, 0, 10000,
            [weak, generation, albums = std::move(albums)](bool tracksOk, std::int64_t,
                                                            std::vector<Data::Track> tracks) mutable {
                const auto owner = weak.lock();
                if (!owner) return;
                owner->m_finishRefresh(generation, tracksOk, std::move(albums), std::move(tracks));
            });
    });
}

void HraClient::m_finishRefresh(std::uint64_t generation, bool ok, std::vector<Data::Album> albums,
                                std::vector<Data::Track> tracks)
{
    // Lists read for a session that has ended since belong to nobody.
    if (session().generation != generation) ok = false;
    std::vector<ResultCallback> waiters;
    {
        std::lock_guard lock(favoritesMutex);
        const auto locked = std::chrono::steady_clock::now();
        if (ok) {
            // Edits confirmed while the lists were read are newer than the lists.
            for (auto& edit : m_editsDuringRefresh) {
                // Replayed in the order they were made. Erasing before adding leaves one copy
                // whether or not the service's list already had the album, and an add followed by
                // a remove leaves none.
                if (edit.album) {
                    std::erase_if(albums, [&](const Data::Album& a) { return a.parentDeviceOrStreamingId == edit.id; });
                    if (edit.added && edit.albumRecord) albums.push_back(std::move(*edit.albumRecord));
                } else {
                    std::erase_if(tracks, [&](const Data::Track& t) { return t.locationDevOrStreamingId == edit.id; });
                    if (edit.added && edit.trackRecord) tracks.push_back(std::move(*edit.trackRecord));
                }
            }
            // Rebuilt from the merged lists, so the ids agree with the records stored below.
            favoriteAlbumIds.clear();
            for (const auto& album : albums) favoriteAlbumIds.insert(album.parentDeviceOrStreamingId);
            favoriteTrackIds.clear();
            for (const auto& track : tracks) favoriteTrackIds.insert(track.locationDevOrStreamingId);
            // Must come before the two moves, which leave the local vectors without their
            // contents.
            if (favoritesIndex) favoritesIndex->replaceService(Service::HRA, albums, tracks);
            favoriteAlbums = std::move(albums);
            favoriteTracks = std::move(tracks);
        }
        // Cleared after a failure too; otherwise later callers would join a refresh that never
        // ends.
        m_refreshing = false;
        m_editsDuringRefresh.clear();
        // Taken out under the lock, so a caller arriving from now on starts a refresh of its own
        // and is not added to a list already being answered.
        waiters = std::move(m_refreshWaiters);
        m_refreshWaiters.clear();
        // Measures how long the lock was held, not the wait for it, since the start was read after
        // locking.
        m_refreshLockNanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - locked).count();
    }
    // Called after the lock is released, so a waiter may edit favourites or ask for another
    // refresh, both of which lock the same mutex. Empty callbacks are skipped.
    for (auto& waiter : waiters)
        if (waiter) waiter(ok);
}

}  // namespace Corvelane::Streaming
