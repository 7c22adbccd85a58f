// The program with a network renderer chosen as its output: the renderer on the chosen
// interface is found, and files given on the command line play on it, sample for sample.
// Runs in a network namespace of its own with gmediarender as the renderer.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>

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
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + first + "' synth 5 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + second + "' synth 1.5 pinknoise vol 0.5"), 0);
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
    ASSERT_GE(samples.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()))
        << "the renderer wrote both tracks sample for sample, back to back";
    EXPECT_NE(log.find("UPnP stack initialized using specified interface: v0"), std::string::npos) << log;
}

}  // namespace TestFile_app_RendererProgramTest
