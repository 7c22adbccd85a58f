// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the lists need of a streaming service's client to show and edit one of its
// playlists. Clients answer on their own threads.

#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

// A fetched playlist: the record (with the service's change token, count and duration) and
// its tracks in the service's order.
struct StreamingPlaylistContent {
    Data::Playlist playlist;
    std::vector<Data::Track> tracks;
};

class StreamingPlaylistClient {
public:
    using PlaylistAnswer = std::function<void(bool ok, std::shared_ptr<const StreamingPlaylistContent> content)>;
    // (ok, the playlist's new change token)
    using EditAnswer = std::function<void(bool ok, std::int64_t changeToken)>;

    virtual ~StreamingPlaylistClient() = default;
    virtual void getPlaylist(const std::string& playlistId, std::size_t offset, std::size_t limit,
                             PlaylistAnswer answer) = 0;
    virtual void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                     std::int64_t changeToken, bool flag, EditAnswer answer) = 0;
    virtual void removeTracksFromPlaylist(const std::string& playlistId,
                                          const std::vector<std::string>& playlistTrackIds, std::int64_t changeToken,
                                          EditAnswer answer) = 0;
    // A copy of the ids of the user's favourite albums. Any thread.
    virtual std::set<std::string> favoriteAlbumIds() const = 0;
    virtual std::size_t defaultPageSize(bool) const { return 50; }
    virtual std::size_t maxItemCount() const { return 9999; }
    virtual double playlistImageAspectRatio() const { return 1.0; }
};

// The client of a service, or none. Any thread.
using StreamingClientLookup = std::function<std::shared_ptr<StreamingPlaylistClient>(Streaming::Service)>;

// The lists' view of a service's own client: the playlist with its tracks, and the edits
// carrying the playlist's change token (kept when the service gives back none). Holds the
// client weakly, so that an answer running on the client's threads never ends up owning it;
// with the client gone every request fails at once. Any thread.
std::shared_ptr<StreamingPlaylistClient> serviceStreamingPlaylistClient(
    const std::shared_ptr<Streaming::StreamingServiceClient>& client);

}  // namespace Corvelane::Controller
