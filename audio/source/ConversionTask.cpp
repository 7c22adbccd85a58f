// SPDX-License-Identifier: GPL-3.0-or-later
// The loading task with the conversion chain: read, gain, polarity, rate conversion,
// interleaving and conversion into the slot format, with the hand-over of the converter's
// tail between consecutive tracks.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/source/AudioFileLoader.h"
#include "audio/source/ConverterLatency.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// The largest value below 1.0 that every integer slot format still writes without clipping.
constexpr double ClipHigh = 0.9999999995343387;

// Frames read, interleaved and converted at a time when a block goes through in pieces:
// small enough for a piece to stay in the first-level cache between the steps.
constexpr std::int64_t PieceFrames = 1024;

void clip(double* samples, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        samples[i] = std::clamp(samples[i], -1.0, ClipHigh);
}

// Lowers `low` to the smallest and raises `high` to the largest of `count` samples. Both
// start at or around zero (low <= 0 <= high), and only a sample strictly below or above
// replaces them, so a NaN or a negative zero never enters: the lanes' partial results then
// combine to exactly what one pass in order gives.
void widenRange(const double* samples, std::int64_t count, double& low, double& high)
{
    std::int64_t f = 0;
#if defined(__SSE2__)
    if (count >= 4) {
        // minpd and maxpd keep their second operand unless the first is strictly beyond it.
        __m128d lows[2] = {_mm_set1_pd(low), _mm_set1_pd(low)};
        __m128d highs[2] = {_mm_set1_pd(high), _mm_set1_pd(high)};
        for (; f + 4 <= count; f += 4) {
            const __m128d a = _mm_loadu_pd(samples + f), b = _mm_loadu_pd(samples + f + 2);
            lows[0] = _mm_min_pd(a, lows[0]);
            lows[1] = _mm_min_pd(b, lows[1]);
            highs[0] = _mm_max_pd(a, highs[0]);
            highs[1] = _mm_max_pd(b, highs[1]);
        }
        alignas(16) double lanes[4];
        _mm_store_pd(lanes, _mm_min_pd(lows[0], lows[1]));
        _mm_store_pd(lanes + 2, _mm_max_pd(highs[0], highs[1]));
        low = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
        high = lanes[2] > lanes[3] ? lanes[2] : lanes[3];
    }
#endif
    for (; f < count; ++f) {
        const double v = samples[f];
        if (v < low)
            low = v;
        else if (v > high)
            high = v;
    }
}

}  // namespace

void AudioFileLoader::m_updateWaveform(double* const* buffers, std::uint32_t count, std::int64_t firstFrame,
                                       std::int64_t frames, std::int64_t frameRate)
{
    if (!waveformRequested || !waveform || waveform->size() < 10000 || frames <= 0 || sampleRate == 0)
        return;
    // Tracks shorter than 10000 frames give one frame per bucket rather than none.
    const std::int64_t bucketFrames =
        std::max<std::int64_t>(1, (endFrame - startFrame) * frameRate / std::int64_t(sampleRate) / 10000);
    auto& table = *waveform;
    const std::int64_t first = std::min<std::int64_t>(10000, firstFrame / bucketFrames);
    const std::int64_t last = std::min<std::int64_t>(10000, (firstFrame + frames) / bucketFrames);
    for (std::int64_t bucket = first, j = 0; bucket < last; ++bucket, ++j) {
        double low = 0, high = 0;
        const std::int64_t from = j * bucketFrames;
        const std::int64_t to = std::min((j + 1) * bucketFrames, frames);
        for (std::uint32_t c = 0; c < count; ++c)
            if (buffers[c] && to > from)
                widenRange(buffers[c] + from, to - from, low, high);
        table[std::size_t(bucket)] = {low, high};
    }
}

void AudioFileLoader::m_stretchWaveform(std::int64_t requested, std::int64_t loaded, std::int64_t target)
{
    if (!waveformRequested || !waveform || waveform->size() < 10000 || loaded >= target * 9 / 10 ||
        requested + target <= 0)
        return;
    auto& table = *waveform;
    for (std::int64_t k = 9999; k >= 0; --k)
        table[std::size_t(k)] = table[std::size_t(k * (requested + loaded) / (requested + target))];
}

void AudioFileLoader::m_saveContinuation(const TaskRecord& task, std::int64_t carried)
{
    const std::int64_t loaded = task.slot.loadedFrames->load();
    continuation.previousTarget = task.slot.targetFrames;
    continuation.previousLoaded = task.slot.loadedFrames;
    continuation.previousBase = task.baseFrame;
    continuation.writePointer = *task.slot.buffer + m_bytesForFrames(std::uint64_t(loaded));
    continuation.writeLimit = *task.slot.buffer + task.totalBytes;
    continuation.previousSlot = task.slot.slot;
    continuation.pendingFrames = std::max<std::int64_t>(0, converterLatency);
    continuation.carriedFrames = carried;
}

std::int64_t AudioFileLoader::m_writeContinuation(std::int64_t produced)
{
    LoadingContinuation& c = continuation;
    const std::int64_t carryOut = c.carriedFrames * std::int64_t(outputRate) / std::int64_t(processingRate);
    const std::int64_t share = c.pendingFrames + carryOut;
    const std::uint64_t frameBytes = m_bytesForFrames(1);
    // Never past the end of the previous slot's memory.
    const std::int64_t room = frameBytes ? std::int64_t(std::uint64_t(c.writeLimit - c.writePointer) / frameBytes) : 0;
    const std::int64_t take = std::min({share, produced, room});
    std::int64_t written = 0;
    if (take > 0 && outputConverter)
        written = m_convertFrames(chain->interleavedBuffer, c.writePointer, take);
    if (share <= produced) {
        const std::int64_t loaded = c.previousLoaded->fetch_add(written) + written;
        c.previousTarget->store(loaded);
        const std::int64_t total = loaded + c.previousBase;
        const int previousSlot = c.previousSlot;
        const std::int64_t base = c.previousBase;
        std::weak_ptr<LoaderProgressListener> listener = progressListener;
        if (auto previous = c.previousLoader.lock())
            previous->continuation.reset();
        c.reset();
        m_postLength(previousSlot, total, double(total / std::int64_t(outputRate)));
        m_postProgress(previousSlot, base, loaded, loaded, true);
        // What follows the previous track's share is this track's own output.
        const std::size_t sampleBytes = sizeof(double) * decodedChannels;
        const std::size_t unit = framesPerSample();
        std::memmove(chain->interleavedBuffer, chain->interleavedBuffer + std::size_t(share) / unit * sampleBytes,
                     std::size_t(produced - share) / unit * sampleBytes);
        return produced - share;
    }
    c.pendingFrames = share - produced;
    c.writePointer += m_bytesForFrames(std::uint64_t(written));
    const std::int64_t loaded = c.previousLoaded->fetch_add(written) + written;
    c.carriedFrames = 0;
    m_postProgress(c.previousSlot, c.previousBase, loaded, c.previousTarget->load(), false);
    return 0;
}

std::int64_t AudioFileLoader::m_convertFrames(const std::uint8_t* in, std::uint8_t* out, std::int64_t frames) const
{
    const std::int64_t unit = framesPerSample();
    return std::int64_t((*outputConverter)(in, out, std::uint64_t(frames / unit))) * unit;
}

void AudioFileLoader::m_interleave(std::int64_t from, std::int64_t frames, std::uint8_t* out) const
{
    // The buffers hold one double per container sample: several frames each in native DSD.
    const std::int64_t unit = framesPerSample();
    from /= unit;
    frames /= unit;
    const ProcessingChain& ch = *chain;
    const std::uint32_t outChannels = decodedChannels;
    double* interleaved = reinterpret_cast<double*>(out);
    if (outChannels == 2 && ch.decodeBuffers.size() >= 2 && ch.decodeBuffers[0] && ch.decodeBuffers[1]) {
        const double* left = ch.decodeBuffers[0] + from;
        const double* right = ch.decodeBuffers[1] + from;
        for (std::int64_t f = 0; f < frames; ++f) {
            interleaved[2 * f] = left[f];
            interleaved[2 * f + 1] = right[f];
        }
        return;
    }
    for (std::uint32_t k = 0; k < outChannels; ++k) {
        const double* src = k < ch.decodeBuffers.size() ? ch.decodeBuffers[k] : nullptr;
        double* dst = interleaved + k;
        if (src)
            for (std::int64_t f = 0; f < frames; ++f)
                dst[std::size_t(f) * outChannels] = src[from + f];
        else
            for (std::int64_t f = 0; f < frames; ++f)
                dst[std::size_t(f) * outChannels] = 0.0;
    }
}

void AudioFileLoader::m_convertInterleaved(std::int64_t from, std::int64_t frames, std::uint8_t* slot)
{
    // Interleaving and converting a piece at a time keeps the samples in cache between the two
    // steps instead of passing a whole block through memory twice.
    std::uint8_t* scratch = chain->interleavedBuffer;
    const std::int64_t piece = PieceFrames * framesPerSample();
    for (std::int64_t done = 0; done < frames; done += piece) {
        const std::int64_t n = std::min(piece, frames - done);
        m_interleave(from + done, n, scratch);
        m_convertFrames(scratch, slot + m_bytesForFrames(std::uint64_t(done)), n);
    }
}

void AudioFileLoader::m_applyGainAndPolarity(std::int64_t from, std::int64_t frames)
{
    ProcessingChain& ch = *chain;
    // Gain goes on PCM, also on the PCM the upsampler turns into DSD.
    if (gainEnabled && gain != 1.0 && processingEnabled && (dsdOutputKind == 0 || dsdUpsampler))
        for (double* block : ch.processBuffers)
            if (block)
                for (std::int64_t f = from; f < from + frames; ++f)
                    block[f] *= gain;
    if (polarityInverted)
        for (double* block : ch.deviceBuffers)
            if (block)
                for (std::int64_t f = from; f < from + frames; ++f)
                    block[f] = -block[f];
}

bool AudioFileLoader::m_slotTakesSourceIntegers()
{
    const bool gainApplies = gainEnabled && gain != 1.0 && processingEnabled && dsdOutputKind == 0;
    // Native DSD of a DSD source goes through unchanged; DSD the upsampler makes never does.
    return outputConverter && !rateConversion && !gainApplies && !polarityInverted && (dsdOutputKind == 0 || !dsdUpsampler) &&
           readsConverted(*outputConverter);
}

void AudioFileLoader::m_loadTask(TaskRecord& task)
{
    ProcessingChain& ch = *chain;
    const std::int64_t unit = framesPerSample();
    auto& loaded = *task.slot.loadedFrames;
    auto& target = *task.slot.targetFrames;
    auto& state = *task.slot.state;
    const std::int64_t blockFrames =
        dsdUpsampler ? m_upsamplerRunFrames() : std::int64_t(processingRate) * (unknownLength ? 1 : 5);
    std::int64_t framesProcessed = 0;
    bool stop = false;
    bool permitTaken = false;
    bool waitLater = false;
    bool endSeen = false;
    bool failed = false;
    bool heldOver = false;
    std::int32_t status = 0;
    std::int64_t produced = 0;

    // A chain fresh from its allocation is already silent.
    if (continuation.carriedFrames == 0 && !ch.silent)
        for (SampleBlock block : ch.decodeBuffers)
            if (block)
                std::fill(block, block + ch.decodeCapacity, 0.0);
    ch.silent = false;

    while (!abortRequested.load()) {
        if ((!task.fitsAll && m_bytesForFrames(std::uint64_t(loaded.load())) >= task.byteLimit) || stop)
            break;
        // Once the whole rest of the track fits, count what is left in source frames: going
        // through the output rate would round away the track's last frames.
        const std::int64_t remaining =
            task.fitsAll && !unknownLength
                ? std::max<std::int64_t>(0, endFrame - startFrame - task.requestedFrame) - framesProcessed
                : target.load() * std::int64_t(processingRate) / std::int64_t(outputRate) - framesProcessed;
        std::int64_t n = blockFrames;
        if (remaining < n) {
            if (!task.fitsAll) {
                target.store(loaded.load());
                break;
            }
            n = std::min(remaining, blockFrames);
            if (n <= 0 || n * std::int64_t(outputRate) / std::int64_t(processingRate) == 0)
                break;
        }
        const std::int64_t c = continuation.carriedFrames;
        if (c + n > blockFrames)
            n = blockFrames - c;
        // Every read below, whole or in pieces, writes inside [c, c + n) of the process buffers.
        ch.noteProcessWrite(std::uint64_t(c + n), std::uint64_t(unit));
        std::vector<double*> at(ch.processBuffers.size());
        for (std::size_t k = 0; k < at.size(); ++k)
            at[k] = ch.processBuffers[k] ? ch.processBuffers[k] + c / unit : nullptr;
        // Without rate conversion each frame's slot bytes depend on that frame alone, so the
        // block can go into the slot a piece at a time while the piece is still in cache. The
        // frames count as loaded only once the whole block is through, as in the general path.
        const bool piecewise = !rateConversion && !dsdUpsampler && c == 0 && !continuation.writePending() && outputConverter;
        // A whole block that is not the track's last and feeds no waveform is not needed again
        // once it is in the slot: its pieces all pass through the head of the process buffers,
        // so the block never travels through memory as doubles.
        // Only PCM draws the overview from the buffers (a DSD source draws its own as it reads).
        const bool rotating = piecewise && n == blockFrames && !(waveformRequested && waveform && dsdOutputKind == 0);
        // Such a block that nothing changes on its way goes from the decoder's integers
        // straight into the slot.
        const bool direct = rotating && m_slotTakesSourceIntegers();
        std::int64_t got = 0;
        if (piecewise) {
            std::uint8_t* slotAt = *task.slot.buffer + m_bytesForFrames(std::uint64_t(loaded.load()));
            std::vector<double*> pieceAt(at.size());
            while (got < n && status == 0) {
                const std::int64_t place = rotating ? 0 : got;
                for (std::size_t k = 0; k < at.size(); ++k)
                    pieceAt[k] = at[k] ? at[k] + place / unit : nullptr;
                const std::int64_t want = direct ? n - got : std::min(n - got, PieceFrames * unit);
                std::uint8_t* into = slotAt + m_bytesForFrames(std::uint64_t(got));
                std::int64_t g = direct ? readConverted(*outputConverter, into, std::uint64_t(want), status)
                                        : readPlanar(pieceAt.data(), std::uint64_t(want), status);
                m_noteRateChange(loaded.load() + got);
                if (g < 0) {
                    status = ReadStatusError;
                    g = 0;
                }
                if (g > 0) {
                    if (!direct) {
                        m_applyGainAndPolarity(place, g);
                        m_convertInterleaved(place, g, into);
                    }
                    got += g;
                }
                if (g < want)
                    break;
            }
        } else {
            got = n > 0 ? readPlanar(at.data(), std::uint64_t(n), status) : 0;
            m_noteRateChange(loaded.load());
            if (got < 0) {
                status = ReadStatusError;
                got = 0;
            }
        }
        const std::int64_t frames = got + c;
        if (status == ReadStatusEnd) {
            status = 0;
            state.fetch_or(SlotComplete);
            task.fitsAll = true;
            endSeen = true;
        }
        if (status == 0 && frames > 0) {
            readPosition += got;
            if (!piecewise && got > 0)
                m_applyGainAndPolarity(c, got);
            if (frames < blockFrames) {
                const std::uint64_t clearFrom = std::uint64_t(frames / unit);
                const std::uint64_t clearTo =
                    std::max(clearFrom, std::min(std::uint64_t(blockFrames / unit), ch.processWrittenTo));
                for (double* block : ch.deviceBuffers)
                    if (block)
                        std::fill(block + clearFrom, block + clearTo, 0.0);
                if (!task.fitsAll) {
                    const std::uint64_t needed = m_bytesForRemainder(task.requestedFrame);
                    if (needed > task.totalBytes) {
                        stop = true;
                    } else {
                        target.store(std::int64_t(m_framesForBytes(needed)));
                        state.fetch_or(SlotComplete);
                        task.fitsAll = true;
                        task.byteLimit = needed;
                    }
                }
                if (task.fitsAll) {
                    if (continuation.writePending()) {
                        waitLater = true;
                    } else if (!rateConversion && !dsdUpsampler) {
                        // Without a converter's or a modulator's state no next track continues
                        // this chain, so the last block has nobody to wait for: it completes at
                        // once, and a short next track is in its slot before this one ends.
                        waitLater = false;
                    } else {
                        m_takePermit(permitTaken);
                        // A block that ended early while passing through in pieces is already
                        // whole in the slot and no longer in the buffers; without rate
                        // conversion nothing is left to hand over, so it simply completes here.
                        // The upsampler drains its own tail at the track's end instead.
                        if (hold.load() && !rotating && !dsdUpsampler) {
                            // The next track continues this chain: this last, unconverted block
                            // goes through the converter at the head of the next track's first.
                            m_saveContinuation(task, frames);
                            heldOver = true;
                            break;
                        }
                        waitLater = false;
                    }
                }
            }
        }

        // Only PCM draws the overview; packed and native DSD words are no signal.
        if (dsdOutputKind == 0)
            m_updateWaveform(ch.convertedBuffers.data(), std::uint32_t(ch.convertedBuffers.size()),
                             task.requestedFrame * std::int64_t(processingRate) / std::int64_t(sampleRate) + framesProcessed,
                             status == 0 ? frames : 0, std::int64_t(processingRate));

        if (rateConversion) {
            produced = 0;
            if (status == 0 && frames > 0) {
                for (std::size_t k = 0; k < ch.converters.size(); ++k) {
                    if (!ch.convertedBuffers[k] || !ch.outputBuffers[k])
                        continue;
                    const std::int64_t p = ch.converters[k]->process(ch.convertedBuffers[k], frames, ch.outputBuffers[k],
                                                                     std::int64_t(ch.convertedCapacity));
                    if (k == 0)
                        produced = p;
                }
                ch.fedFrames += frames;
                ch.producedFrames += produced;
            }
            converterLatency = heldConverterFrames(ch.fedFrames, ch.producedFrames, processingRate, outputRate);
            for (double* block : ch.outputBuffers)
                if (block)
                    clip(block, produced);
            auto capBytes = [&] {
                const std::int64_t carryOut = c * std::int64_t(outputRate) / std::int64_t(processingRate);
                const std::uint64_t end = m_bytesForFrames(std::uint64_t(std::max<std::int64_t>(0, loaded.load() + produced - carryOut)));
                if (end > task.byteLimit) {
                    if (end > task.totalBytes || rangeSet)
                        produced = framesWithinLimit(std::int64_t(m_framesForBytes(task.byteLimit)), carryOut, loaded.load());
                    else
                        task.byteLimit = end;
                }
            };
            capBytes();
            const bool lastBlock = frames < blockFrames ||
                                   framesProcessed + frames - c ==
                                       target.load() * std::int64_t(processingRate) / std::int64_t(outputRate);
            if (lastBlock && converterLatency > 0 && task.fitsAll && (status == 0 || endSeen)) {
                {
                    // The previous track's share, if any, comes first in this block's output
                    // either way; only a continuation of this track must wait for that write.
                    m_takePermit(permitTaken);
                    if (hold.load()) {
                        // The tail stays in the converter and goes to this slot through the
                        // next track's first block.
                        waitLater = true;
                    } else {
                        std::int64_t drained = 0;
                        for (std::size_t k = 0; k < ch.converters.size(); ++k) {
                            if (!ch.outputBuffers[k])
                                continue;
                            const std::int64_t room = std::int64_t(ch.convertedCapacity) - produced;
                            const std::int64_t d = ch.converters[k]->flush(ch.outputBuffers[k] + produced, room);
                            clip(ch.outputBuffers[k] + produced, d);
                            if (k == 0)
                                drained = d;
                        }
                        produced += drained;
                        ch.fedFrames = 0;
                        ch.producedFrames = 0;
                        converterLatency = 0;
                        for (auto& converter : ch.converters)
                            converter->clear();
                        capBytes();
                    }
                }
            }
        } else if (dsdUpsampler) {
            // The last block also drains the converters' tails, so the track keeps its end.
            const bool last = task.fitsAll && (frames < blockFrames || endSeen || remaining <= blockFrames);
            produced = status == 0 && frames > 0 ? m_upsampleBlock(frames, last) : 0;
            if (produced < 0) {
                status = ReadStatusError;
                produced = 0;
            }
        } else {
            produced = status == 0 ? frames : 0;
        }

        if (frames <= 0 || status != 0) {
            // No frames of this block count: a change of rate read with them is not marked.
            m_dropRateChange();
            if (endSeen && status == 0) {
                // The source ended where it said it would, or a little before: a normal end.
                break;
            }
            logMessage("Fatal error reading audio file " + loggableLocation() + " aborting loading at frame " +
                           std::to_string(framesProcessed),
                       3);
            m_stretchWaveform(task.requestedFrame, loaded.load(), target.load());
            target.store(loaded.load());
            if (task.slot.readPositionOut)
                *task.slot.readPositionOut = readPosition;
            if (task.slot.endFrameOut)
                *task.slot.endFrameOut = loaded.load() + task.baseFrame;
            state.fetch_or(SlotComplete | SlotFailed);
            const std::int64_t total = target.load() + task.baseFrame;
            m_postLength(task.slot.slot, total, double(total / std::int64_t(outputRate)));
            task.fitsAll = true;
            failed = true;
            break;
        }
        framesProcessed += frames - c;
        m_takeRateChange(task);

        if (continuation.writePending()) {
            // The previous track's share comes out of the head of this block: the whole block
            // is interleaved first, and what follows the share is moved to the front.
            m_interleave(0, produced, ch.interleavedBuffer);
            produced = m_writeContinuation(produced);
            if (produced > 0) {
                const std::int64_t converted = m_convertFrames(
                    ch.interleavedBuffer, *task.slot.buffer + m_bytesForFrames(std::uint64_t(loaded.load())), produced);
                loaded.fetch_add(std::int64_t(converted));
            }
        } else {
            if (c)
                continuation.carriedFrames = 0;
            if (produced > 0) {
                std::uint8_t* into = *task.slot.buffer + m_bytesForFrames(std::uint64_t(loaded.load()));
                if (dsdUpsampler)
                    m_convertFrames(ch.interleavedBuffer, into, produced);  // packed by the upsampler
                else if (!piecewise)
                    m_convertInterleaved(0, produced, into);
                loaded.fetch_add(produced);
            }
        }
        if (!unknownLength || loaded.load() > 2 * std::int64_t(outputRate))
            m_postProgress(task.slot.slot, task.baseFrame, loaded.load(), target.load(), false);
        if (waitLater) {
            m_takePermit(permitTaken);
            if (hold.load()) {
                m_saveContinuation(task, 0);
                heldOver = continuation.pendingFrames > 0;
                if (heldOver)
                    break;
            }
        }
    }

    if (!abortRequested.load() && !heldOver && !failed) {
        if (produced <= 0 && target.load() - loaded.load() > 1) {
            state.fetch_or(SlotComplete);
            task.fitsAll = true;
        }
        if (task.fitsAll && status == 0) {
            m_stretchWaveform(task.requestedFrame, loaded.load(), target.load());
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
    // A track decoded to its end leaves nothing in the chain's blocks that anyone reads again:
    // its frames are in the slot, and the next track's first block is written before it is
    // read. Their pages would otherwise stay resident through the whole play (5 s of doubles a
    // channel, and as much again interleaved: some 15 MB at 192 kHz in stereo). A tail held
    // for the next track, frames carried into it, or the upsampler's own chain keep theirs.
    if (!abortRequested.load() && !heldOver && !failed && !dsdUpsampler && (state.load() & SlotComplete) &&
        continuation.carriedFrames == 0 && continuation.pendingFrames <= 0 && chain)
        chain->releasePages();
    const std::int64_t reported = heldOver ? target.load() : loaded.load();
    state.fetch_and(~SlotLoading);
    m_postProgress(task.slot.slot, task.baseFrame, reported, target.load(), true);
}

}  // namespace Corvelane::Audio
