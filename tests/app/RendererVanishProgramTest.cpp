// A network renderer that vanishes while it plays, in the real program under an X server and
// in a network namespace of its own with gmediarender as the renderer: the program says so
// within 5 s in the window's info line, in the companion app's info-line event and through
// MPRIS, which stops saying Playing; Play pressed afterwards either plays on the local device
// or says that the renderer is gone, and the queue is as it was.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <fstream>

namespace TestFile_app_RendererVanishProgramTest {

using namespace Corvelane;

constexpr const char* kRendererUuid = "44444444-5555-6666-7777-888888888888";

TEST(RendererVanishProgram, ARendererKilledWhilePlayingIsSaidEverywhereAndPlayAfterwardsAnswers)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    Testing::TempHome home;
    Testing::WindowSession window(home);
    const std::string track = home.dir().file("long.flac");
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + track + "' synth 60 whitenoise vol 0.5"), 0);
    // The local device is a file: what plays there after the renderer went is seen in it.
    const std::string local = home.dir().file("local.raw");
    std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm "
                                                     "\"null\"\n file \"" << local << "\"\n format \"raw\"\n}\n";
    Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 1);
    Util::UserDefaults::setString("PreferredAudioDeviceUID", std::string("uuid:") + kRendererUuid);
    const int status = window.run("renderer_vanish_session.py", {home.dir().file("capture.wav"), track, kRendererUuid, local});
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
    EXPECT_NE(window.output.find("info line ") , std::string::npos);
    EXPECT_NE(window.output.find("VanishingRenderer"), std::string::npos) << window.output;
    EXPECT_TRUE(window.printed("play afterwards playing") || window.printed("play afterwards said")) << window.output;
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

}  // namespace TestFile_app_RendererVanishProgramTest
