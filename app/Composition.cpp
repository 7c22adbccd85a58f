// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Composition.h"

#include "app/Application.h"
#include "app/Relaunch.h"

#include "controller/analysis/BatchAnalysisQueue.h"
#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/RegistryItemClients.h"
#include "controller/app/RegistryRemoteStreamingClient.h"
#include "controller/app/Services.h"
#include "controller/playback/CertifiedDeviceFlow.h"
#include "foundation/log/Log.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/PlayQueue.h"
#include "audio/output/AudioOutput.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/records/AdminLists.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "audio/devices/MfrAudioDevice.h"
#include "audio/output/AudioFileSlotLoader.h"
#include "audio/source/AudioFormatNames.h"
#include "controller/playback/InfraredRemote.h"
#include "controller/playback/MprisBridge.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/metadata/MetadataEditorHost.h"
#include "presenters/navigation/PageNavigationHost.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/settings/AudioLoadMonitor.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "presenters/settings/ITunesSettingsSection.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/MyAccountPagePresenter.h"
#include "presenters/settings/PlaybackAudioSettingsEngine.h"
#include "presenters/settings/StreamingSettingsPresenter.h"
#include "presenters/sorting/SortEditorPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/PairedDeviceTable.h"
#include "remote/core/RemoteControl.h"
#include "remote/core/RemoteHost.h"
#include "remote/settings/SettingsRoutesTable.h"
#include "remote/views/SourceListRoute.h"
#include "renderers/cast/CastOutputFactory.h"
#include "renderers/upnp/UpnpOutputFactory.h"
#include "renderers/upnp/UpnpStackAhead.h"
#include "streaming/net/HttpClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "ui/kit/Look.h"

#include <utility>

namespace Corvelane::App {

namespace {

std::shared_ptr<Streaming::StreamingServiceRegistry> registryOf(const std::shared_ptr<Controller::AppController>& app)
{
    return app && app->services ? app->services->streamingRegistry : nullptr;
}

// The batch loudness analysis's activity, in the settings page's background list, which
// itself carries its fraction to the window's bar and to remote clients.
class SettingsBatchActivities final : public Audio::BackgroundActivities {
public:
    explicit SettingsBatchActivities(std::weak_ptr<Settings::LocalLibrarySettingsPresenter> presenter)
        : m_presenter(std::move(presenter))
    {
    }
    std::int64_t open(int kind, const std::string& detail, std::shared_ptr<xplatform::Semaphore> stop,
                      double total) override
    {
        const auto presenter = m_presenter.lock();
        return presenter ? presenter->backgroundStatusText(kind, detail, std::move(stop), total) : -1;
    }
    void close(std::int64_t id) override
    {
        if (const auto presenter = m_presenter.lock()) presenter->clearBackgroundStatus(id);
    }
    bool setDone(std::int64_t id, double done, std::string&, double&) override
    {
        if (const auto presenter = m_presenter.lock()) presenter->updateBackgroundStatus(id, done);
        return false;  // reported by the list
    }
    void setWindowProgress(double) override {}
    void sendBackgroundTaskProgress(const std::string&, double, bool) override {}

private:
    std::weak_ptr<Settings::LocalLibrarySettingsPresenter> m_presenter;
};

}  // namespace

void composeController(Controller::AppController& controller, Controller::PageWindow window,
                       BackgroundOperationSinks background, SidePanelMoves panels)
{
    // The folders can change only when no administrator fixed them.
    controller.makeLocalLibrarySettings = [background](Controller::AppController& app,
                                             std::shared_ptr<Data::LocalLibraryMediaSync> folderSync)
        -> std::shared_ptr<Controller::LocalLibrarySettingsPresenter> {
        Settings::LocalLibrarySettingsPresenter::Links links;
        links.database = app.libraryDatabase.get();
        links.preferences = app.preferences;
        links.folderSync = std::move(folderSync);
        links.appController = app.weakSelf();
        auto librarySettings = Settings::LocalLibrarySettingsPresenter::create(links, Controller::syncedLibraryPaths.empty());
        librarySettings->remoteControl = app.remoteControl;
        // The one list of background jobs (the batch analysis joins it below) feeds the
        // window's background-operation line.
        if (background.line) librarySettings->onBackgroundStatusLine = background.line;
        if (background.progress) librarySettings->onBackgroundProgress = background.progress;
        // The albums chosen on the batch page or by a remote client are measured one after
        // the other in the background.
        auto batch = Audio::BatchAnalysisQueue::create(app.libraryDatabase.get(),
                                                       std::make_shared<SettingsBatchActivities>(librarySettings));
        librarySettings->albumAnalysis = [batch](std::vector<std::int64_t> albumIds) { batch->start(std::move(albumIds)); };
        app.pendingBatchAlbums = [batch] { return batch->pendingAlbumIds(); };
        app.stopBatchAnalysis = [batch] { batch->stopSemaphore()->signal(); };
        librarySettings->onRestart = [] {
            requestRelaunch();
            requestQuit();
        };
        if (app.services && app.services->iTunesSync)
            librarySettings->iTunes = Settings::ITunesSettingsSection::create(
                {app.services->iTunesSync, app.preferences, librarySettings, app.weakSelf()});
        return librarySettings;
    };
    controller.makeGeneralSettings = [](Controller::AppController& app) -> std::shared_ptr<Controller::GeneralSettingsPresenter> {
        Settings::GeneralSettingsPresenter::Links links;
        links.preferences = app.preferences;
        links.appController = app.weakSelf();
        // The remote server's own table: one store and one lock for pairing and removal.
        const std::weak_ptr<Remote::NetworkRemoteControl> remote =
            std::dynamic_pointer_cast<Remote::NetworkRemoteControl>(app.remoteControl);
        links.pairedDevices = [remote]() -> std::map<std::string, std::string> {
            const auto control = remote.lock();
            return control ? control->pairedDevices().all() : std::map<std::string, std::string>{};
        };
        links.forgetPairedDevices = [remote] {
            if (const auto control = remote.lock()) control->forgetPairedDevices();
        };
        auto general = Settings::GeneralSettingsPresenter::create(std::move(links));
        general->remoteControl = app.remoteControl;
        // A remote client's screen-sleep switch goes through the audio settings, which show it
        // too; without them it changes nothing.
        general->onScreenSleepFromRemote = [weak = app.weakSelf(),
                                            weakGeneral = std::weak_ptr<Settings::GeneralSettingsPresenter>(general)](bool on) {
            const auto controller = weak.lock();
            const auto audio = controller ? std::dynamic_pointer_cast<Settings::AudioSettingsPresenter>(controller->audioSettings)
                                          : nullptr;
            const auto presenter = weakGeneral.lock();
            if (!audio || !presenter) return false;
            presenter->setScreenSaverDisabled(on, false);
            audio->noScreenSleep = on;
            audio->notifyChanged(0);
            return true;
        };
        // A theme switch (from the settings page or a remote client) repaints the open windows
        // in the new colours and fonts; without a window there is nothing to repaint.
        general->onReloadTheme = [] { Ui::reloadTheme(); };
        // The desktop's controls follow the switch at once: the player's methods read it, and
        // the published state offers them as available or not.
        general->onMediaKeys = [weak = app.weakSelf()](bool, bool) {
            const auto controller = weak.lock();
            if (controller && controller->services && controller->services->mediaControls)
                controller->services->mediaControls->refresh();
        };
        general->onAppleRemote = [weak = app.weakSelf()](bool on) {
            const auto controller = weak.lock();
            if (controller && controller->services && controller->services->infraredRemote)
                controller->services->infraredRemote->setActive(on);
        };
        // The sidebar follows the settings of its sections.
        general->onRebuildLocalSection = [weak = app.weakSelf()] {
            const auto controller = weak.lock();
            if (controller && controller->services && controller->services->sourceList)
                controller->services->sourceList->buildLocalSection(true);
        };
        general->onSourceOrder = [weak = app.weakSelf()](const std::vector<Settings::GeneralSettingsPresenter::SourceEntry>&) {
            const auto controller = weak.lock();
            if (controller && controller->services && controller->services->sourceList)
                controller->services->sourceList->applySourceOrder(true);
        };
        // A change the window did not make itself (or one that changes what the page lists:
        // the sidebar's order, the paired devices, the media keys) refills a shown settings page.
        general->onSettingsViewUpdate = [weak = app.weakSelf()] {
            if (const auto controller = weak.lock()) controller->reloadShownPageLists({Data::NavViewType::settings});
        };
        // The ordinary quit saves everything; the new run starts once this one has ended.
        general->onRestart = [] {
            requestRelaunch();
            requestQuit();
        };
        return general;
    };
    // The account page: its report is a snapshot of the controller taken on the main queue.
    controller.makeMyAccountSettings = [](Controller::AppController& app) -> std::shared_ptr<Remote::MyAccountSettings> {
        Settings::MyAccountPagePresenter::Links links;
        links.remoteControl = app.remoteControl;
        const std::weak_ptr<Controller::AppController> weak = app.weakSelf();
        links.reportState = [weak] {
            const auto controller = weak.lock();
            return controller ? Settings::takeSupportReportState(*controller, registryOf(controller))
                              : Settings::SupportReportState{};
        };
        links.startDebugLog = [weak](bool on) {
            if (const auto controller = weak.lock()) controller->startDebugLog(on);
        };
        links.showPopup = [weak](const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                                 Settings::MyAccountPagePresenter::PopupAnswer answer) {
            if (const auto controller = weak.lock()) controller->showPopup(title, text, buttons, std::move(answer));
        };
        // A found update's release notes come through the client that carries no account.
        links.fetchReleaseNotes = [weak](const std::string& address, std::function<void(bool, std::string)> done) {
            const auto registry = registryOf(weak.lock());
            const auto client = registry ? registry->generalClient() : nullptr;
            if (!client) return done(false, std::string());
            Net::HttpClient::fetch(client, address, [done](bool ok, std::shared_ptr<std::vector<std::uint8_t>> bytes) {
                done(ok && bytes, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
            });
        };
        // The window shows the text with the version; the remote clients get the notes too.
        links.showReleaseNotes = [weak](const std::string& title, const std::string& text, const std::string& html,
                                        const std::vector<std::string>& buttons,
                                        Settings::MyAccountPagePresenter::PopupAnswer answer) {
            const auto controller = weak.lock();
            if (!controller) return;
            controller->showFilledPopup(
                Controller::ModalPopupType::htmlAlert,
                [&](Controller::ModalPopupPresenter& popup) {
                    popup.title = title;
                    popup.message = text;
                    popup.htmlText = html;
                    popup.value.clear();
                    popup.buttons = buttons;
                },
                [answer = std::move(answer)](int index, const std::string&) { answer(index); },
                [weak, title, text, buttons, html] {
                    const auto shown = weak.lock();
                    if (shown && shown->remoteControl)
                        shown->remoteControl->server().showPopup(Remote::PopupType::HtmlAlert, title, text, buttons,
                                                                 false, html);
                });
        };
        auto account = Settings::MyAccountPagePresenter::create(std::move(links));
        // The window's own changes (the debug log switched, an update check's state) refill a
        // shown settings page.
        account->onSettingsViewUpdate = [weak] {
            if (const auto controller = weak.lock()) controller->reloadShownPageLists({Data::NavViewType::settings});
        };
        return account;
    };
    controller.makeSourceList = [](Controller::AppController& app) -> std::shared_ptr<Controller::SourceListPort> {
        auto sidebar = Controller::SourceListPresenter::create(app);
        sidebar->setUp();
        return sidebar;
    };
    controller.makePlaylistsPanel = [move = panels.playlists](Controller::AppController& app)
        -> std::shared_ptr<Controller::PlaylistsPanelPresenter> {
        auto panel = Playlists::PlaylistsPanelPresenter::create(app);
        if (move) panel->movePanel = [move](std::int32_t state) { move(int(state)); };
        panel->initialize();
        return panel;
    };
    controller.makeStreamingSettings = [](Controller::AppController& app,
                                          std::shared_ptr<Streaming::StreamingServiceRegistry> registry)
        -> std::shared_ptr<Controller::StreamingSettingsPresenter> {
        auto streamingSettings = Settings::StreamingSettingsPresenter::create(app.weakSelf(), registry);
        streamingSettings->remoteControl = app.remoteControl;
        return streamingSettings;
    };
    // The audio settings exist from the start; the output engine and the remote control they
    // reach are looked up at each use, as the services and the server come later.
    if (!controller.audioSettings) {
        const std::weak_ptr<Controller::AppController> weak = controller.weakSelf();
        Settings::AudioSettingsPresenter::Links links;
        links.engine = Settings::playbackAudioSettingsEngine([weak]() -> std::shared_ptr<Controller::PlaybackController> {
            const auto app = weak.lock();
            return app && app->services ? app->services->playbackController : nullptr;
        });
        links.remoteControl = [weak]() -> std::shared_ptr<Remote::RemoteControl> {
            const auto app = weak.lock();
            return app ? app->remoteControl : nullptr;
        };
        // The computer's load for the remote clients that ask for it, sampled only while one
        // does.
        links.loadMonitor.sendRemote = [weak](double cpu, double ram) {
            const auto app = weak.lock();
            if (app && app->remoteControl) app->remoteControl->sendHostLoad(cpu, ram);
        };
        // The settings-locked warning keeps its opt-out with the library and asks through the
        // window's popup.
        links.preferences = [weak]() -> std::shared_ptr<Data::LibraryPreferences> {
            const auto app = weak.lock();
            return app ? app->preferences : nullptr;
        };
        links.showPopup = [weak](const std::string& title, const std::string& text,
                                 const std::vector<std::string>& buttons, bool canBeDisabled,
                                 std::function<void(int, bool)> onAnswer) {
            if (const auto app = weak.lock()) app->showPopupWithValue(title, text, buttons, canBeDisabled, std::move(onAnswer));
        };
        links.stopPlayback = [weak] {
            const auto app = weak.lock();
            if (app && app->services && app->services->playbackController) app->services->playbackController->stop();
        };
        // Certified device models: the library's tables, and the choice shown in the window's
        // popup and to the remote apps.
        links.libraryDatabase = [weak]() -> std::shared_ptr<Data::LibraryDatabase> {
            const auto app = weak.lock();
            return app ? app->libraryDatabase : nullptr;
        };
        links.showCertifiedModels = [weak](const Audio::MfrAudioDevice& record) {
            const auto app = weak.lock();
            if (!app || !app->services || !app->services->playbackController) return;
            try {
                Controller::showCertifiedDeviceProposal(*app, *app->services->playbackController, record);
            } catch (const std::exception& error) {
                logMessage(std::string("Certified device models: ") + error.what(), Util::LogError);
            }
        };
        // The lookup that follows each opened device offers a record once per model and run.
        links.offerCertifiedModels = [weak](const Audio::MfrAudioDevice& record) {
            const auto app = weak.lock();
            if (app && app->services && app->services->playbackController)
                app->services->playbackController->offerCertifiedModels(record);
        };
        controller.audioSettings = Settings::AudioSettingsPresenter::create(std::move(links));
    }
    // The filters editor edits the page the content area shows; without a window its panel
    // moves nowhere, but its placement is kept and restored.
    controller.makeFiltersEditor = [move = panels.filters](Controller::AppController& app)
        -> std::shared_ptr<Controller::FiltersEditorPort> {
        Controller::FiltersEditorPresenter::Host host;
        if (move) host.movePanel = [move](Controller::FiltersEditorDocking state) { move(int(state)); };
        host.database = app.libraryDatabase;
        host.preferences = app.preferences;
        host.undoStack = app.undoStack.get();
        const std::weak_ptr<Controller::AppController> weak = app.weakSelf();
        host.currentPage = [weak]() -> std::shared_ptr<Controller::StackPage> {
            const auto controller = weak.lock();
            if (!controller || !controller->navigation) return nullptr;
            const auto stack =
                std::dynamic_pointer_cast<Controller::MainStackPresenter>(controller->navigation->presenter());
            return stack ? stack->page() : nullptr;
        };
        host.fileTypes = Audio::audioFormatNames();
        auto editor = std::make_shared<Controller::FiltersEditorPresenter>(std::move(host));
        if (app.preferences) editor->dockedState = Controller::FiltersEditorPresenter::dockingAtStart(*app.preferences);
        return editor;
    };
    // The sort editor shows the sort of the page the content area shows.
    controller.makeSortEditor = [](Controller::AppController& app) -> std::shared_ptr<Controller::SortEditorPort> {
        const std::weak_ptr<Controller::AppController> weak = app.weakSelf();
        return std::make_shared<Controller::SortEditorPresenter>(
            [weak]() -> std::shared_ptr<Controller::MainStackPresenter> {
                const auto controller = weak.lock();
                if (!controller || !controller->navigation) return nullptr;
                return std::dynamic_pointer_cast<Controller::MainStackPresenter>(controller->navigation->presenter());
            });
    };
    // The metadata panel: the pages turn it to their item once they have loaded, and its
    // editors write into the library the controller opens later.
    if (!controller.metadataPanel) {
        const std::weak_ptr<Controller::AppController> weak = controller.weakSelf();
        Controller::Editor::MetadataEditorHost::Links links;
        links.database = [weak]() -> std::shared_ptr<Data::LibraryDatabase> {
            const auto app = weak.lock();
            return app ? app->libraryDatabase : nullptr;
        };
        links.undoStack = controller.undoStack.get();
        links.pictures = [weak]() -> std::shared_ptr<Data::PictureSource> { return registryOf(weak.lock()); };
        links.preferences = [weak]() -> std::shared_ptr<Data::LibraryPreferences> {
            const auto app = weak.lock();
            return app ? app->preferences : nullptr;
        };
        links.playingTrack = [weak]() -> std::optional<Data::Track> {
            const auto app = weak.lock();
            const auto playback = app && app->services ? app->services->playbackController : nullptr;
            if (!playback || !playback->audioOutput || !playback->audioOutput->isRunning() || !playback->playQueue)
                return std::nullopt;
            return playback->playQueue->playingTrack();
        };
        // A failed save, undo or redo may end on a pool thread; its popup opens on the main one.
        links.reportFailure = [weak](const std::string& text) {
            Dispatch::runOnMain([weak, text] {
                if (const auto app = weak.lock())
                    app->showPopup(std::string(), text, {Util::localizedString("CancelButton")}, [](int) {});
            });
        };
        // The track editor's ReplayGain button asks about the whole album in the window's popup.
        links.ask = [weak](const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                           std::function<void(int)> answer) {
            if (const auto app = weak.lock()) app->showPopup(title, text, buttons, std::move(answer));
        };
        // The track editor steps through the section list its tracks were chosen from; the
        // lists keep the page's section numbering, sections without a list included.
        links.sectionLists = [weak]() -> std::vector<std::shared_ptr<Controller::ListModel>> {
            const auto app = weak.lock();
            if (!app || !app->navigation) return {};
            const auto stack = std::dynamic_pointer_cast<Controller::MainStackPresenter>(app->navigation->presenter());
            return stack ? stack->sections() : std::vector<std::shared_ptr<Controller::ListModel>>{};
        };
        // The window shows the panel's frame while it is open; the editors' views fill it.
        links.panelOpenChanged = panels.metadata;
        links.panelContentChanged = panels.metadataContent;
        controller.metadataPanel = Controller::MetadataPanel::create(
            controller, std::make_shared<Controller::Editor::MetadataEditorHost>(std::move(links)));
    }
    // Every navigation of the content area goes through the one history, from the start on.
    // The network's renderers play the same slots the local engine would, read by the same
    // loaders.
    controller.makeUpnpOutput = [](std::weak_ptr<Audio::OutputClient> client) {
        return Renderers::makeUpnpRendererOutput(std::move(client), Audio::AudioFileSlotLoader::factory());
    };
    // The launch starts the output's network stack ahead (Application.cpp).
    controller.whenUpnpStackReady = &Renderers::whenUpnpRendererStackReady;
    controller.makeChromecastOutput = [](std::weak_ptr<Audio::OutputClient> client,
                                         const std::shared_ptr<Audio::AudioOutput>& webServer) {
        return Renderers::makeChromecastRendererOutput(std::move(client), Audio::AudioFileSlotLoader::factory(), webServer);
    };
    if (!controller.navigation)
        controller.navigation =
            Controller::NavigationHistory::create(Controller::makePageNavigationHost(controller.weakSelf(), std::move(window)));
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
    // The general settings page and the settings the routes read and change by identifier.
    host.appearanceSettings = [controller]() -> std::shared_ptr<Remote::AppearanceSettings> {
        const auto app = controller->lock();
        return app ? std::dynamic_pointer_cast<Remote::AppearanceSettings>(app->generalSettings) : nullptr;
    };
    host.myAccountSettings = [controller]() -> std::shared_ptr<Remote::MyAccountSettings> {
        const auto app = controller->lock();
        return app ? app->myAccountSettings : nullptr;
    };
    host.settingsPresenter = [controller](Remote::SettingsPresenterKind kind) -> std::shared_ptr<Remote::SettingsPresenter> {
        const auto app = controller->lock();
        if (!app) return nullptr;
        switch (kind) {
        case Remote::SettingsPresenterKind::General:
            return std::dynamic_pointer_cast<Remote::SettingsPresenter>(app->generalSettings);
        case Remote::SettingsPresenterKind::LocalLibrary:
            return std::dynamic_pointer_cast<Remote::SettingsPresenter>(app->localLibrarySettings);
        case Remote::SettingsPresenterKind::Audio:
            return std::dynamic_pointer_cast<Remote::SettingsPresenter>(app->audioSettings);
        case Remote::SettingsPresenterKind::MyAccount:
            return std::dynamic_pointer_cast<Remote::SettingsPresenter>(app->myAccountSettings);
        default: return nullptr;
        }
    };
    // The audio page and its steps come from the audio settings.
    host.audioSettingsPages = [controller]() -> std::shared_ptr<Remote::RemoteAudioSettingsPages> {
        const auto app = controller->lock();
        return app ? std::dynamic_pointer_cast<Remote::RemoteAudioSettingsPages>(app->audioSettings) : nullptr;
    };
    // The load monitor belongs to the audio settings; without them there is nothing to sample.
    host.loadMonitorSubscribed = [controller](bool subscribed) {
        const auto app = controller->lock();
        const auto audio = app ? std::dynamic_pointer_cast<Settings::AudioSettingsPresenter>(app->audioSettings) : nullptr;
        if (audio) audio->loadMonitor().setRemoteSubscribed(subscribed);
    };
    // The streaming settings pages and sign-ins: the controller's presenter, once the services
    // made it; the settings window signs in through the same presenter.
    host.streamingSettings = [controller]() -> std::shared_ptr<Remote::RemoteStreamingSettings> {
        const auto app = controller->lock();
        return app ? std::dynamic_pointer_cast<Remote::RemoteStreamingSettings>(app->streamingSettings) : nullptr;
    };
    // The streaming tracks, stations and episodes a remote client adds are looked up through
    // the registry, as an imported playlist's are.
    host.itemClients = [controller]() -> std::shared_ptr<Data::PlaylistItemClients> {
        const auto app = controller->lock();
        const auto registry = registryOf(app);
        if (!registry) return nullptr;
        return std::make_shared<Controller::RegistryItemClients>(registry, app->endedSessionSignOut());
    };
    // The favourites and playlists a remote client changes at a service go through the
    // registry's client, the one the window uses, which is made at its first use.
    host.streamingClient = [controller](Streaming::Service service) -> std::shared_ptr<Remote::RemoteStreamingClient> {
        const auto registry = registryOf(controller->lock());
        auto client = registry ? registry->client(service) : nullptr;
        return client ? std::make_shared<Controller::RegistryRemoteStreamingClient>(std::move(client)) : nullptr;
    };
    host.streamingPlaylistsChanged = [controller](const std::shared_ptr<Remote::RemoteStreamingClient>& changed) {
        const auto app = controller->lock();
        const auto registryClient = std::dynamic_pointer_cast<Controller::RegistryRemoteStreamingClient>(changed);
        if (!app || !app->services || !registryClient) return;
        if (const auto panel = std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(app->services->playlistsPanel)) {
            // Counted as found: a remote edit neither drops the panel's selection nor leaves its page.
            bool keepSelection = true;
            panel->addStreamingPlaylists(*registryClient->client(), keepSelection, false);
        }
        if (app->services->sourceList) app->services->sourceList->refreshPlaylistShortcuts(false);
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
