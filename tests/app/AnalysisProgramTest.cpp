// SPDX-License-Identifier: GPL-3.0-or-later
// The audio analyses as a companion app runs them on the running program: it adds a folder of
// FLAC files to the library, hands the album the batch page lists to the batch loudness
// analysis, and asks for the quality analysis of the playing track. The library's rows (read
// with sqlite3 once the program ended), the files' tags (metaflac) and their decoded audio
// are checked against loudgain and the files as they were made.

#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LoudnessPeers.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace TestFile_app_AnalysisProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

std::string analysisRemotePort(const std::string& log)
{
    std::smatch match;
    static const std::regex started("Remote started on port ([0-9]+)");
    return std::regex_search(log, match, started) ? match[1].str() : std::string();
}

// The default ALSA device as ALSA's "file" plugin writing to `output`: the program plays in
// real time to it.
std::string analysisDeviceConfig(const TempDir& dir, const std::string& output)
{
    const std::string path = dir.file("asound.conf");
    std::ofstream config(path);
    config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << output
           << "\"\n format \"raw\"\n}\n";
    return path;
}

std::string frame(const rapidjson::Value& value)
{
    return value.IsString() ? value.GetString() : std::string();
}

}  // namespace

TEST(AnalysisProgram, ACompanionAppMeasuresAnAlbumAndThePlayingTrack)
{
    TempHome home;
    TempDir dir;
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", analysisDeviceConfig(dir, dir.file("out.raw")));

    // Three tracks of one album, each a whole number of the analyzer's 3 s blocks long (a
    // final partial block is not measured), at three levels.
    const std::string music = dir.file("music");
    std::filesystem::create_directory(music);
    std::vector<std::string> tracks;
    std::vector<std::string> decodedBefore;
    for (int i = 1; i <= 3; ++i) {
        const std::string wav = dir.file("t" + std::to_string(i) + ".wav");
        const std::string flac = music + "/t" + std::to_string(i) + ".flac";
        ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth " +
                             std::to_string(132480 * (2 + i)) + "s pinknoise vol 0." + std::to_string(2 + 2 * i)),
                  0);
        ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(flac) + " " + shellQuote(wav) + " -T TITLE=Track" +
                             std::to_string(i) + " -T ARTIST=Band -T ALBUMARTIST=Band -T ALBUM=Record -T TRACKNUMBER=" +
                             std::to_string(i)),
                  0);
        tracks.push_back(flac);
        decodedBefore.push_back(decodedHash(flac));
    }
    // The track that plays while the quality analysis runs: two minutes of 24/96, at the
    // fastest compression, which changes nothing the analysis looks at.
    const std::string playing = dir.file("playing.flac");
    std::string tone = steadyToneRecipe("-r 96000 -b 24 -c 2 -C 0", 120, 1000, "0.3");
    ASSERT_EQ(runCommand(tone.replace(tone.find("{out}"), 5, shellQuote(playing))), 0);

    const std::string terminal = dir.file("terminal.out");
    const pid_t pid = Platform::spawnProgram({programPath(), playing}, {"/dev/null", terminal, terminal});
    ASSERT_GT(pid, 0);
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    std::string port;
    const bool ready = Dispatch::MainQueue::instance().runUntil(
        [&] {
            const std::string log = readFile(logPath);
            port = analysisRemotePort(log);
            return !port.empty() && log.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));
    PeerResult session;
    if (ready)
        session = runPeer({"/usr/bin/python3", sourceDir() + "/tests/app/analysis_session.py", port, terminal, music,
                           Util::localizedString("ProgressBatchAnalyze")});
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0) << readFile(terminal);
    ASSERT_TRUE(ready) << readFile(terminal);

    ASSERT_EQ(session.exitStatus, 0) << session.errors << session.output;
    rapidjson::Document summary;
    summary.Parse(session.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output;
    ASSERT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output;

    // The page listed the one album before the batch and nothing after it.
    ASSERT_TRUE(summary["albumIds"].IsArray() && summary["albumIds"].Size() == 1) << session.output;
    const std::int64_t albumId = summary["albumIds"][0].GetInt64();
    EXPECT_TRUE(summary["albumIdsAfter"].IsArray() && summary["albumIdsAfter"].Empty()) << session.output;

    // The batch's activity for the one album: started at 0, done at 1, and then the activity
    // line ended. The written tags make the folder's watcher sync it meanwhile, so other
    // activities share the line: the batch's own events are the ones under its name.
    const std::string name = Util::localizedString("ProgressBatchAnalyze");
    const std::string batchFrame = "M{\"type\":\"backgroundTask\",\"name\":\"" + name + "\",\"percent\":";
    const std::string endFrame = "M{\"type\":\"backgroundTask\",\"name\":\"\",\"percent\":null}";
    std::vector<std::string> batch;
    bool endedAfterBatch = false;
    for (const auto& e : summary["batchEvents"].GetArray()) {
        const std::string text = frame(e);
        if (text.rfind(batchFrame, 0) == 0) {
            batch.push_back(text.substr(batchFrame.size()));
            endedAfterBatch = false;
        } else if (text == endFrame && !batch.empty()) {
            endedAfterBatch = true;
        }
    }
    ASSERT_GE(batch.size(), 2u) << session.output;
    EXPECT_EQ(batch.front(), "0.0}");
    EXPECT_EQ(batch.back(), "1.0}");
    for (const auto& percent : batch) EXPECT_TRUE(percent == "0.0}" || percent == "1.0}") << percent;
    EXPECT_TRUE(endedAfterBatch) << session.output;

    // The quality analysis: one progress event per block of 131072 frames over 95 % of two
    // minutes at 96 kHz (10944000 frames, 84 blocks), each the fraction done and rising, then
    // the end at 1.
    const auto& audit = summary["auditEvents"];
    ASSERT_TRUE(audit.IsArray());
    ASSERT_EQ(audit.Size(), 85u) << session.output;
    double last = 0;
    for (rapidjson::SizeType i = 0; i + 1 < audit.Size(); ++i) {
        rapidjson::Document event;
        const std::string text = frame(audit[i]);
        ASSERT_EQ(text.rfind("M{", 0), 0u) << text;
        event.Parse(text.c_str() + 1);
        ASSERT_TRUE(event.IsObject()) << text;
        EXPECT_TRUE(event["computing"].GetBool()) << text;
        EXPECT_GT(event["percent"].GetDouble(), last) << text;
        last = event["percent"].GetDouble();
    }
    EXPECT_NEAR(last, 1.0, 1e-9);
    EXPECT_EQ(frame(audit[audit.Size() - 1]), "M{\"type\":\"signalAudit\",\"computing\":false,\"percent\":1.0}");
    const auto& results = summary["results"];
    ASSERT_TRUE(results.IsObject()) << session.output;
    EXPECT_EQ(frame(results["expectedQuality"]), "24/96 (FLAC)");
    EXPECT_EQ(results["bandwidth"]["fileSampleRate"].GetUint(), 96000u);
    EXPECT_EQ(results["bandwidth"]["plotSampleRate"].GetUint(), 96000u);
    EXPECT_EQ(results["bandwidth"]["points"].GetUint(), 512u);
    EXPECT_EQ(results["dcIssues"].GetInt(), 0);

    // The rows and the tags say what loudgain says of the same files, the album's figure
    // the joint one; the audio itself is untouched.
    const auto peer = loudgain(tracks);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string file = std::filesystem::path(tracks[i]).filename().string();
        SCOPED_TRACE(file);
        const std::string row = sqliteShell(
            library, "SELECT replaygain, replaygain_peak, loudness_dynamic_range, dynamic_range_dr IS NOT NULL FROM tracks "
                     "WHERE album_id = " + std::to_string(albumId) + " AND title = 'Track" + std::to_string(i + 1) + "';");
        double gain = 0, peak = 0, range = 0;
        int hasDr = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf|%lf|%lf|%d", &gain, &peak, &range, &hasDr), 4) << row;
        EXPECT_NEAR(gain, peer.at(file).gain, 0.0101);
        EXPECT_NEAR(range, peer.at(file).range, 0.0101);
        EXPECT_GT(peak, 0.0);
        EXPECT_EQ(hasDr, 1);
        auto tags = metaflacTags(tracks[i]);
        EXPECT_NEAR(std::stod(tags["REPLAYGAIN_TRACK_GAIN"]), gain, 0.0101);
        EXPECT_NEAR(std::stod(tags["REPLAYGAIN_ALBUM_GAIN"]), peer.at("Album").gain, 0.0101);
        EXPECT_EQ(tags["TITLE"], "Track" + std::to_string(i + 1));
        EXPECT_EQ(decodedHash(tracks[i]), decodedBefore[i]);
    }
    double albumGain = 0;
    ASSERT_EQ(std::sscanf(sqliteShell(library, "SELECT replaygain FROM albums WHERE album_id = " +
                                                   std::to_string(albumId) + ";")
                              .c_str(),
                          "%lf", &albumGain),
              1);
    EXPECT_NEAR(albumGain, peer.at("Album").gain, 0.0101);
}

}  // namespace TestFile_app_AnalysisProgramTest
