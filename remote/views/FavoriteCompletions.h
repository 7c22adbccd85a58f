// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a favourites request for an item of a streaming service or of the radio and podcast
// directory is finished once the service has answered: the reply, the favourites event and
// view reloads for the remote clients, the desktop page, the transport bar's favourite
// button, or the playlists panel. Each completion may be called on any thread, once; the
// work that touches pages, presenters or the play queue goes to the main queue. A completion
// whose remote control is gone does nothing, and its dropped reply answers 503.

#include "foundation/records/StreamingService.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Remote {

class NetworkRemoteControl;
class RemoteStreamingClient;

// The kinds of favourite item, as the favourites event names them.
enum class FavoriteKind : int { album = 0, track = 1, artist = 2, radio = 3, podcast = 4 };

// (success) → 200 or 400, no body; copies share one reply.
using ReplyCallback = std::function<void(bool success)>;
using ServiceCompletion = std::function<void(bool ok)>;

// The favourites event for the kind, then a reload of the remote views listing that kind;
// for a service item, a radio station or a podcast the desktop page listing them too.
// Main thread.
void notifyFavoritesChanged(NetworkRemoteControl& control, FavoriteKind kind,
                            std::optional<Streaming::Service> service);

// A track marked (`adding`) or unmarked at its service. Adding queues its main-thread step
// before answering; removing answers first. The step tells of the change and sets the
// transport bar's button when the playing track is this one.
ServiceCompletion trackFavoriteCompletion(std::weak_ptr<NetworkRemoteControl> control, ReplyCallback reply,
                                          std::optional<Streaming::Service> service, std::string streamingId,
                                          bool adding);
// An album or artist: answers at once, then tells of the change from the main queue.
ServiceCompletion itemFavoriteCompletion(std::weak_ptr<NetworkRemoteControl> control, ReplyCallback reply,
                                         FavoriteKind kind, std::optional<Streaming::Service> service);
// A radio station or podcast: answers from the main queue, whatever the outcome.
ServiceCompletion radioFavoriteCompletion(std::weak_ptr<NetworkRemoteControl> control, ReplyCallback reply,
                                          FavoriteKind kind);
// A playlist followed or no longer followed: on success the client's cached playlists are
// fetched again (whatever that gives), the panel and shortcuts rebuilt, then 200.
ServiceCompletion playlistSubscriptionCompletion(std::weak_ptr<NetworkRemoteControl> control,
                                                 std::shared_ptr<RemoteStreamingClient> client, ReplyCallback reply);

}  // namespace Corvelane::Remote
