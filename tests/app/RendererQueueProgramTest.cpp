// SPDX-License-Identifier: GPL-3.0-or-later
// Network renderers that are hard to follow while they play a queue, in the real program under
// an X server and in a network namespace of its own: one whose position cannot be read and one
// slow to take its first track play the whole queue with the desktop following them; one given
// another address mid-queue is followed there, and the queue plays on to its end; one that
// answers the next track's address after the first ended plays the next track.

#include "tests/app/RendererFailuresFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TestFile_app_RendererQueueProgramTest {

using namespace Corvelane;
using Testing::RendererFailures::expectBothTracksFetchedAndPlayed;
using Testing::RendererFailures::kQuitBound;
using Testing::RendererFailures::RendererListener;

// What makes a renderer hard to follow, and the case's name in the test's.
struct HardRenderer {
    const char* id;
    const char* name;
    std::vector<std::string> rendererArguments;
    bool saysItWaits;
};

void PrintTo(const HardRenderer& c, std::ostream* out)
{
    *out << c.name;
}

const HardRenderer kHardRenderers[] = {
    {"PositionUnreadable", "a renderer whose position cannot be read", {"--garbage-position"}, false},
    {"SlowToTakeTheFirstTrack", "a renderer that answers its track's address after 6 s", {"--slow-uri", "6000"}, true},
};

// One program start a case, each its own entry: they play the queue in real time.
class RendererFailuresProgramHardToFollow : public ::testing::TestWithParam<HardRenderer> {};

// A renderer that is hard to follow plays the whole queue, with the desktop following the
// renderer: one whose position answers cannot be read (a RelTime and a TrackURI that are no time
// and no address), and one that answers its first track's address after 6 s (a TV waking from
// standby), which is said to be waited for on the way. Both tracks of a two-track queue reach
// it whole and play; MPRIS says Playing once it plays, Paused and Playing again as its own
// remote pauses and plays it, Paused at no other time, and Stopped at the queue's end.
TEST_P(RendererFailuresProgramHardToFollow, ARendererHardToFollowPlaysTheWholeQueueAndIsFollowed)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const HardRenderer& c = GetParam();
    SCOPED_TRACE(c.name);
    constexpr const char* kUdn = "uuid:88888888-9999-aaaa-bbbb-cccccccccccc";
    RendererListener listener(kUdn, 12);
    const std::string next = listener.home.dir().file("next.flac");
    ASSERT_EQ(Testing::makeFixtureFile(next, "sox -n -r 44100 -b 16 -c 2 {out} synth 4 pinknoise vol 0.5"), 0);
    std::vector<std::string> argv{Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name",
                                  "HardRenderer", "--capture", listener.home.dir().path().string()};
    argv.insert(argv.end(), c.rendererArguments.begin(), c.rendererArguments.end());
    Testing::BackgroundPeer renderer(argv);
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status =
        window.run("renderer_fault_session.py", {"queue", std::to_string(renderer.pid()), listener.track, next});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({"playing True", "follows the renderer's pause True",
                                                       "follows the renderer's play True", "second track shown True",
                                                       "stopped at the end True"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog() << renderer.output();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("mpris longest paused while the renderer played ([0-9.]+)")))
        << window.output;
    EXPECT_LT(std::stod(found[1].str()), 2.0) << window.output << window.programLog() << renderer.output();
    if (c.saysItWaits) {
        EXPECT_TRUE(window.printed("still waiting said before playing True")) << window.output << window.programLog();
        EXPECT_TRUE(std::regex_search(window.output, std::regex("still waiting words [^\n]*HardRenderer"))) << window.output;
    }
    expectBothTracksFetchedAndPlayed(listener, next, renderer.output());
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("quit after ([0-9.]+)"))) << window.output;
    EXPECT_LT(std::stod(found[1].str()), kQuitBound) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

INSTANTIATE_TEST_SUITE_P(Each, RendererFailuresProgramHardToFollow, ::testing::ValuesIn(kHardRenderers),
                         [](const ::testing::TestParamInfo<HardRenderer>& info) { return std::string(info.param.id); });

// A renderer given another address while it plays a two-track queue (the scripted renderer
// moved to another port once it fetched the first track: its old address takes no connection
// from then on, it says no bye-bye and announces itself at the new one a second later) is
// followed there: MPRIS never says Stopped until the second track is shown (while the renderer
// cannot be reached it may say it is waited for), and says it at the queue's end; nothing is
// said in the window; both tracks reach the renderer whole and play, the second after it
// moved, and its new address is where the requests went once it left.
namespace {

// The index of the renderer's first fetch that began after the session pressed Play (its
// "receiving <n> <ms>" lines and the session's "play pressed at <ms>" share the clock): the
// fetches before it are a stopped start's.
int firstFetchAfterThePress(const std::string& said, const std::string& session)
{
    std::smatch pressed;
    if (!std::regex_search(session, pressed, std::regex("play pressed at ([0-9]+)")))
        return -1;
    const long long at = std::stoll(pressed[1].str());
    const std::regex receiving("(^|\n)receiving ([0-9]+) ([0-9]+) ");
    for (auto it = std::sregex_iterator(said.begin(), said.end(), receiving); it != std::sregex_iterator(); ++it)
        if (std::stoll((*it)[3].str()) >= at)
            return std::stoi((*it)[2].str());
    return -1;
}

// The moving renderer's queue (see the tests below); `mode` is the session's: "move", or
// "moveafterstart" where the start stopped before the press was made at the renderer and its
// fetch was cut short by that stop.
void followTheMovingRenderer(const char* mode)
{
    constexpr const char* kUdn = "uuid:aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
    RendererListener listener(kUdn, 12);
    const std::string next = listener.home.dir().file("next.flac");
    ASSERT_EQ(Testing::makeFixtureFile(next, "sox -n -r 44100 -b 16 -c 2 {out} synth 4 pinknoise vol 0.5"), 0);
    const std::string log = listener.home.dir().file("renderer.log");
    Testing::BackgroundPeer renderer({Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name",
                                      "MovingRenderer", "--capture", listener.home.dir().path().string(), "--move-to",
                                      "49372", "--move-gap", "1000", "--log", log});
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status =
        window.run("renderer_fault_session.py", {mode, std::to_string(renderer.pid()), log, listener.track, next});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({"playing True", "second track shown True",
                                                       "mpris stopped before the second track False",
                                                       "stopped at the end True", "window says None"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog() << renderer.output();
    const std::string said = renderer.output();
    ASSERT_NE(said.find("\nmoved http://"), std::string::npos) << said;
    const int first = firstFetchAfterThePress(said, window.output);
    ASSERT_GE(first, 0) << window.output << said;
    expectBothTracksFetchedAndPlayed(listener, next, said, first);
    // The second track began at the renderer once it had left its old address, and requests
    // reached it at the new one.
    const auto leftAt = said.find("\nleft\n");
    ASSERT_NE(leftAt, std::string::npos) << said;
    EXPECT_NE(said.find("\ntrack ", leftAt), std::string::npos) << said;
    EXPECT_NE(said.find("\naction Get", leftAt), std::string::npos) << said;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("quit after ([0-9.]+)"))) << window.output;
    EXPECT_LT(std::stod(found[1].str()), kQuitBound) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

}  // namespace

TEST(RendererFailuresProgram, ARendererThatMovesMidQueueIsFollowedAndTheQueueGoesOn)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    followTheMovingRenderer("move");
}

// As above, where the start stopped before the press was the renderer's (found before the
// command line's start, as on a busy machine): the fetch that stop cut short is not the queue's.
TEST(RendererFailuresProgram, ARendererThatMovesMidQueueAfterAStoppedStartAtItIsFollowed)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    followTheMovingRenderer("moveafterstart");
}

// A renderer that sends no events and answers the next track's address 2 s after the first
// track ended (held until the session releases it, once the renderer said it stopped there):
// it stopped at the end with nothing to follow, and says so only when asked. The end is found
// once it answers and the second track plays: both tracks reach the renderer whole and play,
// MPRIS never says Playing over more than 3 s of the silence between them, and it says Stopped
// at the queue's end.
TEST(RendererFailuresProgram, ARendererThatAnswersTheNextAddressAfterTheEndPlaysTheNextTrack)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUdn = "uuid:12121212-3434-5656-7878-909090909090";
    RendererListener listener(kUdn, 5);
    const std::string next = listener.home.dir().file("next.flac");
    ASSERT_EQ(Testing::makeFixtureFile(next, "sox -n -r 44100 -b 16 -c 2 {out} synth 3 pinknoise vol 0.5"), 0);
    const std::string log = listener.home.dir().file("renderer.log");
    const std::string gate = listener.home.dir().file("answer-next");
    Testing::BackgroundPeer renderer({Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name",
                                      "LateRenderer", "--capture", listener.home.dir().path().string(), "--no-events",
                                      "--next-gate", gate, "--log", log});
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status = window.run("renderer_fault_session.py",
                                  {"latenext", std::to_string(renderer.pid()), log, gate, listener.track, next});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing =
        window.missingInOrder({"playing True", "first track ended True", "next address held True", "played again True",
                               "second track shown True", "stopped at the end True"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog() << renderer.output();
    const double longest = Testing::RendererFailures::printedSeconds(window.output, "mpris longest playing over the silence");
    EXPECT_GE(longest, 0.0) << window.output;
    EXPECT_LE(longest, 3.0) << window.output << renderer.output();
    expectBothTracksFetchedAndPlayed(listener, next, renderer.output());
    EXPECT_EQ(renderer.output().find("fetched 2 "), std::string::npos) << "each track fetched once\n" << renderer.output();
    Testing::RendererFailures::expectQuitInTime(window);
}

}  // namespace TestFile_app_RendererQueueProgramTest
