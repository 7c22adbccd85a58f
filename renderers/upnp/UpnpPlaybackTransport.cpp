// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's transport actions: stop, pause, seek and the slot played.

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
#include <thread>
#include <utility>

namespace Corvelane::Renderers {

// --- stop, pause, seek, slots -------------------------------------------------------------

bool UpnpRendererDevice::stop()
{
    // Stopped for the engine's client at once; the renderer's own stop and release follow.
    started = false;
    m_ownPause = false;
    m_stoppedInPause = false;
    playingReported = true;
    pausedReported = true;
    transportPhase = 0;
    ++m_generation;
    // Stopped: no silence between tracks is watched or shown, and one shown is taken down.
    m_endSilence();
    if (auto event = m_currentStop())
        event->set();
    {
        std::lock_guard lock(m_stopMutex);
        if (m_switchStop)
            m_switchStop->set();
    }
    stopServing();
    m_closeChunkReads();
    auto client = m_client();
    // Stopped as the user sees it at once, whatever the renderer still has to be told: Play
    // may be pressed again meanwhile, and the start it makes waits for the exchanges below.
    if (client)
        client->setTransportEnabled(kUpnpStoppedActions);
    if (!m_selectedEntry()) {
        // The renderer is gone: nothing is left to tell it, and Play reaches the device
        // chosen next.
        playing = false;
        return false;
    }
    auto sequence = std::make_shared<StopEvent>();
    std::shared_ptr<StopEvent> before;
    {
        std::lock_guard lock(m_stopMutex);
        before = std::exchange(m_stopSequence, sequence);
    }
    const std::uint64_t generation = m_generation.load();
    // Taken by another control point: its music is left playing and its addresses kept.
    if (m_takenOver.load()) {
        playing = false;
        releasePending = false;
        UpnpAvTransport::unsubscribeAsync(avTransport, [sequence](UpnpActionStatus) { sequence->set(); });
        m_postToClient([](Audio::OutputClient& c) { c.setEngineRunning(false); });
        return true;
    }
    releasePending = true;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    if (playing.load()) {
        auto stopped = [weak, generation, sequence, before](UpnpActionStatus status) {
            auto self = weak.lock();
            if (!self) {
                sequence->set();
                return;
            }
            if (status == kActionUnreachable)
                self->dropSelectedRenderer(true);
            self->m_onStopDone(generation, sequence, before);
        };
        if (!upnpStarted.load() && avTransport) {
            // The stack is being torn down: a Stop left to a worker could come after it and
            // never go out, and the renderer would play on. Sent from here, its answer awaited
            // a moment at most (the quit's deadline); the wait for the renderer's confirmation
            // goes on behind.
            const UpnpActionStatus status = avTransport->stop();
            Dispatch::runAsync([stopped, status] { stopped(status); });
        } else {
            UpnpAvTransport::stopAsync(avTransport, stopped);
        }
    } else if (!upnpStarted.load()) {
        // Torn down: cleared from here, as no worker may run any more.
        m_releaseDevice();
        sequence->set();
    } else {
        Dispatch::runAsync([weak, generation, sequence, before] {
            if (auto self = weak.lock())
                self->m_endStopSequence(generation, sequence, before);
            else
                sequence->set();
        });
    }
    return true;
}

void UpnpRendererDevice::m_onStopDone(std::uint64_t generation, const std::shared_ptr<StopEvent>& sequence,
                                      const std::shared_ptr<StopEvent>& before)
{
    // The renderer confirms the stop within 4 s, or it is released anyway; at once when a
    // Play (or another stop) came meanwhile, which waits for the release.
    for (int i = 0; i < 20 && m_generation.load() == generation; ++i) {
        const auto [status, state] = avTransport->getTransportInfo();
        if (status != kActionOk || state == 0 || state == 6)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // A start since owns the flag now.
    if (m_generation.load() == generation)
        playing = false;
    m_endStopSequence(generation, sequence, before);
}

void UpnpRendererDevice::m_endStopSequence(std::uint64_t generation, const std::shared_ptr<StopEvent>& sequence,
                                           const std::shared_ptr<StopEvent>& before)
{
    if (before)
        before->waitFor(kStopSequenceWait);
    // Released by another path (a track's end) unless a start or stop came since: those took
    // the flag over, and this stop's addresses must still be cleared ahead of them.
    bool expected = true;
    if (m_generation.load() != generation || releasePending.compare_exchange_strong(expected, false))
        m_releaseRenderer(generation, true);
    sequence->set();
}

void UpnpRendererDevice::m_releaseDevice()
{
    bool expected = true;
    if (!releasePending.compare_exchange_strong(expected, false))
        return;
    m_releaseRenderer(m_generation.load(), false);
}

void UpnpRendererDevice::m_releaseRenderer(std::uint64_t generation, bool inSequence)
{
    std::unique_lock<std::mutex> addresses;
    if (inSequence) {
        // A switch or an announcement under way ends first: the address it gives is cleared.
        addresses = m_addressTurn();
        auto unsubscribed = std::make_shared<StopEvent>();
        UpnpAvTransport::unsubscribeAsync(avTransport, [unsubscribed](UpnpActionStatus) { unsubscribed->set(); });
        unsubscribed->waitFor(Platform::kUpnpPlaybackActionDeadline);
    } else {
        UpnpAvTransport::unsubscribeAsync(avTransport, nullptr);
    }
    if (m_generation.load() == generation)
        transportPhase = 0;
    if (nextUriSupported.load())
        avTransport->setNextAVTransportURI("", "");
    avTransport->setAVTransportURI("", "");
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMain([weak, generation] {
        auto self = weak.lock();
        if (!self || self->m_generation.load() != generation)
            return;
        if (auto client = self->m_client())
            client->setEngineRunning(false);
    });
}

std::unique_lock<std::mutex> UpnpRendererDevice::m_addressTurn()
{
    std::unique_lock turn(m_transportUriMutex, std::defer_lock);
    while (!turn.try_lock()) {
        if (m_announcing.load() && m_announcingGeneration.load() != m_generation.load())
            return turn;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return turn;
}

int UpnpRendererDevice::m_announceAddress(std::int64_t id, int slot, std::int64_t startByte)
{
    m_announcingGeneration = m_generation.load();
    m_announcing = true;
    const int result = setTransportUri(id, slot, startByte, true);
    m_announcing = false;
    return result;
}

bool UpnpRendererDevice::setPaused(bool pause)
{
    if (!m_client() || !m_selectedEntry())
        return false;
    pauseNotified = pause;
    // A resume ends the pause once the renderer was told to play: its answer to the Pause may
    // still be on its way.
    if (pause)
        m_ownPause = true;
    const std::uint64_t asked = ++m_pauseRequests;
    if (auto event = m_currentStop())
        event->nudge();
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    const std::uint64_t generation = m_generation.load();
    Dispatch::runAsync([weak, pause, generation, asked] {
        auto self = weak.lock();
        if (!self)
            return;
        const auto resumed = [&self, asked] {
            if (self->m_pauseRequests.load() == asked)
                self->m_ownPause = false;
        };
        if (pause && self->transportState.load() == 2)
            return;
        if (pause) {
            // Where it pauses: some renderers take a Pause for a Stop and forget the place.
            self->m_pausedFrame = self->m_rendererFrame();
            self->m_stoppedInPause = false;
        } else {
            // Resumed as the renderer is now, whatever it said of the pause.
            const bool stoppedInPause = self->m_stoppedInPause.exchange(false);
            const auto askedAt = self->avTransport->playbackMark();
            const auto [infoStatus, state] = self->avTransport->getTransportInfo();
            // Unanswered behind a playback action (the Pause itself, say) of a renderer that
            // answers one at a time: busy, not gone, and told to play as one whose state is
            // not known.
            if (infoStatus == kActionUnreachable && !self->avTransport->busySince(askedAt)) {
                self->pauseNotified = true;
                logMessage("UPnP audio device unreachable (powered off ?), aborting playback", 3);
                self->dropSelectedRenderer(false);
                return;
            }
            if (infoStatus == kActionOk && state == 1 && !stoppedInPause) {
                resumed();
                self->m_onAvTransportChange(UpnpAvTransportChange::transportState, "PLAYING");
                return;
            }
            // The served stream of the universal mode has no place to give again.
            if (!self->gaplessMode && (stoppedInPause || (infoStatus == kActionOk && (state == 0 || state == 6)))) {
                self->m_resumeStopped(generation, asked);
                return;
            }
        }
        (pause ? self->pausedReported : self->playingReported) = false;
        const auto status = pause ? self->avTransport->pause() : self->avTransport->play();
        if (!pause)
            resumed();
        if (status == kActionOk) {
            logMessage(pause ? "UPnP Success sending Pause request" : "UPnP Success sending Play (unpause) request", 0);
            // The renderer's report (event or polled answer) moves the state on.
            startPlayStatePolling(weak, pause ? 2 : 1);
            return;
        }
        self->pauseNotified = !pause;
        if (status == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?), aborting playback", 3);
            self->dropSelectedRenderer(false);
            return;
        }
        // Refused (the action logged why): the player shows what the renderer still does.
        self->m_postToClient([pause](Audio::OutputClient& c) { c.notifyVolumeChanged(pause ? 1 : 2); });
    });
    return true;
}

std::int64_t UpnpRendererDevice::m_rendererFrame()
{
    const int p = playingSlot.load();
    if (p != 0 && p != 1)
        return -1;
    Audio::TrackSlot& s = slotAt(p);
    const std::int64_t counted = s.firstFrame + s.framesPlayed.load();
    // One busy with another action may answer nothing meanwhile: the place last heard serves.
    if (avTransport->playbackActionUnanswered())
        return counted;
    const auto [status, position] = avTransport->getPositionInfo();
    const auto slash = position.trackUri.find_last_of('/');
    const std::string name = slash == std::string::npos ? position.trackUri : position.trackUri.substr(slash + 1);
    if (status != kActionOk || name.rfind("audio_", 0) != 0)
        return counted;
    const std::int64_t id = upnpReadInteger(name.substr(std::min<std::size_t>(8, name.size())));
    UpnpUriChunk chunk;
    {
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(id);
        if (it == m_chunks.end() || it->second.slot != p)
            return counted;
        chunk = it->second;
    }
    const std::int64_t block = s.blockAlign.valueOr(1);
    const std::int64_t perBlock = s.framesPerBlock.valueOr(1);
    const std::int64_t frame = chunk.startByte / block * perBlock + position.relTimeMs * static_cast<std::int64_t>(s.sampleRate) / 1000;
    return std::clamp<std::int64_t>(frame, s.firstFrame, s.firstFrame + s.framesExpected.load());
}

void UpnpRendererDevice::m_resumeStopped(std::uint64_t generation, std::uint64_t asked)
{
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMain([weak, generation, asked] {
        auto self = weak.lock();
        if (!self || self->m_generation.load() != generation)
            return;
        // Its answer to the Pause was handled before this on the main queue; what it says
        // from now on belongs to the switch below.
        if (self->m_pauseRequests.load() == asked)
            self->m_ownPause = false;
        else
            return;
        const int p = self->playingSlot.load();
        const std::int64_t frame = self->m_pausedFrame.load();
        if ((p != 0 && p != 1) || frame < 0 || !self->slotAt(p).loader) {
            self->m_postToClient([](Audio::OutputClient& c) { c.stop(0); });
            return;
        }
        const Audio::TrackSlot& s = self->slotAt(p);
        const std::int64_t block = s.blockAlign.valueOr(1);
        const std::int64_t byte = frame / s.framesPerBlock.valueOr(1) * block;
        logMessage("UPnP the renderer stopped in the pause: its address is given again from " + upnpDecimal(byte), 0);
        self->m_switchBuffer(p, byte, [weak](bool ok) {
            auto device = weak.lock();
            if (ok || !device)
                return;
            // Still stopped: shown so, for a Play to try again.
            device->pauseNotified = true;
            device->m_postToClient([](Audio::OutputClient& c) { c.notifyVolumeChanged(2); });
        }, true);
    });
}

void UpnpRendererDevice::seek(std::int64_t frame, const std::function<void(bool, std::int64_t)>& done)
{
    if (gaplessMode) {
        GaplessStreamServer::seek(frame, done);
        return;
    }
    const int p = playingSlot.load();
    if (p != 0 && p != 1) {
        done(false, frame);
        return;
    }
    Audio::TrackSlot& s = slotAt(p);
    if (s.state.load() & Audio::SlotEndOfTrack)
        frame = std::min(frame, s.firstFrame + s.framesLoaded.load());
    if (frame < static_cast<std::int64_t>(s.sampleRate))
        endPolling = false;
    std::optional<UpnpUriChunk> chunk;
    {
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(currentUriId.load());
        if (it != m_chunks.end())
            chunk = it->second;
    }
    if (!chunk) {
        done(false, frame);
        return;
    }
    const std::int64_t block = s.blockAlign.valueOr(1);
    const std::int64_t byte = frame * block / s.framesPerBlock.valueOr(1);
    const bool inside = byte >= chunk->startByte && (chunk->chunkBytes <= 0 || byte < chunk->startByte + chunk->chunkBytes);
    if (!s.sampleRate) {
        done(false, frame);
        return;
    }
    if (!inside) {
        // Elsewhere in the track: the renderer is given a new address starting there.
        setPlayingBuffer(p, byte, [done, frame](bool ok) { done(ok, frame); });
        return;
    }
    const std::uint64_t ms = static_cast<std::uint64_t>((byte - chunk->startByte) / block * 1000 / s.sampleRate);
    logMessage("UPnP seek to " + upnpDecimal(static_cast<std::int64_t>(ms)) + "ms", 0);
    UpnpAvTransport::seekAsync(avTransport, ms, [done, frame](UpnpActionStatus status) {
        Dispatch::runOnMain([done, frame, status] { done(status == kActionOk, frame); });
    });
}

void UpnpRendererDevice::playSlot(int slot, const std::function<void(bool)>& done)
{
    if (gaplessMode) {
        loadSlot(slot, done);
        return;
    }
    setPlayingBuffer(slot, 0, done);
}

}  // namespace Corvelane::Renderers
