// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Creates the clients of the streaming services, the radio directory and Last.fm on first
// use, keeps them for the whole run, and knows which accounts are authorised at the account
// service. Everything else reaches a streaming service through here.

#include "foundation/records/StreamingService.h"
#include "library/images/PictureSource.h"
#include "streaming/client/WebSignInPolicy.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace Corvelane::Data {
class FavoritesIndex;
class LibraryPreferences;
}

namespace Corvelane::Net {
class HttpClient;
}

namespace Corvelane::Streaming {

class StreamingServiceClient;
class RadioDirectoryClient;
class LastfmClient;
class WebLoginSheetSlot;

class StreamingServiceRegistry : public Data::PictureSource,
                                 public std::enable_shared_from_this<StreamingServiceRegistry> {
public:
    struct Setup {
        std::shared_ptr<Data::LibraryPreferences> preferences;
        void* applicationContext = nullptr;  // handed down to every client; not owned
        std::shared_ptr<Net::HttpClient> generalClient;  // for downloads that carry no account
        std::shared_ptr<Data::FavoritesIndex> favoritesIndex;
        // Makes the client of a service; empty: the Qobuz and TIDAL clients over their
        // settings, the HRA client on the account service's host. The
        // registry then sets the base fields (weak self, context, index, HTTP client).
        std::function<std::shared_ptr<StreamingServiceClient>(Service)> makeClient;
        // Makes the Last.fm client; empty: the least form that stays signed out.
        std::function<std::shared_ptr<LastfmClient>()> makeLastfm;
    };
    static std::shared_ptr<StreamingServiceRegistry> create(Setup setup);
    using WebLoginSheet = Streaming::WebLoginSheet;
    // Signs HRA out when it has credentials.
    ~StreamingServiceRegistry() override;
    StreamingServiceRegistry(const StreamingServiceRegistry&) = delete;
    StreamingServiceRegistry& operator=(const StreamingServiceRegistry&) = delete;

    // Each client is made once, also when two threads ask at the same time. Any thread.
    std::shared_ptr<StreamingServiceClient> qobuzClient();
    std::shared_ptr<StreamingServiceClient> hraClient();
    std::shared_ptr<StreamingServiceClient> tidalClient();
    std::shared_ptr<RadioDirectoryClient> radioDirectoryClient();
    std::shared_ptr<LastfmClient> lastfmClient();
    // The client of the service; empty for a value outside the enumeration.
    std::shared_ptr<StreamingServiceClient> client(Service service);
    // The client of the service when one was made; never makes one. Any thread.
    std::shared_ptr<StreamingServiceClient> existingClient(Service service) const;
    std::shared_ptr<Net::HttpClient> generalClient() const { return m_setup.generalClient; }
    std::shared_ptr<Data::FavoritesIndex> favoritesIndex() const { return m_setup.favoritesIndex; }

    // Pictures: a web address fetched through the general client, kept only when the reply is
    // a 2xx whose bytes start like a picture; service picture addresses by size. Any thread.
    void fetch(const std::string& url, Data::ImageDataCallback callback) override;
    std::string streamingImageUrl(int kind, std::uint32_t width, std::uint32_t height, Service service,
                                  const std::string& pictureId) const override;

    // Main thread.
    bool hasCredentials(Service service) const;
    std::optional<std::string> storedUserName(Service service) const;
    // The signed-in services, ordered by value.
    std::set<Service> loggedInServices();
    std::optional<Service> referenceService();
    void rememberReferenceService(Service service);
    bool lastfmAuthorized() const;

    // Asks the account service which accounts are authorised. Only a 200 reply with a JSON
    // array replaces what is known; anything else keeps it and answers false. The result is
    // applied, and `done` called, on the main queue; nothing happens once the registry is gone.
    // Any thread.
    void fetchAuthorizationStatus(std::function<void(bool ok)> done);
    // The settings the clients are made over changed (the account service's host, the trusted
    // authorities): every client made so far is signed out without ending its session at the
    // service, so that what is stored to sign in again stays, and each is made again over the
    // new settings on its next use. Main thread.
    void replaceClients();

    // The sheet every client's web sign-in shows from now on, also for clients made already;
    // empty: the terminal sheet again. Any thread.
    void setWebLoginSheet(WebLoginSheet sheet);

    // Main thread.
    void forgetAuthorizedUser(Service service);
    void forgetLastfmAuthorization();

    // Why the service cannot sign in with the settings as they are now, in words, for the page
    // that shows the service; empty when it can. Writes no log line: the page is built at
    // every start, for services nobody may have asked for. Any thread.
    static std::string notSetUpMessage(Service service);
    // The same for Last.fm, whose sign-in goes through the account service. Any thread.
    static std::string lastfmNotSetUpMessage();

    // "https://" + the online-service host + "/api/auth/all/status"; empty when no host is set.
    static std::string authorizationStatusUrl();

private:
    explicit StreamingServiceRegistry(Setup setup);
    std::shared_ptr<StreamingServiceClient> m_serviceClient(Service service);

    Setup m_setup;
    mutable std::mutex m_clientsMutex;
    std::array<std::shared_ptr<StreamingServiceClient>, 3> m_clients;
    std::shared_ptr<RadioDirectoryClient> m_radioDirectory;
    std::shared_ptr<LastfmClient> m_lastfm;
    std::shared_ptr<Net::HttpClient> m_statusClient;
    const std::shared_ptr<WebLoginSheetSlot> m_sheets;

    // Main thread.
    std::array<std::string, 3> m_authorizedUsers;
    bool m_lastfmAuthorized = false;
    std::optional<Service> m_referenceService;
};

}  // namespace Corvelane::Streaming
