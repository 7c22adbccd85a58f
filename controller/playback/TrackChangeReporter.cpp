// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/TrackChangeReporter.h"

#include "controller/playback/DeviceSettingsSync.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/util/Strings.h"
#include "foundation/records/WebRequest.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/lastfm/LastfmClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace Corvelane::Controller {

namespace {

// Turns the start and the end of a track into requests for Last.fm and the track's streaming
// service. With a Last.fm client set, both Last.fm reports go to it; otherwise the static builders
// make a URL or form body from the session key and address, and a worker sends it. The builders
// return nothing when a report cannot or need not be made, so the callers need no tests of their
// own for that. The two sources are read on the caller's thread and the worker gets copies. The
// streaming report at a track's end takes its own path, whichever Last.fm route is in use.
constexpr const char* kLastfmPath = "/api/lastfm";

// Serves both a URL that ends in "?" and an empty form body: in either case the first pair gets no
// "&". The test looks at the last character, so values have to be encoded before they are
// appended; a raw value ending in "?" would swallow the next separator.
void appendPair(std::string& text, const char* name, const std::string& value)
{
    if (!text.empty() && text.back() != '?')
        text += '&';
    text += Util::percentEncode(name);
    text += '=';
    text += Util::percentEncode(value);
}

// Formats the services stream only in a lossy form of.
bool isLossyFileType(std::string type)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold. "MP3" and "mp3" then compare equal.
    for (char& c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type == "mp3" || type == "aac" || type == "m4a" || type == "ogg" || type == "opus";
}

// 187.9 becomes 187. NaN, the infinities and negative times become 0, as converting such values to
// an unsigned integer is not defined in general.
std::uint64_t wholeSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// A failure message may quote the address it failed on: the key never reaches the log.
std::string withoutKey(std::string message, const std::string& sessionKey)
{
    // The encoded form is replaced as well as the raw one, because the request carries the key
    // encoded: where encoding changes it, a search for the raw key alone would miss it.
    if (!sessionKey.empty()) {
        Util::replaceAll(message, Util::percentEncode(sessionKey), "[key]");
        Util::replaceAll(message, sessionKey, "[key]");
    }
    return message;
}

}  // namespace

std::shared_ptr<TrackChangeReporter> TrackChangeReporter::create(SessionSource session, AddressSource address)
{
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr from the start, since m_send takes a weak pointer to it.
    std::shared_ptr<TrackChangeReporter> reporter(new TrackChangeReporter());
    reporter->m_session = std::move(session);
    reporter->m_address = std::move(address);
    return reporter;
}

std::shared_ptr<TrackChangeReporter> TrackChangeReporter::forLastfm(std::shared_ptr<Streaming::LastfmClient> lastfm)
{
    // The session and address sources stay empty on this route. The code that reads them tests
    // them first, so if setLastfm later sets a null client the address is empty and no request is
    // made.
    std::shared_ptr<TrackChangeReporter> reporter(new TrackChangeReporter());
    reporter->m_lastfm = std::move(lastfm);
    return reporter;
}

std::string TrackChangeReporter::addressFromSettings()
{
    // The same service the device settings go to.
    std::string address = Util::UserDefaults::getString(OnlineServiceConnection::kServiceUrlSetting);
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

std::optional<std::string> TrackChangeReporter::nowPlayingUrl(const std::string& address,
                                                              const std::string& sessionKey, Data::Track& track)
{
    const auto artists = track.artistsText();
    if (!artists || address.empty() || sessionKey.empty())
        return std::nullopt;
    std::string url = address + kLastfmPath + "/updateNowPlaying?";
    appendPair(url, "sk", sessionKey);
    appendPair(url, "artist", *artists);
    appendPair(url, "track", track.title);
    if (const auto album = track.album())
        appendPair(url, "album", album->title);
    // The identifier comes from the file's tags: it is encoded like every other value.
    if (!track.mbid.empty())
        appendPair(url, "mbid", track.mbid);
    appendPair(url, "duration", std::to_string(static_cast<int>(track.totalTime)));
    return url;
}

bool TrackChangeReporter::countsAsScrobble(double totalTime, double playedSeconds)
{
    // A 300-second track counts from 150 seconds on; a 600-second one counts once more than 239
    // have been played, well before its half. A 20-second track does not count even when played to
    // the end.
    return totalTime >= 30.0 && (playedSeconds > 239.0 || playedSeconds >= totalTime / 2.0);
}

std::optional<std::string> TrackChangeReporter::scrobbleBody(const std::string& sessionKey, Data::Track& track,
                                                             std::time_t startTime, double playedSeconds)
{
    const auto artists = track.artistsText();
    if (!artists || sessionKey.empty() || !countsAsScrobble(track.totalTime, playedSeconds))
        return std::nullopt;
    std::string body;
    appendPair(body, "method", "track.scrobble");
    appendPair(body, "artist[0]", *artists);
    appendPair(body, "track[0]", track.title);
    appendPair(body, "timestamp[0]", std::to_string(static_cast<long long>(startTime)));
    // A track without an album still sends the pair with an empty value, whereas nowPlayingUrl
    // leaves the pair out.
    const auto album = track.album();
    appendPair(body, "album[0]", album ? album->title : std::string());
    appendPair(body, "mbid[0]", track.mbid);
    appendPair(body, "duration[0]", std::to_string(static_cast<int>(track.totalTime)));
    appendPair(body, "sk", sessionKey);
    return body;
}

void TrackChangeReporter::trackStarted(Data::Track& track)
{
    if (m_lastfm) {
        m_lastfm->sendNowPlaying(track);
        return;
    }
    // Read here and not on the worker, as both sources belong to the main thread.
    const std::string address = m_address ? m_address() : std::string();
    const std::string key = m_session ? m_session() : std::string();
    if (auto url = nowPlayingUrl(address, key, track))
        m_send(std::move(*url), {}, "now playing", key);
}

void TrackChangeReporter::trackEnded(Data::Track& track, std::time_t startTime, double playedSeconds,
                                     std::function<void()> reportDone, std::function<void()> scrobbleDone)
{
    // reportDone is run from one of two places: here when no report was sent, or in the client's
    // callback when one was. It is passed as a copy because it may still be needed on this line.
    if (!m_reportStreamed(track, playedSeconds, reportDone) && reportDone) reportDone();
    if (m_lastfm) {
        // The played time goes to the client without the countsAsScrobble test, which belongs to
        // the other route. The wrapping lambda lets scrobbleDone be empty.
        m_lastfm->scrobble(track, static_cast<std::int64_t>(startTime), wholeSeconds(playedSeconds),
                           [scrobbleDone] {
                               if (scrobbleDone) scrobbleDone();
                           });
        return;
    }
    if (scrobbleDone) scrobbleDone();
    const std::string address = m_address ? m_address() : std::string();
    const std::string key = m_session ? m_session() : std::string();
    // scrobbleBody knows nothing of the address, so being offline is tested here; nowPlayingUrl
    // does that test itself.
    if (address.empty())
        return;
    if (auto body = scrobbleBody(key, track, startTime, playedSeconds))
        m_send(address + kLastfmPath + "/scrobble", std::move(*body), "scrobble", key);
}

bool TrackChangeReporter::m_reportStreamed(const Data::Track& track, double playedSeconds, std::function<void()> done)
{
    // A library track counts as streamed too when its audio came through a temporary streaming
    // object.
    const bool streamed = track.type == Data::TrackType::streamingTrack
        || (track.type == Data::TrackType::libraryTrack && track.objectSource == Data::ObjectSource::streamingTemp);
    if (!streamed || !track.service || !streamingClient) return false;
    const auto client = streamingClient(*track.service);
    // The client must exist, take such reports and be logged in. Sample rate and bit depth are
    // raised to at least 0 below, since -1 cast to 32 unsigned bits would be reported as
    // 4294967295.
    if (!client || !client->reportsStreamingEvents() || !client->isLoggedIn()) return false;
    // The record of a queued track does not say whether the service gave only a preview.
    client->reportStreamingStart(track.locationDevOrStreamingId, static_cast<std::uint32_t>(std::max(track.sampleRate, 0)),
                                 static_cast<std::uint32_t>(std::max(track.bitdepth, 0)), isLossyFileType(track.fileType),
                                 false, static_cast<std::int64_t>(wholeSeconds(playedSeconds)),
                                 [done](bool, std::int32_t, std::size_t, const std::uint8_t*, const auto&) {
                                     if (done) done();
                                 });
    return true;
}

// Starts the request and returns. An empty body keeps the method that webRequest set; any other
// body makes it a form POST. A failure is logged and not tried again.
void TrackChangeReporter::m_send(std::string url, std::string body, const std::string& what,
                                 const std::string& sessionKey)
{
    // The worker uses its own copies and does not keep the reporter alive: if the reporter goes
    // first, the request still runs and just the final notice is dropped.
    std::weak_ptr<TrackChangeReporter> weak = weak_from_this();
    Dispatch::runAsync([weak, url = std::move(url), body = std::move(body), what, sessionKey] {
        Platform::HttpRequest request = Net::webRequest(url);
        if (!body.empty()) {
            request.method = "POST";
            request.body = body;
            request.contentType = "application/x-www-form-urlencoded";
        }
        request.totalTimeout = std::chrono::milliseconds(30000);
        // Stays 0 when performHttpRequest throws, which is how requestFinished tells a request
        // that did not complete from one answered with an error status.
        long status = 0;
        try {
            status = Platform::performHttpRequest(request).status;
            if (status < 200 || status >= 300)
                logMessage("Last.fm " + what + ": the online service answered " + std::to_string(status),
                           Util::LogInfo);
        } catch (const std::exception& error) {
            logMessage("Last.fm " + what + " failed: " + withoutKey(error.what(), sessionKey), Util::LogInfo);
        }
        if (auto self = weak.lock())
            self->requestFinished(status);
    });
}

}  // namespace Corvelane::Controller
