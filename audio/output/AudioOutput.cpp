// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AudioOutput.h"

#include "audio/output/OutputClient.h"
#include "audio/output/PreferenceReader.h"
#include "audio/output/SlotLoader.h"
#include "audio/output/VolumeKernels.h"
#include "audio/source/LocationText.h"
#include "library/tracks/TrackSourceInfo.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace Corvelane::Audio {

namespace {

// Only the seven encodings listed answer true; any other value, 0 for PCM included, answers false.
// loadFile keeps the answer in the slot's dsdIdle, and fillSlotWithSilence chooses its fill from
// it.
bool isDsdIdleEncoding(int encoding)
{
    switch (encoding) {
    case 2: case 3: case 7: case 8: case 9: case 12: case 13: return true;
    default: return false;
    }
}

}  // namespace

AudioOutput::AudioOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory)
    : m_clientRef(std::move(client)), m_factory(std::move(factory))
{
}

AudioOutput::~AudioOutput()
{
    // Both slots can hold the same loader, so stopTask may be called twice on one object here.
    for (auto& slot : slots)
        if (slot.loader)
            m_stopTask(slot.loader);
}

// Readies a slot for a loading run; each place that starts a load calls this just before it. The
// callback is built once per slot and kept for later runs, while the marked change frame is
// cleared every time.
void AudioOutput::m_armRateFollowing(int slotIndex)
{
    TrackSlot& slot = slotAt(slotIndex);
    // A change an earlier run marked and nobody reached (a track left before it) is not this
    // run's.
    slot.rateChangeFrame.store(-1);
    if (slot.followsRate)
        return;
    // The slot belongs to this object, so a callback holding a shared pointer would keep the
    // output alive for ever. With a weak one, a loader that outlives the output simply gets false.
    std::weak_ptr<AudioOutput> weak = weak_from_this();
    const int index = slotIndex & 1;
    slot.followsRate = [weak, index](std::uint32_t rate) {
        const auto self = weak.lock();
        return self && self->followsRateInSlot(index, rate);
    };
}

std::uint64_t AudioOutput::maxBufferBytes() const
{
    // The ull suffix makes the product 64 bits wide: 4096 MiB is 4294967296 bytes, one more than
    // 32 bits can hold.
    return maxAudioBufferMiB() * 1048576ull;
}

void AudioOutput::shutdown(bool)
{
    // Output stops before the unload, because unloadAll frees the buffers that playback reads
    // from.
    if (started)
        stop();
    unloadAll();
}

// Returns a copy taken under the lock, so it stays valid when the list is replaced. With no valid
// selection it throws instead of returning an empty description; callers that can't rule that out
// ask hasSelectedDevice or catch.
AudioDeviceDescription AudioOutput::selectedDevice() const
{
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size())
        throw std::runtime_error("No selected audio device");
    return devices[static_cast<std::size_t>(selectedIndex)];
}

bool AudioOutput::hasSelectedDevice() const
{
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    return selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size();
}

// Runs `change` on the list's own element, not on a copy, with the lock held. The mutex is
// recursive, so `change` may call back into methods that lock it, but it must not call setDevices:
// that would replace the list under the reference it was given.
bool AudioOutput::updateSelectedDevice(const std::function<void(AudioDeviceDescription&)>& change)
{
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size())
        return false;
    change(devices[static_cast<std::size_t>(selectedIndex)]);
    return true;
}

void AudioOutput::setDevices(std::vector<AudioDeviceDescription> list, int selected)
{
    // List and index change under one lock, so no reader pairs the new list with the old index.
    // The index is stored unchecked; readers test it against the list's size, and a negative one
    // means that nothing is selected.
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    devices = std::move(list);
    selectedIndex = selected;
}

std::string AudioOutput::describePreferredDevice()
{
    return "\nPreferred device: " + Util::UserDefaults::getString("PreferredAudioDeviceName") +
           "\n\tModel UID:" + Util::UserDefaults::getString("PreferredAudioDeviceModelUID") +
           "\n\tUID:" + Util::UserDefaults::getString("PreferredAudioDeviceUID") + "\n";
}

std::string AudioOutput::describeActiveChannels() const
{
    std::string text = "\n\tNumber of active channels: " + std::to_string(outputChannels);
    // The lines below index one route per output channel, so a route table shorter than the
    // channel count ends the text here.
    if (outputChannels == 0 || channelRoutes.size() < outputChannels)
        return text;
    // Buffer indexes count from 0 and only the first and last route are looked at: routes into
    // buffers 0 and 1 give 1 + 1 = 2 streams.
    const auto streamsUsed = 1 + std::max(channelRoutes[0].bufferIndex, channelRoutes[outputChannels - 1].bufferIndex);
    text += ", in " + std::to_string(streamsUsed) + " stream(s)";
    for (std::uint32_t i = 0; i < outputChannels; ++i)
        text += "\n\t\tChannel #" + std::to_string(i) + " :Stream " + std::to_string(channelRoutes[i].bufferIndex) +
                " channel " + std::to_string(channelRoutes[i].channel);
    return text;
}

std::vector<AudioDeviceDescription> AudioOutput::devicesCopy() const
{
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    return devices;
}

void AudioOutput::m_stopTask(const std::shared_ptr<SlotLoader>& loader)
{
    if (loader)
        loader->stopTask();
}

// Stops the filling of one slot without hurting the other. When both slots share a loader (a track
// that continues across them), its task is stopped only if this slot is the one being loaded;
// otherwise the stop would cut off the other slot's data.
void AudioOutput::m_stopSlotTask(int slot)
{
    const TrackSlot& s = slotAt(slot);
    if (s.loader && (s.loader != slotAt(slot ^ 1).loader || (s.state.load() & SlotLoadingBit)))
        m_stopTask(s.loader);
}

// Takes back the render path's permission to splice into this slot and waits out a splice already
// begun. Afterwards the slot's fields can be rewritten without a splice reading them halfway. It
// does not stop a loader that is writing, which is why loadFile and seek pair it with
// m_stopSlotTask. The permission returns only when spliceable is set again.
void AudioOutput::m_fenceSlot(int slot)
{
    TrackSlot& s = slotAt(slot);
    s.spliceable.store(false);
    // The render path announces the slot it splices from before it checks the permission,
    // so once the permission is off, a splice in flight is visible here.
    while (m_splicingSlot.load() == slot)
        std::this_thread::yield();
}

// Settles the rate and sample format the loader delivers, writing through `format` straight into
// the loader's own output format. First comes the PCM rate, then one of three deliveries: the
// loader's format as it is, a format taken from the device, or 64-bit float when the volume stage
// cannot scale the device's samples. It returns true on every path.
bool AudioOutput::m_prepareLoaderFormat(TrackSlot& slot, SlotLoader& loader, const AudioDeviceDescription& device)
{
    const int encoding = loader.outputEncoding();
    StreamFormat& format = loader.outputFormat();
    // PCM only: the rate the device will run at.
    if (encoding == 0) {
        // A kept rate is not raised to suit the upsampling settings. It applies to sources above
        // 1,000,000 and to those whose samples may not be processed.
        const bool keepRate = loader.sourceRate() > 1000000 || !loader.processingAllowed();
        std::uint32_t rate = chooseOutputRate(slot.sampleRate, keepRate, loader.lengthUnknown());
        // The first try accepts only real-time formats for a stream of unknown length. If that
        // finds nothing, the demand is dropped; if this gives 0 too, the loader's own rate stays.
        if (rate == 0 && loader.lengthUnknown())
            rate = chooseOutputRate(slot.sampleRate, keepRate, false);
        // Slot, loader and format each hold the rate, so all three change together. The byte rate
        // follows: 8-byte blocks at 96000 give 768000 bytes a second.
        if (rate != 0 && rate != slot.sampleRate) {
            slot.sampleRate = rate;
            loader.setOutputRate(rate);
            format.sampleRate = rate;
            format.avgBytesPerSecond = format.blockAlign * rate;
        }
    }

    slot.floatSamples = false;
    const bool volumeStage = needsFloatProcessing() && loader.processingAllowed() && encoding == 0;
    // The volume stage scales the device's own samples where it can: decoding every track to
    // 64-bit floats for it would cost memory and a start for nothing, and at the full level
    // the samples then reach the device bit for bit. The format is the loader's own when the
    // device already runs in it, or the one imposed on it (the device follows that one).
    auto sameLayout = [this](const StreamFormat& f) {
        // Channels, rate and block size are left out on purpose of the comparison: they depend on
        // the routing and the slot, and `apply` works them out anew.
        return f.bitsPerSample == outputFormat.bitsPerSample && f.validBits == outputFormat.validBits &&
               f.isFloat() == outputFormat.isFloat() &&
               f.has(StreamFormat::bigEndian) == outputFormat.has(StreamFormat::bigEndian) &&
               f.has(StreamFormat::alignedLow) == outputFormat.has(StreamFormat::alignedLow);
    };
    const std::uint32_t rate = slot.sampleRate;
    // The slot's frames hold one sample per routed device channel, as wide as the loader was
    // told to decode; the loader's own channel count is the source's share of them.
    auto apply = [&](const StreamFormat& f) {
        const std::uint32_t channels = outputChannels;
        StreamFormat out = f;
        // The block is scaled from the device format's channels to the routed ones: 32 bytes for 8
        // channels become 8 bytes for 2. A channel count of 0 is taken as 1 to avoid dividing by
        // zero.
        out.blockAlign = static_cast<std::uint16_t>(f.blockAlign * channels / (f.channels ? f.channels : 1));
        out.channels = static_cast<std::uint16_t>(channels);
        out.sampleRate = rate;
        // The rate counts frames, and a block can hold many, so the product is made in 64 bits and
        // then divided. With 8-byte blocks of 32 frames at 11289600, that is 90316800 / 32 =
        // 2822400 bytes a second.
        out.avgBytesPerSecond = static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(out.blockAlign) * rate / (f.framesPerBlock ? f.framesPerBlock : 1));
        format = out;
        // Bits are counted per frame: 32 valid bits in a block of 32 frames make 1, while 24-bit
        // PCM with one frame per block stays 24.
        loader.setOutputBits(f.validBits / (f.framesPerBlock ? f.framesPerBlock : 1));
    };
    // Outside integer mode the device keeps the sample format it runs at from track to track;
    // only its rate follows the slot. PCM reaches it in that format, converted by the loader
    // (every source depth to every device depth), never as the loader's own samples of
    // another width copied as they are: a device running integers would play those as noise.
    // A device layer whose running format is 32-bit float (a system mixer) already matches
    // the loader's own format, which then stays.
    auto intoRunningFormat = [&] {
        // A block size of 0 means there is no running format to copy, so the loader's format is
        // left alone. Slots already set to float delivery are skipped as well.
        if (encoding == 0 && !integerMode && !slot.floatSamples && !outputFormat.isNativeDsd() &&
            outputFormat.blockAlign != 0 && !sameLayout(format))
            apply(outputFormat);
        return true;
    };
    if (!loader.formatImposed() && !needsFloatProcessing())
        return intoRunningFormat();
    // The device already runs in the loader's layout and the volume stage can scale it in place,
    // so nothing needs converting.
    if (!loader.formatImposed() && volumeStage && sameLayout(loader.outputFormat()) &&
        scalesInItsOwnFormat(loader.outputFormat()))
        return true;
    if (device.streams.empty())
        return intoRunningFormat();
    const OutputStreamInfo& stream = device.streams.front();
    const bool unknown = loader.lengthUnknown();
    StreamFormat found;

    auto findInteger = [&] {
        // The real-time wish is the unknown length: endless streams need a real-time format.
        bool ok = stream.findIntegerFormat(found, rate, stream.channelCount, unknown);
        // An endless stream settles for a format that is not real-time rather than for none.
        if (!ok && unknown)
            ok = stream.findIntegerFormat(found, rate, stream.channelCount, false);
        return ok;
    };
    // Reached with a format imposed or with no volume stage for this track. A volume stage over a
    // format of the loader's own skips this and goes straight to float delivery.
    if (loader.formatImposed() || !volumeStage) {
        // The search for the source's exact depth is passed over for PCM of 16 bits or more when
        // the rate is converted, or when the manufacturer's name starts with the given text (rfind
        // from position 0 is a prefix test). The integer search then decides alone.
        const bool skipExact = encoding == 0 && loader.sourceValidBits() >= 16 &&
                               (loader.convertsRate() || device.manufacturer.rfind("Playback Designs", 0) == 0);
        if (!skipExact && stream.findFormat(found, rate, loader.sourceValidBits(), stream.channelCount, unknown))
            apply(found);
        else if (findInteger())
            apply(found);
        if (!volumeStage)
            return intoRunningFormat();
        // `format` may have just been replaced by `apply`, so the scaling test is made on the new
        // one.
        if (scalesInItsOwnFormat(format))
            return true;
    }
    // Last resort for the volume stage: the slot holds 64-bit floats. The integer search still
    // runs, but only for the depth told to the loader, 24 when none is found; its format is not
    // applied.
    slot.floatSamples = true;
    loader.setFloatDelivery(true);
    const bool ok = findInteger();
    loader.setOutputBits(ok ? found.validBits : 24);
    format = StreamFormat::makePcm(rate, static_cast<std::uint16_t>(outputChannels), 64, 64, true, 0);
    return true;
}

// Puts a track into a slot. After the slot is emptied and a loader obtained, the format and gain
// are settled, and then one of two things happens: the track is handed to prepareNextSlot, which
// may leave it waiting for the other slot, or its loading starts at once. `startFresh` rules out
// the first. Splicing stays forbidden until a load has started.
bool AudioOutput::loadFile(const OutputTrackItem& item, int slotIndex, bool startFresh)
{
    AudioDeviceDescription device;
    {
        std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
        if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size()) {
            logMessage("AudioOutput loadFile: no audio device available", 4);
            return false;
        }
        // The description is copied so that the factory, which may take long to open a source,
        // runs without the device lock.
        device = devices[static_cast<std::size_t>(selectedIndex)];
    }
    if (device.streams.empty()) {
        logMessage("AudioOutput loadFile: trying to play to device with no output stream", 4);
        return false;
    }
    // Two slots alternate; masking keeps any index at 0 or 1, and `^ 1` gives the other one.
    slotIndex &= 1;
    TrackSlot& slot = slotAt(slotIndex);
    // The fence comes before reset(), or the render path could splice from a slot whose fields are
    // being cleared.
    m_fenceSlot(slotIndex);
    // A loader still filling this slot stops before another takes its place: once replaced,
    // nothing else stops its task, which would go on writing into the slot's buffer after the
    // buffer is freed (a track loaded again at once, as a renderer's restart does, then a quit).
    m_stopSlotTask(slotIndex);
    slot.reset();
    // A slot keeps its buffer from track to track and allocates only when it has none. The slack
    // lies beyond the limit handed to the loader.
    if (!slot.buffer && !slot.allocateBuffer(maxBufferBytes() + kSlotSlackBytes))
        return false;

    std::shared_ptr<SlotLoader> loader;
    // A source opened beforehand counts only if the device and channel count are still those it
    // was opened for. If they are but the opening gave no loader, the factory is not asked again
    // and the load fails.
    if (item.openedBeforehand && item.openedForDevice == device.uid && item.openedChannels == outputChannels)
        loader = item.opened;
    else if (m_factory)
        loader = m_factory(item, outputChannels, device);
    // One opened for another device or layout holds its connection until let go.
    if (item.opened && item.opened != loader)
        item.opened->release();
    if (!loader)
        return false;
    slot.loader = loader;
    slot.preview = item.track && item.track->sample;
    loader->requestWaveform();

    // In integer mode the track must come in the format the device runs in, narrowed to the routed
    // channels and set to the loader's rate. It is imposed before prepareConversion, so the
    // conversion is prepared with it in place.
    if (integerMode) {
        loader->setFormatImposed(true);
        StreamFormat imposed = outputFormat;
        const std::uint32_t channels = outputChannels;
        imposed.sampleRate = loader->outputRate();
        imposed.blockAlign =
            static_cast<std::uint16_t>(outputFormat.blockAlign * channels / (outputFormat.channels ? outputFormat.channels : 1));
        imposed.channels = static_cast<std::uint16_t>(channels);
        imposed.avgBytesPerSecond = imposed.blockAlign * imposed.sampleRate;
        loader->outputFormat() = imposed;
        loader->setOutputBits(imposed.validBits);
    }
    if (!loader->prepareConversion()) {
        logMessage("AudioOutput loadFile: error DSD/PCM for file " + item.location, 3);
        return false;
    }
    const int encoding = loader->outputEncoding();
    slot.isPcm = encoding == 0;
    slot.softwareVolumeOk = encoding == 0 && loader->processingAllowed();
    slot.dsdIdle = isDsdIdleEncoding(encoding);
    slot.sampleRate = loader->outputRate();
    // The slot keeps a bare pointer and a size, not a copy of the pattern. They depend on the
    // loader, which is why startSlot and seek carry them over together with it.
    slot.pauseData = loader->pauseBuffer().data();
    slot.pauseBytes = loader->pauseBuffer().size();
    m_prepareLoaderFormat(slot, *loader, device);
    // Read after m_prepareLoaderFormat, which may have told the loader another depth.
    slot.bitsPerSample = loader->outputBits();

    if (item.hasReplayGain) {
        // Mode 2 takes the track gain only; mode 1 prefers the album gain and falls back to the
        // track's. In any other mode, or without the value wanted, no gain is set here.
        const auto mode = preferences().getInteger("CVLReplayGainNormalization");
        if (mode == 2 && item.trackGainDb)
            loader->setGainDb(*item.trackGainDb);
        else if (mode == 1 && (item.albumGainDb || item.trackGainDb))
            loader->setGainDb(item.albumGainDb ? *item.albumGainDb : *item.trackGainDb);
    } else {
        // Applies only to items without ReplayGain whose loader has a DSD modulator. The setting
        // is a positive number of decibels: 3 sets a gain of -3 dB.
        const auto reduction = preferences().getInteger("DSDUpsamplingSafeVolumeReduction");
        if (loader->hasDsdModulator() && reduction > 0)
            loader->setGainDb(-static_cast<double>(reduction));
    }
    slot.firstFrame = 0;
    nextSlot = -1;
    slot.framesPlayed.store(0);
    slot.lastSecond = 0;

    const int other = slotIndex ^ 1;
    TrackSlot& o = slotAt(other);
    if (!startFresh) {
        // The other slot's conversion can run on into this track, so its loader is told to hand
        // over and the load goes through prepareNextSlot, which takes over the chain.
        if (slotsChained(other)) {
            o.loader->setHandOver(true);
            o.loader->releaseBlock();
            return prepareNextSlot(slotIndex);
        }
        // A network track goes through prepareNextSlot as well, so it waits while the other slot
        // is still loading. Other tracks fall through and start loading now.
        if (o.loader && isNetworkLocation(item.location)) {
            o.loader->setHold(false);
            return prepareNextSlot(slotIndex);
        }
    } else {
        nextSlot = -1;
    }
    auto client = m_client();
    auto fail = [&] {
        // A loader shared with the other slot is still needed there, so only this slot's reference
        // is dropped.
        if (o.loader != loader)
            loader->release();
        slot.loader.reset();
        return false;
    };
    if (!client)
        return false;
    // A local output passes true only when at least two devices are listed; other outputs always
    // pass true.
    const bool allowV3 = isLocalOutput() ? devicesCopy().size() >= 2 : true;
    if (loader->prepareProcessing(allowV3) != 0)
        return fail();
    if (o.loader)
        o.loader->setHold(false);
    client->onSlotStateChanged(0);
    m_armRateFollowing(slotIndex);
    if (loader->startLoading(slot, slotIndex, maxBufferBytes()) != 0)
        return fail();
    slot.blockAlign = loader->outputFormat().blockAlign;
    slot.framesPerBlock = loader->outputFormat().framesPerBlock;
    // Set last: from here on the render path may splice from this slot, so block size and frames
    // per block must already be in place.
    slot.spliceable.store(true);
    return true;
}

// Opens a source on a background thread so that a later loadFile finds it ready. The device and
// channel count are recorded at the time of the call, and loadFile compares them with those in
// force when it runs. `done` gets the item on the main thread even if no loader came of it.
void AudioOutput::openSourceAsync(OutputTrackItem item, std::function<void(OutputTrackItem&)> done)
{
    AudioDeviceDescription device;
    {
        std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
        if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < devices.size())
            device = devices[static_cast<std::size_t>(selectedIndex)];
    }
    item.openedBeforehand = true;
    item.openedForDevice = device.uid;
    item.openedChannels = outputChannels;
    std::weak_ptr<AudioOutput> weak = weak_from_this();
    // A weak pointer keeps a queued opening from prolonging the output's life; the output is held
    // only while the factory runs.
    Dispatch::runAsync([weak, item = std::move(item), device = std::move(device), done = std::move(done)]() mutable {
        if (auto self = weak.lock(); self && self->m_factory && !device.streams.empty())
            item.opened = self->m_factory(item, item.openedChannels, device);
        Dispatch::runOnMain([weak, item = std::move(item), done = std::move(done)]() mutable {
            // If the output is gone by now, `done` is never called.
            if (weak.lock())
                done(item);
        });
    });
}

// Answers `rate` if it can be played and 0 if not. The selection is not tested here, so callers
// must have done so while holding the device lock; chooseOutputRate does, and the recursive mutex
// lets this method take it again.
std::uint32_t AudioOutput::m_usableRate(std::uint32_t rate, bool, bool lengthUnknown) const
{
    // Whether `rate` can be played on the selected device (see chooseOutputRate).
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    const auto& device = devices[static_cast<std::size_t>(selectedIndex)];
    if (!device.supportsSampleRate(rate, true, lengthUnknown))
        return 0;
    // In integer mode a supported rate is not enough: the stream behind the first route must also
    // offer a format compatible with the running one at that rate.
    if (integerMode) {
        StreamFormat pattern = outputFormat;
        pattern.realtime = lengthUnknown;
        const std::size_t streamIndex = channelRoutes.empty() ? 0 : channelRoutes[0].bufferIndex;
        if (streamIndex >= device.streams.size() ||
            !hasCompatibleFormat(device.streams[streamIndex].virtualFormats, rate, pattern))
            return 0;
    }
    return rate;
}

// Picks the rate to play a source at. A held running rate wins, then a custom target may replace
// the rate asked for; after that a usable rate is kept or raised by the upsampling mode, and an
// unusable one is replaced by a relative or by the best on offer. 0 means that nothing was found,
// and m_prepareLoaderFormat then leaves the loader's rate alone. Without a selected device the
// rate comes back unchanged.
std::uint32_t AudioOutput::chooseOutputRate(std::uint32_t rate, bool keepRate, bool lengthUnknown) const
{
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size())
        return rate;
    const auto& device = devices[static_cast<std::size_t>(selectedIndex)];
    const auto mode = device.settings.processing.upsamplingForceType;
    StreamFormat pattern = outputFormat;
    pattern.realtime = lengthUnknown;

    // Between tracks on a device that mixes: the rate it runs at, when it plays that rate.
    const std::uint32_t running = outputSampleRate;
    if (!keepRate && holdsRunningRate() && running != 0 && rate != running &&
        m_usableRate(running, keepRate, lengthUnknown) != 0)
        return running;
    // The target only replaces the rate asked for and still has to pass the checks below. A table
    // with 44100 → 176400 makes the rest work as if the source ran at 176400, with keepRate too.
    if (mode == UpsamplingForceType::custom) {
        auto it = device.settings.processing.upsamplingCustomTarget.find(rate);
        if (it != device.settings.processing.upsamplingCustomTarget.end())
            rate = it->second;
    }
    // Takes 64 bits so that a doubled rate cannot wrap round and pass as a small one; values
    // beyond 32 bits are refused before narrowing.
    auto usable = [&](std::uint64_t x) {
        return x > 0 && x <= 0xFFFFFFFFull && m_usableRate(static_cast<std::uint32_t>(x), keepRate, lengthUnknown) != 0;
    };
    const std::size_t streamIndex = channelRoutes.empty() ? 0 : channelRoutes[0].bufferIndex;
    auto best = [&](std::uint32_t limit) -> std::uint32_t {
        if (streamIndex >= device.streams.size())
            return 0;
        const auto& formats = device.streams[streamIndex].virtualFormats;
        auto sameKind = [&](const StreamFormat& f) {
            return f.subFormat1 == pattern.subFormat1 && f.subFormat2 == pattern.subFormat2 && f.flags == pattern.flags &&
                   (!lengthUnknown || f.realtime);
        };
        // First pass: the highest rate within the limit among formats with exactly the wanted
        // channels and at least the wanted depth.
        std::uint32_t chosen = 0;
        for (const auto& f : formats)
            if (sameKind(f) && f.channels == pattern.channels && f.validBits >= pattern.validBits &&
                f.sampleRate <= limit && f.sampleRate > chosen)
                chosen = f.sampleRate;
        if (chosen)
            return chosen;
        const StreamFormat* current = nullptr;
        // Second pass, for when nothing fits exactly: more channels and any depth will do. A later
        // format wins only with a higher rate and no fewer bits. From 24-bit 96000, 16-bit 192000
        // and 32-bit 192000 in that order, the second is refused and the third taken.
        for (const auto& f : formats) {
            if (!sameKind(f) || f.channels < pattern.channels || f.sampleRate > limit)
                continue;
            if (!current || (f.validBits >= current->validBits && f.sampleRate > current->sampleRate))
                current = &f;
        }
        return current ? current->sampleRate : 0;
    };
    // Finds the highest usable rate among 2, 4, 8... times `r`, passing over gaps. With 44100 and
    // a maximum of 192000, n is 4, so 88200 and 176400 are tried. The result is 0 when no multiple
    // is usable, even if `r` itself is.
    auto multiples = [&](std::uint32_t r) -> std::uint32_t {
        const std::uint32_t n = r ? device.maxSupportedSampleRate() / r : 0;
        std::uint32_t result = 0;
        for (std::uint64_t k = 2; k <= n; k *= 2)
            if (usable(static_cast<std::uint64_t>(r) * k))
                result = static_cast<std::uint32_t>(r * k);
        return result;
    };
    const std::uint32_t maximum = device.maxSupportedSampleRate();
    if (usable(rate)) {
        if (keepRate)
            return rate;
        switch (mode) {
        case UpsamplingForceType::oversampling2xOnly: return usable(2ull * rate) ? 2 * rate : rate;
        case UpsamplingForceType::maxUpsampling: return best(maximum);
        case UpsamplingForceType::oversamplingOnly: return multiples(rate);
        default: return rate;
        }
    }
    // The kept rate can't be played, so an even division comes first: 352800 tries 176400, then
    // 88200, before any other rate is considered.
    if (keepRate) {
        if (usable(rate / 2))
            return rate / 2;
        if (usable(rate / 4))
            return rate / 4;
        return best(maximum);
    }
    // The rate itself is unusable but its double works, as with 44100 on a device that starts at
    // 88200.
    if (usable(2ull * rate)) {
        if (mode == UpsamplingForceType::oversamplingOnly)
            return multiples(rate);
        if (mode == UpsamplingForceType::maxUpsampling)
            return best(maximum);
        return 2 * rate;
    }
    return best(maximum);
}

// Tells whether the conversion running in this slot can carry on into the other slot's track. The
// order matters: the last test looks only at the slot passed in, so callers pass the earlier
// track's.
bool AudioOutput::slotsChained(int slotIndex) const
{
    const TrackSlot& s = slots[static_cast<std::size_t>(slotIndex & 1)];
    const TrackSlot& o = slots[static_cast<std::size_t>((slotIndex & 1) ^ 1)];
    if (!s.loader || !o.loader)
        return false;
    if (s.sampleRate != o.sampleRate || s.bitsPerSample != o.bitsPerSample)
        return false;
    // A slot that isn't PCM qualifies only if a modulator in its loader makes the DSD.
    if ((!s.isPcm && !s.loader->hasDsdModulator()) || (!o.isPcm && !o.loader->hasDsdModulator()))
        return false;
    // Equal output is not enough: tracks decoded at 44100 and 48000 can't share a chain even if
    // both leave at 96000.
    if (s.loader->decodedRate() != o.loader->decodedRate() || s.loader->outputChannels() != o.loader->outputChannels())
        return false;
    return s.loader->convertsRate() || s.loader->hasDsdModulator();
}

// Starts loading a track that follows the one in the other slot, or notes it as waiting. While the
// other slot loads, only nextSlot is set, and true then means postponed, with splicing still off.
// unloadSlot calls this again when the slot waited for is unloaded.
bool AudioOutput::prepareNextSlot(int slotIndex)
{
    slotIndex &= 1;
    auto client = m_client();
    if (!client)
        return false;
    TrackSlot& slot = slotAt(slotIndex);
    TrackSlot& o = slotAt(slotIndex ^ 1);
    if (!slot.loader)
        return false;
    slot.blockAlign = slot.loader->outputFormat().blockAlign;
    slot.framesPerBlock = slot.loader->outputFormat().framesPerBlock;
    if (o.state.load() & SlotLoadingBit) {
        nextSlot = slotIndex;
        return true;
    }
    // There is no earlier track to follow, or both slots share a loader whose source has failed,
    // so loading again would get nowhere.
    if (!o.loader || (o.loader == slot.loader && (o.state.load() & SlotSourceFailed))) {
        nextSlot = -1;
        return false;
    }
    auto loader = slot.loader;
    auto fail = [&] {
        if (o.loader != loader)
            loader->release();
        slot.loader.reset();
        return false;
    };
    if (slotsChained(slotIndex ^ 1)) {
        // Taking over the earlier loader's chain stands in for prepareProcessing, which would set
        // up a new one.
        loader->takeOverChain(*o.loader);
    } else {
        const bool allowV3 = isLocalOutput() ? devicesCopy().size() >= 2 : true;
        if (loader->prepareProcessing(allowV3) != 0)
            return fail();
    }
    client->onSlotStateChanged(0);
    nextSlot = -1;
    m_armRateFollowing(slotIndex);
    if (loader->startLoading(slot, slotIndex, maxBufferBytes()) != 0)
        return fail();
    slot.spliceable.store(true);
    return true;
}

// Carries the track of the other slot on into this one: both then share one loader, and the format
// fields are copied because the render path reads them per slot. `sourceFrame` is the place in the
// decoded source, `outputFrame` the same place counted at the output rate.
bool AudioOutput::startSlot(int slotIndex, std::int64_t sourceFrame, std::int64_t outputFrame)
{
    slotIndex &= 1;
    TrackSlot& slot = slotAt(slotIndex);
    TrackSlot& o = slotAt(slotIndex ^ 1);
    if (!o.loader || (o.loader == slot.loader && (o.state.load() & SlotSourceFailed)))
        return false;
    m_fenceSlot(slotIndex);
    slot.loader = o.loader;
    slot.blockAlign = o.blockAlign;
    slot.framesPerBlock = o.framesPerBlock;
    slot.sampleRate = o.sampleRate;
    slot.bitsPerSample = o.bitsPerSample;
    slot.isPcm = o.isPcm;
    slot.dsdIdle = o.dsdIdle;
    slot.pauseData = o.pauseData;
    slot.pauseBytes = o.pauseBytes;
    // Cleared before splicing is allowed again, so frames left from the slot's previous contents
    // can't be taken for this track's.
    slot.framesLoaded.store(0);
    slot.framesExpected.store(0);
    if (o.state.load() & SlotLoadingBit) {
        // One loader can't fill both slots at once, so this slot waits. unloadSlot later calls
        // startSlot again with the resume frames the other slot has recorded.
        nextSlot = slotIndex;
    } else {
        nextSlot = -1;
        slot.firstFrame = outputFrame;
        if (!slot.buffer && !slot.allocateBuffer(maxBufferBytes() + kSlotSlackBytes))
            return false;
        m_armRateFollowing(slotIndex);
        if (slot.loader->startLoadingTask(sourceFrame, outputFrame, slot, slotIndex, maxBufferBytes()) != 0) {
            if (slot.loader != o.loader)
                slot.loader->release();
            slot.loader.reset();
            return false;
        }
    }
    slot.framesPlayed.store(0);
    slot.spliceable.store(true);
    return true;
}

// Empties a slot and starts whatever was waiting for it. Returns whether a loader was taken out;
// an index other than 0 or 1 is refused here, not masked.
bool AudioOutput::unloadSlot(int slotIndex)
{
    if (slotIndex != 0 && slotIndex != 1)
        return false;
    TrackSlot& slot = slotAt(slotIndex);
    TrackSlot& o = slotAt(slotIndex ^ 1);
    if (slotIndex != playingSlot.load())
        m_fenceSlot(slotIndex);
    m_stopSlotTask(slotIndex);
    // The slot being emptied was itself the waiting one, so the other loader no longer has a
    // follower: the hand-over is called off and its held block let go.
    if (nextSlot == slotIndex) {
        nextSlot = -1;
        if (o.loader) {
            o.loader->setHandOver(false);
            o.loader->releaseBlock();
        }
    } else if (nextSlot == (slotIndex ^ 1)) {
        // The other slot waited for this one. If this track has ended or is gone, the next track
        // starts; otherwise the same track goes on there from the resume point. Either way it
        // happens before this slot's loader is dropped, since both calls read it.
        if (!slot.loader || (slot.state.load() & SlotEndOfTrack))
            prepareNextSlot(slotIndex ^ 1);
        else
            startSlot(slotIndex ^ 1, slot.resumeSourceFrame, slot.resumeOutputFrame);
    }
    bool removed = false;
    if (slot.loader) {
        slot.isPcm = true;
        auto loader = slot.loader.take();
        // startSlot may just have given this loader to the other slot; releasing it then would end
        // the track that is to continue.
        if (loader != o.loader)
            loader->release();
        removed = true;
    }
    slot.framesExpected.store(0);
    slot.framesLoaded.store(0);
    slot.rateChangeFrame.store(-1);
    return removed;
}

// The order protects the buffers: the tasks that write into them are stopped, the slots emptied,
// the render path given time to acknowledge, and only then is the memory freed. Emptying slot 0
// can start a load waiting in slot 1, which the second unloadSlot stops.
void AudioOutput::unloadAll()
{
    for (int i = 0; i < 2; ++i)
        if (slots[static_cast<std::size_t>(i)].loader)
            m_stopTask(slots[static_cast<std::size_t>(i)].loader);
    unloadSlot(0);
    unloadSlot(1);
    m_waitForRenderAck();
    m_freeSlotBuffers();
}

void AudioOutput::m_freeSlotBuffers()
{
    for (auto& slot : slots)
        slot.freeBuffer();
}

// Fills a slot with the idle signal that suits the other slot's track, for output that isn't PCM;
// beside a PCM slot it does nothing. The result is a finished slot without a loader that plays
// from its buffer alone.
void AudioOutput::fillSlotWithSilence(int slotIndex)
{
    slotIndex &= 1;
    TrackSlot& slot = slotAt(slotIndex);
    const TrackSlot& o = slotAt(slotIndex ^ 1);
    if (o.isPcm)
        return;
    m_fenceSlot(slotIndex);
    if (!slot.buffer && !slot.allocateBuffer(maxBufferBytes() + kSlotSlackBytes))
        return;
    // Five seconds of the other slot's idle signal, counted in blocks: a native DSD slot's
    // rate is its bit rate, so bytes are frames × blockAlign / framesPerBlock, never more
    // than the buffer holds.
    const std::uint64_t perBlock = o.framesPerBlock.valueOr(1);
    // At a rate of 2822400 with 32 frames and 8 bytes per block, that is 14112000 frames, 441000
    // blocks and 3528000 bytes.
    std::uint64_t frames = 5ull * o.sampleRate;
    std::uint64_t bytes = frames / perBlock * o.blockAlign;
    if (bytes > slot.bufferBytes) {
        // Cut to what fits in whole blocks, then the bytes are worked out again so that both
        // counts agree.
        frames = slot.bufferBytes / o.blockAlign.valueOr(1) * perBlock;
        bytes = frames / perBlock * o.blockAlign;
    }
    if (o.dsdIdle) {
        std::memset(slot.buffer, 0xA5, bytes);
    } else if (o.loader) {
        const auto pause = o.loader->pauseBuffer();
        if (pause.empty()) {
            std::memset(slot.buffer, 0, bytes);
        } else {
            // The pattern is laid end to end and the last copy cut short: 4096 bytes into 10000 go
            // as 4096, 4096 and 1808.
            for (std::uint64_t at = 0; at < bytes; at += pause.size())
                std::memcpy(slot.buffer + at, pause.data(), std::min<std::uint64_t>(pause.size(), bytes - at));
        }
    } else {
        return;
    }
    slot.blockAlign = o.blockAlign;
    slot.framesPerBlock = o.framesPerBlock;
    slot.sampleRate = o.sampleRate;
    slot.bitsPerSample = o.bitsPerSample;
    slot.softwareVolumeOk = o.softwareVolumeOk;
    slot.floatSamples = o.floatSamples;
    slot.dsdIdle = o.dsdIdle;
    slot.framesPlayed.store(0);
    slot.lastSecond = 0;
    slot.firstFrame = 0;
    slot.resumeOutputFrame = 0;
    slot.loader.reset();
    slot.isPcm = false;
    // Expected and loaded are equal, so the slot counts as complete with no task behind it.
    slot.framesExpected.store(static_cast<std::int64_t>(frames));
    slot.framesLoaded.store(static_cast<std::int64_t>(frames));
    slot.rateChangeFrame.store(-1);
    slot.spliceable.store(true);
}

// Moves playback to `frame`, counted at the output rate from the start of the track. Cheapest way
// first: move the position within the playing slot, switch to the other slot if it holds that
// stretch, and only then restart the loader at the frame. `done` hears the frame reached, which
// can differ from the one asked for when it is clamped.
void AudioOutput::seek(std::int64_t frame, const std::function<void(bool, std::int64_t)>& done)
{
    const int p = playingSlot.load();
    if (p != 0 && p != 1) {
        done(false, 0);
        return;
    }
    TrackSlot& s = slotAt(p);
    TrackSlot& o = slotAt(p ^ 1);
    const bool local = isLocalOutput();
    auto pauseAndFence = [&](bool wasPaused) {
        // Only a local output that was running is paused, so a seek during a pause leaves it
        // paused.
        if (!wasPaused && local) {
            setPaused(true);
            // Wait for the render path to see the pause before positions move.
            m_waitForRenderAck();
        }
    };

    // The track has ended loading and the slot begins at its first frame, so all of it is in the
    // buffer and any target can be clamped into it.
    if ((s.state.load() & SlotEndOfTrack) && s.firstFrame <= 0) {
        frame = std::clamp<std::int64_t>(frame, 0, s.framesLoaded.load());
        const bool wasPaused = isPaused();
        pauseAndFence(wasPaused);
        s.framesPlayed.store(frame);
        s.lastSecond = static_cast<std::int32_t>(frame / s.sampleRate.valueOr(1));
        if (!wasPaused && local)
            setPaused(false);
        done(true, frame);
        return;
    }
    // The slot may start in mid-track: with firstFrame 10000000, frame 12000000 is position
    // 2000000 in the buffer. One atomic store moves there, so no pause is needed.
    const std::int64_t inS = frame - s.firstFrame;
    if (inS >= 0 && inS < s.framesLoaded.load()) {
        s.framesPlayed.store(inS);
        done(true, frame);
        return;
    }
    if (s.firstFrame == 0 && frame == 0) {
        s.framesPlayed.store(0);
        done(true, frame);
        return;
    }
    const bool wasPaused = isPaused();
    auto client = m_client();
    // Both slots belong to the same track, and the other one holds the wanted stretch.
    if (s.loader && s.loader == o.loader && frame - o.firstFrame >= 0 && frame - o.firstFrame < o.framesLoaded.load()) {
        pauseAndFence(wasPaused);
        o.framesPlayed.store(frame - o.firstFrame);
        playingSlot.store(p ^ 1);
        previousSlot.store(p ^ 1);
        // The old slot is dropped only after the render path has acknowledged the switch.
        m_waitForRenderAck();
        if (s.loader) {
            if (s.state.load() & SlotLoadingBit)
                m_stopTask(s.loader);
            s.loader.reset();
            s.framesExpected.store(0);
            s.framesLoaded.store(0);
            nextSlot = -1;
        }
        if (client)
            client->preloadIntoSlot(p, [this, wasPaused, local, client](bool ok) {
                // No track follows, so the loader now playing must not wait to hand its chain on.
                if (!ok) {
                    client->onSlotStateChanged(1);
                    auto& playing = slotAt(playingSlot.load());
                    if (playing.loader) {
                        playing.loader->setHandOver(false);
                        playing.loader->releaseBlock();
                    }
                }
                // Playback resumes in the callback, once the client has dealt with the slot set
                // free.
                if (!wasPaused && local)
                    setPaused(false);
            });
        done(true, frame);
        return;
    }

    // The frame must be loaded: restart the track's loader at that frame in the other slot.
    pauseAndFence(wasPaused);
    m_fenceSlot(p ^ 1);
    m_stopSlotTask(p ^ 1);
    auto k = s.loader;
    // The task stops before the counters are cleared, or it could go on adding frames to them.
    if (k)
        m_stopTask(k);
    s.framesExpected.store(0);
    s.framesLoaded.store(0);
    // The playing slot still refers to its loader here, so if both share it, unloadSlot lets go of
    // it without releasing it.
    unloadSlot(p ^ 1);
    nextSlot = -1;
    if (!client)
        return;
    if (k) {
        client->onSlotStateChanged(0);
        o.loader = k;
        o.blockAlign = s.blockAlign;
        o.framesPerBlock = s.framesPerBlock;
        o.sampleRate = s.sampleRate;
        o.bitsPerSample = s.bitsPerSample;
        o.isPcm = s.isPcm;
        o.dsdIdle = s.dsdIdle;
        o.softwareVolumeOk = s.softwareVolumeOk;
        o.floatSamples = s.floatSamples;
        o.pauseData = s.pauseData;
        o.pauseBytes = s.pauseBytes;
        const std::uint32_t outRate = k->outputRate() ? k->outputRate() : 1;
        // Converts an output position into a decoded one, multiplying first to keep precision:
        // frame 960000 at 96000 from a source decoded at 48000 is 480000. An output rate of 0 is
        // taken as 1.
        const std::int64_t sourceFrame = frame * static_cast<std::int64_t>(k->decodedRate()) / outRate;
        o.framesLoaded.store(0);
        o.framesExpected.store(0);
        // The refilled buffer begins at the target, so positions in the slot count from there and
        // framesPlayed starts at 0.
        o.firstFrame = frame;
        o.framesPlayed.store(0);
        o.lastSecond = 0;
        m_armRateFollowing(p ^ 1);
        if (k->startLoadingTask(sourceFrame, frame, o, p ^ 1, maxBufferBytes()) != 0)
            o.loader.reset();
        o.spliceable.store(true);
        playingSlot.store(p ^ 1);
        previousSlot.store(p ^ 1);
        m_waitForRenderAck();
        // The old slot gives up its reference only after the acknowledgement; the loader lives on
        // in the other slot.
        s.loader.reset();
    } else {
        playingSlot.store(p ^ 1);
        previousSlot.store(p ^ 1);
    }
    // Playback resumes whether or not a following track could be loaded.
    client->preloadIntoSlot(p, [this, wasPaused, local](bool) {
        if (!wasPaused && local)
            setPaused(false);
    });
    done(true, frame);
}

// Says which volume control applies: kind 1 asks for the device's own, 2 for the software one, and
// any other for the one in effect. 4 stands for the software volume, the same number volumeScalar
// takes, and 0 for none.
std::uint32_t AudioOutput::volumeControlType(int kind) const
{
    std::lock_guard<std::recursive_mutex> lock(deviceListMutex);
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= devices.size())
        return 0;
    const auto& device = devices[static_cast<std::size_t>(selectedIndex)];
    bool dsd = false;
    const int p = playingSlot.load();
    // While playing, the slot itself tells whether its samples can be scaled. Otherwise the
    // settings decide: forced conversion to DSD counts if the device supports the target rate.
    if (started && (p == 0 || p == 1) && !slots[static_cast<std::size_t>(p)].softwareVolumeOk) {
        dsd = true;
    } else if (device.settings.processing.upsamplingForceType == UpsamplingForceType::toDsd) {
        static constexpr std::uint32_t kMultiples[] = {64, 128, 256, 512, 1024};
        const auto target = static_cast<std::int32_t>(device.settings.processing.upsamplingDsdTarget);
        // Targets 1 to 4 pick 128 to 1024 from the table, so 2 means 256; any other value, 0
        // included, means 64.
        dsd = device.supportsDsdRate(target >= 1 && target <= 4 ? kMultiples[target] : 64);
    }
    const std::uint32_t hardware = device.settings.disableVolumeControl ? 0 : device.volumeControl;
    const bool software = preferences().getInteger("VolumeControlType") >= 2;
    switch (kind) {
    case 1: return hardware;
    case 2: return dsd ? 0 : (software ? 4 : 0);
    // DSD samples can't be scaled in software, so the device's control is used even when software
    // volume is chosen.
    default: return dsd ? hardware : (software ? 4 : hardware);
    }
}

void AudioOutput::m_followDeviceVolumeDefault(const AudioDeviceDescription& device)
{
    // The system gives nearly every device a volume elsewhere; ALSA gives none to a device
    // without a mixer (most USB converters), and without this stand-in the player would have
    // no volume at all until the user found the software volume in the settings.
    Util::UserDefaults::registerInteger("VolumeControlType", device.volumeControl == 0 ? kSoftwareVolumeStandIn : 0);
}

bool AudioOutput::softwareVolumeStandsIn()
{
    return preferences().getInteger("VolumeControlType") == kSoftwareVolumeStandIn;
}

void AudioOutput::openDevice(const std::string&, const std::string&,
                             const std::function<void(bool, const std::string&)>& done)
{
    // Calls back before returning, so a caller must have its own state ready beforehand;
    // acquireDevice does the same.
    done(false, "");
}

void AudioOutput::acquireDevice(const std::function<void(int)>& done)
{
    done(2);
}

void AudioOutput::stopAndUnload(bool quitting)
{
    // Set first, so that whatever runs during the stop and the unload can already see it.
    m_quitting = quitting;
    if (started)
        stop();
    unloadAll();
}

double AudioOutput::volumeScalar(int kind) const
{
    return kind == 4 ? softwareVolume : 0.0;
}

// Turns the percentage setting into a factor: 80 gives 0.8. Zero, negative, non-finite and
// over-100 values all mean no limit. The result is therefore above 0, and setVolumeDb relies on
// that when it divides by it.
double AudioOutput::volumeCeiling()
{
    const double maxLevel = preferences().getDouble("CVLVolumeMaxLevel");
    if (!std::isfinite(maxLevel) || maxLevel <= 0 || maxLevel > 100)
        return 1.0;
    return maxLevel / 100.0;
}

double AudioOutput::limitedVolume(double relative)
{
    const double ceiling = volumeCeiling();
    // At the full level a relative place is kept exactly as given.
    return ceiling == 1.0 ? std::clamp(relative, 0.0, 1.0) : std::clamp(relative, 0.0, 1.0) * ceiling;
}

// `relative` is a place between silence and the ceiling, not the final level. NaN is refused up
// front because clamping would let it through. Only kind 4 is stored here.
void AudioOutput::setVolumeScalar(int kind, double relative)
{
    if (!hasSelectedDevice() || !std::isfinite(relative))
        return;
    const double scalar = limitedVolume(relative);
    if (kind == 4)
        softwareVolume = scalar;
}

double AudioOutput::volumeDb(int kind) const
{
    const double scalar = volumeScalar(kind);
    // A level of 0.5 gives about -6.02 dB. Zero has no logarithm, so silence is reported as minus
    // infinity.
    return scalar > 0 ? 20.0 * std::log10(scalar) : -std::numeric_limits<double>::infinity();
}

void AudioOutput::setVolumeDb(int kind, double dB)
{
    if (std::isnan(dB))
        return;
    const double ceiling = volumeCeiling();
    // Infinities are allowed: minus infinity becomes 0 and plus infinity ends at the ceiling.
    const double scalar = std::clamp(std::min(std::pow(10.0, dB / 20.0), ceiling), 0.0, 1.0);
    // setVolumeScalar multiplies by the ceiling, so it is divided out first. With 0.8, -6.02 dB is
    // 0.5, passed on as 0.625 and stored as 0.5 again.
    setVolumeScalar(kind, scalar / ceiling);
}

double AudioOutput::steppedVolumeScalar(int, double scalar, double stepDb) const
{
    // A step multiplies, so +6.02 dB about doubles the level while 0 stays 0 whatever the step.
    // The result isn't clamped here and can exceed 1.
    return scalar * std::pow(10.0, stepDb / 20.0);
}

double AudioOutput::gainFromDb(int, double value, double dB) const
{
    // 0.05 is 1/20, the same amplitude formula as in steppedVolumeScalar: -20 dB leaves a tenth of
    // `value`.
    return value * std::pow(10.0, dB * 0.05);
}

}  // namespace Corvelane::Audio
