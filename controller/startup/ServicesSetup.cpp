// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/startup/ServicesSetup.h"

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/AudioFileSlotLoader.h"
#include "audio/output/DirectModeOutput.h"
#include "audio/output/HalIoProcOutput.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/DeviceSettingsSync.h"
#include "controller/app/AppController.h"
#include "controller/app/OnlineRegistryAdapter.h"
#include "controller/app/ScriptingBridge.h"
#include "controller/app/Services.h"
#include "controller/playback/InfraredRemote.h"
#include "controller/playback/MprisBridge.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemoteAudioSystemAdapter.h"
#include "controller/playback/RemotePlayerAdapter.h"
#include "controller/playback/RegistryStreamLocations.h"
#include "controller/playback/RemotePlayerEvents.h"
#include "controller/playback/TrackChangeReporter.h"
#include "controller/playback/TransportBarBridge.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/startup/FolderSyncPrompts.h"
#include "controller/startup/FolderSyncReaders.h"
#include "controller/startup/KeptWatchedFolders.h"
#include "controller/startup/OnlineServiceSettings.h"
#include "controller/startup/PopupState.h"
#include "controller/system/HostTunerClient.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/records/AdminLists.h"
#include "foundation/system/ExitStatus.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/itunes/ITunesDeviceList.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/playlistfiles/UserDataRestoreMark.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/metadata/AudioFingerprinter.h"
#include "streaming/net/HttpClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tags/TagSaveJournal.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "platform/session/SleepInhibitor.h"
#include "remote/core/NetworkRemoteControl.h"

#include <charconv>

namespace Corvelane::Controller {

namespace {

PlaybackProblem streamProblemOf(RegistryStreamLocations::Problem problem)
{
    switch (problem) {
    case RegistryStreamLocations::Problem::noStream: return PlaybackProblem::noStream;
    case RegistryStreamLocations::Problem::refusedAddress: return PlaybackProblem::refusedStream;
    case RegistryStreamLocations::Problem::notAvailable: return PlaybackProblem::notAvailable;
    case RegistryStreamLocations::Problem::sessionExpired: return PlaybackProblem::sessionExpired;
    case RegistryStreamLocations::Problem::failed: return PlaybackProblem::lookupFailed;
    }
    return PlaybackProblem::noStream;
}

}  // namespace

namespace {

using Util::localizedString;

std::string readPreference(AppController& controller, const char* key)
{
    return controller.preferences->getValue(key);
}

std::int64_t readDecimal(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

// "FiltersEditorPanelVisible" and "SortEditorPanelVisible": a decimal integer, non-zero
// meaning visible; anything unreadable means hidden.
bool panelVisible(AppController& controller, const char* key)
{
    try {
        return readDecimal(readPreference(controller, key)) != 0;
    } catch (...) {
        return false;
    }
}

}  // namespace

namespace {

// A restore of a backup that the last session did not finish (killed, or the power cut) left
// nothing of itself in the library, only its note: the user hears that nothing of it was kept
// and that it can be run again.
void tellRestoreCutShort(AppController& controller)
{
    if (!controller.preferences
        || controller.preferences->getValue(Data::kUserDataRestoreBegunPreference) != "1")
        return;
    controller.preferences->setValue(Data::kUserDataRestoreBegunPreference, "");
    logMessage("The last session's restore of a backup was cut short; nothing of it was kept", Util::LogWarning);
    Data::showHtmlPopup(controller, false, Util::localizedString("SettingsLocalRestoreTitle"),
                  Util::localizedString("SettingsLocalRestoreCutShortText"), false,
                  {Util::localizedString("OkButton")}, false, [](int) {});
}

// A save of tags that the last session did not finish was undone by this start: the words
// the user is told once the window stands, that the edit was not kept, how many files were
// put back, and how many could not be yet (the next start tries them again). A save the
// library had taken stands, and is no news: empty then.
std::string tagSavesCutShortText(const Data::SettledTagSaves& settled)
{
    if (settled.undone == 0 && settled.filesLeft == 0) return {};
    std::string text =
        settled.filesPutBack == 0 ? Util::localizedString("MetadataSaveCutShortNoneText")
        : settled.filesPutBack == 1
            ? Util::localizedString("MetadataSaveCutShortOneText")
            : Util::fillPlaceholders(Util::localizedString("MetadataSaveCutShortText"),
                                     {std::to_string(settled.filesPutBack)});
    if (settled.filesLeft > 0)
        text += " " + (settled.filesLeft == 1 ? Util::localizedString("MetadataSaveCutShortLeftOne")
                                              : Util::fillPlaceholders(Util::localizedString("MetadataSaveCutShortLeft"),
                                                                       {std::to_string(settled.filesLeft)}));
    return text;
}

}  // namespace

void createServices(AppController& controller)
{
    if (!controller.services) controller.services = std::make_unique<Services>();
    Services& services = *controller.services;
    auto& database = *controller.libraryDatabase;
    auto& preferences = *controller.preferences;

    // The local output plays through this layer: the shared "default" PCM and every card's
    // "hw:" devices, following hot-plug.
    if (!services.audioHardware) {
        // The window never waits for the sound system: its devices are listed on a thread of
        // their own and come to the device list when the system has answered, and each device
        // is opened, set up, stopped and closed on a thread of its own.
        auto backend = Audio::AlsaAudioHardware::systemBackend();
        backend.listsOnWorker = true;
        backend.callsOnWorker = true;
        services.audioHardware =
            std::make_shared<Audio::AlsaAudioHardware>(std::vector<std::string>{}, true, "default", std::move(backend));
    }

    // Before the local library settings, whose iTunes section works on it.
    if (!services.iTunesLibrary)
        services.iTunesLibrary = Platform::xmlITunesLibrary(
            [] { return Util::UserDefaults::getString("iTunesLibraryXmlPath"); },
            [](const std::string& line) { logMessage(line, Util::LogWarning); });
    auto iTunesSync = ITunes::ITunesLibrarySync::create(&database, controller.preferences);
    iTunesSync->libraryReader = services.iTunesLibrary;
    ITunes::restoreITunesDeviceUuidList(*iTunesSync);
    services.iTunesSync = iTunesSync;

    // Before any folder scan, which would take the originals a save cut short kept beside its
    // files for leftovers.
    services.tagSavesCutShortNotice =
        tagSavesCutShortText(Data::settleCutShortTagSaves(database, Data::TagSaveJournal::folderFor(database)));
    auto folderSync = Data::LocalLibraryMediaSync::create(&database, preferences.getLibrarySyncFoldersAtStartup());
    installFolderSyncReaders(*folderSync);
    installFolderSyncPrompts(controller, *folderSync);
    services.folderSync = folderSync;
    // The local library settings stand behind the folders' background line and follow their
    // passes; the composition root makes them.
    if (!controller.localLibrarySettings && controller.makeLocalLibrarySettings)
        controller.localLibrarySettings = controller.makeLocalLibrarySettings(controller, folderSync);
    if (!controller.generalSettings && controller.makeGeneralSettings)
        controller.generalSettings = controller.makeGeneralSettings(controller);
    if (!controller.myAccountSettings && controller.makeMyAccountSettings)
        controller.myAccountSettings = controller.makeMyAccountSettings(controller);

    // A volume back at a known mount point under another identifier takes its iTunes
    // tracks and albums along.
    folderSync->onVolumeMounted = [weakITunes = std::weak_ptr<ITunes::ITunesLibrarySync>(iTunesSync)](
                                      const std::string& mountPoint, const std::string& volumeId) {
        if (const auto sync = weakITunes.lock()) sync->relocateITunesDeviceUuids(mountPoint, volumeId);
    };

    // Every host it talks to is the user's setting; without one it stays idle and says so.
    auto fingerprinter = Online::AudioFingerprinter::create(
        database, preferences,
        Online::IdentificationLookup(std::make_shared<Net::HttpClient>(false),
                                     Util::UserDefaults::getString(Online::kOnlineMetadataServiceSetting),
                                     Util::UserDefaults::getString(Online::kOnlineMetadataServiceTokenSetting)));
    services.fingerprinter = fingerprinter;
    services.stopFingerprinter = [weakFingerprinter = std::weak_ptr<Online::AudioFingerprinter>(fingerprinter)](
                                     std::function<void()> stopped) {
        if (auto service = weakFingerprinter.lock())
            service->shutDown(std::move(stopped));
        else
            stopped();
    };

    auto batchAnalysis = std::make_shared<BatchAnalysisQueueStandIn>();
    batchAnalysis->semaphore = std::make_shared<xplatform::Semaphore>();
    // The quit waits for the batch loudness analysis the composition made, after asking it
    // to stop.
    if (controller.pendingBatchAlbums)
        batchAnalysis->queuedTracks = [pending = controller.pendingBatchAlbums] { return pending().size(); };
    if (controller.stopBatchAnalysis) batchAnalysis->requestStop = controller.stopBatchAnalysis;
    services.batchAnalysis = batchAnalysis;

    std::weak_ptr<AppController> weak = controller.weakSelf();
    // Streams, stations and episodes reach the queue through the registry once it stands.
    auto streamLocations = std::make_shared<RegistryStreamLocations>();
    if (!services.playbackController) {
        auto queue = LocalPlayQueue::create(controller.libraryDatabase.get(), controller.undoStack.get(), streamLocations);
        std::shared_ptr<Audio::AudioHardware> hardware = services.audioHardware;
        // Each device opens with the settings stored for its model.
        std::weak_ptr<Data::LibraryDatabase> weakDatabase = controller.libraryDatabase;
        services.playbackController = PlaybackController::create(
            weak, std::move(queue), [hardware, weakDatabase](std::weak_ptr<Audio::OutputClient> client) -> std::shared_ptr<Audio::AudioOutput> {
                return std::make_shared<Audio::HalIoProcOutput>(std::move(client), Audio::AudioFileSlotLoader::factory(),
                                                                hardware, storedDeviceSettingsLookup(weakDatabase));
            });
    }
    auto playback = services.playbackController;
    // "LocalAudioEngine" 1 asks for Direct Mode on the devices that allow it.
    if (!playback->directModeFactory) {
        std::shared_ptr<Audio::AudioHardware> hardware = services.audioHardware;
        playback->directModeFactory = [hardware](std::weak_ptr<Audio::OutputClient> client) -> std::shared_ptr<Audio::AudioOutput> {
            return std::make_shared<Audio::DirectModeOutput>(std::move(client), Audio::AudioFileSlotLoader::factory(), hardware,
                                                             [](const std::string&) { return std::nullopt; });
        };
    }
    if (!playback->upnpOutputFactory) playback->upnpOutputFactory = controller.makeUpnpOutput;
    if (!playback->whenUpnpStackReady) playback->whenUpnpStackReady = controller.whenUpnpStackReady;
    if (!playback->chromecastOutputFactory) playback->chromecastOutputFactory = controller.makeChromecastOutput;
    if (!playback->sleepInhibitor) playback->sleepInhibitor = std::make_shared<Platform::SleepInhibitor>();
    if (!playback->hostTunerClient) playback->hostTunerClient = std::make_unique<System::HostTunerClient>();
    playback->listNotificationHandler = [weak](std::uint32_t, std::int64_t) {
        // Passed to the lists of the page on screen once pages exist.
    };
    // The lists of the shown page follow playing, paused and stopped.
    chainCallback(playback->playStateCallback, [weak](int state) {
        if (const auto strong = weak.lock()) strong->onPlaybackStateChanged(state);
    });
    // ... and their playing row follows the track that plays.
    chainCallback(playback->trackInfoChangedCallback, [weak] {
        if (const auto strong = weak.lock()) strong->onPlayingTrackChanged();
    });

    // The clients build their addresses on these when they are first made.
    applyOnlineServiceSettings();
    // Opening the favourites index may throw "Unable to open database for indexer", which
    // ends the set-up in the services error dialog.
    Streaming::StreamingServiceRegistry::Setup registrySetup;
    registrySetup.preferences = controller.preferences;
    registrySetup.applicationContext = &controller;
    registrySetup.favoritesIndex = std::make_shared<Data::FavoritesIndex>();
    services.streamingRegistry = Streaming::StreamingServiceRegistry::create(std::move(registrySetup));
    streamLocations->attach(services.streamingRegistry, [weakPlayback = std::weak_ptr<PlaybackController>(playback)](
                                                            RegistryStreamLocations::Problem problem, const std::string& title,
                                                            const std::string& detail) {
        Dispatch::runOnMain([weakPlayback, problem, title, detail] {
            if (const auto playback = weakPlayback.lock())
                playback->reportTrackProblem(streamProblemOf(problem), title, detail);
        });
    });
    // A session the service ended and that could not be renewed is signed out, so that the
    // settings, the sidebar and the remote clients no longer show the account signed in.
    streamLocations->onSessionEnded(controller.endedSessionSignOut());
    // The sign-ins and the sidebar's service sections go through the same registry.
    if (!controller.onlineRegistry) controller.onlineRegistry = onlineRegistryOver(services.streamingRegistry);
    // The streaming settings stand behind the settings window, the onboarding and the remote
    // settings pages; the composition root makes them.
    if (!controller.streamingSettings && controller.makeStreamingSettings) {
        controller.streamingSettings = controller.makeStreamingSettings(controller, services.streamingRegistry);
        if (controller.streamingSettings) controller.streamingSettings->update();
    }

    // Files from the command line wait in the queue until the saved queue is back; they are
    // then appended and played from the first when nothing plays.
    playback->openFiles(controller.openedFiles);
    // Its completion is the controller's one-time initialisation, always on the main queue.
    playback->startAudioSystem([weak](bool started) {
        if (auto strong = weak.lock()) strong->initialise(started);
    });
    playback->setActivePlayQueue(Util::UserDefaults::getInteger("iTunesIntegratedMode") != 0);
    services.mediaControls = MprisBridge::attach(playback);
    services.infraredRemote = InfraredRemote::create(playback);
    services.infraredRemote->setActive(Util::UserDefaults::getInteger("UseAppleRemote") != 0);
    // The transport bar bridge over the null view until a window exists.
    TransportBarBridge::attach(playback);
    services.scripting = ScriptingBridge::attach(playback, [weak](int button) {
        if (const auto strong = weak.lock()) strong->closePopup(button);
    });
    attachRemotePlayStatus(playback, std::dynamic_pointer_cast<Remote::NetworkRemoteControl>(controller.remoteControl));
    attachRemoteAudioSystem(*playback, std::dynamic_pointer_cast<Remote::NetworkRemoteControl>(controller.remoteControl));
    // T, P, V and L for remote clients; Last.fm through the online service once it is set.
    attachRemotePlayerEvents(playback, controller.remoteControl);
    playback->trackChangeReporter = TrackChangeReporter::forLastfm(services.streamingRegistry->lastfmClient());
    // A streamed track that ended is reported to its service (the client that streamed it).
    playback->trackChangeReporter->streamingClient =
        [weakRegistry = std::weak_ptr<Streaming::StreamingServiceRegistry>(services.streamingRegistry)](Streaming::Service service) {
            const auto registry = weakRegistry.lock();
            return registry ? registry->existingClient(service) : nullptr;
        };

    // The sidebar restores its shortcuts and search sources and follows the library's
    // playlists; the composition root makes its presenter.
    if (!services.sourceList && controller.makeSourceList) services.sourceList = controller.makeSourceList(controller);
    if (!services.sourceList) services.sourceList = std::make_shared<SourceListPort>();

    // The playlists tree follows the library; the composition root makes its presenter.
    if (!services.playlistsPanel && controller.makePlaylistsPanel)
        services.playlistsPanel = controller.makePlaylistsPanel(controller);

    if (!services.filtersEditor && controller.makeFiltersEditor)
        services.filtersEditor = controller.makeFiltersEditor(controller);
    if (services.filtersEditor) {
        std::weak_ptr<FiltersEditorPort> weakFilters = services.filtersEditor;
        services.filtersEditorListener = database.addChangeListener([weakFilters](const Data::DbChangeSet& changes) {
            if (const auto filters = weakFilters.lock()) filters->onLibraryChanged(changes);
        });
        services.filtersEditorListening = true;
    }

    if (!services.sortEditor && controller.makeSortEditor) services.sortEditor = controller.makeSortEditor(controller);
    if (services.sortEditor) services.sortEditor->setPanelVisible(panelVisible(controller, "SortEditorPanelVisible"));

    iTunesSync->onFirstSyncCompleted = [weak] {
        if (const auto strong = weak.lock()) strong->onITunesLibraryChanged();
    };

    playback->hdAnalysisAvailable = true;
    playback->favoriteHandler = [weak](std::optional<Streaming::Service> service, bool favorite) {
        if (const auto strong = weak.lock()) strong->onPlayingTrackFavoriteChanged(service, favorite);
    };
    // The output device in use is what locks the audio settings.
    chainCallback(playback->outputRunningCallback, [weak](bool running) {
        if (const auto strong = weak.lock()) strong->onPlayingStateChanged(running);
    });
    // The presenters refresh first, then remote clients hear of the new devices.
    auto remoteAudioSystem = std::move(playback->audioSystemChangedHandler);
    playback->audioSystemChangedHandler = [weak, remoteAudioSystem] {
        if (const auto strong = weak.lock()) strong->onAudioSystemChanged();
        if (remoteAudioSystem) remoteAudioSystem();
    };

    // The device settings changed online come in before the network discovery starts.
    playback->onlineConnection = OnlineServiceConnection::fromSettings();
    std::weak_ptr<PlaybackController> weakPlayback = playback;
    playback->fetchOnlineDeviceSettings([weakPlayback] {
        if (const auto strong = weakPlayback.lock()) strong->startNetworkDiscovery(nullptr);
    });
    // The radio directory and the services with stored credentials sign in behind the start.
    controller.startOnlineServices();
    // A library made anew where a damaged one was moved aside takes back the folders kept
    // for it.
    Data::keepWatchedFoldersAsTheyChange(controller);
    Data::restoreKeptWatchedFolders(controller);
    tellRestoreCutShort(controller);
}

void showServicesError(AppController& controller, const std::string& message, bool hasMessage)
{
    logMessage("Error initializing services, exception: " + (hasMessage ? message : std::string()),
               Util::LogCritical);
    std::weak_ptr<AppController> weak = controller.weakSelf();
    Data::showHtmlPopup(controller, false, localizedString("DbErrorInitializing"), hasMessage ? message : "exception",
                  false, {localizedString("DbErrorQuit")}, false, [weak](int) {
                      if (auto strong = weak.lock()) strong->quit(Util::kExitFailed);
                  });
}

bool createServicesGuarded(AppController& controller)
{
    try {
        createServices(controller);
        return true;
    } catch (const std::exception& error) {
        showServicesError(controller, error.what(), true);
    } catch (...) {
        showServicesError(controller, std::string(), false);
    }
    return false;
}

}  // namespace Corvelane::Controller
