// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace {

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

}  // namespace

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
    const auto loader = s.loader;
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
        const auto status = avTransport->setNextAVTransportURI(url, didl);
        if (status == kActionOk) {
            logMessage("UPnP Success setting NextAVTransportURI to " + url, 0);
            return result;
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
    slotAdvanced = false;
    pendingChunkId = -1;
    {
        std::lock_guard lock(streamMutex);
        m_chunks.clear();
    }
    resetStreamState(0);
    transportPhase = 4;
    trackChanging = false;
    const std::uint64_t generation = ++m_generation;
    m_newStop();
    if (auto client = m_client())
        client->setTransportEnabled(1);
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, done, generation] {
        if (auto self = weak.lock())
            self->m_startSequence(done, generation);
    });
}

void UpnpRendererDevice::m_startSequence(const std::function<void(int)>& done, std::uint64_t generation)
{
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
    if (mediaResult != kActionOk) {
        if (mediaResult == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?) asking for its media info", 3);
            dropSelectedRenderer(false);
        }
        finish(0, false, 1);
        return;
    }
    std::string next = media.nextUri;
    for (char& c : next)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    nextUriSupported = next != "not_implemented";
    auto call = callUpnpAction(*m_stack, avTransport->controlUrl, kAvTransportType, "SetPlayMode",
                               {{"InstanceID", upnpDecimal(avTransport->instanceId)}, {"NewPlayMode", "NORMAL"}}, "", false);
    if (call.result == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?) setting the play mode", 3);
        dropSelectedRenderer(false);
        finish(0, false, 1);
        return;
    }
    // Many renderers play in their one mode and answer "not implemented" (501): that is no
    // fault of theirs, and worth a debug line only.
    if (call.result != kActionOk && !avTransport->controlUrl.empty())
        logMessage("UPnP Error " + upnpDecimal(call.code) + " setting play mode to normal", call.code == 501 ? 0 : 3);
    const auto [actionsResult, actions] = avTransport->getCurrentTransportActions();
    if (actionsResult == kActionOk) {
        transportActions = applyTransportActions(actions, false);
    } else if (actionsResult == kActionFailed) {
        logMessage("UPnP GetCurrentTransportActions error => setting default actions", 2);
        transportActions = 63;
    } else {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback starting sequence", 3);
        dropSelectedRenderer(false);
        finish(0, false, 1);
        return;
    }
    const auto [infoResult, state] = avTransport->getTransportInfo();
    if (infoResult == kActionUnreachable) {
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
    if (const auto& s = slotAt(p); s.loader) {
        outputSampleRate = s.loader->outputRate();
        outputBits = s.bitsPerSample;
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
    // once the stop has turned them off too.
    auto fail = [this](const char* line, const std::string& refusal = {}) {
        if (line)
            logMessage(line, 3);
        transportPhase = 0;
        playing = false;
        started = false;
        const int actions = upnpPublishedActions(transportActions.load() ? transportActions.load() : 63);
        if (refusal.empty()) {
            m_postToClient([actions](Audio::OutputClient& c) {
                c.stop(1);
                c.setTransportEnabled(actions);
            });
            return 1;
        }
        const auto entry = m_selectedEntry();
        const std::string text = Util::fillPlaceholders(Util::localizedString("UpnpDeviceRefusedTrack"),
                                                        {entry ? entry->name : std::string(), refusal});
        // Said in words: the renderer's own reason is all the user has to go on.
        m_postToClient([text, actions](Audio::OutputClient& c) {
            c.showFatalPlaybackError(text);
            c.setTransportEnabled(actions);
        });
        return 1;
    };
    std::string refusal;
    if (setTransportUri(id, p, 0, false, &refusal) < 0)
        return fail(refusal.empty() ? nullptr : "UPnP the renderer refused the track's address", refusal);
    if (const auto loader = slotAt(p).loader)
        outputSampleRate = loader->outputRate();
    playingReported = false;
    // Set before Play: the PLAYING report may come before this thread runs on.
    m_nextSlot = slotAt(p ^ 1).loader ? (p ^ 1) : m_nextSlot.load();
    transportPhase = 0;
    const auto status = avTransport->play();
    if (status == kActionUnreachable) {
        dropSelectedRenderer(false);
        return fail("UPnP audio device unreachable (powered off ?), aborting playback starting sequence");
    }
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
        // usable, for the user who opens the firewall.
        const int actions = upnpPublishedActions(self->transportActions.load() ? self->transportActions.load() : 63);
        self->m_postToClient([actions](Audio::OutputClient& c) {
            c.showFatalPlaybackError(Util::localizedString("AudioNetworkFirewallBlockingIssue"));
            c.setTransportEnabled(actions);
        });
    });
}

// --- position and events ------------------------------------------------------------------

void UpnpRendererDevice::m_startPositionMonitor(std::shared_ptr<StopEvent> stop, std::uint64_t generation)
{
    if (!stop)
        return;
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, stop, generation] {
        std::chrono::milliseconds wait(1000);
        for (;;) {
            // A stop wakes a paused monitor at once; a pause holds it in timed waits.
            if (stop->waitFor(wait))
                return;
            auto self = weak.lock();
            if (!self || self->m_generation.load() != generation)
                return;
            wait = std::chrono::milliseconds(1000);
            if (self->pauseNotified.load() || self->transportState.load() == 0)
                continue;
            const auto answered = self->m_watchRequest(generation);
            const auto [status, position] = self->avTransport->getPositionInfo();
            self->m_requestAnswered(answered);
            if (status == kActionUnreachable) {
                logMessage("UPnP audio device unreachable (powered off ?) while following its position", 3);
                self->dropSelectedRenderer(false);
                return;
            }
            if (status != kActionOk)
                continue;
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
            if (name.rfind("audio_", 0) != 0)
                continue;
            const std::int64_t id = upnpReadInteger(name.substr(std::min<std::size_t>(8, name.size())));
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
            if (self->trackChanging.load() && position.relTimeMs > 10000)
                continue;
            self->trackChanging = false;
            Audio::TrackSlot& s = self->slotAt(slot);
            const std::int64_t block = s.blockAlign ? s.blockAlign : 1;
            const std::int64_t startFrames = start / block * (s.framesPerBlock ? s.framesPerBlock : 1);
            const std::int64_t played = startFrames + position.relTimeMs * static_cast<std::int64_t>(s.sampleRate) / 1000 - s.firstFrame;
            s.framesPlayed = std::max<std::int64_t>(0, played);
            const std::int64_t frame = s.firstFrame + std::max<std::int64_t>(0, played);
            // The last second of the address: the renderer is asked whether it stopped, as
            // one that sends no events never says so.
            const std::int64_t rate = s.sampleRate;
            const std::int64_t end = chunkBytes > 0 ? (start + chunkBytes) / block * (s.framesPerBlock ? s.framesPerBlock : 1)
                                                    : s.firstFrame + s.framesExpected.load();
            bool advance = false;
            if (startFrames + position.relTimeMs * rate / 1000 >= end - rate) {
                logMessage("UPnP polling at end of playing", 0);
                self->endPolling = true;
                const auto [infoStatus, state] = self->avTransport->getTransportInfo();
                if (infoStatus == kActionUnreachable) {
                    logMessage("UPnP audio device unreachable (powered off ?) at the end of the playing track", 3);
                    self->dropSelectedRenderer(false);
                    return;
                }
                if (infoStatus == kActionOk && (state == 0 || state == 6)) {
                    self->endPolling = false;
                    advance = true;
                }
            } else if (self->endPolling.load() && position.relTimeMs == 0) {
                advance = true;
            }
            // Once: a STOPPED event handled meanwhile has set the state to 0 already.
            if (advance && self->transportState.exchange(0) != 0) {
                self->m_advanceTrack(slot, 0, generation);
                continue;
            }
            self->m_postToClient([frame](Audio::OutputClient& c) { c.refreshPlayingInfo(frame); });
            wait = std::chrono::milliseconds(1000 - position.relTimeMs % 1000);
        }
    });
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

void UpnpRendererDevice::m_requestAnswered(const std::shared_ptr<std::atomic<bool>>& answered)
{
    answered->store(true);
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runOnMain([weak] {
        auto self = weak.lock();
        if (!self || !self->m_unansweredShown.exchange(false))
            return;
        if (auto client = self->m_client())
            client->onDeviceWaitingChanged();
    });
}

void UpnpRendererDevice::pollPosition()
{
    m_startPositionMonitor(m_currentStop(), m_generation.load());
}

void UpnpRendererDevice::m_onAvTransportChange(UpnpAvTransportChange kind, const std::string& value)
{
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
        Dispatch::runOnMain([weak, state, p, played] {
            if (auto self = weak.lock())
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
        return;
    }
    const std::int64_t id = upnpReadInteger(name.substr(8));
    if (id == currentUriId.load())
        return;
    currentUriId = id;
    const int old = playingSlot.load();
    int slot = 0;
    {
        std::lock_guard lock(streamMutex);
        auto it = m_chunks.find(id);
        if (it == m_chunks.end())
            return;
        slot = it->second.slot;
    }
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
        const std::uint64_t generation = m_generation.load();
        transportState = 0;
        std::weak_ptr<UpnpRendererDevice> weak = m_weak();
        // The advance talks to the renderer: a worker does it.
        Dispatch::runAsync([weak, slot, played, generation] {
            if (auto self = weak.lock())
                self->m_advanceTrack(slot, played, generation);
        });
    }
}

void UpnpRendererDevice::m_onRendererPlaying(int slot)
{
    transportState = 1;
    playingReported = true;
    trackChanging = false;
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
        if (self->setTransportUri(first->id, next, first->startByte, true) == -1) {
            logMessage("UPnP Error setting next track URI when preloading next track: disabling gapless", 2);
            self->nextUriSupported = false;
        }
    });
    (void)slot;
}

void UpnpRendererDevice::m_onBufferPlayed(int oldSlot, int newSlot, std::int64_t id)
{
    const auto loader = slotAt(newSlot).loader;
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
    const auto loader = slotAt(slot).loader;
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
    const auto loaderA = slotAt(a).loader;
    if (!gapless || !nextUriSupported.load() || !loaderA || loaderA == slotAt(a ^ 1).loader || a == playingSlot.load())
        return;
    if (transportPhase.load() != 0) {
        // The start is still running: the PLAYING report announces it.
        m_nextSlot = a;
        return;
    }
    logMessage("UPnP send setNextAVTransportURI for track " + upnpLogSafe(playbackTitleOf(loaderA->location()), 256), 0);
    const std::int64_t id = nextUriId.load();
    const int p = playingSlot.load();
    {
        std::lock_guard lock(streamMutex);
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
    if (setTransportUri(id, slot, 0, true) == -1) {
        logMessage("UPnP Error setting next track URI when preloading next track: disabling gapless", 2);
        nextUriSupported = false;
    }
}

void UpnpRendererDevice::m_advanceTrack(int b, std::int64_t played, std::uint64_t generation)
{
    if (generation != m_generation.load())
        return;
    if (transportPhase.load() != 0)
        return;
    // A real end ends the pause too; a report found stale below leaves the pause as it was
    // (the renderer's own, whose resume the player must still hear, or the player's own).
    if (!playing.load()) {
        pauseNotified = false;
        m_releaseDevice();
        return;
    }
    // A report the renderer's answer (or the change under way) contradicts leaves it playing:
    // the state the report cleared comes back, or the real end of this track, reported while
    // the state is 0, would go unnoticed and playback would hang there.
    auto playsOn = [this](int rendererState) {
        std::int32_t cleared = 0;
        transportState.compare_exchange_strong(cleared, rendererState == 3 ? 2 : 1);
    };
    if (trackChanging.load()) {
        playsOn(1);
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
            const std::int64_t block = s.blockAlign ? s.blockAlign : 1;
            end = it->second.chunkBytes ? (it->second.startByte + it->second.chunkBytes) / block * s.framesPerBlock
                                        : s.firstFrame + s.framesExpected.load();
        }
    }
    if (played != 0 && end - 10 * static_cast<std::int64_t>(slotAt(b).sampleRate) >= played) {
        logMessage("UPnP the renderer stopped " + upnpDecimal(end - played) + " frames before the end: stopped by its user", 0);
        stopAll();
        return;
    }
    if (played == 0) {
        const auto [status, state] = avTransport->getTransportInfo();
        if (status == kActionUnreachable) {
            logMessage("UPnP audio device unreachable (powered off ?) after it stopped", 3);
            pauseNotified = false;
            dropSelectedRenderer(false);
            return;
        }
        if (status == kActionOk && state != 0 && state != 6) {
            logMessage("UPnP Discard unwanted STOPPED event received just after changing track", 0);
            playsOn(state);
            return;
        }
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
    if (const auto loader = slotAt(e).loader)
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
    const auto status = avTransport->play();
    if (status == kActionUnreachable) {
        logMessage("UPnP audio device unreachable (powered off ?), aborting playback", 3);
        dropSelectedRenderer(false);
    } else if (status != kActionOk) {
        logMessage("UPnP Error starting the next track", 3);
        stopAll();
    }
}

// --- stop, pause, seek, slots -------------------------------------------------------------

bool UpnpRendererDevice::stop()
{
    // Stopped for the engine's client at once; the renderer's own stop and release follow.
    started = false;
    playingReported = true;
    pausedReported = true;
    transportPhase = 0;
    ++m_generation;
    if (auto event = m_currentStop())
        event->set();
    {
        std::lock_guard lock(m_stopMutex);
        if (m_switchStop)
            m_switchStop->set();
    }
    stopServing();
    auto client = m_client();
    if (client)
        client->setTransportEnabled(0);
    if (!m_selectedEntry()) {
        playing = false;
        // The renderer is gone: no release will come to enable the controls again, and Play
        // must reach the device chosen next.
        if (client)
            client->setTransportEnabled(63);
        return false;
    }
    releasePending = true;
    if (playing.load()) {
        const std::uint64_t generation = m_generation.load();
        std::weak_ptr<UpnpRendererDevice> weak = m_weak();
        UpnpAvTransport::stopAsync(avTransport, [weak, generation](UpnpActionStatus status) {
            auto self = weak.lock();
            if (!self)
                return;
            if (status == kActionUnreachable)
                self->dropSelectedRenderer(true);
            self->m_onStopDone(generation);
        });
    } else {
        m_releaseDevice();
    }
    return true;
}

void UpnpRendererDevice::m_onStopDone(std::uint64_t /*generation*/)
{
    // The renderer confirms the stop within 4 s, or it is released anyway.
    for (int i = 0; i < 20; ++i) {
        const auto [status, state] = avTransport->getTransportInfo();
        if (status != kActionOk || state == 0 || state == 6)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    playing = false;
    m_releaseDevice();
}

void UpnpRendererDevice::m_releaseDevice()
{
    bool expected = true;
    if (!releasePending.compare_exchange_strong(expected, false))
        return;
    transportPhase = 0;
    UpnpAvTransport::unsubscribeAsync(avTransport, nullptr);
    if (nextUriSupported.load())
        avTransport->setNextAVTransportURI("", "");
    avTransport->setAVTransportURI("", "");
    m_postToClient([](Audio::OutputClient& c) { c.setEngineRunning(false); });
}

bool UpnpRendererDevice::setPaused(bool pause)
{
    if (!m_client() || !m_selectedEntry())
        return false;
    pauseNotified = pause;
    if (auto event = m_currentStop())
        event->nudge();
    std::weak_ptr<UpnpRendererDevice> weak = m_weak();
    Dispatch::runAsync([weak, pause] {
        auto self = weak.lock();
        if (!self)
            return;
        if (pause && self->transportState.load() == 2)
            return;
        if (!pause && self->transportState.load() == 1)
            return;
        (pause ? self->pausedReported : self->playingReported) = false;
        const auto status = pause ? self->avTransport->pause() : self->avTransport->play();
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
    const std::int64_t block = s.blockAlign ? s.blockAlign : 1;
    const std::int64_t byte = frame * block / (s.framesPerBlock ? s.framesPerBlock : 1);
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
    const auto loader = slotAt(slot).loader;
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
