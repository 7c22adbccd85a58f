// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a real X server with two 30-second files playing: a drag of the transport
// row's position slider moves the player to the place under the pointer at the release, with one
// seek the desktop's media controls see, and each wheel click over the volume slider steps the
// volume once. The window is written into the build folder for a person to look at. A pause
// clicked in the window puts the bar's info line in a box just above the position slider, as
// wide as the slider, until playing goes on.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace TestFile_app_TransportRowProgramTest {

using namespace Corvelane;

namespace {

// The number after "name " in the session's output; NaN without one.
double valueOf(const std::string& output, const std::string& name)
{
    const auto at = output.find("\n" + name + " ");
    if (at == std::string::npos) return NAN;
    std::istringstream in(output.substr(at + name.size() + 2));
    double v = NAN;
    in >> v;
    return v;
}

// The four numbers after "name " in the session's output, as a screen rectangle.
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Place> placeOf(const std::string& output, const std::string& name)
{
    const auto at = output.find("\n" + name + " ");
    Place p;
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at + name.size() + 2, "%d %d %d %d", &p.x, &p.y, &p.width, &p.height) != 4)
        return std::nullopt;
    return p;
}

}  // namespace

TEST(TransportRowProgram, APauseClickedInTheWindowShowsTheInfoLineInABoxJustAboveThePositionSlider)
{
    Testing::TempHome home;
    const std::string track = home.dir().file("a.flac");
    ASSERT_EQ(Testing::makeFixtureFile(track, Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 30, 440, "0.5")), 0);
    // The words and places are read where an assistive technology reads them.
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    Testing::WindowSession session(home);
    EXPECT_EQ(session.run("info_line_session.py", {track}), 0) << session.output << session.programLogTail(60);
    const std::string output = "\n" + session.output;
    EXPECT_EQ(session.missingInOrder({"status Playing", "status Paused", "status Playing", "info line after play gone"}),
              "")
        << session.output << session.programLogTail(60);
    const auto line = placeOf(output, "info line"), slider = placeOf(output, "slider");
    ASSERT_TRUE(line && slider) << session.output;
    ASSERT_GT(slider->width, 100) << session.output;
    // The words sit 10 in from each side of a box of the slider's width, centred over it.
    EXPECT_NEAR(line->x + line->width / 2.0, slider->x + slider->width / 2.0, 2) << session.output;
    EXPECT_GE(line->x, slider->x + 8) << session.output;
    EXPECT_LE(line->x + line->width, slider->x + slider->width - 8) << session.output;
    // Above the slider, over the content's bottom edge: the bar's buttons lie between them.
    const int gap = slider->y - (line->y + line->height);
    EXPECT_GT(gap, 10) << session.output;
    EXPECT_LT(gap, 80) << session.output;
    // One line of the interface's small size, not a message across the content.
    EXPECT_LT(line->height, 40) << session.output;
    EXPECT_NE(output.find("\"exit\": 0"), std::string::npos) << session.output;
}

TEST(TransportRowProgram, ADragSeeksOnceToThePlaceUnderThePointerAndTheWheelStepsTheVolume)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                            "command -v playerctl && command -v dbus-monitor && command -v sox") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl, dbus-monitor or sox missing";
    Testing::TempHome home;
    {
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("asound.conf"));
    const std::string a = home.dir().file("a.flac"), b = home.dir().file("b.flac");
    for (const auto& [path, tone] : {std::pair{a, 440}, std::pair{b, 660}})
        ASSERT_EQ(Testing::makeFixtureFile(
                      path, Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 30, tone, "0.6") + " tremolo 0.3 80"),
                  0);
    // The window logs where its transport row's sliders are; no onboarding covers it; the
    // program's own volume at half, which the wheel steps; the slider shows the waveform.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("VolumeControlType", 2);
    // Below the level that asks before playing loud.
    Util::UserDefaults::setDouble("VolumeControlSWValue", 0.5);
    Util::UserDefaults::setInteger("WaveformDisplay", 1);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string shot = (shots / "controls-transport-row.png").string();
    std::filesystem::remove(shot);
    const std::string log = home.dir().file("program.out");
    std::string output;
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const int status = Testing::runCommand(Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" +
                                               Testing::sourceDir() + "/tests/app/transport_session.sh' '" +
                                               Testing::programPath() + "' '" + log + "' '" + shot + "' '" + a +
                                               "' '" + b + "' 2>&1",
                                           &output);
    output = "\n" + output;
    ASSERT_EQ(status, 0) << output << Testing::readFile(log);
    EXPECT_NE(output.find("\nstatus Playing\n"), std::string::npos) << output;
    // The place under the pointer at the release, in seconds of the 30-second track.
    const double sliderX = valueOf(output, "slider"), sliderWidth = valueOf(output, "slider " + std::to_string(int(sliderX)));
    ASSERT_GT(sliderWidth, 200) << output;
    const double expected = (valueOf(output, "released") - sliderX) / sliderWidth * 30;
    // The seek went to the place itself; the player plays on from there.
    EXPECT_NEAR(valueOf(output, "seeked") / 1e6, expected, 1.0) << output;
    const double position = valueOf(output, "position");
    EXPECT_GE(position, expected - 1) << output;
    EXPECT_LT(position, 30) << output;
    EXPECT_EQ(valueOf(output, "seeked signals"), 1) << "one seek for the whole drag\n" << output << Testing::readFile(log);
    const double before = valueOf(output, "volume before");
    // A wheel turned away from the user raises the volume.
    EXPECT_NEAR(valueOf(output, "volume after away"), std::min(1.0, before + 0.05), 1e-6) << output;
    EXPECT_NEAR(valueOf(output, "volume after towards"), before, 1e-6) << output;
    EXPECT_NE(output.find("\nshot written\n"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_NE(output.find("\nexit 0\n"), std::string::npos) << output;
}

}  // namespace TestFile_app_TransportRowProgramTest
