// SPDX-License-Identifier: GPL-3.0-or-later
// The two steps that play a TIDAL track: the track's description from the API, and the
// address its audio streams from, asked at the proxy in the chosen quality.

#include "streaming/tidal/TidalClient.h"

#include "foundation/records/ServiceRefusal.h"

#include "library/tracks/TrackSourceInfo.h"
#include "streaming/client/ReplyFrame.h"
#include "streaming/net/HttpClient.h"
#include "streaming/tidal/TidalIds.h"
#include "streaming/tidal/TidalRecords.h"

#include <algorithm>

namespace Corvelane::Streaming {

namespace {

// The loader opens what it is given by scheme: a stream address is an absolute web address.
bool isStreamAddress(std::string_view address)
{
    for (const std::string_view scheme : {"https://", "http://"})
        if (address.size() > scheme.size() && address.substr(0, scheme.size()) == scheme &&
            address[scheme.size()] != '/')
            return true;
    return false;
}

}  // namespace

// Checks the session and the id, waits for an access token, then asks the API. The callback runs
// at once when a check fails and from the reply otherwise.
void TidalClient::getTrack(const std::string& trackId, TrackCallback callback)
{
    const auto s = session();
    if (s->sessionId.empty() || s->userId.empty() || !isNumericId(trackId)) {
        // A missing sign-in is reported before a bad id: the id "12a" gives 404 in a signed-in
        // session and kNotSignedInStatus in any other.
        callback(false, nullptr, s->sessionId.empty() || s->userId.empty() ? kNotSignedInStatus : 404);
        return;
    }
    const std::string url = m_endpoints.tidalApiBaseUrl() + "/tracks/" + trackId + "/?countryCode=" + s->countryCode;
    // The handlers capture this handle and the log instead of the client, so nothing in them
    // reaches back into this object.
    const auto client = http();
    const ReplyLog log = replyLog();
    ensureAccessToken([client, url, log, callback](const std::string& token) {
        client->sendGet(url, token,
                        [log, callback](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                        const Net::HttpClient::Headers&) {
                            // The result type is itself optional: the std::nullopt passed last is
                            // the value for "no track", and the reader wraps its answer in one
                            // more optional.
                            const auto track = readReply<std::optional<Data::Track>>(
                                log, {"Tidal getTrack error: ", "Tidal getTrack error no json"}, ok, status, length,
                                data,
                                [](const Data::JsonValue& root, bool&) -> std::optional<std::optional<Data::Track>> {
                                    return tidalTrackFromJson(root);
                                },
                                std::nullopt);
                            // The status is passed on when the call went through but gave no
                            // track, for example 404. A call that failed outright reports 0, as
                            // does a success.
                            const bool refused = !track && ok;
                            // The pointer leads to a local variable and ends with this call; a
                            // receiver that wants to keep the track has to copy it.
                            callback(track.has_value(), track ? &*track : nullptr, refused ? status : 0);
                        });
    });
}

void TidalClient::getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback)
{
    const auto s = session();
    const std::string& id = track.locationDevOrStreamingId;
    // The id becomes part of the address below, so a track of another service or an id with other
    // characters than digits ends here.
    if (s->sessionId.empty() || s->userId.empty() || track.service != Service::TIDAL || !isNumericId(id)) {
        callback(false, nullptr);
        return;
    }
    std::string url = m_endpoints.tidalProxyBaseUrl() + "/tracks/" + id +
                      "/urlpostpaywall?urlusagemode=STREAM&assetpresentation=FULL";
    // The lower of the chosen quality and the permitted one is asked for: 3 chosen with 2
    // permitted gives 2.
    const std::string word = qualityWord(std::min(qualityValue(), maxQuality()));
    // A quality without a word leaves the parameter out of the address.
    if (!word.empty()) url += "&audioquality=" + word;
    const ReplyLog log = replyLog();
    // Unlike getTrack(), this asks with a plain get() and passes no access token.
    http()->get(url, [log, callback](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                     const Net::HttpClient::Headers&) {
        const auto source = readReply<std::optional<Data::TrackSourceInfo>>(
            log, {"Tidal getTrackFileUrl error: ", "Tidal getTrackFileUrl error no json"}, ok, status, length, data,
            [&log](const Data::JsonValue& root, bool& logged) -> std::optional<std::optional<Data::TrackSourceInfo>> {
                const Data::JsonValue* urls = Data::jsonMember(root, "urls");
                if (Data::jsonArraySize(urls) == 0) {
                    log("Tidal getTrackFileUrl error empty manifest json");
                    // Tells readReply() that this failure already has its own line in the log.
                    logged = true;
                    return std::nullopt;
                }
                // The first address in the list is used; any further ones are not looked at.
                const auto first = Data::jsonString(&Data::jsonArrayElement(*urls, 0));
                if (!first) {
                    logged = true;
                    return std::nullopt;
                }
                if (!isStreamAddress(*first)) {
                    log("Tidal getTrackFileUrl error empty manifest json");
                    logged = true;
                    return std::nullopt;
                }
                Data::TrackSourceInfo info;
                info.location = std::string(*first);
                // Stays 0 when the reply names no codec or one without "MQA" in it.
                info.mqa = 0;
                if (const auto codec = Data::jsonString(Data::jsonMember(root, "codec"))) {
                    // Raises ASCII letters in a copy, independent of the locale, so that "mqa" and
                    // "Mqa" are found too.
                    std::string upper(*codec);
                    for (char& c : upper)
                        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                    if (upper.find("MQA") != std::string::npos) info.mqa = 1;
                }
                return info;
            },
            std::nullopt);
        // The service refused the address (a server error, an ended session): the caller says
        // why, not that it gave no stream.
        if (!source && ok && status >= 400) {
            // The return below keeps the plain "no stream" answer from following this one.
            refuseStreamAddress(callback, status);
            return;
        }
        callback(source.has_value(), source ? &*source : nullptr);
    });
}

}  // namespace Corvelane::Streaming
