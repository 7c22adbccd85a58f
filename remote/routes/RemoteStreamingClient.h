// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the favourites and playlist routes ask of a streaming service's client and of the
// radio and podcast directory. The real clients come with the streaming subsystems; until
// then the host gives none and those branches answer as for an absent service.

#include "foundation/records/StreamingService.h"
#include "library/playlists/Playlist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

class RemoteStreamingClient {
public:
    // Called once with the service's success, on any thread.
    using Completion = std::function<void(bool ok)>;
    virtual ~RemoteStreamingClient() = default;

    virtual Streaming::Service service() const = 0;
    virtual bool isLoggedIn() const = 0;

    // The user's favourites at the service; a client that is not signed in completes with
    // false at once.
    virtual void createFavoriteTrack(const std::string& streamingId, Completion done) = 0;
    virtual void deleteFavoriteTrack(const std::string& streamingId, Completion done) = 0;
    virtual void createFavoriteAlbum(const std::string& streamingId, Completion done) = 0;
    virtual void deleteFavoriteAlbum(const std::string& streamingId, Completion done) = 0;
    virtual void createFavoriteArtist(std::int64_t artistId, Completion done) = 0;
    virtual void deleteFavoriteArtist(std::int64_t artistId, Completion done) = 0;
    // Follows, or stops following, a playlist of the service.
    virtual void subscribePlaylist(const std::string& playlistId, Completion done) = 0;
    virtual void unsubscribePlaylist(const std::string& playlistId, Completion done) = 0;

    // Fetches the user's playlists into the client's cache (emptied on failure).
    virtual void retrieveInCacheUserPlaylists(Completion done) = 0;
    // A copy of the cached user playlists, taken whole under the client's lock. Any thread.
    virtual std::vector<Data::Playlist> cachedUserPlaylists() const = 0;
};

class RemoteRadioDirectory {
public:
    using Completion = std::function<void(bool ok)>;
    virtual ~RemoteRadioDirectory() = default;
    virtual void addRadioFavorite(std::uint64_t radioId, Completion done) = 0;
    virtual void removeRadioFavorite(std::uint64_t radioId, Completion done) = 0;
    virtual void addFeedFavorite(std::uint64_t podcastId, Completion done) = 0;
    virtual void removeFeedFavorite(std::uint64_t podcastId, Completion done) = 0;
};

}  // namespace Corvelane::Remote
