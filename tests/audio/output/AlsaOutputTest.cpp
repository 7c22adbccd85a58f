// SPDX-License-Identifier: GPL-3.0-or-later
// The engine through ALSA's own plugins: a "file" PCM over "null" receives exactly the bytes
// that aplay writes for the same samples, taken exclusively by name or shared as the
// system's "default".

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/DirectModeOutput.h"
#include "platform/alsa/AlsaPcm.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_AlsaOutputTest {
namespace {

// Puts out the low `bytes` bytes of the value, least significant first, whatever the byte order of
// the machine: 44100 is 0xAC44, so four bytes give 44 AC 00 00. The width must not go above 4,
// since a shift of 32 bits or more on a 32-bit value is undefined.
void writeLe(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Wraps raw samples in a minimal PCM WAV file, so that aplay can be given the very bytes the
// loader made. The data must already be interleaved stereo, little-endian and packed to `bits`
// bits a sample. The header is built from the arguments alone and nothing compares it with the
// data, so callers first assert that the loader's format has that width.
void writeWav(const std::string& path, const std::vector<std::uint8_t>& data, std::uint32_t rate, std::uint16_t bits)
{
    // The stream closes when the function returns, so the file is complete before a command is
    // started on it.
    std::ofstream out(path, std::ios::binary);
    const std::uint16_t channels = 2;
    // Bytes in one frame of both channels: 2 * 24 / 8 = 6 for 24 bits. The byte rate below follows
    // from it, 96000 * 6 = 576000 a second.
    const std::uint32_t blockAlign = channels * bits / 8;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk with
    // its header and 8 for the data chunk's header make 36, and the samples are added to that.
    writeLe(out, 36 + static_cast<std::uint32_t>(data.size()), 4);
    out.write("WAVEfmt ", 8);
    // The format chunk's length in bytes, followed by format tag 1, which means integer PCM.
    writeLe(out, 16, 4);
    writeLe(out, 1, 2);
    writeLe(out, channels, 2);
    writeLe(out, rate, 4);
    writeLe(out, rate * blockAlign, 4);
    writeLe(out, blockAlign, 2);
    writeLe(out, bits, 2);
    out.write("data", 4);
    writeLe(out, static_cast<std::uint32_t>(data.size()), 4);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A private ALSA configuration with two PCMs that differ only in name and output file, one for the
// engine and one for aplay. It takes effect once ALSA_CONFIG_PATH names `path`, which the tests do
// right after building it.
struct AlsaConfig {
    // Declared first because the paths below are made from it, and members are initialised in the
    // order of declaration.
    Corvelane::Testing::TempDir dir;
    std::string ours = dir.file("ours.raw");
    std::string peer = dir.file("peer.raw");
    std::string path = dir.file("asound.conf");
    // With `ourDefault` our file PCM is also the system's "default".
    explicit AlsaConfig(bool ourDefault = false)
    {
        // The variable puts this file in place of ALSA's usual configuration, so its first line
        // includes the stock one again; the PCMs that follow are added to that. The stream closes
        // at the end of the constructor, before ALSA reads the file.
        std::ofstream out(path);
        out << "</usr/share/alsa/alsa.conf>\n";
        for (const auto& [name, file] : {std::pair{"cvl_ours", ours}, std::pair{"cvl_peer", peer}})
            out << "pcm." << name << " {\n type file\n slave.pcm \"null\"\n file \"" << file
                << "\"\n format \"raw\"\n}\n";
        // The exclamation mark makes ALSA replace the stock "default" instead of merging into it.
        // This PCM writes to the same file as "cvl_ours", so a test reads `ours` whichever of the
        // two it played to.
        if (ourDefault)
            out << "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << ours << "\"\n format \"raw\"\n}\n";
    }
};

// Plays one generated track through the engine to the "cvl_ours" plugin and waits for its
// end; the loader it made, or null after a failure.
struct Route {
    // The engine's name for a device is "alsa:" and then the PCM's name, so this has to agree with
    // `extraPcms` when the PCM is one the engine is to hold. The first three fields must keep
    // their order, as one test fills them by position.
    std::string uid = "alsa:cvl_ours";
    std::vector<std::string> extraPcms = {"cvl_ours"};
    // Goes into the "HogMode" preference as it is: 1 holds the device exclusively, 0 plays on the
    // shared route.
    int hogMode = 1;
    // Plays through Direct Mode's own thread and mmap ring instead of the output thread.
    bool direct = false;
    // The software volume stage at this level; negative: the stage off.
    double softwareVolume = -1;
    // Set in decibels instead, when given (with the stage on).
    std::optional<double> softwareVolumeDb = std::nullopt;
    // The user's maximum volume in percent ("CVLVolumeMaxLevel"); 0 leaves it unset.
    double maxLevel = 0;
};

// Builds a complete engine for one track, plays it to the end on the main queue and shuts the
// engine down before returning, so callers can read the captured file at once. ALSA_CONFIG_PATH
// must be set before the call. After a failure the result is null and an expectation has already
// failed, so callers assert on the pointer before they use it.
std::shared_ptr<GeneratedLoader> playToPlugin(std::uint32_t track, std::int64_t frames, std::uint32_t rate,
                                              std::uint16_t bits, const Route& route = {})
{
    // The volume stage is on for a slider of 0 or more, so 0.0 means silence and not "off", and
    // also when a level in decibels is given. The scope is a local of this function, so the
    // preferences hold until the engine has been shut down.
    PreferencesScope prefs({{"HogMode", static_cast<double>(route.hogMode)},
                            {"IntegerMode", 1},
                            {"MaxAudioBufferSize", 128},
                            {"VolumeControlType", route.softwareVolume >= 0 || route.softwareVolumeDb ? 2.0 : 0.0},
                            {"CVLVolumeMaxLevel", route.maxLevel}});
    auto hardware = std::make_shared<AlsaAudioHardware>(route.extraPcms, false);
    auto client = std::make_shared<RecordingClient>();
    std::shared_ptr<GeneratedLoader> loader;
    // Hands the engine a generated track and keeps a pointer to it, so that the caller can later
    // ask the same loader for its format and its bytes. The format is settled with the device
    // description given here, so it may differ from the track's own depth. The lambda refers to
    // locals, so the engine must not outlive this call.
    SlotLoaderFactory factory = [&](const OutputTrackItem&, std::uint32_t channels, const AudioDeviceDescription& device) {
        loader = std::make_shared<GeneratedLoader>(track, frames, rate, bits, false, device, channels);
        return loader;
    };
    DeviceSettingsLookup noSettings = [](const std::string&) { return std::nullopt; };
    // Both engines are driven through the base type, so the steps below are the same for the
    // output thread and for Direct Mode.
    std::shared_ptr<HalIoProcOutput> output;
    if (route.direct)
        output = std::make_shared<DirectModeOutput>(client, factory, hardware, noSettings);
    else
        output = std::make_shared<HalIoProcOutput>(client, factory, hardware, noSettings);
    // The engine's pauses become no-ops, so the run does not spend real time on them.
    output->setSleepForTesting([](std::chrono::milliseconds) {});
    output->refreshDeviceList();
    const int status = openAndAcquire(*output, route.uid);
    // Decibels win when both are given: a case with slider 0 and 6 dB is set to 6 dB and is not
    // silent. The level is set before the track is loaded, so it holds from the first sample.
    if (route.softwareVolumeDb)
        output->setVolumeDb(4, *route.softwareVolumeDb);
    else if (route.softwareVolume >= 0)
        output->setVolumeScalar(4, route.softwareVolume);
    // The chain stops at the first step that fails, so nothing is loaded on a device that did not
    // open. The comma runs playSlot for its effect and leaves start() as the value tested. The
    // wait runs the main queue, where the client hears that the slot has finished, for at most 20
    // seconds.
    const bool played = status == 0 && output->loadFile(OutputTrackItem("gen"), 0, true) &&
                        (output->playSlot(0, [](bool) {}), output->start()) &&
                        Dispatch::MainQueue::instance().runUntil([&] { return !client->finishedSlots.empty(); },
                                                                 std::chrono::seconds(20));
    // Done after a failure too. The captured file may only be judged once the engine has let go of
    // the PCM.
    output->shutdown(true);
    // The queue is shared by the tests in this process, so work left over from this engine must
    // not run in the next one.
    Dispatch::MainQueue::instance().clear();
    // An expectation and not an assertion, because GoogleTest's fatal assertions can only be used
    // in functions that return void.
    EXPECT_TRUE(played) << "status " << status << " (-1: the device did not open)";
    return played ? loader : nullptr;
}

// Whether this process has `path` open: the "file" plugin opens its file when its PCM is set
// up and closes it only with the PCM, so this is the device held.
bool processHolds(const std::string& path)
{
    // The links under /proc/self/fd hold resolved paths, so the wanted path is resolved as well; a
    // temporary directory reached through a symbolic link would otherwise not match. The weak form
    // also accepts a file that does not exist yet.
    std::error_code error;
    const auto wanted = std::filesystem::weakly_canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // A descriptor may be gone by the time its link is read. It then yields an empty path,
        // which does not match, and the search goes on.
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted)
            return true;
    }
    return false;
}

// The controller hears that the device runs until the PCM is closed. After a stop in integer
// mode the PCM stays open while its own format settles back, and is closed by the release
// that follows: that is when the notice comes, with the plugin's file closed.
TEST(AlsaOutput, TheRunningNoticeEndsWithThePcmClosed)
{
    struct Case {
        const char* name;
        int hogMode;
        bool integer;
    };
    const std::vector<Case> cases = {{"shared", 0, false}, {"integer mode", 1, true}};
    auto& queue = Dispatch::MainQueue::instance();
    // The queue's time stands still until the test moves `now`. The settling delay after a stop
    // therefore cannot run out by itself, however long the playing before it took.
    Dispatch::TimePoint now = Dispatch::Clock::now();
    queue.setClockForTesting([&] { return now; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlsaConfig config;
        Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
        PreferencesScope prefs({{"HogMode", static_cast<double>(c.hogMode)}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});
        auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{"cvl_ours"}, false);
        auto client = std::make_shared<RecordingClient>();
        std::vector<bool> heldAtNotice;
        // The client records the value of the notice itself in `running`; this records beside it
        // whether the plugin's file was open at that moment. The two lists are compared at the
        // end, entry by entry.
        client->onRunning = [&](bool) { heldAtNotice.push_back(processHolds(config.ours)); };
        // Twenty seconds of sound, 882,000 frames, far more than is needed for the first bytes to
        // reach the file, after which the test stops the engine.
        SlotLoaderFactory factory = [](const OutputTrackItem&, std::uint32_t channels, const AudioDeviceDescription& device) {
            return std::make_shared<GeneratedLoader>(3, 44100 * 20, 44100, 16, false, device, channels);
        };
        auto output = std::make_shared<HalIoProcOutput>(client, factory, hardware,
                                                        [](const std::string&) { return std::nullopt; });
        output->setSleepForTesting([](std::chrono::milliseconds) {});
        output->refreshDeviceList();
        ASSERT_EQ(openAndAcquire(*output, "alsa:cvl_ours"), 0);
        ASSERT_TRUE(output->loadFile(OutputTrackItem("gen"), 0, true));
        output->playSlot(0, [](bool) {});
        ASSERT_TRUE(output->start());
        // Integer mode is asked for in both cases, but the engine takes it only where it holds the
        // device, so the shared case must report false.
        EXPECT_EQ(output->integerMode, c.integer);
        // A file with something in it shows that samples arrived, where an open PCM alone would
        // not. A file that does not exist yet counts as not playing and does not throw.
        const auto played = [&] {
            std::error_code missing;
            const auto size = std::filesystem::file_size(config.ours, missing);
            return !missing && size > 0;
        };
        ASSERT_TRUE(queue.runUntil(played, std::chrono::seconds(20))) << "the device plays";
        ASSERT_TRUE(output->stop());
        // Delivers what is already due without moving the clock: the shared case has closed its
        // PCM by now and said so, while integer mode still waits for its format to settle.
        queue.runPending();
        EXPECT_EQ(processHolds(config.ours), c.integer) << "held after the stop only while the format settles";
        const std::vector<bool> toldAtTheStop = c.integer ? std::vector<bool>{true} : std::vector<bool>{true, false};
        EXPECT_EQ(client->running, toldAtTheStop);
        // Three seconds on, the settling delay has passed and the release runs, so from here both
        // cases must look the same.
        now += std::chrono::seconds(3);
        queue.runPending();
        EXPECT_FALSE(processHolds(config.ours)) << "given back";
        EXPECT_EQ(client->running, (std::vector<bool>{true, false}));
        EXPECT_EQ(heldAtNotice, (std::vector<bool>{true, false})) << "each notice with the file as it tells";
        output->shutdown(true);
        queue.clear();
    }
    queue.setClockForTesting(nullptr);
}

// Compares in two steps: what aplay wrote is the loader's samples, and what the engine wrote is
// what aplay wrote. A difference in the first step points at the WAV file or the configuration,
// one in the second at the engine.
TEST(AlsaOutput, FilePluginReceivesTheBytesAplayWrites)
{
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint16_t bits;
    };
    const std::vector<Case> cases = {{"16-bit 44.1 kHz", 44100, 16}, {"24-bit 96 kHz", 96000, 24}, {"32-bit 192 kHz", 192000, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlsaConfig config;
        Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
        // A fifth of a second, for example 44100 / 5 = 8820 frames.
        const std::int64_t frames = c.rate / 5;
        const auto loader = playToPlugin(7, frames, c.rate, c.bits);
        ASSERT_TRUE(loader);
        const auto samples = loader->bytes(0, frames);
        // The WAV header below is written with the track's depth, so a loader that delivered
        // another width would make it describe the wrong samples.
        ASSERT_EQ(loader->format().bitsPerSample, c.bits) << "the device ran the track's own format";
        writeWav(config.dir.file("in.wav"), samples, c.rate, c.bits);
        ASSERT_EQ(Corvelane::Testing::runCommand("ALSA_CONFIG_PATH='" + config.path + "' aplay -q -D cvl_peer '" +
                                                 config.dir.file("in.wav") + "'"),
                  0);

        const std::string peer = Corvelane::Testing::readFile(config.peer);
        const std::string ours = Corvelane::Testing::readFile(config.ours);
        // aplay fills up its last period with silence, so its file may be longer than the track;
        // only the track's length is compared.
        ASSERT_GE(peer.size(), samples.size());
        EXPECT_EQ(peer.compare(0, samples.size(), std::string(samples.begin(), samples.end())), 0)
            << "aplay wrote the samples";
        // Ours starts with the device's idle frames while it opens; the track follows whole.
        const auto first = ours.find_first_not_of('\0');
        // The first byte that is not zero is taken as the start of the track, which relies on the
        // generated track's first byte not being zero. No such byte means that the file is empty
        // or silent.
        ASSERT_NE(first, std::string::npos);
        ASSERT_GE(ours.size() - first, samples.size());
        EXPECT_EQ(ours.compare(first, samples.size(), peer, 0, samples.size()), 0) << "the same bytes reached the file";
        EXPECT_EQ(ours.find_first_not_of('\0', first + samples.size()), std::string::npos) << "silence after the end";
    }
}

// The sample at `index` of little-endian signed samples of `bytes` bytes.
std::int64_t sampleAt(const std::string& data, std::size_t index, std::uint32_t bytes)
{
    // The bytes are gathered in an unsigned value, and each char goes through uint8_t first, since
    // a char of 0x80 or more could otherwise be negative and set all the higher bits.
    std::uint64_t v = 0;
    for (std::uint32_t b = 0; b < bytes; ++b)
        v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[index * bytes + b])) << (8 * b);
    // Moves the sample's sign bit up to bit 63, so that the signed shift back down fills in the
    // sign. Bytes 00 80 give 0x8000; shifted up by 48 and down again that is -32768. The width
    // must be 1 to 8 bytes.
    const int shift = 64 - 8 * static_cast<int>(bytes);
    return static_cast<std::int64_t>(v << shift) >> shift;
}

TEST(AlsaOutput, SoftwareVolumeScalesTheDevicesOwnSamplesAndLeavesThemWholeAtFullLevel)
{
    // The volume stage on, with the device in the track's format: at 0 dB the device receives
    // the track's bytes unchanged, at half level each sample is half of the track's within one
    // step, on the shared route and on the exclusive one (integer mode), and the loader is
    // never asked for 64-bit floats.
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint16_t bits;
        int hogMode;
        double level;
    };
    const std::vector<Case> cases = {
        {"16-bit at 0 dB, shared", 44100, 16, 0, 1.0},      {"16-bit at half level, shared", 44100, 16, 0, 0.5},
        {"16-bit at 0 dB, exclusive", 44100, 16, 1, 1.0},   {"24-bit at 0 dB, exclusive", 96000, 24, 1, 1.0},
        {"32-bit at 0 dB, exclusive", 192000, 32, 1, 1.0},  {"24-bit at half level, exclusive", 96000, 24, 1, 0.5},
        {"32-bit at half level, exclusive", 192000, 32, 1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlsaConfig config;
        Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
        Route route;
        route.hogMode = c.hogMode;
        route.softwareVolume = c.level;
        const std::int64_t frames = c.rate / 5;
        const auto loader = playToPlugin(11, frames, c.rate, c.bits, route);
        ASSERT_TRUE(loader);
        const StreamFormat format = loader->format();
        ASSERT_FALSE(format.isFloat()) << "the loader delivers the device's own samples";
        // The container may be wider than the sample it holds, so the depth is checked on the
        // valid bits.
        ASSERT_EQ(format.validBits, c.bits);
        const auto track = loader->bytes(0, frames);
        const std::string ours = Corvelane::Testing::readFile(config.ours);
        // The idle frames while the device opens are whole frames of zeros.
        auto first = ours.find_first_not_of('\0');
        ASSERT_NE(first, std::string::npos);
        // Steps back to the start of the frame, because a frame may begin with zero bytes, all the
        // more after scaling. With 4-byte frames and the first other byte at 4098, the track
        // starts at 4096.
        first -= first % format.blockAlign;
        ASSERT_GE(ours.size() - first, track.size());
        const std::string played = ours.substr(first, track.size());
        if (c.level == 1.0) {
            EXPECT_EQ(played, std::string(track.begin(), track.end())) << "bit for bit";
            continue;
        }
        const std::uint32_t bytes = format.bitsPerSample / 8;
        const std::string source(track.begin(), track.end());
        std::size_t off = 0;
        for (std::size_t i = 0; i < track.size() / bytes; ++i) {
            // Brings the value down to the valid bits, so that the tolerance below is one step of
            // the real depth. With 24 valid bits in a 32-bit container the shift is 8; with equal
            // widths it is 0.
            const std::int64_t expected = sampleAt(source, i, bytes) >> (format.bitsPerSample - format.validBits);
            const std::int64_t got = sampleAt(played, i, bytes) >> (format.bitsPerSample - format.validBits);
            // Integer division rounds towards zero while the engine may round otherwise, hence the
            // one step allowed: for -5 the half is -2, so -3 passes and -4 does not. Every sample
            // that is off is counted, but only the first four are printed.
            if (std::llabs(got - expected / 2) > 1 && ++off < 5)
                ADD_FAILURE() << "sample " << i << ": " << got << " for " << expected;
        }
        EXPECT_EQ(off, 0u);
    }
}

// The user's maximum volume holds at the device: wherever the slider stands (its top, past
// it as a remote may ask, in decibels above 0 dB), no sample the device receives is louder
// than the track's scaled to the limit, and each is the track's at the slider's place within
// the limit. A limit that is no percentage (none, zero, negative, past 100, not a number)
// limits nothing.
TEST(AlsaOutput, TheUsersMaximumVolumeHoldsAtTheDeviceWhereverTheSliderStands)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One setting of limit and level with the level it should give. When `dB` is set, the slider's
    // value is not used.
    struct Case {
        double limit;     // percent
        double slider;    // the relative place, 0 to 1 (and beyond)
        std::optional<double> dB;  // the level set in decibels instead
        double heard;     // the level the device's samples are at
        bool direct = false;  // through Direct Mode's own thread
    };
    // For the slider, `heard` is its place, held to 1 at most, times the limit: 0.6 at 25% gives
    // 0.15, and 2.0 at 50% gives 0.5. For decibels it is 10^(dB/20), cut off at the limit and not
    // scaled by it: -20 dB is 0.1 and stays 0.1 under 25%, while 6 dB is about 2 and becomes 0.5
    // under 50%.
    const std::vector<Case> cases = {
        {50, 1.0, {}, 0.5},   {50, 0.5, {}, 0.25},  {50, 0.25, {}, 0.125}, {50, 2.0, {}, 0.5},
        {50, 1.2, {}, 0.5},   {25, 1.0, {}, 0.25},  {25, 0.6, {}, 0.15},   {10, 1.0, {}, 0.1},
        {1, 1.0, {}, 0.01},   {100, 1.0, {}, 1.0},  {100, 0.5, {}, 0.5},   {80, 0.0, {}, 0.0},
        // Decibels name the level itself, held under the maximum.
        {50, 0, 0.0, 0.5},    {50, 0, 6.0, 0.5},    {50, 0, -6.0206, 0.5}, {50, 0, -12.0412, 0.25},
        {25, 0, 12.0, 0.25},  {25, 0, -20.0, 0.1},
        {0, 0.5, {}, 0.5},    {-5, 0.5, {}, 0.5},   {150, 0.5, {}, 0.5},   {nan, 0.5, {}, 0.5},
        {50, 1.0, {}, 0.5, true}, {50, 2.0, {}, 0.5, true}, {25, 0, 6.0, 0.25, true},
    };
    for (const auto& c : cases) {
        const std::string name = "limit " + std::to_string(c.limit) + "%, " +
                                 (c.dB ? "at " + std::to_string(*c.dB) + " dB" : "slider at " + std::to_string(c.slider)) +
                                 (c.direct ? ", Direct Mode" : "");
        SCOPED_TRACE(name);
        AlsaConfig config;
        Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
        Route route;
        // Direct Mode is run with the device held, the other cases on the shared route.
        route.hogMode = c.direct ? 1 : 0;
        route.direct = c.direct;
        route.softwareVolume = c.slider;
        route.softwareVolumeDb = c.dB;
        route.maxLevel = c.limit;
        const std::int64_t frames = 44100 / 10;
        const auto loader = playToPlugin(11, frames, 44100, 16, route);
        ASSERT_TRUE(loader);
        const StreamFormat format = loader->format();
        const auto track = loader->bytes(0, frames);
        const std::string ours = Corvelane::Testing::readFile(config.ours);
        const std::string source(track.begin(), track.end());
        // The track's first frame that is not silent marks where it begins at the device.
        std::size_t lead = 0;
        // Counts the silent frames at the head of the track itself, in bytes. They look just like
        // the device's idle frames, so the start found in the file has to be moved back by this
        // much.
        while (lead + format.blockAlign <= source.size() &&
               source.compare(lead, format.blockAlign, std::string(format.blockAlign, '\0')) == 0)
            lead += format.blockAlign;
        const std::uint32_t bytes = format.bitsPerSample / 8;
        const std::size_t samples = track.size() / bytes;
        // The test's own reading of the rule: above 0 and up to 100 is a percentage, and anything
        // else leaves the full level of 1.0. The finite check also sorts out the case that is not
        // a number.
        const double limit = std::isfinite(c.limit) && c.limit > 0 && c.limit <= 100 ? c.limit / 100.0 : 1.0;
        std::size_t louder = 0, off = 0;
        // A silent result has no first sound to line up on, so the whole file must be zeros.
        if (c.heard == 0.0) {
            EXPECT_EQ(ours.find_first_not_of('\0'), std::string::npos) << "silence";
            continue;
        }
        auto first = ours.find_first_not_of('\0');
        ASSERT_NE(first, std::string::npos);
        // First down to a whole frame, then back over the track's silent lead. With 4-byte frames,
        // a lead of 8 and the first sound at 4106, this gives 4104 and then 4096.
        first -= first % format.blockAlign;
        // The offsets are unsigned, so taking away a larger lead would wrap round to a huge
        // position.
        ASSERT_GE(first, lead);
        first -= lead;
        ASSERT_GE(ours.size() - first, track.size());
        const std::string played = ours.substr(first, track.size());
        for (std::size_t i = 0; i < samples; ++i) {
            const std::int64_t was = sampleAt(source, i, bytes);
            const std::int64_t got = sampleAt(played, i, bytes);
            // Magnitudes are compared, with one step left for rounding: a sample of -20000 under
            // 50% may reach 10001 either way.
            if (double(std::llabs(got)) > double(std::llabs(was)) * limit + 1.0 && ++louder < 5)
                ADD_FAILURE() << "sample " << i << ": " << got << " for " << was << ", louder than the limit";
            // Checks the level itself, which also catches output that is too quiet. For 1001 at
            // 0.25 the exact value is 250.25, so 249 to 251 pass and 252 does not.
            if (std::fabs(double(got) - double(was) * c.heard) > 1.5 && ++off < 5)
                ADD_FAILURE() << "sample " << i << ": " << got << " for " << was << " at " << c.heard;
        }
        EXPECT_EQ(louder, 0u);
        EXPECT_EQ(off, 0u);
    }
}

TEST(AlsaOutput, FilePluginHeaderDescribesTheSamplesItHolds)
{
    // The device is set up once, in the format it plays: a "file" plugin writing WAV takes
    // its header from that set-up, whatever format and rate the device opened with.
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint16_t bits;
    };
    const std::vector<Case> cases = {{"24-bit 96 kHz", 96000, 24}, {"16-bit 48 kHz", 48000, 16}, {"32-bit 192 kHz", 192000, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Corvelane::Testing::TempDir dir;
        const std::string wav = dir.file("out.wav");
        const std::string config = dir.file("asound.conf");
        // The temporary stream is closed at the end of this statement, so the configuration is
        // complete before the engine opens the PCM.
        std::ofstream(config) << "</usr/share/alsa/alsa.conf>\npcm.cvl_wav {\n type file\n slave.pcm \"null\"\n file \""
                              << wav << "\"\n format \"wav\"\n}\n";
        Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config);
        Route route;
        route.uid = "alsa:cvl_wav";
        route.extraPcms = {"cvl_wav"};
        const std::int64_t frames = c.rate / 5;
        const auto loader = playToPlugin(9, frames, c.rate, c.bits, route);
        ASSERT_TRUE(loader);
        ASSERT_EQ(loader->format().bitsPerSample, c.bits) << "the device ran the track's own format";
        // soxi ends its answer with a newline, which the expected strings below carry too.
        std::string encoding, bits, rate;
        ASSERT_EQ(Corvelane::Testing::runCommand("soxi -e '" + wav + "'", &encoding), 0);
        ASSERT_EQ(Corvelane::Testing::runCommand("soxi -b '" + wav + "'", &bits), 0);
        ASSERT_EQ(Corvelane::Testing::runCommand("soxi -r '" + wav + "'", &rate), 0);
        EXPECT_EQ(encoding, "Signed Integer PCM\n");
        EXPECT_EQ(rate, std::to_string(c.rate) + "\n");
        EXPECT_EQ(bits, std::to_string(c.bits) + "\n");
        // Behind the header the track's bytes, exactly.
        const std::string file = Corvelane::Testing::readFile(wav);
        const auto data = file.find("data");
        ASSERT_NE(data, std::string::npos);
        const auto samples = loader->bytes(0, frames);
        // The search starts 8 bytes on, past the chunk's name and its four-byte size. The track is
        // searched for and not expected right there, as idle frames may come before it.
        EXPECT_NE(file.find(std::string(samples.begin(), samples.end()), data + 8), std::string::npos);
    }
}

TEST(AlsaOutput, NativeDsdReachesThePluginInItsContainers)
{
    AlsaConfig config;
    Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
    auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{"cvl_ours"}, false);
    const auto list = hardware->enumerate();
    // The configuration's other PCM is listed too; ours once, under the name it was given.
    ASSERT_EQ(std::count_if(list.begin(), list.end(), [](const auto& d) { return d.uid == "alsa:cvl_ours"; }), 1);
    const auto& plugin = *std::find_if(list.begin(), list.end(), [](const auto& d) { return d.uid == "alsa:cvl_ours"; });
    StreamFormat dsd;
    ASSERT_TRUE(plugin.streams.at(0).findFormat(dsd, 2822400, 1, 2, true)) << "the plugin takes DSD64";
    // DSD64 is 64 times 44,100, the 2,822,400 asked for above.
    EXPECT_TRUE(plugin.supportsDsdRate(64));

    // Lets go of this view of the devices before playToPlugin makes its own.
    hardware.reset();
    const std::int64_t frames = 2822400 / 5;
    const auto loader = playToPlugin(8, frames, 2822400, 1);
    ASSERT_TRUE(loader);

    const auto samples = loader->bytes(0, frames);
    const std::string expected(samples.begin(), samples.end());
    const std::string ours = Corvelane::Testing::readFile(config.ours);
    const auto at = ours.find(expected);
    // The track is searched for whole, because DSD idle is not zero and the first byte that is not
    // zero would not mark its start.
    ASSERT_NE(at, std::string::npos) << "the containers reached the file unchanged";
    EXPECT_EQ(ours.find_first_not_of('\xA5', at + expected.size()), std::string::npos) << "DSD idle after the end";
}

TEST(AlsaOutput, SharedDefaultDevicePlaysThroughTheSystemsDefaultPcm)
{
    AlsaConfig config(true);
    Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
    {
        // Given no PCM of its own to hold, so what it lists comes from the configuration. The
        // block ends its life before the playing below.
        AlsaAudioHardware hardware({}, false);
        const auto list = hardware.enumerate();
        // No card here: the shared device first, then the configuration's own PCMs.
        std::vector<std::string> uids;
        for (const auto& d : list) uids.push_back(d.uid);
        EXPECT_EQ(uids, (std::vector<std::string>{"alsa:default", "alsa:cvl_ours", "alsa:cvl_peer"}));
        ASSERT_FALSE(list.empty());
        EXPECT_FALSE(list[0].streams.at(0).virtualFormats.empty()) << "with the formats it accepts";
    }
    const std::int64_t frames = 48000 / 5;
    // Shared, with no PCM named for the engine to hold: the device is reached purely as the
    // system's default.
    const auto loader = playToPlugin(9, frames, 48000, 32, Route{"alsa:default", {}, 0});
    ASSERT_TRUE(loader);
    // Shared, the engine asks the PCM for its widest integer format and the track fills it.
    ASSERT_EQ(loader->format().bitsPerSample, 32);
    const auto samples = loader->bytes(0, frames);
    const std::string expected(samples.begin(), samples.end());
    const std::string ours = Corvelane::Testing::readFile(config.ours);
    const auto first = ours.find_first_not_of('\0');
    ASSERT_NE(first, std::string::npos);
    ASSERT_GE(ours.size() - first, expected.size());
    EXPECT_EQ(ours.compare(first, expected.size(), expected), 0) << "the track reached the default PCM unchanged";
}

TEST(AlsaOutput, APcmOfSixteenBitsOnlyGetsSixteenBitFramesOfWiderTracks)
{
    // A "file" PCM over a sink that takes 16 bits and nothing wider: tracks of 24 and 32 bits
    // reach it as 16-bit frames the loader writes in that format, shared or held, never as
    // their own wider samples copied as bytes.
    struct Case {
        const char* name;
        std::uint16_t bits;
        int hogMode;
    };
    const std::vector<Case> cases = {{"24-bit, shared", 24, 0}, {"32-bit, shared", 32, 0}, {"24-bit, exclusive", 24, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Corvelane::Testing::TempDir dir;
        const std::string file = dir.file("dac16.raw");
        const std::string config = dir.file("asound.conf");
        // Three layers: a PCM type loaded from the test's own library, a sink of that type, and
        // the "file" PCM over it. A "file" PCM takes what its slave takes, so over "null" it would
        // accept the wider formats and the case could not arise.
        std::ofstream(config) << "</usr/share/alsa/alsa.conf>\npcm_type.cvl_one_format {\n lib \""
                              << Corvelane::Testing::oneFormatPcmPluginPath()
                              << "\"\n}\npcm.cvl_sink16 {\n type cvl_one_format\n}\npcm.cvl_dac16 {\n type file\n"
                                 " slave.pcm \"cvl_sink16\"\n file \""
                              << file << "\"\n format \"raw\"\n}\n";
        Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config);
        Route route;
        route.uid = "alsa:cvl_dac16";
        route.extraPcms = {"cvl_dac16"};
        route.hogMode = c.hogMode;
        const std::int64_t frames = 44100 / 5;
        const auto loader = playToPlugin(12, frames, 44100, c.bits, route);
        ASSERT_TRUE(loader);
        ASSERT_EQ(loader->format().bitsPerSample, 16) << "the slot holds the device's samples";
        // Two channels of two bytes each. Together with the 16 bits above this rules out a narrow
        // sample in a wider container.
        ASSERT_EQ(loader->format().blockAlign, 4);
        const auto samples = loader->bytes(0, frames);
        const std::string got = Corvelane::Testing::readFile(file);
        // These are the loader's bytes in the device's format, not the wider track's, so finding
        // them unbroken shows that nothing repacked them on the way.
        EXPECT_NE(got.find(std::string(samples.begin(), samples.end())), std::string::npos)
            << "the frames reached the PCM as the loader wrote them";
    }
}

TEST(AlsaOutput, MissingDeviceGivesAClearError)
{
    AlsaConfig config;
    Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
    try {
        // The constructor itself must throw; the code in the error is negative, as ALSA reports
        // its failures.
        Platform::AlsaPcm pcm("cvl_no_such_device");
        FAIL() << "opened a device that does not exist";
    } catch (const Platform::AlsaError& error) {
        EXPECT_NE(std::string(error.what()).find("cvl_no_such_device"), std::string::npos) << error.what();
        EXPECT_LT(error.code(), 0);
    }
    AlsaAudioHardware hardware({"cvl_no_such_device"}, false);
    const auto list = hardware.enumerate();
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& d) { return d.uid == "alsa:cvl_no_such_device"; }))
        << "a PCM that does not open is not listed";
    EXPECT_EQ(list.size(), 2u) << "the configuration's two PCMs are";
    // The hardware layer answers an unknown id with a status, where the PCM class above throws.
    EXPECT_EQ(hardware.open(12345, true).status, DeviceOpenResult::missing);
}

}  // namespace
}  // namespace TestFile_audio_output_AlsaOutputTest
}  // namespace Corvelane::Audio::Testing

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_output_AlsaOutputTest {
namespace {

// Runs the same track through both engines, then judges both files by the same rules. For PCM,
// aplay in its mmap mode gives an independent witness of what the plugin should have received.
TEST(AlsaOutput, DirectModeWritesWhatTheOutputThreadAndAplayMmapWrite)
{
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint16_t bits;
    };
    const std::vector<Case> cases = {{"16-bit 44.1 kHz", 44100, 16},
                                     {"24-bit 96 kHz", 96000, 24},
                                     {"32-bit 192 kHz", 192000, 32},
                                     {"native DSD64", 2822400, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool dsd = c.bits == 1;
        const std::int64_t frames = c.rate / 5;
        // Indexed by `direct`: 0 is the output thread's file, 1 is Direct Mode's. They are kept in
        // memory because the configuration with its directory lasts for one round only.
        std::string written[2];
        std::string expected;
        for (int direct = 0; direct < 2; ++direct) {
            AlsaConfig config;
            Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
            Route route;
            route.direct = direct == 1;
            const auto loader = playToPlugin(7, frames, c.rate, c.bits, route);
            ASSERT_TRUE(loader);
            const auto samples = loader->bytes(0, frames);
            expected.assign(samples.begin(), samples.end());
            written[direct] = Corvelane::Testing::readFile(config.ours);
            // One witness is enough, so aplay runs in the second round only. DSD is left out
            // because writeWav describes integer PCM.
            if (direct == 1 && !dsd) {
                writeWav(config.dir.file("in.wav"), samples, c.rate, c.bits);
                ASSERT_EQ(Corvelane::Testing::runCommand("ALSA_CONFIG_PATH='" + config.path + "' aplay -q -M -D cvl_peer '" +
                                                         config.dir.file("in.wav") + "'"),
                          0);
                const std::string peer = Corvelane::Testing::readFile(config.peer);
                ASSERT_GE(peer.size(), expected.size());
                EXPECT_EQ(peer.compare(0, expected.size(), expected), 0) << "aplay -M wrote the samples";
            }
        }
        for (int direct = 0; direct < 2; ++direct) {
            SCOPED_TRACE(direct ? "Direct Mode" : "output thread");
            const std::string& ours = written[direct];
            const auto at = ours.find(expected);
            ASSERT_NE(at, std::string::npos) << "the track reached the file whole";
            const char idle = dsd ? '\xA5' : '\0';
            // With PCM the first byte that is not zero must be where the track was found, so
            // nothing but silence came earlier. For DSD only the part after the track is checked.
            if (!dsd) {
                EXPECT_EQ(ours.find_first_not_of(idle), at) << "only silence before the track";
            }
            EXPECT_EQ(ours.find_first_not_of(idle, at + expected.size()), std::string::npos) << "idle after the end";
        }
    }
}

// One engine and one PCM name serve both tracks, so the captured file holds them one after the
// other, although their frames differ in size and rate.
TEST(AlsaOutput, DirectModeSwitchesRateAndDepthBetweenTracksExactly)
{
    struct Track {
        std::uint32_t id, rate;
        std::uint16_t bits;
    };
    const std::vector<std::pair<const char*, std::vector<Track>>> cases = {
        {"16-bit 44.1 kHz then 24-bit 96 kHz", {{21, 44100, 16}, {22, 96000, 24}}},
        {"32-bit 192 kHz then 16-bit 48 kHz", {{23, 192000, 32}, {24, 48000, 16}}},
    };
    for (const auto& [name, tracks] : cases) {
        SCOPED_TRACE(name);
        AlsaConfig config;
        Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
        PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});
        auto hardware = std::make_shared<AlsaAudioHardware>(std::vector<std::string>{"cvl_ours"}, false);
        auto client = std::make_shared<RecordingClient>();
        std::map<std::string, std::shared_ptr<GeneratedLoader>> loaders;
        auto output = std::make_shared<DirectModeOutput>(
            client,
            [&](const OutputTrackItem& item, std::uint32_t channels, const AudioDeviceDescription& device) {
                // The location is just a key here: "a" is the first track, and whatever else is
                // asked for is the second. The loader is kept under the same key for the
                // comparison at the end.
                const Track& t = item.location == "a" ? tracks[0] : tracks[1];
                auto loader = std::make_shared<GeneratedLoader>(t.id, t.rate / 10, t.rate, t.bits, false, device, channels);
                loaders[item.location] = loader;
                return loader;
            },
            hardware, [](const std::string&) { return std::nullopt; });
        output->setSleepForTesting([](std::chrono::milliseconds) {});
        output->refreshDeviceList();
        const int status = openAndAcquire(*output, "alsa:cvl_ours");
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(output->loadFile(OutputTrackItem("a"), 0, true));
        output->playSlot(0, [](bool) {});
        ASSERT_TRUE(output->start());
        // Loaded while the first track is in play, as a controller prepares what comes next. The
        // formats differ, so the device has to be set up anew before this slot can sound.
        ASSERT_TRUE(output->loadFile(OutputTrackItem("b"), 1, false));
        auto& queue = Dispatch::MainQueue::instance();
        bool played = queue.runUntil([&] { return !client->finishedSlots.empty(); }, std::chrono::seconds(20));
        // At the end of a slot the controller makes the next one play; the switch follows.
        if (played) {
            // The next slot is made the playing one before the finished one is unloaded. The wait
            // then asks for two finished slots, since the first notice is still in the list.
            output->playSlot(1, [](bool) {});
            output->unloadSlot(0);
            played = queue.runUntil([&] { return client->finishedSlots.size() >= 2; }, std::chrono::seconds(20));
        }
        output->shutdown(true);
        Dispatch::MainQueue::instance().clear();
        // Asserted only after the shutdown, so that a failed run does not leave this case with its
        // engine still going.
        ASSERT_TRUE(played);
        const std::string ours = Corvelane::Testing::readFile(config.ours);
        std::size_t from = 0;
        for (const char* location : {"a", "b"}) {
            SCOPED_TRACE(location);
            const auto& loader = loaders.at(location);
            // The loader made a tenth of a second at the track's rate, so the same division gives
            // its whole length: 4410 frames at 44100, 9600 at 96000.
            const auto bytes = loader->bytes(0, loader->format().sampleRate / 10);
            const auto at = ours.find(std::string(bytes.begin(), bytes.end()), from);
            ASSERT_NE(at, std::string::npos) << "the track reached the file whole, after the one before";
            // The next search begins where this track ended, so the second must come after the
            // first and cannot overlap it.
            from = at + bytes.size();
        }
    }
}

TEST(AlsaOutput, DirectModeProbeWantsAKernelDeviceWithMmap)
{
    AlsaConfig config;
    Corvelane::Testing::ScopedEnv env("ALSA_CONFIG_PATH", config.path);
    // The refusal is not for want of mmap: the last check here shows that this same PCM offers it.
    EXPECT_FALSE(DirectModeOutput::probeDevice("cvl_ours")) << "a plugin chain is no device to drive directly";
    // A name that does not open gives a plain false, not an exception.
    EXPECT_FALSE(DirectModeOutput::probeDevice("cvl_no_such_device"));
    Platform::AlsaPcm pcm("cvl_ours");
    EXPECT_TRUE(pcm.probe({}).mmapAccess) << "the file plugin offers mmap access";
}

}  // namespace
}  // namespace TestFile_audio_output_AlsaOutputTest
}  // namespace Corvelane::Audio::Testing
