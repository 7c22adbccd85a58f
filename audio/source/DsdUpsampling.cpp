// SPDX-License-Identifier: GPL-3.0-or-later
// PCM to DSD in the loading path: the upsampler's set-up for the device, its chain buffers,
// the run length, and one run of decoded frames through it.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "audio/conversion/AudioDSDUpsampler.h"
#include "audio/conversion/CheckConverterFormats.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// Output doubles per channel one run may fill: 16 MiB, whatever the route and rate.
constexpr std::int64_t RunSamplesPerChannel = std::int64_t(1) << 21;

}  // namespace

// Turns on PCM to DSD conversion when the settings and the device allow it, then rewrites the
// loader's output fields to match the upsampler. An early return leaves those fields as they were,
// so the track goes on as PCM. After a successful set-up, m_prepareUpsamplingChain maps buffers
// sized by m_upsamplerRunFrames, and m_upsampleBlock sends decoded frames through them into the
// interleaved buffer. Those three dereference dsdUpsampler without a test, so this method must
// have succeeded first.
void AudioFileLoader::m_prepareDsdUpsampling()
{
    const auto& processing = device.settings.processing;
    // A DSD source is never upsampled (WavPack holding DSD is no typeId 5, but one bit deep).
    if (!processingEnabled || dsdOutputKind != 0 || typeId() == 5 || bitsPerSample == 1 ||
        processing.upsamplingForceType != UpsamplingForceType::toDsd || device.dsdCapability(true) == DsdCapability::none)
        return;
    // A target not listed below stays at 64. The number multiplies 44100, so dsd256 means 256 *
    // 44100 = 11289600.
    std::uint32_t multiple = 64;
    switch (processing.upsamplingDsdTarget) {
    case DsdUpsamplingTarget::dsd128: multiple = 128; break;
    case DsdUpsamplingTarget::dsd256: multiple = 256; break;
    case DsdUpsamplingTarget::dsd512: multiple = 512; break;
    case DsdUpsamplingTarget::dsd1024: multiple = 1024; break;
    default: break;
    }
    // No lower multiple is tried when the device refuses this one.
    if (!device.supportsDsdRate(multiple))
        return;
    // The smaller of the two counts bounds the copy, so a channel map shorter than outputChannels
    // is not read past its end.
    std::vector<std::int32_t> indices(channelMap.begin(),
                                      channelMap.begin() + std::min<std::size_t>(outputChannels, channelMap.size()));
    try {
        dsdUpsampler = AudioDSDUpsampler::create(processingRate, multiple, outputChannels, decodedChannels, indices, device);
    } catch (const std::exception&) {
        logMessage("AudioFileLoader: Can't init upsampler to DSD to " + std::to_string(multiple) + " for file " +
                       loggableLocation(),
                   3);
        // The loader's output fields are written only after this point, so a throwing create
        // leaves a usable PCM set-up rather than failing the track.
        dsdUpsampler.reset();
        return;
    }
    AudioDSDUpsampler& u = *dsdUpsampler;
    dsdOutputKind = u.variant;
    outputRate = u.outputRate;
    deliveryRate = multiple * 44100;
    // The channel count can only grow here. The chain buffers and the interleaved stride are built
    // from it, so they must be made afterwards.
    decodedChannels = std::max(decodedChannels, u.maxChannels);
    const auto channelsOut = std::uint16_t(decodedChannels);
    const OutputStreamInfo* stream = device.streams.empty() ? nullptr : &device.streams.front();
    StreamFormat found;
    if (u.variant <= 6) {
        // DSD over PCM: the device's own integer format at the carrier rate when it has one.
        const bool known = stream && stream->findIntegerFormat(found, u.outputRate, 1, false) && found.validBits >= 24;
        outputFormat = StreamFormat::makePcm(u.outputRate, channelsOut, known ? found.bitsPerSample : 32,
                                             known ? found.validBits : 24, false,
                                             known ? found.flags : std::uint32_t{StreamFormat::nonMixable});
        outputBits = outputFormat.validBits;
    } else {
        const auto unit = std::uint16_t(u.wordBits == 1 ? 8 : u.wordBits);
        std::uint32_t flags = StreamFormat::nonMixable;
        // The first virtual format with the same DSD rate and unit size supplies its flags.
        // Without a match only nonMixable is passed on.
        if (stream)
            for (const StreamFormat& f : stream->virtualFormats)
                if (f.isNativeDsd() && f.sampleRate == u.dsdRate && f.validBits == unit) {
                    flags = f.flags;
                    break;
                }
        outputFormat = StreamFormat::makeDsd(u.dsdRate, channelsOut, unit, flags);
        if (u.variant == 9) {
            // One byte per bit: every frame is a container sample of its own.
            outputFormat.validBits = 1;
            outputFormat.framesPerBlock = 1;
        }
        outputBits = 1;
    }
    // The format carries outputRate from here on, whatever rate it was made with. With blockAlign
    // 2, framesPerBlock 8 and outputRate 2822400 the byte rate is 2 * 2822400 / 8 = 705600; the
    // product is taken in 64 bits because it can pass 32.
    outputFormat.sampleRate = outputRate;
    outputFormat.avgBytesPerSecond = std::uint32_t(std::uint64_t(outputFormat.blockAlign) * outputRate /
                                                   std::max<std::uint32_t>(outputFormat.framesPerBlock, 1));
    // Read from the finished format, so a flag taken from a device format above also sets the
    // upsampler's bit order.
    u.oldestBitHigh = outputFormat.has(StreamFormat::oldestBitHigh);
    upsamplerLatency = 0;
}

std::int64_t AudioFileLoader::m_upsamplerRunFrames() const
{
    const AudioDSDUpsampler& u = *dsdUpsampler;
    // Runs are whole multiples of this block, which is at least one frame.
    const std::int64_t block = std::max<std::int64_t>(1, processingRate / u.rateFactor);
    const std::int64_t perSecond =
        std::int64_t(u.dsdRate) / 8 / std::int64_t(u.bytesPerWord) * std::int64_t(u.samplesPerUnit);
    // Input frames whose output fills RunSamplesPerChannel. With processingRate 44100 and
    // perSecond 22579200 this is 2097152 * 44100 / 22579200 = 4096 frames.
    const std::int64_t fitting = RunSamplesPerChannel * std::int64_t(processingRate) / std::max<std::int64_t>(perSecond, 1);
    // At most five seconds, rounded down to whole blocks: 4096 frames with a block of 441 give 9 *
    // 441 = 3969. One block is the floor, even when it exceeds the output budget.
    return std::max(block, std::min<std::int64_t>(std::int64_t(processingRate) * 5, fitting) / block * block);
}

std::int32_t AudioFileLoader::m_prepareUpsamplingChain()
{
    // The chain is filled in privately and published in the last step, so a failed mapping returns
    // -1 with the member chain unchanged.
    auto built = std::make_shared<ProcessingChain>();
    ProcessingChain& c = *built;
    rateConversion = false;
    useAudioUnits = false;
    const std::int64_t run = m_upsamplerRunFrames();
    c.decodeCapacity = std::uint64_t(run);
    c.processCapacity = std::uint64_t(run);
    c.convertedCapacity = std::uint64_t(run);
    c.decodeBuffers.assign(decodedChannels, nullptr);
    for (auto& block : c.decodeBuffers) {
        block = static_cast<double*>(c.mapBlock(std::size_t(run) * sizeof(double)));
        if (!block) {
            logMessage("File Loader: Error allocating memory 2, error:" + std::to_string(errno), 4);
            return -1;
        }
    }
    // All stages name the same blocks, so a write through one list changes what the others read.
    c.processBuffers = c.decodeBuffers;
    c.deviceBuffers = c.decodeBuffers;
    c.convertedBuffers = c.decodeBuffers;
    c.outputBuffers = c.decodeBuffers;
    // A run's output, then the converters' tails behind the last one.
    const std::int64_t samples = dsdUpsampler->maxOutputSamples(run) * 2;
    // m_upsampleBlock works its capacity back out of this size, dividing by the size of a double
    // and by decodedChannels, so both places must use the same layout.
    c.interleavedBytes = std::uint64_t(samples) * decodedChannels * sizeof(double);
    c.interleavedBuffer = static_cast<std::uint8_t*>(c.mapBlock(c.interleavedBytes));
    if (!c.interleavedBuffer) {
        logMessage("File Loader: Error allocating memory 3, error:" + std::to_string(errno), 4);
        return -1;
    }
    auto converter = std::make_shared<SampleConverter>();
    checkConverterFormats(*converter, chainInputFormat(outputRate, std::uint16_t(decodedChannels)), outputFormat);
    outputConverter = converter;
    converterLatency = 0;
    // Pause: about 4096 frames of the idle pattern in the slot format.
    const std::int64_t units = std::max<std::int64_t>(1, 4096 / std::max<std::uint32_t>(dsdUpsampler->framesPerUnit, 1));
    const PlayBuffer<double> idle = dsdUpsampler->idleSamples(decodedChannels, units);
    const std::int64_t frames = units * dsdUpsampler->framesPerUnit;
    // Zero bytes are not silence in DSD, so the buffer is filled from the converted idle pattern.
    // With 4096 frames, 8 frames per sample and blockAlign 2 it holds 512 * 2 = 1024 bytes.
    pauseBuffer.assign(std::size_t(frames / std::max<std::uint32_t>(framesPerSample(), 1)) * outputFormat.blockAlign, 0);
    (*outputConverter)(reinterpret_cast<const std::uint8_t*>(idle.data()), pauseBuffer.data(),
                       std::uint64_t(frames / std::max<std::uint32_t>(framesPerSample(), 1)));
    chain = std::move(built);
    return 0;
}

std::int64_t AudioFileLoader::m_upsampleBlock(std::int64_t frames, bool flush)
{
    AudioDSDUpsampler& u = *dsdUpsampler;
    ProcessingChain& c = *chain;
    const std::uint32_t slotChannels = decodedChannels;
    double* out = reinterpret_cast<double*>(c.interleavedBuffer);
    const std::int64_t capacity = std::int64_t(c.interleavedBytes / sizeof(double) / slotChannels);
    // Input is planar and output is interleaved with slotChannels as stride. A negative result
    // here ends the call before the latency is touched.
    std::int64_t produced = u.process(c.decodeBuffers.data(), frames, out, slotChannels, capacity, &abortRequested);
    if (produced < 0)
        return -1;
    // Frames become doubles per channel, which is where the tail is appended: 4096 frames at 16
    // per unit and one sample per unit make 256, so a stereo tail starts at double 512.
    std::int64_t samples = produced / u.framesPerUnit * u.samplesPerUnit;
    // Null input draws out what is still held inside. A result of zero or less, or an abort, ends
    // the loop and keeps what was produced so far.
    while (flush && !abortRequested.load()) {
        const std::int64_t more = u.process(nullptr, 0, out + samples * slotChannels, slotChannels, capacity - samples,
                                            &abortRequested);
        if (more <= 0)
            break;
        produced += more;
        samples += more / u.framesPerUnit * u.samplesPerUnit;
    }
    if (flush)
        u.restartConverters();
    // Adds the output frames expected from this input and subtracts those delivered. If 44100
    // frames should give 176400 and 176000 arrive, 400 are owed; a later flush without input that
    // yields 400 brings the sum back to zero.
    upsamplerLatency += frames * std::int64_t(outputRate) / std::int64_t(processingRate) - produced;
    return produced;
}

}  // namespace Corvelane::Audio
