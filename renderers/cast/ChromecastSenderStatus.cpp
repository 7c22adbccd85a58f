// SPDX-License-Identifier: GPL-3.0-or-later
// Following the receiver: its player state as it reports it, and the position poll that
// hands its play point to the gapless server.

#include "renderers/cast/ChromecastSender.h"

#include "audio/output/OutputClient.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Corvelane::Renderers {

bool ChromecastSender::playsOnUnheard() const
{
    const int state = playerState.load();
    return started && !stopRequested && !takenOver && !stoppedOnStarvation && (state == 0 || state == 1);
}

bool ChromecastSender::m_otherSession(const Chromecast::MediaStatus& status) const
{
    const std::int64_t ours = mediaSessionId.load();
    return status.mediaSessionId != 0 && ours != 0 && status.mediaSessionId != ours && !loadUnanswered && !restarting;
}

bool ChromecastSender::m_foreignMedia(const Chromecast::MediaStatus& status) const
{
    // An idle report plays nothing: a late one of a session this output replaced is no takeover.
    if (status.playerState == Chromecast::PlayerState::idle) return false;
    return (!status.contentId.empty() && trackIdOfContent(status.contentId) < 0) || m_otherSession(status);
}

bool ChromecastSender::m_fromOurTransport(const Chromecast::MediaStatus& status) const
{
    if (status.sourceId.empty()) return true;
    const auto app = application();
    return app && status.sourceId == app->transportId;
}

bool ChromecastSender::m_ofOurSession(const Chromecast::MediaStatus& status) const
{
    const std::int64_t ours = mediaSessionId.load();
    if (ours == 0 || status.mediaSessionId == ours) return true;
    // The session a load or a restart is starting is not known until it is answered: one that
    // plays or buffers may be it; an idle one is not (a new load never starts idle).
    return (loadUnanswered || restarting) && status.playerState != Chromecast::PlayerState::idle;
}

void ChromecastSender::m_onTakenOver(const std::string& why)
{
    if (!started || stopRequested || takenOver.exchange(true)) return;
    const auto c = client();
    const std::string name = c ? c->device().friendlyName : std::string();
    logMessage("Chromecast: " + name + " was taken over by another sender or application: " + why, Util::LogWarning);
    m_tellController([name](Audio::OutputClient& owner) { owner.rendererTaken(name); });
}

void ChromecastSender::m_onNoMediaSession(std::uint64_t loads, std::uint64_t drops)
{
    {
        std::lock_guard lock(m_loadMutex);
        // Asked before the load it plays was answered, or across a drop or a restart: the list
        // may be of a moment with no session, which is no loss.
        if (loads != m_loadNumber || !m_pendingLoads.empty() || drops != m_drops || m_resuming) return;
    }
    if (restarting || stoppedOnStarvation || mediaSessionId == 0) return;
    const auto c = client();
    if (!c || c->reconnecting) return;
    m_onTakenOver("it lists no media session any more");
}

void ChromecastSender::m_onMediaStatus(const Chromecast::MediaStatus& status)
{
    if (takenOver) return;
    // Another application's connection speaks of its own media, never of this output's.
    if (!m_fromOurTransport(status)) {
        logMessage("Chromecast: a media status from " + status.sourceId + ", not the transport of the application " +
                       "launched here, passed over",
                   Util::LogDebug);
        return;
    }
    if (started && !stopRequested && m_foreignMedia(status)) {
        m_onTakenOver("another media session plays " + status.contentId);
        return;
    }
    // Nor is the player state of a media session this output no longer plays its own.
    if (m_otherSession(status) || !m_ofOurSession(status)) return;
    const int state = static_cast<int>(status.playerState);
    if (playerState.exchange(state) == state) return;
    m_watchBuffering(state);
    {
        // The poll sleeps while paused: wake it whatever the new state.
        std::lock_guard lock(m_pollMutex);
    }
    m_pollWake.notify_all();
    // The receiver's own play, pause and stop (its remote, another sender) reach the player;
    // the player passes over a report that only confirms what it asked for.
    if (state == 0 || state == 1 || state == 2) {
        const int shown = state == 2 ? 2 : 1;
        m_tellController([shown](Audio::OutputClient& owner) { owner.notifyVolumeChanged(shown); });
        return;
    }
    if (state == 3 && !stoppedOnStarvation && !stopRequested && !restarting) {
        logMessage("Chromecast Device stopped unexpectedly", Util::LogWarning);
        std::weak_ptr<ChromecastSender> weak = m_self();
        Dispatch::runOnMain([weak] {
            if (auto self = weak.lock()) self->m_onStoppedByItself();
        });
    }
}

void ChromecastSender::m_watchBuffering(int state)
{
    const std::uint64_t spell = ++m_bufferingSpell;
    m_bufferingNotice.cancel();
    m_bufferingGiveUp.cancel();
    if (state != 0) return;
    // A receiver that never gets past buffering (it cannot fetch the music, or hangs) plays
    // nothing while everything here reads as playing: it is said, then given up on.
    std::weak_ptr<ChromecastSender> weak = m_self();
    m_bufferingNotice.schedule(static_cast<std::uint64_t>(std::max(0, bufferingNoticeMs)), false, [weak, spell] {
        if (auto self = weak.lock()) self->m_onBufferingTooLong(spell, false);
    });
    m_bufferingGiveUp.schedule(static_cast<std::uint64_t>(std::max(0, bufferingLimitMs)), false, [weak, spell] {
        if (auto self = weak.lock()) self->m_onBufferingTooLong(spell, true);
    });
}

void ChromecastSender::m_onBufferingTooLong(std::uint64_t spell, bool giveUp)
{
    if (spell != m_bufferingSpell || playerState != 0) return;
    const auto owner = m_client();
    if (!owner || !started || stopRequested || takenOver || restarting || stoppedOnStarvation) return;
    const auto c = client();
    const std::string name = c ? c->device().friendlyName : std::string();
    if (!giveUp) {
        logMessage("Chromecast: " + name + " has been buffering for " + std::to_string(bufferingNoticeMs) + " ms",
                   Util::LogWarning);
        owner->rendererNotice(Util::fillPlaceholders(Util::localizedString("CastReceiverStillBuffering"), {name}));
        return;
    }
    logMessage("Chromecast: " + name + " did not start playing within " + std::to_string(bufferingLimitMs) + " ms",
               Util::LogError);
    owner->showFatalPlaybackError(Util::fillPlaceholders(Util::localizedString("CastReceiverNeverStarted"), {name}));
}

void ChromecastSender::m_onStoppedByItself()
{
    const auto owner = m_client();
    if (!owner || !started || stopRequested || restarting || takenOver || playerState != 3) return;
    const auto c = client();
    const std::string name = c ? c->device().friendlyName : std::string();
    const int p = playingSlot.load();
    if (p == 0 || p == 1) {
        // Idle within the track's last two seconds: it played to the end before its last
        // play time came, which is no fault.
        const Audio::TrackSlot& slot = slotAt(p);
        const std::int64_t left = slot.framesExpected.load() - slot.framesPlayed.load();
        if (slot.loader && slot.framesExpected.load() > 0 && left <= 2 * static_cast<std::int64_t>(slot.sampleRate)) {
            streamRunning = false;
            slotFinished = true;
            owner->onSlotFinished(p);
            return;
        }
    }
    if ((p == 0 || p == 1) && slotAt(p ^ 1).loader && slotAt(p ^ 1).loader != slotAt(p).loader) {
        // The receiver will not take up this file again: the next track goes to it in a new one.
        owner->rendererNotice(Util::fillPlaceholders(Util::localizedString("CastReceiverStoppedGoingOn"), {name}));
        streamRunning = false;
        slotFinished = true;
        owner->onSlotFinished(p);
        return;
    }
    owner->showFatalPlaybackError(Util::fillPlaceholders(Util::localizedString("CastReceiverStopped"), {name}));
}

void ChromecastSender::pollPosition()
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_pollMutex);
        // One poll at a time: a second start replaces the first.
        generation = ++m_pollGeneration;
        m_pollRunning = true;
    }
    m_pollWake.notify_all();
    std::weak_ptr<ChromecastSender> weak = m_self();
    Dispatch::runAsync([weak, generation] { m_pollLoop(weak, generation); });
}

void ChromecastSender::m_pollLoop(const std::weak_ptr<ChromecastSender>& weak, std::uint64_t generation)
{
    // The poll holds the output only for one step at a time, so an output dropped without a
    // stop still goes away.
    std::int64_t c = 1000;
    for (;;) {
        auto self = weak.lock();
        if (!self || !self->m_pollStep(generation, c)) return;
    }
}

bool ChromecastSender::m_pollStep(std::uint64_t generation, std::int64_t& c)
{
    struct PollResult {
        std::mutex mutex;
        std::condition_variable arrived;
        bool done = false;
        bool received = false;
        std::int64_t trackId = -1;
        double seconds = 0.0;
    };
    ++pollSteps;
    {
        std::unique_lock lock(m_pollMutex);
        if (m_pollWake.wait_for(lock, std::chrono::milliseconds(c), [&] { return m_pollGeneration != generation; }))
            return false;
        if (playerState == 2) {
            // Paused: nothing to ask until the receiver plays again (or the poll is stopped).
            m_pollWake.wait_for(lock, std::chrono::seconds(1),
                                [&] { return m_pollGeneration != generation || playerState != 2; });
            if (m_pollGeneration != generation) return false;
            if (playerState == 2) {
                c = 0;
                return true;
            }
        }
    }
    if (playerState == 3) return true;
    const auto cl = client();
    const auto app = application();
    if (!cl || !app) return false;
    auto result = std::make_shared<PollResult>();
    std::uint64_t loads = 0;
    {
        std::lock_guard lock(m_loadMutex);
        loads = m_loadNumber;
    }
    const std::uint64_t drops = m_drops;
    std::weak_ptr<ChromecastSender> weak = m_self();
    cl->getMediaSessions(*app, [result, weak, loads, drops](const Chromecast::Client::MediaSessions& answer) {
        if (answer.answered && answer.sessions.empty())
            if (auto self = weak.lock()) self->m_onNoMediaSession(loads, drops);
        std::lock_guard lock(result->mutex);
        const bool ok = answer.answered && !answer.sessions.empty();
        result->received = ok;
        result->seconds = ok ? answer.sessions.front().currentTime : 0.0;
        result->trackId = ok ? trackIdOfContent(answer.sessions.front().contentId) : -1;
        result->done = true;
        result->arrived.notify_all();
    });
    bool received = false;
    double seconds = 0;
    std::int64_t trackId = -1;
    {
        std::unique_lock lock(result->mutex);
        result->arrived.wait_for(lock, std::chrono::milliseconds(statusWaitMs), [&] { return result->done; });
        received = result->received;
        seconds = result->seconds;
        trackId = result->trackId;
    }
    c = received && onPlayTime(seconds, trackId) >= 0 ? pollDelayMs(seconds) : 1000;
    return true;
}

}  // namespace Corvelane::Renderers
