// SPDX-License-Identifier: GPL-3.0-or-later
// The gapless stream server's reads: the bounded places for reads that wait for data, and the
// served bytes (headers, audio and silence) read from the slots.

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

// A read that finds nothing at all while loading runs waits at most this many steps (10 s):
// a stalled loader must not hold a request thread for ever.
constexpr int kMaxStarvedSteps = 20;
// A read held at the play point's limit while the renderer plays on unheard: as long (10 s).
constexpr int kMaxUnheardSteps = 20;

}  // namespace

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
    for (int held = 0; held < kMaxUnheardSteps && available() > d && limitNow() <= d && playsOnUnheard(); ++held)
        if (!m_pauseForData(place))
            break;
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
                                                                                slot.sampleRate.valueOr(1)) +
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
