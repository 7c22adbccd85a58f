// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AudioFileSlotLoader.h"

#include "audio/conversion/AudioDSDUpsampler.h"
#include "audio/output/TrackSlot.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/log/Log.h"
#include "library/tracks/TrackSourceInfo.h"

#include <chrono>
#include <climits>
#include <future>
#include <mutex>
#include <stdexcept>

namespace Corvelane::Audio {

namespace {

// Lets the output engine drive one AudioFileLoader through the SlotLoader interface. The factory
// builds and configures the loader, most calls then forward to it, and the two start calls hand it
// a target made of pointers into the engine's TrackSlot, so that loader and engine work on the
// same slot fields. While a task loads, releaseBlock() adds to the loader's buffer semaphore and
// stopTask() opens it for good to end the task. Rates can change during loading, so they are read
// as a snapshot from the loader.
SlotTarget targetFor(TrackSlot& slot, int slotIndex, std::uint64_t capacityBytes)
{
    SlotTarget target;
    // Addresses, not copies: the slot must stay alive and in place for as long as the loader may
    // use this target.
    target.buffer = &slot.buffer;
    target.bufferSize = &slot.bufferBytes;
    target.capacity = capacityBytes;
    target.targetFrames = &slot.framesExpected;
    target.loadedFrames = &slot.framesLoaded;
    target.state = &slot.state;
    target.readPositionOut = &slot.resumeSourceFrame;
    target.endFrameOut = &slot.resumeOutputFrame;
    target.rateChangeFrame = &slot.rateChangeFrame;
    target.rateChangeRate = &slot.rateChangeRate;
    // Taken as it stands now, unlike the addresses above; changing the slot's field later does not
    // alter a target already built.
    target.followsRate = slot.followsRate;
    target.slot = slotIndex;
    return target;
}

}  // namespace

// Passes the loading's report of a track's final length on to whoever listens now. The loader
// holds it from the start (its loading threads read the listener), so a listener set later
// only swaps the function, under the relay's lock.
class AudioFileSlotLoader::LengthRelay final : public LoaderProgressListener {
public:
    // Progress reports are dropped on purpose; only the length report is relayed.
    void onLoaderProgress(std::int64_t, std::int64_t, std::int64_t, int, bool) override {}
    void onLoaderLength(int slot, std::int64_t, double) override
    {
        // Copied under the lock but called outside it, so a listener may itself set another
        // listener without deadlocking on the mutex. A report that has already made its copy can
        // still reach the old listener after set() has returned.
        std::function<void(int)> listener;
        {
            std::lock_guard lock(m_mutex);
            listener = m_listener;
        }
        // No listener is a normal state, and calling an empty std::function would throw.
        if (listener)
            listener(slot);
    }
    void set(std::function<void(int)> listener)
    {
        std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
    }

private:
    std::mutex m_mutex;
    std::function<void(int)> m_listener;
};

AudioFileSlotLoader::AudioFileSlotLoader(std::shared_ptr<AudioFileLoader> loader)
    : m_loader(std::move(loader)), m_lengthRelay(std::make_shared<LengthRelay>())
{
    // Uses the member, because the parameter has been moved from by now.
    m_loader->progressListener = m_lengthRelay;
}

void AudioFileSlotLoader::setLengthListener(std::function<void(int slot)> listener)
{
    m_lengthRelay->set(std::move(listener));
}

AudioFileSlotLoader::~AudioFileSlotLoader() = default;

SlotLoaderFactory AudioFileSlotLoader::factory()
{
    // The lambda captures nothing, so it depends on no adapter and can be kept and called at will.
    return [](const OutputTrackItem& item, std::uint32_t channels, const AudioDeviceDescription& device)
               -> std::shared_ptr<SlotLoader> {
        auto loader = AudioFileLoader::create(item.location, static_cast<int>(channels), device, item.contentType,
                                              item.requestData);
        // A null result means no loader could be made for this item; callers have to test for it.
        if (!loader)
            return nullptr;
        if (item.track)
            loader->applyTrackSourceInfo(*item.track);
        loader->setupMqa(item.mqaHint);
        return std::make_shared<AudioFileSlotLoader>(std::move(loader));
    };
}

std::string AudioFileSlotLoader::location() const { return m_loader->location; }
bool AudioFileSlotLoader::prepareConversion() { return m_loader->prepareConversion(); }
// Hands out the loader's own object without the rates' lock, so callers can edit it in place;
// currentOutputFormat() gives a copy instead.
StreamFormat& AudioFileSlotLoader::outputFormat() { return m_loader->outputFormat; }
// Under the rates' lock, which the loading task holds only while it takes a new rate.
StreamFormat AudioFileSlotLoader::currentOutputFormat() { return m_loader->rates().outputFormat; }
// The rates are read through the loader's lock: a stream's loading run changes them when the
// stream goes on at another rate.
std::uint32_t AudioFileSlotLoader::outputRate() const { return m_loader->rates().outputRate; }
void AudioFileSlotLoader::setOutputRate(std::uint32_t rate) { m_loader->setOutputRate(rate); }

std::uint32_t AudioFileSlotLoader::outputBits() const { return m_loader->outputBits; }
void AudioFileSlotLoader::setOutputBits(std::uint32_t bits) { m_loader->outputBits = bits; }
std::uint32_t AudioFileSlotLoader::outputChannels() const { return m_loader->outputChannels; }

namespace {

// The native rate wins when it is set, and 0 means there is none. With native 2822400 and decoded
// 176400 the result is 2822400; with native 0 it is 176400.
std::uint32_t sourceRateOf(const AudioFileLoader::Rates& rates)
{
    return rates.nativeSampleRate ? rates.nativeSampleRate : rates.sampleRate;
}

}  // namespace

std::uint32_t AudioFileSlotLoader::sourceRate() const { return sourceRateOf(m_loader->rates()); }

std::uint32_t AudioFileSlotLoader::sourceValidBits() const { return m_loader->bitsPerSample; }
std::uint32_t AudioFileSlotLoader::decodedRate() const { return m_loader->rates().sampleRate; }

SlotLoader::Rates AudioFileSlotLoader::rates() const
{
    // One snapshot for all three figures, so they belong together; separate getter calls could
    // fall on either side of a rate change.
    const AudioFileLoader::Rates rates = m_loader->rates();
    return {sourceRateOf(rates), rates.sampleRate, rates.outputRate};
}
int AudioFileSlotLoader::outputEncoding() const { return static_cast<int>(m_loader->dsdOutputKind); }
bool AudioFileSlotLoader::processingAllowed() const { return m_loader->processingEnabled; }
bool AudioFileSlotLoader::lengthUnknown() const { return m_loader->unknownLength; }
bool AudioFileSlotLoader::convertsRate() const
{
    const AudioFileLoader::Rates rates = m_loader->rates();
    // Compares against the processing rate, not the source rate: processing at 44100 with output
    // at 88200 counts as converting, while 88200 for both does not, whatever the source has.
    return rates.processingRate != rates.outputRate;
}
void AudioFileSlotLoader::setFormatImposed(bool imposed) { m_loader->integerOutput = imposed; }
bool AudioFileSlotLoader::formatImposed() const { return m_loader->integerOutput; }
void AudioFileSlotLoader::setFloatDelivery(bool enabled) { m_loader->floatPipeline = enabled; }
std::span<const std::uint8_t> AudioFileSlotLoader::pauseBuffer() const { return m_loader->pauseBuffer; }

int AudioFileSlotLoader::prepareProcessing(bool allowVersion3)
{
    try {
        return m_loader->prepareProcessing(nullptr, allowVersion3);
    } catch (const std::runtime_error& error) {
        // Runtime errors, including derived ones, end here as a log line and -1. Other exceptions,
        // such as std::bad_alloc, still reach the caller.
        logMessage("AudioOutput: " + m_loader->loggableLocation() + ": " + error.what(), 3);
        return -1;
    }
}

void AudioFileSlotLoader::takeOverChain(SlotLoader& previous)
{
    // A previous loader of another kind has no chain to give, so the call then does nothing.
    if (auto* other = dynamic_cast<AudioFileSlotLoader*>(&previous)) {
        other->m_loader->handChainTo(*m_loader);
        // Tested after handChainTo(), so it judges what the hand-over has left on both sides.
        if (m_loader->dsdUpsampler && other->m_loader->dsdUpsampler) {
            // The modulators and carries continue into this track. The engine hands a chain over
            // once the previous track's loading has ended; its task only has to return.
            auto& before = other->m_loader->taskFinished;
            // An invalid future means there is no task to wait for, and waiting on one is
            // undefined. Otherwise this blocks the caller for at most a second; on a timeout the
            // modulator state stays behind, but the pause pattern is still taken.
            const bool idle = !before.valid() || before.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
            if (idle)
                m_loader->dsdUpsampler->takeOverState(*other->m_loader->dsdUpsampler);
            // The chain's pause pattern comes with it (same route and format).
            m_loader->pauseBuffer = other->m_loader->pauseBuffer;
        }
    }
}

bool AudioFileSlotLoader::isMqa() const
{
    return m_loader->mqaDetected;
}

bool AudioFileSlotLoader::hasDsdModulator() const
{
    return m_loader->dsdUpsampler != nullptr;
}

void AudioFileSlotLoader::setGainDb(double dB) { m_loader->setGainDb(dB); }
double AudioFileSlotLoader::gainDb() const { return m_loader->gainDb; }
bool AudioFileSlotLoader::polarityInverted() const { return m_loader->polarityInverted; }

int AudioFileSlotLoader::startLoading(TrackSlot& slot, int slotIndex, std::uint64_t capacityBytes)
{
    return m_loader->startLoading(targetFor(slot, slotIndex, capacityBytes));
}

int AudioFileSlotLoader::startLoadingTask(std::int64_t sourceFrame, std::int64_t outputFrame, TrackSlot& slot,
                                          int slotIndex, std::uint64_t capacityBytes)
{
    // A negative source frame is raised to 0 first, since casting -1 to unsigned would give
    // 18446744073709551615. The output frame passes through unchanged.
    return m_loader->startLoadingTask(static_cast<std::uint64_t>(std::max<std::int64_t>(sourceFrame, 0)), outputFrame,
                                      targetFor(slot, slotIndex, capacityBytes));
}

void AudioFileSlotLoader::stopTask()
{
    AudioFileLoader& loader = *m_loader;
    // Only the first call does the work. Later calls return at once, so their return does not show
    // that the task has ended. The flag is set before any waking, so a woken task finds it.
    if (loader.abortRequested.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(loader.bufferSemaphore.mutex);
        // The highest count serves as an "open for good" mark that releaseBlock() leaves alone.
        // Setting it under the mutex keeps a waiter from missing it between its test and its
        // sleep.
        loader.bufferSemaphore.count = INT_MAX;
    }
    loader.bufferSemaphore.condition.notify_all();
    // The semaphore does not wake a task that is stuck in a read, so the read is interrupted
    // separately, before the wait below.
    loader.interruptRead();
    // Blocks until the task is over, so the loading task must not call this itself.
    if (loader.taskFinished.valid())
        loader.taskFinished.wait();
}

void AudioFileSlotLoader::releaseBlock()
{
    AudioFileLoader& loader = *m_loader;
    {
        std::lock_guard<std::mutex> lock(loader.bufferSemaphore.mutex);
        // Adds one permit, for example 3 becomes 4. At INT_MAX the loader is stopped, and another
        // increment would overflow a signed int.
        if (loader.bufferSemaphore.count != INT_MAX)
            ++loader.bufferSemaphore.count;
    }
    loader.bufferSemaphore.condition.notify_one();
}

// Writes the hold flag directly, while setHold() goes through the loader's own method; the two are
// separate paths, not aliases.
void AudioFileSlotLoader::setHandOver(bool value) { m_loader->hold.store(value); }
void AudioFileSlotLoader::setHold(bool value) { m_loader->setHold(value); }
void AudioFileSlotLoader::release() { m_loader->release(); }

void AudioFileSlotLoader::requestWaveform()
{
    m_loader->waveformRequested = true;
    // Each request installs a new table; whoever still holds the earlier one keeps it alive
    // through its own pointer.
    m_loader->waveform = std::make_shared<WaveformTable>(kWaveformColumns);
}

std::shared_ptr<const WaveformTable> AudioFileSlotLoader::waveform() const { return m_loader->waveform; }

}  // namespace Corvelane::Audio
