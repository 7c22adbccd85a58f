// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/registry/StreamingServiceRegistry.h"

#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/system/SystemInfo.h"
#include "library/images/PictureSignature.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/utilities/StreamingUtilities.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/client/ServiceAddress.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/hra/HraClient.h"
#include "streaming/net/HttpClient.h"
#include "streaming/qobuz/QobuzClient.h"
#include "streaming/qobuz/TerminalLoginSheet.h"
#include "streaming/registry/OnlineClients.h"
#include "streaming/registry/WebLoginSheetSlot.h"
#include "streaming/tidal/TidalClient.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <iostream>

namespace Corvelane::Streaming {

namespace {

std::size_t slot(Service service)
{
    return static_cast<std::size_t>(service);
}

bool known(Service service)
{
    return service == Service::Qobuz || service == Service::HRA || service == Service::TIDAL;
}

// What a status reply says, read on the completion queue and applied on the main queue.
struct StatusReply {
    bool accepted = false;
    std::array<std::string, 3> users;
    bool lastfm = false;
};

StatusReply readStatusReply(std::int32_t status, std::size_t length, const std::uint8_t* data)
{
    StatusReply reply;
    if (status != 200 || !data) return reply;
    rapidjson::Document document;
    Platform::parseJsonText(document, std::string_view(reinterpret_cast<const char*>(data), length));
    if (document.HasParseError() || !document.IsArray()) return reply;
    reply.accepted = true;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject()) continue;
        const auto service = element.FindMember("service");
        if (service == element.MemberEnd() || !service->value.IsString()) continue;
        std::string user;
        if (const auto name = element.FindMember("username"); name != element.MemberEnd() && name->value.IsString())
            user.assign(name->value.GetString(), name->value.GetStringLength());
        const std::string word(service->value.GetString(), service->value.GetStringLength());
        if (word == "lastfm") {
            reply.lastfm = !user.empty();
        } else if (const auto known = serviceFromWord(word)) {
            reply.users[slot(*known)] = user;
        }
    }
    return reply;
}

}  // namespace

std::shared_ptr<StreamingServiceRegistry> StreamingServiceRegistry::create(Setup setup)
{
    return std::shared_ptr<StreamingServiceRegistry>(new StreamingServiceRegistry(std::move(setup)));
}

StreamingServiceRegistry::StreamingServiceRegistry(Setup setup)
    : m_setup(std::move(setup)), m_sheets(std::make_shared<WebLoginSheetSlot>(terminalLoginSheet(std::cin, std::cout)))
{
    if (!m_setup.generalClient) m_setup.generalClient = std::make_shared<Net::HttpClient>(false);
}

void StreamingServiceRegistry::setWebLoginSheet(WebLoginSheet sheet)
{
    m_sheets->install(std::move(sheet));
}

void StreamingServiceRegistry::fetch(const std::string& url, Data::ImageDataCallback callback)
{
    if (!Platform::isWebUrl(url)) {
        callback(false, nullptr);
        return;
    }
    m_setup.generalClient->get(url, [callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                                      const std::uint8_t* data,
                                                                      const Net::HttpClient::Headers&) {
        if (!ok || status < 200 || status > 299 || !data || !Data::hasPictureSignature(data, length)) {
            callback(false, nullptr);
            return;
        }
        callback(true, std::make_shared<const std::vector<std::uint8_t>>(data, data + length));
    });
}

std::string StreamingServiceRegistry::streamingImageUrl(int kind, std::uint32_t width, std::uint32_t height,
                                                        Service service, const std::string& pictureId) const
{
    return Streaming::streamingImageUrl(kind, width, height, service, pictureId);
}

StreamingServiceRegistry::~StreamingServiceRegistry()
{
    if (hasCredentials(Service::HRA))
        if (const auto hra = m_serviceClient(Service::HRA)) hra->logout(false, [](bool) {});
}

void StreamingServiceRegistry::replaceClients()
{
    std::array<std::shared_ptr<StreamingServiceClient>, 3> clients;
    std::shared_ptr<LastfmClient> lastfm;
    {
        std::lock_guard lock(m_clientsMutex);
        clients = std::exchange(m_clients, {});
        lastfm = std::exchange(m_lastfm, nullptr);
        m_radioDirectory.reset();
    }
    // Outside the lock: a sign-out may call back at once, and its callback may ask for a client.
    for (const auto& client : clients)
        if (client) client->logout(false, [](bool) {});
    if (lastfm) lastfm->logout(false, [](bool, const std::string&) {});
}

std::string StreamingServiceRegistry::notSetUpMessage(Service service)
{
    switch (service) {
    case Service::Qobuz: {
        const std::string missing = QobuzEndpoints::fromSettings().missingSetting();
        return missing.empty() ? std::string() : serviceNotSetUpText("Qobuz", missing);
    }
    case Service::TIDAL: {
        const std::string missing = TidalEndpoints::fromSettings().missingSetting();
        return missing.empty() ? std::string() : serviceNotSetUpText("TIDAL", missing);
    }
    case Service::HRA: {
        if (!Net::onlineServiceHost().empty()) return {};
        return serviceNotSetUpText("HRA", Net::kOnlineServiceUrlSetting);
    }
    }
    return {};
}

std::string StreamingServiceRegistry::lastfmNotSetUpMessage()
{
    return LastfmEndpoints::fromSettings().notSetUpMessage();
}

std::string StreamingServiceRegistry::authorizationStatusUrl()
{
    const std::string host = Net::onlineServiceHost();
    if (host.empty()) return {};
    return "https://" + host + "/api/auth/all/status";
}

std::shared_ptr<StreamingServiceClient> StreamingServiceRegistry::m_serviceClient(Service service)
{
    if (!known(service)) return nullptr;
    std::lock_guard lock(m_clientsMutex);
    auto& stored = m_clients[slot(service)];
    if (!stored) {
        std::shared_ptr<StreamingServiceClient> client;
        if (m_setup.makeClient) {
            client = m_setup.makeClient(service);
        } else if (service == Service::Qobuz) {
            QobuzClient::Setup qobuz;
            qobuz.endpoints = QobuzEndpoints::fromSettings();
            qobuz.preferences = m_setup.preferences;
            qobuz.sheet = WebLoginSheetSlot::forwarder(m_sheets);
            client = std::make_shared<QobuzClient>(std::move(qobuz));
        } else if (service == Service::TIDAL) {
            TidalClient::Setup tidal;
            tidal.endpoints = TidalEndpoints::fromSettings();
            tidal.preferences = m_setup.preferences;
            tidal.sheet = WebLoginSheetSlot::forwarder(m_sheets);
            client = std::make_shared<TidalClient>(std::move(tidal));
        } else if (service == Service::HRA) {
            HraClient::Setup hra;
            hra.apiBase = HraClient::apiBaseFromSettings();
            client = std::make_shared<HraClient>(std::move(hra));
        } else {
            client = std::make_shared<UnavailableServiceClient>(service);
        }
        if (!client) return nullptr;
        client->weakSelf = client;
        client->registryContext = m_setup.applicationContext;
        client->favoritesIndex = m_setup.favoritesIndex;
        client->replaceHttpClient(Net::HttpClient::accountSession());
        stored = std::move(client);
    }
    return stored;
}

std::shared_ptr<StreamingServiceClient> StreamingServiceRegistry::qobuzClient()
{
    return m_serviceClient(Service::Qobuz);
}

std::shared_ptr<StreamingServiceClient> StreamingServiceRegistry::hraClient()
{
    return m_serviceClient(Service::HRA);
}

std::shared_ptr<StreamingServiceClient> StreamingServiceRegistry::tidalClient()
{
    return m_serviceClient(Service::TIDAL);
}

std::shared_ptr<StreamingServiceClient> StreamingServiceRegistry::client(Service service)
{
    return m_serviceClient(service);
}

std::shared_ptr<StreamingServiceClient> StreamingServiceRegistry::existingClient(Service service) const
{
    if (!known(service)) return nullptr;
    std::lock_guard lock(m_clientsMutex);
    return m_clients[slot(service)];
}

std::shared_ptr<RadioDirectoryClient> StreamingServiceRegistry::radioDirectoryClient()
{
    std::lock_guard lock(m_clientsMutex);
    if (!m_radioDirectory) {
        auto directory = std::make_shared<RadioDirectoryClient>();
        directory->applicationContext = m_setup.applicationContext;
        directory->favoritesIndex = m_setup.favoritesIndex;
        directory->httpClient = Net::HttpClient::accountSession();
        m_radioDirectory = std::move(directory);
    }
    return m_radioDirectory;
}

std::shared_ptr<LastfmClient> StreamingServiceRegistry::lastfmClient()
{
    std::lock_guard lock(m_clientsMutex);
    if (!m_lastfm) {
        std::shared_ptr<LastfmClient> lastfm;
        if (m_setup.makeLastfm) {
            lastfm = m_setup.makeLastfm();
        } else {
            LastfmClient::Setup setup;
            setup.endpoints = LastfmEndpoints::fromSettings();
            setup.sheet = WebLoginSheetSlot::forwarder(m_sheets);
            try {
                setup.queueFile = Util::applicationSupportFolder() + "/lastfm-scrobbles.json";
            } catch (const std::exception& error) {
                // Without a support folder the queue lives in memory only.
                logMessage(std::string("Last.fm Link: no folder for the scrobble queue: ") + error.what(),
                           Util::LogWarning);
            }
            setup.makeHttpClient = &Net::HttpClient::accountSession;
            lastfm = std::make_shared<LastfmClient>(std::move(setup));
        }
        if (!lastfm) return nullptr;
        lastfm->replaceHttpClient(Net::HttpClient::accountSession());
        m_lastfm = std::move(lastfm);
    }
    return m_lastfm;
}

bool StreamingServiceRegistry::hasCredentials(Service service) const
{
    const auto& preferences = m_setup.preferences;
    const auto storedPair = [&] {
        return preferences && !preferences->getStreamingUsername(service).empty() &&
               !preferences->getStreamingPassword(service).empty();
    };
    switch (service) {
    case Service::HRA: return storedPair();
    case Service::Qobuz: return !m_authorizedUsers[slot(service)].empty() || storedPair();
    case Service::TIDAL: return !m_authorizedUsers[slot(service)].empty();
    }
    return false;
}

std::optional<std::string> StreamingServiceRegistry::storedUserName(Service service) const
{
    const auto& preferences = m_setup.preferences;
    if (service == Service::HRA) return preferences ? preferences->getStreamingUsername(service) : std::string();
    if (!known(service)) return std::nullopt;
    if (!m_authorizedUsers[slot(service)].empty()) return m_authorizedUsers[slot(service)];
    // The user name first: without one there is no account, and the secure store (whose
    // service may first have to be started) is not asked at every start.
    if (service == Service::Qobuz && preferences) {
        std::string userName = preferences->getStreamingUsername(service);
        if (!userName.empty() && !preferences->getStreamingPassword(service).empty()) return userName;
    }
    return std::nullopt;
}

std::set<Service> StreamingServiceRegistry::loggedInServices()
{
    std::set<Service> services;
    for (const Service service : allServices)
        if (hasCredentials(service))
            if (const auto c = m_serviceClient(service); c && c->isLoggedIn()) services.insert(service);
    return services;
}

std::optional<Service> StreamingServiceRegistry::referenceService()
{
    if (m_referenceService) return m_referenceService;
    if (!m_setup.preferences) return std::nullopt;
    const Service preferred = m_setup.preferences->getStreamingReferenceService();
    if (!hasCredentials(preferred)) return std::nullopt;
    const auto c = m_serviceClient(preferred);
    if (!c || !c->isLoggedIn()) return std::nullopt;
    m_referenceService = preferred;
    return m_referenceService;
}

void StreamingServiceRegistry::rememberReferenceService(Service service)
{
    m_referenceService = service;
}

bool StreamingServiceRegistry::lastfmAuthorized() const
{
    return m_lastfmAuthorized;
}

void StreamingServiceRegistry::forgetAuthorizedUser(Service service)
{
    if (known(service)) m_authorizedUsers[slot(service)].clear();
}

void StreamingServiceRegistry::forgetLastfmAuthorization()
{
    m_lastfmAuthorized = false;
}

void StreamingServiceRegistry::fetchAuthorizationStatus(std::function<void(bool)> done)
{
    const std::string url = authorizationStatusUrl();
    if (url.empty()) {
        // No account service is known: nothing to ask.
        Dispatch::runOnMain([done = std::move(done)] { done(false); });
        return;
    }
    std::shared_ptr<Net::HttpClient> statusClient;
    {
        std::lock_guard lock(m_clientsMutex);
        if (!m_statusClient) m_statusClient = Net::HttpClient::accountSession();
        statusClient = m_statusClient;
    }
    std::weak_ptr<StreamingServiceRegistry> weak = weak_from_this();
    statusClient->get(url, [weak, done = std::move(done)](bool ok, std::int32_t status, std::size_t length,
                                                         const std::uint8_t* data, const Net::HttpClient::Headers&) {
        StatusReply reply;
        try {
            if (ok) reply = readStatusReply(status, length, data);
        } catch (const std::exception&) {
            reply.accepted = false;
        }
        Dispatch::runOnMain([weak, done, reply = std::move(reply), status] {
            const auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->m_clientsMutex);
                self->m_statusClient.reset();
            }
            if (!reply.accepted) {
                // The last known authorizations stay: an error page says nothing about them.
                logMessage("Authorization status request failed, status " + std::to_string(status), Util::LogError);
                done(false);
                return;
            }
            self->m_authorizedUsers = reply.users;
            self->m_lastfmAuthorized = reply.lastfm;
            done(true);
        });
    });
}

}  // namespace Corvelane::Streaming
