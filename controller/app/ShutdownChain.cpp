// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/ShutdownChain.h"

#include "audio/output/AudioOutput.h"
#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/NetworkStatusMonitor.h"
#include "controller/app/Services.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace Corvelane::Controller {

namespace {

constexpr auto kDrainPollInterval = std::chrono::milliseconds(100);
// A cancelled pass ends within one file or one batch: looked at often, the quit waits little.
constexpr auto kSyncStopPollInterval = std::chrono::milliseconds(10);

// The step a failing service must not stop: the rest of the chain still has to run.
// False when it failed (and was logged).
template <class Step>
bool guarded(const char* what, Step&& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        logMessage(std::string("At quit, ") + what + " failed: " + error.what(), Util::LogError);
    } catch (...) {
        logMessage(std::string("At quit, ") + what + " failed", Util::LogError);
    }
    return false;
}

}  // namespace

ShutdownChain::ShutdownChain(std::shared_ptr<AppController> controller, std::function<void(bool)> completion)
    : m_controller(std::move(controller))
{
    addCompletion(std::move(completion));
}

std::shared_ptr<ShutdownChain> ShutdownChain::start(std::shared_ptr<AppController> controller,
                                                    std::function<void(bool)> completion)
{
    // The sort keys' pass gives way at once: every library task of the quit would otherwise
    // wait for one more of its batches. The next start does it again.
    if (controller->libraryDatabase) controller->libraryDatabase->stopSortKeyPass();
    std::shared_ptr<ShutdownChain> chain(new ShutdownChain(std::move(controller), std::move(completion)));
    chain->m_stopPlayback();
    return chain;
}

void ShutdownChain::addCompletion(std::function<void(bool)> completion)
{
    if (completion) m_completions.push_back(std::move(completion));
}

std::function<void()> ShutdownChain::m_next(void (ShutdownChain::*step)())
{
    auto fired = std::make_shared<std::atomic<bool>>(false);
    return [self = shared_from_this(), step, fired] {
        if (fired->exchange(true)) return;
        Dispatch::runOnMain([self, step] { ((*self).*step)(); });
    };
}

void ShutdownChain::m_stopPlayback()
{
    AppController& c = *m_controller;
    logMessage("Saving the application state", Util::LogInfo);
    if (c.networkStatusMonitor) {
        c.networkStatusMonitor->stop();
        c.networkStatusMonitor.reset();
    }
    auto next = m_next(&ShutdownChain::m_releasePresenters);
    auto playback = c.services ? c.services->playbackController : nullptr;
    if (!playback || !playback->audioOutput) {
        next();
        return;
    }
    guarded("storing the volume", [&] { playback->storeVolume(); });
    playback->stopCompletion = next;
    playback->stopCompletionPending = true;
    guarded("stopping playback", [&] { playback->stop(); });
    // Nothing was playing, or the stop failed: the player kept the continuation.
    if (playback->stopCompletionPending) {
        playback->stopCompletionPending = false;
        playback->stopCompletion = nullptr;
        next();
    }
}

void ShutdownChain::m_releasePresenters()
{
    AppController& c = *m_controller;
    logMessage("Playback stopped", Util::LogInfo);
    if (c.remoteControl) {
        guarded("stopping the remote server", [&] { c.remoteControl->stopServer(); });
        c.remoteControl.reset();
    }
    guarded("saving the navigation history", [&] {
        // The window's navigation keeps its own history; without one the hook (or the
        // default start item) is saved.
        const std::string saved =
            c.navigation ? c.navigation->savedForm()
                         : NavigationHistory::savedFormOf(c.navigationToSave ? c.navigationToSave()
                                                                             : std::vector<Data::NavItem>{});
        if (c.preferences) c.preferences->setValue("LibrarySavedNavigationHistory", saved);
    });
    // The page's lists listen to the library by a plain pointer: they close while it is open.
    if (c.navigation) guarded("closing the page shown", [&] { c.navigation->closePage(); });
    logMessage("Pages closed", Util::LogInfo);
    if (Services* services = c.services.get()) {
        auto& database = *c.libraryDatabase;
        if (auto sidebar = std::exchange(services->sourceList, nullptr))
            guarded("storing the sidebar state", [&] { sidebar->saveStateAndDetachView(); });
        if (std::exchange(services->filtersEditorListening, false))
            database.removeChangeListener(services->filtersEditorListener);
        if (auto filters = std::exchange(services->filtersEditor, nullptr))
            guarded("storing the filters editor state", [&] {
                c.preferences->setValue("FiltersEditorPanelVisible", filters->panelVisible() ? "1" : "0");
                filters->detachView();
            });
        if (auto sort = std::exchange(services->sortEditor, nullptr))
            guarded("storing the sort editor state",
                    [&] { c.preferences->setValue("SortEditorPanelVisible", sort->panelVisible() ? "1" : "0"); });
    }
    // The metadata panel may ask about unsaved edits: the library stays open until the
    // answer (and a Save) is done.
    auto next = m_next(&ShutdownChain::m_afterMetadataPanel);
    if (c.quittingBySignal()) {
        m_dropUnsavedEdits();
        next();
        return;
    }
    m_afterQuestion = next;
    if (c.closeMetadataPanelAtQuit)
        guarded("closing the metadata panel", [&] { c.closeMetadataPanelAtQuit(next); });
    else if (c.metadataPanel)
        // Whatever the answer, the quit goes on once it is given (and a Save has finished).
        guarded("closing the metadata panel",
                [&] { c.metadataPanel->confirmDiscardChanges([next](bool) { next(); }); });
    else
        next();
}

void ShutdownChain::signalled()
{
    // The continuation runs its step once, whoever calls it first: a late answer is ignored.
    if (const auto next = std::exchange(m_afterQuestion, nullptr)) {
        m_dropUnsavedEdits();
        next();
    }
}

void ShutdownChain::m_dropUnsavedEdits()
{
    const AppController& c = *m_controller;
    const auto editor = c.metadataPanel ? c.metadataPanel->editor() : nullptr;
    // A save under way finishes on its own worker; only edits never saved are lost.
    if (!editor || !editor->modified || editor->saving) return;
    const char* edited = editor->editorKind() == MetadataPanelContent::album    ? "album"
                         : editor->editorKind() == MetadataPanelContent::artist ? "artist"
                                                                                : "tracks";
    logMessage(std::string("Quit by signal: the unsaved edits of the metadata panel's ") + edited +
                   " editor were not written to the files",
               Util::LogWarning);
}

void ShutdownChain::m_afterMetadataPanel()
{
    AppController& c = *m_controller;
    m_afterQuestion = nullptr;
    c.closeMetadataPanelAtQuit = nullptr;
    if (c.services) c.services->playlistsPanel.reset();
    auto& database = *c.libraryDatabase;
    guarded("pruning the play history", [&] {
        const auto history = Data::Playlist::history(database).playlistId;
        if (history && !database.runSync([&] { return Data::Playlist::pruneHistory(database, *history); }))
            logMessage("At quit, pruning the play history failed", Util::LogError);
    });
    guarded("purging unused streaming tracks", [&] {
        // The play queue is saved after this, naming library rows by id alone: opened files
        // and streaming tracks it holds must outlive the purge, or the next start cannot
        // show or play them.
        std::set<std::int64_t> queued;
        if (c.services && c.services->playbackController)
            queued = c.services->playbackController->libraryIdsOfTheSavedQueue();
        database.deleteUnreferencedStreamingTracks(queued);
    });
    guarded("purging orphans", [&] { database.deleteOrphans(false); });
    logMessage("Library pruned", Util::LogInfo);
    m_stopSynchronisations();
}

void ShutdownChain::m_stopSynchronisations()
{
    Services* services = m_controller->services.get();
    if (services && services->iTunesSync) {
        auto sync = services->iTunesSync;
        auto next = m_next(&ShutdownChain::m_stopSynchronisations);
        // Released before it is asked, so the continuation goes on to the next service.
        services->iTunesSync.reset();
        guarded("stopping the iTunes synchronisation", [&] { sync->stop(next); });
        return;
    }
    if (services && services->folderSync) {
        auto sync = std::exchange(services->folderSync, nullptr);
        guarded("stopping the folder observers", [&] { sync->stopObservers(); });
        // A pass, sweep or removal still running reaches the library by a plain pointer: the
        // library is closed and freed only once they have ended.
        guarded("stopping the folder synchronisation", [&] { sync->stopPassesForQuit(); });
        if (!sync->passesEnded()) {
            logMessage("At quit, waiting for the folder synchronisation to stop", Util::LogInfo);
            auto next = m_next(&ShutdownChain::m_synchronisationsStopped);
            const auto limit = m_controller->synchronisationStopLimit;
            Dispatch::runAsync([self = shared_from_this(), sync, next, limit] {
                const auto deadline = std::chrono::steady_clock::now() + limit;
                while (!sync->passesEnded()) {
                    if (std::chrono::steady_clock::now() >= deadline) {
                        // A pass stuck on one file must not hold the quit for ever: the library
                        // is closed, but its object is kept for the pass to find it closed.
                        logMessage("At quit, the folder synchronisation did not stop in time; going on",
                                   Util::LogWarning);
                        self->m_libraryOutlivesQuit = true;
                        break;
                    }
                    std::this_thread::sleep_for(kSyncStopPollInterval);
                }
                next();
            });
            return;
        }
    }
    m_synchronisationsStopped();
}

void ShutdownChain::m_synchronisationsStopped()
{
    logMessage("Synchronisations stopped", Util::LogInfo);
    m_stopFingerprinter();
}

void ShutdownChain::m_stopFingerprinter()
{
    Services* services = m_controller->services.get();
    if (!services || !services->fingerprinter) {
        m_stopAnalysis();
        return;
    }
    // The service goes on living until its worker has ended; it hears no change from here on.
    auto stop = std::exchange(services->stopFingerprinter, stopAtOnce);
    services->fingerprinter.reset();
    auto next = m_next(&ShutdownChain::m_stopAnalysis);
    guarded("stopping the fingerprinter", [&] { stop(next); });
}

void ShutdownChain::m_stopAnalysis()
{
    Services* services = m_controller->services.get();
    auto analysis = services ? std::exchange(services->batchAnalysis, nullptr) : nullptr;
    if (!analysis || analysis->queuedTracks() == 0) {
        m_shutDownPlayback();
        return;
    }
    analysis->requestStop();
    auto next = m_next(&ShutdownChain::m_shutDownPlayback);
    // A worker stuck on one file must not hold the quit for ever: after the limit the chain
    // goes on and the worker is left to the process exit. It reaches the library by a plain
    // pointer should its file let it go on: the library is closed, but its object is kept for
    // the worker to find it closed.
    const auto limit = m_controller->analysisDrainLimit;
    Dispatch::runAsync([self = shared_from_this(), analysis, next, limit] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (analysis->queuedTracks() != 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                logMessage("At quit, the analysis queue did not drain in time; going on", Util::LogWarning);
                self->m_libraryOutlivesQuit = true;
                break;
            }
            std::this_thread::sleep_for(kDrainPollInterval);
        }
        next();
    });
}

void ShutdownChain::m_shutDownPlayback()
{
    AppController& c = *m_controller;
    logMessage("Workers stopped", Util::LogInfo);
    // HRA keeps a session on its side: end it (without revoking) before the registry goes.
    if (const auto registry = std::exchange(c.onlineRegistry, nullptr); registry && registry->hasCredentials(Streaming::Service::HRA))
        if (const auto hra = registry->client(Streaming::Service::HRA))
            guarded("signing out of HRA", [&] { hra->logout(false, [](bool, const std::string&) {}); });
    if (Services* services = c.services.get()) {
        services->streamingRegistry.reset();
        services->mediaControls.reset();
        services->infraredRemote.reset();
        services->scripting.reset();
        // The player saves the play queue and position while the preferences are still here.
        if (services->playbackController)
            m_stateSaved = guarded("shutting playback down", [&] { services->playbackController->shutdown(); });
    }
    c.preferences.reset();
    Dispatch::runOnMain([self = shared_from_this()] { self->m_closeLibrary(); });
}

void ShutdownChain::m_closeLibrary()
{
    auto controller = std::move(m_controller);
    // The undo history's actions name rows of this library, and the library itself by a plain
    // pointer: none may outlive it.
    if (controller->undoStack) controller->undoStack->clear();
    if (auto database = std::exchange(controller->libraryDatabase, nullptr)) {
        guarded("closing the library database", [&] {
            if (!database->isClosed()) database->close();
        });
        // Deliberately never freed: a pass or an analysis worker that outlived its wait finds the
        // library closed.
        if (m_libraryOutlivesQuit) new std::shared_ptr<Data::LibraryDatabase>(std::move(database));
    }
    logMessage("Library database closed", Util::LogInfo);
    Util::shutdownLogging();
    auto completions = std::move(m_completions);
    // Cleared before the completions run: one of them may ask for saveState again.
    auto self = std::move(controller->m_shutdownChain);
    for (auto& completion : completions)
        completion(m_stateSaved);
}

}  // namespace Corvelane::Controller
