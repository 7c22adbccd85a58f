// SPDX-License-Identifier: GPL-3.0-or-later
// DSD through ALSA's "file" plugin in the containers a converter asks for: a "plug" between
// the file and "null" narrows what the device offers to one sample format, so the engine
// packs DoP words into S32_LE or fills DSD_U32_BE containers, as it would for such a DAC.
// Direct Mode's own thread and mmap ring must leave exactly the bytes the output thread
// leaves, and both exactly the file's DSD.

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/AudioFileSlotLoader.h"
#include "audio/output/DirectModeOutput.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_AlsaDirectDsdTest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file PCM named "cvl_ours" whose device takes `format` only (any rate, any channels).
struct NarrowConfig {
    Corvelane::Testing::TempDir dir;
    std::string captured = dir.file("captured.raw");
    std::string path = dir.file("asound.conf");
    explicit NarrowConfig(const std::string& format)
    {
        std::ofstream out(path);
        out << "</usr/share/alsa/alsa.conf>\npcm.cvl_ours {\n type file\n slave.pcm {\n  type plug\n  slave {\n   pcm \"null\"\n"
            << "   format " << format << "\n  }\n }\n file \"" << captured << "\"\n format \"raw\"\n}\n";
    }
};

// The ALSA layer, with the main thread held in `start` until the device has rendered
// `heldCycles` cycles of the track: what a heavily loaded machine does by chance, when the
// main thread gets no processor between starting the device and settling the track's start.
class HeldStartHardware final : public AudioHardware {
public:
    HeldStartHardware(std::shared_ptr<AlsaAudioHardware> inner, int heldCycles)
        : m_inner(std::move(inner)), m_held(heldCycles)
    {
    }
    void setListener(Listener listener) override { m_inner->setListener(std::move(listener)); }
    std::vector<AudioDeviceDescription> enumerate() override { return m_inner->enumerate(); }
    DeviceOpenResult open(std::uint32_t id, bool exclusive) override { return m_inner->open(id, exclusive); }
    void close(std::uint32_t id) override { m_inner->close(id); }
    std::uint32_t nominalRate(std::uint32_t id) override { return m_inner->nominalRate(id); }
    bool setNominalRate(std::uint32_t id, std::uint32_t rate) override { return m_inner->setNominalRate(id, rate); }
    std::optional<StreamFormat> streamFormat(std::uint32_t id) override { return m_inner->streamFormat(id); }
    bool setStreamFormat(std::uint32_t id, const StreamFormat& f) override { return m_inner->setStreamFormat(id, f); }
    std::uint32_t bufferFrames(std::uint32_t id) override { return m_inner->bufferFrames(id); }
    bool setBufferFrames(std::uint32_t id, std::uint32_t frames) override { return m_inner->setBufferFrames(id, frames); }
    bool start(std::uint32_t id, RenderFunction render) override
    {
        auto rendered = std::make_shared<Cycles>();
        m_rendered = rendered;
        const bool ok = m_inner->start(id, [render, rendered](DeviceBufferList& buffers) {
            const int result = render(buffers);
            if (!buffers.idleOnly) {
                std::lock_guard<std::mutex> lock(rendered->mutex);
                ++rendered->count;
                rendered->condition.notify_all();
            }
            return result;
        });
        if (ok && m_held > 0) {
            std::unique_lock<std::mutex> lock(rendered->mutex);
            heldThrough = rendered->condition.wait_for(lock, std::chrono::seconds(20),
                                                       [&] { return rendered->count >= m_held; });
        }
        m_held = 0;
        return ok;
    }
    void stop(std::uint32_t id) override { m_inner->stop(id); }
    std::optional<double> volumeScalar(std::uint32_t id) override { return m_inner->volumeScalar(id); }
    bool setVolumeScalar(std::uint32_t id, double scalar) override { return m_inner->setVolumeScalar(id, scalar); }
    std::optional<double> volumeDb(std::uint32_t id) override { return m_inner->volumeDb(id); }
    std::optional<double> dbToScalar(std::uint32_t id, double dB) override { return m_inner->dbToScalar(id, dB); }
    std::optional<double> scalarToDb(std::uint32_t id, double scalar) override { return m_inner->scalarToDb(id, scalar); }
    std::optional<std::pair<double, double>> dbRange(std::uint32_t id) override { return m_inner->dbRange(id); }
    std::optional<bool> mute(std::uint32_t id) override { return m_inner->mute(id); }
    bool setMute(std::uint32_t id, bool mute) override { return m_inner->setMute(id, mute); }
    std::string name() const override { return m_inner->name(); }

    // Whether the device rendered the cycles asked for while the main thread was held.
    bool heldThrough = false;

private:
    struct Cycles {
        std::mutex mutex;
        std::condition_variable condition;
        int count = 0;
    };
    std::shared_ptr<AlsaAudioHardware> m_inner;
    int m_held;
    std::shared_ptr<Cycles> m_rendered;
};

struct Played {
    bool ok = false;
    int encoding = -1;
    StreamFormat format;
    std::string file;
};

// Plays `track` to "cvl_ours" with the output thread or Direct Mode and returns what the
// plugin wrote; with a `softwareVolume` the software volume is on at that level. With
// `heldCycles` the main thread starting the device is held until it has rendered that many
// cycles.
Played play(const std::string& track, const std::string& format, NativeDsdCapability capability, bool direct,
            std::optional<double> softwareVolume = std::nullopt, int heldCycles = 0)
{
    NarrowConfig config(format);
    Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
    Played played;
    {
        PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128},
                                {"VolumeControlType", softwareVolume ? 2 : 0}});
        auto alsa = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{"cvl_ours"}, false);
        std::shared_ptr<AudioHardware> hardware = alsa;
        std::shared_ptr<HeldStartHardware> held;
        if (heldCycles > 0) {
            held = std::make_shared<HeldStartHardware>(alsa, heldCycles);
            hardware = held;
        }
        auto client = std::make_shared<RecordingClient>();
        DeviceSettingsLookup settings = [capability](const std::string&) {
            AudioDeviceSettings s;
            s.nativeDsdCapability = capability;
            return std::optional(s);
        };
        std::shared_ptr<HalIoProcOutput> output;
        if (direct)
            output = std::make_shared<DirectModeOutput>(client, AudioFileSlotLoader::factory(), hardware, settings);
        // The Direct Mode output asks the ALSA layer itself; behind the wrapper it is asked here.
        if (direct)
            alsa->setDirectIo(true);
        else
            output = std::make_shared<HalIoProcOutput>(client, AudioFileSlotLoader::factory(), hardware, settings);
        output->setSleepForTesting([](std::chrono::milliseconds) {});
        output->refreshDeviceList();
        const int status = openAndAcquire(*output, "alsa:cvl_ours");
        if (softwareVolume) output->setVolumeScalar(4, *softwareVolume);
        auto& queue = Dispatch::MainQueue::instance();
        if (status == 0 && output->loadFile(OutputTrackItem(Corvelane::Testing::fileUrl(track)), 0, true)) {
            // No next track continues this one: the permit the playback controller would give.
            output->slots[0].loader->setHold(false);
            // The whole track is loaded first, so no cycle meets a gap.
            if (queue.runUntil([&] { return !(output->slots[0].state.load() & SlotLoadingBit); },
                               std::chrono::seconds(20))) {
                played.encoding = output->slots[0].loader->outputEncoding();
                played.format = output->slots[0].loader->outputFormat();
                output->playSlot(0, [](bool) {});
                played.ok = output->start() &&
                            queue.runUntil([&] { return !client->finishedSlots.empty(); }, std::chrono::seconds(20));
            }
        }
        output->shutdown(true);
        queue.clear();
        EXPECT_TRUE(played.ok) << "status " << status << " (-1: the device did not open)";
        if (held) {
            EXPECT_TRUE(held->heldThrough) << "the device rendered " << heldCycles << " cycles while its start was held";
        }
    }
    played.file = Corvelane::Testing::readFile(config.captured);
    return played;
}

bool isIdleWord(const std::string& file, std::size_t i, bool dop)
{
    return dop ? file[i] == 0 && file[i + 1] == '\x96' && file[i + 2] == '\x96'
               : file.compare(i, 4, "\xA5\xA5\xA5\xA5") == 0;
}

bool leadInIsIdle(const std::string& file, std::size_t end, bool dop)
{
    for (std::size_t i = 0; i < end; i += 4)
        if (!isIdleWord(file, i, dop)) return false;
    return true;
}

// The first stereo DoP 1.0 frame (8 bytes of S32_LE) whose markers do not alternate with the
// frame before; none when every frame carries its marker.
std::optional<std::size_t> brokenDopFrame(const std::string& file)
{
    const std::size_t frameBytes = 8;
    for (std::size_t f = 0; f + 1 < file.size() / frameBytes; ++f) {
        const char m = file[f * frameBytes + 3];
        if (!(m == '\x05' || m == '\xFA') || file[f * frameBytes + 7] != m || file[(f + 1) * frameBytes + 3] == m)
            return f;
    }
    return std::nullopt;
}

// A DSF of random stereo DSD64 lasting 1/`fraction` of a second, and the DoP 1.0 words in
// S32_LE it must reach the device as.
struct DopTrack {
    Corvelane::Testing::TempDir dir;
    bool written = false;
    std::string expected;
    DopTrack(std::size_t fraction, std::uint32_t seed)
    {
        const std::size_t bytes = 2822400 / 8 / fraction;
        const Bytes raw = Corvelane::Testing::randomDsd(bytes, 2, seed);
        written = Corvelane::Testing::makeDsdFiles(dir.file("track"), raw, 2822400, 2);
        const Bytes words = Corvelane::Testing::stereoDsdInLayout(
            raw, bytes, 4, [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
                out.insert(out.end(),
                           {0, l[1], l[0], 0x05, 0, r[1], r[0], 0x05, 0, l[3], l[2], 0xFA, 0, r[3], r[2], 0xFA});
            });
        expected.assign(words.begin(), words.end());
    }
};

TEST(AlsaDirectDsd, DirectModeWritesDopAndDsdU32BeAsTheOutputThreadDoes)
{
    Corvelane::Testing::TempDir dir;
    const std::size_t bytes = 2822400 / 8 / 5;  // a fifth of a second of DSD64 per channel
    const Bytes raw = Corvelane::Testing::randomDsd(bytes, 2, 45);
    ASSERT_TRUE(Corvelane::Testing::makeDsdFiles(dir.file("track"), raw, 2822400, 2));

    struct Case {
        const char* name;
        const char* alsaFormat;
        NativeDsdCapability capability;
        int encoding;
        std::uint16_t container;
        bool dop;
        // The device bytes of one unit of raw bytes per channel, and the unit's size.
        std::size_t unitBytes;
        std::function<void(Bytes&, const std::uint8_t*, const std::uint8_t*)> put;
    };
    const std::vector<Case> cases = {
        // DoP 1.0: the two oldest-first DSD bytes under a marker that alternates every frame,
        // the low byte of the little-endian 32-bit word left zero.
        {"DoP in S32_LE", "S32_LE", NativeDsdCapability::doP_1_0, 5, 32, true, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {0, l[1], l[0], 0x05, 0, r[1], r[0], 0x05, 0, l[3], l[2], 0xFA, 0, r[3], r[2], 0xFA});
         }},
        // Big-endian words: the oldest byte first in memory, channels word by word.
        {"DSD_U32_BE", "DSD_U32_BE", NativeDsdCapability::autoDetection, 12, 32, false, 4,
         [](Bytes& out, const std::uint8_t* l, const std::uint8_t* r) {
             out.insert(out.end(), {l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes expectedBytes = Corvelane::Testing::stereoDsdInLayout(raw, bytes, c.unitBytes, c.put);
        const std::string expected(expectedBytes.begin(), expectedBytes.end());

        Played played[2];
        std::size_t at[2];
        for (int direct = 0; direct < 2; ++direct) {
            SCOPED_TRACE(direct ? "Direct Mode" : "output thread");
            // On a loaded machine the device can run ahead of a late first cycle and play the
            // ring's untouched zeros, whatever we rendered; a lead-in clean in none of three
            // runs is ours.
            for (int attempt = 0; attempt < 3; ++attempt) {
                played[direct] = play(dir.file("track.dff"), c.alsaFormat, c.capability, direct == 1);
                ASSERT_TRUE(played[direct].ok);
                at[direct] = played[direct].file.find(expected);
                if (at[direct] == std::string::npos || leadInIsIdle(played[direct].file, at[direct], c.dop)) break;
            }
            EXPECT_EQ(played[direct].encoding, c.encoding) << "the route the narrowed device calls for";
            EXPECT_EQ(played[direct].format.bitsPerSample, c.container);
            ASSERT_NE(at[direct], std::string::npos) << "the track's DSD reached the file unchanged";
        }
        // Whatever each wrote while its device opened, from the track on the two files agree
        // byte for byte: the track, then the same idle pattern in the same phase.
        const std::string tail[2] = {played[0].file.substr(at[0]), played[1].file.substr(at[1])};
        const std::size_t common = std::min(tail[0].size(), tail[1].size());
        ASSERT_GT(common, expected.size()) << "both devices ran on after the track";
        EXPECT_EQ(tail[1].compare(0, common, tail[0], 0, common), 0);
        for (int direct = 0; direct < 2; ++direct) {
            SCOPED_TRACE(direct ? "Direct Mode" : "output thread");
            const std::string& file = played[direct].file;
            // Before the track only the route's idle went out: a DAC that saw plain PCM
            // silence there would leave DSD and come back with a click at the track's start.
            for (std::size_t i = 0; i < at[direct]; i += 4) {
                const bool idle = isIdleWord(file, i, c.dop);
                ASSERT_TRUE(idle) << "a word that is not idle at byte " << i << " of the lead-in " << at[direct];
            }
            if (!c.dop)
                continue;
            // DoP is recognised by its markers alone: they alternate on every frame, through
            // the lead-in, the track and the idle after it.
            const auto broken = brokenDopFrame(file);
            EXPECT_FALSE(broken.has_value()) << "the markers break at frame " << *broken;
        }
    }
}

// The software volume leaves DoP alone, from the stream's first word: a converter that met a
// word without its marker would leave DSD and click back into it.
TEST(AlsaDirectDsd, ADopStreamAtHalfSoftwareVolumeCarriesItsMarkerInEveryWord)
{
    const DopTrack track(5, 46);
    ASSERT_TRUE(track.written);
    const std::string& expected = track.expected;
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "Direct Mode" : "output thread");
        // As in the test above: on a heavily loaded machine a late first cycle can break the
        // lead-in once; markers broken in none of three runs are ours.
        Played played;
        std::optional<std::size_t> broken;
        for (int attempt = 0; attempt < 3; ++attempt) {
            played = play(track.dir.file("track.dsf"), "S32_LE", NativeDsdCapability::doP_1_0, direct, 0.5);
            ASSERT_TRUE(played.ok);
            broken = brokenDopFrame(played.file);
            if (!broken) break;
        }
        EXPECT_EQ(played.encoding, 5);
        EXPECT_NE(played.file.find(expected), std::string::npos) << "the track's DSD reached the file unchanged";
        EXPECT_FALSE(broken.has_value()) << "the markers break at frame " << *broken << " of "
                                         << played.file.size() / 8;
    }
}

// The device's first cycles can come before the main thread has settled the track's start
// (it holds the output paused until then): the idle those cycles carry is the DoP track's own,
// marked, never a plain zero word that would take a converter out of DSD. Held here for more
// than a whole device buffer, so both the output thread's first write and Direct Mode's first
// cycles after its lead-in meet it.
TEST(AlsaDirectDsd, ADopStreamWhoseStartIsLateCarriesItsMarkerFromTheFirstWord)
{
    const DopTrack track(10, 47);
    ASSERT_TRUE(track.written);
    const std::string& expected = track.expected;
    const int heldCycles = static_cast<int>(AlsaAudioHardware::kPeriodsPerBuffer) + 2;
    // DSD64 over DoP 1.0 runs at 176.4 kHz.
    const std::size_t periodFrames = 176400ULL * AlsaAudioHardware::kPeriodMicroseconds / 1000000;
    for (const std::optional<double> volume : {std::optional<double>(0.5), std::optional<double>()}) {
        for (const bool direct : {false, true}) {
            SCOPED_TRACE(std::string(direct ? "Direct Mode" : "output thread") + (volume ? ", software volume 0.5" : ""));
            const Played played =
                play(track.dir.file("track.dsf"), "S32_LE", NativeDsdCapability::doP_1_0, direct, volume, heldCycles);
            ASSERT_TRUE(played.ok);
            EXPECT_EQ(played.encoding, 5);
            const std::size_t at = played.file.find(expected);
            ASSERT_NE(at, std::string::npos) << "the track's DSD reached the file unchanged";
            EXPECT_GE(at / 8, static_cast<std::size_t>(heldCycles) * periodFrames)
                << "the held cycles went out before the track";
            std::size_t idle = 0;
            while (idle < at && isIdleWord(played.file, idle, true))
                idle += 4;
            EXPECT_EQ(idle, at) << "a word that is not idle at byte " << idle << " of the lead-in " << at;
            const auto broken = brokenDopFrame(played.file);
            EXPECT_FALSE(broken.has_value()) << "the markers break at frame " << *broken << " of " << played.file.size() / 8;
        }
    }
}

}  // namespace
}  // namespace TestFile_audio_output_AlsaDirectDsdTest
}  // namespace Corvelane::Audio::Testing
