// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/FavoriteRoutes.h"

#include "foundation/records/ObjectSource.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/queue/PlayQueueJobs.h"
#include "remote/routes/RemoteStreamingClient.h"
#include "remote/routes/RouteFields.h"
#include "remote/views/FavoriteCompletions.h"

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// Sets or clears a favourite for each POST or DELETE on the four favourites paths. The handler
// parses the form, refuses an unknown service, then passes the form and one reply callback to the
// route function of the item's kind. That function either changes a library row and notifies the
// clients, or asks a streaming client or the radio directory, whose completion takes over the
// reply. Requests that lack a usable id, service or client are answered false at once, before
// anything is changed.
enum class Item { track, album, artist, playlist };

// The host's hook may be unset, which gives null like a hook that has no client; the callers
// answer false for both.
std::shared_ptr<RemoteStreamingClient> clientOf(NetworkRemoteControl& control, Streaming::Service service)
{
    return control.host().streamingClient ? control.host().streamingClient(service) : nullptr;
}

// Whether the library has the row: a mark on an id that names nothing would answer success
// for a change that never happened.
bool libraryRowExists(Data::LibraryDatabase& database, FavoriteKind kind, std::int64_t id)
{
    // The last branch takes every kind but track and album, so only those two and artist may be
    // passed: a radio id would be looked up among the artists.
    const char* sql = kind == FavoriteKind::track   ? "SELECT 1 FROM tracks WHERE track_id = ?"
                      : kind == FavoriteKind::album ? "SELECT 1 FROM albums WHERE album_id = ?"
                                                    : "SELECT 1 FROM artists WHERE artist_id = ?";
    // The call waits for the task's result, so capturing the locals by reference is enough.
    return database.runSync([&] {
        auto statement = database.connection().cachedStatement(sql);
        statement->bindInt64(1, id);
        return statement->stepResult() == Platform::SqliteCode::Row;
    });
}

// The records get only their id here, nothing is loaded, which is why the caller checks first that
// the row exists. For a track the answer is true once setFavorite returns; albums and artists pass
// on its result.
bool setLibraryFavorite(Data::LibraryDatabase& database, FavoriteKind kind, std::int64_t id, bool adding)
{
    switch (kind) {
    case FavoriteKind::track: {
        Data::Track track(&database);
        track.track_id = id;
        track.setFavorite(adding);
        return true;
    }
    case FavoriteKind::album: {
        Data::Album album(&database);
        album.albumId = id;
        return album.setFavorite(adding);
    }
    default: {
        Data::Artist artist(&database);
        artist.artist_id = id;
        return artist.setFavorite(adding);
    }
    }
}

// A library item is changed in the database, then the remote clients are told. A new track
// mark is told before the answer; every other change answers first.
void changeLibraryFavorite(RemoteServer& server, ReplyCallback reply, FavoriteKind kind, std::int64_t id, bool adding)
{
    withLibrary(server, [reply, kind, id, adding](NetworkRemoteControl& control, auto database, auto) {
        try {
            // The order matters: the null check guards both calls, and the row check must come
            // before the write.
            if (!database || !libraryRowExists(*database, kind, id) ||
                !setLibraryFavorite(*database, kind, id, adding))
                return reply(false);
        } catch (const std::exception&) {
            // A database error must end as an answer here, since this callback has no other
            // handler of its own.
            return reply(false);
        }
        // POST for a track: the main queue notifies, then replies. DELETE for a track, or any
        // album or artist change: the reply goes out here and the notice follows.
        const bool tellFirst = kind == FavoriteKind::track && adding;
        if (!tellFirst) reply(true);
        Dispatch::runOnMain([owner = control.weakSelf(), reply, kind, tellFirst] {
            const auto self = owner.lock();
            if (!self) return;
            notifyFavoritesChanged(*self, kind, std::nullopt);
            if (tellFirst) reply(true);
        });
    });
}

// The library path of the track and artist routes, where the id field is required.
void libraryItemRoute(RemoteServer& server, const FormFields& form, const char* field, FavoriteKind kind, bool adding,
                      ReplyCallback reply)
{
    // An absent field is treated as an empty one; without a number the request ends before the
    // database is touched.
    const auto id = readSignedField(form.get(field).value_or(""));
    if (!id) return reply(false);
    changeLibraryFavorite(server, std::move(reply), kind, *id, adding);
}

void trackRoute(RemoteServer& server, const FormFields& form, const ServiceField& service, bool adding,
                ReplyCallback reply)
{
    // The mere presence of a service picks the streaming path. Dereferencing service.service
    // further down relies on favoriteRoute having refused unknown service words.
    if (!service.present) return libraryItemRoute(server, form, "track_id", FavoriteKind::track, adding, reply);
    const std::string streamingId = form.get("streamingId").value_or("");
    if (streamingId.empty()) return reply(false);
    const auto client = clientOf(server.owner(), *service.service);
    if (!client) return reply(false);
    // The reply moves into the completion, so from here on the completion alone answers.
    auto done =
        trackFavoriteCompletion(server.owner().weakSelf(), std::move(reply), service.service, streamingId, adding);
    if (adding)
        client->createFavoriteTrack(streamingId, std::move(done));
    else
        client->deleteFavoriteTrack(streamingId, std::move(done));
}

void artistRoute(RemoteServer& server, const FormFields& form, const ServiceField& service, bool adding,
                 ReplyCallback reply)
{
    if (!service.present) return libraryItemRoute(server, form, "artist_id", FavoriteKind::artist, adding, reply);
    // Artist ids go to the service as numbers, unlike the track and album ids, which are passed on
    // as text.
    const auto artistId = readSignedField(form.get("streamingId").value_or(""));
    if (!artistId) return reply(false);
    const auto client = clientOf(server.owner(), *service.service);
    if (!client) return reply(false);
    auto done = itemFavoriteCompletion(server.owner().weakSelf(), std::move(reply), FavoriteKind::artist, service.service);
    if (adding)
        client->createFavoriteArtist(*artistId, std::move(done));
    else
        client->deleteFavoriteArtist(*artistId, std::move(done));
}

void albumRoute(RemoteServer& server, const FormFields& form, const ServiceField& service, bool adding,
                ReplyCallback reply)
{
    // A missing or unknown objectSource counts as library. A service overrides whatever was named:
    // service plus objectSource radio still ends as streamingTemp, and album_id is then not read
    // at all.
    auto source = Data::objectSourceFromName(form.get("objectSource").value_or("")).value_or(Data::ObjectSource::library);
    const std::string streamingId = form.get("streamingId").value_or("");
    std::optional<std::int64_t> albumId;
    if (service.present)
        source = Data::ObjectSource::streamingTemp;
    else
        albumId = readSignedField(form.get("album_id").value_or(""));
    // One id of either sort is enough to go on; each case below checks for the one it needs. With
    // streamingId 42 alone and no objectSource, this test passes and the library case refuses.
    if (!albumId && streamingId.empty()) return reply(false);

    switch (source) {
    case Data::ObjectSource::library:
        // Without an album id there is no library album to mark.
        if (!albumId) return reply(false);
        return changeLibraryFavorite(server, std::move(reply), FavoriteKind::album, *albumId, adding);
    case Data::ObjectSource::streamingTemp: {
        // The source can also come from objectSource without any service field, so the service is
        // tested before it is dereferenced.
        const auto client = service.service && !streamingId.empty() ? clientOf(server.owner(), *service.service) : nullptr;
        if (!client) return reply(false);
        auto done =
            itemFavoriteCompletion(server.owner().weakSelf(), std::move(reply), FavoriteKind::album, service.service);
        if (adding)
            client->createFavoriteAlbum(streamingId, std::move(done));
        else
            client->deleteFavoriteAlbum(streamingId, std::move(done));
        return;
    }
    case Data::ObjectSource::radio:
    case Data::ObjectSource::podcast: {
        // The directory takes numeric ids, so text that gives no number is refused before the
        // directory is asked for.
        const auto number = readPosition(streamingId);
        if (!number) return reply(false);
        const auto& host = server.owner().host();
        const auto directory = host.radioDirectory ? host.radioDirectory() : nullptr;
        if (!directory) return reply(false);
        const bool radio = source == Data::ObjectSource::radio;
        auto done = radioFavoriteCompletion(server.owner().weakSelf(), std::move(reply),
                                            radio ? FavoriteKind::radio : FavoriteKind::podcast);
        // Exactly one of these four conditions holds, so `done` is moved from once. A DELETE for a
        // podcast, for example, reaches only removeFeedFavorite.
        if (radio && adding) directory->addRadioFavorite(*number, std::move(done));
        if (radio && !adding) directory->removeRadioFavorite(*number, std::move(done));
        if (!radio && adding) directory->addFeedFavorite(*number, std::move(done));
        if (!radio && !adding) directory->removeFeedFavorite(*number, std::move(done));
        return;
    }
    default:
        return reply(false);
    }
}

void playlistRoute(RemoteServer& server, const FormFields& form, const ServiceField& service, bool adding,
                   ReplyCallback reply)
{
    // Tests the service itself, not its presence: playlists have no library path here, so a
    // request without a service is refused too.
    if (!service.service) return reply(false);
    const std::string streamingId = form.get("streamingId").value_or("");
    const auto client = streamingId.empty() ? nullptr : clientOf(server.owner(), *service.service);
    if (!client) return reply(false);
    auto done = playlistSubscriptionCompletion(server.owner().weakSelf(), client, std::move(reply));
    if (adding)
        client->subscribePlaylist(streamingId, std::move(done));
    else
        client->unsubscribePlaylist(streamingId, std::move(done));
}

void favoriteRoute(RemoteServer& server, Item item, bool adding, const std::shared_ptr<Response>& response,
                   const std::shared_ptr<Request>& request)
{
    // Every answer, at once or from a service's completion, goes through this one writer.
    const ReplyCallback reply = statusReplyWriter(response);
    // Covers what throws before the route function returns. The routes receive copies of `reply`,
    // so the handler below still has one to answer with.
    try {
        // The fields are read from the body for DELETE as well as for POST.
        const FormFields form = FormFields::parse(request->body);
        const ServiceField service = readServiceField(form.get("service"));
        // A word naming no service must not fall through to a library item: the streaming
        // id would then be read as the id of an unrelated library row.
        if (!service.known()) return reply(false);
        switch (item) {
        case Item::track:
            return trackRoute(server, form, service, adding, reply);
        case Item::album:
            return albumRoute(server, form, service, adding, reply);
        case Item::artist:
            return artistRoute(server, form, service, adding, reply);
        case Item::playlist:
            return playlistRoute(server, form, service, adding, reply);
        }
    } catch (const std::exception&) {
        reply(false);
    }
}

}  // namespace

void addFavoriteRoutes(RemoteServer& server)
{
    // The patterns are anchored at both ends, so a longer path such as /favorites/track/5 does not
    // match.
    static constexpr struct {
        const char* pattern;
        Item item;
    } routes[] = {{"^/favorites/track$", Item::track},
                  {"^/favorites/album$", Item::album},
                  {"^/favorites/artist$", Item::artist},
                  {"^/favorites/playlist$", Item::playlist}};
    for (const auto& route : routes) {
        for (const bool adding : {true, false}) {
            // Four patterns times two methods give eight routes. `item` and `adding` are captured
            // by value because the loop variables end before a request arrives; `server` is held
            // by reference and must outlive its handlers.
            server.addTokenRoute(
                adding ? "POST" : "DELETE", route.pattern,
                [&server, item = route.item, adding](const std::shared_ptr<Response>& response,
                                                     const std::shared_ptr<Request>& request, auto&, auto&) {
                    favoriteRoute(server, item, adding, response, request);
                },
                RemoteServer::RouteWork::Quick);
        }
    }
}

}  // namespace Corvelane::Remote
