// SPDX-License-Identifier: GPL-3.0-or-later
// The gapless stream server's life, the conversions between frames and served bytes and the
// track ids drawn for the served files.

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
#include <random>

namespace Corvelane::Renderers {

namespace {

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

}  // namespace

void debugLine(const std::string& text)
{
    logMessage(text, 0);
}

std::string minutesSeconds(double seconds)
{
    const auto whole = static_cast<std::int64_t>(std::max(0.0, seconds));
    return std::to_string(whole / 60) + ":" + std::to_string(whole % 60);
}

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
    const std::int64_t perPacket = slot.framesPerBlock.valueOr(1);
    return frames * static_cast<std::int64_t>(slot.blockAlign) / perPacket;
}

std::int64_t GaplessStreamServer::m_frames(const Audio::TrackSlot& slot, std::int64_t bytes) const
{
    const std::int64_t block = slot.blockAlign.valueOr(1);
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

// --- track ids ---------------------------------------------------------------------------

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

}  // namespace Corvelane::Renderers
