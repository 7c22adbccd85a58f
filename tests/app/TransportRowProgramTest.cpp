// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a real X server with two 30-second files playing: a drag of the transport
// row's position slider moves the player to the place under the pointer at the release, with one
// seek the desktop's media controls see, and each wheel click over the volume slider steps the
// volume once. The window is written into the build folder for a person to look at.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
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

}  // namespace

TEST(TransportRowProgram, ADragSeeksOnceToThePlaceUnderThePointerAndTheWheelStepsTheVolume)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                            "command -v playerctl && command -v dbus-monitor && command -v sox") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, playerctl, dbus-monitor or sox missing";
    Testing::TempHome home;
    {
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("asound.conf"));
    const std::string a = home.dir().file("a.flac"), b = home.dir().file("b.flac");
    for (const auto& [path, tone] : {std::pair{a, "440"}, std::pair{b, "660"}})
        ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + path + "' synth 30 sine " + tone + " vol 0.6 tremolo 0.3 80"), 0);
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
    const int status = Testing::runCommand(Testing::xServerRun() + " -s '-screen 0 1600x1000x24' dbus-run-session -- '" +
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
