// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's position and state: the position monitor and its unanswered requests,
// the transport's events and the state the renderer reports.

#include "renderers/upnp/UpnpRendererDevice.h"

#include "audio/output/OutputClient.h"
#include "audio/output/SlotLoader.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/DidlLite.h"
#include "renderers/upnp/ProtocolInfo.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace Corvelane::Renderers {

namespace {
// How soon the monitor looks again while the renderer has an action to answer.
constexpr std::chrono::milliseconds kAnswerAwaited{50};

// The brief question whether a renderer late with its position still answers at all, sent
// beside the position question once that one has waited all but the brief one's own wait, so
// that both ends come together: one that stopped answering altogether is said gone a wait
// sooner (within 5 s of its silence, with room on a loaded machine), one late with this answer
// alone is kept. Not sent when the position is answered before.
struct BesideQuestion {
    std::mutex mutex;
    std::condition_variable changed;
    const std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
    bool positionDone = false;
    bool started = false;
    bool finished = false;
    bool answers = false;

    // On a worker.
    void run(const std::weak_ptr<UpnpAvTransport>& weak)
    {
        std::unique_lock lock(mutex);
        const auto at = asked + (UpnpAvTransport::kPositionAnsweredWithin - UpnpAvTransport::kStillAnswersWithin);
        if (changed.wait_until(lock, at, [this] { return positionDone; }))
            return;
        started = true;
        lock.unlock();
        const auto avt = weak.lock();
        const bool ok = avt && avt->stillAnswers();
        lock.lock();
        answers = ok;
        finished = true;
        changed.notify_all();
    }
    void positionAnswered()
    {
        std::lock_guard lock(mutex);
        positionDone = true;
        changed.notify_all();
    }
    // After the position went unanswered: the answer beside it, or one asked now where none
    // went out (the position failed early, the worker came late).
    bool stillAnswers(const UpnpAvTransport& avt)
    {
        {
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, UpnpAvTransport::kStillAnswersWithin + std::chrono::milliseconds(500),
                                 [this] { return finished || !started; }) &&
                finished)
                return answers;
        }
        return avt.stillAnswers();
    }
};
}  // namespace

// --- position and events ------------------------------------------------------------------

void UpnpRendererDevice::m_startPositionMonitor(std::shared_ptr<StopEvent> stop, std::uint64_t generation)
{
    if (!stop)
        return;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, stop, generation] {
        std::chrono::milliseconds wait(1000);
        // The play time of the current address as counted here while the renderer plays: what
        // stands in for a position the renderer answers that cannot be read (many answer an
        // empty or malformed RelTime), set again from each one that can.
        std::int64_t countedMs = 0;
        std::int64_t countedFor = -1;
        auto counted = std::chrono::steady_clock::now();
        // The address whose counted end passed while an action waited, and the latest place
        // the renderer answered for an address.
        std::int64_t silentFor = -1;
        std::int64_t heardFor = -1;
        std::int64_t heardMs = 0;
        for (;;) {
            // A stop wakes a paused monitor at once; a pause holds it in timed waits.
            if (stop->waitFor(wait))
                return;
            auto self = weak.lock();
            if (!self || self->m_generation.load() != generation)
                return;
            wait = std::chrono::milliseconds(1000);
            const auto now = std::chrono::steady_clock::now();
            if (self->transportState.load() == 1 && !self->pauseNotified.load())
                countedMs += std::chrono::duration_cast<std::chrono::milliseconds>(now - counted).count();
            counted = now;
            if (self->pauseNotified.load() || self->transportState.load() == 0)
                continue;
            // The count runs for the address playing since the start until an answer names one.
            if (countedFor < 0)
                countedFor = self->currentUriId.load();
            // Taking a new address or a Play, the renderer is not played on, and may answer
            // nothing else until it has taken it: the position waits for that answer, and is
            // asked as soon as it came. Taking the next address, it plays on and is asked as
            // ever (one that answers one action at a time answers once it took it). The track
            // may end meanwhile, with nothing to follow it at the renderer yet.
            const bool actionUnanswered = self->avTransport->playbackActionUnanswered();
            if (actionUnanswered) {
                // Past the end by the count, it is most likely silent: shown so a second later,
                // until it says where it is.
                if (countedFor >= 0 && silentFor != countedFor && self->m_countedPastEnd(countedFor, countedMs)) {
                    silentFor = countedFor;
                    self->m_watchSilence();
                }
                if (!self->avTransport->onlyNextAddressUnanswered()) {
                    wait = kAnswerAwaited;
                    continue;
                }
            }
            // A request that went out beside such an action found the renderer busy with it,
            // even where that action's answer came before the request's time-out (the request
            // still waited its turn behind it), unless the renderer answered beside one before:
            // then it is silent, not busy.
            const auto playbackBefore = self->avTransport->playbackMark();
            // Beside a next address, a late answer is the renderer busy, not waited for; unless
            // it answered beside one before.
            const bool busyAnswering = actionUnanswered && !self->avTransport->answersBesidePlaybackActions();
            const auto answered =
                busyAnswering ? std::make_shared<std::atomic<bool>>(true) : self->m_watchRequest(generation);
            const auto beside = std::make_shared<BesideQuestion>();
            Dispatch::runAsync([avt = std::weak_ptr<UpnpAvTransport>(self->avTransport), beside] { beside->run(avt); });
            auto [status, position] = self->avTransport->getPositionInfo();
            beside->positionAnswered();
            if (status == kActionUnreachable && self->avTransport->busySince(playbackBefore)) {
                self->m_requestAnswered(answered);
                continue;
            }
            // A renderer late with this one answer gives up the question, not itself: it is gone
            // only when it does not answer another at once either (asked briefly, so that one
            // that stopped answering altogether is still said gone within seconds).
            if (status == kActionUnreachable && beside->stillAnswers(*self->avTransport)) {
                logMessage("UPnP the renderer did not answer in time where it is: asked again later", 2);
                self->m_requestAnswered(answered);
                continue;
            }
            if (status == kActionUnreachable) {
                logMessage("UPnP audio device unreachable (powered off ?) while following its position", 3);
                // The drop's stop reaches the player before the waiting shown is withdrawn, so
                // the renderer is never shown playing again on its way out.
                self->dropSelectedRenderer(false);
                self->m_requestAnswered(answered);
                return;
            }
            self->m_requestAnswered(answered);
            const bool unreadable = status != kActionOk;
            if (unreadable) {
                if (self->gaplessMode)
                    continue;
                // The renderer's state stands in for what its position would have said.
                if (!self->m_followTransportStateOf(generation))
                    return;
                if (countedFor != self->currentUriId.load()) {
                    countedFor = self->currentUriId.load();
                    countedMs = 0;
                }
                position.relTimeMs = countedMs;
            }
            const auto slash = position.trackUri.find_last_of('/');
            const std::string name = slash == std::string::npos ? position.trackUri : position.trackUri.substr(slash + 1);
            if (self->gaplessMode) {
                // The endless stream: its play time moves the slots on.
                if (name.rfind("gaplessAudio_", 0) != 0 || name.size() <= 15)
                    continue;
                const std::int64_t streamId = upnpReadInteger(name.substr(15));
                if (self->trackChanging.load() && position.relTimeMs > 10000)
                    continue;
                const int answer = self->onPlayTime(static_cast<double>(position.relTimeMs) / 1000.0, streamId);
                if (answer > 0)
                    self->trackChanging = false;
                if (answer >= 0)
                    wait = std::chrono::milliseconds(1000 - position.relTimeMs % 1000);
                continue;
            }
            if (!unreadable && name.rfind("audio_", 0) != 0) {
                self->m_onTakenOver(position.trackUri);
                continue;
            }
            const std::int64_t id =
                unreadable ? self->currentUriId.load() : upnpReadInteger(name.substr(std::min<std::size_t>(8, name.size())));
            // Where the renderer should be by the time counted since its last answer: past the
            // address's end, a renderer that now answers an earlier place of it (0 once it
            // stopped there) may have ended it unasked.
            const std::int64_t countedBefore = countedFor == id ? countedMs : -1;
            if (!unreadable) {
                // An answer no further on than the one before it leaves the count running: a
                // renderer that stopped (at the end: at 0) answers the same place however long
                // it is asked, and only the count then reaches the end, where it is asked
                // whether it stopped. One that plays moves on, and sets the count again.
                const bool movedOn = countedFor != id || heardFor != id || position.relTimeMs > heardMs;
                countedFor = id;
                if (movedOn)
                    countedMs = position.relTimeMs;
            }
            int slot = -1;
            std::int64_t start = 0;
            std::int64_t chunkBytes = 0;
            {
                std::lock_guard lock(self->streamMutex);
                auto it = self->m_chunks.find(id);
                if (it != self->m_chunks.end()) {
                    slot = it->second.slot;
                    start = it->second.startByte;
                    chunkBytes = it->second.chunkBytes;
                }
            }
            const int playingNow = self->playingSlot.load() & 1;
            // A renderer that sends no events went on to the next address without a word:
            // its report is the address change.
            if (slot == (playingNow ^ 1) && id != self->currentUriId.load() && !self->trackChanging.load())
                self->m_onAvTransportChange(UpnpAvTransportChange::avTransportUri, position.trackUri);
            if (slot != playingNow || self->slotAt(slot).loader == nullptr)
                continue;
            // The address whose end was taken: an answer of the track left, while the advance
            // from it runs.
            if (self->m_endTaken.load() == id)
                continue;
            if (self->trackChanging.load() && position.relTimeMs > 10000)
                continue;
            self->trackChanging = false;
            Audio::TrackSlot& s = self->slotAt(slot);
            const std::int64_t block = s.blockAlign.valueOr(1);
            const std::int64_t startFrames = start / block * s.framesPerBlock.valueOr(1);
            const std::int64_t rate = s.sampleRate;
            const std::int64_t end = chunkBytes > 0 ? (start + chunkBytes) / block * s.framesPerBlock.valueOr(1)
                                                    : s.firstFrame + s.framesExpected.load();
            // A counted time runs on past the address's end (the renderer's own buffering
            // aside): it stops at the end until the renderer says where it is.
            const std::int64_t reachedFrames =
                std::min(startFrames + position.relTimeMs * rate / 1000, unreadable ? std::max(end, startFrames) : INT64_MAX);
            const std::int64_t played = reachedFrames - s.firstFrame;
            s.framesPlayed = std::max<std::int64_t>(0, played);
            const std::int64_t frame = s.firstFrame + std::max<std::int64_t>(0, played);
            // The last second of the address: the renderer is asked whether it stopped, as
            // one that sends no events never says so.
            const bool countedPastEnd = !unreadable && countedBefore >= 0 && startFrames + countedBefore * rate / 1000 >= end;
            bool advance = false;
            if (reachedFrames >= end - rate || countedPastEnd) {
                logMessage("UPnP polling at end of playing", 0);
                self->endPolling = true;
                // Past the end by the count and answering an earlier place, it most likely
                // stopped there: shown silent a second from this answer unless it says that it
                // plays, not from the answer to the question below, which a slow renderer
                // gives seconds later.
                const bool stoppedByTheCount = countedPastEnd && reachedFrames < end;
                if (stoppedByTheCount)
                    self->m_watchSilence();
                // Watched as the position is: a renderer slow with this answer is shown waiting.
                const auto endAnswered = busyAnswering ? std::make_shared<std::atomic<bool>>(true)
                                                       : self->m_watchRequest(generation);
                const auto endAskedAt = self->avTransport->playbackMark();
                const auto [infoStatus, state] = self->avTransport->getTransportInfo();
                if (infoStatus == kActionUnreachable && self->avTransport->busySince(endAskedAt)) {
                    self->m_requestAnswered(endAnswered);
                    continue;
                }
                if (infoStatus == kActionUnreachable) {
                    logMessage("UPnP audio device unreachable (powered off ?) at the end of the playing track", 3);
                    self->dropSelectedRenderer(false);
                    self->m_requestAnswered(endAnswered);
                    return;
                }
                self->m_requestAnswered(endAnswered);
                if (infoStatus == kActionOk && (state == 0 || state == 6)) {
                    self->endPolling = false;
                    advance = true;
                } else if (stoppedByTheCount && infoStatus == kActionOk && state == 1) {
                    self->m_endSilence();
                } else if (unreadable && infoStatus == kActionOk) {
                    // Still playing past the end of what was counted: where a renderer that
                    // sends no events went on to the next address, its media info says so.
                    const auto [mediaStatus, media] = self->avTransport->getMediaInfo();
                    const auto at = media.currentUri.find_last_of('/');
                    const std::string current = at == std::string::npos ? media.currentUri : media.currentUri.substr(at + 1);
                    if (mediaStatus == kActionOk && current.rfind("audio_", 0) == 0 &&
                        upnpReadInteger(current.substr(std::min<std::size_t>(8, current.size()))) != id)
                        self->m_onAvTransportChange(UpnpAvTransportChange::avTransportUri, media.currentUri);
                }
            } else if (self->endPolling.load() && position.relTimeMs == 0) {
                advance = true;
            }
            // Once: a STOPPED event handled meanwhile took this end already, and its advance
            // may be sending the next address.
            if (advance && self->transportState.load() != 0 && self->m_takeEnd(id)) {
                self->transportState = 0;
                // As a STOPPED report's: a renderer slow to take the next address is shown
                // silent, not playing, once a second passes without its sound.
                self->m_watchSilence();
                self->m_advanceTrack(slot, 0, generation, id, self->m_pauseRequests.load());
                continue;
            }
            // Its place moving on says that it plays: a silence shown on the count alone ends.
            if (!unreadable && heardFor == id && position.relTimeMs > heardMs && self->m_silenceShown.load())
                self->m_endSilence();
            if (!unreadable) {
                heardFor = id;
                heardMs = position.relTimeMs;
            }
            self->m_postToClient([frame](Audio::OutputClient& c) { c.refreshPlayingInfo(frame); });
            wait = std::chrono::milliseconds(1000 - position.relTimeMs % 1000);
        }
    });
}

bool UpnpRendererDevice::m_countedPastEnd(std::int64_t id, std::int64_t playedMs)
{
    UpnpUriChunk chunk;
    {
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(id);
        if (it == m_chunks.end())
            return false;
        chunk = it->second;
    }
    if (chunk.slot != (playingSlot.load() & 1))
        return false;
    const Audio::TrackSlot& s = slotAt(chunk.slot);
    if (!s.loader)
        return false;
    const std::int64_t block = s.blockAlign.valueOr(1);
    const std::int64_t perBlock = s.framesPerBlock.valueOr(1);
    const std::int64_t start = chunk.startByte / block * perBlock;
    const std::int64_t end =
        chunk.chunkBytes > 0 ? (chunk.startByte + chunk.chunkBytes) / block * perBlock : s.firstFrame + s.framesExpected.load();
    return start + playedMs * static_cast<std::int64_t>(s.sampleRate) / 1000 >= end;
}

bool UpnpRendererDevice::m_followTransportStateOf(std::uint64_t generation)
{
    const auto askedAt = avTransport->playbackMark();
    const auto [status, state] = avTransport->getTransportInfo();
    // Unanswered behind a playback action of a renderer that answers one at a time: busy, not
    // gone; nothing is learnt, and the monitor asks on.
    if (status == kActionUnreachable && avTransport->busySince(askedAt))
        return true;
    if (status == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?) while following its state", 3);
        dropSelectedRenderer(false);
        return false;
    }
    if (status != kActionOk || m_generation.load() != generation)
        return true;
    // Told as an event would tell it; one that came already makes this one a repetition. A
    // stop is left to the end of the address, where a renderer's state is asked anyway: one
    // still starting may say STOPPED for a moment.
    if (state == 1 && transportState.load() != 1)
        m_onAvTransportChange(UpnpAvTransportChange::transportState, "PLAYING");
    else if (state == 3 && transportState.load() != 2)
        m_onAvTransportChange(UpnpAvTransportChange::transportState, "PAUSED_PLAYBACK");
    return true;
}

namespace {
// A healthy renderer answers its position request within milliseconds; one that takes this
// long has most likely stopped playing too, so it is shown waiting well before the request's
// own time-out says that it is gone.
constexpr std::chrono::milliseconds kUnansweredShownAfter{500};
}  // namespace

std::shared_ptr<std::atomic<bool>> UpnpRendererDevice::m_watchRequest(std::uint64_t generation)
{
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    // Both ends run on the main thread, the answer's after it was stored: whichever order
    // they come in, a waiting shown is always withdrawn.
    Dispatch::runOnMainAfter(kUnansweredShownAfter, [weak, answered, generation] {
        auto self = weak.lock();
        if (!self || answered->load() || self->m_generation.load() != generation)
            return;
        self->m_unansweredShown = true;
        if (auto client = self->m_client())
            client->onDeviceWaitingChanged();
    });
    return answered;
}

void UpnpRendererDevice::m_waitingChanged()
{
    m_postToClient([](Audio::OutputClient& c) { c.onDeviceWaitingChanged(); });
}

void UpnpRendererDevice::m_requestAnswered(const std::shared_ptr<std::atomic<bool>>& answered)
{
    answered->store(true);
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMain([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        const bool unanswered = self->m_unansweredShown.exchange(false);
        if (!self->m_unreachableShown.exchange(false) && !unanswered)
            return;
        if (auto client = self->m_client())
            client->onDeviceWaitingChanged();
    });
}

void UpnpRendererDevice::pollPosition()
{
    m_startPositionMonitor(m_currentStop(), m_generation.load());
}

void UpnpRendererDevice::m_onAvTransportChange(UpnpAvTransportChange kind, const std::string& given)
{
    // Read as the renderer may write it: blanks around it, any case.
    const std::string value = upnpTrimmed(given);
    if (kind == UpnpAvTransportChange::transportState) {
        std::string state = value;
        for (char& c : state)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (state == "STOPPED" || state == "NO_MEDIA_PRESENT") {
            // A buffer switch waits for exactly this: it goes on, and nothing advances.
            std::shared_ptr<StopEvent> waiting;
            {
                std::lock_guard lock(m_stopMutex);
                waiting = m_switchStop;
            }
            if (waiting) {
                waiting->set();
                return;
            }
        }
        const int p = playingSlot.load();
        const std::int64_t played = (p == 0 || p == 1) ? slotAt(p).framesPlayed.load() : 0;
        std::weak_ptr<UpnpRendererDevice> weak = m_weak();
        // Folded: a report that a later one overtook on its way to the main queue is not the
        // renderer's state any more.
        const std::uint64_t report = ++m_stateReports;
        Dispatch::runOnMain([weak, state, p, played, report] {
            auto self = weak.lock();
            if (self && self->m_stateReports.load() == report)
                self->m_handleTransportState(state, p, played);
        });
        return;
    }
    if (kind == UpnpAvTransportChange::currentTransportActions) {
        logMessage("UPnP Received updated transport actions:" + upnpLogSafe(value, 256), 0);
        applyTransportActions(value, true);
        return;
    }
    logMessage("UPnP Received AVTransportURI change to " + upnpLogSafe(value, 512), 0);
    if (transportPhase.load() != 0)
        return;
    const auto slash = value.find_last_of('/');
    if (slash == std::string::npos || value.size() - slash - 1 < 7)
        return;
    const std::string name = value.substr(slash + 1);
    if (name.rfind("gaplessAudio_", 0) == 0)
        return;
    if (name.rfind("audio_", 0) != 0) {
        logMessage("UPnP unexpected address " + upnpLogSafe(value, 512) + " for new AVTransportURI", 3);
        m_onTakenOver(value);
        return;
    }
    const std::int64_t id = upnpReadInteger(name.substr(8));
    if (id == currentUriId.load())
        return;
    const int old = playingSlot.load();
    int slot = 0;
    {
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(id);
        // An address no longer listed is one the renderer left before the event came (a late
        // copy of the address a resume or a switch replaced): taken for the current one, the
        // track's end would follow on from it and give the renderer the same place again.
        if (it == m_chunks.end())
            return;
        slot = it->second.slot;
    }
    currentUriId = id;
    if (slot == (old ^ 1)) {
        std::weak_ptr<UpnpRendererDevice> weak = m_weak();
        Dispatch::runOnMain([weak, old, slot, id] {
            if (auto self = weak.lock())
                self->m_onBufferPlayed(old, slot, id);
        });
        return;
    }
    if (slot != old)
        return;
    if (slotAt(slot).loader && m_announceContinuation(id, slot))
        return;
    std::optional<UpnpUriChunk> first;
    {
        std::lock_guard lock(streamMutex);
        for (const auto& [i, c] : m_chunks)
            if (c.slot == (slot ^ 1)) {
                first = c;
                break;
            }
    }
    if (first && slotAt(slot ^ 1).loader && setTransportUri(first->id, slot ^ 1, first->startByte, true) == -1)
        logMessage("UPnP Error announcing the next track after an address change", 3);
}

void UpnpRendererDevice::m_onTakenOver(const std::string& address)
{
    // Only an address (many renderers answer a word, or nothing, for none), and only once the
    // renderer played the output's own: on its way to a new one it may still name the last.
    if (address.find("://") == std::string::npos || !playing.load() || !playingReported.load() || transportPhase.load() != 0 ||
        switching.load() || releasePending.load() || m_takenOver.exchange(true))
        return;
    const auto entry = m_selectedEntry();
    const std::string name = entry ? entry->name : std::string();
    logMessage("UPnP " + upnpLogSafe(name, 256) + " was taken over by another control point: it plays " +
                   upnpLogSafe(address, 512),
               2);
    m_postToClient([name](Audio::OutputClient& c) { c.rendererTaken(name); });
}

void UpnpRendererDevice::m_handleTransportState(const std::string& state, int slot, std::int64_t played)
{
    logMessage("UPnP Received new transport state " + upnpLogSafe(state, 64), 0);
    // The state is already "playing" once Play went out for a new address; the first report
    // after that Play still counts (it announces what waits for it).
    if (state == "PLAYING" && (transportState.load() != 1 || !playingReported.load())) {
        m_onRendererPlaying(slot);
    } else if (state == "PAUSED_PLAYBACK" && transportState.load() != 2) {
        m_onRendererPaused();
    } else if ((state == "STOPPED" || state == "NO_MEDIA_PRESENT") && transportState.load() != 0) {
        // Its answer to the player's Pause: nothing ended, and the resume plays it on from
        // the paused place.
        if (m_ownPause.load() && !gaplessMode) {
            logMessage("UPnP the renderer stopped in the pause", 0);
            m_stoppedInPause = true;
            return;
        }
        // A report that waited its turn behind the start of a switch of address (a resume
        // from a pause the renderer took for a stop, a move to the other buffer): the stop of
        // the address being replaced, which the switch gives again and plays. Nothing ended.
        if (switching.load()) {
            logMessage("UPnP a stop heard while the address is switched belongs to the switch", 0);
            return;
        }
        // Heard while no slot played (the first report of a subscription, the renderer's state
        // before this playback's address), handled only once the Play was answered: it tells
        // nothing of what plays now, and taken for its end it would stop a track just started.
        if (slot != 0 && slot != 1) {
            logMessage("UPnP a stop reported before anything played here: nothing ended", 0);
            return;
        }
        // The served stream keeps one address across its ends: nothing else finds them.
        const std::int64_t ended = gaplessMode ? -1 : currentUriId.load();
        if (ended >= 0 && !m_takeEnd(ended)) {
            logMessage("UPnP the end of the playing address was found already", 0);
            // The advance that took it may have begun on an earlier report (a stale one, whose
            // question to a slow renderer is still unanswered), since which the renderer said it
            // plays: its silence is watched from this report, its own word that it stopped.
            if (!m_silenceShown.load())
                m_watchSilence();
            return;
        }
        const std::uint64_t generation = m_generation.load();
        const std::uint64_t pauses = m_pauseRequests.load();
        transportState = 0;
        m_watchSilence();
        std::weak_ptr<UpnpRendererDevice> weak = m_weak();
        // The advance talks to the renderer: a worker does it.
        Dispatch::runAsync([weak, slot, played, generation, ended, pauses] {
            if (auto self = weak.lock())
                self->m_advanceTrack(slot, played, generation, ended, pauses);
        });
    }
}

void UpnpRendererDevice::m_onRendererPlaying(int slot)
{
    transportState = 1;
    playingReported = true;
    trackChanging = false;
    m_endSilence();
    // Started again by its own remote control: the player was told of the pause, so it hears
    // that it plays. A resume of the player's own cleared the flag already.
    if (pauseNotified.exchange(false))
        m_postToClient([](Audio::OutputClient& c) { c.notifyVolumeChanged(1); });
    const int next = m_nextSlot.exchange(-1);
    if ((next != 0 && next != 1) || !nextUriSupported.load())
        return;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    const std::uint64_t epoch = m_switchEpoch.load();
    Dispatch::runAsync([weak, next, epoch] {
        auto self = weak.lock();
        if (!self)
            return;
        // A buffer switch since the report decides the renderer's next address itself.
        std::lock_guard sequence(self->m_transportUriMutex);
        if (epoch != self->m_switchEpoch.load() || !self->slotAt(next).loader)
            return;
        std::optional<UpnpUriChunk> first;
        {
            std::lock_guard lock(self->streamMutex);
            for (const auto& [i, c] : self->m_chunks)
                if (c.slot == next && i != self->currentUriId.load()) {
                    first = c;
                    break;
                }
            if (!first) {
                // Loaded while the start ran: announced now that the renderer plays.
                const std::int64_t id = self->m_nextId();
                first = UpnpUriChunk{id, next, 0, 0};
                self->m_chunks[id] = *first;
            }
        }
        const std::uint64_t generation = self->m_generation.load();
        if (self->m_announceAddress(first->id, next, first->startByte) == -1) {
            logMessage("UPnP Error setting next track URI when preloading next track: disabling gapless", 2);
            self->nextUriSupported = false;
            return;
        }
        self->m_withdrawStaleNext(first->id, next, generation);
    });
    (void)slot;
}

}  // namespace Corvelane::Renderers
