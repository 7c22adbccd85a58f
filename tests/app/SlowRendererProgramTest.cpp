// SPDX-License-Identifier: GPL-3.0-or-later
// Network renderers slow to answer, in the real program under an X server and in a network
// namespace of its own, against the project's scripted renderer, whose requests and fetches are
// read as it stamped them: one slow to take each address is sent one for each Play and its
// silences between tracks are shown loading to the companion app; one that never answers the
// raw PCM item of its selection, or the track's address, is said to be waited for by name within
// 5 s and, at the answer's deadline, not to answer.

#include "tests/app/RendererFailuresFixture.h"
#include "tests/app/WindowSession.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace TestFile_app_SlowRendererProgramTest {

using namespace Corvelane;
using Testing::RendererFailures::expectQueueAndLibraryKept;
using Testing::RendererFailures::expectQuitInTime;
using Testing::RendererFailures::kRawPcmSink;
using Testing::RendererFailures::RendererListener;

// The milliseconds of every "asked MS NAME" line of `said` for the action `name`, and of the
// first "receiving N MS" line for the fetch `n` (-1 when there is none), as the renderer
// stamped them on the monotonic clock.
std::vector<long long> askedAt(const std::string& said, const std::string& name)
{
    std::vector<long long> out;
    const std::regex line("(^|\n)asked ([0-9]+) " + name + "\n");
    for (auto it = std::sregex_iterator(said.begin(), said.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoll((*it)[2].str()));
    return out;
}

long long receivingAt(const std::string& said, int n)
{
    std::smatch found;
    if (!std::regex_search(said, found, std::regex("(^|\n)receiving " + std::to_string(n) + " ([0-9]+) ")))
        return -1;
    return std::stoll(found[2].str());
}

// A renderer slow to take each address (a TV that answers SetAVTransportURI seconds late, and
// nothing else meanwhile: it takes one action at a time), with raw PCM in its sink list and no next address, so that each track is its own address: Play
// sends it one address, its track's, and the music is fetched one answer after the press, not
// two (the raw PCM item of the selection that every start makes is not sent again). The
// track's address is answered 12 s late, past the time-outs a quick action has, and still
// waited for. Between the two tracks, where it is silent for 6 s, the window's transport (as an
// assistive technology reads it) and the companion app say that the next track loads, and the
// companion app that nothing plays, once the silence passes a second; playing again once the
// next track is fetched. The wait past 3 s is then said by name in the same line, which the
// checks at 2.5 s into the silence do not meet. The end of the first track is met either way a
// renderer tells it: by its STOPPED event, or, for one that sends none, by the program's own
// question at the track's end.
class SlowRendererProgramEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(SlowRendererProgramEnds, ARendererSlowToTakeAnAddressGetsOneForEachPlayAndItsGapsShowLoading)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const bool events = std::string(GetParam()) == "Events";
    // The selection's raw PCM item, the first track's address, the second's.
    constexpr long long kSelectionLate = 2000;
    constexpr long long kPlayLate = 12000;
    constexpr long long kGapLate = 6000;
    constexpr const char* kUdn = "uuid:abababab-9999-aaaa-bbbb-cccccccccccc";
    // The window's words are read where an assistive technology reads them.
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    RendererListener listener(kUdn, 5);
    const std::string next = listener.home.dir().file("next.flac");
    ASSERT_EQ(Testing::makeFixtureFile(next, "sox -n -r 44100 -b 16 -c 2 {out} synth 3 pinknoise vol 0.5"), 0);
    const std::string log = listener.home.dir().file("renderer.log");
    std::vector<std::string> argv{
        Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name", "SlowRenderer", "--capture",
        listener.home.dir().path().string(), "--sink", kRawPcmSink, "--fault-next", "401", "--one-at-a-time", "--slow-uri",
        std::to_string(kSelectionLate) + "," + std::to_string(kPlayLate) + "," + std::to_string(kGapLate), "--log", log};
    if (!events)
        argv.push_back("--no-events");
    Testing::BackgroundPeer renderer(argv);
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status =
        window.run("renderer_fault_session.py", {"slowplay", std::to_string(renderer.pid()), log, listener.track, next});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder(
        {"selection ended True", "playing True", "second track shown True", "stopped at the end True"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog() << renderer.output();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("play pressed at ([0-9]+)"))) << window.output;
    const long long pressed = std::stoll(found[1].str());
    const std::string said = renderer.output();
    const long long first = receivingAt(said, 0);
    const long long second = receivingAt(said, 1);
    ASSERT_GT(first, pressed) << said << window.programLog();
    ASSERT_GT(second, first) << said << window.programLog();
    const auto addresses = askedAt(said, "SetAVTransportURI");
    const auto between = [&](long long from, long long to) {
        return std::count_if(addresses.begin(), addresses.end(), [&](long long at) { return at >= from && at < to; });
    };
    // The selection's item alone before the press: the lateness of each address is the one meant.
    ASSERT_EQ(between(0, pressed), 1) << said;
    EXPECT_EQ(between(pressed, first), 1) << said;
    // One late answer and the start's quick exchanges; the raw PCM item again made it two.
    std::cout << "play to the first byte fetched " << first - pressed << " ms, " << kPlayLate << " ms late\n";
    EXPECT_GT(first - pressed, kPlayLate) << said;
    EXPECT_LT(first - pressed, kPlayLate + 3000) << said << window.programLog();
    // The second track's address, and the silence it holds.
    ASSERT_EQ(between(first, second), 1) << said;
    const long long gapFrom = *std::find_if(addresses.begin(), addresses.end(), [&](long long at) { return at >= first; });
    ASSERT_GT(second - gapFrom, 4000) << said;
    // What the companion app was last told by a moment, as it arrived: its play status and
    // info line.
    const auto lastBefore = [&](const char* kind, long long moment) {
        std::string last;
        const std::regex line(std::string("(^|\n)remote ") + kind + " ([0-9]+) ([^\n]*)");
        for (auto it = std::sregex_iterator(window.output.begin(), window.output.end(), line);
             it != std::sregex_iterator(); ++it)
            if (std::stoll((*it)[2].str()) <= moment)
                last = (*it)[3].str();
        return last;
    };
    const long long inTheGap = gapFrom + 2500;
    EXPECT_NE(lastBefore("status", inTheGap), "") << window.output;
    EXPECT_NE(lastBefore("status", inTheGap), "playing") << window.output << said;
    EXPECT_NE(lastBefore("line", inTheGap).find("Loading next"), std::string::npos) << window.output << said;
    // Past 3 s the wait is said by name. Once the address is answered, a renderer that sends no
    // events stays silent to the program until its question finds it playing: meanwhile the
    // line says again that the next track loads, and goes blank only once the play is told.
    // (One that sends events tells its play with the answer.)
    if (!events) {
        std::vector<std::pair<long long, std::string>> gapLines;
        const std::regex lineEvent("(^|\\n)remote line ([0-9]+) ([^\\n]*)");
        for (auto it = std::sregex_iterator(window.output.begin(), window.output.end(), lineEvent);
             it != std::sregex_iterator(); ++it)
            if (std::stoll((*it)[2].str()) >= gapFrom) gapLines.emplace_back(std::stoll((*it)[2].str()), (*it)[3].str());
        const auto waited = std::find_if(gapLines.begin(), gapLines.end(),
                                         [](const auto& line) { return line.second.find("Still waiting for") == 0; });
        ASSERT_NE(waited, gapLines.end()) << window.output << said;
        ASSERT_NE(waited + 1, gapLines.end()) << window.output << said;
        const auto& [afterAt, afterText] = waited[1];
        if (afterText.find("Loading next") == std::string::npos) {
            EXPECT_EQ(lastBefore("status", afterAt), "playing")
                << "the line after the wait: \"" << afterText << "\" at " << afterAt << "\n" << window.output << said;
        }
    }
    EXPECT_EQ(lastBefore("status", second + 2000), "playing") << window.output << said;
    EXPECT_EQ(lastBefore("line", second + 2000).find("Loading"), std::string::npos) << window.output << said;
    // The window's transport says the same.
    const auto seconds = [&](const char* name) { return Testing::RendererFailures::printedSeconds(window.output, name); };
    EXPECT_GE(seconds("window loading after the renderer stopped"), 0.0) << window.output << window.programLog();
    EXPECT_LT(seconds("window loading after the renderer stopped"), 2.5) << window.output;
    EXPECT_TRUE(window.printed("window loading words Loading next")) << window.output;
    EXPECT_GE(seconds("window loading gone after the sound"), 0.0) << window.output << window.programLog();
    EXPECT_LT(seconds("window loading gone after the sound"), 2.0) << window.output;
    expectQuitInTime(window);
}

INSTANTIATE_TEST_SUITE_P(Told, SlowRendererProgramEnds, ::testing::Values("Events", "NoEvents"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The scripted renderer "FaultyRenderer" at `udn` that takes every address it is sent and answers
// none (ten minutes late), with raw PCM in its sink list when `rawPcm`.
std::vector<std::string> neverAnsweringAddresses(const RendererListener& listener, const char* udn, bool rawPcm)
{
    std::vector<std::string> argv{Testing::scriptedRendererPath(), "--interface", "v0", "--udn", udn, "--name",
                                  "FaultyRenderer", "--capture", listener.home.dir().path().string(), "--slow-uri",
                                  "600000"};
    if (rawPcm)
        argv.insert(argv.end(), {"--sink", kRawPcmSink});
    return argv;
}

// A renderer that takes the connection for the raw PCM item of its selection and never answers
// it (its control port waking up and no further): "Still waiting for" it is said by name within
// 5 s of the press, and at the answer's deadline that it does not answer, as the local device
// takes over and plays the track.
TEST(SlowRendererProgram, ARendererThatNeverAnswersItsRawPcmItemIsWaitedForThenSaidSilent)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUdn = "uuid:cdcdcdcd-8888-9999-aaaa-bbbbbbbbbbbb";
    RendererListener listener(kUdn, 60);
    Testing::BackgroundPeer renderer(neverAnsweringAddresses(listener, kUdn, true));
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status = window.run("renderer_fault_session.py", {"takeover", listener.local, listener.track});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({"said within 5 s True", "local plays True", "queue kept True"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog() << renderer.output();
    for (const char* where : {"window says", "event says"})
        EXPECT_TRUE(
            std::regex_search(window.output, std::regex(std::string(where) + " Still waiting for [^\n]*FaultyRenderer")))
            << where << "\n" << window.output;
    EXPECT_TRUE(std::regex_search(window.output, std::regex("window words [^\n]*FaultyRenderer[^\n]*does not answer")))
        << window.output << window.programLog();
    expectQuitInTime(window);
    expectQueueAndLibraryKept(listener);
}

// A renderer selected without trouble that takes the track's address and never answers it:
// "Still waiting for" it is said by name within 5 s of Play, and at the answer's deadline that it
// does not answer, in the window and to the companion app, where the start ended in silence once
// the wait was withdrawn. MPRIS never says Playing, and Play is usable afterwards.
TEST(SlowRendererProgram, ARendererThatNeverAnswersTheTracksAddressIsWaitedForThenSaidSilent)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUdn = "uuid:efefefef-8888-9999-aaaa-bbbbbbbbbbbb";
    // The window's words are read where an assistive technology reads them.
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    RendererListener listener(kUdn, 60);
    Testing::BackgroundPeer renderer(neverAnsweringAddresses(listener, kUdn, false));
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status = window.run("renderer_fault_session.py", {"giveup", listener.track});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const auto seconds = [&](const char* name) { return Testing::RendererFailures::printedSeconds(window.output, name); };
    EXPECT_GE(seconds("still waiting after"), 0.0) << window.output << window.programLog();
    EXPECT_LT(seconds("still waiting after"), 5.0) << window.output;
    EXPECT_TRUE(std::regex_search(window.output, std::regex("still waiting words [^\n]*FaultyRenderer"))) << window.output;
    // The track's address may take as long as a TV waking up: given up only at its deadline.
    EXPECT_GT(seconds("given up after"), 10.0) << window.output << window.programLog();
    EXPECT_LT(seconds("given up after"), 20.0) << window.output;
    for (const char* where : {"given up words", "given up event"})
        EXPECT_TRUE(std::regex_search(window.output, std::regex(std::string(where) + " [^\n]*FaultyRenderer[^\n]*does not answer")))
            << where << "\n" << window.output << window.programLog();
    EXPECT_GE(seconds("mpris longest playing"), 0.0) << window.output;
    EXPECT_LT(seconds("mpris longest playing"), 2.0) << window.output;
    const std::string missing = window.missingInOrder({"can play True", "queue kept True"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output;
    expectQuitInTime(window);
    expectQueueAndLibraryKept(listener);
}

}  // namespace TestFile_app_SlowRendererProgramTest
