// SPDX-License-Identifier: GPL-3.0-or-later
// Streaming as a user meets it, in a network namespace of its own: the program starts with its
// online-service host, trusted authorities and Qobuz addresses pointed at a TLS stub on
// 127.0.0.1; a companion app (Python, over the remote and its event channel) signs Qobuz in
// with a password and queues three tracks. The first one's stream address is a local file: it
// is refused with a line and never opened. The second plays through ALSA's "file" device sample
// for sample as ffmpeg decodes what the stub serves, the service hears its start and end
// reports once each, and Last.fm (signed in on its web page) its now-playing notice and its
// scrobble. Signing out while the third plays stops it with a line, and nothing of the session
// stays in the settings, the library or the log. TIDAL is signed in on its web page (the
// companion asks the program for the page's address and hands back the redirect with its code),
// and a TIDAL track plays through the same device as ffmpeg decodes it.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/app/StreamingServiceStub.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace TestFile_app_StreamingProgramTest {

using namespace Corvelane;

namespace {

constexpr const char* kUserToken = "uat-7f3e9c";
constexpr const char* kAccessToken = "at-51d0aa";
constexpr const char* kPassword = "s3cret-pw";
constexpr const char* kLastfmKey = "sk-lastfm-9d2c";
constexpr const char* kTidalSession = "tidal-sess-4b1e";
constexpr const char* kTidalToken = "tidal-at-93c0";

std::string remotePort(const std::string& log)
{
    std::smatch match;
    static const std::regex started("Remote started on port ([0-9]+)");
    return std::regex_search(log, match, started) ? match[1].str() : std::string();
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Session {
    bool started = false;
    int exitStatus = -1;
    std::string log;
    std::string terminal;
    Testing::PeerResult peer;
};

// Starts the program, runs the companion's session in `mode` and quits the program.
Session runSession(const Testing::TempHome& home, const Testing::TempDir& dir, const std::string& device,
                   std::size_t bytes, const std::string& mode)
{
    Session run;
    const std::string terminal = dir.file("terminal-" + mode + ".out");
    const pid_t pid = Platform::spawnProgram({Testing::programPath(), "--headless"}, {"/dev/null", terminal, terminal});
    if (pid <= 0) return run;
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    std::string port;
    run.started = Dispatch::MainQueue::instance().runUntil(
        [&] {
            port = remotePort(Testing::readFile(logPath));
            return !port.empty();
        },
        std::chrono::seconds(60));
    if (run.started)
        run.peer = Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/streaming_session.py", port,
                                     terminal, device, std::to_string(bytes), mode});
    ::kill(pid, SIGTERM);
    run.exitStatus = Platform::waitForProgram(pid);
    run.log = Testing::readFile(logPath);
    run.terminal = Testing::readFile(terminal);
    return run;
}

}  // namespace

TEST(StreamingProgram, AStationAndAPodcastEpisodePlayThroughTheDirectory)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const auto tls = Testing::makeLoopbackCertificate(dir.path().string());
    const std::string device = dir.file("device.raw");
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", Testing::fileDeviceConfig(dir, device));
    const std::string station = dir.file("station.flac");
    const std::string episode = dir.file("episode.flac");
    ASSERT_EQ(Testing::makeFixtureFile(station, "sox -n -r 44100 -b 16 -c 2 {out} synth 1.2 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::makeFixtureFile(episode, "sox -n -r 44100 -b 16 -c 2 {out} synth 1.0 brownnoise vol 0.5"), 0);
    const std::string expected = Testing::ffmpegSamples(dir, station) + Testing::ffmpegSamples(dir, episode);
    ASSERT_GT(expected.size(), 0u);
    Testing::StreamingServiceStub stub(tls, {{"station.flac", station}, {"episode.flac", episode}}, "");
    Testing::writeStreamingSettings(home, stub.base(), tls);

    const Session run = runSession(home, dir, device, expected.size(), "directory");
    ASSERT_TRUE(run.started) << run.terminal;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    ASSERT_EQ(run.peer.exitStatus, 0) << run.peer.errors << run.peer.output;
    EXPECT_NE(run.peer.output.find("\"problems\": []"), std::string::npos)
        << run.peer.output << run.log << "the terminal:\n" << run.terminal;
    // The station, then the episode, each as ffmpeg decodes what the stub served.
    EXPECT_NE(Testing::readFile(device).find(expected), std::string::npos) << run.log;
    const auto paths = stub.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET /files/station.flac") > 0, true);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET /files/episode.flac") > 0, true);
}

TEST(StreamingProgram, ATidalTrackPlaysAfterTheWebSignIn)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const auto tls = Testing::makeLoopbackCertificate(dir.path().string());
    const std::string device = dir.file("device.raw");
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", Testing::fileDeviceConfig(dir, device));
    const std::string track = dir.file("5900.flac");
    ASSERT_EQ(Testing::makeFixtureFile(track, "sox -n -r 44100 -b 16 -c 2 {out} synth 2 whitenoise vol 0.5"), 0);
    const std::string expected = Testing::ffmpegSamples(dir, track);
    ASSERT_GT(expected.size(), 0u);
    Testing::StreamingServiceStub stub(tls, {{"5900.flac", track}}, "");
    Testing::writeStreamingSettings(home, stub.base(), tls);

    const Session run = runSession(home, dir, device, expected.size(), "tidal");
    ASSERT_TRUE(run.started) << run.terminal;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    ASSERT_EQ(run.peer.exitStatus, 0) << run.peer.errors << run.peer.output;
    EXPECT_NE(run.peer.output.find("\"problems\": []"), std::string::npos)
        << run.peer.output << run.log << "the terminal:\n" << run.terminal;
    EXPECT_NE(Testing::readFile(device).find(expected), std::string::npos) << "the TIDAL track, sample for sample\n"
                                                                           << run.log;
    // The code went to the account service once, and the track's address was asked with the
    // session's header.
    const auto paths = stub.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET /api/auth/tidalhires/auth"), 1);
    std::size_t streamAsks = 0;
    for (const auto& request : stub.requests()) {
        if (request.target.rfind("/api/tidalhires/tracks/5900/urlpostpaywall", 0) != 0) continue;
        ++streamAsks;
        const auto header = request.headers.find("x-tidal-sessionid");
        EXPECT_TRUE(header != request.headers.end() && header->second == kTidalSession) << request.target;
    }
    EXPECT_GT(streamAsks, 0u);
    // The session and its token stay in memory: not in the settings, the library or the log.
    const std::string settings = Testing::readFile(home.configHome() + "/corvelane/defaults.json");
    const std::string rows = Testing::sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                                                  "SELECT name || '=' || value FROM preferences;");
    for (const std::string& secret : {std::string(kTidalSession), std::string(kTidalToken)}) {
        EXPECT_EQ(settings.find(secret), std::string::npos) << secret;
        EXPECT_EQ(rows.find(secret), std::string::npos) << secret;
        EXPECT_EQ(run.log.find(secret), std::string::npos) << secret;
    }
}

TEST(StreamingProgram, AQobuzSessionPlaysRefusesAFileAddressReportsAndEndsClean)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const auto tls = Testing::makeLoopbackCertificate(dir.path().string());
    const std::string device = dir.file("device.raw");
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", Testing::fileDeviceConfig(dir, device));
    // The kept files themselves: the stub only reads them. Thirty seconds: the shortest track a
    // play of which Last.fm counts.
    const std::string played =
        Testing::cachedFixtureFile("sox -n -r 44100 -b 16 -c 2 {out} synth 30 whitenoise vol 0.5", ".flac");
    const std::string local =
        Testing::cachedFixtureFile("sox -n -r 44100 -b 16 -c 2 {out} synth 1.0 pinknoise vol 0.5", ".flac");
    const std::string longer =
        Testing::cachedFixtureFile(Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 60, 440, "0.5"), ".flac");
    ASSERT_FALSE(played.empty() || local.empty() || longer.empty());
    const std::string expected = Testing::ffmpegSamples(dir, played);
    const std::string refused = Testing::ffmpegSamples(dir, local);
    ASSERT_GT(expected.size(), 0u);

    Testing::StreamingServiceStub stub(tls, {{"5810.flac", played}, {"5812.flac", longer}}, "file://" + local);
    Testing::writeStreamingSettings(home, stub.base(), tls);

    // The sign-out waits until the second track went out whole and two seconds of the third.
    const std::size_t beforeSignOut = expected.size() + 2u * 44100 * 8;
    const Session run = runSession(home, dir, device, beforeSignOut, "qobuz");
    ASSERT_TRUE(run.started) << run.terminal;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    const std::string& log = run.log;
    const Testing::PeerResult& session = run.peer;
    ASSERT_EQ(session.exitStatus, 0) << session.errors << session.output;
    rapidjson::Document summary;
    summary.Parse(session.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output << log;

    // The second track reached the device exactly as ffmpeg decodes it; the refused one's
    // samples never did.
    const std::string out = Testing::readFile(device);
    EXPECT_NE(out.find(expected), std::string::npos) << "the streamed track, sample for sample\n" << log;
    EXPECT_EQ(out.find(refused.substr(0, 4096)), std::string::npos) << "the local file was opened";
    // Both lines reached the info line, which remote clients show too.
    std::string infoLines;
    for (const auto& event : summary["events"].GetArray()) {
        if (!event.IsString() || event.GetStringLength() == 0 || event.GetString()[0] != 'L') continue;
        rapidjson::Document line;
        line.Parse(event.GetString() + 1);
        if (!line.HasParseError() && line.IsObject() && line.HasMember("text") && line["text"].IsString())
            infoLines += std::string(line["text"].GetString()) + "\n";
    }
    EXPECT_NE(infoLines.find("“Local Secret” was skipped: the service gave an address that is not a web stream."),
              std::string::npos)
        << infoLines;
    EXPECT_NE(infoLines.find("Playback stopped: Qobuz was signed out."), std::string::npos) << infoLines;
    EXPECT_NE(log.find("Playback: Qobuz: playback stopped, the service was signed out"), std::string::npos) << log;

    // The service heard of each streamed track once: its start, then its end; the one that
    // played through, and the one the sign-out stopped.
    const auto paths = stub.paths();
    std::string reports;
    for (const auto& request : stub.requests())
        if (request.target.rfind("/qobuz/track/reportStreaming", 0) == 0) reports += request.target + " " + request.body + "\n";
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "POST /qobuz/track/reportStreamingStart"), 2) << reports;
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "POST /qobuz/track/reportStreamingEnd"), 2) << reports;
    EXPECT_EQ(count(reports, "\"track_id\":5810"), 2u) << reports;
    EXPECT_EQ(count(reports, "\"track_id\":5812"), 2u) << reports;
    EXPECT_EQ(reports.find("\"track_id\":5811"), std::string::npos) << reports;
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET /files/5811.flac"), 0);

    // Last.fm heard the played track start once and got its scrobble once.
    std::string lastfm;
    for (const auto& request : stub.requests())
        if (request.target == "/2.0/") lastfm += request.body + "\n";
    EXPECT_EQ(count(lastfm, "track=Night%20Train&duration=30&api_sig=0f&method=track.updateNowPlaying"), 1u) << lastfm;
    EXPECT_EQ(count(lastfm, "method=track.scrobble"), 1u) << lastfm;
    EXPECT_EQ(count(lastfm, "track%5B0%5D=Night%20Train"), 1u) << lastfm;

    // Nothing of the session stays: not in the settings, the library or the log.
    const std::string settings = Testing::readFile(home.configHome() + "/corvelane/defaults.json");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string rows = Testing::sqliteShell(library, "SELECT name || '=' || value FROM preferences;");
    for (const std::string& secret :
         {std::string(kUserToken), std::string(kAccessToken), std::string(kPassword), std::string(kLastfmKey)}) {
        EXPECT_EQ(settings.find(secret), std::string::npos) << secret;
        EXPECT_EQ(rows.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(count(rows, "StreamingUsernameqobuz=ann"), 0u) << rows;
}

}  // namespace TestFile_app_StreamingProgramTest
