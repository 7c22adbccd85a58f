// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlaylistTrackAddRoutes.h"

#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/playlists/Playlist.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/queue/PlayQueueJobs.h"
#include "remote/queue/RemoteTrackResolution.h"
#include "remote/routes/LocalPlaylistEdits.h"
#include "remote/routes/StreamingPlaylistEdits.h"

#include <algorithm>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// Answers a request: 200 when the tracks were added, 400 when refused, 500 with the reason
// when the library could not be written.
using Reply = std::function<void(const PlaylistEdit& edit)>;

PlaylistEdit refused()
{
    return PlaylistEdit{};
}

// Where the new tracks go among `count`: a position past the end appends. Bounded in 64 bits
// before it is narrowed, so a huge position never wraps round to the front, and an empty
// playlist starts at 0.
std::int32_t insertionPosition(std::optional<std::uint64_t> insertBefore, std::int32_t count)
{
    const std::uint64_t end = static_cast<std::uint64_t>(std::max<std::int32_t>(count, 0));
    return static_cast<std::int32_t>(insertBefore ? std::min(*insertBefore, end) : end);
}

// The last step, once every entry is resolved: stores the tracks the library does not hold
// yet and inserts them all, in request order, in one transaction. Any thread.
void insertIntoPlaylist(Data::LibraryDatabase& database, std::int64_t playlistId,
                        std::optional<std::uint64_t> insertBefore, std::vector<Data::Track> tracks, const Reply& reply)
{
    reply(editInOneTask(database, [&] {
        std::vector<std::int64_t> ids;
        for (auto& track : tracks) {
            if (!track.track_id && !track.save(&database)) continue;
            if (track.track_id) ids.push_back(*track.track_id);
        }
        Data::Playlist playlist(&database);
        if (!Data::Playlist::load(playlist, playlistId)) return false;
        if (!playlist.playlistId || playlist.service || playlist.type != Data::PlaylistType::normal
            || playlist.predicateText)
            return false;
        if (ids.empty()) return true;
        const auto count = Data::libraryTracksCountAndDuration(playlist, std::nullopt, database).first;
        return playlist.insertTracks(insertionPosition(insertBefore, count), ids);
    }));
}

// A playlist of the library: library tracks are read at once, the other items looked up at
// their services; worker thread.
void addToLocalPlaylist(std::weak_ptr<NetworkRemoteControl> owner, std::shared_ptr<Data::LibraryDatabase> database,
                        std::shared_ptr<Data::PlaylistItemClients> clients, std::int64_t playlistId,
                        std::vector<RemoteTrackEntry> entries, std::optional<std::uint64_t> insertBefore,
                        const Reply& reply)
{
    if (!database) return reply(refused());
    try {
        const Data::Playlist playlist(database.get(), playlistId);
        if (playlist.type != Data::PlaylistType::normal) return reply(refused());
        resolveRemoteTracks(entries, {}, database.get(), clients,
                            [owner, database, playlistId, insertBefore, reply](std::vector<Data::Track> tracks,
                                                                                std::vector<RemoteTrackRefusal>) {
                                if (!owner.lock()) return;
                                // A failing database must answer, not escape into a client's thread.
                                try {
                                    insertIntoPlaylist(*database, playlistId, insertBefore, std::move(tracks), reply);
                                } catch (...) {
                                    reply(refused());
                                }
                            });
    } catch (...) {
        reply(refused());
    }
}

}  // namespace

void addPlaylistTrackAddRoutes(RemoteServer& server)
{
    // Blocking: the JSON list may be long.
    server.addTokenRoute(
        "POST", "^/playlist/tracks/add$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            try {
                const FormFields form = FormFields::parse(request->body);
                const auto service = form.get("service");
                const bool streaming = service && !service->empty();
                const auto named = streaming ? Streaming::serviceFromWord(*service) : std::nullopt;
                const std::string streamingId = streaming ? form.get("streamingId").value_or("") : std::string();
                std::optional<std::int64_t> playlistId;
                if (!streaming) {
                    const auto idText = form.get("playlist_id");
                    playlistId = idText ? readSignedNumber(*idText) : std::nullopt;
                    if (!playlistId) return void(response->write(400));
                }
                const auto tracksText = form.get("tracks");
                if (!tracksText) return void(response->write(400));
                auto entries = parseRemoteTrackEntries(*tracksText);
                if (entries.empty() || entries.size() > kMaxRemoteListLength) return void(response->write(400));
                const auto insertText = form.get("insertBefore");
                const auto insertBefore = insertText ? readPosition(*insertText) : std::nullopt;
                auto slot = makeReplySlot(response);
                Reply reply = [slot](const PlaylistEdit& edit) { answerPlaylistEdit(*slot, edit); };
                const auto answer = [slot](bool success) { slot->write(success ? 200 : 400); };
                if (streaming) {
                    // An unknown service word names no playlist; the service takes its own tracks only.
                    if (!named || streamingId.empty()) return answer(false);
                    const Streaming::Service playlistService = *named;
                    std::vector<std::string> trackIds;
                    for (const auto& entry : entries)
                        if (entry.service && *entry.service == playlistService) trackIds.push_back(entry.streamingId);
                    if (trackIds.empty()) return answer(false);
                    auto client = signedInClientOrRefusal(server.owner(), playlistService, slot);
                    if (!client) return;
                    return addStreamingPlaylistTracks(std::move(client), streamingId, std::move(trackIds),
                                                      insertBefore, answer);
                }
                // The library and the clients are taken on the main thread, the work done on
                // a worker.
                Dispatch::runOnMain([owner = server.owner().weakSelf(), playlistId = *playlistId,
                                     entries = std::move(entries), insertBefore, reply]() {
                    const auto self = owner.lock();
                    if (!self) return;
                    auto database = self->host().libraryDatabase ? self->host().libraryDatabase() : nullptr;
                    auto clients = self->host().itemClients ? self->host().itemClients() : nullptr;
                    Dispatch::runAsync([owner, database, clients, playlistId, entries, insertBefore, reply] {
                        addToLocalPlaylist(owner, database, clients, playlistId, entries, insertBefore, reply);
                    });
                });
            } catch (...) {
                response->write(400);
            }
        },
        RemoteServer::RouteWork::Blocking);
}

}  // namespace Corvelane::Remote
