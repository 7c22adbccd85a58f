// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/PlaybackController.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/PreferenceReader.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"
#include "audio/source/LocationText.h"
#include "controller/app/AppController.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/NowPlaying.h"
#include "controller/playback/TrackChangeReporter.h"
#include "controller/system/HostTunerClient.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/session/SleepInhibitor.h"
#include "platform/sqlite/SqliteConnection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace Corvelane::Controller {

namespace {

Audio::OutputTrackItem outputItem(const Data::TrackSourceInfo& source)
{
    Audio::OutputTrackItem item(source.location);
    // The type the service named for its stream: without it the stream's host is asked first
    // what it serves, on the thread that loads.
    item.contentType = source.mimeType;
    item.hasReplayGain = source.replayGain.has_value();
    item.trackGainDb = source.replayGain;
    item.mqaHint = source.mqa != 0;
    item.track = std::make_shared<const Data::TrackSourceInfo>(source);
    return item;
}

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

const char* startErrorKey(int code)
{
    switch (code) {
    case 1: return "PlaybackStartErrorGeneral";
    case 2: return "PlaybackStartErrorNoDev";
    case 3: return "PlaybackStartErrorNoHog";
    case 4: return "PlaybackStartErrorNoInt";
    case 5: return "PlaybackStartErrorNoDirect";
    case 6: return "PlaybackStartErrorNoLoad";
    case 8: return "PlaybackStartErrorChromecastMediaApp";
    default: return nullptr;
    }
}

}  // namespace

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
        if (auto self = weak.lock())
            self->m_recheckLoudQuestion();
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
        if (!(playingChanged || self->playbackState() == 0))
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

// --- audio system --------------------------------------------------------------------------

void PlaybackController::startAudioSystem(std::function<void(bool)> done)
{
    if (!done)
        done = [](bool) {};
    if (!localOutput && m_outputFactory)
        localOutput = m_outputFactory(m_weak());
    audioOutput = localOutput;
    if (!audioOutput) {
        done(false);
        return;
    }
    audioOutput->enumerateDevices();
    volumeStepDb = Util::UserDefaults::getDouble("VolumeStepInDb");
    std::weak_ptr<PlaybackController> weak = m_weak();
    m_audioSystemStarting = true;
    selectPreferredDevice([weak, done] {
        auto self = weak.lock();
        const bool ok = self && self->audioOutput && self->audioOutput->hasSelectedDevice();
        // The software volume of the last run, stored at quit as a fraction of the maximum
        // level.
        if (ok)
            self->audioOutput->setVolumeScalar(4, Util::UserDefaults::getDouble("VolumeControlSWValue"));
        done(ok);
        if (!self)
            return;
        self->m_audioSystemStarting = false;
        if (std::exchange(self->m_startAfterAudioSystem, false))
            self->startPlayback();
    });
}

void PlaybackController::startNetworkDiscovery(std::function<void()> continuation)
{
    networkDiscoveryStarted = true;
    if (auto whenReady = std::exchange(whenUpnpStackReady, nullptr); whenReady && upnpOutputFactory && !upnpOutput) {
        // The stack's own start sleeps whenever its server thread is late: the outputs are
        // made once it has ended, not in the start-up's way.
        std::weak_ptr<PlaybackController> weak = m_weak();
        auto pending = std::make_shared<std::function<void()>>(std::move(continuation));
        whenReady([weak, pending] {
            Dispatch::runOnMain([weak, pending] {
                const auto self = weak.lock();
                if (self && !self->m_shutDown) self->m_makeNetworkOutputs(std::move(*pending));
            });
        });
        return;
    }
    m_makeNetworkOutputs(std::move(continuation));
}

void PlaybackController::m_makeNetworkOutputs(std::function<void()> continuation)
{
    if (upnpOutput) {
        // Made by an earlier discovery and running: nothing to say.
        upnpStackError.clear();
    } else {
        upnpStackError = "No network renderer engine in this build";
    }
    if (upnpOutputFactory && !upnpOutput) {
        try {
            upnpOutput = upnpOutputFactory(m_weak());
            if (upnpOutput)
                upnpStackError.clear();
        } catch (const std::runtime_error& error) {
            upnpOutput.reset();
            upnpStackError = error.what();
        } catch (...) {
            upnpOutput.reset();
            upnpStackError = "exception";
        }
    }
    if (chromecastOutputFactory && !chromecastOutput) {
        try {
            chromecastOutput = chromecastOutputFactory(m_weak(), upnpOutput);
        } catch (const std::exception& error) {
            chromecastOutput.reset();
            logMessage(std::string("Chromecast output not started: ") + error.what(), Util::LogError);
        }
    }
    if (continuation)
        Dispatch::runOnMain(std::move(continuation));
}

void PlaybackController::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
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
    if (playQueue) {
        std::string problem;
        try {
            m_saveQueue();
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
    auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue);
    auto app = appController.lock();
    if (!local || !app || !app->preferences)
        return;
    // A stored queue that did not read back stays until the user changes the queue.
    if (m_keepSavedQueue)
        return;
    // Both or neither: a position saved without its queue would point into the old one.
    const std::string problem = app->preferences->storeValues(
        {{"SavedPlayQueue", local->savedText()},
         {"SavedPlayingPosition", std::to_string(static_cast<std::int64_t>(local->playingIndex.load()))}});
    if (!problem.empty())
        throw std::runtime_error("The play queue was not saved: " + problem);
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

namespace {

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

}  // namespace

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
    }
    local->activate();
    if (local->count() > local->playingIndex.load())
        local->updateTrack(local->trackAt(local->playingIndex.load()), false);
}

// --- start of playback ---------------------------------------------------------------------

void PlaybackController::play()
{
    if (!audioOutput)
        return;
    m_pauseWhenStarted = false;
    const int state = playbackState();
    if (state == 2) {
        audioOutput->setPaused(false);
        keepMachineAwake(sleepInhibitor.get());
        positionAtResume = playedFrames();
        m_publishState();
        playStateCallback(1);
        return;
    }
    if (state != 0 || m_startPending)
        return;
    // The queue played out: Play plays it again from its first track.
    if (std::exchange(m_playedOut, false) && playQueue && playQueue->count() > 0) {
        playQueue->setPlayingIndex(playQueue->trackIndexAtPosition(0));
        playQueue->rewindLoadIndex();
    }
    startPlayback();
}

void PlaybackController::m_startPlayback()
{
    if (!playQueue || playQueue->count() == 0)
        return;
    m_startPending = true;
    startError = 0;
    m_publishState();
    playQueue->fetchCurrentTrackSource(sourceHop(m_weak(), [](PlaybackController& self, Data::TrackSourceInfo& source, bool ok) {
        if (!self.m_startPending)
            return;
        if (!ok || !self.audioOutput) {
            self.finishStop(6);
            return;
        }
        self.pendingTrack = source;
        std::weak_ptr<PlaybackController> weak = self.m_weak();
        self.audioOutput->acquireDevice([weak](int code) {
            onMain([weak, code] {
                auto s = weak.lock();
                if (s && code != 0)
                    s->finishStop(code);
            });
        });
    }));
}

void PlaybackController::reloadCurrentTrack()
{
    std::weak_ptr<PlaybackController> weak = m_weak();
    if (!pendingTrack || !audioOutput) {
        trackChangeBusy = false;
        Dispatch::runOnMain([weak] {
            if (auto self = weak.lock())
                self->finishStop(6);
        });
        return;
    }
    const Data::TrackSourceInfo source = *pendingTrack;
    pendingTrack.reset();
    playQueue->resumePlayer();
    m_startWaitsForHost = Audio::isNetworkLocation(source.location);
    m_withOpenedItem(source, [source](PlaybackController& self, Audio::OutputTrackItem& item) {
        self.m_startWaitsForHost = false;
        if (!self.audioOutput)
            return;
        if (self.audioOutput->loadFile(item, 0, true)) {
            self.playQueue->setPlayingIndex(self.playQueue->loadIndex.load());
            self.m_playSlotZero();
            return;
        }
        self.m_reportRefused(source);
        self.m_loadInsteadOfRefused();
    });
}

void PlaybackController::m_loadInsteadOfRefused()
{
    std::weak_ptr<PlaybackController> weak = m_weak();
    loadNextTrackIntoSlot(0, false, [weak](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!ok) {
            self->trackChangeBusy = false;
            Dispatch::runOnMain([weak] {
                if (auto s = weak.lock())
                    s->finishStop(6);
            });
            return;
        }
        self->playQueue->setPlayingIndex(self->playQueue->loadIndex.load());
        self->playQueue->queueChangedCallback(false, true);
        self->m_playSlotZero();
    });
}

void PlaybackController::m_withOpenedItem(const Data::TrackSourceInfo& source,
                                          std::function<void(PlaybackController&, Audio::OutputTrackItem&)> load)
{
    Audio::OutputTrackItem item = outputItem(source);
    // A local file opens at once: it keeps loading where it always did.
    if (!Audio::isNetworkLocation(source.location) || !audioOutput) {
        load(*this, item);
        return;
    }
    std::weak_ptr<PlaybackController> weak = m_weak();
    audioOutput->openSourceAsync(std::move(item), [weak, generation = m_openGeneration, title = source.title,
                                                   load = std::move(load)](Audio::OutputTrackItem& opened) {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_openGeneration != generation) {
            logMessage("Playback: the stream of " + title + " opened after another choice; it is not played",
                       Util::LogInfo);
            if (opened.opened)
                opened.opened->release();
            return;
        }
        load(*self, opened);
    });
}

void PlaybackController::m_playSlotZero()
{
    std::weak_ptr<PlaybackController> weak = m_weak();
    audioOutput->playSlot(0, [weak](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!ok) {
            if (self->m_startPending)
                self->finishStop(6);
            return;
        }
        self->startingPlayback = true;
        self->trackChangeBusy = true;
        self->preloadIntoSlot(1, [weak](bool loaded) {
            auto s = weak.lock();
            if (!s)
                return;
            if (!loaded && s->audioOutput) {
                // Nothing follows: the playing loader need not wait for a successor.
                if (auto loader = s->audioOutput->slotAt(0).loader) {
                    loader->setHandOver(false);
                    loader->releaseBlock();
                }
                s->audioOutput->allocateSlotBuffer(1);
            }
            s->m_endTrackChange();
        });
        // The device starts once the engine that called us has finished opening it.
        Dispatch::runOnMain([weak] {
            if (auto s = weak.lock())
                s->m_beginSound();
        });
    });
}

void PlaybackController::m_beginSound()
{
    if (!startingPlayback || !audioOutput)
        return;
    startingPlayback = false;
    const int code = audioOutput->startPlayback();
    if (code != 0) {
        if (m_startPending)
            finishStop(code);
        return;
    }
    m_startPending = false;
    positionAtResume = 0;
    // Running: seeking is offered too.
    setTransportEnabled(allowedActions | actionSeek);
    keepMachineAwake(sleepInhibitor.get());
    m_publishState();
    playStateCallback(1);
    if (std::exchange(m_pauseWhenStarted, false))
        pause();
    m_playIndexAskedMeanwhile();
}

void PlaybackController::finishStop(int code)
{
    if (!m_startPending)
        return;
    startError = code;
    m_startPending = false;
    m_pauseWhenStarted = false;
    m_indexAskedMeanwhile.reset();
    startingPlayback = false;
    pendingTrack.reset();
    m_playStaysUsable = true;
    if (audioOutput)
        audioOutput->stop();
    shutdownAudio();
}

// --- slots -----------------------------------------------------------------------------------

void PlaybackController::preloadIntoSlot(int slot, std::function<void(bool)> done)
{
    if (!audioOutput || !playQueue) {
        done(false);
        return;
    }
    // A renderer hears of the following track as soon as it is loaded, so it can chain it.
    std::weak_ptr<PlaybackController> weak = m_weak();
    loadNextTrackIntoSlot(slot, false, [weak, slot, done = std::move(done)](bool loaded) {
        if (auto self = weak.lock(); self && loaded && self->audioOutput)
            self->audioOutput->prepareNextTrack(slot, true);
        done(loaded);
    });
}

void PlaybackController::loadNextTrackIntoSlot(int slot, bool startOfPlayback, std::function<void(bool)> done)
{
    m_loadNext(slot, startOfPlayback, std::move(done), 0);
}

void PlaybackController::m_loadNext(int slot, bool startOfPlayback, std::function<void(bool)> done, std::size_t tries)
{
    // Each track at most once: with repeat on, a queue the engine refuses entirely would
    // otherwise be walked for ever.
    if (!playQueue || tries >= std::max<std::size_t>(playQueue->count(), 1)) {
        done(false);
        return;
    }
    playQueue->fetchNextTrackSource(sourceHop(
        m_weak(), [slot, startOfPlayback, done, tries](PlaybackController& self, Data::TrackSourceInfo& source, bool ok) {
            if (!ok || !self.audioOutput) {
                done(false);
                return;
            }
            self.m_withOpenedItem(source, [slot, startOfPlayback, done, tries, source](PlaybackController& self,
                                                                                     Audio::OutputTrackItem& item) {
                if (!self.audioOutput) {
                    done(false);
                    return;
                }
                if (self.audioOutput->loadFile(item, slot, startOfPlayback)) {
                    // A track that continues the playing one's format waits until that one is
                    // read to its end, then takes over its processing.
                    if (self.audioOutput->nextSlot == slot)
                        self.m_armGaplessTrigger();
                    done(true);
                    return;
                }
                self.m_reportRefused(source);
                self.m_loadNext(slot, startOfPlayback, done, tries + 1);
            });
        }));
}

void PlaybackController::m_armGaplessTrigger()
{
    if (m_gaplessTriggerArmed)
        return;
    m_gaplessTriggerArmed = true;
    std::weak_ptr<PlaybackController> weak = m_weak();
    Dispatch::runOnMainAfter(gaplessJoinDelay, [weak] {
        if (auto self = weak.lock()) {
            self->m_gaplessTriggerArmed = false;
            self->m_gaplessTrigger();
        }
    });
}

void PlaybackController::m_gaplessTrigger()
{
    if (!audioOutput || stopCompletionPending)
        return;
    const int waiting = audioOutput->nextSlot;
    if (waiting != 0 && waiting != 1)
        return;
    if (audioOutput->slotAt(waiting ^ 1).state.load() & Audio::SlotLoadingBit) {
        m_armGaplessTrigger();
        return;
    }
    if (audioOutput->prepareNextSlot(waiting))
        return;
    audioOutput->unloadSlot(waiting);
    std::weak_ptr<PlaybackController> weak = m_weak();
    preloadIntoSlot(waiting, [weak, waiting](bool ok) {
        auto self = weak.lock();
        if (!self || ok || !self->audioOutput)
            return;
        if (!self->audioOutput->slotAt(0).loader && !self->audioOutput->slotAt(1).loader)
            self->stop();
        else
            self->audioOutput->allocateSlotBuffer(waiting);
    });
}

void PlaybackController::onSlotStateChanged(int state)
{
    if (state == 1)
        logMessage("Loading the next track failed", Util::LogInfo);
}

void PlaybackController::onOutputStarved(bool starved)
{
    if (starved == m_starved || (starved && playbackState() != 1))
        return;
    m_starved = starved;
    std::string subject = m_countedTrack ? m_countedTrack->title : std::string();
    if (subject.empty() && audioOutput) {
        const int playing = audioOutput->playingSlot.load();
        if ((playing == 0 || playing == 1) && audioOutput->slotAt(playing).loader)
            subject = Audio::shownLocation(audioOutput->slotAt(playing).loader->location());
    }
    if (starved) {
        m_reportProblem(PlaybackProblem::streamStalled, subject);
        m_starvedLine = infoLine;
        playStateCallback(3);
        return;
    }
    logMessage("Playback: " + subject + ": no longer waiting for its stream", Util::LogInfo);
    if (infoLine == m_starvedLine)
        m_setInfoLine({});
    m_starvedLine.clear();
    if (playbackState() == 1)
        playStateCallback(1);
}

void PlaybackController::onDeviceWaitingChanged()
{
    // No words: the device's own watches (its first request, a request's time-out) say what
    // went wrong, or it plays. The desktop and the remote clients read the state again.
    playStateCallback(shownPlayState());
}

void PlaybackController::onSlotFinished(int slot)
{
    if (stopCompletionPending || !audioOutput || !audioOutput->slotFinished.load())
        return;
    m_noteCutShort(slot);
    if (trackChangeBusy) {
        // A short track can end while the change before it still loads its successor: the
        // end is acted on once that change is over, or playback would halt on it.
        m_slotFinishDeferred = true;
        return;
    }
    trackChangeBusy = true;
    const int other = slot ^ 1;
    if ((slot == 0 || slot == 1) && audioOutput->slotAt(other).loader) {
        if (audioOutput->slotAt(0).loader == audioOutput->slotAt(1).loader)
            playQueue->loadIndex = playQueue->playingIndex.load();
        else
            playQueue->setPlayingIndex(playQueue->loadIndex.load());
        std::weak_ptr<PlaybackController> weak = m_weak();
        audioOutput->playSlot(other, [weak, slot](bool ok) {
            if (auto self = weak.lock())
                self->m_afterSwitch(ok ? slot : -1);
        });
        return;
    }
    trackChangeBusy = false;
    m_playedOut = true;
    stop();
}

void PlaybackController::m_endTrackChange()
{
    trackChangeBusy = false;
    std::weak_ptr<PlaybackController> weak = m_weak();
    if (std::exchange(m_waitingTrackStale, false))
        Dispatch::runOnMain([weak] {
            if (auto self = weak.lock())
                self->m_replaceWaitingTrack();
        });
    const bool nextDeferred = std::exchange(m_nextDeferred, false);
    // A track that ended meanwhile already moves the queue on: the next command is not
    // taken a second time.
    if (nextDeferred && !m_slotFinishDeferred) {
        Dispatch::runOnMain([weak] {
            // A stop in between ends the command with the playback it was for.
            if (auto self = weak.lock(); self && self->audioOutput && self->audioOutput->isRunning())
                self->next();
        });
    } else if (std::exchange(m_slotFinishDeferred, false) && audioOutput && audioOutput->slotFinished.load()) {
        Dispatch::runOnMain([weak] {
            auto self = weak.lock();
            if (self && self->audioOutput)
                self->onSlotFinished(self->audioOutput->playingSlot.load());
        });
    }
    if (m_indexAskedMeanwhile)
        Dispatch::runOnMain([weak] {
            if (auto self = weak.lock())
                self->m_playIndexAskedMeanwhile();
        });
}

void PlaybackController::m_playIndexAskedMeanwhile()
{
    if (!m_indexAskedMeanwhile || m_startPending || trackChangeBusy || !audioOutput || !audioOutput->isRunning())
        return;
    const auto [index, playIfPaused] = *std::exchange(m_indexAskedMeanwhile, std::nullopt);
    playQueueIndex(index, playIfPaused, std::string());
}

// After the other slot became the playing one: `finished` is the slot that was left, -1
// when the switch failed.
void PlaybackController::m_afterSwitch(int finished)
{
    if (!audioOutput)
        return;
    if (finished < 0) {
        showInfoLine(Util::localizedString("TransportMsgErrorLoadingTrack"));
        trackChangeBusy = false;
        stop();
        return;
    }
    audioOutput->unloadSlot(finished);
    audioOutput->slotFinished.store(false);
    if (noAutoAdvance) {
        trackChangeBusy = false;
        stop();
        return;
    }
    std::weak_ptr<PlaybackController> weak = m_weak();
    preloadIntoSlot(finished, [weak, finished](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!ok)
            self->m_nothingFollows(finished);
        self->m_endTrackChange();
    });
    playQueue->queueChangedCallback(false, true);
}

void PlaybackController::handleTrackChange(const std::shared_ptr<Audio::SlotLoader>& loader)
{
    if (!audioOutput || !playQueue)
        return;
    const int previous = audioOutput->previousSlot.load();
    m_noteCutShort(previous);
    if (m_countedTrack && (previous == 0 || previous == 1)) {
        std::optional<Data::Track> ended = m_countedTrack;
        m_accountPlayedTrack(audioOutput->slotAt(previous).sampleRate, false);
        if (trackChangeReporter)
            trackChangeReporter->trackEnded(*ended, trackStartTime, m_lastPlayedSeconds);
    }
    m_countedTrack.reset();
    setPlayingWaveform(loader ? loader->waveform() : nullptr);
    if (!loader)
        return;
    const std::size_t index = playQueue->playingIndex.load();
    if (index < playQueue->count()) {
        Data::Track track = playQueue->trackAt(index);
        playingDuration = track.totalTime;
        trackStartTime = std::time(nullptr);
        playingArtwork.reset();
        if (auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue)) {
            local->updateTrack(track, false);
            if (trackChangeReporter)
                trackChangeReporter->trackStarted(track);
            playingArtwork = storedAlbumCover(track);
        }
        m_countedTrack = std::move(track);
        m_countedSlot = audioOutput->playingSlot.load();
    }
    seekDisabled = !(playingDuration > 0);
    playedFramesTotal = 0;
    positionAtResume = 0;
    nowPlayingChangedCallback();
    trackInfoChangedCallback();
    reportAudioStatus();
}

std::shared_ptr<const Audio::WaveformTable> PlaybackController::playingWaveform() const
{
    std::lock_guard lock(m_waveformMutex);
    return m_playingWaveform;
}

void PlaybackController::setPlayingWaveform(std::shared_ptr<const Audio::WaveformTable> waveform)
{
    std::lock_guard lock(m_waveformMutex);
    m_playingWaveform = std::move(waveform);
}

void PlaybackController::m_accountPlayedTrack(std::uint32_t rate, bool wait)
{
    if (!m_countedTrack || !audioOutput)
        return;
    Data::Track track = std::move(*m_countedTrack);
    m_countedTrack.reset();
    const int slot = m_countedSlot;
    std::uint64_t frames = playedFramesTotal;
    if (slot == 0 || slot == 1) {
        const std::int64_t played = audioOutput->slotAt(slot).framesPlayed.load();
        if (played > 0)
            frames = std::max<std::uint64_t>(frames, static_cast<std::uint64_t>(played));
    }
    if (rate == 0)
        rate = 44100;
    double seconds = frames ? static_cast<double>(frames) / rate : 0.0;
    if (track.totalTime > 0)
        seconds = std::min(seconds, track.totalTime);
    m_lastPlayedSeconds = seconds;
    const bool counted = seconds >= 30.0 || (track.totalTime > 0 && seconds >= 0.8 * track.totalTime);
    auto* database = playQueue ? playQueue->database : nullptr;
    if (!database || !track.track_id)
        return;
    const std::int64_t id = *track.track_id;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Written on the database thread in one transaction: a track change does not wait for
    // the disk, and the count and the history row land together or not at all. A stop
    // waits, so that a quit's closing database cannot leave the count unwritten.
    auto write = [database, id, counted, now] {
        auto& connection = database->connection();
        try {
            connection.exec("SAVEPOINT track_played");
            Data::Track row = Data::Track::loadById(database, id, true);
            if (counted) {
                ++row.playCount;
                row.lastPlayedDate = now;
            } else {
                ++row.skipCount;
                row.lastSkipDate = now;
            }
            row.saveSync();
            if (counted)
                Data::Playlist::history(*database).appendTracks({id});
            connection.exec("RELEASE track_played");
        } catch (const std::exception& error) {
            try {
                connection.exec("ROLLBACK TO track_played");
                connection.exec("RELEASE track_played");
            } catch (const std::exception&) {
            }
            logMessage(std::string("Recording the play of a track failed: ") + error.what(), Util::LogError);
        }
    };
    if (!wait) {
        database->runAsync(std::move(write));
        return;
    }
    try {
        database->runSync(write);
    } catch (const std::exception& error) {
        logMessage(std::string("Recording the play of a track failed: ") + error.what(), Util::LogError);
    }
}

void PlaybackController::refreshPlayingInfo(std::int64_t frame)
{
    positionCallback(frame);
    nowPlayingChangedCallback();
}

// --- transport commands ------------------------------------------------------------------

void PlaybackController::pause()
{
    const int state = playbackState();
    if (state == 3 && m_startPending) {
        m_pauseWhenStarted = true;
        return;
    }
    if (state != 1)
        return;
    if (audioOutput->setPaused(true)) {
        // Paused, nothing needs the machine awake.
        if (sleepInhibitor)
            sleepInhibitor->release();
        m_publishState();
        playStateCallback(2);
    }
}

void PlaybackController::notifyVolumeChanged(int playState)
{
    if (!audioOutput || m_startPending || startingPlayback || !audioOutput->isRunning())
        return;
    // A notice the output's paused state no longer bears out (the user pressed play or pause
    // meanwhile) is past: the command that followed it was shown already.
    const int state = playbackState();
    if (state != playState || (state != 1 && state != 2))
        return;
    if (state == 2) {
        if (sleepInhibitor)
            sleepInhibitor->release();
    } else {
        keepMachineAwake(sleepInhibitor.get());
        positionAtResume = playedFrames();
    }
    m_publishState();
    playStateCallback(state);
}

void PlaybackController::playPause()
{
    const int state = playbackState();
    if (state == 1 || (state == 3 && m_startPending && !m_pauseWhenStarted))
        pause();
    else
        play();
}

void PlaybackController::stop()
{
    // Nothing of what was loading is wanted any more, whatever its host does.
    Platform::interruptWaitingStreams();
    m_startAfterAudioSystem = false;
    if (audioOutput && audioOutput->isRunning()) {
        stopRequested = true;
        m_publishState();
        playQueue->stopPlayer();
        audioOutput->stop();
        shutdownAudio();
        return;
    }
    if (m_startPending) {
        // A stop the user asked for is no start error.
        finishStop(0);
        return;
    }
    if (stopCompletionPending) {
        stopCompletionPending = false;
        // Taken out before it runs: the completion may install the next one.
        auto completion = std::move(stopCompletion);
        stopCompletion = nullptr;
        runStopCompletion(std::move(completion));
        return;
    }
    if (playQueue && playQueue->count())
        m_moveIdleIndex(playQueue->trackIndexAtPosition(0));
}

void PlaybackController::stop(int reason)
{
    if (m_startPending)
        finishStop(reason == 0 ? 1 : reason);
    else
        stop();
}

void PlaybackController::shutdownAudio()
{
    if (!audioOutput)
        return;
    const int playing = audioOutput->playingSlot.load();
    // The track that played hears its end whatever ended it (a stop, the queue's end, a
    // sign-out, the quit): its service's report and its scrobble.
    std::shared_ptr<xplatform::Semaphore> reported, scrobbled;
    if (m_countedTrack) {
        std::optional<Data::Track> ended = m_countedTrack;
        m_accountPlayedTrack(playing == 0 || playing == 1 ? audioOutput->slotAt(playing).sampleRate : 44100, true);
        if (trackChangeReporter) {
            reported = std::make_shared<xplatform::Semaphore>();
            scrobbled = std::make_shared<xplatform::Semaphore>();
            trackChangeReporter->trackEnded(*ended, trackStartTime, m_lastPlayedSeconds, [reported] { reported->signal(); },
                                            [scrobbled] { scrobbled->signal(); });
        }
    }
    // A quit or a queue switch lets them go out first, but waits for neither for long,
    // whatever the network does.
    if (stopCompletionPending && reported) {
        if (!reported->wait(2000))
            logMessage("Playback: the streaming report of the last track was not answered in time", Util::LogWarning);
        if (!scrobbled->wait(2000))
            logMessage("Playback: the scrobble of the last track was not answered in time", Util::LogWarning);
    }
    const bool playStaysUsable = std::exchange(m_playStaysUsable, false);
    audioOutput->unloadAll();
    audioOutput->playingSlot.store(-1);
    setPlayingWaveform(nullptr);
    audioOutput->slotFinished.store(false);
    trackChangeBusy = false;
    m_slotFinishDeferred = false;
    m_nextDeferred = false;
    startingPlayback = false;
    m_startPending = false;
    m_pauseWhenStarted = false;
    m_indexAskedMeanwhile.reset();
    ++m_openGeneration;
    m_startWaitsForHost = false;
    stopRequested = false;
    m_starved = false;
    m_starvedLine.clear();
    if (auto local = std::dynamic_pointer_cast<LocalPlayQueue>(playQueue))
        local->bumpLoadGeneration();
    if (playQueue)
        playQueue->rewindLoadIndex();
    // Released on every way out, the queue switch and the quit included.
    if (sleepInhibitor)
        sleepInhibitor->release();
    // A quit or a queue switch undoes the system tuning now; a plain stop a minute later.
    releaseOptimisation(stopCompletionPending);
    if (stopCompletionPending) {
        stopCompletionPending = false;
        auto completion = std::move(stopCompletion);
        stopCompletion = nullptr;
        m_publishState();
        runStopCompletion(std::move(completion));
        return;
    }
    m_showStartError();
    startError = 0;
    // Whatever the output turned off on the way (a receiver's stop turns every control off),
    // a start that failed or a fault leaves Play usable: the user may try again, or choose
    // another output.
    setTransportEnabled((allowedActions & ~actionSeek) | (playStaysUsable ? actionPlay : 0));
    m_publishState();
    playStateCallback(0);
    trackInfoChangedCallback();
    reportAudioStatus();
    // The device list changed while playing: the preferred device is chosen now, unless it
    // is the one in use (the list changed while the start was still choosing it). Opened
    // again, a renderer that has just played to its end is sent its probe address, which
    // some take for a new track and start to play.
    const bool reopen = std::exchange(deviceReopenPending, false);
    if (std::exchange(deviceReselectPending, false) || reopen) {
        if (!reopen && m_preferredDeviceInUse())
            return;
        std::weak_ptr<PlaybackController> weak = m_weak();
        selectPreferredDevice([weak] {
            if (auto self = weak.lock())
                self->deviceListChangedCallback();
        });
    }
}

void PlaybackController::m_showStartError()
{
    const char* key = startErrorKey(startError);
    if (!key)
        return;
    std::string text = Util::localizedString(key);
    if (startError == 3)
        text += "\n" + Util::localizedString("PlaybackStartErrorNoHog2");
    if (startError == 5)
        text += "\n" + Util::localizedString("PlaybackStartErrorNoDirectMsg");
    showInfoLine(text);
    // Said in the window too: a network player's refusal has nothing else there to show it.
    if (const auto app = appController.lock())
        app->showInfoLine(text, 10);
}

void PlaybackController::next()
{
    // A start under way goes on with the track it began with: moving the queue's place now
    // would leave the queue naming another track than the one that plays.
    if (!playQueue || m_startPending)
        return;
    if (trackChangeBusy) {
        if (audioOutput && audioOutput->isRunning())
            m_nextDeferred = true;
        return;
    }
    if (!audioOutput || !audioOutput->isRunning()) {
        if (auto index = playQueue->nextIndex(playQueue->playingIndex.load())) {
            m_playedOut = false;
            m_moveIdleIndex(*index);
        } else if (std::exchange(m_playedOut, false) && playQueue->count() > 0) {
            // Nothing follows the queue that played out: Next names its first track, which
            // Play then plays.
            m_moveIdleIndex(playQueue->trackIndexAtPosition(0));
        }
        return;
    }
    const int playing = audioOutput->playingSlot.load();
    if ((playing == 0 || playing == 1) && audioOutput->slotAt(playing ^ 1).loader &&
        audioOutput->slotAt(playing ^ 1).loader != audioOutput->slotAt(playing).loader) {
        // The next track is already waiting in the other slot.
        trackChangeBusy = true;
        playQueue->setPlayingIndex(playQueue->loadIndex.load());
        std::weak_ptr<PlaybackController> weak = m_weak();
        audioOutput->playSlot(playing ^ 1, [weak, playing](bool ok) {
            if (auto self = weak.lock())
                self->m_afterSwitch(ok ? playing : -1);
        });
        return;
    }
    if (auto index = playQueue->nextIndex(playQueue->playingIndex.load()))
        m_switchToIndex(*index);
}

void PlaybackController::previous()
{
    previous(true);
}

void PlaybackController::previous(bool restartFirst)
{
    // As for next: a start under way keeps its track.
    if (!playQueue || trackChangeBusy || m_startPending)
        return;
    const bool running = audioOutput && audioOutput->isRunning();
    if (restartFirst && running && playingPosition() > 2.0) {
        seek(0.0);
        return;
    }
    const auto index = playQueue->previousIndex(playQueue->playingIndex.load());
    if (!index) {
        if (running)
            seek(0.0);
        return;
    }
    if (running) {
        m_switchToIndex(*index);
    } else {
        m_playedOut = false;
        m_moveIdleIndex(*index);
    }
}

void PlaybackController::playQueueIndex(std::size_t index, bool playIfPaused, const std::string& message)
{
    if (!playQueue || index >= playQueue->count())
        return;
    m_playedOut = false;
    if (!message.empty())
        showInfoLine(message);
    if (audioOutput && audioOutput->isRunning()) {
        if (!trackChangeBusy)
            m_switchToIndex(index, playIfPaused);
        else
            m_indexAskedMeanwhile.emplace(index, playIfPaused);
        return;
    }
    // A start that waits for its stream's host gives way: the host may never answer.
    if (m_startPending && m_startWaitsForHost)
        stop();
    if (m_startPending) {
        m_indexAskedMeanwhile.emplace(index, playIfPaused);
        return;
    }
    playQueue->setPlayingIndex(index);
    playQueue->rewindLoadIndex();
    play();
}

void PlaybackController::m_showQueueIndex(std::size_t index)
{
    if (!playQueue)
        return;
    m_playedOut = false;
    if (index < playQueue->count()) {
        m_moveIdleIndex(index);
        return;
    }
    nowPlayingChangedCallback();
}

void PlaybackController::m_moveIdleIndex(std::size_t index)
{
    playQueue->setPlayingIndex(index);
    playQueue->rewindLoadIndex();
    nowPlayingChangedCallback();
    trackInfoChangedCallback();
}

std::shared_ptr<const std::vector<std::uint8_t>> PlaybackController::idleArtwork(Data::Track& track)
{
    if (!track.track_id)
        return nullptr;
    if (m_idleArtworkTrack != track.track_id) {
        m_idleArtworkTrack = track.track_id;
        m_idleArtwork = storedAlbumCover(track);
    }
    return m_idleArtwork;
}

void PlaybackController::m_switchToIndex(std::size_t index, bool playIfPaused)
{
    const int playing = audioOutput->playingSlot.load();
    if (playing != 0 && playing != 1)
        return;
    const int target = playing ^ 1;
    trackChangeBusy = true;
    audioOutput->unloadSlot(target);
    playQueue->setPlayingIndex(index);
    playQueue->rewindLoadIndex();
    playQueue->fetchCurrentTrackSource(sourceHop(
        m_weak(), [playing, target, playIfPaused](PlaybackController& self, Data::TrackSourceInfo& source, bool ok) {
            if (!self.audioOutput || !self.audioOutput->isRunning()) {
                self.m_endTrackChange();
                return;
            }
            if (!ok) {
                self.showInfoLine(Util::localizedString("TransportMsgErrorLoadingTrack"));
                self.m_endTrackChange();
                return;
            }
            self.m_withOpenedItem(source, [playing, target, playIfPaused, source](PlaybackController& self,
                                                                                Audio::OutputTrackItem& item) {
                if (!self.audioOutput || !self.audioOutput->isRunning() || !self.audioOutput->loadFile(item, target, true)) {
                    if (self.audioOutput && self.audioOutput->isRunning())
                        self.m_reportRefused(source);
                    self.m_endTrackChange();
                    return;
                }
                self.playQueue->setPlayingIndex(self.playQueue->loadIndex.load());
                std::weak_ptr<PlaybackController> weak = self.m_weak();
                self.audioOutput->playSlot(target, [weak, playing, playIfPaused](bool switched) {
                    auto s = weak.lock();
                    if (!s)
                        return;
                    s->m_afterSwitch(switched ? playing : -1);
                    // A track the listener chose to play plays, even from a pause.
                    if (switched && playIfPaused && s->audioOutput && s->audioOutput->isPaused())
                        s->play();
                });
            });
        }));
}

bool PlaybackController::seek(double seconds)
{
    // An unknown duration (0 or negative) cannot be sought in; nor can a value that is no
    // number.
    if (!std::isfinite(seconds) || !audioOutput || !audioOutput->isRunning() || seekDisabled ||
        !(playingDuration > 0) || !audioOutput->canSeek() || trackChangeBusy)
        return false;
    seconds = std::clamp(seconds, 0.0, playingDuration);
    if (seconds >= playingDuration) {
        next();
        return true;
    }
    const std::uint32_t rate = audioOutput->outputSampleRate ? audioOutput->outputSampleRate : 44100;
    const auto frame = static_cast<std::int64_t>(seconds * rate);
    std::weak_ptr<PlaybackController> weak = m_weak();
    audioOutput->seek(frame, [weak, rate](bool ok, std::int64_t reached) {
        onMain([weak, ok, reached, rate] {
            auto self = weak.lock();
            if (!self || !ok)
                return;
            self->positionAtResume = static_cast<std::uint64_t>(std::max<std::int64_t>(reached, 0));
            self->seekedCallback(static_cast<double>(reached) / rate);
        });
    });
    return true;
}

void PlaybackController::setRepeatMode(int mode)
{
    if (mode < 0 || mode > 2 || !playQueue)
        return;
    const int previous = repeatMode;
    repeatMode = mode;
    // A mirror of another player's queue may not support the mode: then it is off.
    if (!playQueue->setRepeatMode(mode))
        repeatMode = 0;
    // The start hands the stored mode back in: writing it again would create the settings
    // file with nothing the user changed.
    if (Util::UserDefaults::getInteger("LoopModeActive") != repeatMode)
        Util::UserDefaults::setInteger("LoopModeActive", repeatMode);
    m_publishState();
    nowPlayingChangedCallback();
    trackInfoChangedCallback();
    reportAudioStatus();
    if (!playQueue->isITunesQueue() && repeatMode != previous)
        m_followRepeatMode(previous);
}

// The track waiting in the other slot was chosen under the old mode: bring it in line, or
// the end of the playing track would still follow the old rule.
void PlaybackController::m_followRepeatMode(int previous)
{
    const int playing = m_slotsDifferWhileRunning();
    std::weak_ptr<PlaybackController> weak = m_weak();
    const auto done = [weak](bool) {
        if (auto self = weak.lock()) {
            self->m_endTrackChange();
            self->nowPlayingChangedCallback();
        }
    };
    const bool preloadedAgain = playing >= 0 && playQueue->loadIndex.load() == playQueue->playingIndex.load() &&
                                audioOutput->slotAt(playing ^ 1).loader;
    switch (repeatMode) {
    case 1:
        // Nothing follows the playing track yet (it is the last): the first one does now.
        if (playing >= 0 && playQueue->loadIndex.load() == playQueue->playingIndex.load())
            m_preloadAgain(playing ^ 1, done);
        return;
    case 2:
        // The playing track again, unless it already waits in the other slot.
        if (playing >= 0 && !preloadedAgain)
            m_preloadAgain(playing ^ 1, done);
        return;
    default:
        break;
    }
    if (playQueue->loadPosition.load() < playQueue->playOrderPosition(playQueue->playingIndex.load())) {
        // Repeat all had wrapped round to the start: that track no longer follows.
        if (audioOutput && playing >= 0)
            audioOutput->unloadSlot(playing ^ 1);
        m_rewindLoadPosition();
        playQueue->queueChangedCallback(false, true);
        nowPlayingChangedCallback();
        return;
    }
    // After repeat one the other slot may hold the playing track's own loader: the slots
    // need not differ here.
    const int running = audioOutput && audioOutput->isRunning() && !trackChangeBusy
                            ? audioOutput->playingSlot.load()
                            : -1;
    if (previous == 2 && (running == 0 || running == 1))
        m_preloadAgain(running ^ 1, [weak, slot = running ^ 1](bool ok) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!ok) {
                // The playing track is the last one: nothing follows it.
                if (self->audioOutput)
                    self->audioOutput->unloadSlot(slot);
                self->m_rewindLoadPosition();
                self->playQueue->queueChangedCallback(false, true);
            }
            self->m_endTrackChange();
            self->nowPlayingChangedCallback();
        });
}

void PlaybackController::setShuffle(bool on)
{
    if (!playQueue)
        return;
    const bool changed = playQueue->shuffle.load() != on;
    shuffleActive = on;
    playQueue->setShuffleMode(on);
    if ((Util::UserDefaults::getInteger("ShuffleModeActive") != 0) != on)
        Util::UserDefaults::setInteger("ShuffleModeActive", on ? 1 : 0);
    m_publishState();
    nowPlayingChangedCallback();
    trackInfoChangedCallback();
    reportAudioStatus();
    if (playQueue->isITunesQueue() || !changed)
        return;
    const int playing = m_slotsDifferWhileRunning();
    if (playing >= 0) {
        // The waiting track came from the old order: the new order's next one replaces it.
        std::weak_ptr<PlaybackController> weak = m_weak();
        m_preloadAgain(playing ^ 1, [weak](bool) {
            if (auto self = weak.lock())
                self->m_endTrackChange();
        });
    } else if (!audioOutput || !audioOutput->isRunning()) {
        m_rewindLoadPosition();
    }
}

int PlaybackController::m_slotsDifferWhileRunning() const
{
    if (!audioOutput || !audioOutput->isRunning() || trackChangeBusy)
        return -1;
    const int playing = audioOutput->playingSlot.load();
    if (playing != 0 && playing != 1)
        return -1;
    const auto& slots = audioOutput->slots;
    return slots[0].loader != slots[1].loader ? playing : -1;
}

bool PlaybackController::nextTrackJoined() const
{
    const int playing = m_slotsDifferWhileRunning();
    if (playing < 0)
        return false;
    const int other = playing ^ 1;
    return audioOutput->slotAt(other).loader && audioOutput->nextSlot != other;
}

void PlaybackController::m_rewindLoadPosition()
{
    // Set here rather than through the queue's rewind, which also forgets the playing track.
    const std::size_t playing = playQueue->playingIndex.load();
    playQueue->loadIndex = playing;
    playQueue->loadPosition = playQueue->playOrderPosition(playing);
}

void PlaybackController::m_preloadAgain(int slot, std::function<void(bool)> done)
{
    trackChangeBusy = true;
    m_rewindLoadPosition();
    audioOutput->unloadSlot(slot);
    preloadIntoSlot(slot, std::move(done));
}

// --- state -----------------------------------------------------------------------------------

int PlaybackController::playbackState() const
{
    if (!audioOutput)
        return 0;
    if (startingPlayback || (m_startPending && !audioOutput->isRunning()))
        return 3;
    if (stopRequested)
        return 4;
    if (!audioOutput->isRunning())
        return m_startPending ? 3 : 0;
    if (m_startPending)
        return 3;
    return audioOutput->isPaused() ? 2 : 1;
}

int PlaybackController::shownPlayState() const
{
    const int state = playbackState();
    return state == 1 && (m_starved || audioOutput->deviceWaiting()) ? 3 : state;
}

std::uint64_t PlaybackController::playedFrames() const
{
    if (!audioOutput)
        return 0;
    const int playing = audioOutput->playingSlot.load();
    if (playing != 0 && playing != 1)
        return 0;
    const auto& slot = audioOutput->slots[static_cast<std::size_t>(playing)];
    const std::int64_t position = slot.firstFrame + slot.framesPlayed.load();
    return position > 0 ? static_cast<std::uint64_t>(position) : 0;
}

double PlaybackController::playingPosition() const
{
    if (!audioOutput || !audioOutput->outputSampleRate)
        return 0.0;
    return static_cast<double>(playedFrames()) / audioOutput->outputSampleRate;
}

void PlaybackController::setTransportEnabled(int mask)
{
    allowedActions = mask;
    m_publishState();
}

void PlaybackController::m_publishState()
{
    if (auto idle = m_idle.lock())
        idle->store(playbackState() == 0 && !m_startPending);
}

void PlaybackController::setEngineRunning(bool running)
{
    outputRunningCallback(running);
}

void PlaybackController::showFatalPlaybackError(const std::string& reason)
{
    logMessage("Playback stopped: " + reason, Util::LogError);
    m_playStaysUsable = true;
    stop();
    if (const auto app = appController.lock())
        app->showPopup(Util::localizedString("AudioPlaybackFatalErrorTitle"), reason,
                       {Util::localizedString("CancelButton")}, [](int) {});
}

void PlaybackController::showAlert(const std::string& title, const std::string& text)
{
    logMessage(title + ": " + text, Util::LogError);
    // A message an output has for the user is no log line only: the window and the remote
    // clients show it.
    if (const auto app = appController.lock())
        app->showPopup(title, text, {Util::localizedString("OkButton")}, [](int) {});
}

void PlaybackController::showInfoLine(const std::string& text)
{
    if (!text.empty())
        logMessage("Info: " + text, Util::LogInfo);
    m_setInfoLine(text);
}

void PlaybackController::m_setInfoLine(const std::string& text)
{
    infoLine = text;
    infoLineCallback(text);
}

void PlaybackController::m_reportRefused(const Data::TrackSourceInfo& source)
{
    // A stream is told by the track's title: its address means nothing to the user, and its
    // failing is no sign of a damaged file.
    const std::string& location = source.location;
    if (Audio::isNetworkLocation(location) && !source.title.empty())
        m_reportProblem(PlaybackProblem::streamFailed, source.title);
    else
        m_reportProblem(whyRefused(location), location);
}

void PlaybackController::m_reportProblem(PlaybackProblem problem, const std::string& location,
                                        const std::string& detail)
{
    logMessage(playbackProblemLogLine(problem, location, detail), Util::LogWarning);
    m_setInfoLine(playbackProblemText(problem, location, detail));
}

void PlaybackController::m_noteCutShort(int slot)
{
    if ((slot != 0 && slot != 1) || !audioOutput)
        return;
    const auto& ended = audioOutput->slotAt(slot);
    const auto loader = ended.loader;
    if (!loader || !(ended.state.load() & Audio::SlotSourceFailed) || m_cutShortReported.lock() == loader)
        return;
    // A slot that ends before the player took it as the playing one (it failed while the one
    // before still played) is told at its track change, under its own title.
    if (m_countedTrack && m_countedSlot != slot)
        return;
    m_cutShortReported = loader;
    // A stream that stopped coming is told by the track's title: its address means nothing to
    // the user, and a host that went quiet is no sign of a damaged file. One that broke off
    // before its first sound was never heard: it was skipped.
    const std::string location = loader->location();
    if (Audio::isNetworkLocation(location) && m_countedTrack && !m_countedTrack->title.empty())
        m_reportProblem(ended.framesLoaded.load() > 0 ? PlaybackProblem::streamCutShort : PlaybackProblem::streamFailed,
                        m_countedTrack->title);
    else
        m_reportProblem(PlaybackProblem::cutShort, location);
}

void PlaybackController::streamReconnected()
{
    if (!audioOutput || !audioOutput->isRunning())
        return;
    // A stream is told by the track's title; one without a title was logged by the reader.
    if (m_countedTrack && !m_countedTrack->title.empty())
        m_reportProblem(PlaybackProblem::streamReconnected, m_countedTrack->title);
}

void PlaybackController::deviceLost()
{
    if (audioOutput && audioOutput->hasSelectedDevice() && (audioOutput->isRunning() || m_startPending))
        m_reportProblem(PlaybackProblem::deviceLost, audioOutput->selectedDevice().name);
    stop(1);
}

void PlaybackController::rendererLost(const std::string& name)
{
    // The renderer has already left the list: the output names no device any more.
    if (audioOutput && (audioOutput->isRunning() || m_startPending)) {
        m_reportProblem(PlaybackProblem::deviceLost, name);
        // Said in the window too: the sound stopped somewhere else, with nothing here to show why.
        if (const auto app = appController.lock())
            app->showInfoLine(playbackProblemText(PlaybackProblem::deviceLost, name), 10);
    }
    stop(1);
}

// --- volume ----------------------------------------------------------------------------------

void PlaybackController::refreshVolumeDisplay()
{
    if (!audioOutput)
        return;
    const double r = relativeVolume();
    if (r > userSetVolume) {
        userSetVolume = r;
        rampTimer.reset();
    } else if (!rampTimer) {
        userSetVolume = r;
    }
    volumeChangedCallback();
    reportVolumeStatus();
}

// --- what plays ------------------------------------------------------------------------------

void PlaybackController::setPlayingFormat(std::uint32_t outputRate, std::uint32_t reportedRate, std::uint32_t bits,
                                          bool isDsd, std::uint64_t channelBitmap, std::uint32_t channels)
{
    const std::uint32_t deviceRate = reportedRate > 0 ? reportedRate : 44100;
    const bool changed = playingFormat.deviceMqaStatus != 0 || playingFormat.deviceRate != deviceRate;
    if (outputRate > 0)
        playingFormat.outputRate = outputRate;
    playingFormat.deviceRate = deviceRate;
    playingFormat.deviceBits = static_cast<int>(bits);
    playingFormat.streamFormat = isDsd ? 1 : 0;
    playingFormat.deviceMqaStatus = 0;
    playingFormat.channelMap = channelBitmap;
    playingFormat.channels = channels;
    if (changed)
        trackInfoChangedCallback();
    // The device input's texts follow every format the engine sets.
    reportAudioStatus();
}

}  // namespace Corvelane::Controller
