// SPDX-License-Identifier: GPL-3.0-or-later
// A network player's playback: its track ids and stop events, the addresses and metadata of
// the files it is sent, the transport address set, and the start of playback up to the
// firewall watchdog.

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

std::string playbackTitleOf(const std::string& location)
{
    std::string name = location;
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::int64_t UpnpRendererDevice::m_nextId()
{
    std::int64_t current = nextUriId.load();
    for (;;) {
        const std::int64_t next = current + 1 >= kUpnpUriIdWrap ? 0 : current + 1;
        if (nextUriId.compare_exchange_weak(current, next))
            return current;
    }
}

std::shared_ptr<StopEvent> UpnpRendererDevice::m_currentStop() const
{
    std::lock_guard lock(m_stopMutex);
    return m_stop;
}

std::shared_ptr<StopEvent> UpnpRendererDevice::m_newStop()
{
    auto event = std::make_shared<StopEvent>();
    std::shared_ptr<StopEvent> old;
    {
        std::lock_guard lock(m_stopMutex);
        old = std::exchange(m_stop, event);
    }
    if (old)
        old->set();
    return event;
}

std::vector<UpnpUriChunk> UpnpRendererDevice::chunksCopy() const
{
    std::lock_guard lock(streamMutex);
    std::vector<UpnpUriChunk> out;
    for (const auto& [id, chunk] : m_chunks)
        out.push_back(chunk);
    return out;
}

// --- addresses and metadata -------------------------------------------------------------

std::string UpnpRendererDevice::chunkFileName(std::int64_t id, Audio::SlotLoader& loader) const
{
    const bool dsd = loader.outputEncoding() == 7 || loader.outputFormat().isNativeDsd();
    const bool raw = (loader.outputFormat().flags & Audio::StreamFormat::rawPcm) != 0 && !rawPcmMime.empty() && !gaplessMode;
    std::string extension;
    if (dsd)
        extension = ".dff";
    else if (raw)
        extension = ".pcm";
    else
        extension = std::string(mqaPassthrough && loader.isMqa() ? ".mqa" : "") +
                    (containerKind == ContainerKind::wave ? ".wav" : containerKind == ContainerKind::aiff ? ".aif" : ".pcm");
    const std::string prefix = std::string(gaplessMode ? "gaplessAudio_" : "audio_") + (loader.lengthUnknown() ? "r_" : "f_");
    return servedFileName(prefix, id, extension);
}

std::string UpnpRendererDevice::chunkUrl(std::int64_t id, Audio::SlotLoader& loader) const
{
    return baseAddress() + "/" + chunkFileName(id, loader);
}

std::string UpnpRendererDevice::didlFor(std::int64_t id, int slot, std::int64_t startByte, std::string* url, std::int64_t* result)
{
    Audio::TrackSlot& s = slotAt(slot);
    const auto loader = s.loader.load();
    if (!loader)
        return {};
    Audio::StreamFormat& format = loader->outputFormat();
    const bool dsd = loader->outputEncoding() == 7 || format.isNativeDsd();
    const bool raw = (format.flags & Audio::StreamFormat::rawPcm) != 0 && !rawPcmMime.empty() && !gaplessMode;
    const std::uint32_t outRate = loader->outputRate();
    const std::uint32_t srcRate = loader->sourceRate();
    if (outRate == 0 || srcRate == 0) {
        logMessage("UPnP error: no sample rate for " + upnpLogSafe(loader->location(), 512), 3);
        return {};
    }
    *url = chunkUrl(id, *loader);
    DidlTrack track;
    track.title = gaplessMode ? std::string("Corvelane gapless playback") : playbackTitleOf(loader->location());
    DidlResource res;
    res.url = *url;
    const std::int64_t limit = dsd ? kUpnpDsdLimit : kUpnpPcmLimit;
    const std::uint32_t block = format.blockAlign ? format.blockAlign : 1;
    const std::int64_t maxBytes = limit - limit % block;
    std::int64_t content = 0;
    *result = 0;
    if (gaplessMode) {
        content = maxBytes;
    } else if (loader->lengthUnknown()) {
        content = maxBytes;
        *result = content;
    } else {
        const std::int64_t bytes = m_exactDataBytes(s, startByte);
        if (static_cast<std::uint64_t>(bytes) <= static_cast<std::uint64_t>(limit)) {
            content = bytes;
        } else {
            content = maxBytes;
            *result = content;
        }
    }
    const std::uint32_t packing = format.framesPerBlock ? format.framesPerBlock : 1;
    if (!raw) {
        res.durationSeconds = static_cast<std::int32_t>(content / block * packing / outRate);
        res.sizeBytes = content + static_cast<std::int64_t>(m_chunkHeaderBytes(s));
    }
    std::string mime;
    if (dsd)
        mime = dsdMime;
    else if (raw)
        mime = rawPcmMime + upnpDecimal(format.validBits);
    else
        mime = formatMime + (containerKind == ContainerKind::rawPcm ? upnpDecimal(format.validBits) : std::string());
    const bool lpcm = !dsd && (raw || containerKind == ContainerKind::rawPcm);
    res.protocolInfo = didlProtocolInfo(mime, dlnaProtocolInfo, lpcm, raw, format.channels, outRate);
    res.sampleFrequency = outRate;
    res.bitsPerSample = dsd ? 1 : format.validBits;
    res.channels = format.channels;
    return buildDidlLite(upnpDecimal(id), track, res);
}

std::int64_t UpnpRendererDevice::sendTransportUri(std::int64_t id, int slot, std::int64_t startByte, bool asNext,
                                                  std::string* refusal)
{
    if (!slotAt(slot).loader) {
        logMessage("UPnP error: setAVTransportURI for missing file", 3);
        return -1;
    }
    std::string url;
    std::int64_t result = 0;
    const std::string didl = didlFor(id, slot, startByte, &url, &result);
    if (didl.empty())
        return -1;
    if (asNext) {
        const std::uint64_t generation = m_generation.load();
        const auto status = avTransport->setNextAVTransportURI(url, didl);
        if (status == kActionOk) {
            logMessage("UPnP Success setting NextAVTransportURI to " + url, 0);
            return result;
        }
        if (status == kActionUnreachable && generation != m_generation.load()) {
            logMessage("UPnP the next address of a playback stopped since was never answered", 2);
            return -3;
        }
        if (status == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?), aborting playback", 3);
            dropSelectedRenderer(false);
            return -1;
        }
        return status == kActionNotImplemented ? -2 : -1;
    }
    const auto status = avTransport->setAVTransportURI(url, didl, refusal);
    if (status == kActionOk) {
        logMessage("UPnP Success setting AVTransportURI to " + url, 0);
        return result;
    }
    if (status == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?) while setting the track address", 3);
        dropSelectedRenderer(false);
    }
    return -1;
}

int UpnpRendererDevice::setTransportUri(std::int64_t id, int slot, std::int64_t startByte, bool asNext,
                                        std::string* refusal)
{
    const std::int64_t r = sendTransportUri(id, slot, startByte, asNext, refusal);
    if (r == -2 && asNext) {
        nextUriSupported = false;
        return -2;
    }
    if (r == -3)
        return -3;
    if (r < 0)
        return -1;
    if (!asNext)
        currentUriId = id;
    {
        // The counter moves past the identifier just used (callers that drew it already
        // moved it).
        std::int64_t expected = id;
        nextUriId.compare_exchange_strong(expected, (id + 1) % kUpnpUriIdWrap);
    }
    if (r == 0)
        return 0;
    std::lock_guard lock(streamMutex);
    auto it = m_chunks.find(id);
    if (it != m_chunks.end())
        it->second.chunkBytes = r;
    const std::int64_t end = startByte + r;
    for (const auto& [other, chunk] : m_chunks)
        if (other > id && chunk.startByte == end && chunk.slot == slot) {
            if (!asNext)
                pendingChunkId = other;
            return 1;
        }
    const std::int64_t g = m_nextId();
    logMessage("UPnP Set next Chunk " + upnpDecimal(g) + " for buffer " + upnpDecimal(slot) + " starting at " + upnpDecimal(end), 0);
    m_chunks.emplace(g, UpnpUriChunk{g, slot, end, 0});
    if (!asNext)
        pendingChunkId = g;
    return 1;
}

// --- start sequence ---------------------------------------------------------------------

void UpnpRendererDevice::acquireDevice(const std::function<void(int)>& done)
{
    if (!m_selectedEntry()) {
        if (done)
            done(2);
        return;
    }
    playingSlot = -1;
    previousSlot = -1;
    nextSlot = -1;
    m_nextSlot = -1;
    currentUriId = -1;
    // The end the last playback took is over with it: an address of this one drawn with the
    // same identifier (the counter runs on and wraps) has its own end to find.
    m_endTaken = -1;
    m_takenOver = false;
    m_unreachableShown = false;
    slotAdvanced = false;
    pendingChunkId = -1;
    {
        std::lock_guard lock(streamMutex);
        m_chunks.clear();
        m_chunkReadsClosed = false;
    }
    resetStreamState(0);
    transportPhase = 4;
    trackChanging = false;
    const std::uint64_t generation = ++m_generation;
    // The playback a stop ended is over for this start, whatever that stop still tells the
    // renderer: its release (awaited below) no longer holds back what this playback reports.
    if (releasePending.exchange(false))
        playing = false;
    m_newStop();
    std::shared_ptr<StopEvent> stopAhead;
    {
        std::lock_guard lock(m_stopMutex);
        stopAhead = m_stopSequence;
    }
    if (auto client = m_client())
        client->setTransportEnabled(1);
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, done, generation, stopAhead] {
        if (auto self = weak.lock())
            self->m_startSequence(done, generation, stopAhead);
    });
}

void UpnpRendererDevice::m_startSequence(const std::function<void(int)>& done, std::uint64_t generation,
                                         const std::shared_ptr<StopEvent>& stopAhead)
{
    // The stop before may still be stopping the renderer and clearing its addresses: all of
    // it lands before this start's events are subscribed to and its address is given.
    if (stopAhead && !stopAhead->waitFor(kStopSequenceWait))
        logMessage("UPnP the stop before this start was not over in time: the start goes on", 2);
    if (generation != m_generation.load())
        return;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    auto finish = [weak, done](int code, bool reload, int stopReason) {
        Dispatch::runOnMain([weak, done, code, reload, stopReason] {
            auto self = weak.lock();
            if (!self)
                return;
            auto client = self->m_client();
            if (client && stopReason)
                client->stop(stopReason);
            if (reload)
                self->restartPlayback();
            if (done)
                done(code);
        });
    };
    avTransport->onChange = [weak](UpnpAvTransportChange kind, const std::string& value) {
        if (auto self = weak.lock())
            self->m_onAvTransportChange(kind, value);
    };
    avTransport->subscribe();
    nextUriSupported = false;
    const auto [mediaResult, media] = avTransport->getMediaInfo();
    if (mediaResult == kActionOk) {
        std::string next = media.nextUri;
        for (char& c : next)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        nextUriSupported = next != "not_implemented";
    } else if (mediaResult == kActionUnreachable && avTransport->stillAnswers()) {
        // Late while the renderer answers all else: the media info only tells whether it takes
        // a next address, and a next address it refuses turns that off on its own.
        logMessage("UPnP GetMediaInfo not answered in time => next addresses tried", 2);
        nextUriSupported = true;
    } else {
        if (mediaResult == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?) asking for its media info", 3);
            dropSelectedRenderer(false);
        }
        finish(0, false, 1);
        return;
    }
    auto call = callUpnpAction(*m_stack, avTransport->control(), kAvTransportType, "SetPlayMode",
                               {{"InstanceID", upnpDecimal(avTransport->instanceId)}, {"NewPlayMode", "NORMAL"}}, "", false);
    // Late while the renderer answers all else, it plays in the mode it has.
    if (call.result == kActionUnreachable && !avTransport->stillAnswers()) {
        logMessage("UPnP audio device unreachable (powered off ?) setting the play mode", 3);
        dropSelectedRenderer(false);
        finish(0, false, 1);
        return;
    }
    // Many renderers play in their one mode and answer "not implemented" (501): that is no
    // fault of theirs, and worth a debug line only.
    if (call.result != kActionOk && !avTransport->control().empty())
        logMessage("UPnP Error " + upnpDecimal(call.code) + " setting play mode to normal", call.code == 501 ? 0 : 3);
    const auto actionsAskedAt = avTransport->playbackMark();
    const auto [actionsResult, actions] = avTransport->getCurrentTransportActions();
    if (actionsResult == kActionOk) {
        transportActions = applyTransportActions(actions, false);
    } else if (actionsResult == kActionFailed || avTransport->busySince(actionsAskedAt) || avTransport->stillAnswers()) {
        // Refused, late behind a playback action of a renderer that answers one at a time (busy,
        // not gone), or late while the renderer answers all else: nothing waits for this list.
        logMessage("UPnP GetCurrentTransportActions error => setting default actions", 2);
        transportActions = 63;
    } else {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback starting sequence", 3);
        dropSelectedRenderer(false);
        finish(0, false, 1);
        return;
    }
    const auto infoAskedAt = avTransport->playbackMark();
    const auto [infoResult, state] = avTransport->getTransportInfo();
    // Unanswered behind a playback action of a renderer that answers one at a time: busy, not
    // gone, and started as one whose state is not known.
    if (infoResult == kActionUnreachable && !avTransport->busySince(infoAskedAt)) {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback starting sequence", 3);
        dropSelectedRenderer(false);
        finish(0, false, 1);
        return;
    }
    if (generation != m_generation.load())
        return;
    if ((infoResult == kActionOk && (state == 0 || state == 6)) || (transportActions.load() & 0x2)) {
        finish(0, true, 0);
        return;
    }
    // Busy with something else: stop it and look again in 4 s.
    transportPhase = 1;
    UpnpAvTransport::stopAsync(avTransport, nullptr);
    Dispatch::runOnMainAfter(std::chrono::seconds(4), [weak, generation, finish] {
        auto self = weak.lock();
        if (!self || self->m_generation.load() != generation || self->transportPhase.load() != 1)
            return;
        self->transportPhase = 4;
        finish(0, true, 0);
    });
    finish(0, false, 0);
}

void UpnpRendererDevice::restartPlayback()
{
    auto client = m_client();
    if (!client)
        return;
    transportPhase = 4;
    // The slots are decoded straight into what the renderer is sent: without this the
    // loaders keep the engine's own wide samples and the served header would not describe
    // the bytes that follow it.
    integerMode = true;
    const std::uint16_t bits = maxPcmBitDepth;
    const std::uint32_t rate = outputFormat.sampleRate;
    const std::uint32_t mask = outputFormat.channelMask;
    auto format = Audio::StreamFormat::makePcm(rate, 2, bits, bits, false, containerKind == ContainerKind::wave ? 4u : 5u);
    format.blockAlign = static_cast<std::uint16_t>(bits / 4);
    format.avgBytesPerSecond = format.blockAlign * rate;
    format.channelMask = mask;
    outputFormat = format;
    outputBits = bits;
    client->reloadCurrentTrack();
}

int UpnpRendererDevice::startPlayback()
{
    if (!m_client())
        return 1;
    if (playing.load())
        return 7;
    if (!m_selectedEntry())
        return 2;
    const int p = playingSlot.load();
    if (p != 0 && p != 1)
        return 1;
    const std::uint64_t generation = m_generation.load();
    playing = true;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    if (gaplessMode) {
        if (startStreaming()) {
            playing = false;
            return 1;
        }
    } else {
        const std::int64_t id = nextUriId.load();
        {
            std::lock_guard lock(streamMutex);
            m_chunks[id] = UpnpUriChunk{id, p, 0, 0};
            m_chunkReadsClosed = false;
        }
        // Running as the engine's client sees it (its play state, pause and stop go by this)
        // from here to the stop.
        started = true;
        Dispatch::runAsync([weak, generation] {
            auto self = weak.lock();
            if (self)
                self->m_startServed(generation);
        });
        return 0;
    }
    // The stream just claimed is in the playing slot's format: what follows is chained to it
    // by that format from now on.
    if (const auto loader = slotAt(p).loader.load()) {
        outputSampleRate = loader->outputRate();
        outputBits = slotAt(p).bitsPerSample;
    }
    started = true;
    transportPhase = 0;
    return 0;
}

int UpnpRendererDevice::m_startServed(std::uint64_t generation)
{
    const int p = playingSlot.load() & 1;
    const std::int64_t id = nextUriId.load();
    // The start that failed leaves Play usable: the controls the start turned off come back
    // once the stop has turned them off too, a stopped player's (no seek: nothing plays).
    // Named before a renderer that proves unreachable is dropped from the list.
    const auto addressed = m_selectedEntry();
    const std::string name = addressed ? addressed->name : std::string();
    // `words`, when given, say why in the window and to the remote.
    auto fail = [this](const char* line, const std::string& words = {}) {
        if (line)
            logMessage(line, 3);
        transportPhase = 0;
        playing = false;
        started = false;
        const int actions = kUpnpStoppedActions;
        if (words.empty()) {
            m_postToClient([actions](Audio::OutputClient& c) {
                c.stop(1);
                c.setTransportEnabled(actions);
            });
            return 1;
        }
        m_postToClient([words, actions](Audio::OutputClient& c) {
            c.showFatalPlaybackError(words);
            c.setTransportEnabled(actions);
        });
        return 1;
    };
    // A renderer that left a request unanswered to its deadline was dropped: said as not
    // answering, where the start ended in silence once the wait for it was withdrawn.
    const auto notAnswering = [&name] {
        return Util::fillPlaceholders(Util::localizedString("UpnpDeviceNotAnswering"), {name});
    };
    std::string refusal;
    if (setTransportUri(id, p, 0, false, &refusal) < 0) {
        // Said in words: the renderer's own reason is all the user has to go on.
        if (!refusal.empty())
            return fail("UPnP the renderer refused the track's address",
                        Util::fillPlaceholders(Util::localizedString("UpnpDeviceRefusedTrack"), {name, refusal}));
        return fail(nullptr, addressed && !m_selectedEntry() ? notAnswering() : std::string());
    }
    if (const auto loader = slotAt(p).loader.load())
        outputSampleRate = loader->outputRate();
    playingReported = false;
    // Set before Play: the PLAYING report may come before this thread runs on.
    m_nextSlot = slotAt(p ^ 1).loader ? (p ^ 1) : m_nextSlot.load();
    transportPhase = 0;
    std::string playRefusal;
    // Until the renderer answers its Play it is not known to play, whatever it reported or
    // fetched meanwhile: one slow with that answer is shown waiting, as one slow with its
    // position is, and one that stopped answering there is never shown playing.
    const auto playAnswered = m_watchRequest(generation);
    const auto status = avTransport->play(&playRefusal);
    if (status == kActionUnreachable) {
        dropSelectedRenderer(false);
        m_requestAnswered(playAnswered);
        return fail("UPnP audio device unreachable (powered off ?), aborting playback starting sequence", notAnswering());
    }
    m_requestAnswered(playAnswered);
    // Refused twice: said with the renderer's own reason.
    if (status != kActionOk && !playRefusal.empty())
        return fail("UPnP the renderer refused to play the track",
                    Util::fillPlaceholders(Util::localizedString("UpnpDeviceRefusedTrack"), {name, playRefusal}));
    if (status != kActionOk)
        return fail(nullptr);
    if (generation != m_generation.load())
        return 1;
    // The renderer was told to play: the monitor follows it from now on, as after every new
    // address, whether or not a PLAYING report ever comes. A renderer without events that
    // finishes a short track before it is first asked would otherwise never be followed.
    std::int32_t notYet = 0;
    transportState.compare_exchange_strong(notYet, 1);
    pollTransportState = false;
    endPolling = false;
    const int published = upnpPublishedActions(transportActions.load());
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMain([weak, published, generation] {
        auto self = weak.lock();
        if (!self || self->m_generation.load() != generation)
            return;
        if (auto client = self->m_client()) {
            client->onPlaybackStarted(true);
            client->setTransportEnabled(published);
            client->setEngineRunning(true);
        }
    });
    m_armFirewallWatchdog(generation);
    m_startPositionMonitor(m_currentStop(), generation);
    startPlayStatePolling(weak, 1);
    return 0;
}

void UpnpRendererDevice::m_armFirewallWatchdog(std::uint64_t generation)
{
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    auto signal = firstRequestSignal;
    Dispatch::runAsync([weak, signal, generation] {
        // Within the 5 s a listener waits before taking silence for a fault.
        const bool fetched = signal->wait(4000);
        if (fetched)
            signal->signal();  // leave it for others that look
        auto self = weak.lock();
        // A stop or restart since: the watch belonged to playback that is over.
        if (!self || fetched || self->m_generation.load() != generation || !self->playing.load())
            return;
        logMessage("UPnP the renderer fetched no audio within 4 s: is a firewall blocking it?", 3);
        // Playback cannot go on: it stops, and the user is told why in words. Play stays
        // usable, for the user who opens the firewall; a seek is not offered, as nothing plays.
        self->m_postToClient([](Audio::OutputClient& c) {
            c.showFatalPlaybackError(Util::localizedString("AudioNetworkFirewallBlockingIssue"));
            c.setTransportEnabled(kUpnpStoppedActions);
        });
    });
}

}  // namespace Corvelane::Renderers
