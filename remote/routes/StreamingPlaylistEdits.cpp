// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/StreamingPlaylistEdits.h"

#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteHost.h"
#include "remote/core/ReplySlot.h"
#include "remote/routes/RemoteStreamingClient.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

namespace Corvelane::Remote {

namespace {

using StatusAnswer = std::function<void(bool)>;

// {"service":WORD,"streamingId":ID}, the answer to a playlist made at a service.
std::string createdBody(std::string_view word, const std::string& id)
{
    // The writer escapes the id, which comes from the service. Lengths are passed explicitly
    // because a `string_view` need not end in a null character.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("service");
    writer.String(word.data(), static_cast<rapidjson::SizeType>(word.size()));
    writer.Key("streamingId");
    writer.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The desktop's branch of the client's service and the sidebar's shortcuts follow the refreshed
// cache, then `answer` runs; all on the main thread.
void rebuildThen(std::weak_ptr<NetworkRemoteControl> owner, std::shared_ptr<RemoteStreamingClient> client,
                 std::function<void()> answer)
{
    Dispatch::runOnMain([owner = std::move(owner), client = std::move(client), answer = std::move(answer)] {
        const auto self = owner.lock();
        // Locked only when the job runs, so a queued job does not keep the control alive. If the
        // control has gone by then, neither the rebuild nor `answer` happens.
        if (!self) return;
        if (self->host().streamingPlaylistsChanged) self->host().streamingPlaylistsChanged(client);
        answer();
    });
}

// Each track's entry id at the service, in playlist order.
std::vector<std::string> entryIdsOf(const Data::Playlist& playlist)
{
    // A playlist without a track list gives an empty result, which callers treat like a list where
    // every position is out of range.
    std::vector<std::string> ids;
    if (!playlist.streamingTracks) return ids;
    ids.reserve(playlist.streamingTracks->size());
    // Empty ids are kept on purpose: index N here must stay playlist position N, since callers
    // look entries up by position and skip the empty ones themselves.
    for (const auto& track : *playlist.streamingTracks) ids.push_back(track.playlistTrackId);
    return ids;
}

// Looks only at the client's cached list and asks nothing of the service, so its answer is as
// fresh as the last refresh.
bool cacheHolds(const RemoteStreamingClient& client, const std::string& streamingId)
{
    for (const auto& playlist : client.cachedUserPlaylists())
        if (playlist.streamingId == streamingId) return true;
    return false;
}

}  // namespace

std::shared_ptr<RemoteStreamingClient> signedInClientOrRefusal(NetworkRemoteControl& control, Streaming::Service service,
                                                                const std::shared_ptr<ReplySlot>& slot)
{
    // An unset getter and a null client are refused alike, with a bare 400. After a null return
    // the slot has been written, so the caller has only to stop.
    auto client = control.host().streamingClient ? control.host().streamingClient(service) : nullptr;
    if (!client) {
        slot->write(400);
        return nullptr;
    }
    if (!client->isLoggedIn()) {
        // The companion app shows the body: a bare 400 would read as a fault of its own request.
        slot->writeJson(400, serverFailureBody("Not signed in to " + std::string(Streaming::serviceDisplayName(service)) +
                                               ": sign in to change its playlists."));
        return nullptr;
    }
    return client;
}

void createStreamingPlaylist(std::weak_ptr<NetworkRemoteControl> owner, std::shared_ptr<RemoteStreamingClient> client,
                             const std::string& title, std::shared_ptr<ReplySlot> slot)
{
    // The callbacks share the slot and hold the owner weakly. Once the control is gone they drop
    // the slot unwritten instead of going on.
    client->createPlaylist(title, [owner, client, slot](bool ok, const std::string& id) {
        if (!owner.lock()) return;
        if (!ok) return (void)slot->write(400);
        // The body is built now and stored by value, because `id` is only a reference to the
        // callback's argument while the answer runs later on the main thread.
        const auto answer = [slot, body = createdBody(Streaming::serviceWord(client->service()), id)] {
            slot->writeJson(200, body);
        };
        // The service may list a new playlist a moment after it made it: one more look after a pause.
        // A failed refresh still answers with the playlist, which exists at the service.
        client->retrieveInCacheUserPlaylists([owner, client, id, answer](bool refreshed) {
            if (!refreshed || cacheHolds(*client, id)) return rebuildThen(owner, client, answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // The outcome of this second refresh is ignored: the playlist was made, so the answer
            // is 200 whether or not the cache lists it by now.
            client->retrieveInCacheUserPlaylists([owner, client, answer](bool) { rebuildThen(owner, client, answer); });
        });
    });
}

void changeStreamingPlaylist(std::weak_ptr<NetworkRemoteControl> owner, std::shared_ptr<RemoteStreamingClient> client,
                             StreamingPlaylistChange change, const std::string& streamingId, const std::string& text,
                             StatusAnswer reply)
{
    // The cache is fetched again even when the change failed, and `ok` is carried along, so the
    // reply reports the change and not the refresh. A rename that failed but refreshed well still
    // rebuilds the branch and then answers false.
    auto changed = [owner, client, change, reply](bool ok) {
        if (!owner.lock()) return;
        client->retrieveInCacheUserPlaylists([owner, client, change, reply, ok](bool refreshed) {
            if (!owner.lock()) return;
            // A deletion that happened rebuilds the branch even from a failed refresh (an empty
            // list): the playlist must not stay on the desktop.
            if (change == StreamingPlaylistChange::remove) {
                if (!ok) return reply(false);
                return rebuildThen(owner, client, [reply] { reply(true); });
            }
            // For a rename or a new description, a failed refresh leaves the desktop's branch as
            // it was and passes on the outcome of the change.
            if (!refreshed) return reply(ok);
            rebuildThen(owner, client, [reply, ok] { reply(ok); });
        });
    };
    // Exactly one case takes `changed`. A new enumerator needs its own case here: without one,
    // `changed` is destroyed uncalled and `reply` never runs.
    switch (change) {
    case StreamingPlaylistChange::remove: client->deletePlaylist(streamingId, std::move(changed)); break;
    case StreamingPlaylistChange::rename: client->renamePlaylist(streamingId, text, std::move(changed)); break;
    case StreamingPlaylistChange::description:
        client->setPlaylistDescription(streamingId, text, std::move(changed));
        break;
    }
}

void addStreamingPlaylistTracks(std::shared_ptr<RemoteStreamingClient> client, const std::string& streamingId,
                                std::vector<std::string> trackIds, std::optional<std::uint64_t> position, StatusAnswer reply)
{
    // Refused before the service is contacted.
    if (trackIds.empty()) return reply(false);
    // Asks for 0 items, as only the count, the id and the change token are used from this record.
    client->getPlaylist(streamingId, 0, [client, trackIds = std::move(trackIds), position,
                                         reply](bool ok, std::optional<Data::Playlist> playlist) {
        if (!ok || !playlist) return reply(false);
        // The length before the append is the position of the first new entry. A negative count is
        // raised to 0, since the unsigned cast would turn -1 into a huge number.
        const auto before = static_cast<std::uint64_t>(std::max(playlist->trackCount, 0));
        const std::string id = playlist->streamingId;
        client->addTracksToPlaylist(id, trackIds, playlist->changeToken, [client, id, before, position, reply](bool added) {
            if (!added) return Dispatch::runOnMain([reply] { reply(false); });
            // Without a position, or with one equal to the old length, the append has already put
            // the tracks in place and no move is needed.
            if (!position || *position == before) return Dispatch::runOnMain([reply] { reply(true); });
            // The new entries' ids are known only once the service lists them.
            client->getPlaylist(id, client->maxItemCount(), [client, before, position,
                                                            reply](bool fetched, std::optional<Data::Playlist> record) {
                if (!fetched || !record) return reply(false);
                const auto listed = entryIdsOf(*record);
                std::vector<std::string> entries;
                // Bounded by both the reported count and the entries actually listed, so the loop
                // cannot read past `listed`. With 40 tracks before and 3 added, a full listing
                // yields positions 40 to 42.
                const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(record->trackCount, 0)),
                                                           listed.size());
                for (std::uint64_t at = before; at < count; ++at)
                    if (!listed[at].empty()) entries.push_back(listed[at]);
                // Uses the id and token of the record just fetched, since the token from before
                // the append belongs to an earlier state. The entries come from the end, so for a
                // position before the old length none moves from above it, hence the 0.
                client->moveTracksInPlaylist(record->streamingId, entries, static_cast<std::int64_t>(*position), 0,
                                             record->changeToken, reply);
            });
        });
    });
}

void removeStreamingPlaylistTracks(std::shared_ptr<RemoteStreamingClient> client, const std::string& streamingId,
                                   std::vector<std::uint64_t> positions, StatusAnswer reply)
{
    client->getPlaylist(streamingId, client->maxItemCount(),
                        [client, positions = std::move(positions), reply](bool ok, std::optional<Data::Playlist> playlist) {
                            if (!ok || !playlist) return reply(false);
                            const auto listed = entryIdsOf(*playlist);
                            std::vector<std::string> entries;
                            // Positions are turned into entry ids against one listing, so removing
                            // one entry cannot shift the meaning of the next. With six entries,
                            // positions 5, 1 and 9 give the ids at 5 and 1; 9 is skipped.
                            for (const auto position : positions)
                                if (position < listed.size() && !listed[position].empty())
                                    entries.push_back(listed[position]);
                            // The token comes from the same record as the ids, tying the removal
                            // to the state the positions were read from.
                            client->removeTracksFromPlaylist(playlist->streamingId, entries, playlist->changeToken, reply);
                        });
}

// With six entries, `from` 4, 1 and `to` 3: position 4 is not before 3 and changes nothing;
// position 1 is, so the destination drops to 2 and `movedAbove` becomes 1. The ids go out in the
// order 4, 1.
StreamingMove streamingMove(const std::vector<std::string>& entryIdsInOrder, const std::vector<std::uint64_t>& from,
                            std::uint64_t to)
{
    StreamingMove move;
    auto destination = to;
    std::uint64_t above = 0;
    for (const auto position : from) {
        if (position >= entryIdsInOrder.size()) continue;
        // Compared with the destination as lowered so far, not with `to`, so the order of `from`
        // matters: for `to` 3, positions 0, 2 end at destination 2, while 2, 0 end at 1.
        const bool preceding = position < destination;
        if (!entryIdsInOrder[position].empty()) move.entryIds.push_back(entryIdsInOrder[position]);
        if (preceding) {
            ++above;
            // Cannot wrap below 0: a position smaller than the destination means the destination
            // is at least 1.
            --destination;
        }
    }
    move.destination = static_cast<std::int64_t>(destination);
    move.movedAbove = static_cast<std::int64_t>(above);
    return move;
}

void reorderStreamingPlaylistTracks(std::shared_ptr<RemoteStreamingClient> client, const std::string& streamingId,
                                    std::vector<std::uint64_t> from, std::uint64_t to, StatusAnswer reply)
{
    client->getPlaylist(streamingId, client->maxItemCount(),
                        [client, from = std::move(from), to, reply](bool ok, std::optional<Data::Playlist> playlist) {
                            if (!ok || !playlist) return reply(false);
                            // Ids, destination and change token all derive from this one fetched
                            // record. Positions past what the service listed are skipped, and the
                            // rest still move.
                            const auto move = streamingMove(entryIdsOf(*playlist), from, to);
                            client->moveTracksInPlaylist(playlist->streamingId, move.entryIds, move.destination,
                                                         move.movedAbove, playlist->changeToken, reply);
                        });
}

}  // namespace Corvelane::Remote
