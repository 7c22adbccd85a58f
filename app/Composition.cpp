#include "app/Composition.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "foundation/records/AdminLists.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/navigation/PageNavigationHost.h"
#include "presenters/settings/ITunesSettingsSection.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/StreamingSettingsPresenter.h"
#include "remote/core/RemoteHost.h"
#include "remote/settings/SettingsRoutesTable.h"
#include "remote/views/SourceListRoute.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/OnlineClients.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <utility>

namespace Corvelane::App {

namespace {

// The sign-in half of a streaming client or of Last.fm's, as the remote sign-in routes use it.
template <typename Client>
class SignInClientView final : public Remote::RemoteSignInClient {
public:
    explicit SignInClientView(std::shared_ptr<Client> client) : m_client(std::move(client)) {}
    bool usesOAuthLogin() const override { return m_client->usesOAuthLogin(); }
    void requestOAuthLoginUrl(std::function<void(bool, const std::string&, const std::string&)> done) override
    {
        m_client->requestOAuthLoginUrl(std::move(done));
    }
    void completeOAuthLogin(const std::string& responseUri, Remote::SignInOutcome done) override
    {
        m_client->completeOAuthLogin(responseUri, std::move(done));
    }

private:
    const std::shared_ptr<Client> m_client;
};

template <typename Client>
std::shared_ptr<Remote::RemoteSignInClient> signInView(std::shared_ptr<Client> client)
{
    if (!client) return nullptr;
    return std::make_shared<SignInClientView<Client>>(std::move(client));
}

std::shared_ptr<Streaming::StreamingServiceRegistry> registryOf(const std::shared_ptr<Controller::AppController>& app)
{
    return app && app->services ? app->services->streamingRegistry : nullptr;
}

}  // namespace

void composeController(Controller::AppController& controller)
{
    // The folders can change only when no administrator fixed them.
    controller.makeLocalLibrarySettings = [](Controller::AppController& app,
                                             std::shared_ptr<Data::LocalLibraryMediaSync> folderSync)
        -> std::shared_ptr<Controller::LocalLibrarySettingsPresenter> {
        Settings::LocalLibrarySettingsPresenter::Links links;
        links.database = app.libraryDatabase.get();
        links.preferences = app.preferences;
        links.folderSync = std::move(folderSync);
        links.appController = app.weakSelf();
        auto librarySettings = Settings::LocalLibrarySettingsPresenter::create(links, Controller::syncedLibraryPaths.empty());
        librarySettings->remoteControl = app.remoteControl;
        if (app.services && app.services->iTunesSync)
            librarySettings->iTunes = Settings::ITunesSettingsSection::create(
                {app.services->iTunesSync, app.preferences, librarySettings, app.weakSelf()});
        return librarySettings;
    };
    controller.makeStreamingSettings = [](Controller::AppController& app,
                                          std::shared_ptr<Streaming::StreamingServiceRegistry> registry)
        -> std::shared_ptr<Controller::StreamingSettingsPresenter> {
        auto streamingSettings = Settings::StreamingSettingsPresenter::create(app.weakSelf(), registry);
        streamingSettings->remoteControl = app.remoteControl;
        return streamingSettings;
    };
    // Every navigation of the content area goes through the one history, from the start on.
    if (!controller.navigation)
        controller.navigation =
            Controller::NavigationHistory::create(Controller::makePageNavigationHost(controller.weakSelf()));
}

void composeRemoteHost(Remote::RemoteHost& host,
                       const std::shared_ptr<std::weak_ptr<Controller::AppController>>& controller)
{
    // A client without a page of its own opens the start location the desktop would show.
    host.rootLocation = [controller]() -> Data::NavItem {
        const auto app = controller->lock();
        if (!app || !app->navigation) return Remote::defaultRootLocation();
        return app->navigation->makeRootLocation(false);
    };
    // The streaming settings pages and sign-ins: the controller's presenter and the registry's
    // clients, once the services made them.
    host.streamingSettings = [controller]() -> std::shared_ptr<Remote::RemoteStreamingSettings> {
        const auto app = controller->lock();
        return app ? std::dynamic_pointer_cast<Remote::RemoteStreamingSettings>(app->streamingSettings) : nullptr;
    };
    host.signInClient = [controller](std::optional<Streaming::Service> service) -> std::shared_ptr<Remote::RemoteSignInClient> {
        const auto registry = registryOf(controller->lock());
        if (!registry) return nullptr;
        return service ? signInView(registry->client(*service)) : signInView(registry->lastfmClient());
    };
    host.signInStreamingService = [controller](Streaming::Service service, Remote::SignInOutcome done) {
        if (const auto app = controller->lock()) app->signInStreamingService(static_cast<int>(service), std::move(done));
    };
    // The remote "syncItunes" and "removeItunes" actions start the jobs of the local
    // library's iTunes section; the rest of that kind goes to whatever presenter answers it.
    host.settingsPresenter = [controller, other = host.settingsPresenter](
                                 Remote::SettingsPresenterKind kind) -> std::shared_ptr<Remote::SettingsPresenter> {
        auto presenter = other ? other(kind) : nullptr;
        if (kind != Remote::SettingsPresenterKind::LocalLibrary) return presenter;
        const auto app = controller->lock();
        const auto library =
            app ? std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(app->localLibrarySettings) : nullptr;
        if (!library || !library->iTunes) return presenter;
        return Settings::withITunesActions(library->iTunes, std::move(presenter));
    };
    host.streamingConnected = [controller](std::optional<Streaming::Service> service, std::function<void()> statusArrived) {
        const auto app = controller->lock();
        if (!app) return;
        if (service) app->onStreamingServiceConnected(*service);
        const auto registry = registryOf(app);
        if (!registry) return statusArrived();
        registry->fetchAuthorizationStatus([statusArrived = std::move(statusArrived)](bool) { statusArrived(); });
    };
}

void showStartLocation(Controller::AppController& controller)
{
    if (!controller.navigation) return;
    if (controller.preferences)
        controller.navigation->restore(Controller::NavigationHistory::readSavedForm(
            controller.preferences->getValue("LibrarySavedNavigationHistory")));
    controller.navigation->navigateToRoot(true);
}

}  // namespace Corvelane::App
