// SPDX-License-Identifier: GPL-3.0-or-later
// The transport: play and pause, stop and the end of playback, next and previous, a queue index
// chosen, seek, repeat and shuffle.

#include "controller/playback/PlaybackController.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/TrackSlot.h"
#include "controller/playback/NowPlaying.h"
#include "controller/playback/PlaybackControllerParts.h"
#include "controller/playback/TrackChangeReporter.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/playlists/Playlist.h"
#include "platform/curl/HttpExchange.h"
#include "platform/session/SleepInhibitor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Corvelane::Controller {

// --- transport commands ------------------------------------------------------------------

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
    m_seekAskedMeanwhile.reset();
    startingPlayback = false;
    m_startPending = false;
    m_pauseWhenStarted = false;
    m_indexAskedMeanwhile.reset();
    ++m_openGeneration;
    m_startWaitsForHost = false;
    stopRequested = false;
    m_starved = false;
    m_starvedLine.clear();
    m_stallsThisTrack = 0;
    m_slowStreamTold = false;
    m_endRefillWatch();
    m_withdrawSilenceLine();
    ++m_slowLoadWatch;
    m_awaitingFirstSound = false;
    if (m_playedOut)
        m_tellHeldProblems();
    m_heldProblems.clear();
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
    if (!std::isfinite(seconds) || !audioOutput || !audioOutput->isRunning() || seekDisabled)
        return false;
    if (trackChangeBusy) {
        // The new track may already sound (and the desktop offer a seek in it) while its
        // successor is still being found: the seek waits for the change, not dropped.
        if (!playQueue)
            return false;
        m_seekAskedMeanwhile.emplace(playQueue->playingIndex.load(), seconds);
        return true;
    }
    if (!(playingDuration > 0) || !audioOutput->canSeek())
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

}  // namespace Corvelane::Controller
