// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the streaming failure sessions share: a program with a file device and the stub's
// settings, run against the stub while a companion app drives it (tests/app/
// streaming_failures_session.py), and what each run left behind: the program's log, the
// companion's answers and timings, the info lines told. Only the sessions' test files
// include it.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/app/StreamingServiceStub.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

namespace Corvelane::Testing {

inline std::string remotePort(const std::string& log)
{
    std::smatch match;
    static const std::regex started("Remote started on port ([0-9]+)");
    return std::regex_search(log, match, started) ? match[1].str() : std::string();
}

struct ProgramRun {
    bool started = false;
    int exitStatus = -1;
    double quitSeconds = -1;
    std::string log;
    std::string terminal;
    Testing::PeerResult peer;
    rapidjson::Document summary;

    double timing(const char* name) const
    {
        if (!summary.IsObject() || !summary.HasMember("timings") || !summary["timings"].HasMember(name)) return -1;
        return summary["timings"][name].GetDouble();
    }
    std::string infoLines() const
    {
        std::string lines;
        if (!summary.IsObject() || !summary.HasMember("events")) return lines;
        for (const auto& event : summary["events"].GetArray()) {
            if (!event.IsString() || event.GetStringLength() == 0 || event.GetString()[0] != 'L') continue;
            rapidjson::Document line;
            line.Parse(event.GetString() + 1);
            if (!line.HasParseError() && line.IsObject() && line.HasMember("text") && line["text"].IsString())
                lines += std::string(line["text"].GetString()) + "\n";
        }
        return lines;
    }
    // The companion's answer to one of its requests, or null when it gave none (a session
    // that ended early, a request curl could not make), so that a check fails with the companion's output instead of ending
    // the test program.
    const rapidjson::Value* answer(const char* name) const
    {
        if (!summary.IsObject() || !summary.HasMember("answers") || !summary["answers"].IsObject() ||
            !summary["answers"].HasMember(name) || !summary["answers"][name].IsArray() ||
            summary["answers"][name].Size() < 2 || !summary["answers"][name][0].IsInt() ||
            !summary["answers"][name][1].IsString())
            return nullptr;
        return &summary["answers"][name];
    }
    // The longest stretch in which the media controls said Playing over silence; -1
    // without them.
    double silentPlaying() const
    {
        return summary.IsObject() && summary.HasMember("silent_playing") && summary["silent_playing"].IsNumber()
                   ? summary["silent_playing"].GetDouble()
                   : -1;
    }
    bool noProblems() const
    {
        return summary.IsObject() && summary.HasMember("problems") && summary["problems"].IsArray() &&
               summary["problems"].Empty();
    }
};

// A web session (its access token from the account service) whose file addresses the service
// refuses with 401: for 5857 as `first` says, for 5858 every time.
struct RenewalCase {
    StubFault first;
    bool lookUpRefusedOnce;  // 5857's track look-up meets a 401 first too
    bool tokensGiven;  // the account service hands out a new access token
    bool firstPlays;
    std::size_t tokensAsked;
};

// How long each fixture track sounds: each plays in real time, so no longer than its session
// needs. Most are short; the ones a command or the session ends are long enough for that to
// come before their end. The two the report session plays through are as short as a report's
// whole seconds tell apart from a cut. The one whose host pauses half-way: its first half must
// hold more than the player opens a stream with (the half of 6 s does not, and the track is
// skipped before its first sound), its second half more than the tail the test compares.
inline double fixtureSeconds(int n)
{
    if (n == 5850 || n == 5851) return 2.0;
    if (n == 5856) return 12.0;
    if (n == 5866) return 12.0;
    if (n >= 5864) return 3.0;
    return n >= 5852 ? 20.0 : 3.0;
}

// A program with a file device, the stub's settings and the tracks it serves.
class StreamingFailures : public ::testing::Test {
protected:
    // The web session's renewals as `row` says: which track plays, which is told to sign in
    // again, how often a token was asked for, and that the account shows signed out.
    void expectRenewal(const RenewalCase& row)
    {
        stub->setFault("/qobuz/track/getFileUrl", "5857", row.first);
        stub->setFault("/qobuz/track/getFileUrl", "5858", StubFault::unauthorized);
        if (row.lookUpRefusedOnce) stub->setFault("/qobuz/track/get", "5857", StubFault::unauthorizedOnce);
        if (!row.tokensGiven) stub->setFault("/account/token", "", StubFault::serverError);
        ProgramRun run;
        runSession("renewal", run);
        EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
        const std::string lines = run.infoLines();
        const std::string skipped = std::string("“Walk ") + (row.firstPlays ? "5858" : "5857") +
                                    "” was skipped: your session has expired: sign in again.";
        EXPECT_NE(lines.find(skipped), std::string::npos) << lines;
        if (row.firstPlays) {
            EXPECT_EQ(lines.find("“Walk 5857” was skipped"), std::string::npos) << lines;
        }
        EXPECT_EQ(asked("GET /files/5857.flac"), row.firstPlays ? 1u : 0u) << lines << run.log;
        EXPECT_EQ(asked("GET /files/5858.flac"), 0u);
        // One renewal for each refusal that could be renewed, never one more.
        EXPECT_EQ(asked("GET /account/token"), row.tokensAsked) << run.log;
        const rapidjson::Value* connected = run.answer("connected_after");
        ASSERT_NE(connected, nullptr) << run.peer.output;
        EXPECT_EQ(std::string((*connected)[1].GetString()), "false") << "the account shows signed out\n" << run.log;
        EXPECT_NE(run.log.find("Sign-out of Qobuz: the service ended the session and it could not be renewed"),
                  std::string::npos)
            << run.log;
    }

    // Track 5846, whose host cuts it short as `fault` says, plays whole, sample for sample, and
    // the track after it is asked for.
    void expectResumedWhole(StubFault fault)
    {
        std::string expected;
        ProgramRun run;
        ASSERT_NO_FATAL_FAILURE(runWithFileFault("5846.flac", fault, "resume", expected, run));
        // The host was asked again from a byte past the start, and every sample reached the device.
        std::size_t resumed = 0;
        for (const auto& request : stub->requests())
            if (request.target == "/files/5846.flac" && request.headers.count("range") &&
                request.headers.at("range").rfind("bytes=0-", 0) != 0)
                ++resumed;
        EXPECT_GE(resumed, 1u) << run.log;
        EXPECT_NE(Testing::readFile(device).find(expected), std::string::npos) << "the whole track, sample for sample\n"
                                                                              << run.log;
        EXPECT_EQ(run.infoLines().find("Walk 5846”"), std::string::npos) << run.infoLines();
        EXPECT_EQ(asked("GET /files/5847.flac"), 1u) << "the next track";
    }

    // Track `id` as an HLS stream of two seconds of a 1000 Hz tone at 44.1 kHz, then two of a
    // 1500 Hz tone at 48 kHz, each part encoded once for the build folder, in one playlist: as
    // transport-stream segments of ADTS, or as fragmented MP4 whose second part comes under its
    // own initialisation section.
    void addRateChangeStream(std::map<std::string, std::string>& files, const std::string& id, bool fragmented)
    {
        std::string playlist = std::string("#EXTM3U\n#EXT-X-VERSION:") + (fragmented ? "7" : "3") +
                               "\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        const std::string segmentKind = fragmented ? " -hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4"
                                                     " -hls_segment_filename {out}/seg%d.m4s"
                                                   : " -hls_segment_filename {out}/seg%d.ts";
        using Part = std::pair<const char*, const char*>;
        for (const auto& [part, recipe] : {Part{"a", "-r 44100 -b 16 -c 2 {out} synth 2 sine 1000"},
                                           Part{"b", "-r 48000 -b 16 -c 2 {out} synth 2 sine 1500"}}) {
            const std::string tone = Testing::cachedFixtureFile(std::string("sox -n ") + recipe + " vol 0.5", ".flac");
            ASSERT_FALSE(tone.empty());
            const std::string segments = Testing::cachedFixtureFile(
                "mkdir {out} && ffmpeg -v error -y -i " + Testing::shellQuote(tone) +
                    " -c:a aac -b:a 128k -f hls -hls_time 1 -hls_playlist_type vod" + segmentKind + " {out}/index.m3u8",
                "");
            ASSERT_FALSE(segments.empty());
            if (std::string(part) == "b") playlist += "#EXT-X-DISCONTINUITY\n";
            const std::string prefix = std::string(part) + "-";
            std::istringstream lines(Testing::readFile(segments + "/index.m3u8"));
            for (std::string line; std::getline(lines, line);) {
                const std::string map = "#EXT-X-MAP:URI=\"";
                if (line.rfind(map, 0) == 0) {
                    const std::string init = line.substr(map.size(), line.find('"', map.size()) - map.size());
                    playlist += map + prefix + init + "\"\n";
                    files[id + "/" + prefix + init] = segments + "/" + init;
                }
                if (line.rfind("#EXTINF", 0) == 0) playlist += line + "\n";
                if (line.empty() || line[0] == '#') continue;
                playlist += prefix + line + "\n";
                files[id + "/" + prefix + line] = segments + "/" + line;
            }
        }
        std::ofstream(dir.file(id + ".m3u8")) << playlist << "#EXT-X-ENDLIST\n";
        files[id + "/index.m3u8"] = dir.file(id + ".m3u8");
    }

    void SetUp() override
    {
        tls = Testing::makeLoopbackCertificate(dir.path().string());
        device = dir.file("device.raw");
        alsa = std::make_unique<Testing::ScopedEnv>("ALSA_CONFIG_PATH", Testing::fileDeviceConfig(dir, device));
        // The tracks are the kept files themselves, never copied: the stub only reads them,
        // and copying some forty megabytes into every session's folder cost more than the
        // rest of its set-up.
        std::map<std::string, std::string>& files = tracks;
        const auto noise = [](int seconds) {
            return Testing::cachedFixtureFile(
                "sox -n -r 44100 -b 16 -c 2 {out} synth " + std::to_string(seconds) + " pinknoise vol 0.3", ".flac");
        };
        for (int n = 5840; n <= 5895; ++n) {
            files[std::to_string(n) + ".flac"] = noise(static_cast<int>(fixtureSeconds(n)));
            ASSERT_FALSE(files[std::to_string(n) + ".flac"].empty());
        }
        // TIDAL's track.
        files["5900.flac"] = noise(3);
        // The directory's station: long enough to be closed and joined again while it plays.
        files["station.flac"] = noise(6);
        ASSERT_FALSE(files["station.flac"].empty());
        // The directory's second station, heard at its rate for longer than a listener's
        // first twenty seconds.
        // first twenty seconds, as MP3 at 128 kbit/s: a few seconds of its sound fit in what a
        // decoder reads at once.
        const std::string waveSource =
            Testing::cachedFixtureFile("sox -n -r 44100 -b 16 -c 2 {out} synth 26 pinknoise vol 0.3", ".flac");
        ASSERT_FALSE(waveSource.empty());
        const std::string wave = Testing::cachedFixtureFile(
            "ffmpeg -v error -y -i " + Testing::shellQuote(waveSource) + " -c:a libmp3lame -b:a 128k {out}", ".mp3");
        ASSERT_FALSE(wave.empty());
        files["wave.mp3"] = wave;
        // Track 5848 as an HLS stream: a playlist of three one-second AAC segments, encoded once
        // for the build folder from the same recipe's track and served from where it is kept.
        const std::string source = Testing::cachedFixtureFile(
            "sox -n -r 44100 -b 16 -c 2 {out} synth " + std::to_string(static_cast<int>(fixtureSeconds(5848))) +
                " pinknoise vol 0.3",
            ".flac");
        ASSERT_FALSE(source.empty());
        const std::string hls = Testing::cachedFixtureFile(
            "mkdir {out} && ffmpeg -v error -y -i " + Testing::shellQuote(source) +
                " -c:a aac -b:a 128k -f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename {out}/seg%d.ts"
                " {out}/index.m3u8",
            "");
        ASSERT_FALSE(hls.empty());
        for (const auto& entry : std::filesystem::directory_iterator(hls))
            files["5848/" + entry.path().filename().string()] = entry.path().string();
        // Tracks 5891 (transport-stream segments) and 5896 (fragmented MP4 segments, each part
        // with its own initialisation section) as HLS streams whose segments change rate.
        ASSERT_NO_FATAL_FAILURE(addRateChangeStream(files, "5891", false));
        ASSERT_NO_FATAL_FAILURE(addRateChangeStream(files, "5896", true));
        stub = std::make_unique<Testing::StreamingServiceStub>(tls, files, "");
        stub->addQobuzTrack("5820", "Slow Hill", 30.0);
        stub->addQobuzTrack("5831", "Far Away", 20.0);
        stub->addQobuzTrack("5840", "Late Night", 3.0);
        for (int n = 5841; n <= 5895; ++n)
            stub->addQobuzTrack(std::to_string(n), "Walk " + std::to_string(n), fixtureSeconds(n));
        stub->addQobuzTrack("5896", "Walk 5896", 4.0);
        // Tracks whose addresses give playlists of streams in place of a stream.
        for (int n = 5897; n <= 5899; ++n)
            stub->addQobuzTrack(std::to_string(n), "Walk " + std::to_string(n), 3.0);
        stub->setFault("/files/5820.flac", "", StubFault::hang);
        stub->setLiveSeconds("/files/wave.mp3", 26.0);
        requestLog = dir.file("requests.log");
        stub->logRequestsTo(requestLog);
        Testing::writeStreamingSettings(home, stub->base(), tls);
    }

    // A session bus of the test's own, on which the program offers its media controls and the
    // companion reads them.
    void withSessionBus()
    {
        std::string output;
        ASSERT_EQ(Testing::runCommand("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1",
                                      &output),
                  0);
        const auto newline = output.find('\n');
        ASSERT_NE(newline, std::string::npos) << output;
        bus = std::make_unique<Testing::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", output.substr(0, newline));
        busPid = std::stoi(output.substr(newline + 1));
    }
    void TearDown() override
    {
        if (busPid > 0) ::kill(busPid, SIGTERM);
    }

    // Starts the program, runs the companion in `mode`, then quits the program and measures
    // how long the quit took.
    void runSession(const std::string& mode, ProgramRun& run)
    {
        const std::string terminal = dir.file("terminal-" + mode + ".out");
        const pid_t pid =
            Platform::spawnProgram({Testing::programPath(), "--headless"}, {"/dev/null", terminal, terminal});
        ASSERT_GT(pid, 0);
        const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
        std::string port;
        run.started = Dispatch::MainQueue::instance().runUntil(
            [&] {
                port = remotePort(Testing::readFile(logPath));
                return !port.empty();
            },
            std::chrono::seconds(60));
        if (run.started)
            run.peer = Testing::runPeer({"/usr/bin/python3",
                                         Testing::sourceDir() + "/tests/app/streaming_failures_session.py", port,
                                         terminal, device, requestLog, mode, stub->base(),
                                         tls.certificateFile});
        const auto quitAsked = std::chrono::steady_clock::now();
        ::kill(pid, SIGTERM);
        run.exitStatus = Platform::waitForProgram(pid);
        run.quitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAsked).count();
        run.log = Testing::readFile(logPath);
        run.terminal = Testing::readFile(terminal);
        run.summary.Parse(run.peer.output.c_str());
        std::cout << "[ timings  ] " << mode << ": quit " << run.quitSeconds << " s; companion "
                  << (run.summary.IsObject() && run.summary.HasMember("timings") ? "" : "(none)") << "\n";
        if (run.summary.IsObject() && run.summary.HasMember("timings"))
            for (const auto& timing : run.summary["timings"].GetObject())
                std::cout << "[ timings  ]   " << timing.name.GetString() << " " << timing.value.GetDouble() << " s\n";
        ASSERT_TRUE(run.started) << run.terminal;
        ASSERT_EQ(run.peer.exitStatus, 0) << run.peer.errors << run.peer.output;
        ASSERT_TRUE(run.summary.IsObject()) << run.peer.output;
    }

    // Makes the file `name` misbehave as `fault`, runs the companion in `mode`, and gives the
    // samples ffmpeg decodes from that file.
    void runWithFileFault(const std::string& name, StubFault fault, const std::string& mode, std::string& expected,
                          ProgramRun& run)
    {
        stub->setFault("/files/" + name, "", fault);
        expected = Testing::ffmpegSamples(dir, track(name));
        ASSERT_GT(expected.size(), 0u);
        runSession(mode, run);
        EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    }

    // The file the stub serves as /files/`name`, kept for every session and never written.
    const std::string& track(const std::string& name) const { return tracks.at(name); }

    std::size_t asked(const std::string& path) const
    {
        const auto paths = stub->paths();
        return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
    }

    Testing::TempHome home;
    Testing::TempDir dir;
    Testing::LoopbackTls tls;
    std::string device;
    std::string requestLog;
    std::unique_ptr<Testing::ScopedEnv> alsa;
    std::unique_ptr<Testing::ScopedEnv> bus;
    pid_t busPid = -1;
    std::unique_ptr<Testing::StreamingServiceStub> stub;
    std::map<std::string, std::string> tracks;
};

// A certificate of its own for 127.0.0.1 that the program is to trust: one whose days are
// over, or one for another name.
inline Testing::LoopbackTls certificateWithAFault(const Testing::TempDir& dir, const std::string& name, bool expired)
{
    const std::string folder = dir.file(name);
    std::filesystem::create_directories(folder);
    const std::string quoted = Testing::shellQuote(folder);
    const std::string san = expired ? "IP:127.0.0.1" : "DNS:example.org";
    const std::string subject = expired ? "/CN=127.0.0.1" : "/CN=example.org";
    std::string command = "cd " + quoted +
                          " && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout key.pem"
                          " -out request.csr -subj " + subject + " -addext subjectAltName=" + san + " 2>/dev/null";
    if (expired) {
        // Only the CA command sets a start and an end of one's choosing.
        command += " && touch index.txt && echo 01 > serial && printf '[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\n"
                   "new_certs_dir=.\nserial=serial\ndefault_md=sha256\npolicy=p\ncopy_extensions=copy\n[p]\n"
                   "commonName=supplied\n' > ca.cnf && openssl ca -batch -config ca.cnf -selfsign -keyfile key.pem"
                   " -in request.csr -out cert.pem -startdate 20200101000000Z -enddate 20200102000000Z -notext"
                   " 2>/dev/null";
    } else {
        command += " && openssl x509 -req -in request.csr -signkey key.pem -out cert.pem -days 2 -copy_extensions copy"
                   " 2>/dev/null";
    }
    EXPECT_EQ(Testing::runCommand(command), 0) << command;
    return {folder + "/cert.pem", folder + "/key.pem"};
}

// The media controls may say Playing while a start is under way: never for longer than this
// over silence.
inline constexpr double kSilenceBound = 2.0;
// How soon a failure is told once it happened.
inline constexpr double kToldBound = 5.0;

// What the program may take for a quit whatever the network does: the two waits of up to two
// seconds for the last report and scrobble, and room for a loaded machine.
inline constexpr double kQuitBound = 2.0 + 2.0 + 6.0;
// A quit with the reports answered at once: about a second on an idle machine, with room for a
// loaded one; a quit held by the stream's host would wait for the network's time-outs.
inline constexpr double kPromptQuitBound = 2.0 + 4.0;


}  // namespace Corvelane::Testing
