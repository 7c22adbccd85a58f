// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and preparing tracks: the first track put into its slot and heard (what comes before
// the device is asked for is in StartOfPlayback.cpp), the next track loaded into the free slot,
// the gapless trigger and the track change, and the played track counted.

#include "controller/playback/PlaybackController.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"
#include "audio/source/LocationText.h"
#include "audio/stream/StreamFailure.h"
#include "controller/app/AppController.h"
#include "controller/playback/NowPlaying.h"
#include "controller/playback/PlaybackControllerParts.h"
#include "controller/playback/TrackChangeReporter.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/session/SleepInhibitor.h"
#include "platform/sqlite/SqliteConnection.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <memory>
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

}  // namespace

// --- start of playback ---------------------------------------------------------------------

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
    if (m_startWaitsForHost)
        m_watchSlowLoad(source.title.empty() ? Audio::shownLocation(source.location) : source.title, source.location);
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
    // A track whose source had nothing decoded when the device started; one that had starts
    // sounding with the device. Known before any listener is told of the start: the offered
    // controls' notice below would otherwise show it playing over the silence, then waiting.
    m_awaitingFirstSound = m_playingSlotFrames(false) <= 0;
    // Running: seeking is offered too.
    setTransportEnabled(allowedActions | actionSeek);
    keepMachineAwake(sleepInhibitor.get());
    m_publishState();
    playStateCallback(1);
    if (m_awaitingFirstSound)
        m_watchFirstSound();
    if (std::exchange(m_pauseWhenStarted, false))
        pause();
    m_playIndexAskedMeanwhile();
}

std::int64_t PlaybackController::m_playingSlotFrames(bool played) const
{
    if (!audioOutput)
        return 0;
    const int playing = audioOutput->playingSlot.load();
    if (playing != 0 && playing != 1)
        return 0;
    const auto& slot = audioOutput->slotAt(playing);
    return played ? slot.framesPlayed.load() : slot.framesLoaded.load();
}

void PlaybackController::m_watchSlowLoad(const std::string& title, const std::string& location)
{
    // "Loading" alone says nothing of why it lasts: a host that has not sent the first sound
    // within a few seconds is named as the reason, once, and one that has not even answered
    // yet is not said to send slowly.
    const std::uint64_t watch = ++m_slowLoadWatch;
    std::weak_ptr<PlaybackController> weak = m_weak();
    Dispatch::runOnMainAfter(kSlowLoadAfter, [weak, watch, title, location] {
        auto self = weak.lock();
        if (!self || self->m_slowLoadWatch != watch || !(self->m_startPending || self->m_awaitingFirstSound))
            return;
        self->m_reportProblem(File::hostAwaited(location) ? PlaybackProblem::hostNotAnswering
                                                          : PlaybackProblem::slowToLoad,
                              title);
    });
}

void PlaybackController::m_watchFirstSound()
{
    // Looked at a few times a second: the render thread has no word for its first frame, and
    // a listener may be told Playing a moment late but never over a silence.
    std::weak_ptr<PlaybackController> weak = m_weak();
    Dispatch::runOnMainAfter(std::chrono::milliseconds(50), [weak] {
        auto self = weak.lock();
        if (!self || !self->m_awaitingFirstSound)
            return;
        if (!self->audioOutput || !self->audioOutput->isRunning()) {
            self->m_awaitingFirstSound = false;
            return;
        }
        if (self->m_playingSlotFrames(true) <= 0) {
            self->m_watchFirstSound();
            return;
        }
        self->m_awaitingFirstSound = false;
        ++self->m_slowLoadWatch;
        if (self->playbackState() == 1)
            self->playStateCallback(1);
    });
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
    // A stream that stalls again after it came back sends slower than it plays: said once,
    // and from then on its stalls leave the shown state as it is, so that the media controls
    // do not flap between playing and waiting with every run of sound. The transport still
    // shows each silence that lasts.
    if (m_slowStreamTold) {
        m_watchRefill(starved, false);
        return;
    }
    if (starved == m_starved || (starved && playbackState() != 1))
        return;
    const std::string subject = m_stalledSubject();
    if (starved && m_stallsThisTrack++ > 0) {
        m_slowStreamTold = true;
        const bool station = m_countedTrack && m_countedTrack->objectSource == Data::ObjectSource::radio;
        m_reportProblem(station ? PlaybackProblem::stationSlow : PlaybackProblem::streamSlow, subject);
        m_watchRefill(true, true);
        return;
    }
    m_starved = starved;
    if (starved) {
        m_reportProblem(PlaybackProblem::streamStalled, subject);
        m_starvedLine = infoLine;
        playStateCallback(3);
        m_watchRefill(true, false);
        return;
    }
    m_watchRefill(false, false);
    logMessage("Playback: " + subject + ": no longer waiting for its stream", Util::LogInfo);
    if (infoLine == m_starvedLine)
        m_setInfoLine({});
    m_starvedLine.clear();
    if (playbackState() == 1)
        playStateCallback(1);
}

std::string PlaybackController::m_stalledSubject() const
{
    std::string subject = m_countedTrack ? m_countedTrack->title : std::string();
    if (subject.empty() && audioOutput) {
        const int playing = audioOutput->playingSlot.load();
        if ((playing == 0 || playing == 1) && audioOutput->slotAt(playing).loader)
            subject = Audio::shownLocation(audioOutput->slotAt(playing).loader->location());
    }
    return subject;
}

std::string PlaybackController::m_loadingLine() const
{
    return Util::fillPlaceholders(Util::localizedString("TransportMsgLoadingTrack"), {m_stalledSubject()});
}

void PlaybackController::m_watchRefill(bool starved, bool toldNow)
{
    const std::uint64_t watch = ++m_refillWatch;
    if (!starved) {
        // With the sound back the lines that told the silence go, as a stall's line does.
        if (!m_refillLine.empty() && infoLine == m_refillLine)
            m_setInfoLine({});
        m_refillLine.clear();
        m_withdrawRefillWindowLine();
        if (std::exchange(m_refillShown, false) && playbackState() == 1)
            playStateCallback(1);
        return;
    }
    if (playbackState() != 1)
        return;
    // The line told with this stall says why it is silent; a later stall is said to load.
    if (toldNow)
        m_refillLine = infoLine;
    std::weak_ptr<PlaybackController> weak = m_weak();
    Dispatch::runOnMainAfter(kRefillShownAfter, [weak, watch] {
        auto self = weak.lock();
        if (!self || self->m_refillWatch != watch || self->playbackState() != 1)
            return;
        const std::string loading = self->m_loadingLine();
        // The window has no other word for the silence: its line says the stream loads.
        if (const auto app = self->appController.lock()) {
            self->m_refillWindowLine = loading;
            app->showInfoLine(loading, kRefillWindowLineSeconds, true);
        }
        // Until the stream is told slow its stalls are shown as they come; after, here.
        if (!self->m_slowStreamTold)
            return;
        self->m_refillShown = true;
        // Another message the line shows says more than that the stream loads.
        if (self->m_refillLine.empty() && self->infoLine.empty()) {
            self->m_refillLine = loading;
            self->m_setInfoLine(loading);
        }
        self->playStateCallback(3);
    });
}

void PlaybackController::onDeviceWaitingChanged()
{
    // No words for a device waiting: its own watches (its first request, a request's time-out)
    // say what went wrong, or it plays. A device silent between two tracks is said to load the
    // next one, where nothing else is said, until it sounds again. The desktop and the remote
    // clients read the state again.
    const bool silent = audioOutput && audioOutput->deviceSilent() && playbackState() == 1;
    if (silent && m_silenceLine.empty() && infoLine.empty()) {
        m_silenceLine = m_loadingLine();
        m_setInfoLine(m_silenceLine);
        // Over the window's transport too, which shows no other sign of it: the button and
        // the position look as they do while the sound plays.
        if (const auto app = appController.lock())
            app->showInfoLine(m_silenceLine, kSilenceLineSeconds);
    } else if (!silent) {
        m_withdrawSilenceLine();
    }
    playStateCallback(transportPlayState());
}

void PlaybackController::m_withdrawSilenceLine()
{
    if (!m_silenceLine.empty() && infoLine == m_silenceLine)
        m_setInfoLine({});
    if (const auto app = appController.lock(); app && !m_silenceLine.empty() && app->infoLine() == m_silenceLine)
        app->showInfoLine({}, 0);
    m_silenceLine.clear();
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
    // A seek asked meanwhile is for the track that played then; a change asked after it (or
    // the track's own end) leaves that track, and the seek with it.
    if (const auto sought = std::exchange(m_seekAskedMeanwhile, std::nullopt);
        sought && !m_nextDeferred && !m_slotFinishDeferred && !m_indexAskedMeanwhile)
        Dispatch::runOnMain([weak, index = sought->first, seconds = sought->second] {
            auto self = weak.lock();
            if (self && !self->trackChangeBusy && self->playQueue && self->playQueue->playingIndex.load() == index)
                self->seek(seconds);
        });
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
        m_stallsThisTrack = 0;
        m_slowStreamTold = false;
        m_endRefillWatch();
        // A sample in place of the track plays as if it were the track: said while it plays.
        if ((m_countedSlot == 0 || m_countedSlot == 1) && audioOutput->slotAt(m_countedSlot).preview)
            m_reportProblem(PlaybackProblem::previewOnly, m_countedTrack->title.empty()
                                                              ? Audio::shownLocation(loader->location())
                                                              : m_countedTrack->title);
    }
    seekDisabled = !(playingDuration > 0);
    playedFramesTotal = 0;
    positionAtResume = 0;
    nowPlayingChangedCallback();
    trackInfoChangedCallback();
    reportAudioStatus();
    // The tracks skipped on the way here had their turn between the last track and this one.
    m_tellHeldProblems();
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
    // Until the start's check has answered, a write waits for it, and holds the database thread
    // and every read behind it meanwhile: a track change or a stop made then goes on at once,
    // its count held behind the check (closing the library writes what the check holds), and
    // the quit waits for it.
    if (!m_shutDown && database->writesWaitForStartCheck()) {
        m_countsBehindCheck = true;
        database->runBehind(std::move(write));
        return;
    }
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

void PlaybackController::m_waitForHeldCounts()
{
    auto* database = playQueue ? playQueue->database : nullptr;
    if (!std::exchange(m_countsBehindCheck, false) || !database || database->isClosed())
        return;
    try {
        // Behind every task waiting: once it has run, so have they. A task the closing library
        // drops breaks the promise, which ends the wait all the same.
        auto ran = std::make_shared<std::promise<void>>();
        auto future = ran->get_future();
        database->runBehind([ran] { ran->set_value(); });
        future.get();
    } catch (const std::exception& error) {
        logMessage(std::string("Recording the play of a track failed: ") + error.what(), Util::LogError);
    }
}

void PlaybackController::refreshPlayingInfo(std::int64_t frame)
{
    positionCallback(frame);
    nowPlayingChangedCallback();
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

}  // namespace Corvelane::Controller
