// SPDX-License-Identifier: GPL-3.0-or-later
// The program with a network renderer chosen as its output: the renderer on the chosen
// interface is found, and files given on the command line play on it, sample for sample.
// Runs in a network namespace of its own with gmediarender as the renderer.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/CastStubReceiver.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/PrivateAvahi.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace TestFile_app_RendererProgramTest {

using namespace Corvelane;

namespace {

constexpr const char* kRendererUuid = "22222222-3333-4444-5555-666666666666";

// The 16-bit little-endian samples of `file`, as the renderer's pipeline writes them.
std::vector<std::uint8_t> pcmSamples(const Testing::TempDir& dir, const std::string& file)
{
    const std::string raw = dir.file(std::filesystem::path(file).stem().string() + ".s16");
    EXPECT_EQ(Testing::runCommand("sox '" + file + "' -b 16 -e signed-integer -L -t raw '" + raw + "'"), 0);
    const std::string bytes = Testing::readFile(raw);
    return {bytes.begin(), bytes.end()};
}

// The 16-bit stereo samples ffmpeg decodes from `file` (a track, or a served WAVE file).
std::vector<std::uint8_t> decodedSamples(const Testing::TempDir& dir, const std::string& file, const std::string& name)
{
    const std::string raw = dir.file(name + ".s16");
    EXPECT_EQ(Testing::runCommand("ffmpeg -v error -y -i '" + file + "' -f s16le -acodec pcm_s16le -ac 2 '" + raw + "'"), 0);
    const std::string bytes = Testing::readFile(raw);
    return {bytes.begin(), bytes.end()};
}

std::uint64_t castFileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

TEST(RendererProgram, FilesOnTheCommandLinePlayOnTheChosenRendererAsTheirExactConcatenation)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string capture = dir.file("capture.wav");
    Testing::BackgroundPeer renderer({"gmediarender", "-I", "v0", "-f", "ProgramRenderer", "-u", kRendererUuid,
                                      "--logfile", "stdout", "--gstout-audiopipe",
                                      "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink "
                                      "sync=true location=" + capture});
    ASSERT_TRUE(renderer.waitForLine("Ready for rendering", 30000)) << renderer.output();

    const std::string first = dir.file("first.flac");
    const std::string second = dir.file("second.flac");
    ASSERT_EQ(Testing::makeFixtureFile(first, "sox -n -r 44100 -b 16 -c 2 {out} synth 5 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::makeFixtureFile(second, "sox -n -r 44100 -b 16 -c 2 {out} synth 1.5 pinknoise vol 0.5"), 0);
    std::vector<std::uint8_t> expected = pcmSamples(dir, first);
    const auto tail = pcmSamples(dir, second);
    expected.insert(expected.end(), tail.begin(), tail.end());
    ASSERT_GT(expected.size(), 0u);

    // What a listener sets once in the audio settings: the interface and the renderer.
    // The debug log says when the renderer was found.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 1);
    Util::UserDefaults::setString("PreferredAudioDeviceUID", std::string("uuid:") + kRendererUuid);

    // A session bus of its own, for the play command a media key would send.
    std::string bus;
    ASSERT_EQ(Testing::runCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1", &bus), 0);
    Testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, bus.find('\n')));
    const std::string busPid = bus.substr(bus.find('\n') + 1);

    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const Testing::PeerResult run =
        Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/renderer_session.py",
                          Testing::programPath(), logPath, capture, std::to_string(expected.size()), first, second});
    Testing::runCommand("kill " + busPid);
    const std::string log = Testing::readFile(logPath);
    rapidjson::Document summary;
    summary.Parse(run.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << run.output << run.errors << log;
    EXPECT_TRUE(summary["found"].GetBool()) << log;
    // The renderer's volume is at its top: asked at most once (not while its level is still
    // being read back).
    EXPECT_LE(summary["asked"].GetInt(), 1);
    EXPECT_TRUE(summary["played"].GetBool()) << Testing::capturedWaveSamples(capture).size() << " bytes of "
                                              << expected.size() << "\n" << log << renderer.output();
    EXPECT_EQ(summary["status"].GetInt(), 0) << log;
    const auto samples = Testing::capturedWaveSamples(capture);
    ASSERT_GE(samples.size(), expected.size()) << run.output << log << renderer.output();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()))
        << "the renderer wrote both tracks sample for sample, back to back";
    EXPECT_NE(log.find("UPnP stack initialized using specified interface: v0"), std::string::npos) << log;
}

// An attacker on the network, with no token, holds 1,100 idle connections on the remote port
// and 64 addresses' worth of slow request heads on the served-file port while a track plays to
// the renderer: the program refuses or times them out, the renderer still gets every sample,
// and the remote port answers once the flood ends.
TEST(RendererProgram, AFloodOfIdleConnectionsWhileARendererPlaysEndsNeitherThePlayNorTheProgram)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string capture = dir.file("capture.wav");
    Testing::BackgroundPeer renderer({"gmediarender", "-I", "v0", "-f", "FloodedRenderer", "-u", kRendererUuid,
                                      "--logfile", "stdout", "--gstout-audiopipe",
                                      "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink "
                                      "sync=true location=" + capture});
    ASSERT_TRUE(renderer.waitForLine("Ready for rendering", 30000)) << renderer.output();

    const std::string track = dir.file("track.flac");
    ASSERT_EQ(Testing::makeFixtureFile(track, "sox -n -r 44100 -b 16 -c 2 {out} synth 12 whitenoise vol 0.5"), 0);
    const std::vector<std::uint8_t> expected = pcmSamples(dir, track);
    ASSERT_GT(expected.size(), 0u);

    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 1);
    Util::UserDefaults::setString("PreferredAudioDeviceUID", std::string("uuid:") + kRendererUuid);

    std::string bus;
    ASSERT_EQ(Testing::runCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1", &bus), 0);
    Testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, bus.find('\n')));
    const std::string busPid = bus.substr(bus.find('\n') + 1);

    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const Testing::PeerResult run =
        Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/flood_session.py",
                          Testing::programPath(), logPath, capture, std::to_string(expected.size()), track});
    Testing::runCommand("kill " + busPid);
    const std::string log = Testing::readFile(logPath);
    rapidjson::Document summary;
    summary.Parse(run.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << run.output << run.errors << log;
    const auto flag = [&](const char* name) { return summary.HasMember(name) && summary[name].IsBool() && summary[name].GetBool(); };
    ASSERT_TRUE(flag("ready")) << run.output << log;
    ASSERT_TRUE(flag("playing")) << run.output << log << renderer.output();
    EXPECT_TRUE(flag("survived")) << run.output << run.errors << log;
    EXPECT_TRUE(flag("played")) << run.output << log << renderer.output();
    EXPECT_EQ(summary["answered"].GetInt(), 200) << run.output << log;
    EXPECT_EQ(summary["status"].GetInt(), 0) << run.output << run.errors << log;
    const auto samples = Testing::capturedWaveSamples(capture);
    ASSERT_GE(samples.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin())) << "the flood cost the renderer no sample";
}

// A new user on a machine without a sound card: a paired client lists the renderers, picks
// gmediarender by its identifiers with a 96 kHz limit, the two files play on it as their
// exact concatenation, a pause from the desktop pauses the renderer, and after a restart the
// renderer is still the device in use, its limit kept in the library and its rates within
// it, and a pause from the desktop pauses the renderer.
TEST(RendererProgram, AClientPicksTheRendererWithoutALocalDeviceAndTheChoiceOutlivesARestart)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string capture = dir.file("capture.wav");
    Testing::BackgroundPeer renderer({"gmediarender", "-I", "v0", "-p", "49494", "-f", "PickedRenderer", "-u",
                                      kRendererUuid, "--logfile", "stdout", "--gstout-audiopipe",
                                      "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink "
                                      "sync=true location=" + capture});
    ASSERT_TRUE(renderer.waitForLine("Ready for rendering", 30000)) << renderer.output();

    const std::string first = dir.file("first.flac");
    const std::string second = dir.file("second.flac");
    ASSERT_EQ(Testing::makeFixtureFile(first, "sox -n -r 44100 -b 16 -c 2 {out} synth 5 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::makeFixtureFile(second, "sox -n -r 44100 -b 16 -c 2 {out} synth 5 pinknoise vol 0.5"), 0);
    std::vector<std::uint8_t> expected = pcmSamples(dir, first);
    const auto tail = pcmSamples(dir, second);
    expected.insert(expected.end(), tail.begin(), tail.end());

    // No sound card: ALSA's default device names a card that is not there. The interface
    // renderers are searched on is the namespace's own.
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type hw card 7 }\n";
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");

    std::string bus;
    ASSERT_EQ(Testing::runCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1", &bus), 0);
    Testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, bus.find('\n')));
    const std::string busPid = bus.substr(bus.find('\n') + 1);

    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const Testing::PeerResult run = Testing::runPeer(
        {"/usr/bin/python3", Testing::sourceDir() + "/tests/app/renderer_pick_session.py", Testing::programPath(),
         logPath, capture, std::to_string(expected.size()), dir.file("terminal.out"),
         std::string("uuid:") + kRendererUuid, "http://127.0.0.2:49494/upnp/control/rendertransport1", first, second});
    Testing::runCommand("kill " + busPid);
    const std::string log = Testing::readFile(logPath);
    rapidjson::Document summary;
    summary.Parse(run.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << run.output << run.errors << log;
    const auto flag = [&](const char* name) { return summary.HasMember(name) && summary[name].IsBool() && summary[name].GetBool(); };
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << run.output;
    ASSERT_TRUE(flag("listed")) << run.output << log;
    EXPECT_TRUE(flag("chosen")) << run.output << log;
    EXPECT_TRUE(flag("played")) << run.output << log << renderer.output();
    EXPECT_TRUE(flag("repeating")) << run.output << log;
    EXPECT_TRUE(flag("rendererPaused")) << run.output << log;
    EXPECT_EQ(summary["status"].GetInt(), 0) << log;
    const auto samples = Testing::capturedWaveSamples(capture + ".first");
    ASSERT_GE(samples.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()))
        << "the renderer wrote both tracks sample for sample, back to back";

    // The restart: the renderer in use again, with the limit the client gave it.
    EXPECT_TRUE(flag("activeAgain")) << run.output << log;
    EXPECT_TRUE(summary.HasMember("maxPcmAgain") && summary["maxPcmAgain"].IsInt() &&
                summary["maxPcmAgain"].GetInt() == 96000)
        << run.output << log;
    // The rates it offers follow that limit from the start, not only after a later selection.
    std::vector<int> ratesAgain;
    if (summary.HasMember("pcmRatesAgain") && summary["pcmRatesAgain"].IsArray())
        for (const auto& rate : summary["pcmRatesAgain"].GetArray())
            if (rate.IsInt()) ratesAgain.push_back(rate.GetInt());
    EXPECT_FALSE(ratesAgain.empty()) << run.output;
    EXPECT_TRUE(std::all_of(ratesAgain.begin(), ratesAgain.end(), [](int rate) { return rate <= 96000; })) << run.output;
    EXPECT_NE(std::find(ratesAgain.begin(), ratesAgain.end(), 96000), ratesAgain.end()) << run.output;
    EXPECT_EQ(summary["statusAgain"].GetInt(), 0) << log;
    const std::string stored = Testing::sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                                                    "SELECT settings FROM USER_AUDIO_DEVICES;");
    EXPECT_NE(stored.find("96000"), std::string::npos) << stored;
    // gmediarender has no play modes: its "not implemented" is no error.
    EXPECT_EQ(log.find("[error]: UPnP Error 501 setting play mode"), std::string::npos) << log;
}

TEST(RendererProgram, FilesOnTheCommandLinePlayOnTheChosenCastReceiverAsOneServedFile)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    Testing::TempHome home;
    Testing::TempDir dir;
    // The receivers are announced on a private Avahi daemon the program reaches through
    // the bus address it inherits.
    Testing::PrivateAvahi avahi;
    ASSERT_TRUE(avahi.running()) << avahi.why();

    const std::string first = dir.file("first.flac");
    const std::string second = dir.file("second.flac");
    ASSERT_EQ(Testing::makeFixtureFile(first, "sox -n -r 44100 -b 16 -c 2 {out} synth 5 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::makeFixtureFile(second, "sox -n -r 44100 -b 16 -c 2 {out} synth 1.5 pinknoise vol 0.5"), 0);
    std::vector<std::uint8_t> expected = decodedSamples(dir, first, "first");
    const auto tail = decodedSamples(dir, second, "second");
    expected.insert(expected.end(), tail.begin(), tail.end());
    ASSERT_GT(expected.size(), 0u);
    const std::uint64_t wanted = 44 + expected.size();

    // The receiver fetches the file its LOAD names, and reports as its play time what it has
    // fetched, as a receiver playing as fast as it reads would.
    const std::string fetched = dir.file("fetched.wav");
    std::mutex loadMutex;
    std::string contentId;
    const Testing::LoopbackTls tls = Testing::makeLoopbackCertificate(dir.path().string(), "receiver");
    Testing::CastStubReceiver receiver(tls, true);
    receiver.setResponder([&](const Testing::StubFrame& frame) {
        if (frame.namespaceText == Testing::kStubMediaNs && (frame.type == "LOAD" || frame.type == "GET_STATUS")) {
            rapidjson::Document payload;
            payload.Parse(frame.payload.c_str());
            std::lock_guard lock(loadMutex);
            if (frame.type == "LOAD" && payload.IsObject() && payload.HasMember("media") &&
                payload["media"].HasMember("contentId"))
                contentId = payload["media"]["contentId"].GetString();
            const std::uint64_t bytes = castFileSize(fetched);
            const double seconds = bytes > 44 ? static_cast<double>(bytes - 44) / 176400.0 : 0.0;
            return Testing::CastStubReceiver::frame(
                Testing::kStubMediaNs, frame.destinationId, frame.sourceId,
                "{\"type\":\"MEDIA_STATUS\",\"requestId\":" + std::to_string(frame.requestId) +
                    ",\"status\":[{\"mediaSessionId\":7,\"playerState\":\"PLAYING\",\"currentTime\":" +
                    std::to_string(seconds) + ",\"media\":{\"contentId\":\"" + contentId + "\"}}]}");
        }
        return Testing::CastStubReceiver::standardReply(frame);
    });
    Testing::PeerAnnouncement announcement("Stub receiver", "_googlecast._tcp", receiver.port(),
                                           {"id=stub-receiver-id", "fn=Stub receiver", "md=Stub Audio", "ca=2053",
                                            "rs=", "ic=/setup/icon.png"});
    ASSERT_TRUE(announcement.started());

    // The receiver's fetch: ranges from where the file ends until the whole of both tracks
    // came, for a read may end early while the next track is still loading.
    std::atomic<bool> fetching{true};
    std::thread fetcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (fetching && std::chrono::steady_clock::now() < deadline && castFileSize(fetched) < wanted) {
            std::string url;
            {
                std::lock_guard lock(loadMutex);
                url = contentId;
            }
            if (url.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            const std::uint64_t have = castFileSize(fetched);
            Testing::runCommand("curl -s --max-time 20 -r " + std::to_string(have) + "-" + std::to_string(wanted - 1) +
                                " '" + url + "' >> '" + fetched + "'");
        }
    });

    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 2);
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "stub-receiver-id");

    std::string bus;
    ASSERT_EQ(Testing::runCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1", &bus), 0);
    Testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, bus.find('\n')));
    const std::string busPid = bus.substr(bus.find('\n') + 1);
    Testing::ScopedEnv foundLine("CORVELANE_TEST_FOUND_LINE", std::string("Chromecast Device added: Stub receiver"));

    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const Testing::PeerResult run =
        Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/renderer_session.py",
                          Testing::programPath(), logPath, fetched, std::to_string(expected.size()), first, second});
    Testing::runCommand("kill " + busPid);
    fetching = false;
    fetcher.join();
    const std::string log = Testing::readFile(logPath);
    rapidjson::Document summary;
    summary.Parse(run.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << run.output << run.errors << log;
    ASSERT_TRUE(summary["found"].GetBool()) << log;
    EXPECT_TRUE(summary["played"].GetBool()) << castFileSize(fetched) << " bytes of " << wanted << "\n" << log;
    EXPECT_EQ(summary["status"].GetInt(), 0) << log;

    // The session as the receiver saw it: the media receiver launched, one file loaded, and
    // both tracks in it, back to back.
    ASSERT_FALSE(receiver.framesOf(Testing::kStubReceiverNs, "LAUNCH").empty()) << log;
    EXPECT_EQ(receiver.framesOf(Testing::kStubMediaNs, "LOAD").size(), 1u) << log;
    EXPECT_NE(contentId.find("/corvelane/castAudio_"), std::string::npos) << contentId;
    const auto samples = decodedSamples(dir, fetched, "fetched");
    ASSERT_GE(samples.size(), expected.size()) << log;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()))
        << "the served file holds both tracks sample for sample, back to back";
    // The quit ended the receiver's session.
    EXPECT_FALSE(receiver.framesOf(Testing::kStubMediaNs, "STOP").empty()) << log;
}

}  // namespace TestFile_app_RendererProgramTest
