// SPDX-License-Identifier: GPL-3.0-or-later
// What the output learns of the renderer's own state when no event tells it (the play-state
// polling), the transport actions it offers, and the switch of the renderer to the other
// play slot (or to another place of the playing slot's data).

#include "renderers/upnp/UpnpRendererDevice.h"

#include "audio/output/OutputClient.h"
#include "audio/output/SlotLoader.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/ProtocolInfo.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace Corvelane::Renderers {

// --- transport actions ------------------------------------------------------------------

std::uint32_t UpnpRendererDevice::applyTransportActions(const std::string& list, bool apply)
{
    static constexpr const char* blanks = " \t\n\v\f\r";
    std::uint32_t bits = 0;
    std::size_t from = 0;
    for (;;) {
        const auto comma = list.find(',', from);
        std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const auto first = item.find_first_not_of(blanks);
        const auto last = item.find_last_not_of(blanks);
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        for (char& c : item)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (item == "STOP")
            bits |= 0x01;
        else if (item == "PLAY")
            bits |= 0x02;
        else if (item == "PAUSE")
            bits |= 0x04;
        else if (item == "PREVIOUS")
            bits |= 0x08;
        else if (item == "NEXT")
            bits |= 0x10;
        else if (item == "SEEK" || item == "X_DLNA_SEEKTIME")
            bits |= 0x20;
        else if (item == "X_DLNA_SEEKBYTE")
            bits |= 0x40;
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    if (!apply)
        return bits;
    transportActions = bits;
    if (transportPhase.load() != 0 || switching.load())
        return bits;
    if (bits & 0x40)
        bits |= 0x20;
    transportActions = bits;
    const int published = upnpPublishedActions(bits);
    const std::uint64_t generation = m_generation.load();
    std::weak_ptr<UpnpRendererDevice> weak;
    try {
        weak = m_weak();
    } catch (const std::bad_weak_ptr&) {
        return bits;
    }
    // Published only while the playback they belong to still runs: a stop disables them all.
    // Of several waiting, the latest is published.
    const std::uint64_t report = ++m_actionReports;
    Dispatch::runOnMain([weak, published, generation, report] {
        auto self = weak.lock();
        if (!self || self->m_generation.load() != generation || !self->playing.load() || self->releasePending.load() ||
            self->m_actionReports.load() != report)
            return;
        if (auto client = self->m_client())
            client->setTransportEnabled(published);
    });
    return bits;
}

// --- play-state polling -----------------------------------------------------------------

void UpnpRendererDevice::startPlayStatePolling(std::weak_ptr<UpnpRendererDevice> device, int target)
{
    Dispatch::runAsync([device, target] {
        if (auto self = device.lock())
            self->m_playStatePoll(target);
    });
}

void UpnpRendererDevice::m_playStatePoll(int target)
{
    const std::uint64_t generation = m_generation.load();
    const auto stopped = m_currentStop();
    const std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    // PLAYING counts once reported since the last Play (the state itself is "playing" as soon
    // as Play went out); PAUSED_PLAYBACK once reported or seen.
    auto reportedAlready = [this, target] {
        if (target == 1)
            return playingReported.load();
        if (target == 2)
            return pausedReported.load() || transportState.load() == 2;
        return true;
    };
    int n = 50;
    while (n > 0 && !reportedAlready()) {
        // A stop (or a newer start) ends the polling at once rather than after its pause.
        if (stopped ? stopped->waitFor(std::chrono::milliseconds(200)) : (std::this_thread::sleep_for(std::chrono::milliseconds(200)), false))
            return;
        if (m_generation.load() != generation)
            return;
        if (reportedAlready())
            break;  // the event came during the pause: nothing to ask
        const int m = n - 1;
        // A renderer that sends events is left alone for its first 2.8 s.
        if (!pollTransportState.load() && n > 36) {
            n = m;
            continue;
        }
        // Unanswered behind a playback action of a renderer that answers one at a time (its
        // next address, say): busy with it, not gone, which the position monitor finds out.
        const auto playbackBefore = avTransport->playbackMark();
        const auto [status, state] = avTransport->getTransportInfo();
        if (status == kActionUnreachable && avTransport->busySince(playbackBefore)) {
            n = m;
            continue;
        }
        if (status == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?) while asking for its play state", 3);
            dropSelectedRenderer(false);
            return;
        }
        const bool reached = (target == 1 && state == 1) || (target == 2 && state == 3);
        if (status != kActionOk || !reached || reportedAlready()) {
            n = m;
            continue;
        }
        Dispatch::runOnMain([weak, target, generation] {
            if (auto self = weak.lock())
                self->m_onPollReached(target, generation);
        });
        const auto [actionsStatus, actions] = avTransport->getCurrentTransportActions();
        if (actionsStatus == kActionOk) {
            logMessage("UPnP Polled transport actions, received:" + upnpLogSafe(actions, 256), 0);
            applyTransportActions(actions, true);
        } else if (actionsStatus == kActionUnreachable && avTransport->stillAnswers()) {
            // Nothing waits for this list: the actions offered stay as they were.
            logMessage("UPnP the renderer did not answer in time which actions it offers: kept as they were", 2);
        } else if (actionsStatus == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?), aborting playback", 3);
            dropSelectedRenderer(false);
            return;
        }
        n = -1;
        break;
    }
    logMessage("UPnP Exiting playing start polling loop with " + upnpDecimal(n) + " attempts remaining", 0);
}

void UpnpRendererDevice::m_onPollReached(int target, std::uint64_t generation)
{
    if (!m_client() || m_generation.load() != generation)
        return;
    if (target == 1 && !playingReported.load()) {
        // No event announced it: this renderer is asked early from now on.
        logMessage("UPnP Switching to polling for transport state events", 0);
        pollTransportState = true;
        m_onRendererPlaying(playingSlot.load());
    } else if (target == 2 && !pausedReported.load()) {
        m_onRendererPaused();
    }
}

namespace {
// A healthy renderer plays its next address within a fraction of a second; a longer silence
// between two tracks is shown as the next one loading, not as playing. Only the renderer's
// report that it plays ends it: the state is set to playing as soon as its Play is sent.
constexpr std::chrono::milliseconds kSilenceShownAfter{1000};
}  // namespace

void UpnpRendererDevice::m_watchSilence()
{
    const std::uint64_t watch = ++m_silenceWatch;
    const std::uint64_t generation = m_generation.load();
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMainAfter(kSilenceShownAfter, [weak, watch, generation] {
        auto self = weak.lock();
        if (!self || self->m_silenceWatch.load() != watch || self->m_generation.load() != generation ||
            !self->playing.load() || self->m_silenceShown.exchange(true))
            return;
        if (auto client = self->m_client())
            client->onDeviceWaitingChanged();
    });
}

void UpnpRendererDevice::m_endSilence()
{
    ++m_silenceWatch;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMain([weak] {
        auto self = weak.lock();
        if (!self || !self->m_silenceShown.exchange(false))
            return;
        if (auto client = self->m_client())
            client->onDeviceWaitingChanged();
    });
}

bool UpnpRendererDevice::m_takeEnd(std::int64_t address)
{
    return m_endTaken.exchange(address) != address;
}

void UpnpRendererDevice::m_giveBackEnd(std::int64_t address)
{
    m_endTaken.compare_exchange_strong(address, -1);
}

void UpnpRendererDevice::m_onRendererPaused()
{
    pausedReported = true;
    transportState = 2;
    // Paused by its own remote control: the player hears it. A pause of the player's own set
    // the flag when it was asked for.
    if (!pauseNotified.exchange(true))
        m_postToClient([](Audio::OutputClient& c) { c.notifyVolumeChanged(2); });
}

// --- buffer switch ------------------------------------------------------------------------

std::shared_ptr<StopEvent> UpnpRendererDevice::m_takeSwitchStop(const std::shared_ptr<StopEvent>& expected)
{
    std::lock_guard lock(m_stopMutex);
    if (m_switchStop != expected)
        return nullptr;
    return std::exchange(m_switchStop, nullptr);
}

void UpnpRendererDevice::setPlayingBuffer(int slot, std::int64_t startByte, std::function<void(bool)> completion)
{
    m_switchBuffer(slot, startByte, std::move(completion), false);
}

void UpnpRendererDevice::m_switchBuffer(int slot, std::int64_t startByte, std::function<void(bool)> completion, bool stopped)
{
    auto client = m_client();
    if (!client)
        return;
    slot &= 1;
    endPolling = false;
    previousSlot = playingSlot.load();
    playingSlot = slot;
    auto reportTrack = [&] {
        const auto loader = slotAt(slot).loader.load();
        client->handleTrackChange(loader);
        if (loader) {
            const bool dsd = loader->outputEncoding() != 0;
            client->setPlayingFormat(loader->outputRate(), loader->sourceRate(), dsd ? 1 : slotAt(slot).bitsPerSample, dsd, 3, 2);
        }
    };
    // The renderer already moved there by itself, or nothing plays yet: nothing to switch
    // (a switch would start the renderer outside of a start).
    if (slotAdvanced.exchange(false) || transportPhase.load() != 0 || !playing.load()) {
        logMessage("UPnP setPlayingBuffer discarded", 0);
        reportTrack();
        if (completion)
            completion(true);
        return;
    }
    logMessage("UPnP seeking to other buffer", 0);
    // Refused while another switch runs: the player keeps the track the renderer plays.
    if (switching.exchange(true)) {
        if (completion)
            completion(false);
        return;
    }
    reportTrack();
    auto stopSignal = std::make_shared<StopEvent>();
    {
        std::lock_guard lock(m_stopMutex);
        m_switchStop = stopSignal;
    }
    client->setTransportEnabled(1);
    ++m_switchEpoch;
    const std::uint64_t generation = m_generation.load();
    const std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, slot, startByte, completion, stopSignal, generation, stopped] {
        if (auto self = weak.lock())
            self->m_runBufferSwitch(slot, startByte, completion, stopSignal, generation, stopped);
    });
}

void UpnpRendererDevice::m_endBufferSwitch(const std::shared_ptr<StopEvent>& stopped, const std::function<void(bool)>& completion,
                                           bool ok, bool dropRenderer)
{
    // Forgotten on every end: a stale signal would take a later STOPPED report for itself.
    m_takeSwitchStop(stopped);
    const std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMain([weak, completion, ok, dropRenderer] {
        auto self = weak.lock();
        if (!self)
            return;
        self->switching = false;
        if (completion)
            completion(ok);
        if (dropRenderer)
            self->dropSelectedRenderer(false);
    });
}

int UpnpRendererDevice::m_waitForRendererStop(const std::shared_ptr<StopEvent>& stopped, std::uint64_t generation)
{
    for (int attempt = 40; attempt >= 1; --attempt) {
        if (stopped->waitFor(std::chrono::milliseconds(200)))
            return 0;
        // A stop of the playback meanwhile: the renderer is not started again.
        if (m_generation.load() != generation)
            return 2;
        // The renderer is asked from the 11th wait on (the 6th when its events are known
        // to be missing).
        if (attempt >= 31 && !(pollTransportState.load() && attempt <= 35))
            continue;
        const auto askedAt = avTransport->playbackMark();
        const auto [status, state] = avTransport->getTransportInfo();
        // Unanswered behind a playback action of a renderer that answers one at a time: busy
        // with it, not gone; the wait goes on within its bound.
        if (status == kActionUnreachable && avTransport->busySince(askedAt))
            continue;
        if (status == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?) while waiting for it to stop", 3);
            return 1;
        }
        if (status == kActionOk && (state == 0 || state == 6))
            return 0;
    }
    logMessage("UPnP setPlayingBuffer: timeout waiting for stop to complete", 2);
    return 0;
}

bool UpnpRendererDevice::m_stopForSwitch(const std::shared_ptr<StopEvent>& stopped, const std::function<void(bool)>& completion,
                                         std::uint64_t generation, const char* failedLine)
{
    const auto status = avTransport->stop();
    if (status == kActionFailed) {
        logMessage(failedLine, 3);
        m_endBufferSwitch(stopped, completion, false, false);
        return false;
    }
    if (status == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?) when stopping it for a switch", 3);
        m_endBufferSwitch(stopped, completion, false, true);
        return false;
    }
    const int waited = m_waitForRendererStop(stopped, generation);
    if (waited != 0) {
        m_endBufferSwitch(stopped, completion, false, waited == 1);
        return false;
    }
    return true;
}

void UpnpRendererDevice::m_runBufferSwitch(int slot, std::int64_t startByte, const std::function<void(bool)>& completion,
                                           const std::shared_ptr<StopEvent>& stopped, std::uint64_t generation,
                                           bool rendererStopped)
{
    // Announcements of a next address wait: the switch decides it.
    const auto sequence = m_addressTurn();
    // A renderer that said it stopped is not stopped once more, nor waited for.
    if (!rendererStopped &&
        !m_stopForSwitch(stopped, completion, generation, "UPnP error stopping the renderer before it plays the other buffer"))
        return;
    m_takeSwitchStop(stopped);
    transportState = 0;
    m_watchSilence();
    if (m_generation.load() != generation) {
        m_endBufferSwitch(stopped, completion, false, false);
        return;
    }
    std::int64_t id = 0;
    {
        std::lock_guard lock(streamMutex);
        // After a skip the other slot holds the track just left: its addresses go too, so
        // that nothing (the address-change event included) announces it as the next one.
        const bool skip = previousSlot.load() != slot;
        for (auto it = m_chunks.begin(); it != m_chunks.end();)
            it = it->second.slot == slot || skip ? m_chunks.erase(it) : std::next(it);
        if (skip)
            m_nextSlot = -1;
        // Drawn and moved on at once: an announcement running meanwhile gets the next one.
        id = m_nextId();
        logMessage("UPnP Set next Chunk setPlayingBuffer " + upnpDecimal(id) + " for buffer " + upnpDecimal(slot) +
                       " starting at " + upnpDecimal(startByte),
                   0);
        m_chunks[id] = UpnpUriChunk{id, slot, startByte, 0};
    }
    const int set = setTransportUri(id, slot, startByte, false);
    bool announced = false;
    if (set == 0 && previousSlot.load() == slot) {
        // A seek inside the playing track: the other slot still holds the track after it,
        // announced once the renderer reports PLAYING. After a skip the other slot holds the
        // track just left, which must not come back as the next one.
        std::lock_guard lock(streamMutex);
        const int other = slot ^ 1;
        const bool listed =
            std::any_of(m_chunks.begin(), m_chunks.end(), [other](const auto& entry) { return entry.second.slot == other; });
        if (listed && slots[static_cast<std::size_t>(other)].loader) {
            m_nextSlot = other;
            announced = true;
        }
    } else if (set == -1) {
        logMessage("UPnP error getting the UPnP renderer to switch to next track", 3);
        m_endBufferSwitch(stopped, completion, false, false);
        return;
    }
    // Stopped while the address was being given: the renderer is not started again.
    if (m_generation.load() != generation) {
        m_endBufferSwitch(stopped, completion, false, false);
        return;
    }
    playingReported = false;
    const int played = avTransport->play();
    // Renderers keep a next address across a new current one: the one given before the
    // switch would play after this track. Cleared once it plays, so that a renderer slow to
    // answer it is not kept silent meanwhile; the announcements wait for this switch.
    m_endSwitchAfterPlay(stopped, completion, played, slot, generation);
    if (played == kActionOk && set == 0 && !announced && nextUriSupported.load())
        avTransport->setNextAVTransportURI("", "");
}

void UpnpRendererDevice::m_endSwitchAfterPlay(const std::shared_ptr<StopEvent>& stopped, const std::function<void(bool)>& completion,
                                              int playStatus, int slot, std::uint64_t generation)
{
    if (playStatus == kActionFailed) {
        logMessage("UPnP error restarting playback when switching to next track", 3);
        m_endBufferSwitch(stopped, completion, false, false);
        return;
    }
    if (playStatus == kActionUnreachable) {
        m_endBufferSwitch(stopped, completion, false, true);
        return;
    }
    if (const auto loader = slotAt(slot).loader.load())
        outputSampleRate = loader->outputRate();
    startPlayStatePolling(m_weak(), 1);
    const std::uint32_t actions = transportActions.load();
    const std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    switching = false;
    Dispatch::runOnMain([weak, completion, actions, generation] {
        auto self = weak.lock();
        if (!self)
            return;
        // A stop came while the renderer was told to play: the player shows it stopped.
        if (self->m_generation.load() != generation) {
            if (completion)
                completion(false);
            return;
        }
        if (auto client = self->m_client())
            client->setTransportEnabled(upnpPublishedActions(actions));
        if (completion)
            completion(true);
    });
}

// --- track switch of the served stream --------------------------------------------------

void UpnpRendererDevice::setPlayingBuffer(AllocateTrack allocateTrack, Done done)
{
    if (switching.exchange(true)) {
        if (done)
            done(false);
        return;
    }
    auto stopped = std::make_shared<StopEvent>();
    {
        std::lock_guard lock(m_stopMutex);
        m_switchStop = stopped;
    }
    ++m_switchEpoch;
    if (auto client = m_client())
        client->setTransportEnabled(1);
    const std::uint64_t generation = m_generation.load();
    const std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, allocateTrack, done, stopped, generation] {
        if (auto self = weak.lock())
            self->m_runTrackSwitch(allocateTrack, done, stopped, generation);
    });
}

void UpnpRendererDevice::m_runTrackSwitch(const AllocateTrack& allocateTrack, const Done& done,
                                          const std::shared_ptr<StopEvent>& stopped, std::uint64_t generation)
{
    // Taken before the turn: a question that waited for an announcement's answer to go out
    // may still wait behind it at a renderer that answers one action at a time.
    const auto askedAt = avTransport->playbackMark();
    const auto sequence = m_addressTurn();
    // A renderer known to be stopped, or that says so, is not sent Stop; one busy with a
    // playback action says nothing of its state, and is stopped.
    bool stopIt = false;
    if (transportState.load() != 0) {
        const auto [status, state] = avTransport->getTransportInfo();
        if (status == kActionUnreachable && !avTransport->busySince(askedAt)) {
            logMessage("UPnP audio device unreachable (powered off ?), aborting playback", 3);
            m_endBufferSwitch(stopped, done, false, true);
            return;
        }
        stopIt = !(status == kActionOk && (state == 0 || state == 6));
    }
    if (stopIt && !m_stopForSwitch(stopped, done, generation, "UPnP error stopping playback before switching track"))
        return;
    m_takeSwitchStop(stopped);
    transportState = 0;
    m_watchSilence();
    if (m_generation.load() != generation) {
        m_endBufferSwitch(stopped, done, false, false);
        return;
    }
    const auto [slot, id] = allocateTrack();
    const int status = m_playServedStream(id);
    if (status < 0) {
        m_endBufferSwitch(stopped, done, false, false);
        return;
    }
    m_endSwitchAfterPlay(stopped, done, status, slot, generation);
}

}  // namespace Corvelane::Renderers
