// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The play queue's way to the streaming, radio and podcast clients: the stream of a queued
// streaming track through its service's client, of a station or episode through the radio
// directory. An address that is not an http or https address with a host never reaches the
// loader, whichever client gave it; every failure is told once, with the track's title.

#include "controller/playback/SessionRenewal.h"
#include "controller/queue/StreamLocationResolver.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Controller {

class RegistryStreamLocations : public StreamLocationResolver {
public:
    enum class Problem {
        // The client gave no address: signed out, refused, or the request failed.
        noStream,
        // The client gave an address of another kind (a file, another scheme, no host).
        refusedAddress,
        // The service does not offer the track where the account is (it answered 404).
        notAvailable,
        // The service took the session as ended (it answered 401 or 403).
        sessionExpired,
        // The request failed otherwise (a server error, an answer that could not be read, no
        // session to ask with): the detail says how, in the service's name.
        failed,
    };
    // (what went wrong, the title of the track, station or episode, how a failed request
    // failed). Called on the client's
    // thread, before the queue hears the failure.
    using ProblemHandler = std::function<void(Problem problem, const std::string& title, const std::string& detail)>;

    // The queue is made before the registry: until `attach`, every request is declined.
    RegistryStreamLocations() = default;
    RegistryStreamLocations(std::weak_ptr<Streaming::StreamingServiceRegistry> registry, ProblemHandler problem);
    // Main thread.
    void attach(std::weak_ptr<Streaming::StreamingServiceRegistry> registry, ProblemHandler problem);
    // Called (on the client's thread) when a service refused a track's stream with 401 and its
    // session could not be renewed, or was refused again once renewed: the session is over.
    using SessionEndedHandler = Controller::SessionEndedHandler;
    void onSessionEnded(SessionEndedHandler ended);

    bool getTrackStreamUrl(Streaming::Service service, const Data::Track& track, LocationAnswer answer) override;
    bool resolveRadioStream(const Data::Track& station, LocationAnswer answer) override;
    bool resolveEpisodeStream(const Data::Track& episode, LocationAnswer answer) override;
    std::optional<int> tidalQualityLevel() const override;

private:
    bool m_resolveStation(bool episode, const Data::Track& track, LocationAnswer answer);
    std::shared_ptr<Streaming::StreamingServiceRegistry> m_lockedRegistry() const;
    ProblemHandler m_problemHandler() const;
    SessionEndedHandler m_sessionEndedHandler() const;

    mutable std::mutex m_mutex;
    std::weak_ptr<Streaming::StreamingServiceRegistry> m_registry;
    ProblemHandler m_problem;
    SessionEndedHandler m_sessionEnded;
};

}  // namespace Corvelane::Controller
