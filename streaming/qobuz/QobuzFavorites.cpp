// SPDX-License-Identifier: GPL-3.0-or-later
// The user's favourites: the six edits, the refresh of the favourites cache and index, and
// the user-library refresh after sign-in.
//
// Lock order: `favoritesMutex` first, the index's own lock inside it; nothing here takes them
// the other way round. Callbacks run after `favoritesMutex` is released.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/records/JsonAccess.h"
#include "library/favorites/FavoritesIndex.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Corvelane::Streaming {

namespace {

// The favourites refresh asks each list for at most this many records.
constexpr std::int64_t kFavoritesRefreshCount = 100000;

const std::string& qobuzAlbumIdOf(const Data::Album& album)
{
    return album.parentDeviceOrStreamingId;
}

const std::string& qobuzTrackIdOf(const Data::Track& track)
{
    return track.locationDevOrStreamingId;
}

}  // namespace

bool qobuzEditSucceeded(const Data::JsonValue& root)
{
    const auto status = Data::jsonString(Data::jsonMember(root, "status"));
    return status && *status == "success";
}

double QobuzClient::m_nowWithFraction() const
{
    if (m_clock) return static_cast<double>(m_clock());
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return static_cast<double>(micros) / 1e6;
}

void QobuzClient::m_favoriteEdit(const std::string& address, const std::string& name,
                                 std::function<void(QobuzClient& self, ResultCallback callback)> accepted,
                                 ResultCallback callback)
{
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    QobuzSingleCall<bool> call;
    call.address = address;
    // A refusal, an error object or a body that is not JSON: the change was not made.
    call.texts = {"Qobuz " + name + " error: ", "Qobuz " + name + " error"};
    call.read = [](const Data::JsonValue& root) -> std::optional<bool> {
        if (!qobuzEditSucceeded(root)) return std::nullopt;
        return true;
    };
    call.failure = false;
    call.deliver = [weak, accepted = std::move(accepted), callback = std::move(callback)](bool ok) {
        const auto self = weak.lock();
        if (!self) return;
        if (!ok) {
            callback(false);
            return;
        }
        accepted(*self, callback);
    };
    qobuzSend(*this, std::move(call));
}

// ---------------------------------------------------------------------------------------
// Adds: the edit, then the item fetched again and stored once.

void QobuzClient::addFavoriteAlbum(const std::string& albumId, ResultCallback callback)
{
    m_favoriteEdit(
        m_endpoints.apiBase + "/favorite/create?album_ids=" + queryValue(albumId), "createFavoriteAlbum",
        [albumId](QobuzClient& self, ResultCallback done) {
            std::weak_ptr<QobuzClient> weak = qobuzSelf(self.weakSelf);
            self.getAlbumWithTracks(albumId, [weak, albumId, done](bool ok, std::optional<Data::Album> album) {
                const auto client = weak.lock();
                if (!client) return;
                if (!ok || !album) {
                    // The service holds the favourite: the toggle must say so; the record
                    // comes with the next refresh.
                    client->m_log("Qobuz createFavoriteAlbum error retrieving album");
                    {
                        std::lock_guard lock(client->favoritesMutex);
                        client->favoriteAlbumIds.insert(albumId);
                    }
                    done(true);
                    return;
                }
                const double now = client->m_nowWithFraction();
                {
                    std::lock_guard lock(client->favoritesMutex);
                    client->favoriteAlbumIds.insert(qobuzAlbumIdOf(*album));
                    auto& albums = client->favoriteAlbums;
                    const bool held = std::any_of(albums.begin(), albums.end(),
                                                  [&](const Data::Album& a) { return a.isSameAlbum(*album); });
                    if (!held) {
                        album->favoritedDate = now;
                        if (client->favoritesIndex) client->favoritesIndex->addAlbum(*album);
                        albums.push_back(std::move(*album));
                    }
                }
                done(true);
            });
        },
        std::move(callback));
}

void QobuzClient::addFavoriteArtist(std::int64_t artistId, ResultCallback callback)
{
    m_favoriteEdit(
        m_endpoints.apiBase + "/favorite/create?artist_ids=" + std::to_string(artistId), "createFavoriteArtist",
        [artistId](QobuzClient& self, ResultCallback done) {
            std::weak_ptr<QobuzClient> weak = qobuzSelf(self.weakSelf);
            self.getArtist(artistId, [weak, artistId, done](bool ok, std::optional<Data::Artist> artist) {
                const auto client = weak.lock();
                if (!client) return;
                if (!ok || !artist) {
                    client->m_log("Qobuz createFavoriteArtist error retrieving artist");
                    {
                        std::lock_guard lock(client->favoritesMutex);
                        client->favoriteArtistIds.insert(artistId);
                    }
                    done(true);
                    return;
                }
                const double now = client->m_nowWithFraction();
                {
                    std::lock_guard lock(client->favoritesMutex);
                    client->favoriteArtistIds.insert(artist->streamingId);
                    auto& artists = client->favoriteArtists;
                    const bool held = std::any_of(artists.begin(), artists.end(),
                                                  [&](const Data::Artist& a) { return a.isSameArtist(*artist); });
                    if (!held) {
                        artist->favoritedDate = now;
                        if (client->favoritesIndex) client->favoritesIndex->addArtist(*artist);
                        artists.push_back(std::move(*artist));
                    }
                }
                done(true);
            });
        },
        std::move(callback));
}

void QobuzClient::addFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    m_favoriteEdit(
        m_endpoints.apiBase + "/favorite/create?track_ids=" + queryValue(trackId), "createFavoriteTrack",
        [trackId](QobuzClient& self, ResultCallback done) {
            std::weak_ptr<QobuzClient> weak = qobuzSelf(self.weakSelf);
            self.getTrack(trackId, [weak, trackId, done](bool ok, const Data::Track* track, std::int32_t) {
                const auto client = weak.lock();
                if (!client) return;
                if (!ok || !track) {
                    client->m_log("Qobuz createFavoriteTrack error retrieving track");
                    {
                        std::lock_guard lock(client->favoritesMutex);
                        client->favoriteTrackIds.insert(trackId);
                    }
                    done(true);
                    return;
                }
                const double now = client->m_nowWithFraction();
                {
                    std::lock_guard lock(client->favoritesMutex);
                    client->favoriteTrackIds.insert(qobuzTrackIdOf(*track));
                    auto& tracks = client->favoriteTracks;
                    const bool held = std::any_of(tracks.begin(), tracks.end(),
                                                  [&](const Data::Track& t) { return t.isSameItem(*track); });
                    if (!held) {
                        Data::Track added = *track;
                        added.favoritedDate = now;
                        if (client->favoritesIndex) client->favoritesIndex->addTrack(added);
                        tracks.push_back(std::move(added));
                    }
                }
                done(true);
            });
        },
        std::move(callback));
}

// ---------------------------------------------------------------------------------------
// Removes: the edit, then the id, the first record with it and its index row.

void QobuzClient::removeFavoriteAlbum(const std::string& albumId, ResultCallback callback)
{
    m_favoriteEdit(
        m_endpoints.apiBase + "/favorite/delete?album_ids=" + queryValue(albumId), "deleteFavoriteAlbum",
        [albumId](QobuzClient& self, ResultCallback done) {
            {
                std::lock_guard lock(self.favoritesMutex);
                self.favoriteAlbumIds.erase(albumId);
                auto& albums = self.favoriteAlbums;
                const auto found = std::find_if(albums.begin(), albums.end(),
                                                [&](const Data::Album& a) { return qobuzAlbumIdOf(a) == albumId; });
                if (found != albums.end()) albums.erase(found);
                if (self.favoritesIndex) self.favoritesIndex->removeAlbum(Service::Qobuz, albumId);
            }
            done(true);
        },
        std::move(callback));
}

void QobuzClient::removeFavoriteArtist(std::int64_t artistId, ResultCallback callback)
{
    m_favoriteEdit(
        m_endpoints.apiBase + "/favorite/delete?artist_ids=" + std::to_string(artistId), "deleteFavoriteArtist",
        [artistId](QobuzClient& self, ResultCallback done) {
            {
                std::lock_guard lock(self.favoritesMutex);
                self.favoriteArtistIds.erase(artistId);
                auto& artists = self.favoriteArtists;
                const auto found = std::find_if(artists.begin(), artists.end(),
                                                [&](const Data::Artist& a) { return a.streamingId == artistId; });
                if (found != artists.end()) artists.erase(found);
                if (self.favoritesIndex) self.favoritesIndex->removeArtist(Service::Qobuz, artistId);
            }
            done(true);
        },
        std::move(callback));
}

void QobuzClient::removeFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    m_favoriteEdit(
        m_endpoints.apiBase + "/favorite/delete?track_ids=" + queryValue(trackId), "deleteFavoriteTrack",
        [trackId](QobuzClient& self, ResultCallback done) {
            {
                std::lock_guard lock(self.favoritesMutex);
                self.favoriteTrackIds.erase(trackId);
                auto& tracks = self.favoriteTracks;
                const auto found = std::find_if(tracks.begin(), tracks.end(),
                                                [&](const Data::Track& t) { return qobuzTrackIdOf(t) == trackId; });
                if (found != tracks.end()) tracks.erase(found);
                if (self.favoritesIndex) self.favoritesIndex->removeTrack(Service::Qobuz, trackId);
            }
            done(true);
        },
        std::move(callback));
}

// ---------------------------------------------------------------------------------------
// The refresh.

void QobuzClient::refreshFavoriteAlbumsIndex(ResultCallback callback)
{
    // A caller waiting for the refresh (the settings page, a remote route) hears back.
    if (!isLoggedIn()) {
        callback(false);
        return;
    }
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    // Each kind is replaced once its own list arrived: a failed list leaves its rows (and the
    // later kinds') as they were, so the favourites stay searchable.
    getFavoriteAlbums(0, 0, 0, kFavoritesRefreshCount, [weak, callback](bool ok, std::int64_t,
                                                                         std::vector<Data::Album> albums) {
        if (!ok) {
            callback(false);
            return;
        }
        const auto self = weak.lock();
        if (!self) return;
        if (self->favoritesIndex) self->favoritesIndex->replaceServiceAlbums(Service::Qobuz, albums);
        {
            std::lock_guard lock(self->favoritesMutex);
            self->favoriteAlbumIds.clear();
            for (const auto& album : albums) self->favoriteAlbumIds.insert(qobuzAlbumIdOf(album));
            self->favoriteAlbums = std::move(albums);
        }
        self->getFavoriteTracks(0, 0, 0, kFavoritesRefreshCount, [weak, callback](bool tracksOk, std::int64_t,
                                                                                  std::vector<Data::Track> tracks) {
            if (!tracksOk) {
                callback(false);
                return;
            }
            const auto client = weak.lock();
            if (!client) return;
            if (client->favoritesIndex) client->favoritesIndex->replaceServiceTracks(Service::Qobuz, tracks);
            {
                std::lock_guard lock(client->favoritesMutex);
                client->favoriteTrackIds.clear();
                for (const auto& track : tracks) client->favoriteTrackIds.insert(qobuzTrackIdOf(track));
                client->favoriteTracks = std::move(tracks);
            }
            client->getFavoriteArtists(0, 0, 0, kFavoritesRefreshCount,
                                       [weak, callback](bool artistsOk, std::int64_t, std::vector<Data::Artist> artists) {
                                           if (!artistsOk) {
                                               callback(false);
                                               return;
                                           }
                                           const auto last = weak.lock();
                                           if (!last) return;
                                           if (last->favoritesIndex)
                                               last->favoritesIndex->replaceServiceArtists(Service::Qobuz, artists);
                                           {
                                               std::lock_guard lock(last->favoritesMutex);
                                               last->favoriteArtistIds.clear();
                                               for (const auto& artist : artists)
                                                   last->favoriteArtistIds.insert(artist.streamingId);
                                               last->favoriteArtists = std::move(artists);
                                           }
                                           callback(true);
                                       });
        });
    });
}

void QobuzClient::refreshUserLibrary(ResultCallback favoritesDone, ResultCallback playlistsDone)
{
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    if (!isLoggedIn()) {
        favoritesDone(false);
        playlistsDone(false);
        return;
    }
    refreshFavoriteAlbumsIndex([weak, favoritesDone](bool ok) {
        if (!ok) {
            favoritesDone(false);
            return;
        }
        const auto self = weak.lock();
        if (!self) return;
        if (!self->isLoggedIn()) {
            favoritesDone(false);
            return;
        }
        self->retrieveInCachePurchasedTracks(favoritesDone);
    });
    getUserPlaylistsCached([weak, playlistsDone](bool ok) {
        const auto self = weak.lock();
        if (!self) return;
        // The panel may show its lists now, even the old ones a failed fetch kept; a session
        // that ended meanwhile has none to show.
        if (self->isLoggedIn()) self->markUserPlaylistsCached();
        playlistsDone(ok);
    });
}

}  // namespace Corvelane::Streaming
