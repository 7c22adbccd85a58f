// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the favourites and playlist routes ask of a streaming service's client and of the
// radio and podcast directory. The host hands out the registry's clients behind it; a host
// without them gives none and those branches answer as for an absent service.

#include "foundation/records/StreamingService.h"
#include "library/playlists/Playlist.h"

#include <cstdint>
#include <functional>
#include <optional>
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

    // The user's own playlists at the service. Each completes once, on any thread; a client
    // that is not signed in, or a service without the call, completes with false.
    using CreatedPlaylist = std::function<void(bool ok, const std::string& streamingId)>;
    // The record with its change token, track count and, up to the limit asked, its tracks
    // with their entry ids ("playlistTrackId").
    using FetchedPlaylist = std::function<void(bool ok, std::optional<Data::Playlist> playlist)>;
    virtual void createPlaylist(const std::string& title, CreatedPlaylist done) { done(false, {}); }
    virtual void deletePlaylist(const std::string& streamingId, Completion done) { (void)streamingId, done(false); }
    virtual void renamePlaylist(const std::string& streamingId, const std::string& title, Completion done)
    {
        (void)streamingId, (void)title, done(false);
    }
    virtual void setPlaylistDescription(const std::string& streamingId, const std::string& description,
                                        Completion done)
    {
        (void)streamingId, (void)description, done(false);
    }
    // The most tracks one fetch of a playlist returns.
    virtual std::int64_t maxItemCount() const { return 0; }
    virtual void getPlaylist(const std::string& streamingId, std::int64_t limit, FetchedPlaylist done)
    {
        (void)streamingId, (void)limit, done(false, std::nullopt);
    }
    // The edits of a playlist's tracks carry the change token of the record they were made on.
    virtual void addTracksToPlaylist(const std::string& streamingId, const std::vector<std::string>& trackIds,
                                     std::int64_t changeToken, Completion done)
    {
        (void)streamingId, (void)trackIds, (void)changeToken, done(false);
    }
    virtual void removeTracksFromPlaylist(const std::string& streamingId, const std::vector<std::string>& entryIds,
                                          std::int64_t changeToken, Completion done)
    {
        (void)streamingId, (void)entryIds, (void)changeToken, done(false);
    }
    // `movedAbove`: how many of the moved entries stood before `destination`.
    virtual void moveTracksInPlaylist(const std::string& streamingId, const std::vector<std::string>& entryIds,
                                      std::int64_t destination, std::int64_t movedAbove, std::int64_t changeToken,
                                      Completion done)
    {
        (void)streamingId, (void)entryIds, (void)destination, (void)movedAbove, (void)changeToken, done(false);
    }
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
