// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/OnlineRegistryAdapter.h"

#include "platform/dispatch/Dispatch.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/OnlineClients.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <array>
#include <mutex>
#include <utility>

namespace Corvelane::Controller {

namespace {

using Streaming::Service;

// Lets the controller use the streaming registry through its own interfaces, with thin wrappers
// that forward to the streaming clients and adapt arguments and completions where the two sides
// differ. RegistryView makes a wrapper when it is first asked for and keeps it under a mutex until
// replaceClients drops it. Sign-in completions can be passed through its failure wrappers, which
// forget the stored authorization on the main queue before the failure reaches the caller.
class ServiceClientView final : public StreamingServiceClient {
public:
    explicit ServiceClientView(std::shared_ptr<Streaming::StreamingServiceClient> client) : m_client(std::move(client)) {}
    void login(const std::string& userName, const std::string& password, OnlineCompletion completion) override
    {
        m_client->login(userName, password, std::move(completion));
    }
    void logout(bool revoke, OnlineCompletion completion) override
    {
        // The streaming client reports only success or failure here, so the message the
        // controller's completion expects is passed as empty.
        m_client->logout(revoke, [completion = std::move(completion)](bool ok) { completion(ok, std::string()); });
    }
    bool isLoggedIn() const override { return m_client->isLoggedIn(); }
    // A negative number selects the highest quality, as any index past the list does.
    void setStreamingQuality(int quality) override { m_client->setStreamingQuality(static_cast<std::uint32_t>(quality)); }
    std::vector<Data::SourceListItem> homeSources() override { return m_client->homeSources(); }
    void refreshUserLibrary(std::function<void(bool)> libraryDone, std::function<void(bool)> playlistsDone) override
    {
        m_client->refreshUserLibrary(std::move(libraryDone), std::move(playlistsDone));
    }

private:
    // Shared ownership keeps the client alive for as long as someone holds this view, even after
    // the registry view has dropped it.
    const std::shared_ptr<Streaming::StreamingServiceClient> m_client;
};

class LastfmView final : public LastfmClient {
public:
    explicit LastfmView(std::shared_ptr<Streaming::LastfmClient> client) : m_client(std::move(client)) {}
    bool isLoggedIn() const override { return m_client->isLoggedIn(); }
    void login(const std::string& first, const std::string& second, OnlineCompletion completion) override
    {
        m_client->login(first, second, std::move(completion));
    }
    void logout(bool revoke, OnlineCompletion completion) override { m_client->logout(revoke, std::move(completion)); }

private:
    const std::shared_ptr<Streaming::LastfmClient> m_client;
};

class RadioDirectoryView final : public RadioDirectoryClient {
public:
    explicit RadioDirectoryView(std::shared_ptr<Streaming::RadioDirectoryClient> client) : m_client(std::move(client)) {}
    // The start-up sign-in asks with 1: one more try after "too many requests".
    void request(int retries, OnlineCompletion completion) override
    {
        // The two interfaces take these arguments in opposite order.
        m_client->request(std::move(completion), retries);
    }
    void refreshFavoriteRadios(std::function<void(bool)> completion) override
    {
        m_client->loadFavorites(std::move(completion));
    }

private:
    const std::shared_ptr<Streaming::RadioDirectoryClient> m_client;
};

class RegistryView final : public StreamingServiceRegistry {
public:
    explicit RegistryView(std::shared_ptr<Streaming::StreamingServiceRegistry> registry) : m_registry(std::move(registry)) {}

    std::shared_ptr<StreamingServiceClient> client(Service service) override
    {
        // Asked before the lock is taken, so m_mutex is not held during the registry's call. A
        // service without a client gives null and leaves its slot untouched.
        const auto client = m_registry->client(service);
        if (!client) return nullptr;
        std::lock_guard lock(m_mutex);
        // The service's enum value is the index into a three-element array, so values must stay
        // within 0 to 2; a further service needs a larger m_clients. A filled slot keeps the
        // client it was made with until replaceClients empties it.
        auto& view = m_clients[static_cast<std::size_t>(service)];
        if (!view) view = std::make_shared<ServiceClientView>(client);
        return view;
    }
    std::shared_ptr<RadioDirectoryClient> radioDirectory() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_radioDirectory) {
            // Without a directory address there is nothing to sign in to, and no radio section.
            const auto client = m_registry->radioDirectoryClient();
            // The null answer is not stored, so a later call asks again and can succeed once the
            // directory is configured.
            if (!client || !client->configured()) return nullptr;
            m_radioDirectory = std::make_shared<RadioDirectoryView>(client);
        }
        return m_radioDirectory;
    }
    std::shared_ptr<LastfmClient> lastfmClient() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_lastfm) m_lastfm = std::make_shared<LastfmView>(m_registry->lastfmClient());
        return m_lastfm;
    }
    bool hasCredentials(Service service) const override { return m_registry->hasCredentials(service); }
    std::optional<std::string> storedUserName(Service service) const override
    {
        return m_registry->storedUserName(service);
    }
    bool lastfmAuthorized() const override { return m_registry->lastfmAuthorized(); }
    void fetchAuthorizationStatus(std::function<void(bool)> completion) override
    {
        m_registry->fetchAuthorizationStatus(std::move(completion));
    }
    void replaceClients() override
    {
        {
            // The views go first, so that the next request wraps a newly fetched client instead of
            // returning the old one. The inner block releases the lock before the registry is
            // called: the mutex is not recursive, and a call back into client() from there would
            // otherwise deadlock.
            std::lock_guard lock(m_mutex);
            m_clients = {};
            m_radioDirectory.reset();
            m_lastfm.reset();
        }
        m_registry->replaceClients();
    }
    // The web layer keeps no offline flag: a request that cannot reach its host fails on its own.
    bool isOffline() const override { return false; }
    OnlineCompletion signInFailureWrapper(Service service, OnlineCompletion completion) override
    {
        // Only the wrapping happens now; the user name is forgotten if and when the returned
        // completion hears false.
        return forgetting(completion, [service](Streaming::StreamingServiceRegistry& registry) {
            registry.forgetAuthorizedUser(service);
        });
    }
    OnlineCompletion lastfmFailureWrapper(OnlineCompletion completion) override
    {
        return forgetting(completion, [](Streaming::StreamingServiceRegistry& registry) {
            registry.forgetLastfmAuthorization();
        });
    }

private:
    // The authorizations belong to the main thread; a failure is passed on only while the
    // registry still exists.
    OnlineCompletion forgetting(OnlineCompletion completion, std::function<void(Streaming::StreamingServiceRegistry&)> forget)
    {
        // Held weakly so that a sign-in still under way does not keep the registry alive through
        // its completion.
        std::weak_ptr<Streaming::StreamingServiceRegistry> weak = m_registry;
        return [weak, completion = std::move(completion), forget = std::move(forget)](bool ok, const std::string& message) {
            // Success touches no authorization, so it is passed on directly, on whichever thread
            // the client answered.
            if (ok) {
                completion(true, message);
                return;
            }
            Dispatch::runOnMain([weak, completion, forget, message] {
                // Locking here, on the main queue, keeps the registry alive through both calls
                // below. If it is already gone the completion is never called, so a caller must
                // not depend on hearing every failure.
                const auto registry = weak.lock();
                if (!registry) return;
                // Forgetting comes first, so a completion that looks at the stored authorization
                // already finds it cleared.
                forget(*registry);
                completion(false, message);
            });
        };
    }

    const std::shared_ptr<Streaming::StreamingServiceRegistry> m_registry;
    // Guards the three caches below; m_registry is const and is read without it.
    std::mutex m_mutex;
    std::array<std::shared_ptr<StreamingServiceClient>, 3> m_clients;
    std::shared_ptr<RadioDirectoryClient> m_radioDirectory;
    std::shared_ptr<LastfmClient> m_lastfm;
};

}  // namespace

std::shared_ptr<StreamingServiceRegistry> onlineRegistryOver(std::shared_ptr<Streaming::StreamingServiceRegistry> registry)
{
    if (!registry) return nullptr;
    return std::make_shared<RegistryView>(std::move(registry));
}

}  // namespace Corvelane::Controller
