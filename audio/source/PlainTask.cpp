// SPDX-License-Identifier: GPL-3.0-or-later
// The plain loading task, for slots that take the source's float samples as they are, and
// the synchronous integer read used by analysis.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/source/AudioFileLoader.h"
#include "audio/source/ChannelRouter.h"
#include "audio/source/ConverterLatency.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

// Fills a slot with interleaved float frames, and separately serves a blocking integer read from
// the same source. The loading task reads straight into the slot's buffer, changes the samples in
// place and only then raises the loaded count, which is also the next write position. It ends on
// an abort, the byte limit, the target, a failure or the source's end, then clears the loading bit
// and posts a last progress. The integer read goes directly to the source when no conversion
// applies; otherwise it runs through the chain's process buffers and converters, whose running
// totals live in the chain.
void AudioFileLoader::m_loadTaskPlain(TaskRecord& task)
{
    auto& loaded = *task.slot.loadedFrames;
    auto& target = *task.slot.targetFrames;
    auto& state = *task.slot.state;
    const std::uint32_t width = processChannels;
    // A block is five seconds of output, or one second when the length is unknown: 220500 or 44100
    // frames at 44100 Hz.
    const std::int64_t blockFrames = std::int64_t(outputRate) * (unknownLength ? 1 : 5);
    std::int32_t status = 0;
    std::int64_t lastCount = -1;
    bool failed = false;

    while (!abortRequested.load()) {
        if (!task.fitsAll && m_bytesForFrames(std::uint64_t(loaded.load())) >= task.byteLimit)
            break;
        std::int64_t n = blockFrames;
        // The last block is cut to the target: with 441000 frames loaded of 500000 and a block of
        // 220500, n becomes 59000. At the target n is 0 and the loop ends without a read.
        if (loaded.load() + n > target.load()) {
            n = target.load() - loaded.load();
            lastCount = n;
            if (n <= 0)
                break;
        }
        float* at = reinterpret_cast<float*>(*task.slot.buffer + m_bytesForFrames(std::uint64_t(loaded.load())));
        std::int64_t v = readInterleavedFloat(at, std::uint64_t(n), status);
        // Frames still to be dropped are subtracted, so the position is counted from the first
        // frame kept: nothing loaded and 1000 to skip gives -1000.
        m_noteRateChange(loaded.load() - task.skipFrames);
        const std::int64_t read = v;
        lastCount = v;
        const bool ended = status == ReadStatusEnd;
        // The end can arrive together with the last frames. Clearing the status lets them pass
        // through the same steps as any block; `ended` stops the loop after they are counted.
        if (ended)
            status = 0;
        if (status == 0 && v > 0) {
            readPosition += v;
            if (processingEnabled && dsdOutputKind == 0 && gainEnabled && gain != 1.0) {
                const float g = float(gain);
                for (std::int64_t i = 0; i < v * width; ++i)
                    at[i] *= g;
            }
            if (task.skipFrames > 0) {
                // The frames before the track may span several reads (a track lasting less
                // than its offset): drop what this read holds of them and the rest next time.
                const std::int64_t skip = std::min(task.skipFrames, v);
                // Source and destination overlap whenever fewer frames are dropped than kept,
                // hence memmove. Dropping 1000 of 5000 frames moves the other 4000 to the front;
                // dropping them all moves nothing and leaves v at 0.
                std::memmove(at, at + skip * width, std::size_t(v - skip) * width * sizeof(float));
                v -= skip;
                task.skipFrames -= skip;
                // The limit shrinks by the bytes dropped; the minimum keeps the unsigned value
                // from wrapping below zero.
                task.byteLimit -= std::min<std::uint64_t>(task.byteLimit, m_bytesForFrames(std::uint64_t(skip)));
            }
            // This comes after the drop, so only the frames that stay are negated.
            if (polarityInverted)
                for (std::int64_t i = 0; i < v * width; ++i)
                    at[i] = -at[i];
        }
        // A read wholly taken by the dropped frames is progress, not a failure.
        if (status != 0 || (read < 1 && !ended)) {
            // The read's frames never count: a change of rate read with them is not marked.
            m_dropRateChange();
            logMessage("Fatal error reading audio file " + loggableLocation() + " aborting loading at frame " +
                           std::to_string(target.load()),
                       3);
            // The target falls back to what was loaded, so the length posted below covers just the
            // frames that arrived before the failure.
            target.store(loaded.load());
            if (task.slot.readPositionOut)
                *task.slot.readPositionOut = readPosition;
            if (task.slot.endFrameOut)
                *task.slot.endFrameOut = loaded.load() + task.baseFrame;
            state.fetch_or(SlotComplete | SlotFailed);
            const std::int64_t total = target.load() + task.baseFrame;
            m_postLength(task.slot.slot, total, double(total) / double(outputRate));
            task.fitsAll = true;
            failed = true;
            break;
        }
        if (v > 0) {
            std::vector<double*> planes;  // the waveform reads interleaved floats through doubles
            if (waveformRequested && dsdOutputKind == 0 && waveform && width > 0) {
                std::vector<std::vector<double>> copy(width, std::vector<double>(std::size_t(v)));
                for (std::int64_t f = 0; f < v; ++f)
                    for (std::uint32_t c = 0; c < width; ++c)
                        copy[c][std::size_t(f)] = at[f * width + c];
                // The plane pointers refer into `copy`, which therefore has to outlive the
                // waveform call.
                for (auto& plane : copy)
                    planes.push_back(plane.data());
                m_updateWaveform(planes.data(), width, loaded.load() + task.requestedFrame, v, std::int64_t(outputRate));
            }
            // The rate change is taken while the loaded count still names this block's first
            // frame; the count rises last, once the samples are final.
            m_takeRateChange(task);
            loaded.fetch_add(v);
        }
        // With an unknown length, progress is held back until more than two seconds are loaded,
        // that is from frame 96001 at 48000 Hz.
        if (!unknownLength || loaded.load() > 2 * std::int64_t(outputRate))
            m_postProgress(task.slot.slot, task.baseFrame, loaded.load(), target.load(), false);
        if (ended) {
            // The source's real end: whatever the length said, the track is complete here.
            state.fetch_or(SlotComplete);
            task.fitsAll = true;
            lastCount = 0;
            break;
        }
    }
    if (!abortRequested.load() && !failed) {
        // A zero count with a gap left means that the source ended early: 990 frames loaded
        // against a target of 1000. When the target itself stopped the loop the gap is 0 and this
        // is skipped.
        if (lastCount == 0 && target.load() - loaded.load() > 1) {
            state.fetch_or(SlotComplete);
            task.fitsAll = true;
        }
        // The length is corrected to the real frame count only if the slot holds the track to its
        // end; a slot stopped by its byte limit posts none.
        if (task.fitsAll && status == 0) {
            target.store(loaded.load());
            const std::int64_t total = loaded.load() + task.baseFrame;
            m_postLength(task.slot.slot, total, double(total) / double(outputRate));
        }
        if (task.slot.readPositionOut)
            *task.slot.readPositionOut = readPosition;
        if (task.slot.endFrameOut)
            *task.slot.endFrameOut = loaded.load() + task.baseFrame;
        target.store(loaded.load());
    }
    // Every way out of the loop passes here, an abort included, so the slot is not left marked as
    // loading.
    state.fetch_and(~SlotLoading);
    m_postProgress(task.slot.slot, task.baseFrame, loaded.load(), target.load(), true);
}

std::int64_t AudioFileLoader::readIntegerFrames(std::int32_t* values, std::int64_t frames, int* status)
{
    std::int32_t readStatus = 0;
    // `status` is written only for negative codes. On success, on the end of the source and here
    // it keeps the caller's value, so the caller sets it beforehand.
    if (frames <= 0)
        return 0;
    if (processingRate == outputRate || !rateConversion || !chain) {
        std::int64_t got = readInterleavedInt32(values, std::uint64_t(frames), readStatus);
        // A source that serves no integer words (DSD turned into PCM) refuses the read
        // without a status: its float frames are read into the same buffer and turned into
        // 24-bit words in place.
        if (got < 0 && readStatus == 0) {
            // Float and integer samples are both four bytes wide, so the same buffer holds either.
            // The copy through memcpy below reads each float before its word is overwritten.
            got = readInterleavedFloat(reinterpret_cast<float*>(values), std::uint64_t(frames), readStatus);
            const std::size_t count = got > 0 ? std::size_t(got) * ChannelRouter(*this).outputChannels() : 0;
            for (std::size_t i = 0; i < count; ++i) {
                float sample;
                std::memcpy(&sample, values + i, sizeof sample);
                values[i] = floatToInt24(sample);
            }
        }
        if (status && readStatus < 0)
            *status = readStatus;
        return got;
    }
    ProcessingChain& ch = *chain;
    // Never more than the process buffers hold, whatever the caller asks for.
    std::int64_t n = frames * std::int64_t(processingRate) / std::int64_t(outputRate);
    n = std::clamp<std::int64_t>(n, 1, std::int64_t(ch.processCapacity));
    ch.noteProcessWrite(std::uint64_t(n), 1);
    const std::int64_t got = readPlanar(ch.processBuffers.data(), std::uint64_t(n), readStatus);
    if (got <= 0) {
        if (status && readStatus < 0)
            *status = readStatus;
        return got;
    }
    std::int64_t produced = 0;
    for (std::size_t k = 0; k < ch.converters.size(); ++k) {
        if (!ch.convertedBuffers[k] || !ch.outputBuffers[k])
            continue;
        const std::int64_t p =
            ch.converters[k]->process(ch.convertedBuffers[k], got, ch.outputBuffers[k], std::int64_t(ch.convertedCapacity));
        // All converters get the same number of input frames, and the first one's count stands for
        // the block.
        if (k == 0)
            produced = p;
    }
    ch.fedFrames += got;
    ch.producedFrames += produced;
    converterLatency = heldConverterFrames(ch.fedFrames, ch.producedFrames, processingRate, outputRate);
    // A read shorter than asked is taken as the source's end, so the frames the converters still
    // hold are flushed in behind those just produced, within the capacity that remains.
    if (got < n && converterLatency > 0) {
        std::int64_t flushed = 0;
        for (std::size_t k = 0; k < ch.converters.size(); ++k) {
            if (!ch.outputBuffers[k])
                continue;
            const std::int64_t d = ch.converters[k]->flush(ch.outputBuffers[k] + produced, std::int64_t(ch.convertedCapacity) - produced);
            if (k == 0)
                flushed = d;
        }
        produced += flushed;
        converterLatency = 0;
    }
    // The depth is rounded up to whole bytes, with 8 as the least: 20 bits become 24 and the scale
    // is 8388608.
    const unsigned b = (outputBits + 7) & ~7u;
    const double scale = std::ldexp(1.0, int(std::max(b, 8u)) - 1);
    const std::int64_t count = std::min(produced, frames);
    // The converters' output buffers are these decode buffers, as prepareProcessing sets them up,
    // so the result is picked up here by decoded channel.
    for (std::uint32_t c = 0; c < decodedChannels && c < ch.decodeBuffers.size(); ++c)
        for (std::int64_t j = 0; j < count; ++j) {
            // The upper bound is just under 1.0, so that full scale fits the word: at 32 bits it
            // gives 2147483647, where 1.0 would give 2147483648 and overflow.
            const double v = std::clamp(ch.decodeBuffers[c][j], -1.0, 0.9999999995343387) * scale;
            values[std::size_t(j) * decodedChannels + c] = std::int32_t(std::trunc(v));
        }
    return count;
}

}  // namespace Corvelane::Audio
