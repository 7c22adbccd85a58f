// SPDX-License-Identifier: GPL-3.0-or-later
// Single tracks, the stream address an HRA track plays from, and the favourite tracks.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraRecords.h"

#include "foundation/records/ServiceRefusal.h"
#include "foundation/util/Strings.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/tracks/TrackSourceInfo.h"

#include <chrono>
#include <utility>

namespace Corvelane::Streaming {

namespace {

// The "tracks" object of a track reply, or nullptr after the reply's failure line.
const Data::JsonValue* trackObject(const HraClient& client, const Data::JsonValue* root)
{
    // Each way out below logs its own line, so the caller only has to test for nullptr. The
    // pointer returned points into the parsed reply and must not be kept past the completion.
    if (!root) {
        client.logLine("HRA getTrack json error");
        return nullptr;
    }
    const Data::JsonValue* data = Data::jsonMember(*root, "data");
    // A request can go through and still carry a refusal in its body, so the status text in the
    // reply is checked before anything under "data" is read.
    if (!hraStatusBeginsWithOk(*root) || !Data::jsonIsObject(data)) {
        client.logLine("HRA getTrack error: " + hraText(*root, "message"));
        return nullptr;
    }
    const Data::JsonValue* results = Data::jsonMember(*data, "results");
    const Data::JsonValue* tracks = Data::jsonIsObject(results) ? Data::jsonMember(*results, "tracks") : nullptr;
    if (!Data::jsonIsObject(tracks)) {
        client.logLine("HRA getTrack JSON error");
        return nullptr;
    }
    return tracks;
}

}  // namespace

// The track request, for getTrack and the stream address alike; a subscription reads the
// catalogue, an account without one what it bought. `read` runs inside the guard on the
// "tracks" object of an accepted reply; `done` once, after it, with whether it ran.
static bool requestTrack(HraClient& client, const std::string& trackId,
                         std::function<void(HraClient& client, const Data::JsonValue& tracks)> read,
                         std::function<void(bool ok, std::int32_t refusedStatus)> done)
{
    // Returning false means that nothing was sent and that neither `read` nor `done` will ever
    // run. The caller must then answer its own callback, as getTrack and getTrackStreamUrl do.
    auto body = client.sessionBody(true);
    if (!body) return false;
    *body += "&track_id=" + Util::percentEncode(trackId);
    // The completion holds the client weakly: a pending request does not keep it alive, and once
    // the client is gone the reply is dropped without calling `done`.
    std::weak_ptr<HraClient> weak = hraWeakClient(client.weakSelf);
    client.post(client.subscribed() ? "/vault/track/" : "/user/list/MyPurchases/track/", std::move(*body),
                [weak, read = std::move(read), done = std::move(done)](bool ok, std::int32_t status,
                                                                       const Data::JsonValue* root) {
                    const auto self = weak.lock();
                    if (!self) return;
                    // Only an HTTP error status is passed on as a refusal: 404 arrives as 404,
                    // while a request that got no reply and has status 0 arrives as 0.
                    if (!ok) {
                        self->logLine("HRA getTrack error: " + std::to_string(status));
                        done(false, status >= 400 ? status : 0);
                        return;
                    }
                    // Set only as the last step in the guard, so it stays false when the "tracks"
                    // object is missing or when `read` does not run to its end. A 200 reply
                    // without "tracks" therefore ends as done(false, 200).
                    bool readOk = false;
                    hraGuard(self->logger(), "getTrack", status, [&] {
                        const Data::JsonValue* tracks = trackObject(*self, root);
                        if (!tracks) return;
                        read(*self, *tracks);
                        readOk = true;
                    });
                    // An answer that could not be read is told by its status, a refusal's too.
                    done(readOk, readOk ? 0 : status);
                });
    return true;
}

void HraClient::getTrack(const std::string& trackId, TrackCallback callback)
{
    // The slot is shared by the two callbacks below: `read` fills it inside the guard, `done`
    // looks at it afterwards. An empty slot is what tells `done` that no track was read.
    auto track = std::make_shared<std::optional<Data::Track>>();
    const auto read = [track](HraClient&, const Data::JsonValue& tracks) {
        Data::Track record = hraTrackFromJson(tracks);
        // The album's title and id stand beside the track's own members in this reply, so the
        // album is built from them separately. When none comes of it, the record stays as
        // hraTrackFromJson made it.
        if (const auto album = hraSideAlbum(tracks, "album_title", "album_id")) record.setAlbum(*album);
        *track = std::move(record);
    };
    const auto done = [track, callback](bool, std::int32_t refusedStatus) {
        // The pointer leads into the shared slot, which goes away with the request's callbacks. A
        // receiver that wants to keep the track must copy it, as m_trackAdded does by taking it by
        // value.
        callback(track->has_value(), *track ? &**track : nullptr, *track ? 0 : refusedStatus);
    };
    // Without a session `done` never runs, so the answer is given here, before getTrack returns.
    if (!requestTrack(*this, trackId, read, done)) callback(false, nullptr, kNotSignedInStatus);
}

void HraClient::getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback)
{
    auto source = std::make_shared<std::optional<Data::TrackSourceInfo>>();
    const auto read = [source](HraClient& client, const Data::JsonValue& tracks) {
        // The loader opens whatever it is given: only a web address may reach it.
        const auto url = hraOptionalText(tracks, "url");
        // Leaving here keeps `source` empty although requestTrack counts the reply as read. `done`
        // then gets status 0 and reports plainly that there is no stream, not a refusal.
        if (!url || !hraIsWebAddress(*url)) {
            client.logLine("HRA getTrack JSON error");
            return;
        }
        source->emplace();
        (*source)->location = *url;
    };
    const auto done = [source, callback](bool, std::int32_t refusedStatus) {
        // A refusal is said in the service's words by the caller, not as no stream.
        if (!source->has_value() && refusedStatus != 0) {
            refuseStreamAddress(callback, refusedStatus);
            return;
        }
        callback(source->has_value(), *source ? &**source : nullptr);
    };
    if (!requestTrack(*this, track.locationDevOrStreamingId, read, done)) callback(false, nullptr);
}

void HraClient::getFavoriteTracks(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset,
                                  std::int64_t count, TrackListCallback callback)
{
    auto body = sessionBody(true);
    if (!body || apiBase().empty()) {
        callback(false, 0, {});
        return;
    }
    // 3 sorts by title, 2 by artist and every other value by the date added. With sortKey 3 and
    // ascending 0 the body ends in "&sort=-title".
    const char* key = sortKey == 3 ? "title" : sortKey == 2 ? "artist" : "added";
    HraPagedCall<Data::Track> call;
    call.name = "getTracksFavorites";
    call.url = apiBase() + "/user/list/MyTracks/";
    call.body = *body + (ascending ? "&sort=+" : "&sort=-") + key;
    call.errorCodeEnds = true;
    call.nestedData = true;
    // Turns one list element into a track. Unlike getTrack, it adds no album from side members.
    call.readItem = [](const Data::JsonValue& element) { return hraTrackFromJson(element); };
    auto http = httpClientSnapshot();
    if (!http) {
        callback(false, 0, {});
        return;
    }
    // A negative offset is raised to 0 before the cast; as an unsigned number, -1 would become
    // 18446744073709551615 and ask for a page far past the end.
    hraStartPagedList<Data::Track>(http, logger(), std::move(call),
                                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count,
                                   std::move(callback));
}

// Common path of adding and removing: send the edit, and run `confirmed` only once the service has
// accepted it. From then on `confirmed` owns the callback and must answer it; every refusal is
// answered here.
void HraClient::m_favoriteEdit(const std::string& name, const std::string& path, const std::string& id,
                               ResultCallback callback, std::function<void(HraClient&, ResultCallback)> confirmed)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false);
        return;
    }
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    hraSendEdit(*this, name, HraEditCheck::statusOnly, path, *body + "&id=" + Util::percentEncode(id),
                [weak, callback = std::move(callback), confirmed = std::move(confirmed)](
                    bool accepted, const Data::JsonValue*) mutable {
                    const auto client = weak.lock();
                    if (!client) return;
                    if (!accepted) {
                        callback(false);
                        return;
                    }
                    // Moving the callback out is what the `mutable` above is for. It is not used
                    // again here, so it is answered in one place.
                    confirmed(*client, std::move(callback));
                });
}

void HraClient::removeFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    m_favoriteEdit("deleteFavoriteTrack", "/user/list/MyTracks/delete/", trackId, std::move(callback),
                   [trackId](HraClient& client, ResultCallback done) {
                       // The local lists change only after the service has accepted the removal,
                       // so a refused edit leaves them as they were.
                       client.m_trackRemoved(trackId);
                       done(true);
                   });
}

void HraClient::addFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    // Added at the service: fetch the record the local lists and the index keep.
    m_favoriteEdit("createFavoriteTrack", "/user/list/MyTracks/add/", trackId, std::move(callback),
                   [trackId](HraClient& client, ResultCallback done) {
                       std::weak_ptr<HraClient> weak = hraWeakClient(client.weakSelf);
                       // The edit's reply is not read for a track, and m_trackAdded needs the
                       // whole record, hence this second request. The callback waits for it.
                       client.getTrack(trackId, [weak, done](bool fetched, const Data::Track* track, std::int32_t) {
                           const auto owner = weak.lock();
                           if (!owner) return;
                           if (!fetched || !track) {
                               owner->logLine("HRA createFavoriteTrack error retrieving track");
                               done(false);
                               return;
                           }
                           owner->m_trackAdded(*track);
                           done(true);
                       });
                   });
}

// Taken by value because the date is stamped on this copy; the caller's record stays unchanged.
void HraClient::m_trackAdded(Data::Track track)
{
    // One lock spans the id set, the list, the index and the recorded edit, so that no reader
    // holding it sees them disagree. m_recordEdit is called with it held.
    std::lock_guard lock(favoritesMutex);
    const std::string id = track.locationDevOrStreamingId;
    favoriteTrackIds.insert(id);
    // A track already listed keeps its entry and its date and is not indexed again. The edit is
    // recorded all the same.
    const bool cached = std::any_of(favoriteTracks.begin(), favoriteTracks.end(),
                                    [&](const Data::Track& known) { return known.isSameItem(track); });
    if (!cached) {
        track.favoritedDate = hraNowSeconds();
        if (favoritesIndex) favoritesIndex->addTrack(track);
        favoriteTracks.push_back(track);
    }
    // The second flag tells the two kinds of edit apart: true for an addition, false in
    // m_trackRemoved, which has only the id to record.
    m_recordEdit(FavoriteEdit{false, true, id, std::nullopt, track});
}

void HraClient::m_trackRemoved(const std::string& trackId)
{
    std::lock_guard lock(favoritesMutex);
    favoriteTrackIds.erase(trackId);
    // The track need not be in the list: the id set, the index and the recorded edit are brought
    // up to date either way.
    const auto found = std::find_if(favoriteTracks.begin(), favoriteTracks.end(),
                                    [&](const Data::Track& known) { return known.locationDevOrStreamingId == trackId; });
    if (found != favoriteTracks.end()) favoriteTracks.erase(found);
    if (favoritesIndex) favoritesIndex->removeTrack(Service::HRA, trackId);
    m_recordEdit(FavoriteEdit{false, false, trackId, std::nullopt, std::nullopt});
}

}  // namespace Corvelane::Streaming
