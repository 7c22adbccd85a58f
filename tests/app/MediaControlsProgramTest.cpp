// The program on a private session bus, driven the way desktop media keys and widgets drive
// it: through playerctl.

#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Corvelane;

TEST(MediaControlsProgram, PlayerctlReportsAndControlsThePlayer)
{
    if (Testing::runCommand("command -v playerctl >/dev/null && command -v dbus-run-session >/dev/null") != 0)
        GTEST_SKIP() << "playerctl or dbus-run-session missing";
    Testing::TempHome home;
    Testing::TempDir dir;
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \""
               << dir.file("out.raw") << "\"\n format \"raw\"\n}\n";
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + dir.file("one.wav") + "' synth 30 sine 440 vol 0.3"), 0);
    ASSERT_EQ(Testing::runCommand("sox -n -r 44100 -b 16 -c 2 '" + dir.file("two.wav") + "' synth 30 sine 660 vol 0.3"), 0);
    // Each step waits for the answer it expects (a bounded number of tries) and prints what
    // it saw last.
    const std::string script = dir.file("drive.sh");
    {
        std::ofstream out(script);
        out << "p='playerctl -p corvelane'\n"
               "expect() { for i in $(seq 1 200); do v=$(eval \"$1\" 2>/dev/null); [ \"$v\" = \"$2\" ] && break; sleep 0.05; done; echo \"$3=$v\"; }\n"
            << "'" << Testing::programPath() << "' '" << dir.file("one.wav") << "' '" << dir.file("two.wav")
            << "' >/dev/null 2>&1 &\n"
               "pid=$!\n"
               "expect \"$p status\" Playing status\n"
               "expect \"$p metadata --format '{{title}}|{{mpris:length}}'\" 'one|30000000' meta\n"
               "$p pause; expect \"$p status\" Paused paused\n"
               "$p play-pause; expect \"$p status\" Playing resumed\n"
               "$p position 12; expect \"$p position | cut -d. -f1\" 12 position\n"
               "$p volume 0.25; expect \"$p volume\" 0.250000 volume\n"
               "$p loop Playlist; expect \"$p loop\" Playlist loop\n"
               "$p shuffle On; expect \"$p shuffle\" On shuffle\n"
               "$p next; expect \"$p metadata --format '{{title}}'\" two next\n"
               "$p previous; expect \"$p metadata --format '{{title}}'\" one previous\n"
               "$p stop; expect \"$p status\" Stopped stopped\n"
               "kill -TERM $pid; wait $pid; echo exit=$?\n";
    }
    std::string output;
    ASSERT_EQ(Testing::runCommand("dbus-run-session -- bash '" + script + "' 2>/dev/null", &output), 0) << output;
    for (const char* line : {"status=Playing", "meta=one|30000000", "paused=Paused", "resumed=Playing", "position=12",
                             "volume=0.250000", "loop=Playlist", "shuffle=On", "next=two", "previous=one",
                             "stopped=Stopped", "exit=0"})
        EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << output;
}
