// A listener without a sound card picks gmediarender in the output chooser of the real program
// under a real X server, in a network namespace of its own: the renderer is listed in the
// chooser's network section, a click on its row makes it the output, and a track played then
// reaches the renderer sample for sample.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace TestFile_app_RendererChooserProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(RendererChooserProgram, TheChoosersNetworkRowMakesTheRendererTheOutputThatPlays)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                   "command -v playerctl && command -v sox") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    CORVELANE_UPNP_IN_NAMESPACE();
    TempHome home;
    TempDir dir;
    const std::string capture = dir.file("capture.wav");
    BackgroundPeer renderer({"gmediarender", "-I", "v0", "-f", "ChooserRenderer", "-u",
                             "33333333-4444-5555-6666-777777777777", "--logfile", "stdout", "--gstout-audiopipe",
                             "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink sync=true "
                             "location=" + capture});
    ASSERT_TRUE(renderer.waitForLine("Ready for rendering", 30000)) << renderer.output();

    const std::string track = dir.file("track.flac");
    ASSERT_EQ(runCommand("sox -n -r 44100 -b 16 -c 2 '" + track + "' synth 3 whitenoise vol 0.5"), 0);
    const std::string raw = dir.file("track.s16");
    ASSERT_EQ(runCommand("sox '" + track + "' -b 16 -e signed-integer -L -t raw '" + raw + "'"), 0);
    const std::string expectedBytes = readFile(raw);
    const std::vector<std::uint8_t> expected(expectedBytes.begin(), expectedBytes.end());
    ASSERT_GT(expected.size(), 0u);

    // No sound card: ALSA's default names a card that is not there. Renderers are searched on
    // the namespace's own interface; no onboarding covers the window.
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type hw card 7 }\n";
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    ScopedEnv appearance("CORVELANE_APPEARANCE", std::nullopt);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string terminal = dir.file("terminal.out");

    const PeerResult session = runPeer(
        {Testing::sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", "/usr/bin/python3",
         sourceDir() + "/tests/app/renderer_chooser_session.py", programPath(), terminal, capture,
         std::to_string(expected.size()), "[UPnP] ChooserRenderer", (shots / "renderer-chooser").string(), track});
    const std::string log = readFile(terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject());
    const auto& seen = summary["seen"];
    EXPECT_TRUE(seen.HasMember("network_rows") && seen["network_rows"].GetInt() == 1) << session.output;
    ASSERT_TRUE(seen.HasMember("picked") && seen["picked"].IsString()) << session.output << log;
    EXPECT_STREQ(seen["picked"].GetString(), "[UPnP] ChooserRenderer");
    EXPECT_TRUE(seen.HasMember("played") && seen["played"].GetBool()) << session.output << log << renderer.output();
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
    const auto samples = capturedWaveSamples(capture);
    ASSERT_GE(samples.size(), expected.size()) << log;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()))
        << "the renderer wrote the track sample for sample";
}

}  // namespace TestFile_app_RendererChooserProgramTest
