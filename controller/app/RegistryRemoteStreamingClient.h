// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A streaming service's client of the registry as the remote routes ask it: favourites, the
// user's playlists and their tracks, edited at the service by the same calls the window makes.

#include "remote/routes/RemoteStreamingClient.h"

#include <memory>

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

// Each call goes on to the one client given at construction, and nothing is stored here besides
// the pointer to it. Favourites and subscriptions hand their completion straight on, while edits
// of an existing playlist cut the client's answer down to success or failure. Editing tracks
// therefore starts with getPlaylist, and a further edit needs the playlist fetched again for its
// token.
class RegistryRemoteStreamingClient final : public Remote::RemoteStreamingClient {
public:
    explicit RegistryRemoteStreamingClient(std::shared_ptr<Streaming::StreamingServiceClient> client);

    // All any thread; completions come on the client's threads.
    Streaming::Service service() const override;
    bool isLoggedIn() const override;
    // create and delete for favourites become the client's add and remove calls.
    void createFavoriteTrack(const std::string& streamingId, Completion done) override;
    void deleteFavoriteTrack(const std::string& streamingId, Completion done) override;
    void createFavoriteAlbum(const std::string& streamingId, Completion done) override;
    void deleteFavoriteAlbum(const std::string& streamingId, Completion done) override;
    void createFavoriteArtist(std::int64_t artistId, Completion done) override;
    void deleteFavoriteArtist(std::int64_t artistId, Completion done) override;
    void subscribePlaylist(const std::string& playlistId, Completion done) override;
    void unsubscribePlaylist(const std::string& playlistId, Completion done) override;
    // Comes before cachedUserPlaylists(), which reads only what the client already holds.
    void retrieveInCacheUserPlaylists(Completion done) override;
    std::vector<Data::Playlist> cachedUserPlaylists() const override;

    // `done` gets true only together with a non-empty id.
    void createPlaylist(const std::string& title, CreatedPlaylist done) override;
    void deletePlaylist(const std::string& streamingId, Completion done) override;
    void renamePlaylist(const std::string& streamingId, const std::string& title, Completion done) override;
    void setPlaylistDescription(const std::string& streamingId, const std::string& description,
                                Completion done) override;
    std::int64_t maxItemCount() const override;
    // `done` gets the playlist on success, or false and an empty optional.
    void getPlaylist(const std::string& streamingId, std::int64_t limit, FetchedPlaylist done) override;
    // `changeToken` is the playlist's token from before the edit; the token that follows the edit
    // is not reported back.
    void addTracksToPlaylist(const std::string& streamingId, const std::vector<std::string>& trackIds,
                             std::int64_t changeToken, Completion done) override;
    void removeTracksFromPlaylist(const std::string& streamingId, const std::vector<std::string>& entryIds,
                                  std::int64_t changeToken, Completion done) override;
    void moveTracksInPlaylist(const std::string& streamingId, const std::vector<std::string>& entryIds,
                              std::int64_t destination, std::int64_t movedAbove, std::int64_t changeToken,
                              Completion done) override;

    // The registry's client behind it.
    const std::shared_ptr<Streaming::StreamingServiceClient>& client() const { return m_client; }

private:
    // Set once in the constructor and held strongly, so the client lives at least as long as this
    // object. client() returns a reference to this member, which must not outlive the object.
    std::shared_ptr<Streaming::StreamingServiceClient> m_client;
};

}  // namespace Corvelane::Controller
