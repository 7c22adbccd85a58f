// Streaming as a user meets it, in a network namespace of its own: the program starts with
// its online-service host, trusted authorities and Qobuz addresses pointed at a TLS stub on
// 127.0.0.1; a companion app (python3-websockets and curl) signs Qobuz in with a password and
// queues three tracks. The first one's stream address is a local file: it is refused with a
// line and never opened. The second plays through ALSA's "file" device sample for sample as
// ffmpeg decodes what the stub serves, the service hears its start and end reports once
// each, and Last.fm (signed in on its web page) its now-playing notice and its scrobble. Signing out while the third plays stops it with a line, and nothing of the session
// stays in the settings, the library or the log. TIDAL is signed in on its web page (the
// companion asks the program for the page's address and hands back the redirect with its
// code), and a TIDAL track plays through the same device as ffmpeg decodes it.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/LoopbackHttpServer.h"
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
using Testing::LoopbackReply;
using Testing::LoopbackRequest;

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

// An ALSA configuration whose default device is ALSA's "file" plugin writing raw samples.
std::string fileDeviceConfig(const Testing::TempDir& dir, const std::string& output)
{
    const std::string path = dir.file("asound.conf");
    std::ofstream config(path);
    config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << output
           << "\"\n format \"raw\"\n}\n";
    return path;
}

// The samples as the shared device takes them with the default settings (32-bit float),
// decoded by ffmpeg from the bytes the stub serves.
std::string ffmpegSamples(const Testing::TempDir& dir, const std::string& file)
{
    const std::string raw = dir.file(std::filesystem::path(file).stem().string() + ".f32");
    EXPECT_EQ(Testing::runCommand("ffmpeg -v error -y -i '" + file + "' -f f32le -acodec pcm_f32le '" + raw + "'"), 0);
    return Testing::readFile(raw);
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The Qobuz and TIDAL APIs, the account service (its signer, its TIDAL proxy, the radio
// directory) and the files, on one TLS server.
class ServiceStub {
public:
    ServiceStub(const Testing::LoopbackTls& tls, std::map<std::string, std::string> files, std::string refusedAddress)
        : m_files(std::move(files)), m_refusedAddress(std::move(refusedAddress)),
          m_server([this](const LoopbackRequest& request) { return m_answer(request); }, tls)
    {
    }
    std::string base() const { return m_server.url(""); }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> found;
        for (const auto& request : m_server.requests())
            found.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
        return found;
    }
    std::vector<LoopbackRequest> requests() const { return m_server.requests(); }

private:
    static std::string query(const std::string& target, const std::string& name)
    {
        const auto at = target.find(name + "=");
        if (at == std::string::npos) return {};
        const auto from = at + name.size() + 1;
        return target.substr(from, target.find('&', from) - from);
    }
    static std::string trackJson(const std::string& id, const char* title, double seconds)
    {
        return "{\"id\":" + id + ",\"title\":\"" + title + "\",\"duration\":" + std::to_string(seconds) +
               ",\"streamable\":true,\"maximum_sampling_rate\":44.1,\"maximum_bit_depth\":16,"
               "\"performer\":{\"id\":3,\"name\":\"Ann Vale\"}}";
    }
    LoopbackReply m_answer(const LoopbackRequest& request)
    {
        const std::string path = request.target.substr(0, request.target.find('?'));
        const std::string id = query(request.target, "track_id");
        if (path == "/qobuz/user/login")
            return LoopbackReply::make(200,
                                       std::string("{\"user_auth_token\":\"") + kUserToken +
                                           "\",\"user\":{\"id\":1,\"credential\":{\"id\":2,\"parameters\":"
                                           "{\"label\":\"Studio\",\"lossless_streaming\":true}}}}",
                                       "application/json");
        if (path == "/account/token")
            return LoopbackReply::make(200,
                                       std::string("{\"accessToken\":\"") + kAccessToken +
                                           "\",\"expirationDate\":\"2099-01-01 00:00:00\"}",
                                       "application/json");
        if (path == "/qobuz/track/get") {
            if (id == "5810") return LoopbackReply::make(200, trackJson(id, "Night Train", 30.0), "application/json");
            if (id == "5811") return LoopbackReply::make(200, trackJson(id, "Local Secret", 1.0), "application/json");
            if (id == "5812") return LoopbackReply::make(200, trackJson(id, "Long Ride", 60.0), "application/json");
        }
        if (path == "/api/qobuztrackrequest")
            return LoopbackReply::make(200, m_server.url("/qobuz/track/getFileUrl?track_id=" + id + "&sig=x"), "text/plain");
        if (path == "/qobuz/track/getFileUrl") {
            const std::string address = id == "5811" ? m_refusedAddress : m_server.url("/files/" + id + ".flac");
            return LoopbackReply::make(200, "{\"url\":\"" + address + "\",\"mime_type\":\"audio/flac\"}", "application/json");
        }
        if (path.rfind("/files/", 0) == 0) {
            const auto file = m_files.find(path.substr(7));
            if (file != m_files.end()) return LoopbackReply::make(200, Testing::readFile(file->second), "audio/flac");
        }
        if (path == "/qobuz/track/reportStreamingStart" || path == "/qobuz/track/reportStreamingEnd")
            return LoopbackReply::make(200, "{\"status\":\"success\"}", "application/json");
        // TIDAL: the web sign-in, the session and its subscription, the token, a track and
        // its stream address.
        if (path == "/api/auth/tidalhires/loginuri")
            return LoopbackReply::make(200, "https://login.tidal.example.org/authorize?client_id=app&state=St9",
                                       "text/plain");
        if (path == "/api/auth/tidalhires/auth" && query(request.target, "code") == "C7" &&
            query(request.target, "state") == "St9")
            return LoopbackReply::make(200, R"({"success":true,"name":"ann@example.org"})", "application/json");
        if (path == "/api/tidalhires/sessions")
            return LoopbackReply::make(
                200, std::string("{\"sessionId\":\"") + kTidalSession + "\",\"userId\":77,\"countryCode\":\"DE\"}",
                "application/json");
        if (path == "/api/tidalhires/users/77/subscription")
            return LoopbackReply::make(200, R"({"subscription":{"type":"HIFI"},"highestSoundQuality":"LOSSLESS"})",
                                       "application/json");
        if (path == "/api/auth/tidalhires/accesstoken")
            return LoopbackReply::make(200,
                                       std::string("{\"accessToken\":\"") + kTidalToken +
                                           "\",\"expirationDate\":\"2099-01-01 00:00:00\"}",
                                       "application/json");
        if (path == "/v1/tracks/5900/")
            return LoopbackReply::make(200,
                                       R"({"id":5900,"title":"Harbour Lights","duration":2,"streamReady":true,)"
                                       R"("artists":[{"id":4,"name":"Ann Vale"}]})",
                                       "application/json");
        if (path == "/api/tidalhires/tracks/5900/urlpostpaywall")
            return LoopbackReply::make(
                200, "{\"urls\":[\"" + m_server.url("/files/5900.flac") + "\"],\"codec\":\"FLAC\"}", "application/json");
        if (path == "/api/auth/all/status")
            return LoopbackReply::make(200, R"([{"service":"lastfm","username":"ann"}])", "application/json");
        // Last.fm: the account service's sign-in and signatures, and the deliveries.
        if (path == "/api/auth/lastfm/auth" && request.target.find("token=tok1") != std::string::npos)
            return LoopbackReply::make(200, std::string("{\"success\":true,\"sessionKey\":\"") + kLastfmKey +
                                                "\",\"username\":\"ann\"}",
                                       "application/json");
        if (path == "/api/lastfm/updateNowPlaying" || path == "/api/lastfm/signedQuery") {
            const bool scrobble = path == "/api/lastfm/signedQuery";
            const std::string rest = request.target.substr(request.target.find('?') + 1);
            return LoopbackReply::make(200, m_server.url("/2.0/?") + rest + "&api_sig=0f" +
                                                (scrobble ? "" : "&method=track.updateNowPlaying"),
                                       "text/plain");
        }
        if (path == "/2.0/") return LoopbackReply::make(200, "<lfm status=\"ok\"/>", "text/xml");
        // The radio and podcast directory.
        if (path == "/api/airableLogin") return LoopbackReply::make(200, "{\"success\":true}", "application/json");
        if (path == "/api/airable/airable/play/radio/1234/56")
            return LoopbackReply::make(
                200,
                "{\"id\":[\"airable\",\"redirect\",\"x\"],\"url\":\"" + m_server.url("/files/station.flac") +
                    "\",\"content\":{\"id\":[\"airable\",\"radio\",1234],\"title\":\"Morning Wave\","
                    "\"streams\":[{\"id\":[\"airable\",\"radio.stream\",56],\"title\":\"Morning Wave, 44100, stereo, x\"}]}}",
                "application/json");
        if (path == "/api/airable/airable/play/feed.episode/7001/9")
            return LoopbackReply::make(
                200,
                "{\"id\":[\"airable\",\"redirect\",\"x\"],\"url\":\"" + m_server.url("/files/episode.flac") +
                    "\",\"content\":{\"id\":[\"airable\",\"feed.episode\",7001],\"title\":\"Episode One\","
                    "\"duration\":1,\"feed\":{\"id\":[\"airable\",\"feed\",42],\"title\":\"The Feed\"}}}",
                "application/json");
        return LoopbackReply::make(404, "{}", "application/json");
    }

    std::map<std::string, std::string> m_files;
    std::string m_refusedAddress;
    Testing::LoopbackHttpServer m_server;
};

// The settings that point every online part of the program at the stub.
void writeSettings(const Testing::TempHome& home, const std::string& base, const Testing::LoopbackTls& tls)
{
    std::filesystem::create_directories(home.configHome() + "/corvelane");
    std::ofstream settings(home.configHome() + "/corvelane/defaults.json");
    settings << "{\"OnlineServiceBaseUrl\":\"" << base << "\",\"TrustedCertificateFile\":\"" << tls.certificateFile
             << "\",\"QobuzApiBase\":\"" << base << "/qobuz\",\"QobuzAppId\":\"100200\","
             << "\"QobuzAccessTokenUrl\":\"" << base << "/account/token\",\"QobuzLoginAddressUrl\":\"" << base
             << "/account/login\",\"QobuzCodeExchangeUrl\":\"" << base << "/account/code?code=\","
             << "\"QobuzRevocationUrl\":\"" << base << "/account/revoke\",\"QobuzRedirectScheme\":\"forge\","
             << "\"TidalApiHost\":\"" << base << "\",\"TidalRedirectScheme\":\"forge\","
             << "\"LastfmDeliveryHosts\":\"" << base.substr(std::string("https://").size()) << "\"}";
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
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, device));
    const std::string station = dir.file("station.flac");
    const std::string episode = dir.file("episode.flac");
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + station + "' synth 1.2 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + episode + "' synth 1.0 brownnoise vol 0.5"), 0);
    const std::string expected = ffmpegSamples(dir, station) + ffmpegSamples(dir, episode);
    ASSERT_GT(expected.size(), 0u);
    ServiceStub stub(tls, {{"station.flac", station}, {"episode.flac", episode}}, "");
    writeSettings(home, stub.base(), tls);

    const Session run = runSession(home, dir, device, expected.size(), "directory");
    ASSERT_TRUE(run.started) << run.terminal;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    ASSERT_EQ(run.peer.exitStatus, 0) << run.peer.errors << run.peer.output;
    EXPECT_NE(run.peer.output.find("\"problems\": []"), std::string::npos) << run.peer.output << run.log;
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
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, device));
    const std::string track = dir.file("5900.flac");
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + track + "' synth 2 whitenoise vol 0.5"), 0);
    const std::string expected = ffmpegSamples(dir, track);
    ASSERT_GT(expected.size(), 0u);
    ServiceStub stub(tls, {{"5900.flac", track}}, "");
    writeSettings(home, stub.base(), tls);

    const Session run = runSession(home, dir, device, expected.size(), "tidal");
    ASSERT_TRUE(run.started) << run.terminal;
    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    ASSERT_EQ(run.peer.exitStatus, 0) << run.peer.errors << run.peer.output;
    EXPECT_NE(run.peer.output.find("\"problems\": []"), std::string::npos) << run.peer.output << run.log;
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
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", fileDeviceConfig(dir, device));
    const std::string played = dir.file("5810.flac");
    const std::string local = dir.file("local.flac");
    const std::string longer = dir.file("5812.flac");
    // Thirty seconds: the shortest track a play of which Last.fm counts.
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + played + "' synth 30 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + local + "' synth 1.0 pinknoise vol 0.5"), 0);
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + longer + "' synth 60 sine 440 vol 0.5"), 0);
    const std::string expected = ffmpegSamples(dir, played);
    const std::string refused = ffmpegSamples(dir, local);
    ASSERT_GT(expected.size(), 0u);

    ServiceStub stub(tls, {{"5810.flac", played}, {"5812.flac", longer}}, "file://" + local);
    writeSettings(home, stub.base(), tls);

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

    // The service heard of the track that played through once: its start, then its end.
    const auto paths = stub.paths();
    std::string reports;
    for (const auto& request : stub.requests())
        if (request.target.rfind("/qobuz/track/reportStreaming", 0) == 0) reports += request.target + " " + request.body + "\n";
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "POST /qobuz/track/reportStreamingStart"), 1) << reports;
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "POST /qobuz/track/reportStreamingEnd"), 1) << reports;
    EXPECT_NE(reports.find("\"track_id\":5810"), std::string::npos) << reports;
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
