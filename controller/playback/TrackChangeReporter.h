// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a change of track tells the outside world: Last.fm is told the new track is playing
// and is given the scrobble of the one that ended, through the program's online service; the
// streaming service of a streamed track that ended hears how long it was played, when it
// takes such reports.
// The service's address is a setting ("OnlineServiceBaseUrl"); while it is unset the reporter
// is offline and sends nothing. The Last.fm session key travels in the requests only: it is
// never written to the log.

#include "library/tracks/Track.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Streaming {
class LastfmClient;
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class TrackChangeReporter : public std::enable_shared_from_this<TrackChangeReporter> {
public:
    // The Last.fm session key while signed in; empty when not signed in. Main thread.
    using SessionSource = std::function<std::string()>;
    // The online service's base address ("https://host"); empty: offline. Main thread.
    using AddressSource = std::function<std::string()>;

    static std::shared_ptr<TrackChangeReporter> create(SessionSource session, AddressSource address);
    // The reports go through the Last.fm client: its signed now-playing report when a track
    // starts, its scrobble queue when one ends.
    static std::shared_ptr<TrackChangeReporter> forLastfm(std::shared_ptr<Streaming::LastfmClient> lastfm);
    // The address as the setting holds it, without a trailing "/".
    static std::string addressFromSettings();

    // The new track plays: the now-playing request. Main thread; the request runs on a
    // worker and nothing waits for it.
    void trackStarted(Data::Track& track);
    // The track that started at `startTime` ended after `playedSeconds`: its streaming
    // report, when its service takes them, and its scrobble, when it counts as one. Main
    // thread; returns at once. `reportDone` runs once the service answered the report (at once
    // when none is sent), `scrobbleDone` once the scrobble's attempt is over (at once when none
    // is made); either may run on another thread, and a report the service never answers
    // never runs it (the quit waits for each a bounded time).
    void trackEnded(Data::Track& track, std::time_t startTime, double playedSeconds,
                    std::function<void()> reportDone = {}, std::function<void()> scrobbleDone = {});

    // "<base>/api/lastfm/updateNowPlaying?sk=…&artist=…&track=…[&album=…][&mbid=…]&duration=N",
    // every value percent-encoded; nothing without artists.
    static std::optional<std::string> nowPlayingUrl(const std::string& address, const std::string& sessionKey,
                                                    Data::Track& track);
    // A play of at least 30 seconds' track counts when it lasted more than 239 seconds or
    // at least half the track.
    static bool countsAsScrobble(double totalTime, double playedSeconds);
    // The form body of the scrobble request (method "track.scrobble", indexed members).
    static std::optional<std::string> scrobbleBody(const std::string& sessionKey, Data::Track& track,
                                                   std::time_t startTime, double playedSeconds);

    // The Last.fm client was made again (its settings changed). Main thread.
    void setLastfm(std::shared_ptr<Streaming::LastfmClient> lastfm) { m_lastfm = std::move(lastfm); }

    // The client of a streaming service, when one is made; empty: no service reports.
    std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)> streamingClient;

    // Tests: called on the worker with the request's HTTP status (0 when it did not
    // complete) after each request.
    std::function<void(long status)> requestFinished = [](long) {};

private:
    TrackChangeReporter() = default;
    // False when no report was sent (then `done` is not kept).
    bool m_reportStreamed(const Data::Track& track, double playedSeconds, std::function<void()> done);
    void m_send(std::string url, std::string body, const std::string& what, const std::string& sessionKey);

    SessionSource m_session;
    AddressSource m_address;
    std::shared_ptr<Streaming::LastfmClient> m_lastfm;
};

}  // namespace Corvelane::Controller
