// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a loading run: the slot memory, the budget, the position and the queued task.

#include <algorithm>
#include <climits>
#include <utility>
#include <sys/mman.h>

#include "audio/source/AudioFileLoader.h"
#include "foundation/log/Log.h"
#include "audio/conversion/AudioDSDUpsampler.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Audio {

// Sizes a run's share of a slot, moves the source and the conversion state to the requested frame,
// and queues the load at low priority. startLoadingTask does this on the caller's thread;
// m_runTask then loads in the background and reports through the slot's atomics and through blocks
// posted to the main queue. The byte and frame helpers turn slot capacity into frame targets. A
// loader shares its permits, abort flag and rate fields between those threads, the rates under a
// mutex where a running load changes them.
std::uint64_t AudioFileLoader::m_bytesForFrames(std::uint64_t frames) const
{
    return std::uint64_t((unsigned __int128)frames * outputFormat.blockAlign / std::max<std::uint32_t>(outputFormat.framesPerBlock, 1));
}

std::uint64_t AudioFileLoader::m_framesForBytes(std::uint64_t bytes) const
{
    // The inverse of m_bytesForFrames, also rounding down. With blockAlign 8 and one frame per
    // block, 4194304 bytes are 524288 frames.
    if (outputFormat.blockAlign == 0)
        return 0;
    return std::uint64_t((unsigned __int128)bytes * outputFormat.framesPerBlock / outputFormat.blockAlign);
}

std::uint64_t AudioFileLoader::m_bytesForRemainder(std::int64_t requested) const
{
    // A request at or past the track's end leaves nothing to load, not a negative count.
    const std::int64_t remainder = std::max<std::int64_t>(0, endFrame - (startFrame + requested));
    unsigned __int128 bytes = (unsigned __int128)remainder * outputFormat.blockAlign / std::max<std::uint32_t>(outputFormat.framesPerBlock, 1);
    // Source frames are scaled to the output rate: 441000 frames at 44100 Hz, going out at 96000
    // Hz with 8 bytes each, need 3528000 * 96000 / 44100 = 7680000 bytes. The result is capped
    // rather than wrapped.
    bytes = bytes * outputRate / std::max<std::uint32_t>(sampleRate, 1);
    return bytes > UINT64_MAX ? UINT64_MAX : std::uint64_t(bytes);
}

std::int32_t AudioFileLoader::startLoading(const SlotTarget& slot)
{
    // PCM output only here: no pause pattern is needed, silence is all zeros.
    return startLoadingTask(0, 0, slot);
}

// Drops what the converters still hold from the old position, so it can't sound after a seek. The
// counters go to zero along with the converters they describe.
void AudioFileLoader::m_resetConversionState()
{
    if (rateConversion && chain) {
        for (auto& converter : chain->converters)
            converter->clear();
        chain->fedFrames = 0;
        chain->producedFrames = 0;
    }
    converterLatency = 0;
    if (dsdUpsampler) {
        // The first run after a seek builds the converters and the modulators afresh.
        dsdUpsampler->reset();
        upsamplerLatency = 0;
    }
    // The previous loader may already be gone, hence the lock. Its continuation is cleared before
    // our own, because our reset also forgets the pointer to it.
    if (auto previous = continuation.previousLoader.lock())
        previous->continuation.reset();
    continuation.reset();
}

// Returns 0 once the load is queued, not when it is done. A format, slot or missing chain that
// can't be used gives -2; a failed mapping or seek gives -1.
std::int32_t AudioFileLoader::startLoadingTask(std::uint64_t requestedFrame, std::int64_t baseFrame,
                                               const SlotTarget& slot)
{
    if (outputFormat.framesPerBlock == 0 || outputFormat.blockAlign == 0 || sampleRate == 0 || !slot.buffer ||
        !slot.loadedFrames || !slot.targetFrames || !slot.state)
        return -2;
    // The request counts from the track's first frame, so it is bounded by the track's length.
    const std::int64_t length = std::max<std::int64_t>(0, endFrame - startFrame);
    std::int64_t requested = std::int64_t(std::min<std::uint64_t>(requestedFrame, std::uint64_t(length)));

    TaskRecord task;
    task.slot = slot;
    // The slack lies beyond the budget: byteLimit never exceeds the capacity, while totalBytes
    // counts the extra room behind it.
    task.totalBytes = slot.capacity + SlotSlackBytes;
    task.baseFrame = baseFrame;
    // Sets the budget and the slot's target together. It is a lambda because a seek that lands
    // early needs both worked out again.
    auto budgetFrom = [&](std::int64_t first) {
        task.requestedFrame = first;
        if (unknownLength) {
            // With no known length the run gets at most 128 MiB and can't claim to hold the whole
            // track.
            task.byteLimit = std::min<std::uint64_t>(slot.capacity, 134217728);
            task.fitsAll = false;
        } else {
            const std::uint64_t needed = m_bytesForRemainder(first);
            // If 7680000 bytes are needed and the capacity is 4194304, the limit is 4194304 and
            // fitsAll is false.
            task.fitsAll = needed <= slot.capacity;
            task.byteLimit = std::min(needed, slot.capacity);
        }
        slot.targetFrames->store(std::int64_t(m_framesForBytes(task.byteLimit)));
    };
    budgetFrom(requested);
    slot.loadedFrames->store(0);

    // A slot that already has memory keeps it, so that buffer must be at least the capacity plus
    // SlotSlackBytes long.
    if (!*slot.buffer) {
        const std::uint64_t size = slot.capacity + SlotSlackBytes;
        // Anonymous pages read as zero and take up memory only once touched, so a large slot costs
        // little until it fills.
        void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) {
            slot.state->store(0);
            *slot.buffer = nullptr;
            if (slot.bufferSize)
                *slot.bufferSize = 0;
            return -1;
        }
        *slot.buffer = static_cast<std::uint8_t*>(memory);
        if (slot.bufferSize)
            *slot.bufferSize = size;
    }

    // True when decoded samples already have the slot's form: same rate, 32-bit float, no rate
    // conversion. A 44100 Hz stereo source on a 48000 Hz output is not plain and needs the chain.
    const bool plain = outputRate == sampleRate && !integerOutput && outputFormat.bitsPerSample == 32 &&
                       outputFormat.isFloat() && (decodedChannels < 3 || typeId() != 0) && !rateConversion;
    task.skipFrames = plain && startFrame < 4096 ? startFrame : 0;
    if (!plain && !chain)
        return -2;

    // Read before any reset, since m_resetConversionState clears the continuation this depends on.
    const bool pending = continuation.writePending();
    // A request that carries on at readPosition normally leaves the source and the converters
    // alone, which keeps consecutive runs seamless. A pending tail of the previous track also
    // keeps needsReset from forcing a move.
    const bool reposition = requested != readPosition || (requested == 0 && startFrame != 0 && task.skipFrames == 0) ||
                            (needsReset && !pending);
    if (reposition) {
        if (!unknownLength) {
            const std::int64_t target = task.skipFrames ? 0 : startFrame + requested;
            const std::int64_t reached = seek(target, plain);
            if (reached < 0)
                return -1;
            // A source that can only land on whole units (DSD bytes) lands before the target:
            // the run counts from there, so the track's last unit still fits its budget.
            if (!task.skipFrames && reached < target && reached >= startFrame && requested < length) {
                // For a track starting at frame 0, a target of 44101 that lands on 44096 makes the
                // run begin there, and the budget grows by those 5 frames.
                requested = reached - startFrame;
                budgetFrom(requested);
            }
        }
        readPosition = requested;
        // The previous track's tail is still in the converters when both are true; a reset here
        // would cut it off.
        if (!(needsReset && pending))
            m_resetConversionState();
    }
    needsReset = false;
    {
        // A new run waits for permits again: whatever a close or an earlier run left is gone.
        std::lock_guard<std::mutex> lock(bufferSemaphore.mutex);
        bufferSemaphore.count = 0;
    }
    // SlotComplete beside SlotLoading says that the budget reaches the track's end, not that the
    // data is there yet. Both flags are set before the task is queued, so its own updates come
    // later.
    slot.state->store((task.fitsAll ? SlotComplete : 0) | SlotLoading);
    // A flag left from an earlier abort would stop the new run.
    abortRequested.store(false);

    auto promise = std::make_shared<std::promise<void>>();
    taskFinished = promise->get_future().share();
    m_taskStarted = true;
    std::weak_ptr<AudioFileLoader> weakSelf = weak_from_this();
    // The task owns a reference, so the loader outlives its last outside owner until the load
    // ends.
    auto self = shared_from_this();
    Dispatch::runAsync(
        [self, promise, task, plain]() mutable {
            self->m_runTask(task, plain);
            // m_runTask catches what the load throws, so waiters on taskFinished are released
            // after a failed load too. The reference is dropped afterwards, and if it was the last
            // one the loader is destroyed on this thread.
            promise->set_value();
            self.reset();
        },
        Dispatch::Priority::Low);
    return 0;
}

void AudioFileLoader::setHold(bool value)
{
    // Stored before the permit is given, so a loader woken by it finds the new value.
    hold.store(value);
    {
        std::lock_guard<std::mutex> lock(bufferSemaphore.mutex);
        if (bufferSemaphore.count != INT_MAX)
            ++bufferSemaphore.count;
    }
    bufferSemaphore.condition.notify_one();
}

// Blocks until a permit is there. The caller's flag makes repeated calls cost one permit, and a
// count of INT_MAX works as an open gate: it is neither raised by setHold nor lowered here.
void AudioFileLoader::m_takePermit(bool& permitTaken)
{
    if (permitTaken)
        return;
    std::unique_lock<std::mutex> lock(bufferSemaphore.mutex);
    bufferSemaphore.condition.wait(lock, [this] { return bufferSemaphore.count >= 1; });
    if (bufferSemaphore.count != INT_MAX)
        --bufferSemaphore.count;
    permitTaken = true;
}

void AudioFileLoader::m_runTask(TaskRecord task, bool plain)
{
    auto& state = *task.slot.state;
    // A stream's later part at another rate is followed where its frames go to the slot one
    // for one (no rate converter, no modulator, no previous track's frames ahead of them) and
    // the output can play it at that rate; otherwise the source converts it.
    rateChangeAt = -1;
    rateChangeNative = 0;
    m_pendingRateFrame = -1;
    followsRateChange.reset();
    if (task.slot.followsRate && task.slot.rateChangeFrame && task.slot.rateChangeRate && dsdOutputKind == 0) {
        // Evaluated when the source asks, not now, so a previous tail that has been written out by
        // then no longer stands in the way.
        auto question = [this, follows = task.slot.followsRate](std::uint32_t rate) {
            // One change at a time: a second one before the first is marked would hide it.
            return !rateConversion && !dsdUpsampler && !continuation.writePending() &&
                   continuation.carriedFrames == 0 && m_pendingRateFrame < 0 && follows(rate);
        };
        followsRateChange = std::make_shared<const RateChangeQuestion>(std::move(question));
    }
    try {
        if (plain)
            m_loadTaskPlain(task);
        else
            m_loadTask(task);
    } catch (const std::exception& error) {
        // Whatever went wrong, the slot must not stay marked as loading.
        logMessage(std::string("Fatal error loading audio file ") + loggableLocation() + ": " + error.what(), 3);
        // The target falls back to what was loaded, so nobody waits for frames that won't come.
        task.slot.targetFrames->store(task.slot.loadedFrames->load());
        // The failure is marked before the loading flag is cleared, so a reader that sees loading
        // ended also sees why.
        state.fetch_or(SlotComplete | SlotFailed);
        state.fetch_and(~SlotLoading);
        m_postProgress(task.slot.slot, task.baseFrame, task.slot.loadedFrames->load(), task.slot.targetFrames->load(), true);
    } catch (...) {
        task.slot.targetFrames->store(task.slot.loadedFrames->load());
        state.fetch_or(SlotComplete | SlotFailed);
        state.fetch_and(~SlotLoading);
        m_postProgress(task.slot.slot, task.baseFrame, task.slot.loadedFrames->load(), task.slot.targetFrames->load(), true);
    }
}

// Turns a change position counted within a block into one counted from the slot's start: slotFrame
// 88200 and rateChangeAt 500 give 88700. The source's mark is cleared, so the same change isn't
// noted twice.
void AudioFileLoader::m_noteRateChange(std::int64_t slotFrame)
{
    if (rateChangeAt < 0)
        return;
    m_pendingRateFrame = rateChangeTo != 0 ? slotFrame + rateChangeAt : -1;
    m_pendingRate = rateChangeTo;
    m_pendingNativeRate = rateChangeNative;
    rateChangeAt = -1;
    rateChangeNative = 0;
}

void AudioFileLoader::m_takeRateChange(const TaskRecord& task)
{
    // The exchange empties the pending mark, so a second call does nothing until another change is
    // noted.
    const std::int64_t at = std::exchange(m_pendingRateFrame, -1);
    const std::uint32_t rate = m_pendingRate;
    if (at < 0 || !task.slot.rateChangeFrame || !task.slot.rateChangeRate)
        return;
    logMessage("Loading: " + loggableLocation() + " goes on at " + std::to_string(rate) + " Hz from " +
                   std::to_string(sampleRate) + " Hz, at frame " + std::to_string(at + task.baseFrame),
               Util::LogInfo);
    {
        // All rate fields change under one lock, so rates() can't return a mix of old and new.
        std::lock_guard<std::mutex> lock(m_ratesMutex);
        sampleRate = rate;
        processingRate = rate;
        outputRate = rate;
        if (m_pendingNativeRate)
            nativeSampleRate = m_pendingNativeRate;
        outputFormat.sampleRate = rate;
        outputFormat.avgBytesPerSecond = std::uint32_t(std::uint64_t(outputFormat.blockAlign) * rate /
                                                       std::max<std::uint32_t>(outputFormat.framesPerBlock, 1));
    }
    task.slot.rateChangeRate->store(rate);
    // The frame is stored last, with release order: a reader that loads it with acquire and finds
    // the position also sees the new rate.
    task.slot.rateChangeFrame->store(at, std::memory_order_release);
}

AudioFileLoader::Rates AudioFileLoader::rates() const
{
    std::lock_guard<std::mutex> lock(m_ratesMutex);
    return {sampleRate, nativeSampleRate, processingRate, outputRate, outputFormat};
}

// Changes the two rates only; outputFormat keeps its own sampleRate.
void AudioFileLoader::setOutputRate(std::uint32_t rate)
{
    std::lock_guard<std::mutex> lock(m_ratesMutex);
    outputRate = rate;
    deliveryRate = rate;
}

// Counts are slot-relative and are moved by base for the listener: base 441000 with 1000 loaded is
// reported as 442000. The values are copied into the block, so later progress doesn't alter a
// report already queued.
void AudioFileLoader::m_postProgress(int slot, std::int64_t base, std::int64_t loaded, std::int64_t target, bool finished)
{
    std::weak_ptr<LoaderProgressListener> listener = progressListener;
    auto table = waveform;
    Dispatch::runOnMain([listener, table, slot, base, loaded, target, finished] {
        if (auto controller = listener.lock())
            controller->onLoaderProgress(base, base + loaded, base + target, slot, finished);
    });
}

// The block holds the listener weakly, so a queued report doesn't keep it alive.
void AudioFileLoader::m_postLength(int slot, std::int64_t total, double seconds)
{
    std::weak_ptr<LoaderProgressListener> listener = progressListener;
    Dispatch::runOnMain([listener, slot, total, seconds] {
        if (auto controller = listener.lock())
            controller->onLoaderLength(slot, total, seconds);
    });
}

}  // namespace Corvelane::Audio
