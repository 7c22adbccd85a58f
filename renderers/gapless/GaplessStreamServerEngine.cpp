// SPDX-License-Identifier: GPL-3.0-or-later
// The gapless stream server's engine side: the slots loaded and their lengths followed, the
// next chunk preloaded, the stream started, seeks and the play time reported.

#include "renderers/gapless/GaplessStreamServer.h"
#include "renderers/gapless/GaplessStreamServerParts.h"

#include "audio/output/OutputClient.h"
#include "audio/output/SlotLoader.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Corvelane::Renderers {

// --- the engine's side ------------------------------------------------------------------

void GaplessStreamServer::loadSlot(int slot, const Done& done)
{
    slot &= 1;
    const auto client = m_client();
    if (!client)
        return;
    pendingBits = 0;
    playingSlot.store(slot);
    Audio::TrackSlot& s = slotAt(slot);
    const Audio::TrackSlot& o = slotAt(slot ^ 1);
    if (!started && s.loader) {
        outputSampleRate = s.loader->outputRate();
        outputBits = s.bitsPerSample;
    }
    client->handleTrackChange(s.loader);
    if (s.loader) {
        const bool encoded = s.loader->outputEncoding() != 0;
        client->setPlayingFormat(s.sampleRate, s.loader->sourceRate(), encoded ? 1 : s.bitsPerSample, encoded, 3, 2);
    }
    bool unchained = false;
    {
        std::lock_guard lock(streamMutex);
        const ServedSlot& record = servedSlots[static_cast<std::size_t>(slot)];
        unchained = record.startByte < 0 || record.trackId < 0 || servedSlots[static_cast<std::size_t>(slot ^ 1)].silencePadded;
    }
    const bool newFile = unchained || !streamRunning.load() || s.bitsPerSample != outputBits ||
                         s.sampleRate != outputSampleRate || s.isPcm != o.isPcm;
    if (runState.load() == 0 && newFile) {
        std::weak_ptr<GaplessStreamServer> weak = m_weakSelf();
        setPlayingBuffer(
            [weak, slot]() -> std::pair<int, std::int64_t> {
                auto self = weak.lock();
                return self ? self->claimTrack(slot, 0) : std::pair<int, std::int64_t>{0, 0};
            },
            done);
        return;
    }
    done(true);
}

void GaplessStreamServer::m_followSlotLength(int s)
{
    const auto loader = slots[static_cast<std::size_t>(s)].loader;
    if (!loader)
        return;
    std::weak_ptr<GaplessStreamServer> weak = m_weakSelf();
    std::weak_ptr<Audio::SlotLoader> weakLoader = loader;
    loader->setLengthListener([weak, weakLoader](int slot) {
        const auto self = weak.lock();
        const auto reporting = weakLoader.lock();
        if (!self || !reporting || (slot != 0 && slot != 1))
            return;
        // The slot may hold another track by now.
        const Audio::TrackSlot& ts = self->slots[static_cast<std::size_t>(slot)];
        if (ts.loader != reporting)
            return;
        self->updateSlotLength(slot, static_cast<std::uint64_t>(std::max<std::int64_t>(0, ts.framesExpected.load())));
    });
}

void GaplessStreamServer::preloadNextChunk(int t)
{
    t &= 1;
    const int o = t ^ 1;
    // Heard from before the length is read, so a loading that ends meanwhile still counts.
    m_followSlotLength(t);
    std::lock_guard lock(streamMutex);
    const Audio::TrackSlot& ts = slots[static_cast<std::size_t>(t)];
    const Audio::TrackSlot& os = slots[static_cast<std::size_t>(o)];
    ServedSlot& tr = servedSlots[static_cast<std::size_t>(t)];
    const ServedSlot& orec = servedSlots[static_cast<std::size_t>(o)];
    const bool sameLoader = ts.loader && ts.loader == os.loader;
    bool chained = true;
    if (!sameLoader && started)
        chained = ts.isPcm == os.isPcm && ts.bitsPerSample == outputBits && ts.sampleRate == outputSampleRate;
    const std::int64_t length = m_bytes(ts, ts.framesExpected.load());
    const std::uint64_t end = static_cast<std::uint64_t>(std::max<std::int64_t>(orec.startByte, 0)) +
                              static_cast<std::uint64_t>(orec.lengthBytes) + static_cast<std::uint64_t>(length);
    if (end >= maxStreamBytes(m_isDsd(ts)) || orec.silencePadded || orec.trackId < 0)
        chained = false;
    if (chained) {
        tr.trackId = orec.trackId;
        tr.lengthBytes = length;
        if (!sameLoader || ts.firstFrame > os.firstFrame) {
            tr.startByte = orec.startByte + orec.lengthBytes;
            debugLine("Network gapless preloadNextChunk buffer " + std::to_string(t) + " gapless at start pos " +
                      std::to_string(tr.startByte) + " length " + std::to_string(length) + " bytes");
        } else {
            debugLine("Network gapless preloadNextChunk buffer " + std::to_string(t) + " gapless NOT adjusted at start pos " +
                      std::to_string(tr.startByte) + " length " + std::to_string(length) + " bytes");
        }
    } else {
        // Not part of any served file until a new file is claimed for it: a request for the
        // old id must not be answered from this buffer.
        tr.trackId = -1;
        tr.startByte = kUnchainedStart;
        tr.lengthBytes = length;
        debugLine("Network gapless preloadNextChunk buffer " + std::to_string(t) + " NOT gapless length " +
                  std::to_string(length) + " bytes");
    }
    // The engine may announce the following track before the stream of the one ahead of it
    // has begun (that one has no file yet): the start places it then.
    tr.awaitsStream = !chained && !started && !sameLoader && orec.trackId < 0 && !orec.silencePadded;
    tr.silencePadded = false;
}

void GaplessStreamServer::updateSlotLength(int s, std::uint64_t frames)
{
    s &= 1;
    std::lock_guard lock(streamMutex);
    ServedSlot& record = servedSlots[static_cast<std::size_t>(s)];
    const std::int64_t e = m_bytes(slots[static_cast<std::size_t>(s)], static_cast<std::int64_t>(frames));
    std::string line = "Network gapless buffer " + std::to_string(s) +
                       (record.startByte >= 0 ? " starting at " + std::to_string(record.startByte) : " NOT gapless with previous,");
    if (e == record.lengthBytes) {
        debugLine(line + " length NOT updated: " + std::to_string(e) + " bytes");
        return;
    }
    debugLine(line + " length updated to " + std::to_string(e) + " bytes");
    ServedSlot& other = servedSlots[static_cast<std::size_t>(s ^ 1)];
    if (record.startByte >= 0 && other.startByte >= record.startByte + record.lengthBytes) {
        other.startByte += e - record.lengthBytes;
        debugLine("Network gapless other buffer " + std::to_string(s ^ 1) + " start updated to " +
                  std::to_string(other.startByte) + " bytes");
    }
    record.lengthBytes = e;
}

bool GaplessStreamServer::startStreaming()
{
    if (!m_client())
        return true;
    const int p = playingSlot.load();
    if (p != 0 && p != 1)
        return true;
    m_followSlotLength(p);
    std::int64_t id = 0;
    {
        std::lock_guard lock(streamMutex);
        id = m_drawTrackId();
        const Audio::TrackSlot& ps = slots[static_cast<std::size_t>(p)];
        const Audio::TrackSlot& os = slots[static_cast<std::size_t>(p ^ 1)];
        ServedSlot& record = servedSlots[static_cast<std::size_t>(p)];
        record.trackId = id;
        record.startByte = 0;
        record.lengthBytes = m_bytes(ps, ps.framesExpected.load());
        ServedSlot& other = servedSlots[static_cast<std::size_t>(p ^ 1)];
        if (std::exchange(other.awaitsStream, false) && os.loader) {
            const std::uint64_t end = static_cast<std::uint64_t>(record.lengthBytes) +
                                      static_cast<std::uint64_t>(other.lengthBytes);
            if (end < maxStreamBytes(m_isDsd(os))) other.startByte = record.startByte + record.lengthBytes;
        }
        // Only a slot that preloadNextChunk chained may share the file.
        if (other.startByte >= 0 && ((ps.loader && ps.loader == os.loader) || m_compatible(ps, os)))
            other.trackId = id;
    }
    std::weak_ptr<GaplessStreamServer> weak = m_weakSelf();
    loadStream(id, [weak, p](bool ok) {
        Dispatch::runOnMain([weak, p, ok] {
            auto self = weak.lock();
            if (!self)
                return;
            if (ok) {
                self->m_onStreamStarted(p);
                return;
            }
            // The device refused the stream or never answered: the controller stops and
            // says so, where stopping here alone left it playing silence for good. A stop
            // since (for the device's silence, said already) is left as it is.
            const auto client = self->m_client();
            if (client && self->started)
                client->showFatalPlaybackError(Util::localizedString("AudioNetworkStreamNotTaken"));
            else
                self->stop();
        });
    });
    return false;
}

void GaplessStreamServer::m_onStreamStarted(int slot)
{
    const auto client = m_client();
    if (!client)
        return;
    client->onPlaybackStarted(started);
    client->setTransportEnabled(63);
    const Audio::TrackSlot& s = slotAt(slot);
    if (s.loader) {
        outputSampleRate = s.loader->outputRate();
        outputBits = s.bitsPerSample;
    }
    pollPosition();
}

bool GaplessStreamServer::m_seekEngine(std::int64_t frame)
{
    auto signal = std::make_shared<xplatform::Semaphore>();
    std::weak_ptr<GaplessStreamServer> weak = m_weakSelf();
    auto run = [weak, frame, signal] {
        auto self = weak.lock();
        if (!self) {
            signal->signal();
            return;
        }
        self->Audio::AudioOutput::seek(frame, [signal](bool, std::int64_t) { signal->signal(); });
    };
    if (Dispatch::isMainThread()) {
        run();
        return signal->wait(0);
    }
    // Posted rather than run-and-wait: the main thread may itself be waiting for this server.
    Dispatch::runOnMain(run);
    return signal->wait(engineSeekTimeoutMs);
}

void GaplessStreamServer::seek(std::int64_t frame, const std::function<void(bool, std::int64_t)>& done)
{
    const int p = playingSlot.load();
    if (p != 0 && p != 1) {
        done(false, 0);
        return;
    }
    const Audio::TrackSlot& ps = slotAt(p);
    if (ps.state.load() & Audio::SlotEndOfTrack)
        frame = std::min(frame, ps.firstFrame + ps.framesLoaded.load());
    if (frame < static_cast<std::int64_t>(ps.sampleRate)) {
        std::weak_ptr<GaplessStreamServer> weak = m_weakSelf();
        setPlayingBuffer(
            [weak]() -> std::pair<int, std::int64_t> {
                auto self = weak.lock();
                if (!self)
                    return {0, 0};
                self->m_seekEngine(0);
                const int s = self->playingSlot.load() & 1;
                auto claimed = self->claimTrack(s, 0);
                debugLine("Network gapless Seek to track beginning, file " + std::to_string(claimed.second) +
                          " for buffer " + std::to_string(s));
                return claimed;
            },
            [done](bool ok) { done(ok, 0); });
        return;
    }
    double seconds = 0;
    {
        std::lock_guard lock(streamMutex);
        const std::int64_t start = std::max<std::int64_t>(servedSlots[static_cast<std::size_t>(p)].startByte, 0);
        const std::int64_t streamFrame = m_frames(ps, start) + frame - ps.firstFrame;
        seconds = static_cast<double>(streamFrame) / ps.sampleRate.valueOr(1);
    }
    seekStream([done, frame](bool ok) { Dispatch::runOnMain([done, ok, frame] { done(ok, frame); }); }, seconds);
}

int GaplessStreamServer::onPlayTime(double seconds, std::int64_t trackId)
{
    const int p = playingSlot.load();
    if (p != 0 && p != 1)
        return -1;
    Audio::TrackSlot& ps = slotAt(p);
    std::int64_t start = 0;
    {
        std::lock_guard lock(streamMutex);
        const ServedSlot& record = servedSlots[static_cast<std::size_t>(p)];
        if (record.trackId != trackId)
            return -1;
        start = record.startByte;
    }
    const std::int64_t rate = ps.sampleRate.valueOr(1);
    const std::int64_t startFrames = m_frames(ps, std::max<std::int64_t>(start, 0));
    const double position = static_cast<double>((ps.firstFrame - startFrames) / rate) + seconds;
    ps.lastSecond = static_cast<std::int32_t>(std::max(0.0, position));
    const std::int64_t played = static_cast<std::int64_t>(static_cast<double>(rate) * seconds) - startFrames;
    ps.framesPlayed.exchange(std::max<std::int64_t>(0, played));
    const bool changing = played + rate > ps.framesExpected.load() && start >= 0;
    debugLine("Network gapless received play time " + minutesSeconds(seconds) + " for buffer " + std::to_string(p) +
              (changing ? " changing" : ""));
    std::weak_ptr<GaplessStreamServer> weak = m_weakSelf();
    const std::int64_t frame = std::max<std::int64_t>(0, ps.firstFrame + played);
    Dispatch::runOnMain([weak, p, changing, frame] {
        auto self = weak.lock();
        if (!self)
            return;
        auto client = self->m_client();
        if (!client)
            return;
        if (changing) {
            self->streamRunning.store(true);
            self->slotFinished.store(true);
            client->onSlotFinished(p);
            self->seekLeftPlayingBuffer.exchange(false);
        } else {
            client->refreshPlayingInfo(frame);
        }
    });
    return played > 0 ? 1 : 0;
}

void GaplessStreamServer::resetStreamState(std::int32_t runStateValue)
{
    streamRunning.store(false);
    seekLeftPlayingBuffer.store(false);
    {
        std::lock_guard lock(streamMutex);
        for (auto& record : servedSlots) {
            record.startByte = 0;
            record.lengthBytes = 0;
        }
    }
    firstRequestSeen.store(false);
    firstRequestSignal->reset();
    m_stopping.store(false);
    runState.store(runStateValue);
}

}  // namespace Corvelane::Renderers
