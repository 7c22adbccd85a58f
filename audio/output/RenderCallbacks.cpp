// SPDX-License-Identifier: GPL-3.0-or-later
// The render members of the local output: one I/O cycle moves frames from the playing slot
// into the device's buffers, splices the next slot in when the formats agree, and keeps the
// device fed with the slot's idle signal otherwise.

#include "audio/output/CoreAudioOutput.h"

#include <algorithm>
#include <cstring>

namespace Corvelane::Audio {

namespace {

// After a stall, the seconds buffered before the slot plays again: the sound comes back in a
// run that long or longer, however slowly the host sends.
constexpr std::int64_t kRefillSeconds = 4;
// After a dip, the fraction of a second buffered before it plays again.
constexpr std::int64_t kDipMarginDivisor = 5;
// Seconds played without a shortfall after which earlier dips no longer count towards a stall.
constexpr std::int64_t kSteadySeconds = 2;

bool isRouted(CoreAudioOutput::RenderMember member)
{
    return member != CoreAudioOutput::RenderMember::singleBuffer &&
           member != CoreAudioOutput::RenderMember::singleBufferVolume;
}

bool hasVolume(CoreAudioOutput::RenderMember member)
{
    return member == CoreAudioOutput::RenderMember::singleBufferVolume ||
           member == CoreAudioOutput::RenderMember::stereoVolume ||
           member == CoreAudioOutput::RenderMember::multichannelVolume;
}

// Copies one sample of `bytes` bytes; the common widths as single moves.
inline void copySample(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t bytes)
{
    switch (bytes) {
    case 4: std::memcpy(dst, src, 4); break;
    case 2: std::memcpy(dst, src, 2); break;
    case 3: std::memcpy(dst, src, 3); break;
    default: std::memcpy(dst, src, bytes); break;
    }
}

}  // namespace

void CoreAudioOutput::m_publishOutputFormat()
{
    const std::uint32_t channels = outputFormat.channels ? outputFormat.channels : 1;
    m_deviceBlockAlign.store(outputFormat.blockAlign);
    m_deviceChannels.store(channels);
    m_sampleBytes.store(std::max<std::uint32_t>(1, outputFormat.blockAlign / channels));
}

bool CoreAudioOutput::m_silence(DeviceBufferList& buffers, const RouteTable& routes, int slotIndex,
                                std::uint32_t frames, bool routed)
{
    for (std::uint32_t i = 0; i < buffers.count; ++i)
        std::memset(buffers.buffers[i].data, 0, buffers.buffers[i].bytes);
    if (slotIndex != 0 && slotIndex != 1)
        return true;
    const TrackSlot& slot = slots[static_cast<std::size_t>(slotIndex)];
    if (slot.isPcm)
        return true;
    if (slot.dsdIdle) {
        for (std::uint32_t i = 0; i < buffers.count; ++i)
            std::memset(buffers.buffers[i].data, 0xA5, buffers.buffers[i].bytes);
        return true;
    }
    if (!slot.pauseData || slot.pauseBytes == 0)
        return false;
    const std::uint32_t blockAlign = m_deviceBlockAlign.load();
    const std::uint32_t available = static_cast<std::uint32_t>(slot.pauseBytes / (blockAlign ? blockAlign : 1));
    const std::uint32_t count = std::min(frames, available);
    if (!routed) {
        if (buffers.count == 0 || routes.count == 0)
            return true;
        DeviceBuffer& out = buffers.buffers[std::min<std::uint32_t>(routes.routes[0].bufferIndex, buffers.count - 1)];
        std::memcpy(out.data, slot.pauseData, std::min<std::size_t>(slot.pauseBytes, out.bytes));
        return true;
    }
    const std::uint32_t s = m_sampleBytes.load();
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t c = 0; c < routes.outputChannels && c < routes.count; ++c) {
            const ChannelRoute& route = routes.routes[c];
            if (route.bufferIndex >= buffers.count)
                continue;
            DeviceBuffer& out = buffers.buffers[route.bufferIndex];
            const std::size_t at = (static_cast<std::size_t>(i) * out.channels + route.channel) * s;
            if (at + s <= out.bytes)
                copySample(out.data + at, slot.pauseData + static_cast<std::size_t>(i) * blockAlign + c * s, s);
        }
    }
    return true;
}

// A slot of 64-bit floats goes through the stage's conversion; one in the device's own format
// is scaled as it is.
void CoreAudioOutput::m_scaleSlotSamples(const VolumeProcessor& volume, const TrackSlot& slot,
                                         std::uint32_t slotChannels, const std::uint8_t* source, std::uint8_t* out,
                                         std::size_t samples)
{
    if (slot.floatSamples)
        volume.kernel(reinterpret_cast<const double*>(source), out, samples, volume.gain.load(std::memory_order_relaxed));
    else
        volume.scale(source, slot.blockAlign / std::max<std::uint32_t>(1, slotChannels), out, samples);
}

void CoreAudioOutput::m_writeFrames(DeviceBufferList& buffers, const RouteTable& routes, const TrackSlot& slot,
                                    std::int64_t fromFrame, std::uint32_t toFrame, std::int64_t count, bool routed,
                                    VolumeProcessor* volume)
{
    if (count <= 0 || routes.count == 0 || buffers.count == 0)
        return;
    // Native DSD packs several one-bit frames in a block; everything here counts blocks.
    const std::uint32_t unit = slot.framesPerBlock.valueOr(1);
    const std::size_t blocks = static_cast<std::size_t>(count / unit);
    const std::uint8_t* source = slot.buffer + static_cast<std::size_t>(fromFrame / unit) * slot.blockAlign;
    const std::uint32_t deviceBlockAlign = m_deviceBlockAlign.load();
    const std::uint32_t s = m_sampleBytes.load();
    std::size_t sourceBlockAlign = slot.blockAlign;

    if (!routed) {
        DeviceBuffer& out = buffers.buffers[std::min<std::uint32_t>(routes.routes[0].bufferIndex, buffers.count - 1)];
        const std::size_t at = static_cast<std::size_t>(toFrame) * deviceBlockAlign;
        if (volume) {
            const std::size_t room = (out.bytes - std::min<std::size_t>(at, out.bytes)) / (deviceBlockAlign ? deviceBlockAlign : 1);
            m_scaleSlotSamples(*volume, slot, routes.outputChannels, source, out.data + at,
                               std::min(blocks, room) * m_deviceChannels.load());
        } else {
            const std::size_t bytes = std::min(blocks * slot.blockAlign, out.bytes - std::min<std::size_t>(at, out.bytes));
            std::memcpy(out.data + at, source, bytes);
        }
        return;
    }
    std::size_t total = blocks;
    if (volume) {
        // Floats come out in the device's frames; samples scaled as they are keep the slot's.
        const std::size_t frameBytes = slot.floatSamples ? deviceBlockAlign : slot.blockAlign;
        const std::uint32_t perFrame = slot.floatSamples ? m_deviceChannels.load() : routes.outputChannels;
        total = std::min(blocks, volume->bufferBytes / (frameBytes ? frameBytes : 1));
        m_scaleSlotSamples(*volume, slot, routes.outputChannels, source, volume->buffer.get(), total * perFrame);
        source = volume->buffer.get();
        sourceBlockAlign = frameBytes;
    }
    const std::uint32_t channels = std::min(routes.outputChannels, routes.count);
    for (std::uint32_t c = 0; c < channels; ++c) {
        const ChannelRoute& route = routes.routes[c];
        if (route.bufferIndex >= buffers.count)
            continue;
        DeviceBuffer& out = buffers.buffers[route.bufferIndex];
        const std::size_t stride = static_cast<std::size_t>(out.channels) * s;
        std::size_t at = (static_cast<std::size_t>(toFrame) * out.channels + route.channel) * s;
        const std::uint8_t* in = source + static_cast<std::size_t>(c) * s;
        if (s == 4) {
            for (std::size_t i = 0; i < total && at + 4 <= out.bytes; ++i, at += stride, in += sourceBlockAlign)
                std::memcpy(out.data + at, in, 4);
        } else {
            for (std::size_t i = 0; i < total && at + s <= out.bytes; ++i, at += stride, in += sourceBlockAlign)
                copySample(out.data + at, in, s);
        }
    }
}

int CoreAudioOutput::render(DeviceBufferList& buffers)
{
    m_inCycle.store(true);
    struct CycleEnd {
        CoreAudioOutput& self;
        ~CycleEnd()
        {
            self.m_cycles.fetch_add(1);
            self.m_inCycle.store(false);
        }
    } cycleEnd{*this};

    const RenderMember member = m_member.load();
    const bool routed = isRouted(member);
    VolumeProcessor* volume = hasVolume(member) ? m_volume.load() : nullptr;
    const RouteTable& routes = *m_routes.load();
    if (buffers.count == 0 || routes.count == 0)
        return 0;
    const DeviceBuffer& first = buffers.buffers[std::min<std::uint32_t>(routes.routes[0].bufferIndex, buffers.count - 1)];
    const std::uint32_t s = m_sampleBytes.load();
    const std::uint32_t frames = first.bytes / (first.channels ? first.channels : 1) / (s ? s : 1);

    const int p = playingSlot.load();
    // Read after the slot: a slot seen new comes with its start counted.
    const std::uint32_t starts = m_playStarts.load();
    if (buffers.idleOnly) {
        // The idle of the track about to play (or last played): its pattern, its position kept.
        const int idle = p == 0 || p == 1 ? p : previousSlot.load();
        if (idle == 0 || idle == 1)
            m_silence(buffers, routes, idle, frames, routed);
        return 0;
    }
    if (p != 0 && p != 1) {
        for (std::uint32_t i = 0; i < buffers.count; ++i)
            std::memset(buffers.buffers[i].data, 0, buffers.buffers[i].bytes);
        return 0;
    }
    // Routed members write only their channels: the others of a wider stream stay silent
    // rather than keep what an earlier cycle left in the device's buffer.
    if (routed)
        for (std::uint32_t i = 0; i < buffers.count; ++i)
            std::memset(buffers.buffers[i].data, 0, buffers.buffers[i].bytes);
    TrackSlot& slot = slots[static_cast<std::size_t>(p)];
    const std::int64_t loaded = slot.framesLoaded.load(std::memory_order_acquire);
    // A source that failed before its first frame leaves a complete slot with nothing in it:
    // that is the track's end, or the output plays silence for it until the user acts.
    const bool endedEmpty = loaded <= 0 && (slot.state.load(std::memory_order_acquire) &
                                            (SlotEndOfTrack | SlotLoadingBit | SlotSourceFailed)) ==
                                               (SlotEndOfTrack | SlotSourceFailed);
    if (stateWord.load() != 0 || (loaded <= 0 && !endedEmpty) || slotEnded.load()) {
        // The idle of the format the device runs in: the slot played before a switch, or the
        // first track's own while its start is being settled (the device was set up in its
        // format before it started). Plain zeros there would take a DoP converter out of DSD.
        const int previous = previousSlot.load();
        m_silence(buffers, routes, previous == 0 || previous == 1 ? previous : p, frames, routed);
        return 0;
    }
    const std::uint32_t unit = slot.framesPerBlock.valueOr(1);
    const std::int64_t cycleFrames = static_cast<std::int64_t>(frames) * unit;
    const std::int64_t played = slot.framesPlayed.load();
    const std::int64_t expected = slot.framesExpected.load(std::memory_order_acquire);
    const auto rate = static_cast<std::int64_t>(slot.sampleRate);
    if (starts != m_dryStarts) {
        m_dryStarts = starts;
        m_dryFrames = 0;
        m_refilling = false;
        m_hasStalled = false;
        m_steadyFrames = 0;
    }
    // A source that still owes frames and ran short (a stream whose host sends slower than it
    // plays, or stopped) is not played a piece at a time as its bytes trickle in, which is
    // heard as a stutter: the slot is held silent until it has a margin again, a moment's
    // after a dip, seconds once it has stalled. A stall (short for half a second, counted
    // over dips close together) is told, and its end once the margin is there. A decoder
    // just behind at a track's start is no stall.
    bool starved = false;
    if (m_refilling) {
        const std::int64_t margin = m_hasStalled ? rate * kRefillSeconds : rate / kDipMarginDivisor;
        if (loaded < expected && loaded - played < margin) {
            m_dryFrames += cycleFrames;
            if (m_dryFrames >= rate / 2)
                m_hasStalled = true;
            starved = m_hasStalled;
            if (starved != m_starved.load(std::memory_order_relaxed)) {
                m_starved.store(starved);
                m_signalNotifier(eventStarved);
            }
            m_silence(buffers, routes, p, frames, routed);
            return 0;
        }
        m_refilling = false;
        m_steadyFrames = 0;
        if (m_hasStalled)
            m_dryFrames = 0;
    }
    const bool dry = played + cycleFrames > loaded && loaded < expected;
    if (dry) {
        m_refilling = true;
        m_dryFrames += played + cycleFrames - loaded;
    } else if ((m_steadyFrames += cycleFrames) >= rate * kSteadySeconds) {
        m_dryFrames = 0;
    }
    if (starved != m_starved.load(std::memory_order_relaxed)) {
        m_starved.store(starved);
        m_signalNotifier(eventStarved);
    }
    std::int64_t n = cycleFrames;
    bool ranOut = false;
    bool finished = false;
    std::int64_t skip = 0;
    // A change of rate inside the slot: the frames before it play at the running rate, the
    // rest of the cycle is silent, and the device switches before the frames after it play.
    const std::int64_t rateAt = slot.rateChangeFrame.load(std::memory_order_acquire);
    if (rateAt >= played && rateAt < played + cycleFrames && rateAt <= loaded) {
        n = rateAt - played;
        if (!m_silence(buffers, routes, p, frames, routed))
            return routed ? 0 : 1;
        m_writeFrames(buffers, routes, slot, played, 0, n, routed, volume);
        slot.framesPlayed.store(played + n);
        stateWord.fetch_or(rateChange);
        m_signalNotifier(eventRateReached);
        return 0;
    }
    if (played + cycleFrames > loaded) {
        ranOut = true;
        n = loaded > played ? loaded - played : 0;
        if (!m_silence(buffers, routes, p, frames, routed))
            return routed ? 0 : 1;
        finished = loaded >= slot.framesExpected.load(std::memory_order_acquire);
        skip = finished ? n : 0;
    }
    m_writeFrames(buffers, routes, slot, played, 0, n, routed, volume);
    slot.framesPlayed.store(played + n);

    std::uint32_t events = 0;
    const auto second = static_cast<std::int32_t>((played + n) / slot.sampleRate.valueOr(1));
    if (second != slot.lastSecond) {
        slot.lastSecond = second;
        events |= eventPosition;
    }
    if (ranOut && finished) {
        slotEnded.store(true);
        const int q = playingSlot.load();
        const int o = p ^ 1;
        TrackSlot& next = slots[static_cast<std::size_t>(o)];
        m_splicingSlot.store(o);
        if (next.spliceable.load() && next.sampleRate == slot.sampleRate) {
            if (next.bitsPerSample == slot.bitsPerSample) {
                const std::uint32_t nextUnit = next.framesPerBlock.valueOr(1);
                std::int64_t m = (cycleFrames - skip) / unit * nextUnit;
                m = std::min(m, next.framesLoaded.load(std::memory_order_acquire));
                if (m > 0) {
                    m_writeFrames(buffers, routes, next, 0, static_cast<std::uint32_t>(skip / unit), m, routed, volume);
                    next.framesPlayed.store(m);
                    // The next track has begun: keep playing it in the following cycles
                    // instead of waiting for the main thread to make it the playing slot, so
                    // a late main thread cannot put silence between two tracks.
                    previousSlot.store(p);
                    playingSlot.store(o);
                    slotEnded.store(false);
                }
            } else {
                stateWord.fetch_or(formatChange);
            }
        } else if (next.spliceable.load()) {
            stateWord.fetch_or(next.bitsPerSample != slot.bitsPerSample ? (rateChange | formatChange) : rateChange);
        }
        m_splicingSlot.store(-1);
        if (!(stateWord.load() & paused)) {
            slotFinished.store(true);
            finishedSlot.store(q);
            events |= eventSlotFinished;
        }
    }
    if (events)
        m_signalNotifier(events);
    return 0;
}

}  // namespace Corvelane::Audio
