// The calls of one track: the track record.

#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/QobuzRecords.h"

#include "streaming/net/HttpClient.h"

namespace Corvelane::Streaming {

void QobuzClient::getTrack(const std::string& trackId, TrackCallback callback)
{
    if (!isLoggedIn()) {
        callback(false, nullptr);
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
                qobuzDeliver(log, texts, status, [&] { callback(track.has_value(), track ? &*track : nullptr); });
            });
        },
        [callback] { callback(false, nullptr); });
}

}  // namespace Corvelane::Streaming
