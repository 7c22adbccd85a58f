// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/AudioDSDUpsampler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "audio/conversion/SigmaDeltaModulator.h"
#include "audio/output/OutputStreamInfo.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Audio {

namespace {

// Chooses a device route, then converts each run through three tasks per channel: resample,
// modulate and pack. The stages of a channel hand blocks on through pairs of alternating buffers,
// with an atomic block index and a semaphore for each handover, so a stage can work one block
// ahead of the next. Converters, modulators and carries live in m_channels and outlast the run,
// while a Pipeline record lasts for one run. process builds the channels if needed, starts all
// tasks and returns after every pack stage has finished.
constexpr double Scale32 = 2147483648.0;
// Dividing a signed word by its full scale is exact in a double, so the bit pattern survives and
// can be scaled back.
constexpr double Scale16 = 32768.0;
constexpr double Scale8 = 128.0;
// The largest value below 1.0 the modulator input is clipped to.
constexpr double ClipHigh = 1.0 - 1.0 / 2147483648.0;
// Binary 10010110, four ones and four zeros, so it averages to zero and never trips
// endsInEqualBits.
constexpr std::uint8_t IdleByte = 0x96;

// Swaps nibbles, then bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
std::uint8_t reversed(std::uint8_t b)
{
    b = std::uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = std::uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return std::uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The marker lands in the top byte and the lowest byte stays zero. Marker 0x05 with two 0x96 bytes
// gives 0x05969600, about 0.0437; 0xFA sets the sign bit and gives about -0.0423.
double packedWord(std::uint32_t marker, std::uint32_t first, std::uint32_t second)
{
    return double(std::int32_t(marker << 24 | first << 16 | second << 8)) / Scale32;
}

}  // namespace

// The shared record of one channel's three stage tasks for one run.
struct AudioDSDUpsampler::Pipeline {
    std::int64_t frames = 0;       // input frames of the run (0: flush)
    // At least 1, also for a flush, so each stage loop runs and the finish is signalled.
    std::int64_t blocks = 0;
    std::int64_t blockInput = 0;   // input frames per block
    const std::atomic<bool>* abort = nullptr;
    xplatform::Semaphore resampled, inputFree, modulated, packFree, finished;
    // Last block each stage has completed, -1 before the first. Waiters test the index in a loop
    // and use the semaphore just to sleep, so a leftover signal costs one more test and nothing
    // else.
    std::atomic<std::int64_t> resampledIndex{-1}, modulatedIndex{-1}, packedIndex{-1};
    // Plain vectors: an entry is written before the matching index is stored and read after that
    // index was seen, which orders the accesses without a lock.
    std::vector<std::int64_t> samplesPerBlock, readyBytes;
    std::int64_t writePosition = 0;  // container samples written by the pack stage
    bool failed = false;
};

bool AudioDSDUpsampler::endsInEqualBits(const std::uint8_t* fresh, std::int64_t n)
{
    // Only the new bytes are looked at: a block of fewer than eight has too few to judge.
    if (n < 8)
        return false;
    // With n = 8 the four-byte windows start at offsets 0 to 3. Byte order does not matter, since
    // all zeros and all ones read the same either way.
    for (std::int64_t offset = n - 8; offset <= n - 5; ++offset) {
        std::uint32_t word;
        std::memcpy(&word, fresh + offset, 4);
        if (word == 0 || word == 0xFFFFFFFFu)
            return true;
    }
    return false;
}

std::shared_ptr<AudioDSDUpsampler> AudioDSDUpsampler::create(std::uint32_t inputRate, std::uint32_t dsdMultiple,
                                                             std::uint32_t channelCount, std::uint32_t maxChannels,
                                                             const std::vector<std::int32_t>& channelIndices,
                                                             const AudioDeviceDescription& device)
{
    // The constructor is private, which rules out make_shared; shared ownership is required
    // because process calls shared_from_this.
    std::shared_ptr<AudioDSDUpsampler> u(new AudioDSDUpsampler());
    u->inputRate = inputRate;
    u->dsdRate = dsdMultiple * 44100;
    // The count follows the index list; the argument of the same name is ignored.
    u->channelCount = std::uint32_t(channelIndices.size());
    (void)channelCount;
    u->maxChannels = maxChannels;
    u->channelIndices = channelIndices;
    u->processing = device.settings.processing;
    u->filterName = std::string(SigmaDeltaModulator::filterName(std::int32_t(u->processing.upsamplingDsdSdmFilterType)));
    // Keeps a block between about 0.9 and 1.4 million DSD samples at the listed rates: 2822400 / 2
    // = 1411200, 45158400 / 50 = 903168.
    switch (u->dsdRate) {
    case 2822400: u->rateFactor = 2; break;
    case 11289600: u->rateFactor = 10; break;
    case 22579200: u->rateFactor = 20; break;
    case 45158400: u->rateFactor = 50; break;
    default: u->rateFactor = 4; break;
    }
    u->blockFactor = u->rateFactor * 5;

    struct Route {
        std::uint32_t variant, divisor, wordBits, outputBits, bytesPerWord, framesPerUnit, samplesPerUnit;
    };
    // The divisor is the number of DSD bits per channel in one output frame: 2822400 / 16 gives
    // 176400 Hz for route 5, whose unit of 4 bytes (32 bits) therefore fills two frames.
    auto take = [&](const Route& r) {
        u->variant = r.variant;
        u->outputRate = u->dsdRate / r.divisor;
        u->wordBits = r.wordBits;
        u->outputBits = r.outputBits;
        u->bytesPerWord = r.bytesPerWord;
        u->framesPerUnit = r.framesPerUnit;
        u->samplesPerUnit = r.samplesPerUnit;
    };
    if (device.supportsDsdRate(dsdMultiple)) {
        const std::uint32_t highest = maxOfRates(device.sampleRates);
        switch (device.dsdCapability(true)) {
        case DsdCapability::dop10: take({5, 16, 16, 24, 4, 2, 2}); break;
        case DsdCapability::dop11:
            // At a DSD rate of 11289600 route 5 needs 705600 Hz. A device that reaches just 352800
            // Hz can still take route 6, which spreads each channel over two slots and so needs
            // twice the channels. If neither fits, variant stays 0 and create throws.
            if (highest >= u->dsdRate / 16) {
                take({5, 16, 16, 24, 4, 2, 2});
            } else if (highest >= u->dsdRate / 32 && device.channelCount >= 2 * u->channelCount) {
                take({6, 32, 32, 24, 8, 2, 2});
                u->maxChannels = std::max(u->maxChannels, 2 * u->channelCount);
            }
            break;
        case DsdCapability::rawMsbFirst: take({7, 1, 8, 1, 1, 8, 1}); break;
        case DsdCapability::rawLsbFirst: take({8, 1, 8, 1, 1, 8, 1}); break;
        // The one native route with a container sample per bit: a byte becomes eight samples.
        case DsdCapability::raw8Bit: take({9, 1, 1, 1, 1, 8, 8}); break;
        case DsdCapability::raw16BitMsb: take({10, 1, 16, 1, 2, 16, 1}); break;
        case DsdCapability::raw16BitLsb: take({11, 1, 16, 1, 2, 16, 1}); break;
        case DsdCapability::raw32BitMsb: take({12, 1, 32, 1, 4, 32, 1}); break;
        case DsdCapability::raw32BitLsb: take({13, 1, 32, 1, 4, 32, 1}); break;
        default: break;
        }
    }
    if (u->variant == 0)
        throw std::runtime_error("Trying to init AudioDSDUpsampler with a device not capable of such DSD rate");
    return u;
}

AudioDSDUpsampler::~AudioDSDUpsampler() = default;

// Builds into a local vector and moves it into place last, so a failure half way leaves m_channels
// empty and the next call tries again.
bool AudioDSDUpsampler::setUp()
{
    if (hasModulators())
        return true;
    std::vector<Channel> channels(channelCount);
    // The lower bound of 1 keeps the block count division in process from dividing by zero. 44100
    // Hz at factor 4 gives 11025 frames.
    const std::int64_t blockInput = std::max<std::int64_t>(1, inputRate / rateFactor);
    try {
        for (Channel& ch : channels) {
            if (processing.srcModel == SrcModel::sox) {
                SoxRateSettings s{processing.sox.bandwidth, std::int32_t(processing.sox.filterLength),
                                  processing.sox.antiAliasing, 50};
                ch.converter = RateConverter::createSox(inputRate, dsdRate, std::uint64_t(blockInput), s);
            } else {
                R8brainSettings s{processing.r8brain.bandwidth, processing.r8brain.stopBandAttenuation,
                                  processing.r8brain.isPhaseLinear};
                ch.converter = RateConverter::createR8brain(inputRate, dsdRate, std::uint64_t(blockInput), s);
            }
        }
    } catch (const std::exception& error) {
        logMessage(std::string("AudioDSDUpsampler: cannot create the rate converter: ") + error.what(), 3);
        return false;
    }
    for (Channel& ch : channels) {
        ch.modulator = SigmaDeltaModulator::create(filterName, dsdRate);
        if (!ch.modulator)
            return false;
        // One block and a little: the converter's output per block varies around the nominal
        // count; the resample stage grows a buffer on the rare block that needs more.
        for (auto& buffer : ch.resampled)
            buffer.resize(std::size_t(m_blockSamples() + m_blockSamples() / 8 + 4096));
        // One byte per eight samples, plus some room for carried bytes; the modulate stage
        // enlarges it when a block needs more.
        for (auto& buffer : ch.modulated)
            buffer.resize(ch.resampled[0].size() / 8 + 16);
    }
    m_channels = std::move(channels);
    return true;
}

void AudioDSDUpsampler::reset()
{
    m_channels.clear();
}

void AudioDSDUpsampler::restartConverters()
{
    for (Channel& ch : m_channels)
        if (ch.converter)
            ch.converter->clear();
}

PlayBuffer<double> AudioDSDUpsampler::idleSamples(std::uint32_t slotChannels, std::int64_t units) const
{
    PlayBuffer<double> out(std::size_t(units) * samplesPerUnit * slotChannels, 0.0);
    const std::vector<std::uint8_t> idle(std::size_t(units) * bytesPerWord, IdleByte);
    // Route 6 uses two slots per DSD channel, so there are half as many columns; an odd last slot
    // keeps its 0.0.
    const std::uint32_t columns = variant == 6 ? slotChannels / 2 : slotChannels;
    for (std::uint32_t column = 0; column < columns; ++column)
        m_pack(idle.data(), units, out.data(), slotChannels, column);
    return out;
}

std::int64_t AudioDSDUpsampler::maxOutputSamples(std::int64_t frames) const
{
    // Rounds up to whole blocks and counts a flush as one. One second of 44100 Hz at DSD rate
    // 5644800 is 4 blocks, and on route 5 the bound comes to 795854 samples against a nominal
    // 352800, which leaves room for blocks that run long.
    const std::int64_t blocks = frames > 0 ? (frames + inputRate / rateFactor - 1) / std::max<std::int64_t>(1, inputRate / rateFactor) : 1;
    const std::int64_t samples = blocks * std::int64_t(m_blockSamples() + m_blockSamples() / 8 + 4096) * 2 + 64;
    return samples / 8 / std::int64_t(bytesPerWord) * samplesPerUnit + samplesPerUnit;
}

void AudioDSDUpsampler::takeOverState(AudioDSDUpsampler& other)
{
    // Existing modulators win over the other's state. The self test matters too, because the clear
    // below would wipe this object's own channels.
    if (hasModulators() || &other == this)
        return;
    m_channels = std::move(other.m_channels);
    other.m_channels.clear();
    // State for a different channel count cannot be used; it is dropped and the next setUp builds
    // afresh. No other setting is compared here.
    if (m_channels.size() != channelCount)
        m_channels.clear();
}

std::int64_t AudioDSDUpsampler::process(const double* const* input, std::int64_t frames, double* output,
                                        std::uint32_t slotChannels, std::int64_t capacity,
                                        const std::atomic<bool>* abort)
{
    if (!setUp())
        return -1;
    // A job that outlives the loading task keeps the upsampler alive.
    std::shared_ptr<AudioDSDUpsampler> self = shared_from_this();
    std::vector<std::shared_ptr<Pipeline>> pipelines;
    const std::int64_t blockInput = std::max<std::int64_t>(1, inputRate / rateFactor);
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        // Shared with the tasks because a resample or modulate task may still be signalling its
        // semaphores when the pack stage has finished and process returns.
        auto p = std::make_shared<Pipeline>();
        p->frames = std::max<std::int64_t>(0, frames);
        p->blockInput = blockInput;
        // Rounds up: 100000 frames in blocks of 11025 make 10 blocks, the last one holding 775
        // frames.
        p->blocks = p->frames > 0 ? (p->frames + blockInput - 1) / blockInput : 1;
        p->abort = abort;
        p->samplesPerBlock.assign(std::size_t(p->blocks), 0);
        p->readyBytes.assign(std::size_t(p->blocks), 0);
        pipelines.push_back(p);
    }
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        const std::int32_t source = c < channelIndices.size() ? channelIndices[c] : -1;
        // A null pointer here makes the resample stage feed silence, so the channel keeps pace
        // with the others.
        const double* in = source >= 0 && input ? input[source] : nullptr;
        auto p = pipelines[c];
        Dispatch::runAsync([self, p, c, in] { self->m_resampleStage(*p, c, in); }, Dispatch::Priority::Low);
    }
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        auto p = pipelines[c];
        Dispatch::runAsync([self, p, c] { self->m_modulateStage(*p, c); }, Dispatch::Priority::Low);
    }
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        auto p = pipelines[c];
        // The pack tasks share the output without a lock because each one writes its own column.
        Dispatch::runAsync([self, p, c, output, slotChannels, capacity] { self->m_packStage(*p, c, output, slotChannels, capacity); },
                           Dispatch::Priority::Low);
    }
    bool failed = false;
    for (auto& p : pipelines) {
        // Every channel is waited for, even after a failure, since running tasks still use the
        // caller's input, output and abort flag.
        p->finished.wait(-1);
        failed = failed || p->failed;
    }
    if (failed)
        return -1;
    // The first channel's position stands for all. On route 7 a unit is 1 sample and 8 frames, so
    // 100 samples return 800 frames.
    return pipelines.empty() ? 0 : pipelines.front()->writePosition / samplesPerUnit * framesPerUnit;
}

void AudioDSDUpsampler::m_resampleStage(Pipeline& p, std::uint32_t c, const double* input)
{
    Channel& ch = m_channels[c];
    const std::int64_t nominal = m_blockSamples();
    std::vector<double> silence;  // the input of a channel the source does not have
    for (std::int64_t i = 0; i < p.blocks; ++i) {
        PlayBuffer<double>& buffer = ch.resampled[i % 2];
        std::int64_t produced = 0;
        // Abort skips the work but not the handover below: the block is still published with zero
        // samples, otherwise the later stages would wait forever.
        if (!(p.abort && p.abort->load())) {
            try {
                if (p.frames > 0 && !input) {
                    // Covers the whole run, because later blocks index into it by their start;
                    // input then points to it, so it is filled once.
                    silence.assign(std::size_t(p.frames), 0.0);
                    input = silence.data();
                }
                if (p.frames > 0) {
                    const std::int64_t start = i * p.blockInput;
                    const std::int64_t count = std::min(p.blockInput, p.frames - start);
                    std::int64_t taken = 0;
                    while (true) {
                        std::int64_t consumed = 0;
                        // The buffer address is taken anew on each pass, as the resize below may
                        // move the storage.
                        produced += ch.converter->process(input + start + taken, count - taken,
                                                          buffer.data() + produced, std::int64_t(buffer.size()) - produced,
                                                          consumed);
                        taken += consumed;
                        if (taken >= count)
                            break;
                        // Full before the input was in: more room, and the rest of the input.
                        buffer.resize(buffer.size() + std::size_t(nominal / 2));
                    }
                } else {
                    produced = ch.converter->flush(buffer.data(), std::int64_t(buffer.size()));
                }
            } catch (const std::exception& error) {
                logMessage(std::string("AudioDSDUpsampler: rate conversion failed: ") + error.what(), 3);
                // The loop goes on after a failure so that the other stages can finish; process
                // turns the flag into -1 once they have.
                p.failed = true;
                produced = 0;
            }
            // Full scale 1.0 is excluded because 1.0 times 2147483648 is one more than a signed
            // 32-bit word holds, while -1.0 fits.
            for (std::int64_t k = 0; k < produced; ++k)
                buffer[std::size_t(k)] = std::clamp(buffer[std::size_t(k)], -1.0, ClipHigh);
        }
        // The count actually produced, also for a short last block: samples of a computed
        // count would repeat whatever the buffer held from an earlier block.
        p.samplesPerBlock[std::size_t(i)] = produced;
        // The order matters: count first, then index, then signal, so a woken stage finds both the
        // index and the count in place.
        p.resampledIndex.store(i);
        p.resampled.signal();
        // Two buffers: block i + 1 may be written only once block i - 1 is modulated.
        while (i + 1 < p.blocks && p.modulatedIndex.load() < i - 1)
            p.inputFree.wait(-1);
    }
}

void AudioDSDUpsampler::m_modulateStage(Pipeline& p, std::uint32_t c)
{
    Channel& ch = m_channels[c];
    const std::int64_t unit = std::int64_t(bytesPerWord);
    for (std::int64_t i = 0; i < p.blocks; ++i) {
        while (p.resampledIndex.load() < i)
            p.resampled.wait(-1);
        PlayBuffer<std::uint8_t>& out = ch.modulated[i % 2];
        // Bytes left over from the last block or run lead the buffer, and the fresh ones follow
        // them.
        const std::int64_t carried = std::int64_t(ch.carryBytes.size());
        std::int64_t ready = 0;
        if (!(p.abort && p.abort->load())) {
            PlayBuffer<double>& in = ch.resampled[i % 2];
            const std::int64_t count = p.samplesPerBlock[std::size_t(i)];
            // The samples short of a byte from the last block go first, so no bit is lost.
            const std::int64_t pending = std::int64_t(ch.carrySamples.size());
            const std::int64_t total = pending + count;
            // With 3 samples pending and 10 new ones, total is 13, whole 8 and n 1. The head takes
            // the 3 and the first 5 new samples, the second call gets none, and the last 5 new
            // samples are carried.
            const std::int64_t whole = total / 8 * 8;
            const std::int64_t n = whole / 8;
            if (out.size() < std::size_t(carried + n + 8))
                out.resize(std::size_t(carried + n + 8));
            std::copy(ch.carryBytes.begin(), ch.carryBytes.end(), out.begin());
            if (n > 0) {
                if (pending > 0) {
                    double head[8];
                    std::copy(ch.carrySamples.begin(), ch.carrySamples.end(), head);
                    std::copy(in.begin(), in.begin() + (8 - pending), head + pending);
                    ch.modulator->process(head, out.data() + carried, 8);
                    ch.modulator->process(in.data() + (8 - pending), out.data() + carried + 1, std::size_t(whole - 8));
                } else {
                    ch.modulator->process(in.data(), out.data() + carried, std::size_t(whole));
                }
                // Pending is always below eight, so once a byte was formed the old carry is used
                // up and the remainder comes entirely from this block.
                ch.carrySamples.assign(in.begin() + (count - (total - whole)), in.begin() + count);
            } else {
                // Too few for a byte: the new samples join the old carry and nothing is modulated.
                ch.carrySamples.insert(ch.carrySamples.end(), in.begin(), in.begin() + count);
            }
            std::uint8_t* fresh = out.data() + carried;
            if (endsInEqualBits(fresh, n)) {
                logMessage("SDM filter has diverged on channel " + std::to_string(c) + " => resetting it", 2);
                // Idle bytes replace the whole block one for one, so the length and the alignment
                // to packing units stay as they were.
                std::fill(fresh, fresh + n, IdleByte);
                ch.modulator = SigmaDeltaModulator::create(filterName, dsdRate);
            }
            // Whole units go to the pack stage; the rest waits for the next block.
            const std::int64_t r = (carried + n) % unit;
            // With units of 4 bytes, 3 carried and 6 fresh bytes make 9: 8 are ready and 1 is
            // carried.
            ready = carried + n - r;
            ch.carryBytes.assign(out.begin() + ready, out.begin() + ready + r);
        }
        p.readyBytes[std::size_t(i)] = ready;
        p.modulatedIndex.store(i);
        // Two stages wait on this block: the resampler for its sample buffer, the packer for the
        // bytes.
        p.inputFree.signal();
        p.modulated.signal();
        // Block i + 1 reuses the byte buffer of block i - 1, so block 2 must not start until block
        // 0 is packed.
        while (i + 1 < p.blocks && p.packedIndex.load() < i - 1)
            p.packFree.wait(-1);
    }
}

void AudioDSDUpsampler::m_packStage(Pipeline& p, std::uint32_t c, double* output, std::uint32_t slotChannels,
                                    std::int64_t capacity)
{
    // However the stage ends, the loading task's wait must end with it.
    struct Finish {
        Pipeline& p;
        ~Finish() { p.finished.signal(); }
    } finish{p};
    // The same index picks the source channel in process and the output column here.
    const std::int64_t column = c < channelIndices.size() ? channelIndices[c] : -1;
    const std::int64_t limit = variant == 6 ? slotChannels / 2 : slotChannels;
    for (std::int64_t i = 0; i < p.blocks; ++i) {
        while (p.modulatedIndex.load() < i)
            p.modulated.wait(-1);
        if (!(p.abort && p.abort->load())) {
            std::int64_t units = p.readyBytes[std::size_t(i)] / std::int64_t(bytesPerWord);
            // Capacity is in samples per channel, and units are written whole or not at all.
            const std::int64_t room = (capacity - p.writePosition) / samplesPerUnit;
            if (units > room) {
                logMessage("AudioDSDUpsampler: output buffer too small, " + std::to_string(units - room) + " units dropped", 3);
                units = std::max<std::int64_t>(0, room);
            }
            if (units > 0 && column >= 0 && column < limit)
                m_pack(m_channels[c].modulated[i % 2].data(), units, output + p.writePosition * slotChannels, slotChannels,
                       column);
            // Advances even when the column lies outside the slot and nothing was written, because
            // process takes the frame count from the first channel.
            p.writePosition += units * samplesPerUnit;
        }
        p.packedIndex.store(i);
        p.packFree.signal();
    }
}

void AudioDSDUpsampler::m_pack(const std::uint8_t* bytes, std::int64_t units, double* output, std::uint32_t slotChannels,
                               std::int64_t column) const
{
    const std::size_t outputs = slotChannels;
    // Affects routes 11 and 13 alone; route 8 reverses its bytes in any case.
    const bool reverseLittle = !oldestBitHigh;
    for (std::int64_t u = 0; u < units; ++u) {
        const std::uint8_t* b = bytes + u * std::int64_t(bytesPerWord);
        double* at = output + std::size_t(u) * samplesPerUnit * outputs;
        switch (variant) {
        case 5:
            // The markers must alternate from frame to frame. A unit holds both, so every unit
            // starts at 0x05 and the alternation continues across blocks and runs.
            at[column] = packedWord(0x05, b[0], b[1]);
            at[outputs + std::size_t(column)] = packedWord(0xFA, b[2], b[3]);
            break;
        case 6:
            // One frame's four bytes go to two neighbouring slots under the same marker; the
            // second frame carries the complement, 0xF9.
            at[2 * column] = packedWord(0x06, b[0], b[1]);
            at[2 * column + 1] = packedWord(0x06, b[2], b[3]);
            at[outputs + 2 * std::size_t(column)] = packedWord(0xF9, b[4], b[5]);
            at[outputs + 2 * std::size_t(column) + 1] = packedWord(0xF9, b[6], b[7]);
            break;
        case 7: at[column] = double(std::int8_t(b[0])) / Scale8; break;
        case 8: at[column] = double(std::int8_t(reversed(b[0]))) / Scale8; break;
        case 9:
            // Oldest bit first, one sample per bit. A set bit is -1/128, which scales back to -1,
            // a byte of all ones; a clear bit is a zero byte.
            for (int bit = 0; bit < 8; ++bit)
                at[std::size_t(bit) * outputs + std::size_t(column)] = (b[0] >> (7 - bit) & 1) ? -1.0 / Scale8 : 0.0;
            break;
        // Sixteen- and 32-bit containers carry their bit pattern: read as signed words.
        case 10: at[column] = double(std::int16_t(std::uint16_t(b[0] | b[1] << 8))) / Scale16; break;
        // The first byte goes to the high half, the opposite of route 10: bytes 0x12 0x34 give
        // 0x1234, or 0x482C with the bits of each byte reversed.
        case 11: {
            const std::uint8_t lo = reverseLittle ? reversed(b[1]) : b[1];
            const std::uint8_t hi = reverseLittle ? reversed(b[0]) : b[0];
            at[column] = double(std::int16_t(std::uint16_t(lo | hi << 8))) / Scale16;
            break;
        }
        case 12:
            // The bytes are widened to unsigned before shifting, since a set top bit moved up by
            // 24 would not fit a signed int.
            at[column] = double(std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                             std::uint32_t(b[3]) << 24)) /
                         Scale32;
            break;
        default: {
            // Bytes 1, 2, 3, 4 give 0x01020304 when not reversed, where route 12 gives 0x04030201.
            auto r = [&](int k) { return std::uint32_t(reverseLittle ? reversed(b[k]) : b[k]); };
            at[column] = double(std::int32_t(r(3) | r(2) << 8 | r(1) << 16 | r(0) << 24)) / Scale32;
            break;
        }
        }
    }
}

}  // namespace Corvelane::Audio
