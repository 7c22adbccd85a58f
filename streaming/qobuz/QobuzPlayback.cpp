// SPDX-License-Identifier: GPL-3.0-or-later
// The calls of playback: the stream address of a track and the playback reports.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/system/SystemInfo.h"
#include "library/tracks/TrackSourceInfo.h"
#include "streaming/net/HttpClient.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <limits>

namespace Corvelane::Streaming {

namespace {

// The start of every address on the API's host: scheme, host and port, and the slash after.
std::string apiOrigin(const std::string& apiBase)
{
    const auto hostStart = apiBase.find("://");
    if (hostStart == std::string::npos) return {};
    const auto pathStart = apiBase.find('/', hostStart + 3);
    return apiBase.substr(0, pathStart) + "/";
}

// A track id of digits alone, within 64 bits.
std::optional<std::int64_t> digitsOnly(const std::string& text)
{
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

struct ReportValues {
    std::string userId;
    std::string credentialId;
    std::string deviceId;
    std::int64_t date = 0;
    std::int64_t trackId = 0;
    std::int64_t playedSeconds = 0;
    std::int32_t formatId = 6;
    bool sample = false;
    bool purchase = false;
};

std::string reportBody(const ReportValues& v, bool end)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    writer.StartObject();
    Data::writeJsonKey(writer, "user_id");
    Data::writeJsonText(writer, v.userId);
    Data::writeJsonKey(writer, "date");
    writer.Int64(v.date);
    if (end) {
        Data::writeJsonKey(writer, "duration");
        writer.Int64(v.playedSeconds);
    }
    Data::writeJsonKey(writer, "online");
    writer.Bool(true);
    Data::writeJsonKey(writer, "intent");
    Data::writeJsonText(writer, "streaming");
    Data::writeJsonKey(writer, "sample");
    writer.Bool(v.sample);
    Data::writeJsonKey(writer, "device_id");
    Data::writeJsonText(writer, v.deviceId);
    Data::writeJsonKey(writer, "track_id");
    writer.Int64(v.trackId);
    Data::writeJsonKey(writer, "purchase");
    writer.Bool(v.purchase);
    Data::writeJsonKey(writer, "local");
    writer.Bool(false);
    Data::writeJsonKey(writer, "credential_id");
    Data::writeJsonText(writer, v.credentialId);
    Data::writeJsonKey(writer, "format_id");
    writer.Int(v.formatId);
    writer.EndObject();
    writer.EndArray();
    return "events=" + std::string(buffer.GetString(), buffer.GetSize());
}

bool isSuccessStatus(std::size_t length, const std::uint8_t* data)
{
    const ReplyDocument document(data, length);
    const auto* root = document.object();
    return root && Data::jsonString(Data::jsonMember(*root, "status")) == std::string_view("success");
}

}  // namespace

std::int32_t QobuzClient::formatId() const
{
    static const std::int32_t ids[] = {5, 6, 7, 27};
    const auto index = streamingQuality();
    return index >= 0 && index < 4 ? ids[index] : 27;
}

std::int32_t QobuzClient::reportedFormatId(std::uint32_t sampleRate, std::uint32_t bitsPerSample, bool lossy) const
{
    const std::int32_t stream = lossy ? 5 : sampleRate > 96000 ? 27 : bitsPerSample >= 24 ? 7 : 6;
    return std::min(stream, formatId());
}

void QobuzClient::getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback)
{
    const std::string& trackId = track.locationDevOrStreamingId;
    if (!isLoggedIn() || trackId.empty()) {
        callback(false, nullptr);
        return;
    }
    const std::string signerUrl = m_endpoints.trackRequestUrl() + "?format_id=" + std::to_string(formatId()) +
                                  "&track_id=" + queryValue(trackId) + "&request_ts=" + std::to_string(m_now());
    const auto http = m_http();
    const std::string origin = apiOrigin(m_endpoints.apiBase);
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    // Through the gate like every request: a token that went stale during a long queue is
    // renewed before the address is asked for.
    ensureAccessToken(
        [http, signerUrl, origin, weak, callback](const std::string& token) {
            http->get(signerUrl, [http, origin, weak, callback, token](bool ok, std::int32_t status, std::size_t length,
                                                                     const std::uint8_t* data,
                                                                     const Net::HttpClient::Headers&) {
                const auto self = std::static_pointer_cast<QobuzClient>(weak.lock());
                if (!self) return;
                const std::string address = ok && data ? std::string(reinterpret_cast<const char*>(data), length) : "";
                // The Bearer goes only to the service's own API over TLS, wherever the signer points.
                if (address.empty() || address.compare(0, origin.size(), origin) != 0 ||
                    address.compare(0, 8, "https://") != 0) {
                    self->logLine("Qobuz getTrackFileUrl error: " + std::to_string(status));
                    // A signer that refused (a server error) is said in its status, as the
                    // address's own refusal is: no stream was withheld.
                    if (ok && status >= 400) {
                        refuseStreamAddress(callback, status);
                        return;
                    }
                    callback(false, nullptr);
                    return;
                }
                http->sendGet(address, token, [weak, callback](bool fileOk, std::int32_t fileStatus, std::size_t size,
                                                               const std::uint8_t* bytes, const Net::HttpClient::Headers&) {
                    const auto client = std::static_pointer_cast<QobuzClient>(weak.lock());
                    if (!client) return;
                    const std::string statusText = std::to_string(fileStatus);
                    if (!fileOk || (size == 0 && fileStatus < 400)) {
                        client->logLine("Qobuz getTrackFileReqUrl error: " + statusText);
                        callback(false, nullptr);
                        return;
                    }
                    // The service refused the address: the caller says why, not only that it failed.
                    if (fileStatus >= 400) {
                        client->logLine("Qobuz getTrackFileUrl error: " + statusText);
                        refuseStreamAddress(callback, fileStatus);
                        return;
                    }
                    std::optional<Data::TrackSourceInfo> source;
                    try {
                        const ReplyDocument document(bytes, size);
                        const auto* root = document.object();
                        if (!root) {
                            client->logLine("Qobuz getTrackFileUrl json error");
                        } else if (const auto url = Data::jsonString(Data::jsonMember(*root, "url"))) {
                            source.emplace();
                            source->location = std::string(*url);
                            if (const auto mime = Data::jsonString(Data::jsonMember(*root, "mime_type")))
                                source->mimeType = std::string(*mime);
                            source->sample = Data::jsonIsTrue(Data::jsonMember(*root, "sample"));
                        }
                    } catch (const std::exception& error) {
                        client->logLine("Qobuz getTrack error: " + statusText + " exception: " + error.what());
                        source.reset();
                    }
                    callback(source.has_value(), source ? &*source : nullptr);
                });
            });
        },
        [callback] { callback(false, nullptr); });
}

void QobuzClient::reportStreamingStart(const std::string& trackId, std::uint32_t sampleRate,
                                       std::uint32_t bitsPerSample, bool lossy, bool sample,
                                       std::int64_t playedSeconds, RawReply callback)
{
    if (!isLoggedIn()) return;
    // Only an id of digits names a track; " 12ab" must not report track 12.
    const auto id = digitsOnly(trackId);
    if (!id) return;
    const Session s = session();
    ReportValues values;
    values.userId = s.userId;
    values.credentialId = s.credentialId;
    values.deviceId = Util::platformUuid();
    values.date = m_now();
    values.trackId = *id;
    values.playedSeconds = playedSeconds;
    values.formatId = reportedFormatId(sampleRate, bitsPerSample, lossy);
    values.sample = sample;
    if (const auto& bought = s.purchasedTrackIds)
        values.purchase = std::find(bought->begin(), bought->end(), *id) != bought->end();
    const std::string startBody = reportBody(values, false);
    const std::string endBody = reportBody(values, true);
    const std::string startUrl = m_endpoints.apiBase + "/track/reportStreamingStart";
    const std::string endUrl = m_endpoints.apiBase + "/track/reportStreamingEnd";
    const auto http = m_http();
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    ensureAccessToken(
        [http, startUrl, endUrl, startBody, endBody, weak, callback](const std::string& token) {
            http->sendPost(startUrl, startBody, std::nullopt, token,
                           [http, endUrl, endBody, weak, callback](bool ok, std::int32_t status, std::size_t length,
                                                                  const std::uint8_t* data,
                                                                  const Net::HttpClient::Headers&) {
                const auto self = std::static_pointer_cast<QobuzClient>(weak.lock());
                if (!self) return;
                if (!ok) {
                    self->logLine("Qobuz reportTrackPlayedDuration start error: " + std::to_string(status));
                    return;
                }
                if (!isSuccessStatus(length, data)) {
                    self->logLine("Qobuz reportTrackPlayedDurations start error");
                    return;
                }
                self->ensureAccessToken(
                    [http, endUrl, endBody, weak, callback](const std::string& endToken) {
                        http->sendPost(endUrl, endBody, std::nullopt, endToken,
                                       [weak, callback](bool endOk, std::int32_t endStatus, std::size_t size,
                                                        const std::uint8_t* bytes, const Net::HttpClient::Headers& headers) {
                            callback(endOk, endStatus, size, bytes, headers);
                            const auto client = std::static_pointer_cast<QobuzClient>(weak.lock());
                            if (!client) return;
                            if (!endOk)
                                client->logLine("Qobuz reportTrackPlayedDuration end error: " + std::to_string(endStatus));
                            else if (!isSuccessStatus(size, bytes))
                                client->logLine("Qobuz reportTrackPlayedDurations end error");
                        });
                    },
                    [] {});
            });
        },
        [] {});
}

}  // namespace Corvelane::Streaming
