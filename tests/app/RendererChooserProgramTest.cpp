// SPDX-License-Identifier: GPL-3.0-or-later
// A listener without a sound card picks gmediarender in the output chooser of the real program
// under a real X server, in a network namespace of its own: the renderer is listed in the
// chooser's network section, a click on its row makes it the output, and a track played then
// reaches the renderer sample for sample; also while another copy of the program runs.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <filesystem>
#include <fstream>

namespace TestFile_app_RendererChooserProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

constexpr const char* kRendererUuid = "33333333-4444-5555-6666-777777777777";

bool programChecksAvailable()
{
    return runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                      "command -v playerctl && command -v sox") == 0;
}

// No sound card: ALSA's default names a card that is not there.
std::string noSoundCardConfig(const TempDir& dir)
{
    std::ofstream config(dir.file("asound.conf"));
    config << "</usr/share/alsa/alsa.conf>\npcm.!default { type hw card 7 }\n";
    return dir.file("asound.conf");
}

// gmediarender on the namespace's interface, its samples written into `capture`.
std::unique_ptr<BackgroundPeer> startRenderer(const std::string& capture)
{
    return std::make_unique<BackgroundPeer>(std::vector<std::string>{
        "gmediarender", "-I", "v0", "-f", "ChooserRenderer", "-u", kRendererUuid, "--logfile", "stdout",
        "--gstout-audiopipe",
        "audioconvert ! audio/x-raw,format=S16LE,channels=2 ! wavenc ! filesink sync=true location=" + capture});
}

std::string shotPath(const std::string& name)
{
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    return (shots / name).string();
}

// The program in the present home under a real X server with a session bus of its own, driven
// by the session script `script` (its own output into `terminal`, then `arguments`), as a
// listener without a sound card and with debug logs on, no onboarding covering the window.
PeerResult runWindowSession(const TempDir& dir, const std::string& script, const std::string& terminal,
                            const std::vector<std::string>& arguments)
{
    ScopedEnv alsa("ALSA_CONFIG_PATH", noSoundCardConfig(dir));
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    ScopedEnv appearance("CORVELANE_APPEARANCE", std::nullopt);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    std::vector<std::string> argv{sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24",
                                  "dbus-run-session", "--", "/usr/bin/python3", sourceDir() + "/tests/app/" + script,
                                  programPath(), terminal};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runPeer(argv);
}

// The program in the present home, under a real X server, as a listener without a sound card
// uses it: the chooser's network section lists the renderer, a click on its row makes it the
// output, and a track played then reaches the renderer (its pipeline writes `capture`) sample
// for sample.
void expectTheChoosersRendererRowPlays(const TempDir& dir, const BackgroundPeer& renderer, const std::string& capture)
{
    const std::string track = dir.file("track.flac");
    ASSERT_EQ(makeFixtureFile(track, "sox -n -r 44100 -b 16 -c 2 {out} synth 3 whitenoise vol 0.5"), 0);
    const std::string raw = dir.file("track.s16");
    ASSERT_EQ(runCommand("sox '" + track + "' -b 16 -e signed-integer -L -t raw '" + raw + "'"), 0);
    const std::string expectedBytes = readFile(raw);
    const std::vector<std::uint8_t> expected(expectedBytes.begin(), expectedBytes.end());
    ASSERT_GT(expected.size(), 0u);

    // Renderers are searched on the namespace's own interface.
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    const std::string terminal = dir.file("terminal.out");
    const PeerResult session =
        runWindowSession(dir, "renderer_chooser_session.py", terminal,
                         {capture, std::to_string(expected.size()), "[UPnP] ChooserRenderer", shotPath("renderer-chooser"), track});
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

}  // namespace

TEST(RendererChooserProgram, TheChoosersNetworkRowMakesTheRendererTheOutputThatPlays)
{
    if (!programChecksAvailable())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    CORVELANE_UPNP_IN_NAMESPACE();
    TempHome home;
    TempDir dir;
    const std::string capture = dir.file("capture.wav");
    const auto renderer = startRenderer(capture);
    ASSERT_TRUE(renderer->waitForLine("Ready for rendering", 30000)) << renderer->output();
    expectTheChoosersRendererRowPlays(dir, *renderer, capture);
}

// Another listener's copy of the program already runs on the machine, its UPnP stack holding
// the port the library takes first: a copy started now, in a home of its own, still finds the
// renderer and plays to it, and the first copy keeps it too.
TEST(RendererChooserProgram, ACopyStartedWhileAnotherCopyRunsFindsTheRendererToo)
{
    if (!programChecksAvailable())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    CORVELANE_UPNP_IN_NAMESPACE();
    TempHome firstHome;
    TempDir dir;
    const std::string capture = dir.file("capture.wav");
    const auto renderer = startRenderer(capture);
    ASSERT_TRUE(renderer->waitForLine("Ready for rendering", 30000)) << renderer->output();

    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    const std::string firstLog = dir.file("first.err");
    pid_t first = -1;
    {
        ScopedEnv alsa("ALSA_CONFIG_PATH", noSoundCardConfig(dir));
        ScopedEnv platform("QT_QPA_PLATFORM", std::string("offscreen"));
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        first = Platform::spawnProgram({programPath()}, {"/dev/null", "/dev/null", firstLog});
    }
    ASSERT_GT(first, 0);
    const std::string added = std::string("UPnP Device added UID: uuid:") + kRendererUuid;
    const bool firstFound = Dispatch::MainQueue::instance().runUntil(
        Testing::FileHolds(firstLog, added), std::chrono::seconds(90));
    if (firstFound) {
        TempHome secondHome;
        expectTheChoosersRendererRowPlays(dir, *renderer, capture);
    }
    ::kill(first, SIGTERM);
    Platform::waitForProgram(first);
    ASSERT_TRUE(firstFound) << readFile(firstLog);
    EXPECT_EQ(readFile(firstLog).find("UPnP library initialisation failed"), std::string::npos) << readFile(firstLog);
}

// With no network but loopback the renderer stack has no interface to start on: the chooser
// says so with its network alert, a drawn alert button named for the failure with the words
// beside it, and the alert opens the popup that gives the reason.
TEST(RendererChooserProgram, AStackThatCannotStartIsSaidInTheChooser)
{
    if (!programChecksAvailable())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl or sox missing";
    CORVELANE_UPNP_IN_NAMESPACE_OF(UpnpNamespace::loopbackOnly);
    TempHome home;
    TempDir dir;
    const std::string terminal = dir.file("terminal.out");
    ScopedEnv reader("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    const PeerResult session =
        runWindowSession(dir, "renderer_stack_error_session.py", terminal, {shotPath("renderer-stack-error")});
    const std::string log = readFile(terminal);
    rapidjson::Document summary;
    ASSERT_TRUE(readSessionSummary(session, summary)) << session.output << log;
    const auto& seen = summary["seen"];
    EXPECT_TRUE(seen.HasMember("alert") && seen["alert"].GetBool()) << session.output;
    // The alert button: the words beside it, its drawn disc, the mark cut out of it.
    EXPECT_TRUE(seen.HasMember("alert_said_beside") && seen["alert_said_beside"].GetBool()) << session.output;
    EXPECT_TRUE(seen.HasMember("alert_red_share") && seen["alert_red_share"].GetDouble() > 0.4) << session.output;
    EXPECT_TRUE(seen.HasMember("alert_mark_cut_out") && seen["alert_mark_cut_out"].GetBool()) << session.output;
    EXPECT_TRUE(seen.HasMember("popup") && seen["popup"].GetBool()) << session.output << log;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
}

}  // namespace TestFile_app_RendererChooserProgramTest
