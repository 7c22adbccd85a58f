// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/RegistryItemClients.h"

#include "streaming/client/StreamingServiceClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"

namespace Corvelane::Controller {

namespace {

// The record given during the call is copied for the completion, which may keep it.
Streaming::RadioPlayCallback playRecord(Data::PlaylistItemClients::TrackCompletion completion)
{
    return [completion = std::move(completion)](bool ok, const Data::Track* track) {
        if (!ok || !track) return completion(false, std::nullopt, 0);
        completion(true, *track, 0);
    };
}

// One track's record from `client`; a 401 renews the session once (`mayRenew`) and asks again,
// or ends the session.
void lookUp(const std::shared_ptr<Streaming::StreamingServiceClient>& client, Streaming::Service service,
            const std::string& id, bool mayRenew, const SessionEndedHandler& ended,
            Data::PlaylistItemClients::TrackCompletion completion)
{
    std::weak_ptr<Streaming::StreamingServiceClient> weak = client;
    client->getTrack(id, [weak, service, id, mayRenew, ended, completion = std::move(completion)](
                             bool ok, const Data::Track* track, std::int32_t refusedStatus) {
        if (!ok && refusedStatus == 401)
            return renewOnceOrEnd(
                weak.lock(), service, mayRenew, ended,
                [=](const std::shared_ptr<Streaming::StreamingServiceClient>& renewed) {
                    lookUp(renewed, service, id, false, ended, completion);
                },
                [completion] { completion(false, std::nullopt, 401); });
        if (!ok || !track) return completion(false, std::nullopt, refusedStatus);
        completion(true, *track, 0);
    });
}

}  // namespace

RegistryItemClients::RegistryItemClients(std::weak_ptr<Streaming::StreamingServiceRegistry> registry,
                                         SessionEndedHandler ended)
    : m_registry(std::move(registry)), m_ended(std::move(ended))
{
}

std::shared_ptr<Streaming::StreamingServiceClient> RegistryItemClients::m_client(Streaming::Service service) const
{
    const auto registry = m_registry.lock();
    return registry ? registry->client(service) : nullptr;
}

bool RegistryItemClients::hasServiceClient(Streaming::Service service) const
{
    const auto client = m_client(service);
    return client && client->isLoggedIn();
}

void RegistryItemClients::getTrack(Streaming::Service service, const std::string& id, TrackCompletion completion)
{
    const auto client = m_client(service);
    if (!client) return completion(false, std::nullopt, 0);
    lookUp(client, service, id, true, m_ended, std::move(completion));
}

bool RegistryItemClients::hasRadioDirectory() const
{
    const auto registry = m_registry.lock();
    return registry && registry->radioDirectoryClient();
}

void RegistryItemClients::getRadioStream(const std::string& id, TrackCompletion completion)
{
    const auto registry = m_registry.lock();
    const auto directory = registry ? registry->radioDirectoryClient() : nullptr;
    if (!directory) return completion(false, std::nullopt, 0);
    directory->getRadioStream(id, playRecord(std::move(completion)));
}

void RegistryItemClients::getEpisodeStream(const std::string& id, TrackCompletion completion)
{
    const auto registry = m_registry.lock();
    const auto directory = registry ? registry->radioDirectoryClient() : nullptr;
    if (!directory) return completion(false, std::nullopt, 0);
    directory->getEpisodeStream(id, playRecord(std::move(completion)));
}

}  // namespace Corvelane::Controller
