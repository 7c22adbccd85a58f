// SPDX-License-Identifier: GPL-3.0-or-later
// DSD sources: DSF and DSDIFF files made by wavpack/wvunpack give back their raw DSD exactly,
// after seeks too; damaged headers fail cleanly; every route turns a byte pattern into the
// words the device expects in its slot; route 0 decodes to PCM at the level ffmpeg gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "audio/conversion/DsdOverviewFilter.h"
#include "audio/conversion/DsdToPcmConverter.h"
#include "audio/conversion/SigmaDeltaModulator.h"
#include "audio/output/AlsaAudioHardware.h"
#include "audio/loaders/AudioFileDSDIFFLoader.h"
#include "audio/loaders/AudioFileDsfLoader.h"
#include "audio/loaders/AudioFileWavPackDsdLoader.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/SacdTextTables.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/SlotHarness.h"
#include "tests/audio/output/TestPreferences.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

#include <sys/mman.h>
#include <unistd.h>

namespace TestFile_audio_DsdTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;
using Corvelane::Audio::Testing::PreferencesScope;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the DSD path from the file readers to the bytes in a device's slot. Raw patterns are
// written as DSF, DSDIFF and WavPack files; openLeaf and readRaw read them straight back, while
// loadIntoSlot sends them through AudioFileLoader::create, prepare and a loading task, as playback
// would. The device descriptions built here decide which route is taken, and the expected slot
// bytes are rebuilt from the raw pattern by perUnit. Further tests run the PCM converter and the
// overview filter on their own, against ffmpeg, against stored fingerprints and against each
// other. Raw DSD is interleaved byte by byte across channels, oldest bit on top, unless a test
// says otherwise.
std::uint8_t rev(std::uint8_t v)
{
    return dsdBitReversal()[v];
}

Bytes toBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Chooses the loader by extension, with DSDIFF for whatever is neither .dsf nor .wv. Null means
// that open refused the file, so tests can treat the pointer as the answer to "does it open".
std::shared_ptr<DsdAudioFileLoader> openLeaf(const std::string& path)
{
    std::shared_ptr<DsdAudioFileLoader> leaf;
    if (path.ends_with(".dsf"))
        leaf = std::make_shared<AudioFileDsfLoader>(fileUrl(path), 2, "", false);
    else if (path.ends_with(".wv"))
        leaf = std::make_shared<AudioFileWavPackDsdLoader>(fileUrl(path), 2, "", false);
    else
        leaf = std::make_shared<AudioFileDSDIFFLoader>(fileUrl(path), 2, "", false);
    return leaf->open(leaf->location) ? leaf : nullptr;
}

// Bytes [from, from + count) of every channel of interleaved raw DSD.
Bytes slice(const Bytes& raw, unsigned channels, std::size_t from, std::size_t count)
{
    // Clamped to the end, so a slice that starts near the end comes back shorter, just as a read
    // from there does.
    const std::size_t end = std::min(raw.size() / channels, from + count);
    return Bytes(raw.begin() + std::ptrdiff_t(from * channels), raw.begin() + std::ptrdiff_t(end * channels));
}

// Reads up to bytesPerChannel in portions of `step` bytes per channel. With 12345 bytes and a step
// of 1000 that is twelve full reads and one of 345. A zero or negative result ends the loop
// without a failure of its own; the caller notices through the shorter result.
Bytes readRaw(DsdAudioFileLoader& leaf, std::size_t bytesPerChannel, int bitOrder, std::size_t step = 1000)
{
    Bytes out;
    Bytes buffer(step * leaf.channels);
    while (out.size() < bytesPerChannel * leaf.channels) {
        const std::int64_t want = std::int64_t(std::min(step, bytesPerChannel - out.size() / leaf.channels));
        const std::int64_t got = leaf.readRawDsd(buffer.data(), want, bitOrder);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got * leaf.channels));
    }
    return out;
}

// A stereo device with one stream that offers the given PCM rates and no DSD. The default is 24
// valid bits in a 32-bit container, the layout the DoP tests rely on. The other device builders
// start from this one.
AudioDeviceDescription pcmDevice(const std::vector<std::uint32_t>& rates, std::uint16_t container = 32,
                                 std::uint16_t valid = 24)
{
    AudioDeviceDescription d;
    d.name = d.modelName = "Test DAC";
    d.uid = d.modelUid = "test:dsd";
    d.channelCount = 2;
    d.channelBitmap = 3;
    d.channelMap = {0, 1};
    d.sampleRates = rates;
    OutputStreamInfo stream;
    stream.channelCount = 2;
    for (auto rate : rates)
        stream.virtualFormats.push_back(StreamFormat::makePcm(rate, 2, container, valid, false, StreamFormat::nonMixable));
    stream.physicalFormats = stream.virtualFormats;
    d.streams.push_back(stream);
    return d;
}

AudioDeviceDescription nativeDevice(std::uint16_t unit, std::uint32_t flags, std::uint16_t validBits = 0)
{
    // The PCM rates stay on offer beside the DSD ones, so a test that expects a native route also
    // shows that it is preferred over conversion to PCM.
    AudioDeviceDescription d = pcmDevice({44100, 88200, 176400});
    for (std::uint32_t rate : {2822400u, 5644800u, 11289600u}) {
        StreamFormat f = StreamFormat::makeDsd(rate, 2, unit, StreamFormat::nonMixable | flags);
        // Zero keeps the valid bits that makeDsd set; the one-byte-per-bit device passes 1.
        if (validBits)
            f.validBits = validBits;
        d.streams[0].virtualFormats.push_back(f);
        d.sampleRates.push_back(rate);
    }
    // Copied again, because pcmDevice made its copy before the DSD formats were appended.
    d.streams[0].physicalFormats = d.streams[0].virtualFormats;
    return d;
}

// A device offering one of ALSA's DSD formats, described as the ALSA hardware describes it.
AudioDeviceDescription alsaDsdDevice(Platform::AlsaSampleFormat format)
{
    AudioDeviceDescription d = pcmDevice({44100, 88200, 176400});
    // ALSA counts one DSD unit as one sample frame, so the rate passed on is the bit rate divided
    // by the unit: 2822400 with 32-bit units is 88200. The list of sample rates still gets the bit
    // rate.
    const std::uint32_t unit = Platform::sampleBytes(format) * 8;
    for (std::uint32_t rate : {2822400u, 5644800u, 11289600u}) {
        d.streams[0].virtualFormats.push_back(*streamFormatFor(format, rate / unit, 2));
        d.sampleRates.push_back(rate);
    }
    d.streams[0].physicalFormats = d.streams[0].virtualFormats;
    return d;
}

// Takes the description by value, so the one the caller passed in stays as it was.
AudioDeviceDescription withCapability(AudioDeviceDescription d, NativeDsdCapability capability)
{
    d.settings.nativeDsdCapability = capability;
    return d;
}

// The loader may be set while the slot is empty: that is what a failed prepare or a task that
// didn't start looks like. A test has to check the slot too.
struct Loaded {
    std::shared_ptr<AudioFileLoader> loader;
    Bytes slot;
};

// Loads `path` for `device` into a slot from `frame`, as the output engine does.
Loaded loadIntoSlot(const std::string& path, const AudioDeviceDescription& device, std::int64_t frame = 0)
{
    Loaded result;
    result.loader = AudioFileLoader::create(fileUrl(path), 2, device, "", "");
    if (!result.loader || !prepare(*result.loader))
        return result;
    SlotHarness slot;
    // Frame 0 goes through the normal start of a track, any other frame through the task a seek
    // would use. Both return 0 when loading has begun.
    const int started = frame == 0 ? result.loader->startLoading(slot.target())
                                   : result.loader->startLoadingTask(std::uint64_t(frame), 0, slot.target());
    if (started != 0)
        return result;
    // No next track continues this one: the permit the playback controller would give.
    result.loader->setHold(false);
    waitForTask(*result.loader);
    // Work that was queued for the main thread runs here, after the task has finished and before
    // the slot is read.
    Dispatch::MainQueue::instance().runPending();
    result.slot = slot.bytes(*result.loader);
    return result;
}

// The amplitude and phase (radians, of a sine) of `frequency` in `samples` taken at `rate`.
std::complex<double> toneAt(const std::vector<double>& samples, double frequency, double rate)
{
    // Correlates with a rotating unit vector. The factor 2 / N turns the sum into the amplitude,
    // so a sine of 0.5 gives a magnitude of 0.5 and a phase of -90 degrees. That holds when the
    // samples span whole periods; otherwise other frequencies leak in.
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < samples.size(); ++n)
        sum += samples[n] * std::polar(1.0, -2 * M_PI * frequency * double(n) / rate);
    return sum * (2.0 / double(samples.size()));
}

}  // namespace

TEST(DsdFiles, GiveBackTheirRawDsdExactlyAfterSeeksToo)
{
    struct Case {
        unsigned channels;
        unsigned multiple;
    };
    // Channel counts from 1 to 6 and three rates, so the interleaving of blocks and of bytes is
    // tried with more than the stereo case.
    const std::vector<Case> cases = {{1, 64}, {2, 64}, {2, 128}, {2, 256}, {3, 64}, {5, 128}, {6, 64}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, DSD" + std::to_string(c.multiple));
        // Not a whole number of 4096-byte blocks, so the last block is partial.
        const std::size_t bytes = 12345;
        const Bytes raw = randomDsd(bytes, c.channels, c.channels * 1000 + c.multiple);
        const std::string base = dir.file("f" + std::to_string(c.channels) + "_" + std::to_string(c.multiple));
        ASSERT_TRUE(makeDsdFiles(base, raw, 44100 * c.multiple, c.channels));
        for (const std::string ext : {".dsf", ".dff", ".wv"}) {
            SCOPED_TRACE(ext);
            auto leaf = openLeaf(base + ext);
            ASSERT_TRUE(leaf);
            EXPECT_EQ(leaf->channels, c.channels);
            EXPECT_EQ(leaf->sourceSampleRate, 44100 * c.multiple);
            // At this level a frame is one bit per channel: 12345 bytes make 98760 frames.
            EXPECT_EQ(leaf->totalFrames, std::int64_t(bytes * 8));
            EXPECT_EQ(readRaw(*leaf, bytes, 0), raw) << "the whole file, oldest bit most significant";
            // Byte positions per channel: inside the second 4096-byte block, at its first byte, at
            // the last byte of the first block, at the start and at the very last byte. The order
            // also makes the loader go backwards.
            for (std::int64_t at : {std::int64_t(5000), std::int64_t(4096), std::int64_t(4095), std::int64_t(0),
                                    std::int64_t(bytes - 1)}) {
                ASSERT_EQ(leaf->seekRawDsd(at), at);
                // Portions of 700 don't divide 4096, so single reads run across a block's edge.
                // From the last position only one byte is left, and the slice shrinks with it.
                EXPECT_EQ(readRaw(*leaf, 3000, 0, 700), slice(raw, c.channels, std::size_t(at), 3000)) << "from " << at;
            }
            ASSERT_EQ(leaf->seekRawDsd(100), 100);
            // The read that follows starts at byte 100 and spans a block border, so reversal is
            // checked beyond one block.
            Bytes reversed = slice(raw, c.channels, 100, 5000);
            for (auto& byte : reversed)
                byte = rev(byte);
            EXPECT_EQ(readRaw(*leaf, 5000, 1), reversed) << "bit order 1 reverses every byte";
            // A position past the end is refused with -1 instead of being moved to the end.
            EXPECT_EQ(leaf->seekRawDsd(std::int64_t(bytes) + 1), -1);
        }
    }
}

TEST(DsdFiles, DamagedDsfHeadersFailCleanly)
{
    TempDir dir;
    // Two full 4096-byte blocks per channel and 808 bytes of a third.
    const std::size_t bytes = 9000;
    const Bytes raw = randomDsd(bytes, 2, 7);
    ASSERT_TRUE(makeDsdFiles(dir.file("good"), raw, 2822400, 2));
    const Bytes good = toBytes(readFile(dir.file("good.dsf")));
    // 28 bytes of DSD chunk, 52 of fmt chunk and 12 of data chunk header come before the samples;
    // the offsets in the table refer to that layout.
    ASSERT_GT(good.size(), 92u);

    // `damage` alters a copy of the good file. `frames` is what a file that still opens must
    // report, counted in bits per channel.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool opens;
        std::int64_t frames;
    };
    // Little-endian, as DSF stores its numbers. The chunk sizes at 4 and 84 are 64-bit fields, of
    // which this changes the lower half only.
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    // A shortened file still opens, with the frames that both channels can fill. Blocks alternate
    // between channels, so 3 * 4096 + 1000 bytes hold two blocks of the left channel but only one
    // block and 1000 bytes of the right. The track is then 5096 bytes per channel, 40768 frames. A
    // data chunk smaller than its own header gives an empty track and not an error.
    const std::vector<Case> cases = {
        {"untouched", [](Bytes&) {}, true, std::int64_t(bytes * 8)},
        {"no DSD id", [](Bytes& b) { b[0] = 'X'; }, false, 0},
        {"header chunk not 28", [&](Bytes& b) { put32(b, 4, 29); }, false, 0},
        {"no fmt id", [](Bytes& b) { b[28] = 'X'; }, false, 0},
        {"format id not raw DSD", [&](Bytes& b) { put32(b, 44, 1); }, false, 0},
        {"channel type 0", [&](Bytes& b) { put32(b, 48, 0); }, false, 0},
        {"no channels", [&](Bytes& b) { put32(b, 52, 0); }, false, 0},
        {"too many channels", [&](Bytes& b) { put32(b, 52, 70000); }, false, 0},
        {"PCM rate", [&](Bytes& b) { put32(b, 56, 176400); }, false, 0},
        {"rate not a multiple of 44100", [&](Bytes& b) { put32(b, 56, 2822401); }, false, 0},
        {"8 bits per sample", [&](Bytes& b) { put32(b, 60, 8); }, false, 0},
        {"block size 0", [&](Bytes& b) { put32(b, 72, 0); }, false, 0},
        {"block size beyond any file", [&](Bytes& b) { put32(b, 72, 0x7FFFFFFF); }, false, 0},
        {"no data id", [](Bytes& b) { b[80] = 'X'; }, false, 0},
        {"cut inside the header", [](Bytes& b) { b.resize(50); }, false, 0},
        {"cut inside the data header", [](Bytes& b) { b.resize(85); }, false, 0},
        // The data chunk's size counts its own 12-byte header.
        {"data chunk shorter than the sample count", [&](Bytes& b) { put32(b, 84, 12 + 3 * 4096 + 1000); }, true,
         (4096 + 1000) * 8},
        {"data chunk below its own header", [&](Bytes& b) { put32(b, 84, 5); }, true, 0},
        {"file cut inside the data", [](Bytes& b) { b.resize(92 + 3 * 4096 + 100); }, true, (4096 + 100) * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so damage doesn't add up.
        Bytes file = good;
        c.damage(file);
        const std::string path = dir.file("damaged.dsf");
        writeBytes(path, file);
        auto leaf = openLeaf(path);
        ASSERT_EQ(bool(leaf), c.opens);
        if (!leaf)
            continue;
        EXPECT_EQ(leaf->totalFrames, c.frames);
        // Asks for the original length. The read must stop at the shortened end and return the
        // undamaged beginning, nothing from beyond it.
        const Bytes read = readRaw(*leaf, bytes, 0);
        EXPECT_EQ(read, slice(raw, 2, 0, std::size_t(c.frames / 8)));
    }
}

namespace {

// A DSDIFF file built chunk by chunk.
struct Chunk {
    std::string id;
    Bytes content;
};

// Writes the lowest `bytes` bytes of the value, highest first: 9 in two bytes becomes 0, 9. DSDIFF
// numbers are big-endian, unlike those of DSF.
void appendBe(Bytes& b, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// Builds an id, an 8-byte size and the content. `size` lets a test claim another length than the
// content has, with UINT64_MAX standing for the true one.
Bytes chunk(const std::string& id, const Bytes& content, std::uint64_t size = UINT64_MAX)
{
    Bytes b(id.begin(), id.end());
    appendBe(b, size == UINT64_MAX ? content.size() : size, 8);
    b.insert(b.end(), content.begin(), content.end());
    // Chunks start at even offsets. The filler byte isn't counted in the size, so a reader has to
    // skip it by itself.
    if (content.size() % 2)
        b.push_back(0);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes be32(std::uint32_t v)
{
    Bytes b;
    appendBe(b, v, 4);
    return b;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A two-byte count followed by four-character ids; names shorter than four need their spaces.
Bytes channelsChunk(const std::vector<std::string>& ids)
{
    Bytes b;
    appendBe(b, ids.size(), 2);
    for (const auto& id : ids)
        b.insert(b.end(), id.begin(), id.end());
    return chunk("CHNL", b);
}

// The form type at the front belongs to the content and is counted in the length. A shorter
// `length` makes the form end before its later chunks although their bytes are still in the file.
Bytes form(const Bytes& body, std::uint64_t length = UINT64_MAX)
{
    Bytes content = concat({text("DSD "), body});
    return chunk("FRM8", content, length == UINT64_MAX ? content.size() : length);
}

}  // namespace

TEST(DsdFiles, DsdiffChunkTreesAreReadWithinTheirBounds)
{
    TempDir dir;
    const Bytes raw = randomDsd(2000, 2, 3);
    const Bytes version = chunk("FVER", be32(0x01050000));
    // The four parts of a usable property chunk, with the ones a case wants to spoil as
    // parameters. The 14 is the length of the text behind it, so that chunk's content is 19 bytes
    // long and gets a filler byte.
    auto properties = [](const Bytes& channels, const std::string& compression = "DSD ", std::uint32_t rate = 2822400) {
        return chunk("PROP", concat({text("SND "), chunk("FS  ", be32(rate)), channels, chunk("CMPR", concat({text(compression), Bytes{14}, text("not compressed")}))}));
    };
    const Bytes stereo = channelsChunk({"SLFT", "SRGT"});
    const Bytes sound = chunk("DSD ", raw);
    // The count and five letters make 9 bytes. The filler after them is what the odd-length case
    // is about: a reader that forgets it looks for the title, and then for the sound, one byte too
    // early.
    Bytes artist = be32(5);
    artist.insert(artist.end(), {'A', 'b', 'c', 'd', 'e'});
    Bytes title = be32(4);
    title.insert(title.end(), {'S', 'o', 'n', 'g'});
    const Bytes info = chunk("DIIN", concat({chunk("DIAR", artist), chunk("DITI", title)}));

    struct Case {
        const char* name;
        Bytes file;
        bool opens;
        std::uint64_t mask;
    };
    // Sizes that claim too much are treated differently by place. A sound chunk longer than the
    // file still opens and is read as far as the file goes; a property that overruns its chunk
    // makes the file unusable. The mask 0x37 is left, right, centre and the two surrounds, without
    // the bit for the bass channel. In the case of the short form, 4 + version + properties covers
    // the form type and those two chunks, leaving the sound outside.
    const std::vector<Case> cases = {
        {"plain stereo", form(concat({version, properties(stereo), sound})), true, 0x3},
        {"five channels", form(concat({version, properties(channelsChunk({"MLFT", "MRGT", "C   ", "LS  ", "RS  "})), chunk("DSD ", randomDsd(400, 5, 1))})), true, 0x37},
        {"odd-length artist text before the sound", form(concat({version, properties(stereo), info, sound})), true, 0x3},
        {"sound before the properties", form(concat({version, sound, properties(stereo)})), false, 0},
        {"no version", form(concat({properties(stereo), sound})), false, 0},
        {"version of 5 bytes", form(concat({chunk("FVER", Bytes(5, 0)), properties(stereo), sound})), false, 0},
        {"no channels", form(concat({version, properties(Bytes{}), sound})), false, 0},
        {"channel list longer than its chunk", form(concat({version, properties(chunk("CHNL", Bytes{0, 9, 'S', 'L', 'F', 'T'})), sound})), false, 0},
        {"unknown compression", form(concat({version, properties(stereo, "XYZ "), sound})), false, 0},
        {"rate not a multiple of 44100", form(concat({version, properties(stereo, "DSD ", 2822401), sound})), false, 0},
        {"zero rate", form(concat({version, properties(stereo, "DSD ", 0), sound})), false, 0},
        {"form ends before the sound", form(concat({version, properties(stereo), sound}), 4 + version.size() + properties(stereo).size()), false, 0},
        {"sound chunk claims more than the file", form(concat({version, properties(stereo), chunk("DSD ", raw, 1ull << 40)})), true, 0x3},
        {"property claims more than its chunk", form(concat({version, chunk("PROP", concat({text("SND "), chunk("FS  ", be32(2822400), 1ull << 50)})), sound})), false, 0},
        {"compressed with seven channels", form(concat({version, properties(channelsChunk({"C1  ", "C2  ", "C3  ", "C4  ", "C5  ", "C6  ", "C7  "}), "DST "), chunk("DST ", concat({text("FRTE"), Bytes(8, 0), be32(1), Bytes{0, 75}, chunk("DSTF", Bytes(10, 0))}))})), false, 0},
        {"not a form", Bytes(100, 'x'), false, 0},
        {"empty", Bytes{}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.dff");
        writeBytes(path, c.file);
        auto leaf = openLeaf(path);
        ASSERT_EQ(bool(leaf), c.opens);
        if (!leaf)
            continue;
        EXPECT_EQ(leaf->channelMask, c.mask);
        // The cases with the plain stereo mask carry `raw` as their sound; the five-channel file
        // has other data, so only its mask is checked.
        if (c.mask == 0x3) {
            EXPECT_EQ(readRaw(*leaf, 2000, 0), raw);
        }
    }
    writeBytes(dir.file("tags.dff"), form(concat({version, properties(stereo), info, sound})));
    // Made directly and not through openLeaf, so that artist and title can be asked of the
    // concrete loader.
    auto tagged = std::make_shared<AudioFileDSDIFFLoader>(fileUrl(dir.file("tags.dff")), 2, "", false);
    ASSERT_TRUE(tagged->open(tagged->location));
    EXPECT_EQ(tagged->artist(), "Abcde");
    EXPECT_EQ(tagged->title(), "Song");
}

namespace {

// The slot bytes a route gives for stereo raw DSD `raw` (oldest bit most significant), from
// `fromByte` of every channel on: the byte layout the device must receive.
using SlotLayout = std::function<Bytes(const Bytes& raw, std::size_t fromByte)>;

// Cuts the raw bytes into units of unitBytes per channel and lets `put` append each pair of units
// in the device's layout. With a unit of 2 the first call gets raw bytes 0 and 2 as left, 1 and 3
// as right. Bytes at the end that don't fill a unit are left out, so a caller that expects them
// must pad first.
Bytes perUnit(const Bytes& raw, std::size_t fromByte, std::size_t unitBytes,
              const std::function<void(Bytes&, const std::uint8_t* left, const std::uint8_t* right)>& put)
{
    Bytes out;
    const std::size_t perChannel = raw.size() / 2;
    std::vector<std::uint8_t> l(unitBytes), r(unitBytes);
    for (std::size_t k = fromByte; k + unitBytes <= perChannel; k += unitBytes) {
        for (std::size_t i = 0; i < unitBytes; ++i) {
            l[i] = raw[(k + i) * 2];
            r[i] = raw[(k + i) * 2 + 1];
        }
        put(out, l.data(), r.data());
    }
    return out;
}

}  // namespace

TEST(DsdRoutes, EveryRouteCarriesTheDsdBytesInTheDevicesLayout)
{
    PreferencesScope prefs;
    TempDir dir;
    // 8232 bytes per channel: two full 4096-byte blocks and a bit, and a multiple of 4, so no
    // route has an incomplete unit at the end.
    const std::size_t bytes = 8192 + 40;
    const Bytes raw = randomDsd(bytes, 2, 11);
    ASSERT_TRUE(makeDsdFiles(dir.file("pattern"), raw, 2822400, 2));

    // 32-bit little-endian words in memory: the low byte first.
    auto dop = [](std::uint8_t marker0, std::uint8_t marker1) {
        // One call covers four DSD bytes per channel, which is two frames, because the marker
        // alternates from frame to frame. In each 32-bit word the marker is on top, the older byte
        // beneath it, then the newer one, and the lowest byte stays zero. In memory that reads 0,
        // newer, older, marker.
        return [=](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
            out.insert(out.end(), {0, l[1], l[0], marker0, 0, r[1], r[0], marker0});
            out.insert(out.end(), {0, l[3], l[2], marker1, 0, r[3], r[2], marker1});
        };
    };
    struct Case {
        const char* name;
        AudioDeviceDescription device;
        // Compared with dsdOutputKind, the number of the route that prepareConversion settles on.
        std::uint32_t route;
        std::uint32_t rate;
        // DSD bytes per channel that one call of `put` turns into slot bytes. It is also the
        // granularity on which a seek may land.
        std::size_t unitBytes;
        std::function<void(Bytes&, const std::uint8_t*, const std::uint8_t*)> put;
    };
    // Differs from the plain PCM device in its 32 valid bits and its model identifier; with these
    // the case expects route 1.
    AudioDeviceDescription exd = pcmDevice({44100, 88200, 176400}, 32, 32);
    exd.modelUid = "exD USB Audio 2.0";
    // The packed routes carry 16 DSD bits per channel in each sample, so DSD64 needs 2822400 / 16
    // = 176400 Hz. The native routes report the bit rate itself.
    const std::vector<Case> cases = {
        {"DoP in 24-in-32", withCapability(pcmDevice({44100, 88200, 176400}), NativeDsdCapability::doP_1_0), 5, 176400, 4,
         dop(0x05, 0xFA)},
        {"DoP 1.1 with the rate", withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::doP_1_1), 5, 176400, 4,
         dop(0x05, 0xFA)},
        {"constant 0xAA marker", withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::olddCSMethod), 4, 176400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {0, l[1], l[0], 0xAA, 0, r[1], r[0], 0xAA});
         }},
        {"two bytes and a channel marker in 32 bits", exd, 1, 176400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             // Here the music takes the top 16 bits, and the byte beneath tells the channel: 0xAA
             // for left, 0xBB for right.
             out.insert(out.end(), {0, 0xAA, l[1], l[0], 0, 0xBB, r[1], r[0]});
         }},
        {"DSD_U8", nativeDevice(8, StreamFormat::bigEndian), 7, 2822400, 1,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[0], r[0]}); }},
        {"bytes with the newest bit first", nativeDevice(8, 0), 8, 2822400, 1,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {rev(l[0]), rev(r[0])}); }},
        {"one byte per bit", nativeDevice(8, StreamFormat::bigEndian, 1), 9, 2822400, 1,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             // From the top bit down, which is oldest first. A byte 0x81 becomes FF, six zeros, FF
             // in its channel, with left and right alternating.
             for (int bit = 7; bit >= 0; --bit)
                 out.insert(out.end(), {std::uint8_t(l[0] >> bit & 1 ? 0xFF : 0), std::uint8_t(r[0] >> bit & 1 ? 0xFF : 0)});
         }},
        {"DSD_U16_BE", nativeDevice(16, StreamFormat::bigEndian), 10, 2822400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[0], l[1], r[0], r[1]}); }},
        {"16-bit words of reversed bytes", nativeDevice(16, 0), 11, 2822400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             // The bytes of the unit are swapped and each is reversed, so the unit's bits run
             // exactly backwards in memory. The 32-bit route below does the same over four bytes.
             out.insert(out.end(), {rev(l[1]), rev(l[0]), rev(r[1]), rev(r[0])});
         }},
        {"DSD_U32_BE", nativeDevice(32, StreamFormat::bigEndian), 12, 2822400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]});
         }},
        {"32-bit words of reversed bytes", nativeDevice(32, 0), 13, 2822400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {rev(l[3]), rev(l[2]), rev(l[1]), rev(l[0]), rev(r[3]), rev(r[2]), rev(r[1]), rev(r[0])});
         }},
        // ALSA: the oldest bit of each byte is its top bit in every format; little-endian words
        // put the oldest byte last.
        {"ALSA DSD_U8", alsaDsdDevice(Platform::AlsaSampleFormat::dsdU8), 7, 2822400, 1,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[0], r[0]}); }},
        {"ALSA DSD_U16_BE", alsaDsdDevice(Platform::AlsaSampleFormat::dsdU16be), 10, 2822400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[0], l[1], r[0], r[1]}); }},
        {"ALSA DSD_U16_LE", alsaDsdDevice(Platform::AlsaSampleFormat::dsdU16le), 11, 2822400, 2,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { out.insert(out.end(), {l[1], l[0], r[1], r[0]}); }},
        {"ALSA DSD_U32_BE", alsaDsdDevice(Platform::AlsaSampleFormat::dsdU32be), 12, 2822400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]});
         }},
        {"ALSA DSD_U32_LE", alsaDsdDevice(Platform::AlsaSampleFormat::dsdU32le), 13, 2822400, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {l[3], l[2], l[1], l[0], r[3], r[2], r[1], r[0]});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string ext : {".dsf", ".dff", ".wv"}) {
            for (std::int64_t seekFrame : {std::int64_t(0), std::int64_t(4096 * 8 + 24)}) {
                SCOPED_TRACE(ext + " from frame " + std::to_string(seekFrame));
                const Loaded loaded = loadIntoSlot(dir.file("pattern" + ext), c.device, seekFrame);
                ASSERT_TRUE(loaded.loader);
                // The cast to a reference throws if the factory returned a loader that isn't a DSD
                // one, so the test can't go on with a wrong type.
                auto& dsd = dynamic_cast<DsdAudioFileLoader&>(*loaded.loader);
                EXPECT_EQ(dsd.dsdOutputKind, c.route);
                EXPECT_EQ(dsd.outputRate, c.rate);
                EXPECT_FALSE(dsd.polarityInverted);
                // A seek lands on a multiple of 8 frames and of the route's unit: whole bytes
                // and whole units in every route.
                const std::int64_t unitFrames = std::int64_t(c.unitBytes) * 8 / dsd.decimationFactor;
                // With a decimationFactor of 1, 32-bit units have 32 frames. Frame 32792 is then
                // rounded down to 32768, byte 4096 of each channel, while with one-byte units it
                // stays at 32792, byte 4099.
                const std::int64_t step = std::max<std::int64_t>(8, unitFrames);
                const std::size_t fromByte = std::size_t(seekFrame / step * step) * dsd.decimationFactor / 8;
                const Bytes expected = perUnit(raw, fromByte, c.unitBytes, c.put);
                // The sizes are compared first, and the bytes then as one boolean, so a failure
                // doesn't print thousands of values.
                ASSERT_EQ(loaded.slot.size(), expected.size());
                EXPECT_TRUE(loaded.slot == expected);
                EXPECT_FALSE(dsd.pauseBuffer.empty());
            }
        }
    }
}

TEST(DsdRoutes, EveryBitOfTheTrackReachesTheDeviceAfterAnySeek)
{
    PreferencesScope prefs;
    TempDir dir;
    auto bigEndianWords = [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r, std::size_t unit) {
        // All of the left unit, then all of the right, oldest byte first; the three native routes
        // of this test differ only in the unit's size.
        out.insert(out.end(), l, l + unit);
        out.insert(out.end(), r, r + unit);
    };
    struct Route {
        const char* name;
        AudioDeviceDescription device;
        std::size_t unitBytes;
        std::function<void(Bytes&, const std::uint8_t*, const std::uint8_t*)> put;
    };
    const std::vector<Route> routes = {
        {"DoP", withCapability(pcmDevice({44100, 88200, 176400}), NativeDsdCapability::doP_1_0), 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             // Two frames per call, as the marker has a period of two; the 4-byte unit follows
             // from that.
             out.insert(out.end(), {0, l[1], l[0], 0x05, 0, r[1], r[0], 0x05, 0, l[3], l[2], 0xFA, 0, r[3], r[2], 0xFA});
         }},
        {"DSD_U8", nativeDevice(8, StreamFormat::bigEndian), 1,
         [&](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { bigEndianWords(out, l, r, 1); }},
        {"DSD_U16_BE", nativeDevice(16, StreamFormat::bigEndian), 2,
         [&](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { bigEndianWords(out, l, r, 2); }},
        {"DSD_U32_BE", nativeDevice(32, StreamFormat::bigEndian), 4,
         [&](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) { bigEndianWords(out, l, r, 4); }},
    };
    // Lengths that end inside every route's unit, and seek targets on and off whole bytes.
    for (std::size_t bytes : {std::size_t(8192), std::size_t(8193), std::size_t(8194), std::size_t(8195)}) {
        const Bytes raw = randomDsd(bytes, 2, unsigned(bytes));
        const std::string base = dir.file("tail" + std::to_string(bytes));
        ASSERT_TRUE(makeDsdFiles(base, raw, 2822400, 2));
        for (const Route& route : routes) {
            for (const std::string ext : {".dsf", ".dff"}) {
                // The same numbers mean different places on different routes. On DoP a frame holds
                // two bytes per channel, so frame 1003 is byte 2006; on a native route it lies
                // inside byte 125. The largest, 4013, is still inside the shortest track on DoP,
                // which has 4096 frames.
                for (std::int64_t target : {std::int64_t(0), std::int64_t(1003), std::int64_t(2005), std::int64_t(4013)}) {
                    SCOPED_TRACE(std::string(route.name) + " " + ext + ", " + std::to_string(bytes) +
                                 " bytes per channel, from frame " + std::to_string(target));
                    const Loaded loaded = loadIntoSlot(base + ext, route.device, target);
                    ASSERT_TRUE(loaded.loader);
                    const auto& dsd = dynamic_cast<const DsdAudioFileLoader&>(*loaded.loader);
                    // The device plays from a whole unit at most one seek step before the
                    // target to the track's very last bit; the idle pattern fills the last unit.
                    const std::size_t targetByte = std::size_t(target) * dsd.decimationFactor / 8;
                    bool found = false;
                    // Tries each start from the target byte backwards and accepts the first whose
                    // whole slot matches. Sixteen bytes are 8 frames of 16 bits, the largest step
                    // a seek may fall back on these routes.
                    for (std::size_t back = 0; back <= 16 && back <= targetByte && !found; ++back) {
                        Bytes padded = raw;
                        const std::size_t from = targetByte - back;
                        // The padding depends on the start, so each try begins with a new copy.
                        // With 8193 bytes from byte 0 and a unit of 4, three idle bytes per
                        // channel are added, giving 8196. The slot must contain them, and a loader
                        // that dropped the last incomplete unit would match no start.
                        while ((padded.size() / 2 - from) % route.unitBytes)
                            padded.insert(padded.end(), {DsdIdleByte, DsdIdleByte});
                        found = loaded.slot == perUnit(padded, from, route.unitBytes, route.put);
                    }
                    EXPECT_TRUE(found) << "slot holds " << loaded.slot.size() << " bytes";
                }
            }
        }
    }
}

TEST(DsdRoutes, PauseBuffersHoldTheIdlePatternOfTheRoute)
{
    PreferencesScope prefs;
    TempDir dir;
    ASSERT_TRUE(makeDsdFiles(dir.file("idle"), randomDsd(4096, 2, 5), 2822400, 2));
    struct Case {
        const char* name;
        AudioDeviceDescription device;
        // One repetition of the expected buffer. DoP needs 16 bytes, two stereo frames, to come
        // back to the same marker; with a constant marker one channel's word is enough.
        Bytes period;
    };
    const std::vector<Case> cases = {
        {"DoP", withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::doP_1_0),
         {0, 0x96, 0x96, 0x05, 0, 0x96, 0x96, 0x05, 0, 0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA}},
        {"constant marker", withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::olddCSMethod),
         {0, 0x96, 0x96, 0xAA}},
        {"DSD_U8", nativeDevice(8, StreamFormat::bigEndian), {0x96}},
        {"DSD_U32_BE", nativeDevice(32, StreamFormat::bigEndian), {0x96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loader = AudioFileLoader::create(fileUrl(dir.file("idle.dsf")), 2, c.device, "", "");
        ASSERT_TRUE(loader);
        // The buffer has to exist once the conversion is prepared, before any loading task runs.
        ASSERT_TRUE(loader->prepareConversion());
        const Bytes& pause = loader->pauseBuffer;
        ASSERT_GE(pause.size(), 4096u);
        // A whole number of repetitions, so the buffer can be played end to end without two equal
        // markers meeting at the seam.
        ASSERT_EQ(pause.size() % c.period.size(), 0u);
        for (std::size_t i = 0; i < pause.size(); ++i)
            ASSERT_EQ(pause[i], c.period[i % c.period.size()]) << "byte " << i;
    }
}

// Every load of a track maps a 5-s block per channel at the route's rate, megabytes in native
// DSD; a short track, or a queue of them loaded ahead, must not make all of it resident.
TEST(DsdRoutes, AShortTrackMapsInOnlyThePartOfItsBlocksThatItsSamplesUse)
{
    PreferencesScope prefs;
    TempDir dir;
    ASSERT_TRUE(makeDsdFiles(dir.file("short"), randomDsd(8192, 2, 21), 2822400, 2));
    struct Case {
        const char* name;
        std::string file;
        AudioDeviceDescription device;
    };
    const std::vector<Case> cases = {
        {"DSD_U8", "short.dsf", nativeDevice(8, StreamFormat::bigEndian)},
        {"DSD_U32_BE", "short.dff", nativeDevice(32, StreamFormat::bigEndian)},
        {"DoP", "short.dsf", withCapability(pcmDevice({44100, 88200, 176400}), NativeDsdCapability::doP_1_0)},
    };
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // The samples fill at most 64 KB of each channel's block. A kernel that backs every large
    // mapping with huge pages makes a whole one resident for the first byte written.
    std::size_t allowed = 256 * 1024;
    // The kernel puts brackets around the active mode. In that mode one huge page is the least
    // that can become resident, so the limit rises to its size.
    if (readFile("/sys/kernel/mm/transparent_hugepage/enabled").find("[always]") != std::string::npos)
        allowed = std::max<std::size_t>(allowed, std::size_t(std::atoll(
                                                     readFile("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size").c_str())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A load from the middle must not touch the unused part of a block either.
        for (std::int64_t seekFrame : {std::int64_t(0), std::int64_t(2005)}) {
            SCOPED_TRACE("from frame " + std::to_string(seekFrame));
            const Loaded loaded = loadIntoSlot(dir.file(c.file), c.device, seekFrame);
            ASSERT_TRUE(loaded.loader);
            ASSERT_FALSE(loaded.slot.empty());
            ASSERT_TRUE(loaded.loader->chain);
            ASSERT_FALSE(loaded.loader->chain->mappedBlocks.empty());
            // The blocks are examined while `loaded` still holds the loader, whose chain gives
            // access to them.
            for (const auto& [start, bytes] : loaded.loader->chain->mappedBlocks) {
                // One entry per page, rounded up: with pages of 4096 bytes, 10000 bytes need
                // three.
                std::vector<unsigned char> pages((bytes + page - 1) / page);
                // mincore wants a start on a page boundary and fails otherwise; the message then
                // carries errno's text.
                ASSERT_EQ(::mincore(start, bytes, pages.data()), 0) << std::strerror(errno);
                // Only the lowest bit of an entry tells whether the page is resident, the others
                // have no defined meaning.
                const auto resident = std::size_t(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
                // If the whole block fitted into the allowance, the check below could not fail.
                ASSERT_GT(bytes, allowed) << "a block this small shows nothing";
                EXPECT_LE(resident * page, allowed) << resident << " of " << pages.size() << " pages resident";
            }
        }
    }
}

TEST(DsdToPcm, PicksTheRateTheDeviceTakes)
{
    // Set before any loader is made, since the gain checked at the end comes from this setting.
    PreferencesScope prefs({{"DSD2PCMBoostGain", 6}});
    TempDir dir;
    const Bytes raw = randomDsd(8000, 2, 9);
    ASSERT_TRUE(makeDsdFiles(dir.file("r64"), raw, 2822400, 2));
    ASSERT_TRUE(makeDsdFiles(dir.file("r128"), randomDsd(8000, 2, 9), 5644800, 2));
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::uint32_t> rates;
        std::uint32_t rate;
        // The DSD rate divided by the chosen PCM rate, for example 2822400 / 176400 = 16.
        std::uint32_t decimation;
        bool dop11 = false;
    };
    // A higher rate on offer isn't taken unless it divides the DSD rate: 192000 goes into 2822400
    // 14.7 times, so the choice falls on 176400. On the 48 kHz device it is 44100 for the same
    // reason.
    const std::vector<Case> cases = {
        {"DSD64 on a 192 kHz device", "r64.dsf", {44100, 88200, 96000, 176400, 192000}, 176400, 16},
        {"DSD64 on a 384 kHz device", "r64.dff", {44100, 88200, 176400, 352800, 384000}, 352800, 8},
        {"DSD64 on a 48 kHz device", "r64.dsf", {44100, 48000}, 44100, 64},
        {"DSD128 on a 384 kHz device", "r128.dsf", {44100, 88200, 176400, 352800}, 352800, 16},
        // Takes DoP at half the carrier rate on twice the channels only: with two channels
        // it falls back to PCM, fitted like any other PCM route.
        {"DoP 1.1 device too slow for one channel per DSD channel", "r64.dsf", {44100, 88200}, 88200, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioDeviceDescription device = pcmDevice(c.rates);
        if (c.dop11) {
            device = withCapability(device, NativeDsdCapability::doP_1_1);
            device.channelCount = 4;
            // Proves that the device does accept DSD64 in principle, so the PCM route found below
            // comes from the channel count and not from a device without DSD.
            ASSERT_TRUE(device.supportsDsdRate(64));
        }
        auto loader = AudioFileLoader::create(fileUrl(dir.file(c.file)), 2, device, "", "");
        ASSERT_TRUE(loader);
        ASSERT_TRUE(loader->prepareConversion());
        auto& dsd = dynamic_cast<DsdAudioFileLoader&>(*loader);
        // Route 0 is conversion to PCM.
        EXPECT_EQ(dsd.dsdOutputKind, 0u);
        EXPECT_EQ(dsd.outputRate, c.rate);
        EXPECT_EQ(dsd.outputFormat.sampleRate, c.rate);
        EXPECT_EQ(dsd.outputFormat.avgBytesPerSecond, dsd.outputFormat.blockAlign * c.rate);
        EXPECT_EQ(dsd.decimationFactor, c.decimation);
        // Frames are counted at the output rate: 8000 bytes are 64000 bits, which give 4000 frames
        // at a decimation of 16 and 1000 at 64.
        EXPECT_EQ(dsd.totalFrames, std::int64_t(8000 * 8 / c.decimation));
        // The usual formula would give 1.9953 for 6 dB, so this equality pins the exact factor.
        EXPECT_EQ(dsd.pcmGain, 2.0) << "6 dB is exactly 2";
    }
}

// The analyses read integer frames: DSD turned into PCM comes as the 24-bit words of its float
// frames, while the source itself still serves no 24-bit words.
TEST(DsdToPcm, TheIntegerReadGivesTheFloatFramesAs24BitWords)
{
    TempDir dir;
    ASSERT_TRUE(makeDsdFiles(dir.file("tone"), dsdTone(1000, 0.5, 2822400, 0.5, 2), 2822400, 2));
    const AudioDeviceDescription device = pcmDevice({44100, 88200, 176400});
    // Two loaders on one file, because each read moves its loader's position; both kinds of read
    // must start at frame 0.
    auto asFloats = AudioFileLoader::create(fileUrl(dir.file("tone.dsf")), 2, device, "", "");
    auto asWords = AudioFileLoader::create(fileUrl(dir.file("tone.dsf")), 2, device, "", "");
    ASSERT_TRUE(asFloats && asWords);
    ASSERT_TRUE(asFloats->prepareConversion() && asWords->prepareConversion());
    std::vector<std::int32_t> refused(64);
    std::int32_t refusedStatus = 0;
    // The refused read comes before the real one on the same loader, so it also shows that a
    // refusal uses up no frames.
    EXPECT_EQ(asWords->readInterleavedInt32(refused.data(), 32, refusedStatus), -1);

    constexpr std::int64_t frames = 8192;
    std::vector<float> floats(frames * 2);
    std::vector<std::int32_t> words(frames * 2);
    std::int32_t floatStatus = 0;
    int wordStatus = 0;
    const std::int64_t fromFloats = asFloats->readInterleavedFloat(floats.data(), frames, floatStatus);
    const std::int64_t fromWords = asWords->readIntegerFrames(words.data(), frames, &wordStatus);
    ASSERT_GT(fromFloats, 0);
    ASSERT_EQ(fromWords, fromFloats);
    EXPECT_EQ(wordStatus, 0);
    std::int32_t loudest = 0;
    for (std::size_t i = 0; i < std::size_t(fromWords) * 2; ++i) {
        // Scaled by 2^23, cut towards zero and then limited: 0.5 becomes 4194304, and 1.0 would be
        // 8388608, one above the largest 24-bit value, so it becomes 8388607. The product is exact
        // in a double, so the words can be compared for equality.
        const double scaled = std::trunc(double(floats[i]) * 8388608.0);
        ASSERT_EQ(words[i], std::int32_t(std::clamp(scaled, -8388608.0, 8388607.0))) << "sample " << i;
        loudest = std::max(loudest, std::abs(words[i]));
    }
    // A quarter of full scale. Two silent streams would agree as well, and this rules them out.
    EXPECT_GT(loudest, 1 << 21) << "the tone, not silence";
}

TEST(DsdToPcm, DecodesAToneToTheLevelFfmpegGivesWithoutTheFilterDelay)
{
    TempDir dir;
    const double frequency = 1000, amplitude = 0.5;
    const Bytes raw = dsdTone(frequency, amplitude, 2822400, 1.0, 2);
    ASSERT_TRUE(makeDsdFiles(dir.file("tone"), raw, 2822400, 2));

    // ffmpeg's own decoding of the same file, as the level reference.
    const std::string reference = dir.file("tone.f64");
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(dir.file("tone.dsf")) + " -f f64le -ac 2 " +
                         shellQuote(reference)),
              0);
    const std::string refBytes = readFile(reference);
    // A stereo frame is two doubles, 16 bytes; the loop copies the left one of each.
    std::vector<double> peer(refBytes.size() / 16);
    for (std::size_t i = 0; i < peer.size(); ++i)
        std::memcpy(&peer[i], refBytes.data() + 16 * i, 8);
    // ffmpeg decodes DSD64 to 352.8 kHz; measure the middle half second.
    const std::vector<double> peerMiddle(peer.begin() + 88200, peer.begin() + 88200 + 176400);
    // 176400 samples at 352.8 kHz hold exactly 500 periods of 1 kHz, which toneAt needs for a true
    // amplitude.
    const double peerLevel = std::abs(toneAt(peerMiddle, frequency, 352800));
    // Checks the reference itself first, so a wrong tone file or a changed ffmpeg isn't taken for
    // an error of the converter.
    ASSERT_NEAR(peerLevel, amplitude, 0.01);

    struct Case {
        double boostDb;
        double gain;
    };
    for (const Case& c : std::vector<Case>{{0, 1.0}, {6, 2.0}}) {
        SCOPED_TRACE(c.boostDb);
        // Lives for one round of the loop and is in place before the loader is created.
        PreferencesScope prefs({{"DSD2PCMBoostGain", c.boostDb}});
        auto loader = AudioFileLoader::create(fileUrl(dir.file("tone.dsf")), 2,
                                              pcmDevice({44100, 88200, 176400, 192000}), "", "");
        ASSERT_TRUE(loader);
        ASSERT_TRUE(loader->prepareConversion());
        ASSERT_EQ(loader->outputRate, 176400u);
        std::vector<double> left(176400 + 1000), right(176400 + 1000);
        double* buffers[2] = {left.data(), right.data()};
        std::int64_t total = 0;
        std::int32_t status = 0;
        // The loop relies on the status and not on a short read. 176400 isn't a multiple of 4000,
        // so 44 full portions leave 400 frames for the end.
        while (status == 0) {
            double* at[2] = {buffers[0] + total, buffers[1] + total};
            const std::int64_t got = loader->readPlanar(at, 4000, status);
            ASSERT_GE(got, 0);
            total += got;
            // Stops a loader that delivers more than the track's length before the planes' spare
            // room is used up.
            ASSERT_LE(total, 176400);
        }
        EXPECT_EQ(status, ReadStatusEnd);
        EXPECT_EQ(total, 176400) << "the filters' tail is played out: the track keeps its length";
        // A quarter second is skipped at either end, where the filters start and run out. Frame
        // 44100 is 250 whole periods into the tone, so the phase measured there equals the phase
        // at the start, and the 88200 frames hold 500 periods.
        const std::vector<double> middle(left.begin() + 44100, left.begin() + 44100 + 88200);
        const std::complex<double> tone = toneAt(middle, frequency, 176400);
        // Level within 0.05 dB of ffmpeg's, times the boost.
        EXPECT_NEAR(20 * std::log10(std::abs(tone) / (peerLevel * c.gain)), 0.0, 0.05);
        // The tone started at the file's first bit: with the delay dropped, its phase at frame
        // 44100 is the generator's (a sine: -90 degrees against the cosine reference).
        const double expectedPhase = std::arg(std::polar(1.0, -M_PI / 2));
        // The remainder brings the difference into the range from -180 to 180 degrees, so an angle
        // just across the wrap doesn't count as a full turn. With the limit of 3 degrees, two
        // frames of delay, about 4, would fail.
        const double phaseError = std::remainder(std::arg(tone) - expectedPhase, 2 * M_PI) * 180 / M_PI;
        EXPECT_NEAR(phaseError, 0.0, 3.0) << "degrees; one frame of delay is 2 degrees here";
    }
}

TEST(DsdToPcm, BlocksOfOutputsMatchOneOutputAtATimeBitForBit)
{
    // Fed one frame per call, every stage works one output at a time; fed the whole buffer,
    // it works on blocks of outputs with a remainder. The doubles must be the same to the bit.
    struct Case {
        std::uint32_t channels, dsdRate, pcmRate;
    };
    // From a decimation of 8 up to 1024, the last from DSD1024, with one, two, three and six
    // channels, so that different chains of stages and block remainders come up.
    for (const Case& c : std::vector<Case>{{2, 2822400, 352800},
                                           {2, 5644800, 352800},
                                           {1, 2822400, 44100},
                                           {3, 11289600, 44100},
                                           {6, 5644800, 176400},
                                           {2, 45158400, 44100}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.dsdRate) + " to " + std::to_string(c.pcmRate));
        // A tenth of a second and 13 more bytes per channel, 35293 at DSD64, so that the length
        // isn't a round one and leaves remainders in the stages.
        const Bytes dsd = randomDsd(c.dsdRate / 8 / 10 + 13, c.channels, c.dsdRate);
        DsdToPcmConverter whole, stepped;
        ASSERT_EQ(whole.init(c.channels, c.dsdRate, c.pcmRate), 0);
        ASSERT_EQ(stepped.init(c.channels, c.dsdRate, c.pcmRate), 0);
        // maxOutput gives an upper bound for a number of input bytes, and convert returns how many
        // doubles it wrote. The vector is then cut to that count.
        std::vector<double> a(whole.maxOutput(dsd.size()));
        a.resize(whole.convert(dsd.data(), dsd.size(), a.data()));
        std::vector<double> b;
        std::vector<double> step(stepped.maxOutput(c.channels));
        // One byte per channel per call. At high decimations most calls return nothing: from
        // DSD1024 to 44100 Hz one output frame takes 128 bytes of a channel. The converter must
        // therefore keep partial groups between calls.
        for (std::size_t at = 0; at < dsd.size(); at += c.channels) {
            const std::size_t got = stepped.convert(dsd.data() + at, c.channels, step.data());
            b.insert(b.end(), step.begin(), step.begin() + std::ptrdiff_t(got));
        }
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 100u * c.channels);
        // Compared as bytes, which also tells 0.0 from -0.0; comparing the values would not.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
        // A later call carries on from the first's history in both ways too.
        const Bytes more = randomDsd(997, c.channels, 5);
        std::vector<double> a2(whole.maxOutput(more.size()));
        a2.resize(whole.convert(more.data(), more.size(), a2.data()));
        std::vector<double> b2;
        for (std::size_t at = 0; at < more.size(); at += c.channels) {
            const std::size_t got = stepped.convert(more.data() + at, c.channels, step.data());
            b2.insert(b2.end(), step.begin(), step.begin() + std::ptrdiff_t(got));
        }
        ASSERT_EQ(a2.size(), b2.size());
        EXPECT_EQ(std::memcmp(a2.data(), b2.data(), a2.size() * sizeof(double)), 0);
    }
}

namespace {

// FNV-1a over the bytes of the doubles: any change of any bit of any value changes it.
std::uint64_t fingerprint(const void* data, std::size_t bytes)
{
    // The start value and the multiplier below are the standard 64-bit FNV ones. Each byte is
    // mixed in before the multiplication, which is what makes it the 1a variant. Bytes are taken
    // in memory order, so a fingerprint is valid only for machines with the same byte order.
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < bytes; ++i) {
        hash ^= static_cast<const std::uint8_t*>(data)[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

TEST(DsdToPcm, GivesTheSameDoublesToTheBitAsBefore)
{
    // The fingerprints were taken from the converter of an earlier build on the same inputs;
    // a faster way through the filters must not move a single bit.
    struct Case {
        std::uint32_t channels, dsdRate, pcmRate;
        // Belongs to exactly these inputs and to the way they are split into two calls. An
        // intended change of the filters changes these numbers too, and then
        // BlocksOfOutputsMatchOneOutputAtATimeBitForBit still shows whether the block and single
        // paths agree.
        std::uint64_t expected;
    };
    for (const Case& c : std::vector<Case>{{2, 2822400, 176400, 8125676638452623737ull},
                                           {2, 2822400, 352800, 2101826404955319394ull},
                                           {1, 5644800, 44100, 11429012050766711604ull},
                                           {6, 11289600, 176400, 14837223842776754197ull}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.dsdRate) + " to " + std::to_string(c.pcmRate));
        DsdToPcmConverter converter;
        ASSERT_EQ(converter.init(c.channels, c.dsdRate, c.pcmRate), 0);
        // Two calls of uneven sizes, so the second runs on the first's history.
        std::vector<double> out;
        for (const Bytes& dsd : {randomDsd(c.dsdRate / 8 / 20 + 5, c.channels, 61), randomDsd(4099, c.channels, 62)}) {
            std::vector<double> part(converter.maxOutput(dsd.size()));
            part.resize(converter.convert(dsd.data(), dsd.size(), part.data()));
            out.insert(out.end(), part.begin(), part.end());
        }
        // Guards against a fingerprint over next to nothing. The shortest output, mono DSD128 at
        // 44100 Hz, has about 2460 values.
        ASSERT_GT(out.size(), 1000u);
        EXPECT_EQ(fingerprint(out.data(), out.size() * sizeof(double)), c.expected);
    }
}

namespace {

using Overview = std::vector<std::pair<double, double>>;

// Mono DSD64 of `seconds` of `signal` (a function of the time in seconds, 1.0 full
// modulation), through the seventh-order modulator a DSD recording would come from: its noise
// rises above the audio band as a real file's does, and the overview must not show it.
Bytes modulatedDsd64(const std::function<double(double)>& signal, double seconds)
{
    auto modulator = SigmaDeltaModulator::create("sdm-7", 2822400);
    // Rounded down to a multiple of 8, so the modulator's bits fill whole bytes. One second gives
    // 352800 bytes.
    const std::size_t samples = std::size_t(seconds * 2822400) / 8 * 8;
    std::vector<double> x(samples);
    for (std::size_t i = 0; i < samples; ++i)
        x[i] = signal(double(i) / 2822400);
    Bytes out(samples / 8);
    modulator->process(x.data(), out.data(), samples);
    return out;
}

// The overview as the PCM conversion at 176.4 kHz gives it: every frame after the converter's
// delay, `buckets` buckets over `frames` frames, each the extremes of twice the samples.
Overview convertedOverview(const Bytes& mono, std::int64_t frames, std::size_t buckets)
{
    DsdToPcmConverter converter;
    EXPECT_EQ(converter.init(1, 2822400, 176400), 0);
    std::vector<double> pcm(converter.maxOutput(mono.size()));
    pcm.resize(converter.convert(mono.data(), mono.size(), pcm.data()));
    // The delay is fractional in general and is rounded to the nearest frame. Dropping that many
    // frames lines the table up with the start of the music.
    const std::size_t delay = std::size_t(converter.delay() + 0.5);
    // Buckets start at zero, so a low is never above 0 and a high never below it, even where the
    // signal stays on one side.
    Overview table(buckets, {0.0, 0.0});
    for (std::size_t f = delay; f < pcm.size(); ++f) {
        // Multiplies before dividing, in 64 bits, so frames spread evenly even when their number
        // isn't a multiple of the buckets. Bucket numbers only rise, which is why the loop may
        // stop at the first one past the table.
        const std::size_t bucket = std::size_t(std::int64_t(f - delay) * std::int64_t(buckets) / frames);
        if (bucket >= buckets)
            break;
        table[bucket].first = std::min(table[bucket].first, 2 * pcm[f]);
        table[bucket].second = std::max(table[bucket].second, 2 * pcm[f]);
    }
    return table;
}

// The largest and the mean difference of the extremes, bucket by bucket, leaving out the first
// and last buckets (the filters' start and end).
std::pair<double, double> overviewDifference(const Overview& a, const Overview& b)
{
    double largest = 0, sum = 0;
    // Both tables must have the same length and more than two buckets, as the mean is taken over
    // size - 2.
    for (std::size_t k = 1; k + 1 < a.size(); ++k) {
        const double d = std::max(std::abs(a[k].first - b[k].first), std::abs(a[k].second - b[k].second));
        largest = std::max(largest, d);
        sum += d;
    }
    return {largest, sum / double(a.size() - 2)};
}

// The overview's own filter is not the conversion: shorter (60 dB down, not 110) and, on long
// tracks, one frame of eight picked. The modulator's noise moves a steady tone's extremes by a
// few hundredths from one bucket of the conversion to the next; the overview's stay within
// 0.07 of the conversion's in every bucket and within 0.03 on average, a fraction of a pixel
// in a bar that draws full scale at half its height.
constexpr double LargestDifference = 0.07, MeanDifference = 0.03;

}  // namespace

TEST(DsdOverview, BucketsHoldTheExtremesOfTheConvertedMusic)
{
    struct Case {
        const char* name;
        std::function<double(double)> signal;
    };
    // The sweep's phase is the integral of 20 * 1000^(t / 4) Hz: 20 Hz at the start, about 632 Hz
    // after two seconds and 20 kHz after four. The stepped levels include one of 0.005, where the
    // modulator's noise would hide the tone if the filter let it through.
    const std::vector<Case> cases{
        {"a 1 kHz tone at the usual level", [](double t) { return 0.5 * std::sin(2 * M_PI * 1000 * t); }},
        // Two picks a period at a stride of eight: picks in step would see one phase only.
        {"a tone at 11,025 Hz, half the picks' rate at a stride of 8",
         [](double t) { return 0.5 * std::sin(2 * M_PI * 11025 * t); }},
        {"a sweep from 20 Hz to 20 kHz",
         [](double t) { return 0.5 * std::sin(2 * M_PI * 20 * 4 / std::log(1000.0) * (std::pow(1000.0, t / 4) - 1)); }},
        {"levels stepping down to near silence and back",
         [](double t) { return (t < 1 ? 0.5 : t < 2 ? 0.1 : t < 3 ? 0.005 : 0.3) * std::sin(2 * M_PI * 440 * t); }},
    };
    // Buckets of 5,292 frames (30 ms, a 5-minute track's): 661 picks each at a stride of 8.
    constexpr std::int64_t BucketFrames = 5292;
    for (const Case& c : cases) {
        const Bytes mono = modulatedDsd64(c.signal, 4.0);
        // At 176.4 kHz a frame stands for 16 DSD bits, two bytes of the mono stream. Four seconds
        // are 705600 frames.
        const std::int64_t frames = std::int64_t(mono.size() / 2);
        // Whole buckets only, 133 of them; the third of a bucket left over is ignored in both
        // tables.
        const std::size_t buckets = std::size_t(frames / BucketFrames);
        const Overview reference = convertedOverview(mono, std::int64_t(buckets) * BucketFrames, buckets);
        for (std::uint32_t stride : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", stride " + std::to_string(stride));
            DsdOverviewFilter filter;
            ASSERT_EQ(filter.init(1, 2822400, stride), 0);
            // In the loader's quarter-second reads, each pick counted to the bucket its group begins in.
            Overview table(buckets, {0.0, 0.0});
            std::vector<double> values(filter.maxOutput(2822400 / 32));
            // Counts on across the reads, as the filter carries its history and the position of
            // the next pick from one call to the next.
            std::int64_t group = 0;
            for (std::size_t at = 0; at < mono.size(); at += 2822400 / 32) {
                const std::size_t n = std::min<std::size_t>(2822400 / 32, mono.size() - at);
                const std::size_t got = filter.filter(mono.data() + at, n, values.data());
                for (std::size_t i = 0; i < got; ++i, ++group) {
                    // The bucket follows from the frame at which the pick's group begins: at a
                    // stride of 8, pick 661 is frame 5288 and still in bucket 0, pick 662 is frame
                    // 5296 and in bucket 1.
                    const std::size_t bucket = std::size_t(group * stride / BucketFrames);
                    if (bucket < buckets) {
                        table[bucket].first = std::min(table[bucket].first, 2 * values[i]);
                        table[bucket].second = std::max(table[bucket].second, 2 * values[i]);
                    }
                }
            }
            // The picks have to cover the whole input except for a few frames at the end, so a
            // filter that stopped early can't pass on its first buckets.
            ASSERT_GE(group * stride, frames - 64);
            const auto [largest, mean] = overviewDifference(table, reference);
            EXPECT_LT(largest, LargestDifference);
            EXPECT_LT(mean, MeanDifference);
        }
    }
}

TEST(DsdOverview, EveryChannelOfAWideStreamGetsItsOwnValues)
{
    // Stereo and six channels are read eight bytes at a time and byte by byte: each channel's
    // values are those of that channel fed alone, in reads that end inside windows.
    for (unsigned channels : {2u, 6u}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        // A quarter second and three bytes, an odd number per channel, so the last frame is
        // incomplete.
        const Bytes wide = randomDsd(2822400 / 8 / 4 + 3, channels, 70 + channels);
        const std::size_t perChannel = wide.size() / channels;
        DsdOverviewFilter all;
        ASSERT_EQ(all.init(channels, 2822400, 3), 0);
        std::vector<double> together;
        // 1001 bytes per channel is an odd number, so a read ends in the middle of a two-byte
        // frame, and the next call has to finish it.
        for (std::size_t at = 0; at < perChannel; at += 1001) {
            const std::size_t n = std::min<std::size_t>(1001, perChannel - at);
            std::vector<double> part(all.maxOutput(n * channels));
            part.resize(all.filter(wide.data() + at * channels, n * channels, part.data()));
            together.insert(together.end(), part.begin(), part.end());
        }
        ASSERT_GT(together.size(), 1000u * channels);
        for (unsigned c = 0; c < channels; ++c) {
            // Takes one channel out of the interleaved stream and feeds it to a filter of its own
            // in a single call. The comparison thus covers the split into reads as well as the
            // separation of channels.
            Bytes alone(perChannel);
            for (std::size_t k = 0; k < perChannel; ++k)
                alone[k] = wide[k * channels + c];
            DsdOverviewFilter one;
            ASSERT_EQ(one.init(1, 2822400, 3), 0);
            std::vector<double> values(one.maxOutput(alone.size()));
            values.resize(one.filter(alone.data(), alone.size(), values.data()));
            // Both ways must pick the same number of frames; the loop below relies on it for its
            // index into the interleaved values.
            ASSERT_EQ(values.size() * channels, together.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_NEAR(together[i * channels + c], values[i], 1e-6) << "channel " << c << ", pick " << i;
        }
    }
}

TEST(DsdRoutes, TheOverviewOfALongNativeTrackFollowsTheConvertedMusic)
{
    // Two minutes and ten seconds played natively, a 1 kHz tone in steps of three seconds:
    // long enough for the overview to pick one frame of two. Its 10,000 pairs follow the
    // conversion's over the whole track, the quiet seconds among the loud ones included.
    PreferencesScope prefs;
    TempDir dir;
    const double levels[] = {0.5, 0.25, 0.02, 0.35};
    // Each level is modulated for one second and the 130 seconds are put together from these four
    // pieces, three of a kind in a row. A 1 kHz tone has whole periods in a second, so its phase
    // carries on across every join.
    std::vector<Bytes> seconds;
    for (double level : levels)
        seconds.push_back(modulatedDsd64([level](double t) { return level * std::sin(2 * M_PI * 1000 * t); }, 1.0));
    Bytes mono;
    for (int s = 0; s < 130; ++s)
        mono.insert(mono.end(), seconds[std::size_t(s / 3) % 4].begin(), seconds[std::size_t(s / 3) % 4].end());
    ASSERT_TRUE(makeDsdFiles(dir.file("steps"), mono, 2822400, 1));
    auto loader =
        AudioFileLoader::create(fileUrl(dir.file("steps.dsf")), 2, nativeDevice(8, StreamFormat::bigEndian), "", "");
    ASSERT_TRUE(loader);
    // The request and the table are set before prepare, which has to know about them when it sets
    // up the conversion.
    loader->waveformRequested = true;
    loader->waveform = std::make_shared<Overview>(10000);
    ASSERT_TRUE(prepare(*loader));
    ASSERT_EQ(loader->dsdOutputKind, 7u);
    SlotHarness slot;
    // The track is 130 * 352800 = 45864000 bytes, twice that for two outputs, so it fits in one
    // slot and a single task loads it to the end.
    slot.capacity = 256ull * 1024 * 1024;  // the whole track, both outputs
    ASSERT_EQ(loader->startLoading(slot.target()), 0);
    loader->setHold(false);
    waitForTask(*loader);
    Dispatch::MainQueue::instance().runPending();
    // On the native route a frame is one bit of a channel, eight to a byte. The overview is
    // complete only if the whole track went through.
    ASSERT_EQ(slot.loadedFrames.load(), std::int64_t(mono.size() * 8));
    // The reference works in frames of 176.4 kHz, 22932000 for this track, about 2293 to a bucket.
    const Overview reference = convertedOverview(mono, std::int64_t(mono.size() / 2), 10000);
    const auto [largest, mean] = overviewDifference(*loader->waveform, reference);
    EXPECT_LT(largest, LargestDifference);
    EXPECT_LT(mean, MeanDifference);
    // And it shows the steps: a quiet second's buckets (the tone at 0.04, the modulator's noise
    // above the band at about 0.1) stay under a fifth of a loud second's.
    const auto& loud = (*loader->waveform)[std::size_t(1.5 / 130 * 10000)];
    const auto& quiet = (*loader->waveform)[std::size_t(7.5 / 130 * 10000)];
    EXPECT_GT(loud.second, 0.95);
    EXPECT_LT(loud.first, -0.95);
    EXPECT_LT(quiet.second - quiet.first, (loud.second - loud.first) / 5);
}

TEST(DsdRoutes, PackedAndNativeRoutesDrawTheOverviewOfTheMusic)
{
    PreferencesScope prefs;
    TempDir dir;
    const double frequency = 1000, amplitude = 0.5;
    ASSERT_TRUE(makeDsdFiles(dir.file("tone"), dsdTone(frequency, amplitude, 2822400, 1.0, 2), 2822400, 2));
    // DSD_U8 as ALSA gives it, bytes with their newest bit first, and DoP.
    for (const auto& device : {nativeDevice(8, StreamFormat::bigEndian), nativeDevice(8, 0),
                               withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::doP_1_0)}) {
        auto loader = AudioFileLoader::create(fileUrl(dir.file("tone.dsf")), 2, device, "", "");
        ASSERT_TRUE(loader);
        loader->waveformRequested = true;
        loader->waveform = std::make_shared<std::vector<std::pair<double, double>>>(10000);
        ASSERT_TRUE(prepare(*loader));
        // Not route 0: these devices must get the DSD itself, so the overview can't come from
        // samples on their way to the slot.
        ASSERT_NE(loader->dsdOutputKind, 0u);
        SlotHarness slot;
        ASSERT_EQ(loader->startLoading(slot.target()), 0);
        loader->setHold(false);
        waitForTask(*loader);
        Dispatch::MainQueue::instance().runPending();
        // Each bucket is a tenth of a millisecond: its pair is the extremes of twice the tone
        // over that stretch, both starting from 0.
        const auto& table = *loader->waveform;
        int wrong = 0;
        // Leaves out a hundred buckets, 10 ms, at either end, where the filter isn't filled with
        // the tone yet or any more.
        for (int k = 100; k < 9900; ++k) {
            double low = 0, high = 0;
            // Samples the ideal tone at 101 points from edge to edge. Bucket 100 starts at a zero
            // crossing and covers a tenth of a period, so it expects 0 as its low and sin(36°),
            // about 0.588, as its high.
            for (int i = 0; i <= 100; ++i) {
                const double v = 2 * amplitude * std::sin(2 * M_PI * frequency * (k + i / 100.0) / 10000);
                low = std::min(low, v);
                high = std::max(high, v);
            }
            if (std::abs(table[std::size_t(k)].first - low) > 0.06 || std::abs(table[std::size_t(k)].second - high) > 0.06)
                ++wrong;
        }
        // Misses are counted and reported once, with the route's number, instead of one failure
        // for each bucket.
        EXPECT_EQ(wrong, 0) << "route " << loader->dsdOutputKind;
    }
}

namespace {

// The value a double plane has for a 32-bit word with the marker on top, two DSD bytes below and a
// zero byte at the bottom. The cast makes the word signed: 0x05969600 gives about 0.0437, while
// markers such as 0xFA have their top bit set and give negative values. The division is exact, so
// tests may compare with ==.
double word(std::uint32_t marker, std::uint32_t first, std::uint32_t second)
{
    return double(std::int32_t(marker << 24 | first << 16 | second << 8)) / 2147483648.0;
}

// A four-channel device of front and back pairs (no centre speaker).
AudioDeviceDescription quad(AudioDeviceDescription d)
{
    // The map is indexed by speaker position and gives the output. Positions 2 and 3, absent from
    // the bitmap 0x33, are -1, and the back pair at positions 4 and 5 goes to outputs 2 and 3.
    d.channelCount = 4;
    d.channelBitmap = 0x33;
    d.channelMap = {0, 1, -1, -1, 2, 3};
    d.streams[0].channelCount = 4;
    return d;
}

// Gives a device whose first `channels` speaker positions all exist and map straight to outputs.
// With six the bitmap is 0x3F and the centre, position 2, is output 2.
AudioDeviceDescription wide(AudioDeviceDescription d, std::uint32_t channels)
{
    d.channelCount = channels;
    d.channelBitmap = (1ull << channels) - 1;
    d.channelMap.clear();
    for (std::uint32_t c = 0; c < channels; ++c)
        d.channelMap.push_back(std::int32_t(c));
    d.streams[0].channelCount = channels;
    return d;
}

}  // namespace

TEST(DsdRoutes, MonoSourcesAndWideDevicesFollowTheRouteRules)
{
    PreferencesScope prefs;
    TempDir dir;
    const std::size_t bytes = 4096;
    const Bytes mono = randomDsd(bytes, 1, 41);
    const Bytes stereo = randomDsd(bytes, 2, 42);
    ASSERT_TRUE(makeDsdFiles(dir.file("mono"), mono, 2822400, 1));
    ASSERT_TRUE(makeDsdFiles(dir.file("stereo"), stereo, 2822400, 2));
    // The device's basic format is 16-bit, and one 8-bit format at 352800 Hz is added. Eight DSD
    // bits per sample at that rate are just DSD64.
    AudioDeviceDescription designs = pcmDevice({44100, 352800}, 16, 16);
    designs.manufacturer = "Playback Designs";
    designs.streams[0].virtualFormats.push_back(StreamFormat::makePcm(352800, 2, 8, 8, false, StreamFormat::nonMixable));

    struct Case {
        const char* name;
        std::string file;
        AudioDeviceDescription device;
        // Passed to the factory as the channel count and used as the number of planes, so it has
        // to match the device.
        std::uint32_t outputs;
        std::uint32_t route;
        // The value of output o at sample s, from the raw bytes of channel c at byte k.
        std::function<double(const Bytes& raw, std::uint32_t o, std::size_t s)> value;
    };
    auto b = [](const Bytes& raw, unsigned channels, unsigned c, std::size_t k) -> std::uint32_t {
        // Returned as 32 bits wide, so that word can shift it without a cast at each use.
        return raw[k * channels + c];
    };
    const std::vector<Case> cases = {
        {"mono DoP on two outputs", "mono.dsf", withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::doP_1_0), 2, 5,
         [&](const Bytes& raw, std::uint32_t, std::size_t s) {
             // Written in pairs of samples to go with the marker, this is byte 2 * s: sample 3 is
             // in the second pair and takes bytes 6 and 7. The output number has no name here
             // because both outputs carry the one channel.
             const std::size_t k = s / 2 * 4 + (s % 2) * 2;
             return word(s % 2 ? 0xFA : 0x05, b(raw, 1, 0, k), b(raw, 1, 0, k + 1));
         }},
        {"mono DoP on four outputs", "mono.dsf",
         quad(withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::doP_1_0)), 4, 5,
         [&](const Bytes& raw, std::uint32_t o, std::size_t s) {
             // The mono channel goes to the front pair. The back pair isn't silent in the PCM
             // sense: it gets the idle byte 0x96 under the same markers, as the device must see
             // valid DoP on every output.
             const std::size_t k = s / 2 * 4 + (s % 2) * 2;
             if (o >= 2)
                 return word(s % 2 ? 0xFA : 0x05, 0x96, 0x96);
             return word(s % 2 ? 0xFA : 0x05, b(raw, 1, 0, k), b(raw, 1, 0, k + 1));
         }},
        {"mono DoP on the centre of a surround device", "mono.dsf",
         wide(withCapability(pcmDevice({44100, 176400}), NativeDsdCapability::doP_1_0), 6), 6, 5,
         [&](const Bytes& raw, std::uint32_t o, std::size_t s) {
             // With a centre speaker the mono channel goes there and the other five outputs idle.
             const std::size_t k = s / 2 * 4 + (s % 2) * 2;
             if (o != 2)
                 return word(s % 2 ? 0xFA : 0x05, 0x96, 0x96);
             return word(s % 2 ? 0xFA : 0x05, b(raw, 1, 0, k), b(raw, 1, 0, k + 1));
         }},
        {"two outputs per channel at half the carrier rate", "stereo.dsf",
         wide(withCapability(pcmDevice({44100, 88200}), NativeDsdCapability::doP_1_1), 4), 4, 6,
         [&](const Bytes& raw, std::uint32_t o, std::size_t s) {
             // Outputs 0 and 1 share the left channel, 2 and 3 the right. Each sample time carries
             // four bytes per channel, the first two on the even output and the next two on the
             // odd one: output 1 at sample 1 takes bytes 6 and 7. This halves the rate to 88200,
             // and the markers are 0x06 and 0xF9 here.
             const unsigned c = o / 2;
             const std::size_t k = s / 2 * 8 + (s % 2) * 4 + (o % 2) * 2;
             return word(s % 2 ? 0xF9 : 0x06, b(raw, 2, c, k), b(raw, 2, c, k + 1));
         }},
        {"DSD64 as 8-bit samples", "stereo.dsf", designs, 2, 2,
         [&](const Bytes& raw, std::uint32_t o, std::size_t s) {
             // The byte is reversed and read as a signed 8-bit sample: 0x96 becomes 0x69, which is
             // 105 / 128.
             return double(std::int8_t(rev(std::uint8_t(b(raw, 2, o, s))))) / 128.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loader = AudioFileLoader::create(fileUrl(dir.file(c.file)), int(c.outputs), c.device, "", "");
        ASSERT_TRUE(loader);
        ASSERT_TRUE(loader->prepareConversion());
        ASSERT_EQ(loader->dsdOutputKind, c.route);
        const Bytes& raw = c.file == "mono.dsf" ? mono : stereo;
        std::vector<std::vector<double>> planes(c.outputs, std::vector<double>(2048));
        std::vector<double*> buffers;
        for (auto& p : planes)
            buffers.push_back(p.data());
        std::int32_t status = 0;
        // Two reads: each starts a DoP pair afresh, so the markers alternate across reads.
        for (std::size_t from : {std::size_t(0), std::size_t(512)}) {
            std::vector<double*> at;
            for (double* p : buffers)
                at.push_back(p + from);
            ASSERT_EQ(loader->readPlanar(at.data(), 512, status), 512);
        }
        int wrong = 0;
        for (std::uint32_t o = 0; o < c.outputs; ++o)
            for (std::size_t s = 0; s < 1024; ++s)
                wrong += planes[o][s] != c.value(raw, o, s);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(SacdTextTables, GenresAndCharacterSetsByCode)
{
    struct Case {
        std::uint32_t code;
        std::string_view genre;
        std::string_view characterSet;
    };
    // The two tables are independent and only share the code column here. Genres are named for
    // codes up to 29 and empty beyond, whereas a character set code that is out of range falls
    // back to the entry for 0.
    const std::vector<Case> cases = {
        {0, "", "iso646-us"},            // not given
        {1, "", "us-ascii"},             // not given either: "N/A" is never handed out
        {2, "Adult Contemporary", "iso-8859-1"},
        {3, "Alternative Rock", "shift_jis"},
        {4, "Children's Music", "ks_c_5601-1987"},
        {6, "Contemporary Christian", "big5"},
        {7, "Country", "iso-8859-1"},
        {8, "Dance", "iso646-us"},       // character sets stop at 7: later codes read as 0
        {9, "Easy Listening", "iso646-us"},
        {24, "Rhythm & Blues", "iso646-us"},
        {29, "Blues", "iso646-us"},
        {30, "", "iso646-us"},
        {255, "", "iso646-us"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sacdGenreName(c.code), c.genre) << c.code;
        EXPECT_EQ(sacdCharacterSetName(c.code), c.characterSet) << c.code;
    }
}

}  // namespace TestFile_audio_DsdTest
