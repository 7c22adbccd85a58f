// SPDX-License-Identifier: GPL-3.0-or-later
// Building the conversion chain of a source, and handing it to the next track's source.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "audio/conversion/CheckConverterFormats.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// A zero-filled page-aligned block of `count` doubles, kept in the chain's list of mappings;
// null on failure. Fresh anonymous pages read as zero and cost nothing until touched, so the
// parts of a block a load never uses (nearly all of it, when whole blocks go straight into
// the slot) are never cleared nor even mapped in.
SampleBlock allocateBlock(ProcessingChain& chain, std::uint64_t count)
{
    return static_cast<SampleBlock>(chain.mapBlock(std::size_t(count) * sizeof(double)));
}

// The list is filled with nulls first, so a failure leaves no stray pointers in it. Blocks mapped
// before the failure stay in the chain's own list of mappings.
bool allocateBlocks(ProcessingChain& chain, std::vector<SampleBlock>& list, std::uint32_t count, std::uint64_t frames)
{
    list.assign(count, nullptr);
    for (auto& block : list)
        if (!(block = allocateBlock(chain, frames)))
            return false;
    return true;
}

}  // namespace

// Builds a new chain in a local pointer and installs it at the end, so a failed step returns -1
// with the previous `chain` still in place, though members such as `rateConversion` may have
// changed by then. Without rate conversion the process, device and output lists all point at the
// decode blocks; with it, samples go from the process blocks through the converters into the
// decode blocks.
std::int32_t AudioFileLoader::prepareProcessing(const void* effectsHost, bool)
{
    if (dsdUpsampler)
        return m_prepareUpsamplingChain();
    auto built = std::make_shared<ProcessingChain>();
    ProcessingChain& c = *built;
    // No effect plug-ins run on this platform: the effects stage passes the samples through.
    (void)effectsHost;
    useAudioUnits = false;
    rateConversion = dsdOutputKind == 0 && processingRate != outputRate;
    // Native DSD keeps several one-bit frames in each double: the buffers count samples.
    const std::uint64_t unit = framesPerSample();
    // Five seconds of source audio: 240000 samples per channel at 48000 Hz when a sample holds one
    // frame.
    const std::uint64_t blockFrames = std::uint64_t(processingRate) * 5 / unit;

    if (!rateConversion) {
        c.decodeCapacity = std::max<std::uint64_t>(blockFrames, std::uint64_t(outputRate) * 5 / unit);
        if (!allocateBlocks(c, c.decodeBuffers, decodedChannels, c.decodeCapacity)) {
            logMessage("File Loader: Error allocating memory 2, error:" + std::to_string(errno), 4);
            return -1;
        }
        // The process list borrows the decode blocks below, so it may not name more channels than
        // were decoded.
        processChannels = std::min(processChannels, decodedChannels);
    }
    c.processCapacity = blockFrames;
    if (rateConversion) {
        if (!allocateBlocks(c, c.processBuffers, processChannels, blockFrames)) {
            logMessage("File Loader: Error allocating memory 2, error:" + std::to_string(errno), 4);
            return -1;
        }
    } else {
        // Only pointers are copied here: a write to a process buffer changes the decode buffer
        // too.
        c.processBuffers = c.decodeBuffers;
        c.processBuffers.resize(processChannels, nullptr);
    }

    c.deviceBuffers.assign(deviceChannels, nullptr);
    std::size_t mapIndex = 0;
    // Device buffer k takes the k-th entry of the map that is not negative, and the entry's value
    // picks the process buffer. A map of -1, 1, 0 gives buffer 0 process channel 1 and buffer 1
    // process channel 0. An entry beyond the available channels still uses up its k and leaves a
    // null there.
    for (std::uint32_t k = 0; k < deviceChannels; ++k) {
        while (mapIndex < channelMap.size() && channelMap[mapIndex] < 0)
            ++mapIndex;
        if (mapIndex >= channelMap.size())
            break;
        const std::int32_t m = channelMap[mapIndex++];
        if (std::uint32_t(m) < processChannels && std::uint32_t(m) < decodedChannels && !c.processBuffers.empty())
            c.deviceBuffers[k] = c.processBuffers[std::size_t(m)];
    }

    outputChannels = std::min(deviceChannels, processChannels);
    c.convertedBuffers = c.deviceBuffers;
    c.convertedBuffers.resize(outputChannels, nullptr);

    const StreamFormat chainFormat = chainInputFormat(outputRate, std::uint16_t(decodedChannels));
    if (rateConversion) {
        // The kind is checked only when a conversion is needed; at equal rates any value passes.
        if (converterKind != 2 && converterKind != 3) {
            logMessage("File Loader: unknown sample-rate converter " + std::to_string(converterKind), 3);
            return -1;
        }
        const auto& processing = device.settings.processing;
        std::int64_t largest = 0;
        try {
            for (std::uint32_t k = 0; k < outputChannels; ++k) {
                std::shared_ptr<RateConverter> converter;
                if (converterKind == 3) {
                    R8brainSettings settings{processing.r8brain.bandwidth, processing.r8brain.stopBandAttenuation,
                                             processing.r8brain.isPhaseLinear};
                    converter = RateConverter::createR8brain(processingRate, outputRate, blockFrames, settings);
                } else {
                    SoxRateSettings settings{processing.sox.bandwidth, std::int32_t(processing.sox.filterLength),
                                             processing.sox.antiAliasing, std::int32_t(processing.sox.phase)};
                    converter = RateConverter::createSox(processingRate, outputRate, blockFrames, settings);
                }
                // The largest output any converter can give for one block sets the capacity below,
                // so a full block fits whichever channel it belongs to.
                largest = std::max(largest, converter->maxOutput());
                c.converters.push_back(std::move(converter));
            }
        } catch (const std::exception& error) {
            logMessage(std::string("File Loader: cannot create the sample-rate converter: ") + error.what(), 3);
            return -1;
        }
        c.convertedCapacity = std::uint64_t(largest);
        // With conversion the decode blocks receive the converters' output, so they are sized by
        // that and cannot be allocated before the converters exist.
        c.decodeCapacity = c.convertedCapacity;
        if (!allocateBlocks(c, c.decodeBuffers, decodedChannels, c.decodeCapacity)) {
            logMessage("File Loader: Error allocating memory 2, error:" + std::to_string(errno), 4);
            return -1;
        }
        c.outputBuffers.assign(outputChannels, nullptr);
        std::uint32_t k = 0;
        // This walks the map as the device buffers did, so converter k reads and writes for the
        // same map entry. k advances even when the channel was not decoded; the null left there is
        // what readIntegerFrames tests before it converts.
        for (std::size_t i = 0; i < channelMap.size() && k < outputChannels; ++i) {
            const std::int32_t m = channelMap[i];
            if (m < 0)
                continue;
            if (std::uint32_t(m) < decodedChannels)
                c.outputBuffers[k] = c.decodeBuffers[std::size_t(m)];
            ++k;
        }
    } else {
        c.convertedCapacity = c.decodeCapacity;
        // No conversion means no second set of blocks: a sample's input and output place are the
        // same.
        c.outputBuffers = c.convertedBuffers;
    }

    // At equal rates, 32-bit float output without the integer flag and with fewer than three
    // decoded channels needs neither the interleaving buffer nor a sample converter.
    const bool needsConverter = rateConversion || integerOutput || outputFormat.bitsPerSample != 32 ||
                                !outputFormat.isFloat() || (decodedChannels >= 3 && typeId() == 0);
    if (needsConverter) {
        // Room for a whole block's output plus a drained converter tail, in doubles.
        c.interleavedBytes = std::max<std::uint64_t>(c.convertedCapacity, std::uint64_t(outputRate) * 5 / unit) *
                             decodedChannels * sizeof(double);
        c.interleavedBuffer = static_cast<std::uint8_t*>(c.mapBlock(c.interleavedBytes));
        if (!c.interleavedBuffer) {
            logMessage("File Loader: Error allocating memory 3, error:" + std::to_string(errno), 4);
            return -1;
        }
        auto converter = std::make_shared<SampleConverter>();
        checkConverterFormats(*converter, chainFormat, outputFormat);
        outputConverter = converter;
    }
    converterLatency = 0;
    chain = std::move(built);
    return 0;
}

// Lets the next source go on with this one's conversion state. The chain and the output converter
// are shared, not copied, so both loaders refer to the same buffers, converter history and frame
// totals.
void AudioFileLoader::handChainTo(AudioFileLoader& next)
{
    next.converterKind = converterKind;
    next.useAudioUnits = useAudioUnits;
    next.rateConversion = rateConversion;
    next.chain = chain;
    next.outputConverter = outputConverter;
    next.converterLatency = converterLatency;
    next.effectsLatency = effectsLatency;
    next.continuation = continuation;
    // This has to follow the copy of `continuation`, which would otherwise overwrite it with this
    // loader's own predecessor. The weak reference does not keep this loader alive.
    next.continuation.previousLoader = weak_from_this();
    next.needsReset = true;
}

}  // namespace Corvelane::Audio
