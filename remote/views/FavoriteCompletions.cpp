// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/views/FavoriteCompletions.h"

#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/routes/RemoteStreamingClient.h"

#include <vector>

namespace Corvelane::Remote {

namespace {

// Builds the callbacks that run when a favourite change or a playlist subscription finishes: they
// answer the remote client and, on success, refresh what displays the result. The favourite
// completions all lead to notifyFavoritesChanged, which runs in a main-queue step and reloads the
// views listed here for the kind. The remote control is held weakly throughout, so a late
// completion does not keep it alive and refreshes nothing once it is gone. Each completion has its
// own order of reply and refresh.
std::vector<int> reloadedContentKinds(FavoriteKind kind)
{
    switch (kind) {
    case FavoriteKind::album:
        return {9, 16};  // albumsFavorites, albumsStreamingFavorites
    case FavoriteKind::track:
        return {37, 44};  // tracksFavorites, tracksStreamingFavorite
    case FavoriteKind::artist:
        return {31, 33};  // artistsFavorites, artistsStreamingFavorites
    case FavoriteKind::radio:
    case FavoriteKind::podcast:
        return {28};  // radiosFavorites
    }
    // Reached only by a value outside the enumeration; the caller's loop then reloads nothing.
    return {};
}

// Runs `step` on the main queue while the remote control lives.
void onMain(std::weak_ptr<NetworkRemoteControl> control, std::function<void(NetworkRemoteControl&)> step)
{
    Dispatch::runOnMain([control = std::move(control), step = std::move(step)] {
        if (const auto self = control.lock()) step(*self);
    });
}

}  // namespace

// Must run on the main thread, which the completions below ensure through onMain. The desktop is
// told of a streaming item or a radio or podcast: a radio without a service qualifies, a library
// album does not.
void notifyFavoritesChanged(NetworkRemoteControl& control, FavoriteKind kind,
                            std::optional<Streaming::Service> service)
{
    // Without a running server this message is skipped, but the views are still reloaded.
    if (const auto server = control.currentServer()) server->sendStackViewType(static_cast<int>(kind));
    for (const int contentKind : reloadedContentKinds(kind)) control.reloadViewsOfKind(contentKind);
    const bool directoryItem = kind == FavoriteKind::radio || kind == FavoriteKind::podcast;
    // A library item's change is already on the desktop page through the library's own
    // change notifications.
    if ((service || directoryItem) && control.host().favoritesChangedOnDesktop)
        control.host().favoritesChangedOnDesktop(static_cast<int>(kind), service);
}

ServiceCompletion trackFavoriteCompletion(std::weak_ptr<NetworkRemoteControl> control, ReplyCallback reply,
                                          std::optional<Streaming::Service> service, std::string streamingId,
                                          bool adding)
{
    return [control = std::move(control), reply = std::move(reply), service, streamingId = std::move(streamingId),
            adding](bool ok) {
        if (!control.lock()) return;
        auto step = [service, streamingId, adding](NetworkRemoteControl& self) {
            notifyFavoritesChanged(self, FavoriteKind::track, service);
            const auto& host = self.host();
            const auto playing = host.currentTrackIdentity ? host.currentTrackIdentity() : std::nullopt;
            // The button belongs to the track now playing, so it changes only when both service
            // and identifier match. The identifier alone could be the same on two services.
            if (playing && playing->first == service && playing->second == streamingId && host.setTrackFavoriteButton)
                host.setTrackFavoriteButton(adding);
        };
        // Adding hands the refresh to the main queue before replying; removing replies first. A
        // failure replies false and refreshes nothing in either case.
        if (adding) {
            if (ok) onMain(control, step);
            reply(ok);
        } else {
            reply(ok);
            if (ok) onMain(control, step);
        }
    };
}

// Unlike the track completion, this one replies before the refresh whether the item was added or
// removed, and leaves the playing track's button alone.
ServiceCompletion itemFavoriteCompletion(std::weak_ptr<NetworkRemoteControl> control, ReplyCallback reply,
                                         FavoriteKind kind, std::optional<Streaming::Service> service)
{
    return [control = std::move(control), reply = std::move(reply), kind, service](bool ok) {
        if (!control.lock()) return;
        reply(ok);
        // The desktop page and the remote views belong to the main thread, not to the
        // service's completion thread.
        if (ok)
            onMain(control, [kind, service](NetworkRemoteControl& self) { notifyFavoritesChanged(self, kind, service); });
    };
}

ServiceCompletion radioFavoriteCompletion(std::weak_ptr<NetworkRemoteControl> control, ReplyCallback reply,
                                          FavoriteKind kind)
{
    return [control = std::move(control), reply = std::move(reply), kind](bool ok) {
        // The reply is sent inside the main-queue step, so it precedes the refresh and waits for
        // the main queue even on failure.
        onMain(control, [reply, kind, ok](NetworkRemoteControl& self) {
            reply(ok);
            if (ok) notifyFavoritesChanged(self, kind, std::nullopt);
        });
    };
}

ServiceCompletion playlistSubscriptionCompletion(std::weak_ptr<NetworkRemoteControl> control,
                                                 std::shared_ptr<RemoteStreamingClient> client, ReplyCallback reply)
{
    return [control = std::move(control), client = std::move(client), reply = std::move(reply)](bool ok) {
        // A failure is answered at once, without a cache refresh or a main-queue step.
        if (!ok) return reply(false);
        // The refresh's own outcome does not matter: the panel shows whatever the cache holds.
        client->retrieveInCacheUserPlaylists([control, client, reply](bool) {
            // The step holds the client by shared pointer, so it is still alive when the host
            // receives it. The true reply comes last, after the host has been told of the new
            // playlists.
            onMain(control, [client, reply](NetworkRemoteControl& self) {
                if (self.host().streamingPlaylistsChanged) self.host().streamingPlaylistsChanged(client);
                reply(true);
            });
        });
    };
}

}  // namespace Corvelane::Remote
