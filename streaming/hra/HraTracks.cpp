// Single tracks, the stream address an HRA track plays from, and the favourite tracks.

#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraClient.h"
#include "streaming/hra/HraRecords.h"

#include "foundation/util/Strings.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/tracks/TrackSourceInfo.h"

#include <chrono>
#include <utility>

namespace Corvelane::Streaming {

namespace {

std::weak_ptr<HraClient> weakClient(const std::weak_ptr<StreamingServiceClient>& weakSelf)
{
    const auto self = weakSelf.lock();
    if (!self) throw std::bad_weak_ptr();
    return std::static_pointer_cast<HraClient>(self);
}

double nowWithMicroseconds()
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(micros.count()) / 1e6;
}

// The "tracks" object of a track reply, or nullptr after the reply's failure line.
const Data::JsonValue* trackObject(const HraClient& client, const Data::JsonValue* root)
{
    if (!root) {
        client.logLine("HRA getTrack json error");
        return nullptr;
    }
    const Data::JsonValue* data = Data::jsonMember(*root, "data");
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

bool hraGuard(const HraClient::LogLine& log, const std::string& name, std::int32_t status,
              const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const std::exception& error) {
        log("HRA " + name + " error: " + std::to_string(status) + " exception: " + error.what());
    } catch (...) {
        log("HRA " + name + " error: " + std::to_string(status));
    }
    return false;
}

// The track request; a subscription reads the catalogue, an account without one only
// what it bought.
static std::optional<std::pair<std::string, std::string>> trackRequest(const HraClient& client,
                                                                       const std::string& trackId)
{
    auto body = client.sessionBody(true);
    if (!body) return std::nullopt;
    *body += "&track_id=" + Util::percentEncode(trackId);
    return std::make_pair(std::string(client.subscribed() ? "/vault/track/" : "/user/list/MyPurchases/track/"),
                          std::move(*body));
}

void HraClient::getTrack(const std::string& trackId, TrackCallback callback)
{
    auto request = trackRequest(*this, trackId);
    if (!request) {
        callback(false, nullptr);
        return;
    }
    std::weak_ptr<HraClient> weak = weakClient(weakSelf);
    post(request->first, std::move(request->second),
         [weak, callback = std::move(callback)](bool ok, std::int32_t status, const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA getTrack error: " + std::to_string(status));
                 callback(false, nullptr);
                 return;
             }
             std::optional<Data::Track> track;
             hraGuard(client->logger(), "getTrack", status, [&] {
                 const Data::JsonValue* tracks = trackObject(*client, root);
                 if (!tracks) return;
                 Data::Track read = hraTrackFromJson(*tracks);
                 if (const auto album = hraSideAlbum(*tracks, "album_title", "album_id")) read.setAlbum(*album);
                 track = std::move(read);
             });
             callback(track.has_value(), track ? &*track : nullptr);
         });
}

void HraClient::getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback)
{
    auto request = trackRequest(*this, track.locationDevOrStreamingId);
    if (!request) {
        callback(false, nullptr);
        return;
    }
    std::weak_ptr<HraClient> weak = weakClient(weakSelf);
    post(request->first, std::move(request->second),
         [weak, callback = std::move(callback)](bool ok, std::int32_t status, const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA getTrack error: " + std::to_string(status));
                 callback(false, nullptr);
                 return;
             }
             std::optional<Data::TrackSourceInfo> source;
             hraGuard(client->logger(), "getTrack", status, [&] {
                 const Data::JsonValue* tracks = trackObject(*client, root);
                 if (!tracks) return;
                 // The loader opens whatever it is given: only a web address may reach it.
                 const auto url = hraOptionalText(*tracks, "url");
                 if (!url || !hraIsWebAddress(*url)) {
                     client->logLine("HRA getTrack JSON error");
                     return;
                 }
                 source.emplace();
                 source->location = *url;
             });
             callback(source.has_value(), source ? &*source : nullptr);
         });
}

void HraClient::getFavoriteTracks(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset,
                                  std::int64_t count, TrackListCallback callback)
{
    auto body = sessionBody(true);
    if (!body || apiBase().empty()) {
        callback(false, 0, {});
        return;
    }
    const char* key = sortKey == 3 ? "title" : sortKey == 2 ? "artist" : "added";
    HraPagedCall<Data::Track> call;
    call.name = "getTracksFavorites";
    call.url = apiBase() + "/user/list/MyTracks/";
    call.body = *body + (ascending ? "&sort=+" : "&sort=-") + key;
    call.errorCodeEnds = true;
    call.nestedData = true;
    call.readItem = [](const Data::JsonValue& element) { return hraTrackFromJson(element); };
    auto http = httpClientSnapshot();
    if (!http) {
        callback(false, 0, {});
        return;
    }
    hraStartPagedList<Data::Track>(http, logger(), std::move(call),
                                   static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)), count,
                                   std::move(callback));
}

void HraClient::removeFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false);
        return;
    }
    std::weak_ptr<HraClient> weak = weakClient(weakSelf);
    post("/user/list/MyTracks/delete/", *body + "&id=" + Util::percentEncode(trackId),
         [weak, trackId, callback = std::move(callback)](bool ok, std::int32_t status, const Data::JsonValue* root) {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA deleteFavoriteTrack error: " + std::to_string(status));
                 callback(false);
                 return;
             }
             bool removed = false;
             hraGuard(client->logger(), "deleteFavoriteTrack", status, [&] {
                 if (!root || !hraStatusIsOk(*root)) {
                     client->logLine("HRA deleteFavoriteTrack error");
                     return;
                 }
                 client->m_trackRemoved(trackId);
                 removed = true;
             });
             callback(removed);
         });
}

void HraClient::addFavoriteTrack(const std::string& trackId, ResultCallback callback)
{
    auto body = sessionBody(false);
    if (!body) {
        callback(false);
        return;
    }
    std::weak_ptr<HraClient> weak = weakClient(weakSelf);
    post("/user/list/MyTracks/add/", *body + "&id=" + Util::percentEncode(trackId),
         [weak, trackId, callback = std::move(callback)](bool ok, std::int32_t status,
                                                         const Data::JsonValue* root) mutable {
             const auto client = weak.lock();
             if (!client) return;
             if (!ok) {
                 client->logLine("HRA createFavoriteTrack error: " + std::to_string(status));
                 callback(false);
                 return;
             }
             if (!root || !hraStatusIsOk(*root)) {
                 client->logLine("HRA createFavoriteTrack error");
                 callback(false);
                 return;
             }
             // Added at the service: fetch the record the local lists and the index keep.
             client->getTrack(trackId, [weak, callback = std::move(callback)](bool fetched, const Data::Track* track) {
                 const auto owner = weak.lock();
                 if (!owner) return;
                 if (!fetched || !track) {
                     owner->logLine("HRA createFavoriteTrack error retrieving track");
                     callback(false);
                     return;
                 }
                 owner->m_trackAdded(*track);
                 callback(true);
             });
         });
}

void HraClient::m_trackAdded(Data::Track track)
{
    std::lock_guard lock(favoritesMutex);
    const std::string id = track.locationDevOrStreamingId;
    favoriteTrackIds.insert(id);
    const bool cached = std::any_of(favoriteTracks.begin(), favoriteTracks.end(),
                                    [&](const Data::Track& known) { return known.isSameItem(track); });
    if (!cached) {
        track.favoritedDate = nowWithMicroseconds();
        if (favoritesIndex) favoritesIndex->addTrack(track);
        favoriteTracks.push_back(track);
    }
    m_recordEdit(FavoriteEdit{false, true, id, std::nullopt, track});
}

void HraClient::m_trackRemoved(const std::string& trackId)
{
    std::lock_guard lock(favoritesMutex);
    favoriteTrackIds.erase(trackId);
    const auto found = std::find_if(favoriteTracks.begin(), favoriteTracks.end(),
                                    [&](const Data::Track& known) { return known.locationDevOrStreamingId == trackId; });
    if (found != favoriteTracks.end()) favoriteTracks.erase(found);
    if (favoritesIndex) favoritesIndex->removeTrack(Service::HRA, trackId);
    m_recordEdit(FavoriteEdit{false, false, trackId, std::nullopt, std::nullopt});
}

}  // namespace Corvelane::Streaming
