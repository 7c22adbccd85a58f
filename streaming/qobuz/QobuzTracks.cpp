// SPDX-License-Identifier: GPL-3.0-or-later
// The calls of tracks: one track's record, the tracks suggested to continue a queue, the
// user's favourite tracks.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "foundation/records/ServiceRefusal.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/JsonAccess.h"
#include "streaming/net/HttpClient.h"

#include <charconv>

namespace Corvelane::Streaming {

void QobuzClient::getTrack(const std::string& trackId, TrackCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, nullptr, kNotSignedInStatus);
        return;
    }
    const std::string url = m_endpoints.apiBase + "/track/get?track_id=" + queryValue(trackId);
    const auto http = m_http();
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    ensureAccessToken(
        [http, url, weak, callback](const std::string& token) {
            http->sendGet(url, token, [weak, callback](bool ok, std::int32_t status, std::size_t length,
                                                       const std::uint8_t* data, const Net::HttpClient::Headers&) {
                const auto self = std::static_pointer_cast<QobuzClient>(weak.lock());
                if (!self) return;
                static const QobuzCallTexts texts{"Qobuz getTrack error: ", "Qobuz getTrack json error"};
                const QobuzClient::LogLine log = [&](const std::string& line) { self->logLine(line); };
                auto track = qobuzReadReply<std::optional<Data::Track>>(
                    log, texts, ok, status, length, data,
                    [](const Data::JsonValue& root) -> std::optional<std::optional<Data::Track>> {
                        return std::optional<Data::Track>(qobuzTrackFromJson(root));
                    },
                    std::nullopt);
                // The service's error object, a server's page or an unreadable answer reads as no
                // track; the status tells the caller why (0: no answer), so that the track is not
                // dropped unexplained.
                const std::int32_t refused = !track && ok ? status : 0;
                qobuzDeliver(log, texts, status,
                             [&] { callback(track.has_value(), track ? &*track : nullptr, refused); });
            });
        },
        [callback] { callback(false, nullptr, 0); });
}

namespace {

using Data::JsonValue;
using Data::jsonMember;

constexpr int kSuggestedTracks = 50;
constexpr std::size_t kTracksToAnalyse = 5;
constexpr std::int64_t kFavoriteTracksPage = 100;

std::optional<std::int64_t> numericId(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The suggestion request, compact, its members in the service's order. Only numbers go in.
std::string suggestionBody(const std::vector<Data::Track>& tracks)
{
    std::string listened;
    std::string analyse;
    std::size_t analysed = 0;
    for (const auto& given : tracks) {
        const auto id = numericId(given.locationDevOrStreamingId);
        if (!id) continue;
        listened += (listened.empty() ? "" : ",") + std::to_string(*id);
        if (analysed == kTracksToAnalyse) continue;
        ++analysed;
        std::string entry = "{\"track_id\":" + std::to_string(*id);
        Data::Track track = given;
        if (const auto artists = track.artists(); artists && !artists->empty())
            entry += ",\"artist_id\":" + std::to_string(artists->front().streamingId);
        analyse += (analyse.empty() ? "" : ",") + entry + "}";
    }
    return "{\"limit\":" + std::to_string(kSuggestedTracks) + ",\"listened_tracks_ids\":[" + listened +
           "],\"track_to_analyse\":[" + analyse + "]}";
}

}  // namespace

void QobuzClient::getAutoplayTracks(const std::vector<Data::Track>& tracks, TrackListCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, 0, {});
        return;
    }
    QobuzSingleCall<std::optional<std::vector<Data::Track>>> call;
    call.address = m_endpoints.apiBase + "/dynamic/suggest";
    call.postBody = suggestionBody(tracks);
    call.texts = {"Qobuz getTracksAutoplay error: ", "Qobuz getTracksAutoplay JSON error", false,
                  "Qobuz getTracksAutoplay start error: "};
    call.read = [](const JsonValue& root) -> std::optional<std::optional<std::vector<Data::Track>>> {
        const JsonValue* section = jsonMember(root, "tracks");
        const JsonValue* items = Data::jsonIsObject(section) ? jsonMember(*section, "items") : nullptr;
        if (!Data::jsonIsArray(items)) return std::nullopt;
        std::vector<Data::Track> suggested;
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
            try {
                suggested.push_back(qobuzTrackFromJson(Data::jsonArrayElement(*items, i)));
            } catch (...) {
            }
        }
        return std::optional<std::vector<Data::Track>>(std::move(suggested));
    };
    call.failure = std::nullopt;
    call.deliver = [callback = std::move(callback)](std::optional<std::vector<Data::Track>> suggested) {
        if (!suggested) {
            callback(false, 0, {});
            return;
        }
        const auto count = static_cast<std::int64_t>(suggested->size());
        callback(true, count, std::move(*suggested));
    };
    qobuzSend(*this, std::move(call));
}

void QobuzClient::getFavoriteTracks(std::int32_t, std::int32_t, std::int64_t offset, std::int64_t count,
                                    TrackListCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, 0, {});
        return;
    }
    QobuzPagedCall<Data::Track> call;
    call.address = m_endpoints.apiBase + "/favorite/getUserFavorites?type=tracks";
    call.pageSize = kFavoriteTracksPage;
    call.texts = {"Qobuz getTracksFavorites error: ", "Qobuz getTracksFavorites error no json"};
    call.readPage = [](const JsonValue& root, std::vector<Data::Track>& tracks, bool& empty) -> std::optional<std::int64_t> {
        const JsonValue* section = jsonMember(root, "tracks");
        if (!Data::jsonIsObject(section)) throw QobuzReplyFault("Qobuz getTracksFavorites error: the reply has no tracks object");
        const auto total = Data::jsonInt32(jsonMember(*section, "total"));
        if (!total) throw QobuzReplyFault("Qobuz getTracksFavorites error: the tracks object has no total");
        const JsonValue* items = jsonMember(*section, "items");
        empty = Data::jsonArraySize(items) == 0;
        for (std::size_t i = 0; i < Data::jsonArraySize(items); ++i) {
            try {
                tracks.push_back(qobuzTrackFromJson(Data::jsonArrayElement(*items, i)));
            } catch (...) {
            }
        }
        return *total;
    };
    std::weak_ptr<QobuzClient> weak = qobuzSelf(weakSelf);
    Util::postTask(Util::TaskQueue::global, [weak, call = std::move(call), from = qobuzFromOffset(offset), count,
                                             callback = std::move(callback)] {
        qobuzPagedFetch<Data::Track>(weak, call, from, count, callback);
    });
}

}  // namespace Corvelane::Streaming
