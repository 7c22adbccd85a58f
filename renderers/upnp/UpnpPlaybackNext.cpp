// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's next track: the buffer played, the continuation announced, the next track
// prepared and the advance to it, and the served stream of the universal gapless slots.

#include "renderers/upnp/UpnpRendererDevice.h"
#include "renderers/upnp/UpnpPlaybackParts.h"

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

void UpnpRendererDevice::m_onBufferPlayed(int oldSlot, int newSlot, std::int64_t id)
{
    const auto loader = slotAt(newSlot).loader.load();
    if (!loader)
        return;
    outputSampleRate = loader->outputRate();
    slotAdvanced = true;
    previousSlot = oldSlot;
    playingSlot = newSlot;
    logMessage("UPnP Buffer played, switching to " + upnpDecimal(newSlot), 0);
    // The controller acts only on an end the output marked, as the local render path does.
    slotFinished.store(true);
    if (auto client = m_client())
        client->onSlotFinished(oldSlot);
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, id, newSlot] {
        if (auto self = weak.lock())
            self->m_announceContinuation(id, newSlot);
    });
}

bool UpnpRendererDevice::m_announceContinuation(std::int64_t id, int slot)
{
    const auto loader = slotAt(slot).loader.load();
    if (!loader)
        return false;
    std::optional<UpnpUriChunk> follow;
    std::int64_t start = 0;
    std::int64_t g = -1;
    {
        std::lock_guard lock(streamMutex);
        for (const auto& [i, c] : m_chunks)
            if (c.slot == slot && i > id && (!follow || c.startByte < follow->startByte))
                follow = c;
        if (!follow) {
            auto it = m_chunks.try_emplace(id, UpnpUriChunk{id, 0, 0, 0}).first;
            Audio::StreamFormat& f = loader->outputFormat();
            const bool dsd = loader->outputEncoding() == 7 || f.isNativeDsd();
            const std::int64_t limit = dsd ? kUpnpDsdLimit : kUpnpPcmLimit;
            if (!loader->lengthUnknown() && m_exactDataBytes(slotAt(slot), it->second.startByte) <= limit)
                return false;
            const std::int64_t block = f.blockAlign ? f.blockAlign : 1;
            start = it->second.startByte + (limit - limit % block);
            g = m_nextId();
            logMessage("UPnP Set next Chunk recomputed " + upnpDecimal(g) + " for buffer " + upnpDecimal(slot) + " starting at " +
                           upnpDecimal(start),
                       0);
            m_chunks.emplace(g, UpnpUriChunk{g, slot, start, 0});
        }
    }
    if (follow) {
        if (setTransportUri(follow->id, slot, follow->startByte, true) == -1)
            logMessage("UPnP Error announcing the next piece of the playing track", 3);
        return true;
    }
    if (setTransportUri(g, slot, start, true) == -1)
        logMessage("UPnP Error setting next DMR chunk after receiving AVTransportURI event", 3);
    return true;
}

void UpnpRendererDevice::prepareNextTrack(int a, bool gapless)
{
    a &= 1;
    if (gaplessMode) {
        preloadNextChunk(a);
        return;
    }
    const auto loaderA = slotAt(a).loader.load();
    if (!gapless || !nextUriSupported.load() || !loaderA || loaderA == slotAt(a ^ 1).loader || a == playingSlot.load())
        return;
    if (transportPhase.load() != 0) {
        // The start is still running: the PLAYING report announces it.
        m_nextSlot = a;
        return;
    }
    const std::string location = loaderA->location();
    const int p = playingSlot.load();
    {
        // The renderer already holds this very track as its next, or is being told of it: a
        // new address would erase the one it holds, which it then plays unknown to the output,
        // and the new one after it, the track once more.
        std::lock_guard lock(streamMutex);
        const std::size_t s = static_cast<std::size_t>(a);
        const bool held = m_nextLocations[s] == location &&
                          std::any_of(m_chunks.begin(), m_chunks.end(), [this, a](const auto& entry) {
                              return entry.second.slot == a && entry.second.startByte == 0 && entry.first != currentUriId.load();
                          });
        if (held) {
            logMessage("UPnP the next track is the renderer's already: not sent again", 0);
            return;
        }
    }
    logMessage("UPnP send setNextAVTransportURI for track " + upnpLogSafe(playbackTitleOf(location), 256), 0);
    const std::int64_t id = nextUriId.load();
    {
        std::lock_guard lock(streamMutex);
        m_nextLocations[static_cast<std::size_t>(a)] = location;
        for (auto it = m_chunks.begin(); it != m_chunks.end();)
            it = it->second.slot == a ? m_chunks.erase(it) : std::next(it);
        m_chunks[id] = UpnpUriChunk{id, a, 0, 0};
        for (const auto& [i, c] : m_chunks)
            if (c.slot == p && i > currentUriId.load())
                return;  // the playing track's next piece goes first
    }
    m_nextSlot = -1;
    const bool later = (p == 0 || p == 1) && slotAt(p).framesPlayed.load() < slotAt(p).framesExpected.load() / 5;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    const std::uint64_t epoch = m_switchEpoch.load();
    Dispatch::runAsync([weak, a, id, later, epoch] {
        if (later)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto self = weak.lock();
        if (!self)
            return;
        std::lock_guard sequence(self->m_transportUriMutex);
        if (epoch != self->m_switchEpoch.load())
            return;
        self->m_announceNext(a, id);
    });
}

void UpnpRendererDevice::m_announceNext(int slot, std::int64_t id)
{
    const std::uint64_t generation = m_generation.load();
    // Moved on while this waited its turn (the playing track ended and this one was given as
    // the current address): it is nobody's next, and the renderer would play it once more.
    if (m_staleNext(id, slot)) {
        logMessage("UPnP the next address went stale before it was sent: not sent", 0);
        return;
    }
    if (m_announceAddress(id, slot, 0) == -1) {
        logMessage("UPnP Error setting next track URI when preloading next track: disabling gapless", 2);
        nextUriSupported = false;
        return;
    }
    m_withdrawStaleNext(id, slot, generation);
}

bool UpnpRendererDevice::m_staleNext(std::int64_t id, int slot)
{
    std::lock_guard lock(streamMutex);
    const auto it = m_chunks.find(id);
    return it == m_chunks.end() || it->second.slot != slot || playingSlot.load() == slot;
}

void UpnpRendererDevice::m_withdrawStaleNext(std::int64_t id, int slot, std::uint64_t generation)
{
    // Answered late, after the renderer stopped at the end and was given this track as its
    // current one: the address is no longer the next, and would play once more after it.
    if (m_staleNext(id, slot) && generation == m_generation.load()) {
        logMessage("UPnP the next address was answered after the renderer moved on: withdrawn", 0);
        avTransport->setNextAVTransportURI("", "");
    }
}

void UpnpRendererDevice::m_advanceTrack(int b, std::int64_t played, std::uint64_t generation, std::int64_t ended,
                                        std::uint64_t pauses)
{
    // Left as it is, the address stays the renderer's: its own end is still to come.
    if (generation != m_generation.load() || transportPhase.load() != 0) {
        m_giveBackEnd(ended);
        return;
    }
    // A real end ends the pause too; a report found stale below leaves the pause as it was
    // (the renderer's own, whose resume the player must still hear, or the player's own).
    if (!playing.load()) {
        pauseNotified = false;
        m_releaseDevice();
        return;
    }
    // A report the renderer's answer (or the change under way) contradicts leaves it playing:
    // the state the report cleared comes back, or the real end of this track, reported while
    // the state is 0, would go unnoticed and playback would hang there. Its silence ends only
    // where the renderer said that it plays.
    auto playsOn = [this, ended](int rendererState, bool heard) {
        std::int32_t cleared = 0;
        transportState.compare_exchange_strong(cleared, rendererState == 3 ? 2 : 1);
        m_giveBackEnd(ended);
        if (heard)
            m_endSilence();
    };
    if (trackChanging.load()) {
        // A renderer taking its next address may say STOPPED on the way: it has not played
        // it yet, and is as silent as before.
        playsOn(1, false);
        return;
    }
    auto stopAll = [this] {
        pauseNotified = false;
        m_postToClient([](Audio::OutputClient& c) { c.stop(0); });
    };
    if (b != 0 && b != 1) {
        stopAll();
        return;
    }
    std::int64_t end = 0;
    {
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(currentUriId.load());
        if (it != m_chunks.end()) {
            const Audio::TrackSlot& s = slots[static_cast<std::size_t>(b)];
            const std::int64_t block = s.blockAlign.valueOr(1);
            end = it->second.chunkBytes ? (it->second.startByte + it->second.chunkBytes) / block * s.framesPerBlock
                                        : s.firstFrame + s.framesExpected.load();
        }
    }
    // Asked whatever the report said: a stale one (a copy of an earlier state that reached us
    // late) must neither end playback nor move it on.
    {
        // Watched as the position is: a renderer slow with this answer is shown waiting, and
        // the drop's stop reaches the player before the waiting is withdrawn.
        const auto answered = m_watchRequest(generation);
        const auto askedAt = avTransport->playbackMark();
        const auto [status, state] = avTransport->getTransportInfo();
        // Unanswered behind a playback action of a renderer that answers one at a time (its
        // next address, say): busy, not gone. Nothing is decided: the end stays to be found
        // again, by its next report or the position monitor, once it answers.
        if (status == kActionUnreachable && avTransport->busySince(askedAt)) {
            m_requestAnswered(answered);
            playsOn(1, false);
            return;
        }
        if (status == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?) after it stopped", 3);
            pauseNotified = false;
            dropSelectedRenderer(false);
            m_requestAnswered(answered);
            return;
        }
        m_requestAnswered(answered);
        if (status == kActionOk && state != 0 && state != 6) {
            logMessage("UPnP Discard unwanted STOPPED event received just after changing track", 0);
            playsOn(state, true);
            return;
        }
        // The end was found before a Pause or resume of the player's own and answered after
        // it: a renderer that takes a Pause for a Stop says STOPPED for the pause, and nothing
        // ended. In the pause, the resume gives the address again from the paused place;
        // resumed since, the monitor follows the renderer again and finds a real end itself.
        if (status == kActionOk && !gaplessMode && (m_ownPause.load() || m_pauseRequests.load() != pauses)) {
            logMessage("UPnP the renderer's stop answered a pause of the player's own: nothing ended", 0);
            if (m_ownPause.load()) {
                m_stoppedInPause = true;
                m_giveBackEnd(ended);
            } else {
                playsOn(1, false);
            }
            return;
        }
    }
    if (played != 0 && end - 10 * static_cast<std::int64_t>(slotAt(b).sampleRate) >= played) {
        logMessage("UPnP the renderer stopped " + upnpDecimal(end - played) + " frames before the end: stopped by its user", 0);
        stopAll();
        return;
    }
    pauseNotified = false;
    // What follows: the next piece of the same track, else the other slot's track.
    std::optional<UpnpUriChunk> follow;
    {
        std::lock_guard lock(streamMutex);
        for (const auto& [i, c] : m_chunks)
            if (c.slot == b && i > currentUriId.load() && (!follow || c.startByte < follow->startByte))
                follow = c;
        if (!follow && slots[static_cast<std::size_t>(b ^ 1)].loader) {
            for (auto it = m_chunks.begin(); it != m_chunks.end();)
                it = it->second.slot == (b ^ 1) ? m_chunks.erase(it) : std::next(it);
            const std::int64_t g = m_nextId();
            logMessage("UPnP Set next Chunk stopped next track " + upnpDecimal(g) + " for buffer " + upnpDecimal(b ^ 1) + " at 0", 0);
            m_chunks[g] = UpnpUriChunk{g, b ^ 1, 0, 0};
            follow = m_chunks[g];
        }
        // Moving on to the other slot, the track that ended is nobody's next any more: its
        // addresses go, so that nothing (the renderer's word of the new address, heard while
        // the player still holds the ended track) announces it after the one it gave way to.
        if (follow && follow->slot != b)
            for (auto it = m_chunks.begin(); it != m_chunks.end();)
                it = it->second.slot == b ? m_chunks.erase(it) : std::next(it);
    }
    if (!follow) {
        stopAll();
        return;
    }
    const int e = follow->slot;
    // Playing again from here: the monitor follows the new address (a renderer without
    // events never says so), and the first PLAYING report after the Play below still counts.
    transportState = 1;
    playingReported = false;
    trackChanging = true;
    if (const auto loader = slotAt(e).loader.load())
        outputSampleRate = loader->outputRate();
    if (e != b) {
        // The slot that now plays is no longer one to announce as the next.
        int announced = e;
        m_nextSlot.compare_exchange_strong(announced, -1);
        slotAdvanced = true;
        previousSlot = b;
        playingSlot = e;
        slotFinished.store(true);
        m_postToClient([b](Audio::OutputClient& c) { c.onSlotFinished(b); });
    }
    if (releasePending.load() || !playing.load())
        return;
    if (setTransportUri(follow->id, e, follow->startByte, false) < 0) {
        logMessage("UPnP Error setting track URI restarting UPnP playback when seeking to next track", 3);
        stopAll();
        return;
    }
    std::string refusal;
    const auto status = avTransport->play(&refusal);
    if (status == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback", 3);
        dropSelectedRenderer(false);
    } else if (status != kActionOk) {
        logMessage("UPnP Error starting the next track", 3);
        // Refused twice: said with the renderer's own reason.
        const auto entry = m_selectedEntry();
        if (!refusal.empty() && entry) {
            pauseNotified = false;
            const std::string words =
                Util::fillPlaceholders(Util::localizedString("UpnpDeviceRefusedTrack"), {entry->name, refusal});
            m_postToClient([words](Audio::OutputClient& c) { c.showFatalPlaybackError(words); });
        } else {
            stopAll();
        }
    } else {
        // As after every Play: a renderer that sends no events is asked whether it plays, and
        // its silence since the last address ends once it does.
        startPlayStatePolling(m_weak(), 1);
        // A next address the renderer took after it stopped (one answered late) is still its
        // next: it would play that once more after this one. Cleared once it plays, so that
        // a renderer slow to answer it is not kept silent meanwhile; in turn with the
        // announcements, so that it never clears the one that follows this track. On a worker
        // of its own: the advance may run on the position monitor's thread, which must go on
        // following the renderer (one that sends no events says its next end to nothing else)
        // while an announcement still waits for its late answer and this clear for its own.
        if (nextUriSupported.load()) {
            std::weak_ptr<UpnpRendererDevice> weak = m_weak();
            Dispatch::runAsync([weak, generation, e] {
                auto self = weak.lock();
                if (!self)
                    return;
                std::lock_guard sequence(self->m_transportUriMutex);
                bool followed = false;
                {
                    // What follows this address, listed since (its next piece, the next track):
                    // its announcement replaces the stale one.
                    std::lock_guard lock(self->streamMutex);
                    for (const auto& entry : self->m_chunks)
                        followed = followed || entry.first > self->currentUriId.load();
                }
                if (!followed && generation == self->m_generation.load() && self->playingSlot.load() == e &&
                    !self->releasePending.load())
                    self->avTransport->setNextAVTransportURI("", "");
            });
        }
    }
}

// --- universal gapless slots --------------------------------------------------------------

void UpnpRendererDevice::loadStream(std::int64_t trackId, Done done)
{
    if (Dispatch::isMainThread()) {
        // The actions wait for the renderer: never on the main thread.
        std::weak_ptr<UpnpRendererDevice> weak = m_weak();
        Dispatch::runAsync([weak, trackId, done] {
            if (auto self = weak.lock())
                self->loadStream(trackId, done);
        });
        return;
    }
    const int status = m_playServedStream(trackId);
    done(status == kActionOk);
}

int UpnpRendererDevice::m_playServedStream(std::int64_t trackId)
{
    int slot = -1;
    {
        // The playing slot first: a chained slot shares the stream's id.
        std::lock_guard lock(streamMutex);
        const int p = playingSlot.load() & 1;
        for (int i : {p, p ^ 1})
            if (slot < 0 && servedSlots[static_cast<std::size_t>(i)].trackId == trackId && slots[static_cast<std::size_t>(i)].loader)
                slot = i;
    }
    if (slot < 0 || !slotAt(slot).loader)
        return -1;
    const auto loader = slotAt(slot).loader.load();
    const std::string url = baseAddress() + "/" + servedFileName("gaplessAudio_f_", trackId, containerKind == ContainerKind::aiff ? ".aif" : ".wav");
    DidlTrack track;
    track.title = "Corvelane gapless playback";
    DidlResource res;
    res.url = url;
    res.protocolInfo = didlProtocolInfo(formatMime, dlnaProtocolInfo, false, false, loader->outputFormat().channels, loader->outputRate());
    res.sampleFrequency = loader->outputRate();
    res.bitsPerSample = loader->outputFormat().validBits;
    res.channels = loader->outputFormat().channels;
    if (avTransport->setAVTransportURI(url, buildDidlLite(upnpDecimal(trackId), track, res)) != kActionOk)
        return -1;
    playingReported = false;
    const auto status = avTransport->play();
    if (status == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback starting sequence", 3);
        dropSelectedRenderer(false);
    }
    transportPhase = 0;
    return status;
}

void UpnpRendererDevice::seekStream(Done done, double seconds)
{
    const auto ms = static_cast<std::uint64_t>(std::max(0.0, seconds) * 1000);
    logMessage("UPnP device seek to " + upnpDecimal(static_cast<std::int64_t>(ms)) + "ms", 0);
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    UpnpAvTransport::seekAsync(avTransport, ms, [weak, done](UpnpActionStatus status) {
        auto self = weak.lock();
        if (!self)
            return;
        if (status == kActionUnreachable)
            self->dropSelectedRenderer(false);
        done(status == kActionOk);
    });
}

}  // namespace Corvelane::Renderers
