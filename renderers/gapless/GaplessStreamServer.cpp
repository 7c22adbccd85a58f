// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/gapless/GaplessStreamServer.h"

#include "audio/output/OutputClient.h"
#include "audio/output/SlotLoader.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace Corvelane::Renderers {

namespace {

// A read that finds nothing at all while loading runs waits at most this many steps (10 s):
// a stalled loader must not hold a request thread for ever.
constexpr int kMaxStarvedSteps = 20;

void debugLine(const std::string& text)
{
    logMessage(text, 0);
}

std::string randomToken()
{
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t word = source();
        for (int b = 0; b < 8; ++b)
            token += kHex[(word >> (4 * b)) & 0xF];
    }
    return token;
}

// Compares without stopping at the first difference, so timing tells nothing of the token.
bool sameSecret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string minutesSeconds(double seconds)
{
    const auto whole = static_cast<std::int64_t>(std::max(0.0, seconds));
    return std::to_string(whole / 60) + ":" + std::to_string(whole % 60);
}

}  // namespace

GaplessStreamServer::GaplessStreamServer(std::weak_ptr<Audio::OutputClient> client, Audio::SlotLoaderFactory factory)
    : Audio::AudioOutput(std::move(client), std::move(factory)),
      fileToken(randomToken()),
      firstRequestSignal(std::make_shared<xplatform::Semaphore>())
{
}

GaplessStreamServer::~GaplessStreamServer()
{
    stopServing();
}

std::weak_ptr<GaplessStreamServer> GaplessStreamServer::m_weakSelf()
{
    return std::static_pointer_cast<GaplessStreamServer>(shared_from_this());
}

// --- conversions -------------------------------------------------------------------------

std::int64_t GaplessStreamServer::m_bytes(const Audio::TrackSlot& slot, std::int64_t frames) const
{
    const std::int64_t perPacket = slot.framesPerBlock ? slot.framesPerBlock : 1;
    return frames * static_cast<std::int64_t>(slot.blockAlign) / perPacket;
}

std::int64_t GaplessStreamServer::m_frames(const Audio::TrackSlot& slot, std::int64_t bytes) const
{
    const std::int64_t block = slot.blockAlign ? slot.blockAlign : 1;
    return bytes * static_cast<std::int64_t>(slot.framesPerBlock) / block;
}

bool GaplessStreamServer::m_isDsd(const Audio::TrackSlot& slot) const
{
    return !slot.isPcm;
}

std::size_t GaplessStreamServer::m_headerBytes(const Audio::TrackSlot& slot) const
{
    return servedHeaderBytes(containerKind, m_isDsd(slot));
}

std::uint64_t GaplessStreamServer::m_announcedData(const Audio::TrackSlot& slot) const
{
    // Always whole frames, so the header's data length and the content length agree.
    const std::uint32_t block = slot.loader ? slot.loader->outputFormat().blockAlign : slot.blockAlign;
    return wholeBlocks(maxStreamBytes(m_isDsd(slot)), block);
}

std::int64_t GaplessStreamServer::m_trackStart(int index) const
{
    const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(index)];
    return servedSlots[static_cast<std::size_t>(index)].startByte - m_bytes(slot, slot.firstFrame);
}

std::int64_t GaplessStreamServer::m_trackBytes(int index) const
{
    const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(index)];
    return m_bytes(slot, slot.firstFrame + slot.framesExpected.load());
}

bool GaplessStreamServer::m_compatible(const Audio::TrackSlot& a, const Audio::TrackSlot& b) const
{
    return a.isPcm == b.isPcm && a.sampleRate == b.sampleRate;
}

std::int64_t GaplessStreamServer::m_serveAheadLimit(int servingSlot, std::int64_t servingStart) const
{
    // Measured from the renderer's play point in the playing slot when that slot belongs to
    // the same file; otherwise from the serving slot's own start.
    int q = servingSlot;
    std::int64_t start = servingStart;
    const int p = playingSlot.load();
    if ((p == 0 || p == 1) &&
        servedSlots[static_cast<std::size_t>(p)].trackId == servedSlots[static_cast<std::size_t>(servingSlot)].trackId &&
        servedSlots[static_cast<std::size_t>(p)].startByte >= 0) {
        q = p;
        start = servedSlots[static_cast<std::size_t>(p)].startByte;
    }
    const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(q)];
    const std::int64_t ahead = static_cast<std::int64_t>(slot.sampleRate) * serveAheadSeconds;
    return start + m_bytes(slot, slot.framesPlayed.load() + ahead);
}

void GaplessStreamServer::m_fillSilence(const Audio::TrackSlot& slot, std::uint8_t* out, std::size_t n) const
{
    std::memset(out, m_isDsd(slot) ? 0xA5 : 0, n);
}

// --- track ids and the engine's side -----------------------------------------------------

std::int64_t GaplessStreamServer::m_drawTrackId()
{
    std::uint64_t current = trackIdCounter.load();
    for (;;) {
        const std::uint64_t id = current >= kTrackIdWrap ? 0 : current;
        if (trackIdCounter.compare_exchange_weak(current, id + 1))
            return static_cast<std::int64_t>(id);
    }
}

std::pair<int, std::int64_t> GaplessStreamServer::claimTrack(int slot, std::int64_t startByte)
{
    slot &= 1;
    std::lock_guard lock(streamMutex);
    const std::int64_t id = m_drawTrackId();
    debugLine("Network gapless Set next Chunk setPlayingBuffer " + std::to_string(id) + " for buffer " +
              std::to_string(slot) + " starting at " + std::to_string(startByte));
    const Audio::TrackSlot& s = slots[static_cast<std::size_t>(slot)];
    servedSlots[static_cast<std::size_t>(slot)] = ServedSlot{id, startByte, m_bytes(s, s.framesExpected.load()), false};
    return {slot, id};
}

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
        seconds = static_cast<double>(streamFrame) / (ps.sampleRate ? ps.sampleRate : 1);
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
    const std::int64_t rate = ps.sampleRate ? ps.sampleRate : 1;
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

// --- served files ------------------------------------------------------------------------

std::int64_t GaplessStreamServer::resetTrackState(std::int64_t trackId)
{
    std::lock_guard lock(streamMutex);
    const std::int64_t handle = m_nextHandle++;
    m_openFiles[handle] = OpenFile{trackId, 0};
    return handle;
}

void GaplessStreamServer::closeServedFile(std::int64_t handle)
{
    std::lock_guard lock(streamMutex);
    m_openFiles.erase(handle);
}

std::optional<std::int64_t> GaplessStreamServer::readPosition(std::int64_t handle) const
{
    std::lock_guard lock(streamMutex);
    auto it = m_openFiles.find(handle);
    if (it == m_openFiles.end())
        return std::nullopt;
    return it->second.position;
}

std::string GaplessStreamServer::servedFileName(const std::string& prefix, std::int64_t trackId,
                                                const std::string& extension) const
{
    return prefix + std::to_string(trackId) + "_" + fileToken + extension;
}

std::optional<std::int64_t> GaplessStreamServer::trackIdForFileName(const std::string& prefix,
                                                                    const std::string& name) const
{
    if (name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::size_t at = prefix.size();
    std::int64_t id = 0;
    const std::size_t digitsFrom = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - digitsFrom < 4)
        id = id * 10 + (name[at++] - '0');
    if (at == digitsFrom || at >= name.size() || name[at] != '_' || id >= static_cast<std::int64_t>(kTrackIdWrap))
        return std::nullopt;
    ++at;
    const std::size_t dot = name.find('.', at);
    const std::string token = name.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (!sameSecret(token, fileToken))
        return std::nullopt;
    return id;
}

ServedSlot GaplessStreamServer::servedSlot(int slot) const
{
    std::lock_guard lock(streamMutex);
    return servedSlots[static_cast<std::size_t>(slot & 1)];
}

void GaplessStreamServer::noteFirstRequest()
{
    if (firstRequestSeen.exchange(true))
        return;
    firstRequestSignal->signal();
    std::weak_ptr<GaplessStreamServer> weak = m_weakSelf();
    Dispatch::runOnMain([weak] {
        auto self = weak.lock();
        if (const auto client = self ? self->m_client() : nullptr)
            client->onDeviceWaitingChanged();
    });
}

std::optional<Audio::StreamFormat> GaplessStreamServer::slotBufferForTrack(std::int64_t trackId)
{
    noteFirstRequest();
    std::lock_guard lock(streamMutex);
    for (int i = 0; i < 2; ++i) {
        if (servedSlots[static_cast<std::size_t>(i)].trackId != trackId)
            continue;
        const auto loader = slots[static_cast<std::size_t>(i)].loader;
        if (!loader)
            return std::nullopt;
        return loader->outputFormat();
    }
    return std::nullopt;
}

std::optional<std::uint64_t> GaplessStreamServer::servedFileLength(std::int64_t trackId)
{
    std::lock_guard lock(streamMutex);
    for (int i = 0; i < 2; ++i) {
        if (servedSlots[static_cast<std::size_t>(i)].trackId != trackId)
            continue;
        const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(i)];
        if (!slot.loader)
            return std::nullopt;
        return m_headerBytes(slot) + m_announcedData(slot);
    }
    return std::nullopt;
}

bool GaplessStreamServer::m_advance(std::int64_t handle, std::int64_t expected, std::int64_t by)
{
    auto it = m_openFiles.find(handle);
    if (it == m_openFiles.end())
        return false;
    if (it->second.position != expected) {
        debugLine("Network gapless : error incrementing seek pointer : was " + std::to_string(expected) + " is now " +
                  std::to_string(it->second.position));
        return false;
    }
    it->second.position += by;
    return true;
}

bool GaplessStreamServer::handleSeekRequest(std::int64_t handle, std::int64_t offset, int mode)
{
    std::lock_guard lock(streamMutex);
    debugLine("Network gapless webserver: seek " + std::to_string(offset) + " bytes from " + std::to_string(mode));
    auto it = m_openFiles.find(handle);
    if (it == m_openFiles.end())
        return false;
    std::int64_t& pos = it->second.position;
    const int p = playingSlot.load();
    switch (mode) {
    case 0: pos = offset; break;
    case 1: pos += offset; break;
    case 2: pos = static_cast<std::int64_t>(maxStreamBytes(m_isDsd(slots[static_cast<std::size_t>(p & 1)]))) - offset; break;
    default: return false;
    }
    // A renderer's seek by time lands a few bytes off a buffer start: snap to it. Compared
    // as data positions, so a seek to the first data byte never lands in the header.
    const std::int64_t H = static_cast<std::int64_t>(m_headerBytes(slots[static_cast<std::size_t>(p & 1)]));
    for (int i = 0; i < 2; ++i) {
        const ServedSlot& record = servedSlots[static_cast<std::size_t>(i)];
        const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(i)];
        const std::int64_t data = pos - H;
        if (record.trackId != it->second.trackId || record.startByte < 0 || slot.firstFrame != 0 || data < 0 ||
            data == record.startByte || !slot.blockAlign)
            continue;
        const std::int64_t second = m_bytes(slot, slot.sampleRate);
        if (std::abs(data - record.startByte) >= second)
            continue;
        const std::int64_t P = slot.framesPerBlock ? slot.framesPerBlock : 1;
        const std::int64_t scaled = data * P;
        const std::int64_t r = data - (scaled - scaled % slot.blockAlign) / P;
        pos = H + record.startByte + r;
        debugLine("Network gapless seek adjusted to beginning of buffer " + std::to_string(i) + " at " +
                  std::to_string(pos) + " handling rounding error of " + std::to_string(r));
        break;
    }
    if (p == 0 || p == 1) {
        const ServedSlot& record = servedSlots[static_cast<std::size_t>(p)];
        const bool left = pos < record.startByte || pos >= record.startByte + record.lengthBytes;
        seekLeftPlayingBuffer.exchange(left);
        if (left)
            debugLine("Network gapless seek requests buffer change");
    }
    return true;
}

void GaplessStreamServer::stopServing()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping.store(true);
    }
    m_wake.notify_all();
}

bool WaitingReads::tryEnter()
{
    int now = m_waiting.load();
    while (now < m_limit)
        if (m_waiting.compare_exchange_weak(now, now + 1))
            return true;
    return false;
}

void WaitingReads::leave()
{
    m_waiting.fetch_sub(1);
}

WaitingReadPlace::~WaitingReadPlace()
{
    if (m_held)
        m_reads->leave();
}

bool WaitingReadPlace::take()
{
    if (!m_held && m_reads)
        m_held = m_reads->tryEnter();
    return m_held;
}

bool GaplessStreamServer::m_pauseForData(WaitingReadPlace& place)
{
    if (!place.take()) {
        debugLine("Network gapless read does not wait: " + std::to_string(place.limit()) + " reads wait already");
        return false;
    }
    return m_waitStep();
}

bool GaplessStreamServer::m_waitStep()
{
    std::unique_lock lock(m_waitMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_stopping.load(); });
    return !m_stopping.load();
}

void GaplessStreamServer::m_freeSlotBuffers()
{
    std::lock_guard lock(streamMutex);
    Audio::AudioOutput::m_freeSlotBuffers();
}

int GaplessStreamServer::serveAudio(std::int64_t handle, std::uint8_t* buffer, int length)
{
    if (!buffer || length <= 0)
        return 0;
    const std::int64_t requested = length;
    std::int64_t trackId = 0;
    std::int64_t pos = 0;
    std::int64_t H = 0;
    int s = 0;
    bool inside = false;
    std::int64_t bufStart = 0;
    {
        std::lock_guard lock(streamMutex);
        auto it = m_openFiles.find(handle);
        if (it == m_openFiles.end())
            return 0;
        trackId = it->second.trackId;
        pos = it->second.position;
        const bool m0 = servedSlots[0].trackId == trackId;
        const bool m1 = servedSlots[1].trackId == trackId;
        if (!m0 && !m1) {
            debugLine("Network gapless read of trackId " + std::to_string(trackId) + " that no buffer carries");
            return -1;
        }
        H = static_cast<std::int64_t>(m_headerBytes(slots[m0 ? 0 : 1]));
        const std::int64_t d0 = std::max<std::int64_t>(pos - H, 0);
        auto within = [&](int i) {
            const ServedSlot& r = servedSlots[static_cast<std::size_t>(i)];
            return r.startByte >= 0 && d0 >= r.startByte && d0 < r.startByte + r.lengthBytes;
        };
        if (m0 && within(0)) {
            s = 0;
            inside = true;
        } else if (m1) {
            const ServedSlot& r1 = servedSlots[1];
            if (d0 < r1.startByte) {
                s = m0 ? 0 : 1;
            } else if (within(1)) {
                s = 1;
                inside = true;
            } else {
                s = m0 ? 0 : 1;
            }
        } else {
            s = 0;
        }
        bufStart = servedSlots[static_cast<std::size_t>(s)].startByte;
    }

    std::int64_t total = 0;
    // The header, built for this read from the serving slot's format.
    if (pos >= 0 && pos < H) {
        const Audio::TrackSlot& slot = slots[static_cast<std::size_t>(s)];
        const auto loader = slot.loader;
        if (!loader) {
            debugLine("Network gapless failed to read file for not found trackId " + std::to_string(trackId));
            return 0;
        }
        const Audio::StreamFormat& format = loader->outputFormat();
        ServedHeaderFormat header;
        header.dataBytes = m_announcedData(slot);
        header.sampleRate = slot.sampleRate;
        header.blockAlign = slot.blockAlign;
        header.bitsPerSample = slot.bitsPerSample;
        const std::uint32_t sampleBytes = format.bitsPerSample / 8;
        header.channels = sampleBytes && format.blockAlign ? format.blockAlign / sampleBytes : 2;
        header.trackFrames = static_cast<std::uint64_t>(slot.firstFrame + slot.framesExpected.load());
        std::array<std::uint8_t, kLargestHeaderBytes> bytes{};
        const std::size_t size = buildServedHeader(containerKind, m_isDsd(slot), header, bytes);
        debugLine(std::string("Network gapless sent ") +
                  (m_isDsd(slot) ? "DFF" : containerKind == ContainerKind::aiff ? "AIFF" : "WAV") +
                  " header with fileLength " + std::to_string(header.dataBytes + size) + " audio data " +
                  std::to_string(header.dataBytes) + " from buffer " + std::to_string(s));
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(size) - pos, length);
        std::memcpy(buffer, bytes.data() + pos, static_cast<std::size_t>(n));
        {
            std::lock_guard lock(streamMutex);
            m_advance(handle, pos, n);
        }
        total = n;
        if (n == length)
            return static_cast<int>(n);
        buffer += n;
        length -= static_cast<int>(n);
        pos += n;
    }

    const std::int64_t d = pos - H;
    if (d < 0) {
        logMessage("Network gapless Invalid seek position " + std::to_string(pos) + " for buffer starting at " +
                       std::to_string(bufStart),
                   3);
        return -1;
    }

    // The renderer jumped to a place the serving slot does not hold: move the engine there
    // when the place lies in one of this file's tracks.
    std::optional<std::pair<int, std::int64_t>> seekTo;
    if (!inside) {
        int target = s;
        std::int64_t trackStart = 0;
        bool inTrack = false;
        bool atEnd = false;
        {
            std::lock_guard lock(streamMutex);
            // Exactly at the end of a slot's data: nothing to seek, the end-of-track handling
            // below continues into a chained slot or pads.
            for (int i : {s, s ^ 1}) {
                const ServedSlot& r = servedSlots[static_cast<std::size_t>(i)];
                if (r.trackId == trackId && r.startByte >= 0 && d == r.startByte + r.lengthBytes) {
                    s = i;
                    bufStart = r.startByte;
                    atEnd = true;
                    break;
                }
            }
        }
        if (!atEnd) {
            std::lock_guard lock(streamMutex);
            const bool chainedS = servedSlots[static_cast<std::size_t>(s)].startByte >= 0;
            trackStart = chainedS ? m_trackStart(s) : 0;
            const bool hasLoader = static_cast<bool>(slots[static_cast<std::size_t>(s)].loader);
            // A track's end is not inside it: a read there has nothing left of this file.
            if (chainedS && d >= trackStart && (!hasLoader || d < trackStart + m_trackBytes(s))) {
                inTrack = true;
            } else {
                const int o = s ^ 1;
                const ServedSlot& orec = servedSlots[static_cast<std::size_t>(o)];
                const std::int64_t oStart = orec.startByte >= 0 ? m_trackStart(o) : 0;
                const bool oLoader = static_cast<bool>(slots[static_cast<std::size_t>(o)].loader);
                if (orec.trackId == trackId && orec.startByte >= 0 && d >= oStart &&
                    !(oLoader && d >= oStart + m_trackBytes(o))) {
                    inTrack = true;
                    target = o;
                    trackStart = oStart;
                }
            }
        }
        if (!atEnd && !inTrack) {
            debugLine("Network gapless webserver read: NOT switching to other chunk in same track for position " +
                      std::to_string(d));
            return static_cast<int>(total);
        }
        if (inTrack)
            seekTo = std::make_pair(target, trackStart);
    }
    if (seekTo) {
        const auto [target, trackStart] = *seekTo;
        const Audio::TrackSlot& ts = slots[static_cast<std::size_t>(target)];
        debugLine("Network gapless renderer seek to data position " + std::to_string(d));
        if (!m_seekEngine(m_frames(ts, d - trackStart))) {
            logMessage("Network gapless engine seek did not answer for position " + std::to_string(d), 3);
            return static_cast<int>(total);
        }
        std::lock_guard lock(streamMutex);
        const int p = playingSlot.load() & 1;
        ServedSlot& record = servedSlots[static_cast<std::size_t>(p)];
        record.startByte = trackStart + m_bytes(slots[static_cast<std::size_t>(p)], slots[static_cast<std::size_t>(p)].firstFrame);
        s = p;
        bufStart = record.startByte;
        debugLine("Network gapless seek switched to buffer " + std::to_string(s) + " for trackId " + std::to_string(trackId) +
                  " with start position " + std::to_string(bufStart));
    }

    if (bufStart < 0 || bufStart > d)
        return static_cast<int>(total);

    Audio::TrackSlot& slot = slots[static_cast<std::size_t>(s)];
    // What the slot holds of its track: the frame count caps it once known, since a loader
    // may write a little past the end into the buffer's slack.
    auto available = [&] {
        std::int64_t frames = slot.framesLoaded.load();
        const std::int64_t expected = slot.framesExpected.load();
        if (expected > 0)
            frames = std::min(frames, expected);
        return bufStart + m_bytes(slot, frames);
    };
    auto limitNow = [&] {
        std::lock_guard lock(streamMutex);
        return m_serveAheadLimit(s, bufStart);
    };
    int waits = slot.loader && slot.loader->lengthUnknown() ? 1 : 2;
    int starvedSteps = 0;
    WaitingReadPlace place(waitingReads);
    std::int64_t avail = available();
    std::int64_t limit = limitNow();
    const std::int64_t end = d + length;
    for (;;) {
        avail = available();
        const bool loading = (slot.state.load() & Audio::SlotLoadingBit) != 0;
        bool wait = false;
        if (avail < end && loading) {
            if (waits > 0)
                wait = true;
            else if (avail <= d && starvedSteps < kMaxStarvedSteps)
                wait = true;
            if (avail <= d && waits <= 0)
                ++starvedSteps;
        } else if (waits > 0) {
            limit = limitNow();
            wait = end > limit;
        }
        if (!wait || !m_pauseForData(place))
            break;
        --waits;
    }
    avail = available();
    limit = limitNow();

    std::int64_t n = 0;
    if (slot.buffer && avail > d) {
        bool capped = false;
        std::int64_t played = 0;
        {
            std::lock_guard lock(streamMutex);
            // The buffer may have gone while this read waited.
            if (slot.buffer) {
                n = std::min<std::int64_t>(std::max<std::int64_t>(avail - d, 0), length);
                const std::int64_t allowed = limit - d;
                if (allowed <= 0) {
                    n = 0;
                    capped = true;
                } else if (n > allowed) {
                    n = allowed;
                    capped = true;
                }
                debugLine("Network gapless served play point " + minutesSeconds(static_cast<double>(slot.framesPlayed.load()) /
                                                                                (slot.sampleRate ? slot.sampleRate : 1)) +
                          (playingSlot.load() == s ? " playing" : " not playing") + " position " +
                          minutesSeconds(slot.lastSecond) + " data " + std::to_string(d) + " sent " + std::to_string(n) +
                          " of " + std::to_string(length) + " loaded to " + std::to_string(avail) + " buffer " +
                          std::to_string(s) + " trackId " + std::to_string(trackId));
                if (n > 0) {
                    std::memcpy(buffer, slot.buffer + (d - bufStart), static_cast<std::size_t>(n));
                    m_advance(handle, pos, n);
                }
            }
            played = slot.framesPlayed.load();
        }
        total += n;
        if (capped) {
            if (total > 0) {
                onReadResult(false, 0);
                return static_cast<int>(total);
            }
            onReadResult(true, played);
            return 0;
        }
    }

    // The end of the track: continue into the chained next track, or pad with silence.
    const std::int64_t remaining = requested - total;
    const std::int64_t expected = slot.framesExpected.load();
    if (remaining > 0 && expected > 0 && slot.framesLoaded.load() >= expected) {
        debugLine("Network gapless end of buffer " + std::to_string(s) + " reached");
        std::uint8_t* out = buffer + n;
        if (slots[0].sampleRate == slots[1].sampleRate && slots[0].bitsPerSample == slots[1].bitsPerSample) {
            std::lock_guard lock(streamMutex);
            const int o = s ^ 1;
            const ServedSlot& orec = servedSlots[static_cast<std::size_t>(o)];
            const Audio::TrackSlot& os = slots[static_cast<std::size_t>(o)];
            auto it = m_openFiles.find(handle);
            const std::int64_t readAt = it == m_openFiles.end() ? -1 : it->second.position;
            const std::int64_t at = readAt - H;
            if (it != m_openFiles.end() && orec.trackId == trackId && orec.startByte >= 0 && at >= orec.startByte &&
                at < orec.startByte + orec.lengthBytes && os.buffer) {
                // From where the read position stands inside the next buffer, not its start.
                const std::int64_t offset = at - orec.startByte;
                const std::int64_t frames =
                    std::min(os.framesLoaded.load() - m_frames(os, offset), m_frames(os, remaining));
                std::int64_t m = std::max<std::int64_t>(m_bytes(os, frames), 0);
                const int p = playingSlot.load();
                const std::int64_t nextLimit = (p == 0 || p == 1) ? m_serveAheadLimit(p, servedSlots[static_cast<std::size_t>(p)].startByte)
                                                                  : m_serveAheadLimit(o, orec.startByte);
                m = std::max<std::int64_t>(std::min(m, nextLimit - at), 0);
                if (m > 0) {
                    std::memcpy(out, os.buffer + offset, static_cast<std::size_t>(m));
                    m_advance(handle, readAt, m);
                    total += m;
                }
                debugLine("Network gapless read from next buffer " + std::to_string(m) + " bytes");
            } else {
                if (total == 0 && padWithSilence && !os.loader) {
                    m_fillSilence(slot, buffer, static_cast<std::size_t>(requested));
                    servedSlots[static_cast<std::size_t>(s)].silencePadded = true;
                    // The silence is part of the file: the next read continues behind it.
                    m_advance(handle, readAt, requested);
                    debugLine("Network gapless sent " + std::to_string(requested) + " bytes of silence");
                    total = requested;
                }
                debugLine("Network gapless next buffer not the one, sent " + std::to_string(total) + " bytes");
                if (total > 0)
                    onReadResult(false, 0);
                return static_cast<int>(total);
            }
        } else if (padWithSilence && slot.buffer && (slot.state.load() & Audio::SlotEndOfTrack)) {
            std::lock_guard lock(streamMutex);
            m_fillSilence(slot, out, static_cast<std::size_t>(remaining));
            servedSlots[static_cast<std::size_t>(s)].silencePadded = true;
            auto it = m_openFiles.find(handle);
            if (it != m_openFiles.end())
                it->second.position += remaining;
            debugLine("Network gapless sending remaining requested data as silence for " + std::to_string(remaining) +
                      " bytes");
            total += remaining;
        } else {
            debugLine("Network gapless no next buffer, sent " + std::to_string(total) + " bytes");
        }
    }
    if (total > 0)
        onReadResult(false, 0);
    return static_cast<int>(total);
}

}  // namespace Corvelane::Renderers
