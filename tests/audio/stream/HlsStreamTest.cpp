// SPDX-License-Identifier: GPL-3.0-or-later
// HLS streams through the factory: playlists and segments written by ffmpeg (TS with AAC,
// fragmented MP4 with an initialization section, raw ADTS with ID3 tags, one file of byte
// ranges) and served over loopback decode to the samples the ffmpeg program gives for the
// same playlist; a master playlist plays its largest variant; a live playlist is re-fetched on
// the schedule of its target duration; bad playlists fail at creation; a part at another rate
// is followed or converted, and a converted part ends at the device with all its frames, before
// a part played at its own rate, even one at the rate it was converted from; a segment the host
// fails to give once is asked again, and every sample reaches the device.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <future>
#include <mutex>
#include <tuple>
#include <sstream>
#include <cmath>
#include <cstring>

#include "audio/output/AudioFileSlotLoader.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/stream/AudioStreamHlsLoader.h"
#include "audio/stream/DocumentFetch.h"
#include "audio/stream/HlsReceiver.h"
#include "tests/audio/output/EngineHarness.h"
#include "tests/audio/output/TestDeviceDescription.h"
#include "tests/audio/stream/StreamChecks.h"
#include "tests/audio/stream/StreamServer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_HlsStreamTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

// The ten-second stereo tone the segment recipes start from, made once for the build folders.
std::string tenSecondTone()
{
    return cachedFixtureFile(soxToneRecipe(44100, 2, 10.0, "-b 16"), ".wav");
}

// ffmpeg's options that cut a tone into ADTS segments of four seconds listed in index.m3u8.
const std::string kAdtsSegments = "-c:a aac -b:a 128k -f segment -segment_time 4 -segment_format adts "
                                  "-segment_list index.m3u8 -segment_list_type m3u8 seg%03d.aac";

// The folder ffmpeg writes from the audio of `input` with `options` (which name index.m3u8 or
// its segment list, in the folder), encoded once for every build folder and never written:
// the encodings are the same every time, and they were most of what these tests spent.
std::string encodedFolder(const std::string& input, const std::string& options)
{
    if (input.empty())
        return {};
    const bool listNamed = options.find("index.m3u8") != std::string::npos;
    return cachedFixtureFile("mkdir {out} && cd {out} && ffmpeg -v error -y -i " + shellQuote(input) + " " + options +
                                 (listNamed ? "" : " index.m3u8"),
                             "");
}

// A copy of encodedFolder(`input`, `options`) at `folder`, for a test that changes its files.
bool copyEncoded(const std::string& input, const std::string& options, const std::string& folder)
{
    const std::string kept = encodedFolder(input, options);
    if (kept.empty())
        return false;
    std::error_code error;
    std::filesystem::copy(kept, folder, std::filesystem::copy_options::recursive, error);
    return !error;
}

// Puts a hand-made ID3v2 tag of `payload` bytes in front of a file.
void prependId3(const std::string& path, std::size_t payload)
{
    std::string tag = "ID3";
    tag += char(4);
    tag += char(0);
    tag += char(0);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((payload >> shift) & 0x7F);
    tag += std::string(payload, 'x');
    const std::string body = readFile(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << tag << body;
}

struct HlsCase {
    const char* name;
    // ffmpeg output options writing index.m3u8 into the folder, or empty for the hand-made
    // ADTS segments.
    std::string hlsOptions;
    const char* formatName;
    // MP4 fragments give their last packet the frames its table entry says (the encoder's
    // padding is not played); the peer decodes the packet whole.
    bool lastPacketTrimmed;
};

const HlsCase HlsCases[] = {
    {"ts_aac", "-c:a aac -b:a 128k -f hls -hls_time 4 -hls_playlist_type vod -hls_segment_filename seg%03d.ts",
     "HLS AAC", false},
    {"fmp4", "-c:a aac -b:a 128k -f hls -hls_time 4 -hls_playlist_type vod -hls_segment_type fmp4 "
             "-hls_segment_filename s%d.m4s",
     "HLS AAC", true},
    {"single_file", "-c:a aac -b:a 128k -f hls -hls_time 4 -hls_playlist_type vod -hls_flags single_file", "HLS AAC", false},
    {"adts_id3", "", "HLS AAC", false},
};

class HlsDecode : public ::testing::TestWithParam<HlsCase> {};

}  // namespace

TEST_P(HlsDecode, SamplesEqualTheFfmpegProgramsForThePlaylist)
{
    const HlsCase& c = GetParam();
    TempDir dir;
    const std::string folder = dir.file("hls");
    ASSERT_TRUE(copyEncoded(tenSecondTone(), c.hlsOptions.empty() ? kAdtsSegments : c.hlsOptions, folder));
    if (c.hlsOptions.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".aac")
                prependId3(entry.path().string(), 300);
    }
    StreamServer server;
    server.putFolder(folder, "hls");
    const std::string url = server.url("/hls/index.m3u8");
    const std::vector<float> expected = ffmpegDecode(dir, url);
    ASSERT_FALSE(expected.empty());

    PythonHttpServer python(dir.path().string());
    ASSERT_TRUE(python.running());
    for (const std::string& address : {url, python.url("/hls/index.m3u8")}) {
        SCOPED_TRACE(address);
        auto source = openNetworkSource(address);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->typeId(), 11);
        EXPECT_EQ(source->formatName(), c.formatName);
        EXPECT_EQ(source->sampleRate, 44100u);
        EXPECT_EQ(source->channels, 2u);
        EXPECT_TRUE(source->unknownLength);
        EXPECT_EQ(source->totalFrames, std::numeric_limits<std::int64_t>::max());
        std::int32_t status = 0;
        const std::vector<float> got = readAllFloats(*source, status);
        std::vector<float> wanted = expected;
        if (c.lastPacketTrimmed) {
            ASSERT_LE(got.size(), expected.size());
            ASSERT_GT(got.size() + 2 * 1024, expected.size());
            wanted.resize(got.size());
        }
        EXPECT_TRUE(sameSamples(got, wanted));
    }
}

INSTANTIATE_TEST_SUITE_P(Playlists, HlsDecode, ::testing::ValuesIn(HlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// TS segments of a 2-second target written by ffmpeg, in a kept folder no test writes.
struct Segments {
    std::vector<std::string> ts;
    std::string folder;
};

Segments makeSegments(double seconds, const std::string& name)
{
    Segments s;
    s.folder = encodedFolder(cachedFixtureFile(soxToneRecipe(44100, 2, seconds, "-b 16"), ".wav"),
                             "-c:a aac -b:a 128k -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename " +
                                 name + "%02d.ts");
    if (s.folder.empty())
        return s;
    for (int i = 0;; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "%s%02d.ts", name.c_str(), i);
        if (!std::filesystem::exists(s.folder + "/" + file))
            break;
        s.ts.push_back(file);
    }
    return s;
}

// What the ffmpeg program decodes from the audio of TS segments played back to back.
std::vector<float> concatenatedPeer(TempDir& dir, const std::vector<std::string>& paths)
{
    std::string all;
    for (const auto& path : paths)
        all += readFile(path);
    const std::string ts = dir.file("all.ts");
    std::ofstream(ts, std::ios::binary | std::ios::trunc) << all;
    const std::string aac = dir.file("all.aac");
    if (runCommand("ffmpeg -v error -y -i " + shellQuote(ts) + " -map 0:a -c copy -f adts " + shellQuote(aac)) != 0)
        return {};
    return ffmpegDecode(dir, aac);
}

std::string livePlaylist(const std::vector<std::string>& segments, std::size_t first, std::size_t count)
{
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" +
                       std::to_string(first) + "\n";
    for (std::size_t i = first; i < first + count; ++i)
        text += "#EXTINF:2.0,\n" + segments[i] + "\n";
    return text;
}

}  // namespace

TEST(HlsLive, ARunDryPlaylistIsFetchedAtOnceThenAfterHalfThenOneAndAHalfTargetDurations)
{
    TempDir dir;
    const Segments s = makeSegments(8.0, "live");
    ASSERT_GE(s.ts.size(), 4u);
    StreamServer server;
    for (const auto& name : s.ts)
        server.put("/live/" + name, readFile(s.folder + "/" + name), "video/mp2t");
    server.put("/live/index.m3u8", livePlaylist(s.ts, 0, 3), "application/vnd.apple.mpegurl");

    // A fake clock: sleeping moves it on; at 1004 the fourth segment is published.
    std::mutex mutex;
    std::int64_t now = 1000;
    std::vector<std::int64_t> fetchTimes;
    auto loader = std::make_shared<AudioStreamHlsLoader>(server.url("/live/index.m3u8"), 8, "");
    loader->timing.now = [&] {
        std::lock_guard lock(mutex);
        return now;
    };
    loader->timing.sleepUntil = [&](std::int64_t until) {
        std::lock_guard lock(mutex);
        now = until;
        if (now >= 1004)
            server.put("/live/index.m3u8", livePlaylist(s.ts, 0, 4), "application/vnd.apple.mpegurl");
    };
    loader->fetcher = [&](const std::string& url) {
        {
            std::lock_guard lock(mutex);
            fetchTimes.push_back(now);
        }
        return fetchDocument(url);
    };
    loader->device = AudioDeviceDescription::makeOffline();
    ASSERT_TRUE(loader->openForDevice());
    loader->processChannels = loader->channels;
    std::int32_t status = 0;
    const std::vector<float> got = readAllFloats(*loader, status);

    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 4; ++i)
        paths.push_back(s.folder + "/" + s.ts[i]);
    EXPECT_TRUE(sameSamples(got, concatenatedPeer(dir, paths)));
    // The load, then the first dry run (the fourth segment comes at 1004), then the second,
    // which finds nothing and ends the stream.
    EXPECT_EQ(fetchTimes, (std::vector<std::int64_t>{1000, 1000, 1001, 1004, 1004, 1005, 1008}));
}

TEST(HlsLive, ADiscontinuityBetweenTwoRunsOfOneFormatGivesTheirConcatenation)
{
    TempDir dir;
    const Segments a = makeSegments(4.0, "a");
    const Segments b = makeSegments(4.0, "b");
    ASSERT_FALSE(a.ts.empty());
    ASSERT_FALSE(b.ts.empty());
    StreamServer server;
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    std::vector<std::string> paths;
    for (const auto* run : {&a, &b}) {
        if (run == &b)
            text += "#EXT-X-DISCONTINUITY\n";
        for (const auto& name : run->ts) {
            server.put("/d/" + name, readFile(run->folder + "/" + name), "video/mp2t");
            text += "#EXTINF:2.0,\n" + name + "\n";
            paths.push_back(run->folder + "/" + name);
        }
    }
    text += "#EXT-X-ENDLIST\n";
    server.put("/d/index.m3u8", text, "application/vnd.apple.mpegurl");
    auto source = openNetworkSource(server.url("/d/index.m3u8"));
    ASSERT_TRUE(source);
    std::int32_t status = 0;
    EXPECT_TRUE(sameSamples(readAllFloats(*source, status), concatenatedPeer(dir, paths)));
}

namespace {

// Two seconds of a tone at one rate, as one part of a stream.
struct StreamPart {
    const char* name;
    int rate;
    int tone;
    int channels = 2;
    // ffmpeg's options for this part, when not the stream's.
    const char* codec = nullptr;
};

// A 1000 Hz tone at 44.1 kHz, then a 1500 Hz tone at 48 kHz.
const std::vector<StreamPart> TwoRates = {{"a", 44100, 1000}, {"b", 48000, 1500}};

// The `parts`, each encoded apart by ffmpeg with `codec` into `kind` segments ("ts", or "fmp4"
// with its own initialisation section) and served in one playlist; its address.
std::string servedRateChange(StreamServer& server, const std::string& kind,
                             const std::string& codec = "-c:a aac -b:a 128k",
                             const std::vector<StreamPart>& parts = TwoRates)
{
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (const auto& [part, rate, tone, channels, partCodec] : parts) {
        const std::string segments = kind == "fmp4" ? " -hls_segment_type fmp4 -hls_fmp4_init_filename " +
                                                          std::string(part) + "-init.mp4 -hls_segment_filename " +
                                                          part + "%d.m4s"
                                                    : std::string(" -hls_segment_filename ") + part + "%d.ts";
        const std::string wav = cachedFixtureFile("sox -n -r " + std::to_string(rate) + " -b 16 -c " +
                                                      std::to_string(channels) + " {out} synth 2 sine " +
                                                      std::to_string(tone) + " vol 0.5",
                                                  ".wav");
        const std::string folder = encodedFolder(wav, (partCodec ? std::string(partCodec) : codec) +
                                                          " -f hls -hls_time 1 -hls_playlist_type vod" + segments);
        if (folder.empty())
            return {};
        if (part != parts.front().name)
            playlist += "#EXT-X-DISCONTINUITY\n";
        std::istringstream lines(readFile(folder + "/index.m3u8"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("#EXT-X-MAP", 0) == 0 || line.rfind("#EXTINF", 0) == 0 || (!line.empty() && line[0] != '#'))
                playlist += line + "\n";
        server.putFolder(folder, "rate");
    }
    server.put("/rate/index.m3u8", playlist + "#EXT-X-ENDLIST\n", "application/vnd.apple.mpegurl");
    return server.url("/rate/index.m3u8");
}

// The frequencies the left channel's periods give at `rate`, over interleaved stereo floats.
std::vector<double> leftPeriods(const std::vector<float>& samples, std::size_t from, std::size_t to, double rate)
{
    std::vector<double> frequencies;
    double last = -1;
    for (std::size_t f = from + 1; f < to && 2 * f < samples.size(); ++f) {
        const float before = samples[2 * (f - 1)], now = samples[2 * f];
        if (before < 0 && now >= 0) {
            const double when = double(f - 1) + double(-before) / double(now - before);
            if (last >= 0)
                frequencies.push_back(rate / (when - last));
            last = when;
        }
    }
    return frequencies;
}

// Everything `source` delivers to its end, as interleaved stereo floats, and the frame where its
// one change of rate (to 48 kHz) begins in them, -1 without one.
std::vector<float> readToTheEnd(AudioFileLoader& source, std::int64_t& changeAt)
{
    std::vector<float> samples;
    changeAt = -1;
    std::int32_t status = 0;
    std::vector<float> block(2 * 4096);
    while (status == 0) {
        const std::int64_t n = source.readInterleavedFloat(block.data(), 4096, status);
        if (n <= 0)
            break;
        if (source.rateChangeAt >= 0) {
            EXPECT_EQ(changeAt, -1) << "one change";
            changeAt = std::int64_t(samples.size() / 2) + source.rateChangeAt;
            EXPECT_EQ(source.rateChangeTo, 48000u);
            source.rateChangeAt = -1;
        }
        samples.insert(samples.end(), block.begin(), block.begin() + 2 * n);
    }
    EXPECT_EQ(status, ReadStatusEnd);
    return samples;
}

std::size_t near(const std::vector<double>& frequencies, double frequency)
{
    return std::size_t(std::count_if(frequencies.begin(), frequencies.end(),
                                     [&](double f) { return std::abs(f - frequency) < 0.02 * frequency; }));
}

}  // namespace

TEST(HlsStream, APartAtAnotherRateIsDeliveredAtItsRateWhereFollowedElseConvertedToTheFirst)
{
    for (const std::string kind : {"ts", "fmp4"}) {
        for (const bool follow : {true, false}) {
            SCOPED_TRACE(kind + (follow ? ", followed" : ", converted"));
            StreamServer server;
            const std::string url = servedRateChange(server, kind);
            ASSERT_FALSE(url.empty());
            auto source = openNetworkSource(url);
            ASSERT_TRUE(source);
            ASSERT_EQ(source->sampleRate, 44100u);
            std::vector<std::uint32_t> asked;
            source->followsRateChange = std::make_shared<const AudioFileLoader::RateChangeQuestion>(
                [&](std::uint32_t rate) {
                    asked.push_back(rate);
                    return follow;
                });
            std::int64_t changeAt = -1;
            const std::vector<float> samples = readToTheEnd(*source, changeAt);
            EXPECT_EQ(asked, std::vector<std::uint32_t>{48000});
            const std::size_t frames = samples.size() / 2;
            // Each part plays for its two seconds and the encoder's priming and padding, no more.
            const std::size_t firstPart = 88200;
            const std::size_t secondPart = follow ? 96000 : 88200;
            EXPECT_GE(frames, firstPart + secondPart);
            EXPECT_LE(frames, firstPart + secondPart + 4 * 2048);
            if (follow) {
                EXPECT_GE(changeAt, std::int64_t(firstPart));
                EXPECT_LE(changeAt, std::int64_t(firstPart + 2 * 2048));
            } else {
                EXPECT_EQ(changeAt, -1);
            }
            const std::size_t split = changeAt >= 0 ? std::size_t(changeAt) : firstPart + 1024;
            const auto first = leftPeriods(samples, 0, split, 44100);
            const auto second = leftPeriods(samples, split, frames, follow ? 48000 : 44100);
            EXPECT_GE(near(first, 1000), 1900u);
            EXPECT_GE(near(second, 1500), 2900u);
            EXPECT_LT(near(second, 1500 * 44100.0 / 48000), 30u) << "the second part off pitch";
        }
    }
}

TEST(HlsStream, APartConvertedToTheFirstRateIsHeardWithAllItsFramesWhereItBelongs)
{
    // Apple Lossless keeps every frame of each part, no encoder priming or padding: the device
    // must play each part's two seconds, a 48 kHz part brought to 44.1 kHz with the
    // converter's last milliseconds, those where the part ends (before a part at its rate
    // with other channels too), and silence after the stream; a part at a rate the device has
    // is played at its own rate, after the converted one.
    struct Case {
        const char* name;
        std::vector<StreamPart> parts;
        std::vector<std::uint32_t> deviceRates;
    };
    const Case cases[] = {
        {"the stream ends converted", TwoRates, {44100}},
        {"the stream goes back to its first rate",
         {{"a", 44100, 1000}, {"b", 48000, 1500}, {"c", 44100, 2000}},
         {44100}},
        {"the stream goes on converted with other channels",
         {{"a", 44100, 1000}, {"b", 48000, 1500}, {"c", 48000, 2000, 1}},
         {44100}},
        {"the stream goes on at a rate the device follows",
         {{"a", 44100, 1000}, {"b", 48000, 1500}, {"c", 96000, 2000}},
         {44100, 96000}},
    };
    namespace Engine = Corvelane::Audio::Testing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamServer server;
        const std::string url = servedRateChange(server, "fmp4", "-c:a alac", c.parts);
        ASSERT_FALSE(url.empty());
        // A device without 48 kHz: a part at 48 kHz cannot be followed and is converted.
        Engine::EngineHarness h(Engine::makeDeviceDescription({{16, 16, false}}, c.deviceRates));
        h.useLoaderFactory(AudioFileSlotLoader::factory());
        h.startWith(url);
        const TrackSlot& slot = h.output->slotAt(0);
        ASSERT_TRUE(slot.loader);
        slot.loader->setHold(false);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return (slot.state.load() & SlotEndOfTrack) && !(slot.state.load() & SlotLoadingBit); },
            std::chrono::seconds(20)));
        ASSERT_EQ(slot.blockAlign, 4u);
        // Each part's rate at the device: its own where the device has it, else the one
        // played before it. The parts at one rate follow one another here.
        std::vector<std::uint32_t> heardRates;
        std::int64_t total = 0;
        for (const StreamPart& part : c.parts) {
            const bool own = std::count(c.deviceRates.begin(), c.deviceRates.end(), std::uint32_t(part.rate)) > 0;
            heardRates.push_back(own ? std::uint32_t(part.rate) : heardRates.back());
            total += 2 * std::int64_t(heardRates.back());
        }
        // Through the end notice, waiting out each switch of the device's rate.
        const auto switching = [&] { return (h.output->stateWord.load() & CoreAudioOutput::rateChange) != 0; };
        const std::size_t cycles = std::size_t(total) / h.hardware->bufferFrames(h.deviceId) + 20;
        for (std::size_t i = 0; i < cycles && h.client->finishedSlots.empty(); ++i) {
            h.cycles(1);
            if (switching()) {
                ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !switching(); }, std::chrono::seconds(10)));
            }
        }
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !h.client->finishedSlots.empty(); },
                                                             std::chrono::seconds(10)));
        for (std::size_t first = 0; first < c.parts.size();) {
            const std::uint32_t rate = heardRates[first];
            std::size_t last = first;
            while (last + 1 < c.parts.size() && heardRates[last + 1] == rate)
                ++last;
            SCOPED_TRACE("at " + std::to_string(rate) + " Hz");
            const auto bytes = h.recorded(rate);
            std::vector<float> samples(bytes.size() / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                std::int16_t v;
                std::memcpy(&v, bytes.data() + 2 * i, 2);
                samples[i] = float(v) / 32768.0f;
            }
            // Where the parts at this rate begin (after the silence of a switch, a tone starting
            // at its zero crossing) and end: the first and last frames of the tone (half of
            // full scale, so a sample near its peak is never taken for silence).
            std::int64_t begin = -1, end = 0;
            for (std::size_t f = 0; 2 * f < samples.size(); ++f) {
                if (std::abs(samples[2 * f]) > 0.002f) {
                    if (begin < 0)
                        begin = std::max<std::int64_t>(std::int64_t(f) - 1, 0);
                    end = std::int64_t(f) + 1;
                }
            }
            ASSERT_GE(begin, 0);
            const std::int64_t partFrames = 2 * std::int64_t(rate);
            const std::int64_t expected = partFrames * std::int64_t(last - first + 1);
            // Within what the converter's and the tone's last, nearly silent frames round to.
            EXPECT_NEAR(double(end - begin), double(expected), 2.0) << "frames at the device " << end - begin;
            // Each part's last 50 ms are its own tone at its pitch, none of another part's.
            const std::int64_t endFrames = partFrames / 40;
            for (std::size_t k = first; k <= last; ++k) {
                const std::int64_t to = begin + partFrames * std::int64_t(k - first + 1);
                const auto periods = leftPeriods(samples, std::size_t(to - endFrames), std::size_t(to - 2), rate);
                const int tone = c.parts[k].tone;
                EXPECT_GE(near(periods, tone), std::size_t(tone * endFrames / rate - 3)) << "the end of part " << k;
                for (const StreamPart& other : c.parts) {
                    if (other.tone != tone) {
                        EXPECT_LT(near(periods, other.tone), 3u) << "the end of part " << k << " holds " << other.tone;
                    }
                }
            }
            first = last + 1;
        }
        if (heardRates.front() == heardRates.back()) {
            EXPECT_NEAR(double(slot.framesLoaded.load()), double(total), 2.0);
        }
    }
}

TEST(HlsStream, AStretchConvertedAtARateEndsWithItsTailBeforeAPartFollowedAtThatRate)
{
    // The output cannot follow 48 kHz when first asked (another change still pending), so the
    // second part is converted; the third, at 48 kHz under a section of its own (24-bit Apple
    // Lossless), is followed. The converted part's last milliseconds come before the change.
    StreamServer server;
    const std::vector<StreamPart> parts = {{"a", 44100, 1000},
                                           {"b", 48000, 1500},
                                           {"c", 48000, 2000, 2, "-c:a alac -sample_fmt s32p"}};
    const std::string url = servedRateChange(server, "fmp4", "-c:a alac -sample_fmt s16p", parts);
    ASSERT_FALSE(url.empty());
    auto source = openNetworkSource(url);
    ASSERT_TRUE(source);
    std::vector<std::uint32_t> asked;
    source->followsRateChange = std::make_shared<const AudioFileLoader::RateChangeQuestion>([&](std::uint32_t rate) {
        asked.push_back(rate);
        return asked.size() > 1;
    });
    std::int64_t changeAt = -1;
    const std::vector<float> samples = readToTheEnd(*source, changeAt);
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{48000, 48000}));
    // Two parts of two seconds at 44.1 kHz, then two seconds at 48 kHz.
    ASSERT_GT(changeAt, 0);
    EXPECT_NEAR(double(changeAt), 2.0 * 88200, 2.0);
    EXPECT_NEAR(double(samples.size() / 2 - std::size_t(changeAt)), 96000, 2.0);
    // The 50 ms before the change are the converted part's tone, those after it the third's.
    const auto before = leftPeriods(samples, std::size_t(changeAt) - 2205, std::size_t(changeAt) - 2, 44100);
    const auto after = leftPeriods(samples, std::size_t(changeAt), std::size_t(changeAt) + 2400, 48000);
    EXPECT_GE(near(before, 1500), 70u);
    EXPECT_LT(near(before, 2000), 3u);
    EXPECT_GE(near(after, 2000), 95u);
}

TEST(HlsStream, ASegmentUnderAnotherInitialisationSectionHasThatSectionsBytesAheadOfIt)
{
    // Two parts encoded apart, each under its own section: the decoder reading on meets the
    // second part's movie box before its first fragment, and the first part's only once.
    StreamServer server;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a-init.mp4", "[a's movie]"}, {"a0.m4s", "[a0]"}, {"a1.m4s", "[a1]"},
        {"b.mp4", "....[b's movie]...."}, {"b0.m4s", "[b0]"}, {"b1.m4s", "[b1]"}};
    for (const auto& [name, body] : files)
        server.put("/r/" + name, body, "video/mp4");
    server.put("/r/index.m3u8",
               "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
               "#EXT-X-MAP:URI=\"a-init.mp4\"\n#EXTINF:1,\na0.m4s\n#EXTINF:1,\na1.m4s\n#EXT-X-DISCONTINUITY\n"
               "#EXT-X-MAP:URI=\"b.mp4\",BYTERANGE=\"11@4\"\n#EXTINF:1,\nb0.m4s\n#EXTINF:1,\nb1.m4s\n"
               "#EXT-X-ENDLIST\n",
               "application/vnd.apple.mpegurl");
    HlsFetchContext context;
    context.fetch = [](const std::string& url) { return fetchDocument(url); };
    context.now = [] { return std::int64_t(1000); };
    const auto media = std::dynamic_pointer_cast<HlsMediaPlaylist>(
        HlsPlaylistLoader::load(server.url("/r/index.m3u8"), context));
    ASSERT_TRUE(media);
    HlsReceiver receiver(server.url("/r/index.m3u8"), context, HlsTiming::system());
    ASSERT_TRUE(receiver.begin(media, nullptr, "audio/m4a", false));
    std::string stream;
    char buffer[7];
    for (std::int64_t n; (n = receiver.read(buffer, sizeof buffer)) > 0;)
        stream.append(buffer, std::size_t(n));
    EXPECT_EQ(stream, "[a's movie][a0][a1][b's movie][b0][b1]");
    EXPECT_FALSE(receiver.brokenOff());
}

// A segment answered 200 with nothing in it, or with fewer bytes than its length (its
// "Content-Length", its byte range), or that breaks off part-way, is a failed segment: it is
// asked for again and the stream goes on from where it was, every byte of every segment in
// its place; one that never comes whole ends the stream broken off (which is told), never
// at what would pass for the playlist's end with its sound missing.
TEST(HlsStream, AnEmptyOrShortSegmentIsAskedAgainAndTheStreamIsWholeOrBrokenOff)
{
    std::string bytes(3 * 6000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + (i * 7 + i / 13) % 26);
    const std::vector<std::string> segments = {bytes.substr(0, 6000), bytes.substr(6000, 6000), bytes.substr(12000)};
    enum class Fault { empty, emptyNoLength, shortOfLength, brokenOffNoRanges, shortOfRange };
    struct Case {
        const char* what;
        Fault fault;
        std::size_t segment;  // the one at fault
        int faultyAnswers;    // how many of its answers are at fault (then it is served whole)
        bool byteRanges;      // the segments are byte ranges of one file
    };
    const std::vector<Case> cases = {
        {"the second segment empty once", Fault::empty, 1, 1, false},
        {"the first segment empty once", Fault::empty, 0, 1, false},
        {"the last segment empty twice", Fault::empty, 2, 2, false},
        {"the second segment empty, with no length, once", Fault::emptyNoLength, 1, 1, false},
        {"the second segment cut short of its length once", Fault::shortOfLength, 1, 1, false},
        {"the second segment broken off, no ranges served, once", Fault::brokenOffNoRanges, 1, 1, false},
        {"a byte range the file ends inside of, once", Fault::shortOfRange, 1, 1, true},
        {"the second segment empty every time", Fault::empty, 1, 100, false},
        {"the last segment cut short every time", Fault::shortOfLength, 2, 100, false},
        {"a byte range the file ends inside of, every time", Fault::shortOfRange, 1, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex lock;
        std::map<std::string, int> asked;
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            int times = 0;
            {
                const std::lock_guard<std::mutex> guard(lock);
                times = ++asked[request.target];
            }
            if (request.target == "/index.m3u8") {
                std::string list = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
                for (std::size_t i = 0; i < segments.size(); ++i)
                    list += c.byteRanges ? "#EXTINF:1,\n#EXT-X-BYTERANGE:6000@" + std::to_string(i * 6000) + "\nall.ts\n"
                                         : "#EXTINF:1,\ns" + std::to_string(i) + ".ts\n";
                return LoopbackReply::make(200, list + "#EXT-X-ENDLIST\n", "application/vnd.apple.mpegurl");
            }
            if (c.byteRanges) {
                // The file as it is: whole, or (while the second range is at fault) ending inside
                // that range.
                const auto range = request.headers.find("range");
                const std::size_t first = range == request.headers.end() ? 0 : std::stoul(range->second.substr(6));
                int inSecond = 0;
                if (first >= 6000 && first < 12000) {
                    const std::lock_guard<std::mutex> guard(lock);
                    inSecond = ++asked["second range"];
                }
                const std::string file = inSecond > 0 && inSecond <= c.faultyAnswers ? bytes.substr(0, 9000) : bytes;
                if (range == request.headers.end()) return LoopbackReply::make(200, file, "video/mp2t");
                if (first >= file.size()) return LoopbackReply::make(416, "", "video/mp2t");
                const std::size_t dash = range->second.find('-');
                const std::size_t last = std::min(file.size() - 1, std::size_t(std::stoul(range->second.substr(dash + 1))));
                return LoopbackReply::make(206, file.substr(first, last - first + 1), "video/mp2t",
                                           "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                               "/" + std::to_string(file.size()) + "\r\n");
            }
            const std::string name = "/s" + std::to_string(c.segment) + ".ts";
            for (std::size_t i = 0; i < segments.size(); ++i) {
                if (request.target != "/s" + std::to_string(i) + ".ts") continue;
                if (request.target != name || times > c.faultyAnswers)
                    return LoopbackReply::make(200, segments[i], "video/mp2t");
                LoopbackReply reply;
                switch (c.fault) {
                case Fault::empty: return LoopbackReply::make(200, "", "video/mp2t");
                case Fault::emptyNoLength:
                    reply.head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n";
                    return reply;
                case Fault::shortOfLength:
                case Fault::brokenOffNoRanges:
                case Fault::shortOfRange:
                    // Its length announced, then fewer bytes; a host that says it serves ranges
                    // is asked the rest by the reader itself.
                    reply = LoopbackReply::make(200, segments[i], "video/mp2t",
                                                c.fault == Fault::shortOfLength ? "Accept-Ranges: bytes\r\n" : "");
                    reply.closeAfter = 2500;
                    return reply;
                }
            }
            return LoopbackReply::make(404, "not here", "text/plain");
        });
        HlsFetchContext context;
        context.fetch = [](const std::string& url) { return fetchDocument(url); };
        context.now = [] { return std::int64_t(1000); };
        const auto media = std::dynamic_pointer_cast<HlsMediaPlaylist>(
            HlsPlaylistLoader::load(server.url("/index.m3u8"), context));
        ASSERT_TRUE(media);
        HlsReceiver receiver(server.url("/index.m3u8"), context, HlsTiming::system());
        const bool begun = receiver.begin(media, nullptr, "video/mp2t", false);
        std::string stream;
        char buffer[1000];
        for (std::int64_t n; begun && (n = receiver.read(buffer, sizeof buffer)) > 0;)
            stream.append(buffer, std::size_t(n));
        const bool comesWhole = c.faultyAnswers <= File::HttpFileReader::kResumeTries;
        if (comesWhole) {
            EXPECT_TRUE(begun);
            EXPECT_TRUE(stream == bytes) << "every byte in its place: " << stream.size() << " bytes";
            EXPECT_FALSE(receiver.brokenOff());
        } else {
            // What came is the stream's own bytes up to the segment at fault, and then nothing
            // passes for its end.
            EXPECT_LT(stream.size(), bytes.size());
            EXPECT_TRUE(stream == bytes.substr(0, stream.size())) << stream.size() << " bytes";
            EXPECT_LE(stream.size(), (c.segment + 1) * 6000);
            EXPECT_TRUE(receiver.brokenOff() || !begun);
        }
        const std::lock_guard<std::mutex> guard(lock);
        if (!c.byteRanges) {
            const int expected = comesWhole ? c.faultyAnswers + 1 : File::HttpFileReader::kResumeTries + 1;
            EXPECT_GE(asked["/s" + std::to_string(c.segment) + ".ts"], expected) << "asked again";
        } else {
            EXPECT_GE(asked["second range"], comesWhole ? c.faultyAnswers + 1 : File::HttpFileReader::kResumeTries + 1)
                << "asked again";
        }
    }
}

TEST(HlsStream, AMasterPlaylistPlaysTheFirstOfItsLargestVariants)
{
    const Segments s = makeSegments(2.0, "v");
    ASSERT_FALSE(s.ts.empty());
    StreamServer server;
    const std::string media = readFile(s.folder + "/index.m3u8");
    for (const char* variant : {"low", "high", "same"}) {
        server.put(std::string("/") + variant + "/index.m3u8", media, "application/vnd.apple.mpegurl");
        for (const auto& name : s.ts)
            server.put(std::string("/") + variant + "/" + name, readFile(s.folder + "/" + name), "video/mp2t");
    }
    server.put("/master.m3u8",
               "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\nlow/index.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=256000\nhigh/index.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=256000\nsame/index.m3u8\n",
               "application/x-mpegURL");
    auto source = openNetworkSource(server.url("/master.m3u8"));
    ASSERT_TRUE(source);
    std::int32_t status = 0;
    EXPECT_FALSE(readAllFloats(*source, status).empty());
    for (const auto& path : server.paths())
        EXPECT_TRUE(path.rfind("/high/", 0) == 0 || path == "/master.m3u8") << path;
}

TEST(HlsStream, PlaylistsThatCannotPlayAreRefusedAtCreation)
{
    const Segments s = makeSegments(2.0, "r");
    ASSERT_FALSE(s.ts.empty());
    const std::string segment = readFile(s.folder + "/" + s.ts[0]);
    StreamServer server;
    server.put("/ok.ts", segment, "video/mp2t");
    server.put("/seg.mp3", "ID3", "audio/mpeg");
    const std::string head = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:2,\n";
    const std::map<std::string, std::string> playlists = {
        {"/garbage.m3u8", "this is no playlist at all"},
        {"/file.m3u8", head + "file:///etc/passwd\n"},
        {"/ftp.m3u8", head + "ftp://127.0.0.1/ok.ts\n"},
        {"/query.m3u8", head + "ok.ts?token=1\n"},
        {"/noext.m3u8", head + "segment\n"},
        {"/mp3.m3u8", head + "seg.mp3\n"},
        {"/missing.m3u8", head + "missing.ts\n"},
        {"/empty.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-ENDLIST\n"},
        {"/garbage-segment.m3u8", head + "garbage.ts\n"},
        {"/key.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:2,\nok.ts\n"},
    };
    server.put("/garbage.ts", std::string(188 * 50, 'G'), "video/mp2t");
    for (const auto& [path, text] : playlists)
        server.put(path, text, "application/vnd.apple.mpegurl");
    for (const auto& [path, text] : playlists) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(openNetworkSource(server.url(path)));
    }
    // A redirect loop on the playlist ends as a refusal too.
    LoopbackHttpServer loops([](const LoopbackRequest& request) { return LoopbackReply::redirect(302, request.target + "x"); });
    EXPECT_FALSE(openNetworkSource(loops.url("/loop.m3u8"), "application/vnd.apple.mpegurl"));
}

TEST(HlsLive, AStreamThatFfmpegWritesAsItGoesPlaysOn)
{
    TempDir dir;
    // Two seconds more than the ten the reader takes: the test waits for ffmpeg to end, and
    // every second past the reader's last one is one more spent waiting. The tone is encoded
    // once for the build folders; the live writer only cuts it into segments as it goes (the
    // encoding was most of what the test cost).
    const std::string wav = cachedFixtureFile(soxToneRecipe(44100, 2, 12.0, "-b 16"), ".wav");
    ASSERT_FALSE(wav.empty());
    const std::string aac =
        cachedFixtureFile("ffmpeg -v error -i " + shellQuote(wav) + " -c:a aac -b:a 128k -f adts {out}", ".aac");
    ASSERT_FALSE(aac.empty());
    const std::string folder = dir.file("live");
    std::filesystem::create_directory(folder);
    // ffmpeg writes a sliding window of four 2-second segments, deleting older ones. It
    // writes at twice real time: a new segment each second, while the reader waits up to
    // three seconds for one, so a machine that stalls ffmpeg for a moment cannot end the
    // stream early.
    auto writer = std::async(std::launch::async, [&] {
        return runCommand("cd " + shellQuote(folder) + " && ffmpeg -v error -y -readrate 2 -i " + shellQuote(aac) +
                          " -c:a copy -f hls -hls_time 2 -hls_list_size 4 -hls_flags delete_segments index.m3u8");
    });
    PythonHttpServer python(dir.path().string());
    ASSERT_TRUE(python.running());
    // The stream exists once its playlist lists a segment.
    while (readFile(folder + "/index.m3u8").find("#EXTINF") == std::string::npos)
        ASSERT_NE(writer.wait_for(std::chrono::milliseconds(50)), std::future_status::ready) << "ffmpeg ended";
    auto source = openNetworkSource(python.url("/live/index.m3u8"), "application/vnd.apple.mpegurl");
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->unknownLength);
    // Ten seconds of sound: more than the playlist ever lists at once, so it was re-fetched
    // and followed as it moved on.
    const std::int64_t wanted = 10 * 44100;
    std::vector<float> buffer(2 * 4096);
    std::int64_t frames = 0;
    double energy = 0;
    std::int32_t status = 0;
    while (frames < wanted) {
        const std::int64_t n = source->readInterleavedFloat(buffer.data(), 4096, status);
        ASSERT_GT(n, 0) << "the stream ended after " << frames << " frames";
        for (std::int64_t i = 0; i < 2 * n; ++i)
            energy += double(buffer[std::size_t(i)]) * buffer[std::size_t(i)];
        frames += n;
    }
    EXPECT_GT(energy / double(2 * frames), 1e-3);
    source->release();
    writer.wait();
}

TEST(HlsStream, InterruptEndsABlockedReadAndEveryLaterRead)
{
    const Segments s = makeSegments(4.0, "i");
    ASSERT_GE(s.ts.size(), 2u);
    const std::string first = readFile(s.folder + "/" + s.ts[0]);
    const std::string second = readFile(s.folder + "/" + s.ts[1]);
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        if (request.target == "/index.m3u8")
            return LoopbackReply::make(200, livePlaylist(s.ts, 0, 2), "application/vnd.apple.mpegurl");
        if (request.target == "/" + s.ts[0])
            return LoopbackReply::make(200, first, "video/mp2t");
        // The second segment stalls after its first packets.
        LoopbackReply reply = LoopbackReply::make(200, second, "video/mp2t");
        reply.stallAfter = 188 * 4;
        return reply;
    });
    auto source = openNetworkSource(server.url("/index.m3u8"));
    ASSERT_TRUE(source);
    auto blocked = std::async(std::launch::async, [&] {
        std::int32_t status = 0;
        return readAllFloats(*source, status).size();
    });
    // The reads run into the stall; interrupt until the blocked one gives up.
    while (blocked.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        source->interruptRead();
    EXPECT_GT(blocked.get(), 0u);
    std::vector<float> buffer(2 * 100);
    std::int32_t status = 0;
    EXPECT_LE(source->readInterleavedFloat(buffer.data(), 100, status), 0);
}

TEST(HlsStream, ASegmentTheHostFailsToGiveOnceIsAskedAgainAndEverySampleReachesTheDevice)
{
    // Six seconds of noise in Apple Lossless segments of two seconds, which keep every frame:
    // the second segment answers 404 the first time it is asked, and 200 after that.
    TempDir dir;
    const std::string wav = cachedFixtureFile("sox -n -r 44100 -b 16 -c 2 {out} synth 6 pinknoise vol 0.3", ".wav");
    ASSERT_FALSE(wav.empty());
    const std::string folder = encodedFolder(wav, "-c:a alac -f hls -hls_time 2 -hls_playlist_type vod "
                                                  "-hls_segment_type fmp4 -hls_segment_filename s%d.m4s");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(std::filesystem::exists(folder + "/s2.m4s")) << "three segments";
    const std::string raw = dir.file("expected.raw");
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(wav) + " -f s16le " + shellQuote(raw)), 0);
    const std::string expected = readFile(raw);
    ASSERT_EQ(expected.size(), std::size_t(6 * 44100 * 4));
    std::mutex lock;
    std::vector<std::string> asked;
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        std::size_t times = 0;
        {
            const std::lock_guard<std::mutex> guard(lock);
            asked.push_back(request.target);
            times = std::size_t(std::count(asked.begin(), asked.end(), request.target));
        }
        if (request.target == "/s1.m4s" && times == 1)
            return LoopbackReply::make(404, "not yet", "text/plain");
        const std::string path = folder + request.target;
        if (request.target.find("..") != std::string::npos || !std::filesystem::exists(path))
            return LoopbackReply::make(404, "not here", "text/plain");
        return LoopbackReply::make(200, readFile(path),
                                   request.target.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp4");
    });
    namespace Engine = Corvelane::Audio::Testing;
    Engine::EngineHarness h(Engine::makeDeviceDescription({{16, 16, false}}, {44100}));
    h.useLoaderFactory(AudioFileSlotLoader::factory());
    h.startWith(server.url("/index.m3u8"));
    const TrackSlot& slot = h.output->slotAt(0);
    ASSERT_TRUE(slot.loader);
    slot.loader->setHold(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return (slot.state.load() & SlotEndOfTrack) && !(slot.state.load() & SlotLoadingBit); },
        std::chrono::seconds(20)));
    const std::size_t cycles = std::size_t(6 * 44100) / h.hardware->bufferFrames(h.deviceId) + 20;
    for (std::size_t i = 0; i < cycles && h.client->finishedSlots.empty(); ++i)
        h.cycles(1);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !h.client->finishedSlots.empty(); },
                                                         std::chrono::seconds(10)));
    const auto bytes = h.recorded(44100);
    const std::string played(bytes.begin(), bytes.end());
    EXPECT_NE(played.find(expected), std::string::npos)
        << "every sample of the six seconds at the device, in order; " << played.size() << " bytes played";
    const std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/s1.m4s"), 2) << "asked again once";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/s2.m4s"), 1);
}

TEST(HlsStream, ASegmentThatCannotBeHadEndsTheStreamInAnErrorNotAtItsEnd)
{
    // The first segment plays; the second cannot be had. The source ends in an error, never
    // at an end that passes for the playlist's, whatever the segments' kind.
    struct Case {
        const char* behaviour;
        bool adts;
        // The second segment is served, but its ID3 tag claims more bytes than it holds.
        bool damagedTag;
    };
    const std::vector<Case> cases = {
        {"a TS segment the host does not have", false, false},
        {"an ADTS segment the host does not have", true, false},
        {"an ADTS segment whose ID3 tag reaches past its end", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        TempDir dir;
        std::vector<std::string> segments;
        std::string folder = dir.file("hls");
        if (c.adts) {
            ASSERT_TRUE(copyEncoded(tenSecondTone(), kAdtsSegments, folder));
            for (const char* name : {"seg000.aac", "seg001.aac", "seg002.aac"}) {
                ASSERT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
                prependId3(folder + "/" + name, 300);
                segments.push_back(name);
            }
        } else {
            const Segments s = makeSegments(6.0, "t");
            ASSERT_GE(s.ts.size(), 3u);
            folder = s.folder;
            segments = s.ts;
        }
        std::string damaged = readFile(folder + "/" + segments[1]);
        // A tag size of 2^28 - 1, far past the segment's few kilobytes.
        for (std::size_t i = 6; i < 10; ++i)
            damaged[i] = char(0x7F);
        std::mutex lock;
        std::vector<std::string> asked;
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            {
                const std::lock_guard<std::mutex> guard(lock);
                asked.push_back(request.target);
            }
            if (request.target == "/" + segments[1])
                return c.damagedTag ? LoopbackReply::make(200, damaged, "audio/aac")
                                    : LoopbackReply::make(404, "not here", "text/plain");
            const std::string path = folder + request.target;
            if (request.target.find("..") != std::string::npos || !std::filesystem::exists(path))
                return LoopbackReply::make(404, "not here", "text/plain");
            return LoopbackReply::make(200, readFile(path),
                                       request.target.ends_with(".m3u8") ? "application/vnd.apple.mpegurl"
                                       : c.adts                          ? "audio/aac"
                                                                         : "video/mp2t");
        });
        auto source = openNetworkSource(server.url("/index.m3u8"));
        ASSERT_TRUE(source);
        std::int32_t status = 0;
        const std::vector<float> got = readAllFloats(*source, status);
        EXPECT_GT(got.size(), 0u) << "the first segment plays";
        EXPECT_EQ(status, ReadStatusError);
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "/" + segments[2]), 0) << "the stream ends at the segment it could not have";
    }
}

}  // namespace TestFile_audio_stream_HlsStreamTest
