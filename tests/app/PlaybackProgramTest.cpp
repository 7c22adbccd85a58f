// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a new user runs it: files on the command line play through the system's
// default ALSA device (here ALSA's own "file" plugin), the queue survives a quit signal and
// the next start plays nothing by itself.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnansweringSocket.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace TestFile_app_PlaybackProgramTest {

using namespace Corvelane;

namespace {

bool blocksQuitSignal(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1u;
    return false;
}

// The raw samples of `file` as the shared device takes them with the default settings: 32-bit
// integers, the widest format it runs at, which hold every 16-bit sample exactly.
std::string rawSamples(const Testing::TempDir& dir, const std::string& file)
{
    const std::string raw = dir.file(std::filesystem::path(file).stem().string() + ".s32");
    EXPECT_EQ(Testing::runCommand("sox '" + file + "' -b 32 -e signed-integer -t raw '" + raw + "'"), 0);
    return Testing::readFile(raw);
}

// An ALSA configuration whose default device is ALSA's "file" plugin writing the raw samples
// to `output` (its "%r" becomes the rate the device was opened at); its path.
std::string fileDeviceConfig(const Testing::TempDir& dir, const std::string& output)
{
    const std::string path = dir.file("asound.conf");
    std::ofstream config(path);
    config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << output
           << "\"\n format \"raw\"\n}\n";
    return path;
}

// An ALSA configuration whose default device is the "file" plugin over a sink that takes
// 16-bit samples and nothing wider (a 16-bit DAC), writing them to `output`; its path.
std::string sixteenBitDeviceConfig(const Testing::TempDir& dir, const std::string& output)
{
    const std::string path = dir.file("asound.conf");
    std::ofstream config(path);
    config << "</usr/share/alsa/alsa.conf>\npcm_type.cvl_one_format {\n lib \"" << Testing::oneFormatPcmPluginPath()
           << "\"\n}\npcm.cvl_dac16 {\n type cvl_one_format\n format \"S16_LE\"\n}\npcm.!default {\n type file\n"
              " slave.pcm \"cvl_dac16\"\n file \""
           << output << "\"\n format \"raw\"\n}\n";
    return path;
}

// The samples of `file` at the top of 32-bit words, as sox decodes them.
std::vector<std::int32_t> sampleWords(const Testing::TempDir& dir, const std::string& file)
{
    const std::string raw = dir.file(std::filesystem::path(file).stem().string() + ".words");
    EXPECT_EQ(Testing::runCommand("sox '" + file + "' -t raw -e signed -b 32 -L '" + raw + "'"), 0);
    const std::string bytes = Testing::readFile(raw);
    std::vector<std::int32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

struct ProgramRun {
    pid_t pid = -1;
    int status = -100;
};

ProgramRun start(const std::vector<std::string>& files, const std::string& logFile)
{
    std::vector<std::string> args{Testing::programPath()};
    args.insert(args.end(), files.begin(), files.end());
    ProgramRun run;
    run.pid = Platform::spawnProgram(args, {"/dev/null", logFile, logFile});
    return run;
}

void quit(ProgramRun& run)
{
    Dispatch::MainQueue::instance().runUntil([&] { return blocksQuitSignal(run.pid); }, std::chrono::seconds(30));
    ::kill(run.pid, SIGTERM);
    run.status = Platform::waitForProgram(run.pid);
}

}  // namespace

TEST(PlaybackProgram, TwoFilesOnTheCommandLineComeOutAsTheirExactConcatenation)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string output = dir.file("out.raw");
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, output));
    const std::string first = dir.file("first.wav");
    const std::string second = dir.file("second.wav");
    ASSERT_EQ(Testing::makeFixtureFile(first, "sox -n -r 44100 -b 16 -c 2 {out} synth 0.6 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::makeFixtureFile(second, "sox -n -r 44100 -b 16 -c 2 {out} synth 0.4 pinknoise vol 0.5"), 0);
    const std::string expected = rawSamples(dir, first) + rawSamples(dir, second);
    ASSERT_GT(expected.size(), 0u);

    ProgramRun run = start({first, second}, dir.file("run1.out"));
    ASSERT_GT(run.pid, 0);
    // The program keeps running after the queue ended; wait until both tracks went out.
    const bool played = Dispatch::MainQueue::instance().runUntil(
        Testing::FileHolds(output, expected), std::chrono::seconds(60));
    quit(run);
    EXPECT_EQ(run.status, 0) << Testing::readFile(dir.file("run1.out"));
    ASSERT_TRUE(played) << "the device received both tracks back to back";
    const std::string got = Testing::readFile(output);
    const auto at = got.find(expected);
    EXPECT_GE(got.find_first_not_of('\0'), at) << "nothing but silence before the first track";
    EXPECT_EQ(got.find_first_not_of('\0', at + expected.size()), std::string::npos) << "silence after the second";

    // The quit saved the queue: both tracks, in order.
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string saved =
        Testing::sqliteShell(library, "SELECT value FROM preferences WHERE name = 'SavedPlayQueue';");
    const auto firstEntry = saved.find("\"track_id\"");
    ASSERT_NE(firstEntry, std::string::npos) << saved;
    EXPECT_NE(saved.find("\"track_id\"", firstEntry + 1), std::string::npos) << "both tracks: " << saved;

    // Both tracks were heard to their end: one play each, none skipped, both in the history.
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT group_concat(play_count || '/' || skip_count) FROM "
                                            "(SELECT * FROM tracks ORDER BY track_id);"),
              "1/0,1/0\n");
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT count(*) FROM playlists_tracks JOIN playlists "
                                            "USING (playlist_id) WHERE playlists.type = 18;"),
              "2\n");

    // The next start restores it and plays nothing by itself.
    std::filesystem::remove(output);
    ProgramRun again = start({}, dir.file("run2.out"));
    ASSERT_GT(again.pid, 0);
    const std::string log = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const auto finishedStarts = [&] {
        const std::string text = Testing::readFile(log);
        std::size_t n = 0;
        for (auto pos = text.find("Start-up finished"); pos != std::string::npos; pos = text.find("Start-up finished", pos + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return finishedStarts() >= 2; }, std::chrono::seconds(30)));
    quit(again);
    EXPECT_EQ(again.status, 0) << Testing::readFile(dir.file("run2.out"));
    const std::string second_run = std::filesystem::exists(output) ? Testing::readFile(output) : std::string();
    EXPECT_EQ(second_run.find_first_not_of('\0'), std::string::npos) << "silent";
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT value FROM preferences WHERE name = 'SavedPlayQueue';"), saved)
        << "the restored queue is saved again unchanged";
}

// Files from the command line while the start's listing of the sound devices waits for a
// configured PCM whose sound server takes the connection and answers late, or never: the
// default device is listed once the listing gives up on that one, and the files come out of it
// whole, back to back, as at any start.
TEST(PlaybackProgram, FilesOnTheCommandLinePlayOnTheDefaultDeviceWhileAnotherNeverAnswers)
{
    for (const bool answersLate : {true, false}) {
        SCOPED_TRACE(answersLate ? "the server answers late" : "the server never answers");
        Testing::TempHome home;
        Testing::TempDir dir;
        const std::string output = dir.file("out.raw");
        Testing::UnansweringSocket server(dir.file("server.sock"));
        ASSERT_TRUE(server.listening());
        const std::string config = fileDeviceConfig(dir, output);
        std::ofstream(config, std::ios::app) << "server.stalled { host \"localhost\" socket \"" << server.path()
                                             << "\" }\npcm.stalled { type shm server stalled pcm \"null\" "
                                                "hint { show on description \"Stalled server\" } }\n";
        Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", config);
        // Later than the listing's bound.
        if (answersLate) server.leaveAfter(std::chrono::seconds(8));
        const std::string first = dir.file("first.wav");
        const std::string second = dir.file("second.wav");
        ASSERT_EQ(Testing::makeFixtureFile(first, "sox -n -r 44100 -b 16 -c 2 {out} synth 0.6 whitenoise vol 0.5"), 0);
        ASSERT_EQ(Testing::makeFixtureFile(second, "sox -n -r 44100 -b 16 -c 2 {out} synth 0.4 pinknoise vol 0.5"), 0);
        const std::string expected = rawSamples(dir, first) + rawSamples(dir, second);
        ASSERT_GT(expected.size(), 0u);

        ProgramRun run = start({first, second}, dir.file("run.out"));
        ASSERT_GT(run.pid, 0);
        const bool played =
            Dispatch::MainQueue::instance().runUntil(Testing::FileHolds(output, expected), std::chrono::seconds(60));
        quit(run);
        EXPECT_EQ(run.status, 0) << Testing::readFile(dir.file("run.out"));
        ASSERT_TRUE(played) << "the device received both tracks back to back\n" << Testing::readFile(dir.file("run.out"));
        const std::string got = Testing::readFile(output);
        const auto at = got.find(expected);
        EXPECT_GE(got.find_first_not_of('\0'), at) << "nothing but silence before the first track";
        EXPECT_EQ(got.find_first_not_of('\0', at + expected.size()), std::string::npos) << "silence after the second";
    }
}

// A quit signal while the only track of the queue plays: the main thread has nothing to do
// between the device's callbacks, so the signal is acted on at once and the queue is saved.
TEST(PlaybackProgram, AQuitSignalWhileTheOnlyTrackPlaysEndsItWithTheQueueSaved)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string output = dir.file("out.raw");
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, output));
    const std::string only = dir.file("only.wav");
    ASSERT_EQ(Testing::makeFixtureFile(only, Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 60, 440, "0.5")), 0);

    ProgramRun run = start({only}, dir.file("run.out"));
    ASSERT_GT(run.pid, 0);
    // Two seconds of sound (32-bit stereo) reached the device: the track plays on.
    const auto heard = [&] {
        const std::string got = Testing::readFile(output);
        const auto first = got.find_first_not_of('\0');
        return first != std::string::npos && got.size() - first >= 2u * 44100 * 8;
    };
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(heard, std::chrono::seconds(60)))
        << Testing::readFile(dir.file("run.out"));
    ::kill(run.pid, SIGTERM);
    // A service manager kills what has not ended a few seconds after the signal; this bound
    // only keeps a stuck program from hanging the test.
    int status = 0;
    const bool ended = Dispatch::MainQueue::instance().runUntil(
        [&] { return ::waitpid(run.pid, &status, WNOHANG) == run.pid; }, std::chrono::seconds(30));
    if (!ended) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program was still running long after the quit signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Testing::readFile(dir.file("run.out"));
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string saved =
        Testing::sqliteShell(library, "SELECT value FROM preferences WHERE name = 'SavedPlayQueue';");
    EXPECT_NE(saved.find("\"track_id\""), std::string::npos) << "the playing track is saved: " << saved;
}

TEST(PlaybackProgram, ATrackAtAnotherRateSwitchesTheDeviceToThatRate)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    // The file plugin names each file it opens after the rate it was opened at, so each rate
    // the device ran at leaves its own file.
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, dir.file("out-%r.raw")));
    const std::string first = dir.file("first.wav");
    const std::string second = dir.file("second.wav");
    ASSERT_EQ(Testing::makeFixtureFile(first, "sox -n -r 44100 -b 16 -c 2 {out} synth 0.6 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::makeFixtureFile(second, "sox -n -r 48000 -b 16 -c 2 {out} synth 0.4 pinknoise vol 0.5"), 0);
    const std::string expectedFirst = rawSamples(dir, first);
    const std::string expectedSecond = rawSamples(dir, second);
    ASSERT_GT(expectedFirst.size(), 0u);
    ASSERT_GT(expectedSecond.size(), 0u);

    const std::string at44 = dir.file("out-44100.raw");
    const std::string at48 = dir.file("out-48000.raw");
    const auto holds = [](const std::string& file, const std::string& samples) {
        return std::filesystem::exists(file) && Testing::readFile(file).find(samples) != std::string::npos;
    };
    ProgramRun run = start({first, second}, dir.file("run.out"));
    ASSERT_GT(run.pid, 0);
    const bool played = Dispatch::MainQueue::instance().runUntil(
        [&] { return holds(at44, expectedFirst) && holds(at48, expectedSecond); }, std::chrono::seconds(60));
    quit(run);
    EXPECT_EQ(run.status, 0) << Testing::readFile(dir.file("run.out"));
    std::string files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".raw")
            files += entry.path().filename().string() + " ";
    ASSERT_TRUE(played) << "each track at its own rate, written: " << files;
    // Each rate holds its own track only: nothing of the other one was played at the wrong rate.
    for (const auto& [file, samples] : {std::pair{at44, expectedFirst}, std::pair{at48, expectedSecond}}) {
        const std::string got = Testing::readFile(file);
        const auto at = got.find(samples);
        EXPECT_GE(got.find_first_not_of('\0'), at) << file;
        EXPECT_EQ(got.find_first_not_of('\0', at + samples.size()), std::string::npos) << file;
    }
}

TEST(PlaybackProgram, AStoredQueueThatDoesNotReadBackIsKeptUntilTheQueueChanges)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string log = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const auto startsFinished = [&](std::size_t count) {
        return Dispatch::MainQueue::instance().runUntil(
            [&] {
                const std::string text = Testing::readFile(log);
                std::size_t n = 0;
                for (auto pos = text.find("Start-up finished"); pos != std::string::npos;
                     pos = text.find("Start-up finished", pos + 1))
                    ++n;
                return n >= count;
            },
            std::chrono::seconds(30));
    };
    ProgramRun first = start({}, dir.file("run1.out"));
    ASSERT_TRUE(startsFinished(1));
    quit(first);
    ASSERT_EQ(first.status, 0);

    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    // Written by a later version, say: this one cannot read it.
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SavedPlayQueue', "
                                  "'{\"a queue\": \"of another kind\"}');");
    ProgramRun second = start({}, dir.file("run2.out"));
    ASSERT_TRUE(startsFinished(2));
    quit(second);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT value FROM preferences WHERE name = 'SavedPlayQueue';"),
              "{\"a queue\": \"of another kind\"}\n");
}

// A cue sheet over one file of three tracks, named on the command line: each track is its own
// part of the file, so the device gets the whole file once, track after track with no gap,
// and each track is its own library row, played once. The later tracks start past the length
// of a track, where a reader that bounds a seek by the track's length instead of the file's
// refuses them.
TEST(PlaybackProgram, ACueSheetsTracksPlayOnceEachAsTheirFileBackToBack)
{
    // The tracks last whole cue-sheet frames (588 samples at 44.1 kHz): 0.8, 0.6 and 0.64 s,
    // played in real time; the second and third start past the length of any of them.
    const std::string sheet = "FILE \"album.EXT\" WAVE\n"
                              "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:00:60\n"
                              "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:01:30\n";
    for (const auto& [extension, encode] : {std::pair{"flac", "flac -s -f '%in' -o '%out'"},
                                            std::pair{"m4a", "ffmpeg -loglevel error -y -i '%in' -c:a alac '%out'"}}) {
        SCOPED_TRACE(extension);
        Testing::TempHome home;
        Testing::TempDir dir;
        const std::string output = dir.file("out.raw");
        Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, output));
        const std::string album = dir.file("album.wav");
        ASSERT_EQ(Testing::runCommand("cd '" + dir.path().string() + "' && "
                                      "sox -n -r 44100 -b 16 -c 2 one.wav synth 0.8 sine 300 vol 0.5 && "
                                      "sox -n -r 44100 -b 16 -c 2 two.wav synth 0.6 whitenoise vol 0.4 && "
                                      "sox -n -r 44100 -b 16 -c 2 three.wav synth 0.64 pinknoise vol 0.4 && "
                                      "sox one.wav two.wav three.wav album.wav"),
                  0);
        std::string command = encode;
        command.replace(command.find("%in"), 3, album);
        command.replace(command.find("%out"), 4, dir.file(std::string("album.") + extension));
        ASSERT_EQ(Testing::runCommand(command), 0);
        std::string text = sheet;
        text.replace(text.find("EXT"), 3, extension);
        std::ofstream(dir.file("album.cue")) << text;
        const std::string expected = rawSamples(dir, album);
        ASSERT_EQ(expected.size(), 89964u * 8);

        ProgramRun run = start({dir.file("album.cue")}, dir.file("run.out"));
        ASSERT_GT(run.pid, 0);
        const bool played = Dispatch::MainQueue::instance().runUntil(
            Testing::FileHolds(output, expected), std::chrono::seconds(60));
        quit(run);
        EXPECT_EQ(run.status, 0) << Testing::readFile(dir.file("run.out"));
        EXPECT_TRUE(played) << Testing::readFile(dir.file("run.out"));
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        EXPECT_EQ(Testing::sqliteShell(library, "SELECT group_concat(start_frame || '/' || play_count || '/' || "
                                                "skip_count) FROM (SELECT * FROM tracks ORDER BY track_id);"),
                  "0/1/0,35280/1/0,61740/1/0\n");
        const std::string got = Testing::readFile(output);
        const auto at = got.find(expected);
        ASSERT_NE(at, std::string::npos) << "the three tracks back to back, exactly";
        EXPECT_GE(got.find_first_not_of('\0'), at) << "nothing but silence before the first track";
        EXPECT_EQ(got.find_first_not_of('\0', at + expected.size()), std::string::npos)
            << "silence after the third: no track played its file on to the end";
    }
}

// A device that plays 16 bits and nothing wider, shared as the system's default: tracks of
// every depth reach it as 16-bit samples. With the software volume off the loader reduces
// them (full scale to full scale, truncated toward zero), so the device holds exactly those;
// with it on, the volume stage scales them, within one step of the gain's exact value.
TEST(PlaybackProgram, TracksOfEveryDepthReachASixteenBitDeviceAsSixteenBitSamples)
{
    struct Case {
        const char* name;
        int bits;
        // The software volume's level; negative: the volume stage off.
        double volume;
    };
    const std::vector<Case> cases = {{"16-bit FLAC", 16, -1},
                                     {"24-bit FLAC", 24, -1},
                                     {"32-bit FLAC", 32, -1},
                                     {"24-bit FLAC, software volume at half", 24, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TempHome home;
        Testing::TempDir dir;
        const std::string output = dir.file("out.raw");
        Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", sixteenBitDeviceConfig(dir, output));
        Util::UserDefaults::setInteger("VolumeControlType", c.volume >= 0 ? 2 : 0);
        if (c.volume >= 0)
            Util::UserDefaults::setDouble("VolumeControlSWValue", c.volume);
        const std::string track = dir.file("track.flac");
        ASSERT_EQ(Testing::runCommand("sox -R -n -r 44100 -b " + std::to_string(c.bits) + " -e signed -c 2 '" + track +
                                      "' synth 0.5 whitenoise vol 0.5"),
                  0);
        const std::vector<std::int32_t> words = sampleWords(dir, track);
        ASSERT_EQ(words.size(), 44100u);
        // What each sample is to be at 16 bits, and how far it may be from that.
        std::vector<std::int16_t> expected(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            const double exact = double(words[i]) / 65536.0 * (c.volume >= 0 ? c.volume : 1.0);
            expected[i] = std::int16_t(c.volume >= 0 ? std::lround(exact) : std::trunc(exact));
        }
        const std::string expectedBytes(reinterpret_cast<const char*>(expected.data()), expected.size() * 2);
        const auto firstSound = [](const std::string& got) {
            const auto first = got.find_first_not_of('\0');
            return first == std::string::npos ? first : first - first % 4;
        };

        ProgramRun run = start({track}, dir.file("run.out"));
        ASSERT_GT(run.pid, 0);
        const bool played = Dispatch::MainQueue::instance().runUntil(
            [&] {
                const std::string got = Testing::readFile(output);
                const auto first = firstSound(got);
                return first != std::string::npos && got.size() - first >= expectedBytes.size();
            },
            std::chrono::seconds(60));
        quit(run);
        EXPECT_EQ(run.status, 0) << Testing::readFile(dir.file("run.out"));
        ASSERT_TRUE(played) << "the whole track reached the device: " << Testing::readFile(dir.file("run.out"));
        const std::string got = Testing::readFile(output);
        const std::string played16 = got.substr(firstSound(got), expectedBytes.size());
        if (c.volume < 0) {
            std::size_t differing = 0;
            for (std::size_t i = 0; i < expectedBytes.size(); ++i)
                differing += played16[i] != expectedBytes[i];
            EXPECT_EQ(differing, 0u) << "bytes of " << expectedBytes.size() << " unlike the track's 16-bit samples";
            continue;
        }
        std::vector<std::int16_t> samples(expected.size());
        std::memcpy(samples.data(), played16.data(), played16.size());
        std::size_t off = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (std::abs(int(samples[i]) - int(expected[i])) > 1 && ++off < 5)
                ADD_FAILURE() << "sample " << i << ": " << samples[i] << " for " << expected[i];
        EXPECT_EQ(off, 0u) << "samples more than one step from the scaled track";
    }
}

// Ogg Opus files are named ".opus" as often as ".ogg": either name plays, at Opus's own rate.
TEST(PlaybackProgram, OggOpusPlaysUnderEitherOfItsNames)
{
    for (const char* name : {"tone.opus", "tone.ogg"}) {
        SCOPED_TRACE(name);
        Testing::TempHome home;
        Testing::TempDir dir;
        Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, dir.file("out-%r.raw")));
        const std::string file = dir.file(name);
        // The same Ogg stream under both names: encoded once.
        const std::string tone =
            Testing::cachedFixtureFile("sox -n -r 48000 -b 16 -c 2 {out} synth 1 sine 440 vol 0.5", ".wav");
        ASSERT_FALSE(tone.empty());
        const std::string encoded = Testing::cachedFixtureFile(
            "ffmpeg -loglevel error -y -i " + Testing::shellQuote(tone) + " -c:a libopus -f ogg {out}", ".opus");
        ASSERT_FALSE(encoded.empty());
        std::filesystem::copy_file(encoded, file);
        ProgramRun run = start({file}, dir.file("run.out"));
        ASSERT_GT(run.pid, 0);
        // A second of sound (32-bit stereo) reached the device at Opus's rate.
        const std::string at48 = dir.file("out-48000.raw");
        const auto heard = [&] {
            const std::string got = std::filesystem::exists(at48) ? Testing::readFile(at48) : std::string();
            const auto first = got.find_first_not_of('\0');
            return first != std::string::npos && got.size() - first >= 48000u * 8;
        };
        const bool played = Dispatch::MainQueue::instance().runUntil(heard, std::chrono::seconds(60));
        quit(run);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(played) << Testing::readFile(dir.file("run.out"));
    }
}

}  // namespace TestFile_app_PlaybackProgramTest
