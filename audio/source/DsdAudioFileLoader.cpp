// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/DsdAudioFileLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/conversion/CheckConverterFormats.h"
#include "audio/conversion/SampleConverter.h"
#include "audio/output/DsdCapability.h"
#include "audio/output/PreferenceReader.h"
#include "audio/source/ChannelRouter.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// Turns a DSD source into what the device takes: marked words in an integer carrier, native DSD
// containers, or PCM. prepareConversion picks a numbered route, and m_shape describes its units to
// the code that sizes reads, seeks and layouts. On DSD routes raw bytes pass through m_readUnits,
// then either m_compose makes doubles of them or readConverted copies them straight to the slot.
// On the PCM route m_readPcm filters them and holds the surplus for the next call. The route must
// be set before any read or seek, and seek resets what reads carry over: pending PCM, filter state
// and overview position.
constexpr double Scale32 = 2147483648.0;
// Divisors that bring a signed integer pattern into -1.0 to below 1.0. They are powers of two, so
// a double holds the result exactly and scaling back gives the same bits.
constexpr double Scale16 = 32768.0;
constexpr double Scale8 = 128.0;
// The overview's own rate, whatever the route delivers.
constexpr std::uint32_t WaveformRate = DsdOverviewFilter::FrameRate;

// A 32-bit word of the packed routes: marker in the top byte, two DSD bytes below it.
double packedWord(std::uint32_t top, std::uint32_t first, std::uint32_t second)
{
    // The lowest byte stays zero, so the payload is 24 bits. Bytes 0x05, 0x12, 0x34 give
    // 0x05123400; a top byte of 0x80 or more makes the word negative, which keeps its bits intact.
    return double(std::int32_t(top << 24 | first << 16 | second << 8)) / Scale32;
}

// Sixteen-bit containers carry their bit pattern unchanged, so they read as signed values
// (an unsigned reading above 0x7FFF would saturate on the way to the device).
double word16(std::uint32_t low, std::uint32_t high)
{
    // The first argument is the low byte: (0x00, 0x80) gives 0x8000, read as -32768 and returned
    // as -1.0.
    return double(std::int16_t(std::uint16_t(low | high << 8))) / Scale16;
}

// Takes the least significant byte first. All 32 bits fit a double's mantissa, so no DSD bit is
// lost to rounding.
double word32(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3)
{
    return double(std::int32_t(b0 | b1 << 8 | b2 << 16 | b3 << 24)) / Scale32;
}

}  // namespace

// Maps a byte to itself with its bits in reverse order, 0x01 to 0x80 and 0x69 to 0x96. The table
// is built on the first call and is constant afterwards; it serves to bring the idle byte into the
// order of routes that carry the oldest bit low.
const std::array<std::uint8_t, 256>& dsdBitReversal()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned b = 0; b < 8; ++b)
                t[v] = std::uint8_t(t[v] | (v >> b & 1) << (7 - b));
        return t;
    }();
    return table;
}

DsdAudioFileLoader::~DsdAudioFileLoader() = default;

// Gives bytes per channel, frames, container samples and bit order for one unit, the smallest
// piece a route can compose. For each DSD route bytesPerUnit * 8 equals framesPerUnit *
// decimationFactor: route 5 has 4 bytes, which is 32 bits, or 2 frames of 16. A new route must
// keep this, because seek counts in frames and m_readUnits in bytes. Routes 11 and 13 also look at
// outputFormat, so that has to be set first.
DsdAudioFileLoader::RouteShape DsdAudioFileLoader::m_shape() const
{
    switch (dsdOutputKind) {
    case 1: case 4: return {2, 1, 1, 0};
    case 2: return {1, 1, 1, 1};
    case 3: return {2, 1, 1, 1};
    case 5: return {4, 2, 2, 0};
    case 6: return {8, 2, 2, 0};
    case 7: return {1, 8, 1, 0};
    case 8: return {1, 8, 1, 1};
    case 9: return {1, 8, 8, 1};
    // Little-endian words: the bytes keep their oldest bit high when the device says so
    // (ALSA's DSD formats), else they carry it low.
    case 10: return {2, 16, 1, 0};
    case 11: return {2, 16, 1, outputFormat.has(StreamFormat::oldestBitHigh) ? 0 : 1};
    case 12: return {4, 32, 1, 0};
    case 13: return {4, 32, 1, outputFormat.has(StreamFormat::oldestBitHigh) ? 0 : 1};
    default: return {};
    }
}

// Sets up a route whose DSD bits travel inside integer samples. The rates become the carrier's,
// 2822400 / 16 = 176400 for example, while nativeSampleRate keeps the DSD rate.
void DsdAudioFileLoader::m_setUpPacked(std::uint32_t route, std::uint32_t rate, std::uint32_t decimation,
                                       std::uint16_t validBits)
{
    dsdOutputKind = route;
    sampleRate = processingRate = outputRate = deliveryRate = rate;
    nativeSampleRate = sourceSampleRate;
    decimationFactor = decimation;
    // The device's own integer format at the carrier rate, when it holds the words.
    StreamFormat found;
    // A format with fewer valid bits than the words need would cut off payload, so it counts as
    // not found, and the container is then chosen here: 32 bits for 24-bit words, otherwise the
    // word's own size.
    const bool known = !device.streams.empty() &&
                       device.streams.front().findIntegerFormat(found, rate, 1, false) && found.validBits >= validBits;
    const std::uint16_t container = known ? found.bitsPerSample : (validBits > 16 ? 32 : validBits);
    const std::uint16_t valid = known ? found.validBits : validBits;
    outputFormat = StreamFormat::makePcm(rate, std::uint16_t(decodedChannels), container, valid, false,
                                         known ? found.flags : std::uint32_t{StreamFormat::nonMixable});
    outputBits = valid;
}

// Sets up a route that hands the device plain DSD. One frame is one bit per channel here, so all
// rates equal the source's and nothing is decimated.
void DsdAudioFileLoader::m_setUpNative(std::uint32_t route)
{
    dsdOutputKind = route;
    sampleRate = processingRate = outputRate = deliveryRate = nativeSampleRate = sourceSampleRate;
    decimationFactor = 1;
    // Container width in bits: routes 7 to 9 use bytes, 10 and 11 use 16-bit words, 12 and 13 use
    // 32-bit words.
    const std::uint16_t unit = route <= 9 ? 8 : route <= 11 ? 16 : 32;
    StreamFormat found;
    std::uint32_t flags = StreamFormat::nonMixable;
    if (!device.streams.empty() && device.streams.front().findFormat(found, sourceSampleRate, 1, 1, false))
        flags = found.flags;
    // The flags of the container the route fills, when the device lists several.
    if (!device.streams.empty())
        for (const StreamFormat& f : device.streams.front().virtualFormats)
            if (f.isNativeDsd() && f.sampleRate == sourceSampleRate && f.validBits == unit) {
                // These flags replace the ones from the general lookup above. They matter beyond
                // the device: m_shape reads oldestBitHigh from them to choose the bit order of
                // routes 11 and 13.
                flags = f.flags;
                break;
            }
    outputFormat = StreamFormat::makeDsd(sourceSampleRate, std::uint16_t(decodedChannels), unit, flags);
    if (route == 9) {
        // One byte per bit: every frame is a container sample of its own.
        outputFormat.validBits = 1;
        // prepareConversion later works out the byte rate again from blockAlign and
        // framesPerBlock; with one frame per block it arrives at the same figure as the next line.
        outputFormat.framesPerBlock = 1;
        outputFormat.avgBytesPerSecond = sourceSampleRate * outputFormat.blockAlign;
    }
    outputBits = 1;
}

// Chooses the PCM rate and prepares the decimating filter. The rate doubles from 88200 up to an
// eighth of the source rate and stops at the first one the device refuses. A 2822400 source on a
// device that supports 88200 and 176400 but not 352800 gets 176400, a decimation of 16 and 2 DSD
// bytes per PCM frame. 44100 is the fallback and is not checked with the device. Returns false
// when the filter cannot be set up.
bool DsdAudioFileLoader::m_setUpPcm()
{
    dsdOutputKind = 0;
    const std::uint32_t source = sourceSampleRate;
    std::uint32_t r = 44100;
    if (source >= 705600)
        for (std::uint32_t candidate = 88200; candidate <= source / 8 && device.supportsSampleRate(candidate, true, false);
             candidate *= 2)
            r = candidate;
    decimationFactor = source / r;
    sampleRate = processingRate = outputRate = deliveryRate = r;
    nativeSampleRate = source;
    StreamFormat found;
    if (!device.streams.empty() && device.streams.front().findIntegerFormat(found, r, 1, false))
        outputBits = found.validBits;
    else if (!device.streams.empty())
        outputBits = device.streams.front().maxValidBits();
    outputFormat.sampleRate = r;
    outputFormat.avgBytesPerSecond = outputFormat.blockAlign * r;
    m_pcmConverter = std::make_unique<DsdToPcmConverter>();
    if (m_pcmConverter->init(channels, source, r) != 0) {
        m_pcmConverter.reset();
        dsdBytesPerPcmFrame = source / 8 / r;
        return false;
    }
    // The filter's delay rounded to whole frames. m_readPcm drops this many from the start of its
    // output so that the audio lines up with the track position.
    m_pcmDelayFrames = std::uint32_t(m_pcmConverter->delay() + 0.5);
    dsdBytesPerPcmFrame = source / 8 / r;
    const std::int64_t boost = preferences().getInteger("DSD2PCMBoostGain");
    // A setting of 6 gives exactly 2.0, where the decibel formula would give about 1.995. A
    // setting of 0 gives 1.0, and m_readPcm then skips both gain and clamping.
    pcmGain = boost == 6 ? 2.0 : std::pow(10.0, double(boost) * 0.05);
    return true;
}

// Picks the route from the device's capability, then converts the track's bounds from DSD bits to
// frames of the chosen rate. The steps depend on each other: route and format first, then the
// bounds, then the pause pattern and overview filter, which use both.
bool DsdAudioFileLoader::prepareConversion()
{
    const std::uint32_t source = sourceSampleRate;
    if (source < 44100 || channels == 0)
        return false;
    // The rate is asked for as a multiple of 44100, so 2822400 becomes 64. A device without that
    // rate goes to PCM whatever its DSD capability is.
    bool pcm = !device.supportsDsdRate(source / 44100);
    if (!pcm) {
        switch (device.dsdCapability(true)) {
        case DsdCapability::twoBytesIn32BitPcm: m_setUpPacked(1, source / 16, 16, 32); break;
        case DsdCapability::playbackDesigns: {
            // Both cases land on a 352800 carrier: 5644800 / 16 with 16-bit samples, or 2822400 /
            // 8 with 8-bit samples. Any other source rate, or a missing device format, falls back
            // to PCM.
            const bool dsd128 = source == 5644800 && !device.streams.empty() && device.streams.front().hasFormat(352800, 16);
            const bool dsd64 = source == 2822400 && !device.streams.empty() && device.streams.front().hasFormat(352800, 8);
            if (dsd128 || dsd64) {
                m_setUpPacked(dsd128 ? 3 : 2, 352800, dsd128 ? 16 : 8, dsd128 ? 16 : 8);
                StreamFormat found;
                if (device.streams.front().findFormat(found, 352800, dsd128 ? 16 : 8, 2, false)) {
                    // The device's own entry replaces the format built above, so the fields that
                    // depend on the channel count are worked out again for decodedChannels.
                    outputFormat = found;
                    outputFormat.channels = std::uint16_t(decodedChannels);
                    outputFormat.blockAlign = std::uint16_t(found.bitsPerSample / 8 * decodedChannels);
                    outputFormat.avgBytesPerSecond = outputFormat.blockAlign * 352800;
                }
            } else {
                pcm = true;
            }
            break;
        }
        case DsdCapability::dcsScheme1: m_setUpPacked(4, source / 16, 16, 24); break;
        case DsdCapability::dop10: m_setUpPacked(5, source / 16, 16, 24); break;
        case DsdCapability::dop11:
            // A carrier at a sixteenth of the DSD rate is preferred. For an 11289600 source that
            // is 705600; a device that ends at 384000 can still take 352800 if it has two channels
            // to spare for each one, and without those the track goes to PCM.
            if (maxOfRates(device.sampleRates) >= source / 16) {
                m_setUpPacked(5, source / 16, 16, 24);
            } else if (maxOfRates(device.sampleRates) >= source / 32 && device.channelCount >= 2 * deviceChannels &&
                       decodedChannels >= 2 * deviceChannels) {
                // Two device channels per DSD channel at half the carrier rate.
                deviceChannels *= 2;
                m_setUpPacked(6, source / 32, 32, 24);
            } else {
                pcm = true;
            }
            break;
        case DsdCapability::rawMsbFirst: m_setUpNative(7); break;
        case DsdCapability::rawLsbFirst: m_setUpNative(8); break;
        case DsdCapability::raw8Bit: m_setUpNative(9); break;
        case DsdCapability::raw16BitMsb: m_setUpNative(10); break;
        case DsdCapability::raw16BitLsb: m_setUpNative(11); break;
        case DsdCapability::raw32BitMsb: m_setUpNative(12); break;
        case DsdCapability::raw32BitLsb: m_setUpNative(13); break;
        default: pcm = true; break;
        }
    }
    // Every way into PCM takes the same remaining steps, so the PCM fallbacks of the packed
    // capabilities get a rate-true format and the waveform like any other PCM route.
    if (pcm && !m_setUpPcm())
        return false;

    const std::int64_t d = std::max<std::uint32_t>(decimationFactor, 1);
    if (dsdOutputKind != 0) {
        // Every bit of the track reaches the device: a track that ends inside a unit plays
        // that unit whole, filled up with the idle pattern.
        const std::int64_t unit = m_shape().framesPerUnit;
        // Rounds up twice, first to whole frames and then to whole units. On route 5, with d = 16
        // and unit = 2, 100 bits make 7 frames and then 8.
        auto wholeUnits = [&](std::int64_t bits) { return ((bits + d - 1) / d + unit - 1) / unit * unit; };
        // Must be decided before totalFrames changes, since both values are still in DSD bits
        // here. An end inside the file is rounded down instead, as the bits after it belong to
        // something else.
        const bool toTheEnd = endFrame == totalFrames;
        totalFrames = wholeUnits(totalFrames);
        endFrame = toTheEnd ? totalFrames : endFrame / d;
    } else {
        totalFrames /= d;
        endFrame /= d;
    }
    startFrame /= d;
    outputFormat.sampleRate = outputRate;
    // The product is formed in 64 bits and divided last. A blockAlign of 2 with 8 frames per block
    // at 2822400 gives 705600 bytes a second.
    outputFormat.avgBytesPerSecond =
        std::uint32_t(std::uint64_t(outputFormat.blockAlign) * outputRate / std::max<std::uint32_t>(outputFormat.framesPerBlock, 1));
    if (dsdOutputKind != 0) {
        // Polarity cannot be inverted on a DSD stream, and no gain may touch it.
        polarityInverted = false;
        gainEnabled = false;
        m_buildPauseBuffer();
        m_waveformFilter.reset();
        // The filter exists on DSD routes only; on the PCM route the conversion task draws the
        // overview from its own buffers. The stride relies on startFrame and endFrame already
        // being in delivered frames.
        if (waveformRequested && channels <= 6) {
            m_waveformFilter = std::make_unique<DsdOverviewFilter>();
            if (m_waveformFilter->init(channels, source, m_waveformStride(), m_shape().bitOrder == 1) != 0)
                m_waveformFilter.reset();  // the overview then stays empty
        }
    }
    return AudioFileLoader::prepareConversion();
}

// Builds the idle signal in the device's format by sending idle bytes through m_compose and a
// converter, the same steps a composed read takes, so markers and byte order match the music. When
// the formats cannot be converted the buffer stays empty and loading goes on.
void DsdAudioFileLoader::m_buildPauseBuffer()
{
    pauseBuffer.clear();
    const RouteShape shape = m_shape();
    // Unit lengths are compared in container samples, not frames. With one frame per sample, route
    // 5's two-frame unit gives 2048 units, so the pattern starts with marker 0x05 and ends with
    // 0xFA.
    const std::uint32_t unit = framesPerSample();
    // About 4096 frames of the carrier, a whole number of units.
    const std::int64_t units = std::max<std::int64_t>(1, 4096 / std::max<std::uint32_t>(shape.framesPerUnit / unit, 1));
    const std::uint8_t idle = shape.bitOrder ? dsdBitReversal()[DsdIdleByte] : DsdIdleByte;
    std::vector<std::uint8_t> raw(std::size_t(units) * shape.bytesPerUnit * std::max<std::uint32_t>(channels, 1), idle);
    PlayBuffer<double> block;
    m_compose(raw.data(), units, block);
    SampleConverter converter;
    try {
        checkConverterFormats(converter, chainInputFormat(outputRate, std::uint16_t(processChannels)), outputFormat);
    } catch (const std::exception& error) {
        logMessage(std::string("File Loader: no DSD pause pattern: ") + error.what(), 3);
        return;
    }
    const std::uint64_t samples = block.size() / std::max<std::uint32_t>(processChannels, 1);
    pauseBuffer.assign(std::size_t(samples * converter.outputBytesPerSample() * processChannels), 0);
    converter(block.data(), pauseBuffer.data(), samples);
}

// Lays raw bytes out as interleaved doubles, one per container sample and output, with the channel
// map already applied. Raw input is interleaved by byte: byte k of channel c is at k * ch + c. The
// caller must supply units * bytesPerUnit bytes for each channel.
void DsdAudioFileLoader::m_compose(const std::uint8_t* raw, std::int64_t units, PlayBuffer<double>& block) const
{
    const RouteShape shape = m_shape();
    const std::uint32_t outputs = std::max<std::uint32_t>(processChannels, 1);
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    const std::size_t samples = std::size_t(units) * shape.samplesPerUnit;
    block.assign(samples * outputs, 0.0);
    auto byteAt = [&](std::uint32_t c, std::size_t k) -> std::uint32_t { return raw[k * ch + c]; };
    // Drops writes to an output that does not exist. The loops below count on this and pass -1 as
    // the copy target when there is no second output to fill.
    auto put = [&](std::int64_t output, std::size_t sample, double value) {
        if (output >= 0 && std::uint32_t(output) < outputs)
            block[sample * outputs + std::size_t(output)] = value;
    };
    auto mapped = [&](std::uint32_t c) -> std::int64_t { return c < channelMap.size() ? channelMap[c] : -1; };
    const std::uint32_t route = dsdOutputKind;

    if (route >= 1 && route <= 4) {
        // The vendor containers carry the first two channels on the first two outputs.
        for (std::uint32_t c = 0; c < std::min<std::uint32_t>(ch, 2); ++c)
            for (std::size_t u = 0; u < std::size_t(units); ++u) {
                double v = 0;
                switch (route) {
                // Here the marker follows the payload instead of leading it: bytes 0x12, 0x34 of
                // the first channel become 0x1234AA00, and the second channel carries 0xBB.
                case 1: v = packedWord(byteAt(c, 2 * u), byteAt(c, 2 * u + 1), c == 0 ? 0xAA : 0xBB); break;
                case 2: v = double(std::int8_t(byteAt(c, u))) / Scale8; break;
                // The earlier byte is the low one, so with this route's bit order the oldest bit
                // ends up lowest in the word.
                case 3: v = word16(byteAt(c, 2 * u), byteAt(c, 2 * u + 1)); break;
                default: v = packedWord(0xAA, byteAt(c, 2 * u), byteAt(c, 2 * u + 1)); break;
                }
                put(c, u, v);
                if (ch == 1)
                    put(1, u, v);
            }
        return;
    }
    if (route == 5) {
        // Outputs that no channel reaches still need words with valid alternating markers, so the
        // block is first filled with marked idle. Plain stereo skips this, as its two channels
        // write both outputs.
        if (!(ch == 2 && outputs == 2))
            for (std::size_t s = 0; s < samples; ++s)
                for (std::uint32_t o = 0; o < outputs; ++o)
                    block[s * outputs + o] = packedWord(s % 2 ? 0xFA : 0x05, DsdIdleByte, DsdIdleByte);
        for (std::uint32_t c = 0; c < ch; ++c) {
            const std::int64_t m = mapped(c);
            const std::int64_t copy = ch == 1 ? mapped(1) : -1;
            if (m < 0 || m >= std::int64_t(outputs))
                continue;
            for (std::size_t u = 0; u < std::size_t(units); ++u) {
                // Bytes 0x12 0x34 0x56 0x78 become 0x05123400 and 0xFA567800. A unit holds both
                // markers, so the alternation carries on across reads as long as whole units are
                // read.
                const double first = packedWord(0x05, byteAt(c, 4 * u), byteAt(c, 4 * u + 1));
                const double second = packedWord(0xFA, byteAt(c, 4 * u + 2), byteAt(c, 4 * u + 3));
                put(m, 2 * u, first);
                put(m, 2 * u + 1, second);
                put(copy, 2 * u, first);
                put(copy, 2 * u + 1, second);
            }
        }
        return;
    }
    if (route == 6) {
        for (std::uint32_t c = 0; c < ch; ++c) {
            const std::int64_t m = mapped(c);
            // Each channel takes two neighbouring outputs, so the map index counts pairs here and
            // the limit is half the outputs.
            if (m < 0 || m >= std::int64_t(outputs / 2))
                continue;
            for (std::size_t u = 0; u < std::size_t(units); ++u) {
                // Eight bytes spread over two outputs and two samples: bytes 0-1 and 2-3 are side
                // by side in the first sample, 4-5 and 6-7 in the second. The marker changes with
                // the sample, not with the output.
                const std::size_t k = 8 * u;
                const double a = packedWord(0x06, byteAt(c, k), byteAt(c, k + 1));
                const double b = packedWord(0x06, byteAt(c, k + 2), byteAt(c, k + 3));
                const double x = packedWord(0xF9, byteAt(c, k + 4), byteAt(c, k + 5));
                const double y = packedWord(0xF9, byteAt(c, k + 6), byteAt(c, k + 7));
                // A mono source is repeated on outputs 2 and 3. The -8 stands for no second pair
                // and is skipped by the test below.
                for (std::int64_t pair : {2 * m, ch == 1 ? std::int64_t(2) : std::int64_t(-8)}) {
                    if (pair < 0)
                        continue;
                    put(pair, 2 * u, a);
                    put(pair + 1, 2 * u, b);
                    put(pair, 2 * u + 1, x);
                    put(pair + 1, 2 * u + 1, y);
                }
            }
        }
        return;
    }
    for (std::uint32_t c = 0; c < ch; ++c) {
        const std::int64_t m = mapped(c);
        const std::int64_t copy = ch == 1 ? mapped(1) : -1;
        if (m < 0 || m >= std::int64_t(outputs))
            continue;
        for (std::size_t u = 0; u < std::size_t(units); ++u) {
            const std::size_t k = std::size_t(shape.bytesPerUnit) * u;
            if (route == 9) {
                // Each bit becomes a sample of its own, from bit 0 upwards because this route is
                // read with the oldest bit low. A set bit is -1/128, the signed byte 0xFF, and a
                // clear bit is zero.
                const std::uint32_t b = byteAt(c, u);
                for (unsigned bit = 0; bit < 8; ++bit) {
                    const double v = (b >> bit & 1) ? -1.0 / Scale8 : 0.0;
                    put(m, 8 * u + bit, v);
                    put(copy, 8 * u + bit, v);
                }
                continue;
            }
            double v = 0;
            switch (route) {
            case 7: case 8: v = double(std::int8_t(byteAt(c, u))) / Scale8; break;
            // Routes 10 and 12 make the first byte the least significant, 11 and 13 the most: 0x12
            // 0x34 gives 0x3412 on route 10 and 0x1234 on route 11.
            case 10: v = word16(byteAt(c, k), byteAt(c, k + 1)); break;
            case 11: v = word16(byteAt(c, k + 1), byteAt(c, k)); break;
            case 12: v = word32(byteAt(c, k), byteAt(c, k + 1), byteAt(c, k + 2), byteAt(c, k + 3)); break;
            default: v = word32(byteAt(c, k + 3), byteAt(c, k + 2), byteAt(c, k + 1), byteAt(c, k)); break;
            }
            put(m, u, v);
            put(copy, u, v);
        }
    }
}

// Moves to a delivered frame and returns the frame actually reached, which can lie before the one
// asked for. With route 12's units of 32 frames, 100 lands on 96. Returns -1 for a negative frame
// or when the raw seek fails, and in both cases pending output and filters stay as they were.
std::int64_t DsdAudioFileLoader::seek(std::int64_t frame, bool)
{
    if (frame < 0)
        return -1;
    // Whole bytes, and whole units of the route, so every unit read after the seek is full.
    const std::int64_t step = std::max<std::int64_t>(8, m_shape().framesPerUnit);
    const std::int64_t landed = frame / step * step;
    rawSeekByte = landed / 8;
    // Byte offset per channel in the DSD data. It is exact because landed is a multiple of 8:
    // frame 96 with a decimation of 16 is byte 192.
    const std::int64_t position = landed * std::int64_t(std::max<std::uint32_t>(decimationFactor, 1)) / 8;
    if (seekRawDsd(position) < 0)
        return -1;
    m_pending.clear();
    m_pendingAt = 0;
    // Left set after an earlier end of track, this would make m_readPcm stop at once.
    m_flushed = false;
    m_pcmPosition = landed;
    const std::int64_t trackStart = startFrame * std::int64_t(std::max<std::uint32_t>(decimationFactor, 1)) / 8;
    // No bucket is open after a seek, so the next one reached starts from zero instead of widening
    // what an earlier pass left in it.
    m_waveformBucket = -1;
    m_waveformPosition = (position - trackStart) * 8 / std::max<std::int64_t>(1, sourceSampleRate / WaveformRate);
    if (m_waveformFilter)
        m_waveformFilter->init(channels, sourceSampleRate, m_waveformFilter->stride(), m_shape().bitOrder == 1);
    if (dsdOutputKind == 0 && m_pcmConverter) {
        // A fresh filter state: what it held belongs to another place in the track.
        m_pcmConverter->init(channels, sourceSampleRate, outputRate);
        // The filter starts empty again, so its delay has to be dropped from the output once more.
        m_pcmDelayFrames = std::uint32_t(m_pcmConverter->delay() + 0.5);
    }
    return landed;
}

// Length of the track in frames of the overview's rate: delivered frames times decimation gives
// DSD bits, divided by the bits per overview frame.
std::int64_t DsdAudioFileLoader::m_waveformFrames() const
{
    return (endFrame - startFrame) * std::int64_t(std::max<std::uint32_t>(decimationFactor, 1)) /
           std::max<std::int64_t>(1, sourceSampleRate / WaveformRate);
}

// A track of 30,720,000 overview frames gets a stride of 3; from 81,920,000 on it stays at 8.
std::uint32_t DsdAudioFileLoader::m_waveformStride() const
{
    // A bucket keeps at least 1,024 picked frames, and a pick stands for at most eight frames
    // (45 microseconds): tracks under about two minutes have every frame filtered.
    return std::uint32_t(std::clamp<std::int64_t>(m_waveformFrames() / 10000 / 1024, 1, 8));
}

// Filters the bytes just read and widens the minimum and maximum of the buckets they fall into.
// The position carries over between calls, so reads must follow each other in order unless a seek
// has set it anew.
void DsdAudioFileLoader::m_updateWaveform(const std::uint8_t* raw, std::int64_t bytesPerChannel)
{
    if (!waveformRequested || !waveform || waveform->size() < 10000 || !m_waveformFilter || bytesPerChannel <= 0)
        return;
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    const std::size_t count = std::size_t(bytesPerChannel) * ch;
    // The filter was set up for the route's bit order.
    m_waveformPcm.resize(m_waveformFilter->maxOutput(count));
    const std::size_t picks = m_waveformFilter->filter(raw, count, m_waveformPcm.data()) / ch;
    // A bucket is a ten-thousandth of the track at the overview's rate; shorter tracks get none.
    const std::int64_t trackFrames = m_waveformFrames();
    if (trackFrames < 10000)
        return;
    auto& table = *waveform;
    // Each pick stands for its group of `stride` frames; the groups in a bucket are taken as
    // one run, the bucket worked out once per run, each run's extremes in the picks' and
    // channels' order. A group that straddles two buckets counts to the one it begins in.
    const std::int64_t stride = m_waveformFilter->stride();
    std::size_t p = 0;
    while (p < picks) {
        const std::int64_t bucket = m_waveformPosition * 10000 / trackFrames;
        if (bucket >= 10000)
            break;
        // The first position of the next bucket (positions before the track's start, after a
        // seek there, count one group at a time).
        const std::int64_t end = m_waveformPosition < 0 ? m_waveformPosition + 1 : ((bucket + 1) * trackFrames + 9999) / 10000;
        // The number of picks that begin before `end`, rounded up and at least one, so the loop
        // advances. With 25,000 track frames bucket 0 ends at 3; at stride 2 the picks at 0 and 2
        // belong to it and the next begins at 4.
        const std::size_t run =
            std::size_t(std::min<std::int64_t>(std::int64_t(picks - p), (end - m_waveformPosition + stride - 1) / stride));
        if (bucket >= 0) {
            auto& pair = table[std::size_t(bucket)];
            // A bucket can be filled by several reads, so it is cleared only on first entry and
            // keeps its extremes after that.
            if (bucket != m_waveformBucket)
                pair = {0.0, 0.0};
            m_waveformBucket = bucket;
            double low = pair.first, high = pair.second;
            const double* values = m_waveformPcm.data() + p * ch;
            for (std::size_t i = 0; i < run * ch; ++i) {
                const double v = 2 * values[i];
                low = std::min(low, v);
                high = std::max(high, v);
            }
            pair = {low, high};
        }
        p += run;
        m_waveformPosition += std::int64_t(run) * stride;
    }
}

// Reads whole units into m_raw in the route's bit order and returns how many there are; a request
// smaller than one unit gives 0. The composed and direct paths both read through here, so padding,
// end detection and overview are the same for both.
std::int64_t DsdAudioFileLoader::m_readUnits(std::uint64_t frames, std::int32_t& status)
{
    const RouteShape shape = m_shape();
    const std::int64_t units = std::int64_t(frames / shape.framesPerUnit);
    if (units <= 0)
        return 0;
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    try {
        m_raw.resize(std::size_t(units) * shape.bytesPerUnit * ch);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const std::int64_t got = readRawDsd(m_raw.data(), units * shape.bytesPerUnit, shape.bitOrder);
    if (got < 0) {
        status = ReadStatusError;
        return 0;
    }
    std::int64_t gotUnits = got / shape.bytesPerUnit;
    if (got % shape.bytesPerUnit != 0) {
        // The track ends inside this unit: the idle pattern completes it.
        const std::uint8_t idle = shape.bitOrder ? dsdBitReversal()[DsdIdleByte] : DsdIdleByte;
        // On route 12 a read of 10 bytes is two units and 2 bytes over; it becomes three, with
        // bytes 10 and 11 of each channel set to idle. The buffer has room, since a partial unit
        // means less came than was asked for.
        ++gotUnits;
        std::fill(m_raw.begin() + std::ptrdiff_t(got * ch),
                  m_raw.begin() + std::ptrdiff_t(gotUnits * shape.bytesPerUnit * ch), idle);
    }
    // Set together with the units that were still read. A track that ends exactly at the end of a
    // request reports its end on the next read, with 0 units.
    if (gotUnits < units)
        status = ReadStatusEnd;
    if (gotUnits > 0)
        m_updateWaveform(m_raw.data(), gotUnits * shape.bytesPerUnit);
    return gotUnits;
}

// Reads and composes a block, then passes it to `write` once, with the number of samples per
// output. The result is in frames, which differs from samples on the native routes with several
// bits per container.
template <typename Write>
std::int64_t DsdAudioFileLoader::m_readRoute(std::uint64_t frames, std::int32_t& status, Write write)
{
    const RouteShape shape = m_shape();
    const std::int64_t gotUnits = m_readUnits(frames, status);
    if (gotUnits <= 0)
        return 0;
    m_compose(m_raw.data(), gotUnits, m_block);
    write(m_block, std::size_t(gotUnits) * shape.samplesPerUnit);
    return gotUnits * shape.framesPerUnit;
}

// Tells whether the raw bytes, at most reordered, are already the slot's content. That needs a
// native route, the same channel count throughout, an identity map and a container of the unit's
// width.
bool DsdAudioFileLoader::readsConverted(const SampleConverter& converter)
{
    const std::uint32_t route = dsdOutputKind;
    // Route 9 has to be ruled out by number: its unit is one byte too, but that byte spreads over
    // eight containers. The packed routes need markers added, so they cannot be copied either.
    if (!(route == 7 || route == 8 || (route >= 10 && route <= 13)) || channels == 0 || processChannels != channels ||
        decodedChannels != channels || converter.channels() != channels ||
        converter.outputBytesPerSample() != m_shape().bytesPerUnit)
        return false;
    for (std::uint32_t c = 0; c < channels; ++c)
        if (c >= channelMap.size() || channelMap[c] != std::int32_t(c))
            return false;
    return true;
}

// Writes the device's bytes to dst without going through doubles; valid only after readsConverted
// has agreed. Returns frames, in whole units.
std::int64_t DsdAudioFileLoader::readConverted(const SampleConverter&, std::uint8_t* dst, std::uint64_t frames,
                                               std::int32_t& status)
{
    const RouteShape shape = m_shape();
    const std::int64_t gotUnits = m_readUnits(frames, status);
    if (gotUnits <= 0)
        return 0;
    const std::uint32_t ch = channels;
    const std::uint32_t width = shape.bytesPerUnit;
    const std::size_t count = std::size_t(gotUnits) * width * ch;
    if (width == 1) {
        // One byte a container: the read's byte-interleaved channels are the device's frames.
        std::memcpy(dst, m_raw.data(), count);
    } else {
        // The read holds byte k of channel c at k * ch + c; the device takes each channel's
        // word whole. Routes 11 and 13 put the word's bytes in the other order, as composing
        // them into a value and writing it little-endian does.
        const bool reversed = dsdOutputKind == 11 || dsdOutputKind == 13;
        const std::uint8_t* raw = m_raw.data();
        for (std::size_t u = 0; u < std::size_t(gotUnits); ++u)
            for (std::uint32_t c = 0; c < ch; ++c) {
                // On route 13 the bytes 0x12 0x34 0x56 0x78 are stored as 0x78 0x56 0x34 0x12, and
                // on route 12 in the order they were read.
                std::uint8_t* word = dst + (u * ch + c) * width;
                for (std::uint32_t b = 0; b < width; ++b)
                    word[reversed ? width - 1 - b : b] = raw[(u * width + b) * ch + c];
            }
    }
    return gotUnits * shape.framesPerUnit;
}

// Delivers filtered PCM through `write`, possibly in several pieces, each with its offset from the
// start of this call. Output beyond the request stays in m_pending for the next one. Returns the
// frames delivered, or -1 without a filter; an abort ends the read early without reporting an end.
template <typename Write>
std::int64_t DsdAudioFileLoader::m_readPcm(std::uint64_t frames, std::int32_t& status, Write write)
{
    if (!m_pcmConverter)
        return -1;
    if (frames < 1)
        return 0;
    const std::uint32_t ch = std::max<std::uint32_t>(channels, 1);
    // Bytes per channel for at most a quarter of a second: 2822400 / 32 = 88200.
    const std::int64_t chunk = std::max<std::int64_t>(1, sourceSampleRate / 32);
    const std::int64_t lastFrame = std::int64_t(totalFrames) + startFrame;
    if (m_rawBuffer.empty()) {
        m_rawBuffer.resize((std::size_t(chunk) * ch + 15) / 16 * 16);
        m_pcmBuffer.resize(m_pcmConverter->maxOutput(std::size_t(chunk) * ch));
    }
    std::uint64_t delivered = 0;
    while (delivered < frames) {
        if (m_pendingAt < m_pending.size()) {
            const std::uint64_t available = (m_pending.size() - m_pendingAt) / ch;
            std::uint64_t take = std::min(available, frames - delivered);
            // Never past the end of the track, whatever the filters' tail holds.
            take = std::uint64_t(std::max<std::int64_t>(0, std::min<std::int64_t>(std::int64_t(take), lastFrame - m_pcmPosition)));
            // Nothing more may be taken, so the rest is discarded. After the flush that is the
            // end; otherwise the checks below decide whether to read on.
            if (take == 0) {
                m_pending.clear();
                m_pendingAt = 0;
                if (m_flushed)
                    break;
                continue;
            }
            write(m_pending.data() + m_pendingAt, take, delivered);
            m_pendingAt += std::size_t(take) * ch;
            delivered += take;
            m_pcmPosition += std::int64_t(take);
            continue;
        }
        if (m_flushed || abortRequested.load() || m_pcmPosition >= lastFrame)
            break;
        const std::int64_t want =
            std::min<std::int64_t>(std::int64_t(frames - delivered) * dsdBytesPerPcmFrame, chunk);
        std::int64_t got = readRawDsd(m_rawBuffer.data(), std::max<std::int64_t>(want, 1), 0);
        if (got < 0) {
            status = ReadStatusError;
            return std::int64_t(delivered);
        }
        if (got == 0) {
            // The end: push the filters' tail out with idle bytes so the track keeps its length.
            const std::int64_t tail =
                std::min<std::int64_t>(chunk, (std::int64_t(m_pcmConverter->delay()) + 2) * dsdBytesPerPcmFrame);
            // The tail is limited to one chunk because it goes into the same buffer. m_flushed
            // makes sure this happens once per pass through the track.
            std::fill(m_rawBuffer.begin(), m_rawBuffer.begin() + std::ptrdiff_t(tail * ch), DsdIdleByte);
            got = tail;
            m_flushed = true;
        }
        std::size_t produced = m_pcmConverter->convert(m_rawBuffer.data(), std::size_t(got) * ch, m_pcmBuffer.data());
        std::size_t from = 0;
        // The delay can be longer than one conversion's output: with 40 frames to drop and 30
        // produced, all 30 go and 10 remain for the next round.
        const std::size_t dropFrames = std::min<std::size_t>(produced / ch, m_pcmDelayFrames);
        m_pcmDelayFrames -= std::uint32_t(dropFrames);
        from = dropFrames * ch;
        if (pcmGain != 1.0)
            for (std::size_t i = from; i < produced; ++i)
                m_pcmBuffer[i] = std::clamp(m_pcmBuffer[i] * pcmGain, -1.0, 1.0);
        // Reached only when the earlier pending samples are used up, so replacing them loses
        // nothing.
        m_pending.assign(m_pcmBuffer.begin() + std::ptrdiff_t(from), m_pcmBuffer.begin() + std::ptrdiff_t(produced));
        m_pendingAt = 0;
    }
    // The end is reported along with the last frames, so a caller has to use the returned count
    // even when this status is set.
    if (delivered < frames && (m_flushed || m_pcmPosition >= lastFrame))
        status = ReadStatusEnd;
    return std::int64_t(delivered);
}

// Fills one buffer per output, skipping null ones. PCM still needs its channels routed, while
// m_compose has already placed them on the DSD routes.
std::int64_t DsdAudioFileLoader::readPlanar(double* const* channelBuffers, std::uint64_t frames, std::int32_t& status)
{
    if (dsdOutputKind == 0) {
        const ChannelRouter router(*this);
        return m_readPcm(frames, status, [&](const double* src, std::uint64_t n, std::uint64_t at) {
            // `at` moves each piece behind the ones already written in this call; without it they
            // would overwrite each other.
            router.toPlanar(src, n, channelBuffers, at);
        });
    }
    const std::uint32_t outputs = std::max<std::uint32_t>(processChannels, 1);
    return m_readRoute(frames / framesPerSample() * framesPerSample(), status,
                       [&](const PlayBuffer<double>& block, std::size_t samples) {
                           for (std::uint32_t o = 0; o < outputs; ++o)
                               if (channelBuffers[o])
                                   for (std::size_t s = 0; s < samples; ++s)
                                       channelBuffers[o][s] = block[s * outputs + o];
                       });
}

std::int64_t DsdAudioFileLoader::readInterleavedFloat(float* dst, std::uint64_t frames, std::int32_t& status)
{
    if (dsdOutputKind == 0) {
        const ChannelRouter router(*this);
        return m_readPcm(frames, status, [&](const double* src, std::uint64_t n, std::uint64_t at) {
            // The offset is in frames, so it is multiplied by the number of interleaved outputs.
            router.toFloat(src, n, dst + at * router.outputChannels());
        });
    }
    // One float per container sample and output, the same layout as the planar read.
    return m_readRoute(frames / framesPerSample() * framesPerSample(), status,
                       [&](const PlayBuffer<double>& block, std::size_t samples) {
                           const std::size_t n = samples * std::max<std::uint32_t>(processChannels, 1);
                           for (std::size_t i = 0; i < n; ++i)
                               dst[i] = float(block[i]);
                       });
}

}  // namespace Corvelane::Audio
