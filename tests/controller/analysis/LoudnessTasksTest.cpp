// SPDX-License-Identifier: GPL-3.0-or-later
// The dynamics analyzer and the ReplayGain tasks on files made by sox: the DR rule on
// analytic block lists, the shared buffer, track and album values against loudgain, the
// range against ffmpeg, the peak against sox, tags read back with metaflac and mutagen, the
// rows with sqlite3, the decoded audio unchanged by the writes, and a stop that leaves
// every file and row as it was.

#include "controller/analysis/DynamicsAnalyzer.h"

#include "foundation/dispatch/Semaphore.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/LoudnessPeers.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

namespace TestFile_controller_analysis_LoudnessTasksTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Audio::DynamicsAnalyzer;

namespace {

// Made once for every test process (sox's noise among them, so each file is one of its draws)
// and copied to `path`.
std::string soxMake(const std::string& path, int channels, double seconds, const std::string& synth)
{
    const std::string recipe = "sox -D -n -b 16 -r 44100 -c " + std::to_string(channels) + " {out} synth " +
                               std::to_string(seconds) + " " + synth;
    EXPECT_EQ(makeFixtureFile(path, recipe), 0) << recipe;
    return path;
}

// A 16-bit stereo WAVE file of silence at 44.1 kHz: a header and a hole the size of its data,
// so that a track minutes long costs nothing to make (sox would compute every sample).
std::string silentWave(const std::string& path, double seconds)
{
    const std::uint32_t dataBytes = std::uint32_t(seconds * 44100) * 4;
    auto put = [](std::ofstream& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(char((value >> (8 * i)) & 0xff));
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);          // integer PCM
    put(out, 2, 2);          // channels
    put(out, 44100, 4);      // frames a second
    put(out, 44100 * 4, 4);  // bytes a second
    put(out, 4, 2);          // bytes a frame
    put(out, 16, 2);         // bits a sample
    out.write("data", 4);
    put(out, dataBytes, 4);
    out.close();
    std::filesystem::resize_file(path, 44 + std::uintmax_t(dataBytes));
    return path;
}

std::string fileHash(const std::string& path) { return peerOutput("md5sum < " + shellQuote(path)); }

// What shows that nothing wrote a file: its inode, size and change time, which every write
// moves on (and no program can set back), and, for a file small enough to read at little
// cost, the MD5 of its bytes. A track twenty minutes long is 200 MB to read for the hash.
std::string fileMark(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    std::string mark = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    if (st.st_size < (8 << 20)) mark += " " + fileHash(path);
    return mark;
}

// A gain as the peers print it ("-7.69dB", "-7.69 dB"). A missing or unreadable value fails
// the test with the text it got (the trace names the file), rather than as an exception
// that names neither the file nor the tag.
double parseDb(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        ADD_FAILURE() << "not a gain: \"" << text << "\"";
        return std::nan("");
    }
    return value;
}

class LoudnessTasks : public ::testing::Test {
protected:
    void SetUp() override { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    void TearDown() override { std::free(buffer); }

    LibraryFile library;
    TempDir files;
    float* buffer = nullptr;
    std::size_t bufferBytes = 0;

    std::int64_t addTrack(const std::string& path, const std::string& album, int channels)
    {
        Data::TrackSourceInfo info;
        info.location = fileUrl(path);
        info.title = std::filesystem::path(path).stem().string();
        info.album = Data::AlbumTitle{album, {}};
        info.albumArtists = {{"Ensemble", {}}};
        info.audioChannels = channels;
        info.sampleRate = 44100;
        Data::Track track = Data::Track::createFileTrack(info);
        EXPECT_TRUE(track.save(library.db.get()));
        return track.track_id.value_or(0);
    }

    // The album of a track, once all its tracks are added.
    Data::Album albumOf(std::int64_t trackId)
    {
        // As the folder scan stores them: library rows.
        execSql(*library.db, "UPDATE tracks SET source = 0; UPDATE albums SET source = 0");
        const auto albumId = queryInt(*library.db, "SELECT album_id FROM tracks WHERE track_id = " + std::to_string(trackId));
        Data::Album album(library.db.get());
        EXPECT_TRUE(album.reload(albumId));
        return album;
    }

    struct Call {
        bool finished;
        std::size_t count;
        bool withBuffer;
        bool operator==(const Call&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Call& c)
        {
            return out << "(" << c.finished << "," << c.count << "," << c.withBuffer << ")";
        }
    };

    // Runs the album task to its final callback, pumping the main queue; `onProgress` sees
    // every progress count on the main thread.
    std::vector<Call> runAlbum(const Data::Album& album, std::shared_ptr<xplatform::Semaphore> stop = nullptr,
                               bool* stopped = nullptr, std::function<void(std::size_t)> onProgress = {})
    {
        std::vector<Call> calls;
        bool done = false;
        DynamicsAnalyzer::computeReplayGain(
            album, library.db.get(), buffer, bufferBytes,
            [&](bool finished, std::size_t count, float* b, std::size_t bytes) {
                calls.push_back({finished, count, b != nullptr});
                if (finished) {
                    buffer = b;
                    bufferBytes = bytes;
                    done = true;
                } else if (onProgress && count > 0) {
                    onProgress(count);
                }
            },
            std::move(stop), stopped);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(2)));
        return calls;
    }
};

}  // namespace

// Analytic block lists: each row a per-channel set of (peaks, powers) and its DR value.
struct DrCase {
    const char* name;
    std::vector<std::vector<float>> peaks;
    std::vector<std::vector<double>> powers;
    std::uint32_t channels;
    std::int32_t expected;
};

class DynamicRangeRule : public ::testing::TestWithParam<DrCase> {};

static double drPowerFor(double dr, double peak) { return std::pow(peak * std::pow(10.0, -dr / 20.0), 2.0); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicRangeRule,
    ::testing::Values(
        // A constant-amplitude sine: power A^2 per full block against peak A.
        DrCase{"constant sine", {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}}, {{0.25, 0.25, 0.25, 0.25, 0.25}}, 1, 0},
        // -20 dB sine with one full-scale sample per block, five blocks.
        DrCase{"full-scale spikes", {{1, 1, 1, 1, 1}}, {{0.01, 0.01, 0.01, 0.01, 0.01}}, 1, 20},
        // Four blocks: the largest power against the largest peak (not the second).
        DrCase{"four blocks", {{1.0f, 0.5f, 0.5f, 0.5f}}, {{drPowerFor(10, 1.0), 0, 0, 0}}, 1, 10},
        // Five blocks: the largest power against the second-largest peak.
        DrCase{"five blocks", {{1.0f, 0.5f, 0.1f, 0.1f, 0.1f}}, {{drPowerFor(10, 0.5), 0, 0, 0, 0}}, 1, 10},
        // Ten blocks: the mean of the two largest powers.
        DrCase{"ten blocks",
               {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
               {{drPowerFor(6, 1) * 1.5, drPowerFor(6, 1) * 0.5, 0, 0, 0, 0, 0, 0, 0, 0}},
               1,
               6},
        DrCase{"11.4 and 12.2 give 12", {{1}, {1}}, {{drPowerFor(11.4, 1)}, {drPowerFor(12.2, 1)}}, 2, 12},
        DrCase{"silence", {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, 2, 0},
        DrCase{"a channel missing", {{1}}, {{0.01}}, 2, 0},
        DrCase{"no block", {{}, {}}, {{}, {}}, 2, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_P(DynamicRangeRule, GivesTheValueOfItsLists)
{
    const auto& c = GetParam();
    EXPECT_EQ(Audio::dynamicRangeRule(c.channels, c.peaks, c.powers), c.expected);
}

TEST_F(LoudnessTasks, AnalyzersShareOneBufferThatOnlyGrows)
{
    EXPECT_EQ(DynamicsAnalyzer::blockFramesFor(44100), 132480u);
    EXPECT_EQ(DynamicsAnalyzer::blockFramesFor(48000), 144000u);
    EXPECT_EQ(DynamicsAnalyzer::blockFramesFor(96000), 288000u);
    {
        DynamicsAnalyzer first(2, 44100, buffer, bufferBytes);
        EXPECT_EQ(bufferBytes, 1059840u);
    }
    float* const kept = buffer;
    { DynamicsAnalyzer second(2, 44100, buffer, bufferBytes); }
    EXPECT_EQ(buffer, kept);
    { DynamicsAnalyzer larger(2, 96000, buffer, bufferBytes); }
    EXPECT_EQ(bufferBytes, 2304000u);
    { DynamicsAnalyzer smaller(1, 44100, buffer, bufferBytes); }
    EXPECT_EQ(bufferBytes, 2304000u);

    const auto message = [&](std::uint32_t channels, std::uint32_t rate) {
        try {
            DynamicsAnalyzer refused(channels, rate, buffer, bufferBytes);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(2, 0), "SynamicsAnalyzer requires non null sample rate");
    EXPECT_EQ(message(0, 44100), "EBUR128 init error");
    // A channel count or rate read from a tag must not size a buffer of gigabytes.
    EXPECT_NE(message(64, 2822400), "no error");
    EXPECT_EQ(bufferBytes, 2304000u);
}

TEST_F(LoudnessTasks, OneFileMatchesLoudgainFfmpegAndSox)
{
    // A loud and a quiet half, for a loudness range of some 10 LU; not a whole number of
    // blocks, so the read that reaches the end must be measured too.
    const auto loud = soxMake(files.file("loud.wav"), 2, 6.0, "pinknoise pinknoise vol 0.3");
    const auto quiet = soxMake(files.file("quiet.wav"), 2, 6.5, "pinknoise pinknoise vol 0.1");
    const auto path = files.file("noise.flac");
    ASSERT_EQ(runCommand("sox " + shellQuote(loud) + " " + shellQuote(quiet) + " " + shellQuote(path)), 0);
    DynamicsAnalyzer analyzer(2, 44100, buffer, bufferBytes);
    ASSERT_TRUE(analyzer.analyzeFile(path, nullptr, nullptr));
    EXPECT_EQ(analyzer.blockPeaks[0].size(), 5u);
    const auto result = analyzer.trackResult(1, path);
    const auto peer = loudgain({path});
    ASSERT_TRUE(result.gain);
    EXPECT_NEAR(*result.gain, peer.at("noise.flac").gain, 0.01);
    EXPECT_NEAR(result.loudnessRange, peer.at("noise.flac").range, 0.01);

    const std::string summary = peerOutput("ffmpeg -nostats -hide_banner -i " + shellQuote(path) +
                                           " -af ebur128=peak=sample -f null - 2>&1");
    const auto lra = summary.rfind("LRA:");
    ASSERT_NE(lra, std::string::npos);
    EXPECT_NEAR(result.loudnessRange, std::stod(summary.substr(lra + 4)), 0.1);

    const std::string stats = peerOutput("sox " + shellQuote(path) + " -n stats 2>&1");
    const auto pk = stats.find("Pk lev dB");
    ASSERT_NE(pk, std::string::npos);
    EXPECT_NEAR(20 * std::log10(result.peak), std::stod(stats.substr(pk + 9)), 0.005);
}

TEST_F(LoudnessTasks, AlbumValuesGoToTagsAndRowsInOneStepPerTrack)
{
    const std::vector<std::string> paths = {
        soxMake(files.file("one.flac"), 2, 7.3, "pinknoise pinknoise vol 0.3"),
        soxMake(files.file("two.flac"), 2, 5.1, "sine 440 sine 660 vol 0.5"),
        soxMake(files.file("three.flac"), 2, 12.0, "pinknoise pinknoise vol 0.05 fade 1 12 3"),
    };
    std::vector<std::int64_t> ids;
    for (const auto& p : paths) ids.push_back(addTrack(p, "Suite", 2));
    std::vector<std::string> decoded;
    for (const auto& p : paths) decoded.push_back(decodedHash(p));

    const auto calls = runAlbum(albumOf(ids[0]));
    EXPECT_EQ(calls, (std::vector<Call>{{false, 0, false}, {false, 1, false}, {false, 2, false}, {false, 3, false},
                                        {true, 3, true}}));

    const auto peer = loudgain(paths);
    const auto album = peer.at("Album");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const auto name = std::filesystem::path(paths[i]).filename().string();
        auto tags = metaflacTags(paths[i]);
        // Both sides print two decimals; the rows keep the unrounded values.
        EXPECT_NEAR(parseDb(tags["REPLAYGAIN_TRACK_GAIN"]), peer.at(name).gain, 0.0101);
        EXPECT_NEAR(parseDb(tags["REPLAYGAIN_ALBUM_GAIN"]), album.gain, 0.0101);
        EXPECT_FALSE(tags["REPLAYGAIN_TRACK_PEAK"].empty());
        EXPECT_EQ(decodedHash(paths[i]), decoded[i]);

        const std::string row = queryText(*library.db, "SELECT replaygain || '|' || loudness_dynamic_range || '|' || "
                                                          "dynamic_range_dr || '|' || (modified_date > 0) FROM tracks WHERE track_id = " +
                                                              std::to_string(ids[i]));
        double gain = 0, range = 0;
        int dr = -1, modified = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf|%lf|%d|%d", &gain, &range, &dr, &modified), 4) << row;
        EXPECT_NEAR(gain, peer.at(name).gain, 0.01);
        EXPECT_NEAR(range, peer.at(name).range, 0.01);
        EXPECT_EQ(modified, 1);
    }
    // The album row carries the joint measurement, not a mean of the tracks.
    library.db->close();
    const std::string albumRow =
        sqliteShell(library.path, "SELECT replaygain, loudness_dynamic_range, dynamic_range_dr IS NOT NULL FROM albums");
    double gain = 0, range = 0;
    int dr = 0;
    ASSERT_EQ(std::sscanf(albumRow.c_str(), "%lf|%lf|%d", &gain, &range, &dr), 3) << albumRow;
    EXPECT_NEAR(gain, album.gain, 0.01);
    EXPECT_NEAR(range, album.range, 0.01);
    EXPECT_EQ(dr, 1);

    // mutagen reads the same values back.
    const auto mutagen = runPeer({"/usr/bin/python3", "-c",
                                  "import sys, mutagen; f = mutagen.File(sys.argv[1]); "
                                  "print(f['replaygain_album_gain'][0])",
                                  paths[1]});
    ASSERT_EQ(mutagen.exitStatus, 0) << mutagen.errors;
    EXPECT_NEAR(parseDb(mutagen.output), album.gain, 0.0101);
}

TEST_F(LoudnessTasks, AReadOnlyFileKeepsItsTagsAndRowWhileTheAlbumRowIsStored)
{
    const auto writable = soxMake(files.file("w.flac"), 2, 4.0, "sine 500 vol 0.4");
    const auto locked = soxMake(files.file("r.flac"), 2, 4.0, "sine 700 vol 0.2");
    const auto a = addTrack(writable, "Pair", 2);
    const auto b = addTrack(locked, "Pair", 2);
    // Immutable, so that not even root writes it.
    if (runCommand("chattr +i " + shellQuote(locked) + " 2>/dev/null") != 0) GTEST_SKIP() << "chattr refused";
    struct Unlock {
        std::string path;
        ~Unlock() { runCommand("chattr -i " + shellQuote(path)); }
    } unlock{locked};
    const auto before = fileHash(locked);
    const auto calls = runAlbum(albumOf(a));
    EXPECT_EQ(calls.back(), (Call{true, 2, true}));
    EXPECT_EQ(fileHash(locked), before);
    library.db->close();
    EXPECT_EQ(sqliteShell(library.path, "SELECT replaygain IS NULL FROM tracks WHERE track_id = " + std::to_string(b)),
              "1\n");
    EXPECT_EQ(sqliteShell(library.path, "SELECT replaygain IS NULL FROM tracks WHERE track_id = " + std::to_string(a)),
              "0\n");
    EXPECT_EQ(sqliteShell(library.path, "SELECT replaygain IS NULL FROM albums"), "0\n");
}

TEST_F(LoudnessTasks, AStopDuringTheThirdTrackChangesNoFileAndNoRow)
{
    std::vector<std::string> paths = {
        soxMake(files.file("s1.flac"), 2, 3.0, "sine 440 vol 0.3"),
        soxMake(files.file("s2.flac"), 2, 3.0, "sine 550 vol 0.3"),
        // Long enough that the stop given at the second progress finds it in work.
        silentWave(files.file("s3.wav"), 1200.0),
        soxMake(files.file("s4.flac"), 2, 3.0, "sine 660 vol 0.3"),
        soxMake(files.file("s5.flac"), 2, 3.0, "sine 770 vol 0.3"),
    };
    std::int64_t first = 0;
    for (const auto& p : paths) {
        const auto id = addTrack(p, "Five", 2);
        if (first == 0) first = id;
    }
    std::vector<std::string> marks;
    for (const auto& p : paths) marks.push_back(fileMark(p));
    const std::string rowsQuery =
        "SELECT group_concat(quote(replaygain) || quote(replaygain_peak) || quote(loudness_dynamic_range) || "
        "quote(dynamic_range_dr) || modified_date, ';') FROM tracks";
    const std::string albumQuery =
        "SELECT quote(replaygain) || quote(replaygain_peak) || quote(loudness_dynamic_range) || quote(dynamic_range_dr) "
        "FROM albums";
    const std::string rowsBefore = queryText(*library.db, rowsQuery);
    const std::string albumBefore = queryText(*library.db, albumQuery);

    auto stop = std::make_shared<xplatform::Semaphore>();
    bool stopped = false;
    const auto calls = runAlbum(albumOf(first), stop, &stopped, [&](std::size_t count) {
        if (count == 2) stop->signal();
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(calls, (std::vector<Call>{{false, 0, false}, {false, 1, false}, {false, 2, false}, {false, 3, false},
                                        {true, 0, true}}));
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(fileMark(paths[i]), marks[i]) << paths[i];
    library.db->close();
    EXPECT_EQ(sqliteShell(library.path, rowsQuery + ";"), rowsBefore + "\n");
    EXPECT_EQ(sqliteShell(library.path, albumQuery + ";"), albumBefore + "\n");
}

TEST_F(LoudnessTasks, MonoIsMeasuredAsDualMonoInAlbumAndSingleTrack)
{
    const auto mono = soxMake(files.file("mono.flac"), 1, 6.0, "sine 300 vol 0.4");
    const auto id = addTrack(mono, "Mono", 1);
    // The album task's value.
    runAlbum(albumOf(id));
    const double albumTask = parseDb(metaflacTags(mono)["REPLAYGAIN_TRACK_GAIN"]);
    // loudgain measures the one channel alone: dual mono reads 3.01 dB louder.
    EXPECT_NEAR(albumTask, loudgain({mono}).at("mono.flac").gain - 3.01, 0.02);

    Data::Track track(library.db.get());
    ASSERT_TRUE(track.reload(id));
    std::optional<bool> outcome;
    DynamicsAnalyzer::analyzeTracks(track, library.db.get(), [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return outcome.has_value(); }, std::chrono::minutes(1)));
    EXPECT_TRUE(*outcome);
    auto tags = metaflacTags(mono);
    EXPECT_NEAR(parseDb(tags["REPLAYGAIN_TRACK_GAIN"]), albumTask, 0.005);
    // The single-track task leaves the album values the file holds.
    EXPECT_FALSE(tags["REPLAYGAIN_ALBUM_GAIN"].empty());
}

TEST_F(LoudnessTasks, ASilentTrackHasNoGainAndLeavesTheAlbumGainAlone)
{
    const auto music = soxMake(files.file("m.flac"), 2, 5.0, "sine 440 vol 0.4");
    const auto silent = soxMake(files.file("z.flac"), 2, 5.0, "sine 440 vol 0");
    const auto a = addTrack(music, "Quiet", 2);
    const auto b = addTrack(silent, "Quiet", 2);
    runAlbum(albumOf(a));
    library.db->close();
    EXPECT_EQ(sqliteShell(library.path, "SELECT replaygain IS NULL, dynamic_range_dr FROM tracks WHERE track_id = " +
                                            std::to_string(b)),
              "1|0\n");
    const double musicAlone = loudgain({music}).at("m.flac").gain;
    double albumGain = 0;
    ASSERT_EQ(std::sscanf(sqliteShell(library.path, "SELECT replaygain FROM albums").c_str(), "%lf", &albumGain), 1);
    EXPECT_NEAR(albumGain, musicAlone, 0.01);
    EXPECT_TRUE(std::isfinite(albumGain));
    // The album DR comes from the joined block lists: one silent track does not void it.
    EXPECT_EQ(sqliteShell(library.path, "SELECT dynamic_range_dr IS NOT NULL FROM albums"), "1\n");
    EXPECT_EQ(metaflacTags(silent).count("REPLAYGAIN_TRACK_GAIN"), 0u);
}

TEST_F(LoudnessTasks, AnAlbumOfTwoAndSixChannelTracksHasNoAlbumDr)
{
    const auto stereo = soxMake(files.file("st.flac"), 2, 4.0, "sine 440 vol 0.3");
    const auto surround = soxMake(files.file("mc.flac"), 6, 4.0, "sine 300 sine 400 sine 500 sine 60 sine 700 sine 800 vol 0.2");
    const auto a = addTrack(stereo, "Mixed", 2);
    addTrack(surround, "Mixed", 6);
    const auto calls = runAlbum(albumOf(a));
    EXPECT_EQ(calls.back(), (Call{true, 2, true}));
    for (const auto& path : {stereo, surround}) {
        auto tags = metaflacTags(path);
        EXPECT_FALSE(tags["REPLAYGAIN_ALBUM_GAIN"].empty()) << path;
        EXPECT_EQ(tags.count("ALBUM DYNAMIC RANGE (DR)"), 0u) << path;
        EXPECT_FALSE(tags["DYNAMIC RANGE (DR)"].empty()) << path;
    }
    library.db->close();
    EXPECT_EQ(sqliteShell(library.path, "SELECT replaygain IS NOT NULL, dynamic_range_dr IS NULL FROM albums"), "1|1\n");
}

TEST_F(LoudnessTasks, TracksWithoutChannelsAreSkippedAndAnAlbumWithoutIdCallsBackAtOnce)
{
    const auto one = soxMake(files.file("c1.flac"), 2, 3.0, "sine 440 vol 0.3");
    const auto two = soxMake(files.file("c2.flac"), 2, 3.0, "sine 540 vol 0.3");
    const auto a = addTrack(one, "Gap", 2);
    const auto b = addTrack(two, "Gap", 2);
    auto album = albumOf(a);
    execSql(*library.db, "UPDATE tracks SET audio_channels = 0 WHERE track_id = " + std::to_string(b));
    const auto calls = runAlbum(album);
    EXPECT_EQ(calls, (std::vector<Call>{{false, 0, false}, {false, 1, false}, {true, 1, true}}));

    std::vector<Call> immediate;
    DynamicsAnalyzer::computeReplayGain(Data::Album(library.db.get()), library.db.get(), nullptr, 0,
                                        [&](bool f, std::size_t n, float* p, std::size_t) { immediate.push_back({f, n, p != nullptr}); },
                                        nullptr, nullptr);
    EXPECT_EQ(immediate, (std::vector<Call>{{true, 0, false}}));

    // A library that fails to give the tracks still gets its one final callback.
    const auto album2 = albumOf(a);
    library.db->close();
    immediate.clear();
    DynamicsAnalyzer::computeReplayGain(album2, library.db.get(), nullptr, 0,
                                        [&](bool f, std::size_t n, float* p, std::size_t) { immediate.push_back({f, n, p != nullptr}); },
                                        nullptr, nullptr);
    EXPECT_EQ(immediate, (std::vector<Call>{{true, 0, false}}));
}

}  // namespace TestFile_controller_analysis_LoudnessTasksTest
