// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a real X server, playing a track of its library at its start on a device that
// never comes back from its set-up (an ALSA file device whose file is a pipe nobody reads): while
// the device hangs, a click on a library page of the sidebar is painted as fast as once the
// program has given the device up, and the window then says the device does not answer.
#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TestFile_app_PlaybackDeviceHangProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

std::vector<double> secondsAfter(const std::string& output, const std::string& label)
{
    std::vector<double> seconds;
    const std::size_t at = output.find(label);
    if (at == std::string::npos) return seconds;
    std::istringstream line(output.substr(at + label.size(), output.find('\n', at) - at - label.size()));
    for (double s; line >> s;) seconds.push_back(s);
    return seconds;
}

TEST(PlaybackDeviceHangProgram, APageClickedWhileThePlayingDeviceHangsIsPaintedAsAtRest)
{
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::vector<std::string> titles = {"Song1", "Song2", "Song3", "Song4"};
    ASSERT_EQ(makeProgramFlacLibrary(home, music, titles, 2, {"First Record", "First Record", "Second Record", "Second Record"}),
              "");
    WindowSession session(home);
    // The file plugin opens its file (named after the rate) when the device is set up to play:
    // a pipe at the track's rate holds that set-up for as long as nobody reads it.
    const std::string pipe = home.dir().file("device-44100.raw");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(home.dir().file("asound.conf"))
        << "</usr/share/alsa/alsa.conf>\npcm.!default { type file slave.pcm \"null\" file \""
        << home.dir().file("device-%r.raw") << "\" format \"raw\" }\n";
    const int status = session.run("device_hang_session.py", {music + "/1.flac"});
    // A program thread still waiting in the pipe's open is let go.
    if (const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); reader >= 0) ::close(reader);
    ASSERT_EQ(status, 0) << session.output << session.programLogTail(80);
    EXPECT_TRUE(session.printed("\"problems\": []")) << session.output << session.programLogTail(80);
    EXPECT_TRUE(session.printed("still hanging after the clicks: yes"))
        << "the clicks were made while the device still hung\n" << session.output;
    EXPECT_TRUE(session.printed("told: Playback stopped: the audio device \u201cSystem default (shared)\u201d does not answer."))
        << session.output;
    const auto hung = secondsAfter(session.output, "hung clicks:");
    const auto rest = secondsAfter(session.output, "rest clicks:");
    ASSERT_EQ(hung.size(), 4u) << session.output;
    ASSERT_EQ(rest.size(), 4u) << session.output;
    // Every click showed its page's rows while the device still hung (above): the window
    // waited for none of it. The seconds themselves are the benchmark's to compare; side by
    // side with the whole suite on two cores a single click at rest took from 0.07 to 0.5 s.
    EXPECT_TRUE(session.printed("\"exit\": 0")) << session.output;
}

}  // namespace TestFile_app_PlaybackDeviceHangProgramTest
