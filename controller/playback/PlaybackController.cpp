// SPDX-License-Identifier: GPL-3.0-or-later
// The player's life: its making and its quit, the hooks on the play queue and the track waiting
// to follow, the saved queue and the files opened from outside.

#include "controller/playback/PlaybackController.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"
#include "controller/app/AppController.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/PlaybackControllerParts.h"
#include "controller/playback/VolumeControl.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/system/HostTunerClient.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/session/SleepInhibitor.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace Corvelane::Controller {

// Runs `job` on the main thread: at once when already there, else as a main-queue job.
void onMain(std::function<void()> job)
{
    if (Dispatch::isMainThread())
        job();
    else
        Dispatch::runOnMain(std::move(job));
}

// A queue's answer, brought to the main thread with a weak reference to the controller.
TrackSourceCallback sourceHop(std::weak_ptr<PlaybackController> weak,
                              std::function<void(PlaybackController&, Data::TrackSourceInfo&, bool)> then)
{
    return [weak = std::move(weak), then = std::move(then)](Data::TrackSourceInfo& source, bool& ok) {
        onMain([weak, then, source, found = ok]() mutable {
            if (auto self = weak.lock())
                then(*self, source, found);
        });
    };
}

// The lock is taken on a worker: playback never waits for the login manager.
void keepMachineAwake(Platform::SleepInhibitor* inhibitor)
{
    if (!inhibitor)
        return;
    inhibitor->acquire("Corvelane Forge", "Playing audio", Util::UserDefaults::getInteger("NoScreenSleep") != 0,
                       [](const std::string& reason) {
                           logMessage("The machine may sleep while playing: " + reason, Util::LogInfo);
                       });
}

std::shared_ptr<PlaybackController> PlaybackController::create(std::weak_ptr<AppController> appController,
                                                               std::shared_ptr<PlayQueue> queue,
                                                               OutputFactory outputFactory)
{
    std::shared_ptr<PlaybackController> controller(new PlaybackController());
    controller->appController = std::move(appController);
    controller->playQueue = std::move(queue);
    controller->m_outputFactory = std::move(outputFactory);
    controller->m_installQueueHooks();
    std::weak_ptr<PlaybackController> weak = controller;
    chainCallback(controller->volumeChangedCallback, [weak] {
        if (auto self = weak.lock()) {
            self->m_recheckLoudQuestion();
            self->m_storeVolumeSoon();
        }
    });
    // Another track plays: the playing index is stored with the queue. The callback also
    // reports the position, several times a second.
    chainCallback(controller->nowPlayingChangedCallback, [weak] {
        auto self = weak.lock();
        if (self && self->playQueue && self->m_storedPlayingIndex != self->playQueue->playingIndex.load())
            self->m_saveQueueSoon();
    });
    return controller;
}

PlaybackController::~PlaybackController()
{
    if (localOutput)
        localOutput->shutdown(true);
}

void PlaybackController::m_installQueueHooks()
{
    if (!playQueue)
        return;
    std::weak_ptr<PlaybackController> weak = m_weak();
    // Asked from the queue's editing thread: reads only what the main thread publishes.
    auto idle = std::make_shared<std::atomic<bool>>(true);
    m_idle = idle;
    playQueue->isPlayerIdle = [idle] { return idle->load(); };
    playQueue->queueChangedCallback = [weak](bool startPlaying, bool keepViews) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!keepViews) {
            self->m_keepSavedQueue = false;
            // The rows the queue's page shows are those of the content before the edit.
            if (auto app = self->appController.lock())
                app->onPlayQueueChanged();
        }
        if (startPlaying && self->playbackState() == 0 && !self->m_startPending)
            self->play();
        self->m_saveQueueSoon();
        self->nowPlayingChangedCallback();
    };
    if (auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue))
        local->fileMissingCallback = [weak](const std::string& location) {
            if (auto self = weak.lock())
                self->m_reportProblem(PlaybackProblem::missingFile, location);
        };
    playQueue->startPlaybackCallback = [weak](std::size_t index, std::size_t following, bool playingChanged, bool nextChanged,
                                              bool userStart, bool startPlaying, const std::string& message) {
        auto self = weak.lock();
        if (!self)
            return;
        const bool running = self->audioOutput && self->audioOutput->isRunning();
        if (!playingChanged && running && !userStart) {
            // The playing track stays, at the place the edit moved it to; the track after it
            // may be another one now.
            if (index < self->playQueue->count())
                self->playQueue->setPlayingIndex(index);
            // A search under way started from the old places: it is done again once it ends.
            if (nextChanged || self->trackChangeBusy)
                self->m_replaceWaitingTrack();
            else
                self->m_followWaitingTrack(following);
            self->playQueue->queueChangedCallback(false, true);
            return;
        }
        // A start the listener asked for (Play All, a row played) plays its track from the
        // start, the one already playing or paused included; only an edit keeps it going.
        if (!(playingChanged || userStart || self->playbackState() == 0))
            return;
        if (index >= self->playQueue->count()) {
            // The edit left nothing to play: the output stops at the queue's start.
            if (running)
                self->stop();
            self->playQueue->setPlayingIndex(0);
            self->m_rewindLoadPosition();
            self->playQueue->queueChangedCallback(false, true);
            self->nowPlayingChangedCallback();
            return;
        }
        // The queue finding its place again after its content changed (the current track
        // removed or replaced) while nothing plays: it shows the track now current and starts
        // nothing, or a removal from a stopped queue would begin to play.
        if (!startPlaying && !running && !self->m_startPending) {
            self->m_showQueueIndex(index);
            return;
        }
        self->playQueueIndex(index, userStart, message);
    };
    playQueue->advanceCallback = [weak] {
        auto self = weak.lock();
        if (!self || !self->audioOutput || !self->audioOutput->isRunning() || self->trackChangeBusy)
            return;
        const int playing = self->audioOutput->playingSlot.load();
        if ((playing == 0 || playing == 1) && !self->audioOutput->slotAt(playing ^ 1).loader) {
            self->trackChangeBusy = true;
            self->preloadIntoSlot(playing ^ 1, [weak](bool) {
                if (auto s = weak.lock())
                    s->m_endTrackChange();
            });
        }
    };
    playQueue->nextTrackChangedCallback = [weak] {
        if (auto self = weak.lock())
            self->m_replaceWaitingTrack();
    };
}

void PlaybackController::m_replaceWaitingTrack()
{
    if (!audioOutput || !audioOutput->isRunning() || !playQueue)
        return;
    if (trackChangeBusy) {
        m_waitingTrackStale = true;
        return;
    }
    const int playing = audioOutput->playingSlot.load();
    if (playing != 0 && playing != 1)
        return;
    std::weak_ptr<PlaybackController> weak = m_weak();
    // The search for the next track starts at the load position: both go back to the playing
    // track, or the search would begin past where the old successor stood.
    m_preloadAgain(playing ^ 1, [weak, other = playing ^ 1](bool loaded) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!loaded)
            self->m_nothingFollows(other);
        self->m_endTrackChange();
        self->nowPlayingChangedCallback();
    });
}

void PlaybackController::m_followWaitingTrack(std::size_t following)
{
    const int playing = audioOutput->playingSlot.load();
    const auto& slots = audioOutput->slots;
    // Nothing waits, or the playing track waits again (repeat one): the search starts at the
    // playing track.
    if ((playing != 0 && playing != 1) || !slots[std::size_t(playing ^ 1)].loader ||
        slots[0].loader == slots[1].loader || following >= playQueue->count()) {
        m_rewindLoadPosition();
        return;
    }
    playQueue->loadIndex = following;
    playQueue->loadPosition = playQueue->playOrderPosition(following);
}

void PlaybackController::m_nothingFollows(int emptySlot)
{
    if (!audioOutput)
        return;
    const int playing = audioOutput->playingSlot.load();
    // The playing loader need not wait for a successor.
    if (playing == 0 || playing == 1)
        if (auto loader = audioOutput->slotAt(playing).loader) {
            loader->setHandOver(false);
            loader->releaseBlock();
        }
    if (!audioOutput->slotAt(0).loader && !audioOutput->slotAt(1).loader)
        stop();
    else
        audioOutput->allocateSlotBuffer(emptySlot);
}

void PlaybackController::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The quit stores both itself, after the last change.
    m_queueSave.cancel();
    m_volumeStore.cancel();
    if (localOutput) {
        localOutput->removeListeners();
        localOutput->stopAndUnload(true);
        localOutput->shutdown(true);
        localOutput.reset();
    }
    // The renderers stop, their served files end and their network stacks close before the
    // quit goes on. The Cast output goes first: its reads run on the UPnP web server, which
    // waits for them when it closes.
    for (auto* renderer : {&chromecastOutput, &upnpOutput}) {
        if (!*renderer)
            continue;
        (*renderer)->removeListeners();
        (*renderer)->shutdown(true);
        renderer->reset();
    }
    audioOutput.reset();
    if (sleepInhibitor)
        sleepInhibitor->release();
    releaseOptimisation(true);
    // The quit gives the restore a moment to be answered before the program ends, not the
    // bus's own time-out for each call.
    if (hostTunerClient)
        hostTunerClient->finishPending(quitRestoreBound);
    m_waitForHeldCounts();
    if (playQueue) {
        std::string problem;
        try {
            m_saveQueueNow();
        } catch (const std::exception& error) {
            problem = error.what();
        }
        playQueue->deactivate();
        // The quit says so and ends with a failure status; the queue saved before stays.
        if (!problem.empty())
            throw std::runtime_error(problem);
    }
}

void PlaybackController::m_saveQueue()
{
    m_saveQueueTo(false);
}

void PlaybackController::m_saveQueueNow()
{
    m_saveQueueTo(true);
}

void PlaybackController::m_saveQueueTo(bool wait)
{
    auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue);
    auto app = appController.lock();
    if (!local || !app || !app->preferences)
        return;
    // A stored queue that did not read back stays until the user changes the queue.
    if (m_keepSavedQueue)
        return;
    // Both or neither: a position saved without its queue would point into the old one.
    const std::size_t playing = local->playingIndex.load();
    const std::vector<std::pair<std::string, std::string>> values = {
        {"SavedPlayQueue", local->savedText()},
        {"SavedPlayingPosition", std::to_string(static_cast<std::int64_t>(playing))}};
    if (!wait) {
        // The track just started plays on while the library's thread is busy (the start's check
        // holds every write until it answers): the window goes on at once, and a write the
        // file refuses is tried again at the next change and at the quit.
        app->preferences->storeValuesBehind(values);
        m_storedPlayingIndex = playing;
        return;
    }
    const std::string problem = app->preferences->storeValues(values);
    if (!problem.empty())
        throw std::runtime_error("The play queue was not saved: " + problem);
    m_storedPlayingIndex = playing;
}

namespace {

// Long enough to take a burst of edits or a volume drag in one write, short enough that a
// crash right after a change seldom loses it.
constexpr std::uint64_t kStoreDelayMs = 500;

}  // namespace

void PlaybackController::m_storeSoon(Util::DelayedCall PlaybackController::*timer, void (PlaybackController::*store)())
{
    if (m_shutDown || (this->*timer).isScheduled())
        return;
    std::weak_ptr<PlaybackController> weak = m_weak();
    (this->*timer).schedule(kStoreDelayMs, false, [weak, timer, store] {
        auto self = weak.lock();
        if (!self || self->m_shutDown)
            return;
        ((*self).*timer).cancel();
        try {
            ((*self).*store)();
        } catch (const std::exception& error) {
            // Stored again at the next change and at the quit.
            logMessage(error.what(), Util::LogError);
        }
    });
}

void PlaybackController::m_saveQueueSoon()
{
    m_storeSoon(&PlaybackController::m_queueSave, &PlaybackController::m_saveQueue);
}

void PlaybackController::m_storeVolumeSoon()
{
    m_storeSoon(&PlaybackController::m_volumeStore, &PlaybackController::storeVolume);
}

void PlaybackController::storeVolume()
{
    if (!audioOutput)
        return;
    const double volume = softwareVolumeToStore(Util::UserDefaults::getDouble("CVLVolumeMaxLevel"),
                                                audioOutput->volumeScalar(volumeKindSoftware));
    // A run that never changed the level finds the one it would restore: rewriting it would
    // only create the settings file.
    if (volume != Util::UserDefaults::getDouble("VolumeControlSWValue"))
        Util::UserDefaults::setDouble("VolumeControlSWValue", volume);
}

std::set<std::int64_t> PlaybackController::libraryIdsOfTheSavedQueue() const
{
    std::set<std::int64_t> ids;
    if (auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue))
        ids = local->savedLibraryIds();
    if (auto app = appController.lock(); app && app->preferences)
        ids.merge(LocalPlayQueue::libraryIdsInSavedText(app->preferences->getSavedPlayQueue()));
    return ids;
}

void PlaybackController::openFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue);
    if (!local)
        return;
    local->addTracksFromFiles(paths);
}

void PlaybackController::setActivePlayQueue(bool integrated)
{
    if (integrated)
        logMessage("The iTunes integrated mode is not available: the local play queue stays", Util::LogInfo);
    auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue);
    auto app = appController.lock();
    if (!local)
        return;
    if (app && app->preferences) {
        const std::string saved = app->preferences->getSavedPlayQueue();
        std::size_t index = static_cast<std::size_t>(app->preferences->getSavedPlayingPosition());
        try {
            index = local->restoreFromText(saved, index);
            m_keepSavedQueue = !saved.empty() && saved != "[]" && local->count() == 0;
        } catch (const std::exception& error) {
            m_keepSavedQueue = true;
            logMessage(std::string("Restoring the play queue failed: ") + error.what(), Util::LogError);
        }
        if (index < local->count()) {
            local->setPlayingIndex(index);
            local->rewindLoadIndex();
        }
        m_storedPlayingIndex = local->playingIndex.load();
    }
    local->activate();
    if (local->count() > local->playingIndex.load())
        local->updateTrack(local->trackAt(local->playingIndex.load()), false);
}

}  // namespace Corvelane::Controller
