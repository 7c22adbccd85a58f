// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/RegistryRemoteStreamingClient.h"

#include "streaming/client/StreamingServiceClient.h"

namespace Corvelane::Controller {

namespace {

// An edit's answer carries the playlist's next change token, which the routes do not keep:
// the next edit fetches the record again.
Streaming::StreamingServiceClient::PlaylistEditCallback edited(Remote::RemoteStreamingClient::Completion done)
{
    // Only `ok` goes on. `done` is moved into the returned callback, so it lives as long as the
    // client keeps that callback.
    return [done = std::move(done)](bool ok, std::optional<std::int64_t>) { done(ok); };
}

}  // namespace

// `client` must not be null: every method here dereferences it without a check.
RegistryRemoteStreamingClient::RegistryRemoteStreamingClient(std::shared_ptr<Streaming::StreamingServiceClient> client)
    : m_client(std::move(client))
{
}

Streaming::Service RegistryRemoteStreamingClient::service() const { return m_client->serviceId(); }
bool RegistryRemoteStreamingClient::isLoggedIn() const { return m_client->isLoggedIn(); }

// `done` goes to the client unwrapped, as in the other favourite and subscription calls, so it
// runs when and on whichever thread the client calls it.
void RegistryRemoteStreamingClient::createFavoriteTrack(const std::string& id, Completion done)
{
    m_client->addFavoriteTrack(id, std::move(done));
}
void RegistryRemoteStreamingClient::deleteFavoriteTrack(const std::string& id, Completion done)
{
    m_client->removeFavoriteTrack(id, std::move(done));
}
void RegistryRemoteStreamingClient::createFavoriteAlbum(const std::string& id, Completion done)
{
    m_client->addFavoriteAlbum(id, std::move(done));
}
void RegistryRemoteStreamingClient::deleteFavoriteAlbum(const std::string& id, Completion done)
{
    m_client->removeFavoriteAlbum(id, std::move(done));
}
// Artists are named by an integer id, while tracks, albums and playlists are named by strings.
void RegistryRemoteStreamingClient::createFavoriteArtist(std::int64_t id, Completion done)
{
    m_client->addFavoriteArtist(id, std::move(done));
}
void RegistryRemoteStreamingClient::deleteFavoriteArtist(std::int64_t id, Completion done)
{
    m_client->removeFavoriteArtist(id, std::move(done));
}
void RegistryRemoteStreamingClient::subscribePlaylist(const std::string& id, Completion done)
{
    m_client->subscribePlaylist(id, std::move(done));
}
void RegistryRemoteStreamingClient::unsubscribePlaylist(const std::string& id, Completion done)
{
    m_client->unsubscribePlaylist(id, std::move(done));
}
// `done` tells only that the fetch ended and whether it worked. The lists themselves are read
// afterwards with cachedUserPlaylists().
void RegistryRemoteStreamingClient::retrieveInCacheUserPlaylists(Completion done)
{
    m_client->getUserPlaylistsCached(std::move(done));
}
// Starts no fetch. The vector is returned by value, so the caller may keep or change it without
// touching the client's cache.
std::vector<Data::Playlist> RegistryRemoteStreamingClient::cachedUserPlaylists() const
{
    return m_client->cachedUserPlaylistsCopy();
}

// Success needs an id as well, since a caller could not address the new playlist without one: an
// answer of true with an empty id reaches `done` as false.
void RegistryRemoteStreamingClient::createPlaylist(const std::string& title, CreatedPlaylist done)
{
    // As the window makes one: private, not collaborative, no description.
    m_client->createPlaylist(title, std::string(), false, false,
                             [done = std::move(done)](bool ok, const std::string& id) { done(ok && !id.empty(), id); });
}
void RegistryRemoteStreamingClient::deletePlaylist(const std::string& id, Completion done)
{
    m_client->deletePlaylist(id, std::move(done));
}
// Takes no change token, as with the description below; the edits of a playlist's tracks do need
// one.
void RegistryRemoteStreamingClient::renamePlaylist(const std::string& id, const std::string& title, Completion done)
{
    m_client->renamePlaylist(id, title, edited(std::move(done)));
}
void RegistryRemoteStreamingClient::setPlaylistDescription(const std::string& id, const std::string& description,
                                                           Completion done)
{
    m_client->setPlaylistDescription(id, description, edited(std::move(done)));
}
std::int64_t RegistryRemoteStreamingClient::maxItemCount() const { return m_client->maxItemCount(); }

void RegistryRemoteStreamingClient::getPlaylist(const std::string& id, std::int64_t limit, FetchedPlaylist done)
{
    // The callback captures `done` and not `this`, so this object may be gone by the time the
    // answer comes.
    m_client->getPlaylist(id, 0, limit, [done = std::move(done)](bool ok, const Data::Playlist* playlist) {
        // A success without a record counts as a failure, which also keeps the dereference below
        // from meeting a null pointer.
        if (!ok || !playlist) return done(false, std::nullopt);
        // Copies the record into the optional, so the receiver does not depend on how long the
        // client's pointer stays valid.
        done(true, *playlist);
    });
}
void RegistryRemoteStreamingClient::addTracksToPlaylist(const std::string& id, const std::vector<std::string>& trackIds,
                                                        std::int64_t changeToken, Completion done)
{
    m_client->addTracksToPlaylist(id, trackIds, changeToken, true, edited(std::move(done)));
}
// Takes the ids of entries in the playlist, as moving does, not the track ids that adding takes.
void RegistryRemoteStreamingClient::removeTracksFromPlaylist(const std::string& id,
                                                             const std::vector<std::string>& entryIds,
                                                             std::int64_t changeToken, Completion done)
{
    m_client->removeTracksFromPlaylist(id, entryIds, changeToken, edited(std::move(done)));
}
// `destination`, `movedAbove` and `changeToken` share one type, so swapping two of them would
// still compile. They go on unchanged: working out the positions is left to the caller.
void RegistryRemoteStreamingClient::moveTracksInPlaylist(const std::string& id, const std::vector<std::string>& entryIds,
                                                         std::int64_t destination, std::int64_t movedAbove,
                                                         std::int64_t changeToken, Completion done)
{
    m_client->moveTracksInPlaylist(id, entryIds, destination, movedAbove, changeToken, edited(std::move(done)));
}

}  // namespace Corvelane::Controller
