// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlist routes' steps for a playlist of the user at a streaming service: the change is
// made at the service by its client, the client's cached playlists fetched again, and the
// desktop's branch of that service rebuilt on the main thread before the answer. A chain whose
// remote control has gone (the program is quitting) ends without answering; its slot then
// answers 503.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

class NetworkRemoteControl;
class ReplySlot;
class RemoteStreamingClient;

// The service's client when it is signed in. Otherwise the slot is answered: 400, with the
// reason in words when a client exists but nobody is signed in to it. Any thread.
std::shared_ptr<RemoteStreamingClient> signedInClientOrRefusal(NetworkRemoteControl& control,
                                                                Streaming::Service service,
                                                                const std::shared_ptr<ReplySlot>& slot);

// POST /playlist/create: 200 with {"service":WORD,"streamingId":ID} once the panel knows it.
void createStreamingPlaylist(std::weak_ptr<NetworkRemoteControl> owner, std::shared_ptr<RemoteStreamingClient> client,
                             const std::string& title, std::shared_ptr<ReplySlot> slot);

enum class StreamingPlaylistChange { remove, rename, description };
// DELETE /playlist, /playlist/rename and /playlist/description: 200 or 400.
void changeStreamingPlaylist(std::weak_ptr<NetworkRemoteControl> owner, std::shared_ptr<RemoteStreamingClient> client,
                             StreamingPlaylistChange change, const std::string& streamingId, const std::string& text,
                             std::function<void(bool)> reply);

// /playlist/tracks/add: the service's own tracks appended, then moved to `position` when one
// is given and it is not the end.
void addStreamingPlaylistTracks(std::shared_ptr<RemoteStreamingClient> client, const std::string& streamingId,
                                std::vector<std::string> trackIds, std::optional<std::uint64_t> position,
                                std::function<void(bool)> reply);
// DELETE /playlist/tracks: the entries at the positions (in request order) removed.
void removeStreamingPlaylistTracks(std::shared_ptr<RemoteStreamingClient> client, const std::string& streamingId,
                                   std::vector<std::uint64_t> positions, std::function<void(bool)> reply);
// /playlist/tracks/reorder: the entries at `from` (in the order sent) moved before `to`.
void reorderStreamingPlaylistTracks(std::shared_ptr<RemoteStreamingClient> client, const std::string& streamingId,
                                    std::vector<std::uint64_t> from, std::uint64_t to, std::function<void(bool)> reply);

// The entry ids and the destination a move asks of the service: positions at or past
// `trackCount` are skipped; each one before the running destination counts as moved from
// above it and lowers it. Pure.
struct StreamingMove {
    std::vector<std::string> entryIds;
    std::int64_t destination = 0;
    std::int64_t movedAbove = 0;
};
StreamingMove streamingMove(const std::vector<std::string>& entryIdsInOrder, const std::vector<std::uint64_t>& from,
                            std::uint64_t to);

}  // namespace Corvelane::Remote
