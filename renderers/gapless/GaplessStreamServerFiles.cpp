// SPDX-License-Identifier: GPL-3.0-or-later
// The gapless stream server's served files: their names and track ids, their read positions and
// seeks, their lengths and formats, and the watch for the renderer's first request.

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

namespace {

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

}  // namespace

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
        return loader->currentOutputFormat();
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
        const std::int64_t P = slot.framesPerBlock.valueOr(1);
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

}  // namespace Corvelane::Renderers
