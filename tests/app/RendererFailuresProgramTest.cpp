// SPDX-License-Identifier: GPL-3.0-or-later
// Network renderers that fail, in the real program under an X server and in a network
// namespace of its own: gmediarender killed while it plays is said within 5 s in the window's
// info line, in the companion app's info-line event and through MPRIS, which stops saying
// Playing, with no exclusive-playback notice before; Play afterwards plays the same track on
// the local device. The project's scripted renderer refusing every format gives one popup,
// however often Play is pressed.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace TestFile_app_RendererFailuresProgramTest {

using namespace Corvelane;

// A listener whose preferred output is the renderer `udn` on the namespace's interface, with a
// track of `seconds` to play and its local device a file (what plays there is seen in it).
struct RendererListener {
    Testing::TempHome home;
    Testing::WindowSession window{home};
    const std::string track = home.dir().file("long.flac");
    const std::string local = home.dir().file("local.raw");

    RendererListener(const std::string& udn, int seconds)
    {
        EXPECT_EQ(Testing::makeFixtureFile(track, "sox -n -r 44100 -b 16 -c 2 {out} synth " + std::to_string(seconds) +
                                                      " whitenoise vol 0.5"),
                  0);
        std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm "
                                                         "\"null\"\n file \"" << local << "\"\n format \"raw\"\n}\n";
        Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
        Util::UserDefaults::setInteger("PreferredAudioDeviceType", 1);
        Util::UserDefaults::setString("PreferredAudioDeviceUID", udn);
    }
};

TEST(RendererFailuresProgram, ARendererKilledWhilePlayingIsSaidEverywhereAndPlayAfterwardsAnswers)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUuid = "44444444-5555-6666-7777-888888888888";
    RendererListener listener(std::string("uuid:") + kUuid, 60);
    auto& window = listener.window;
    const int status = window.run("renderer_vanish_session.py",
                                  {listener.home.dir().file("capture.wav"), listener.track, kUuid, listener.local});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({
        "playing True",
        "exclusive notice False",
        "mpris not playing True",
        "said within 5 s True",
        "mpris after Stopped",
        "queue kept True",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    // The words name the renderer.
    EXPECT_NE(window.output.find("VanishingRenderer"), std::string::npos) << window.output;
    EXPECT_TRUE(window.printed("play afterwards playing") || window.printed("play afterwards said")) << window.output;
    // While Play looks for the renderer that is gone, the desktop is not told Playing over
    // silence for longer than a start takes.
    std::smatch silent;
    ASSERT_TRUE(std::regex_search(window.output, silent, std::regex("play afterwards silent playing ([0-9.]+)")))
        << window.output;
    EXPECT_LT(std::stod(silent[1].str()), 2.0) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

TEST(RendererFailuresProgram, PlayPressedAgainOnARendererThatRefusesEveryFormatGivesOnePopup)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUdn = "uuid:55555555-6666-7777-8888-999999999999";
    RendererListener listener(kUdn, 20);
    Testing::BackgroundPeer renderer({Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name",
                                      "RefusingRenderer", "--sink", "http-get:*:audio/x-nothing-we-send:*"});
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status = window.run("renderer_refusing_session.py", {listener.track});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    // Every title of a popup that was shown or queued, with its count: each once.
    const std::regex counted("popup (.*) ([0-9]+)\n");
    int titles = 0;
    for (auto it = std::sregex_iterator(window.output.begin(), window.output.end(), counted); it != std::sregex_iterator();
         ++it, ++titles)
        EXPECT_EQ((*it)[2].str(), "1") << (*it)[1].str() << "\n" << window.output << window.programLog();
    EXPECT_GE(titles, 1) << "the refusal was never said\n" << window.output << window.programLog();
    const std::string missing = window.missingInOrder({"press 0 True", "press 1 True", "press 2 True"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output;
}

TEST(RendererFailuresProgram, ARendererThatNeverAsksForTheAudioIsSaidToBeBehindAFirewall)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUdn = "uuid:66666666-7777-8888-9999-aaaaaaaaaaaa";
    RendererListener listener(kUdn, 60);
    Testing::BackgroundPeer renderer({Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name",
                                      "SilentRenderer", "--no-fetch"});
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status = window.run("renderer_firewall_session.py", {listener.track});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({
        "renderer playing True",
        "event title Playback stopped",
        "event text The network player did not ask for the music. A firewall may be blocking its connections to "
        "this computer.",
        "window popup Playback stopped",
        "mpris after Stopped",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

}  // namespace TestFile_app_RendererFailuresProgramTest
