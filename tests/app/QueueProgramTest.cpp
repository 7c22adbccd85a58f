// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, driven with xdotool the way a user does, playing to an
// ALSA file device without a mixer: the queue's edits while it plays change what the device
// plays next, although that track was already loaded for the gapless change. Play Next on an
// album's fifth track at the first track's start, and the queue's last row dragged up behind
// the playing one, are each heard next (found in the device's samples); Ctrl+A and Delete empty
// the queue; the desktop's media controls name the playing track after each edit and after a
// restart that resumes the queue. The rows selected on the queue page and the menu bar's Edit >
// Remove (found where an assistive technology reads it) leave the others, the playing one on.
// The queue page's Clear button leaves the track playing alone in the queue, still playing.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace TestFile_app_QueueProgramTest {

using namespace Corvelane::Testing;

namespace {

constexpr int kTracks = 6;

// The titles of the tracks whose first tenth of a second the device played, in the order it
// played them. `starts` holds each track's first samples as the device is given them.
std::vector<std::string> heardOrder(const std::string& played, const std::vector<std::string>& starts)
{
    std::vector<std::pair<std::size_t, std::string>> found;
    for (std::size_t k = 0; k < starts.size(); ++k)
        for (std::size_t at = played.find(starts[k]); at != std::string::npos; at = played.find(starts[k], at + 1))
            found.emplace_back(at, "Song" + std::to_string(k + 1));
    std::sort(found.begin(), found.end());
    std::vector<std::string> titles;
    for (const auto& [at, title] : found) titles.push_back(title);
    return titles;
}

std::string joined(const std::vector<std::string>& titles)
{
    std::string text;
    for (const auto& title : titles) text += (text.empty() ? "" : " ") + title;
    return text;
}

}  // namespace

TEST(QueueProgram, EditsWhileItPlaysAreHeardInTheirNewOrderAndTheDesktopIsToldWhatPlays)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                   "command -v sqlite3 && command -v sox && command -v flac && command -v playerctl && "
                   "test -x /usr/libexec/at-spi-bus-launcher && /usr/bin/python3 -c 'import dbus'") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, sox, flac, playerctl, the accessibility "
                        "bus or python3-dbus missing";
    TempHome home;
    WindowSession session(home);
    const std::string device = home.dir().file("device.raw");
    {
        std::ofstream config(home.dir().file("file-device.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << device
               << "\"\n format \"raw\"\n}\n";
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("file-device.conf"));
    // The menu bar's items are found where an assistive technology reads them.
    ScopedEnv accessible("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    const std::string music = home.dir().file("music");
    std::filesystem::create_directory(music);
    // Noise, so that a tenth of a second of one track is found nowhere else. Each track is as
    // long as its part needs, as the ones played through are heard in real time: the first
    // while Play Next lands at its start, the fifth while it plays into its fourth second for
    // the drag, the sixth while the restart and the edits after it land; the others are not
    // played before the queue is emptied.
    constexpr int kSeconds[kTracks] = {6, 12, 12, 12, 9, 12};
    std::vector<std::string> starts;
    for (int track = 1; track <= kTracks; ++track) {
        const std::string number = std::to_string(track);
        const std::string seconds = std::to_string(kSeconds[track - 1]);
        const std::string wav = home.dir().file("song" + number + ".wav");
        const std::string raw = home.dir().file("song" + number + ".s32");
        ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth " + seconds + " whitenoise vol 0.3"), 0);
        ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(music + "/Song " + number + ".flac") + " " + shellQuote(wav) +
                             " -T TITLE=Song" + number + " -T ARTIST=Band -T ALBUMARTIST=Band -T ALBUM=Record" +
                             " -T TRACKNUMBER=" + number),
                  0);
        // The software volume is off: the device is given the source's samples as 32-bit words.
        ASSERT_EQ(runCommand("sox " + shellQuote(wav) + " -b 32 -e signed-integer -t raw " + shellQuote(raw)), 0);
        starts.push_back(readFile(raw).substr(0, 4410 * 2 * 4));
    }
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    EXPECT_EQ(session.run("queue_session.py", {music, library, session.shots.string(), device}), 0)
        << session.output << session.programLog();
    EXPECT_EQ(session.missingInOrder({"album table shown", "play all Song1", "row menu shown", "play next chosen",
                                      "playing after play next Song1", "second Song5", "queue table shown",
                                      "queue drag started", "playing after drag Song5",
                                      "queue after drag \"Song1\" \"Song5\" \"Song6\"", "third Song6",
                                      "restart window mapped", "restart page tracksPlayQueue", "resumed Song6", "queue table again shown",
                                      "row menu delete offered", "after row delete \"Song1\" \"Song5\" \"Song6\"",
                                      "playing after row delete Song6", "menu bar remove chosen",
                                      "after menu bar remove \"Song6\" \"Song2\" \"Song4\"",
                                      "playing after menu bar remove Song6", "queue rows 0",
                                      "position bar after clear empty"}),
              "")
        << session.output << session.programLogTail(80);
    // Before the restart: the album's first track, then the one chosen to play next, then the
    // one dragged behind it.
    const std::vector<std::string> heard = heardOrder(readFile(device + ".first"), starts);
    ASSERT_GE(heard.size(), 3u) << joined(heard) << session.output;
    EXPECT_EQ(joined({heard.begin(), heard.begin() + 3}), "Song1 Song5 Song6") << session.output;
}

// Three tracks queued and playing from a smart playlist's Play All: the queue page's Clear, as
// a reader finds it, leaves the playing track alone in the queue's table, a listening reader is
// told that the two others left the queue, and the desktop's media controls still say Playing.
TEST(QueueProgram, ClearOnTheQueuePageLeavesThePlayingTrackAlone)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v playerctl && test -x /usr/libexec/at-spi-bus-launcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, playerctl or the accessibility bus launcher missing";
    TempHome home;
    const std::string made =
        makeProgramFlacLibrary(home, home.dir().file("music"), {"Song One", "Song Two", "Song Three"}, 90);
    ASSERT_TRUE(made.empty()) << made;
    WindowSession session(home);
    const int status = session.run("queue_clear_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string missing =
        session.missingInOrder({"window mapped", "playing yes", "page tracksPlayQueue", "queued before 3",
                                "clear button shown", "heard 2 tracks deleted from the play queue",
                                "queued after 1 the one playing", "player after the clear Playing"});
    EXPECT_TRUE(missing.empty()) << "missing: " << missing << "\n" << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_QueueProgramTest
