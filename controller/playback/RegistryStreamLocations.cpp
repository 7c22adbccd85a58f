// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/RegistryStreamLocations.h"

#include "controller/playback/SessionRenewal.h"
#include "foundation/log/Log.h"
#include "foundation/records/ServiceRefusal.h"
#include "foundation/records/StreamingService.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/LocationDelivery.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "streaming/client/ServiceAddress.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "streaming/tidal/TidalClient.h"

#include <optional>

namespace Corvelane::Controller {

namespace {

using Problem = RegistryStreamLocations::Problem;

// Why a service gave no address, from the status it refused it with.
Problem refusalOf(std::int32_t status)
{
    // Unavailable tracks and ended sessions keep a problem of their own. The other results leave
    // the switch as noStream, which checked may still raise to failed when it has a teller and a
    // status.
    switch (Streaming::serviceRefusalOf(status)) {
    case Streaming::ServiceRefusal::notAvailable: return Problem::notAvailable;
    case Streaming::ServiceRefusal::sessionExpired: return Problem::sessionExpired;
    case Streaming::ServiceRefusal::failed:
    case Streaming::ServiceRefusal::none: break;
    }
    return Problem::noStream;
}

// The one gate before the loader: answers the queue once, and tells the problem first. With
// `teller` (the service's name, or the radio directory's in words), a request that failed with
// a server error, an unreadable answer or no session is told in its words; with no status at
// all, as no stream.
using Gate = std::function<void(bool ok, bool flag, std::string location, std::string mimeType, std::int32_t refused)>;
Gate checked(const RegistryStreamLocations::ProblemHandler& problem, std::string title,
             StreamLocationResolver::LocationAnswer answer, std::string teller)
{
    // Everything is captured by value, because the gate may run on the client's thread long after
    // the caller has returned.
    return [problem, title = std::move(title), answer = std::move(answer),
            teller = std::move(teller)](bool ok, bool flag, std::string location, std::string mimeType,
                                        std::int32_t refused) {
        // A success without an address counts as a failure, so the loader never gets an empty
        // location.
        if (!ok || location.empty()) {
            Problem why = refusalOf(refused);
            std::string detail;
            // Only noStream is raised to failed; an unavailable track or an ended session keeps
            // its own kind and an empty detail.
            if (why == Problem::noStream && !teller.empty() && refused != 0) {
                why = Problem::failed;
                detail = Streaming::serviceFailureText(teller, refused);
            }
            if (problem) problem(why, title, detail);
            return answer(false, false, {}, {});
        }
        // Checked after the client reported success, whichever client it was. The log gets the
        // address only through loggableUrl, and the queue gets none of it.
        if (!Streaming::isPlayableStreamUrl(location)) {
            logMessage("Playback: a stream address that is no web address was refused: " + Data::loggableUrl(location),
                       Util::LogWarning);
            if (problem) problem(Problem::refusedAddress, title, {});
            return answer(false, false, {}, {});
        }
        // The location is moved from only here, since the tests and the log line above still read
        // it.
        answer(true, flag, std::move(location), std::move(mimeType));
    };
}

// The stream address of `track` from `client`; a 401 renews the session once (`mayRenew`) and
// asks again, or ends the session.
void askStream(const std::shared_ptr<Streaming::StreamingServiceClient>& client, Streaming::Service service,
               const Data::Track& track, bool mayRenew, const RegistryStreamLocations::ProblemHandler& problem,
               const RegistryStreamLocations::SessionEndedHandler& ended, StreamLocationResolver::LocationAnswer answer)
{
    // The answer is copied into the gate, not moved, because a retry after a renewed session
    // builds a new gate from the same answer.
    const auto gate = checked(problem, track.title, answer, std::string(Streaming::serviceDisplayName(service)));
    // After a sign-out there is no session to ask with: said so, not as a stream the
    // service withheld.
    if (!client->isLoggedIn()) return gate(false, false, {}, {}, Streaming::kNotSignedInStatus);
    // A pending request holds the client only weakly and so does not keep it alive by itself;
    // lock() below gives null once the client is gone.
    std::weak_ptr<Streaming::StreamingServiceClient> weakClient = client;
    client->getTrackStreamUrl(track, [weakClient, service, track, mayRenew, problem, ended, answer, gate](
                                         bool ok, const Data::TrackSourceInfo* source) {
        // The source may be null. The status is then 0, and the failure is told as no stream
        // instead of a refusal.
        const std::int32_t refused = source ? source->refusedStatus : 0;
        // Only a 401 tries a renewal; a 403 or any other status goes straight to the gate.
        if (!ok && refused == 401)
            return renewOnceOrEnd(
                weakClient.lock(), service, mayRenew, ended,
                [=](const std::shared_ptr<Streaming::StreamingServiceClient>& renewed) {
                    // Asks again with mayRenew false, which bounds the chain: a second 401 finds
                    // no renewal left and can't loop.
                    askStream(renewed, service, track, false, problem, ended, answer);
                },
                [gate] { gate(false, false, {}, {}, 401); });
        // Success needs both ok and a source. The gate's flag carries source->sample.
        gate(ok && source, source && source->sample, source ? source->location : std::string(),
             source ? source->mimeType : std::string(), refused);
    });
}

}  // namespace

RegistryStreamLocations::RegistryStreamLocations(std::weak_ptr<Streaming::StreamingServiceRegistry> registry,
                                                 ProblemHandler problem)
{
    attach(std::move(registry), std::move(problem));
}

void RegistryStreamLocations::attach(std::weak_ptr<Streaming::StreamingServiceRegistry> registry, ProblemHandler problem)
{
    // The registry and its problem handler change under one lock; the getters below take the same
    // mutex.
    std::lock_guard lock(m_mutex);
    m_registry = std::move(registry);
    m_problem = std::move(problem);
}

std::shared_ptr<Streaming::StreamingServiceRegistry> RegistryStreamLocations::m_lockedRegistry() const
{
    // Null before attach and after the registry is gone. The shared pointer returned keeps the
    // registry alive for the caller once the mutex is released.
    std::lock_guard lock(m_mutex);
    return m_registry.lock();
}

RegistryStreamLocations::ProblemHandler RegistryStreamLocations::m_problemHandler() const
{
    // Returns a copy, so the handler runs without the mutex held. A handler that called attach
    // under the lock would deadlock, as std::mutex is not recursive.
    std::lock_guard lock(m_mutex);
    return m_problem;
}

void RegistryStreamLocations::onSessionEnded(SessionEndedHandler ended)
{
    // Requests already under way keep the handler they copied when they started; a new one applies
    // to later requests.
    std::lock_guard lock(m_mutex);
    m_sessionEnded = std::move(ended);
}

RegistryStreamLocations::SessionEndedHandler RegistryStreamLocations::m_sessionEndedHandler() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionEnded;
}

bool RegistryStreamLocations::getTrackStreamUrl(Streaming::Service service, const Data::Track& track,
                                                LocationAnswer answer)
{
    const auto registry = m_lockedRegistry();
    const auto client = registry ? registry->client(service) : nullptr;
    // False means declined: neither the answer nor the problem handler is called, and the caller
    // has to go on by itself.
    if (!client) return false;
    // The first request may renew the session once. When the client is signed out, the gate
    // answers inside this call, before true is returned.
    askStream(client, service, track, true, m_problemHandler(), m_sessionEndedHandler(), std::move(answer));
    return true;
}

bool RegistryStreamLocations::resolveRadioStream(const Data::Track& station, LocationAnswer answer)
{
    return m_resolveStation(false, station, std::move(answer));
}

bool RegistryStreamLocations::resolveEpisodeStream(const Data::Track& episode, LocationAnswer answer)
{
    return m_resolveStation(true, episode, std::move(answer));
}

bool RegistryStreamLocations::m_resolveStation(bool episode, const Data::Track& track, LocationAnswer answer)
{
    const auto registry = m_lockedRegistry();
    const auto directory = registry ? registry->radioDirectoryClient() : nullptr;
    // Declined as in getTrackStreamUrl, before the answer is moved away.
    if (!directory) return false;
    // A 401 from the directory is its own sign-in's, not the listener's: only its other
    // refusals are told in its words.
    const auto gate = checked(m_problemHandler(), track.title, std::move(answer),
                              Util::localizedString("RadioDirectoryName"));
    const auto delivered = [gate](bool ok, const std::string& address, std::int32_t refused) {
        // The directory delivers an address and a status only, so the flag is false and the MIME
        // type empty.
        gate(ok, false, address, {}, refused == 401 ? 0 : refused);
    };
    // Stations and episodes differ only in the directory call; the identifier, the gate and the
    // callback are the same.
    if (episode)
        directory->resolveEpisodeStream(track.locationDevOrStreamingId, delivered);
    else
        directory->resolveRadioStream(track.locationDevOrStreamingId, delivered);
    return true;
}

std::optional<int> RegistryStreamLocations::tidalQualityLevel() const
{
    const auto registry = m_lockedRegistry();
    const auto client = registry ? registry->existingClient(Streaming::Service::TIDAL) : nullptr;
    // The cast gives null for a null client as well as for a client of another type, so the one
    // test below covers a missing registry, a missing client and a wrong type.
    const auto tidal = std::dynamic_pointer_cast<Streaming::TidalClient>(client);
    if (!tidal) return std::nullopt;
    return tidal->maxQuality();
}

}  // namespace Corvelane::Controller
