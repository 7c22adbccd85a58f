// SPDX-License-Identifier: GPL-3.0-or-later
// Network renderers that fail, in the real program under an X server and in a network
// namespace of its own: gmediarender killed while it plays is said within 5 s in the window's
// info line, in the companion app's info-line event and through MPRIS, which stops saying
// Playing, with no exclusive-playback notice before; Play afterwards plays the same track on
// the local device. The project's scripted renderer refusing every format gives one popup,
// however often Play is pressed. Each fault of the scripted renderer (frozen, answering later
// than any wait, or closing every connection unanswered, as it plays, once it said it plays
// but before it answered the Play, halfway through the track, in its last second and a half,
// or while it is given the next track) is said within
// 5 s, MPRIS says Playing neither over the silence nor after the word, and the quit during the
// fault takes under 2 s; a fault it answers the track's address with is said with its reason,
// and Play stays usable; one that never asks for the audio is never shown Playing and is said
// to be behind a firewall within 5 s; one whose control port takes requests and never answers
// is said within 5 s, and the local device then plays the track; Play pressed once that is
// known is told so within 2 s, without the renderer asked again.
// A Cast receiver that refuses or never answers is said within 5 s, never shown Playing; one
// whose connection drops mid-track plays the whole queue once it is back, even when the drop
// came while a request was unanswered, and is said once gone; one that another sender or
// application takes is said by name within 2 s as taken by another (its media session ended
// without a word, within 5 s), and what runs there then is never stopped; one that restarts is
// said to be waited for within 5 s and plays again once it is back; one
// that goes idle by itself is said by name and gets the next track whole. Renderers that are
// hard to follow, or move, while they play a queue: RendererQueueProgramTest.cpp.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/RendererFailuresFixture.h"
#include "tests/app/WindowSession.h"
#include "tests/support/CastStubReceiver.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/PrivateAvahi.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>

namespace TestFile_app_RendererFailuresProgramTest {

using namespace Corvelane;

using Testing::RendererFailures::expectQueueAndLibraryKept;
using Testing::RendererFailures::kQuitBound;
using Testing::RendererFailures::RendererListener;
using Testing::RendererFailures::sixteenBitSamples;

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
        "mpris can play after True can seek False",
        "companion after stopped stop play pause prev next",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

// A renderer that fails while it plays or as it starts.
struct RendererFault {
    // The case's name in the test's.
    const char* id;
    const char* name;
    std::vector<std::string> rendererArguments;
    // How a renderer that played is made to stop answering ("stop": its process stopped;
    // "hup": told by SIGHUP to do what its arguments say, answer later than any wait or close
    // every connection unanswered), or null for one that fails as it starts.
    const char* stopsAnswering;
    bool localTakesOver;
    // What the window's words and the event hold (the renderer's name, the reason).
    std::vector<std::string> words;
    // When it stops answering: as it plays ("playing"), once it said it plays but before it
    // answered the Play ("answer"), halfway through the track ("mid"), in its last second and
    // a half ("end"), or while it is given the next track's address ("next", with a second
    // track queued).
    const char* at = "playing";
    // The track's length.
    int seconds = 60;
    // Play pressed only once the program said the renderer does not answer (a renderer that
    // cannot be used at all, found so by the start the command line made).
    bool pressedOnceKnown = false;
};

void PrintTo(const RendererFault& c, std::ostream* out)
{
    *out << c.name;
}

// Answers later than any wait of the program's for them (a playback action's 15 s).
const std::vector<std::string> kLateArguments{"--slow-on-hup", "20000"};
const std::vector<std::string> kHeldNextArguments{"--next-gate", "/nonexistent/never", "--log"};

const RendererFault kRendererFaults[] = {
    {"StopsAnsweringWhilePlaying", "a renderer that stops answering while it plays", {}, "stop", false, {"FaultyRenderer"}},
    {"StopsAnsweringBeforeItsPlayIsAnswered", "a renderer that says it plays and stops answering before it answers the Play",
     {"--play-answer-held", "6000", "--log"}, "stop", false, {"FaultyRenderer"}, "answer"},
    {"StopsAnsweringMidTrack", "a renderer that stops answering halfway through the track", {}, "stop", false,
     {"FaultyRenderer"}, "mid", 8},
    {"StopsAnsweringNearTheEnd", "a renderer that stops answering in the track's last second and a half", {}, "stop",
     false, {"FaultyRenderer"}, "end", 8},
    {"StopsAnsweringWhileGivenTheNextTrack", "a renderer that stops answering while it is given the next track",
     kHeldNextArguments, "stop", false, {"FaultyRenderer"}, "next"},
    {"AnswersTooLateWhilePlaying", "a renderer that answers too late from the moment it plays", kLateArguments, "hup",
     false, {"FaultyRenderer"}},
    {"AnswersTooLateMidTrack", "a renderer that answers too late from halfway through the track", kLateArguments, "hup",
     false, {"FaultyRenderer"}, "mid", 8},
    {"AnswersTooLateNearTheEnd", "a renderer that answers too late from the track's last second and a half",
     kLateArguments, "hup", false, {"FaultyRenderer"}, "end", 8},
    {"ClosesItsConnectionsWhilePlaying", "a renderer that closes every request's connection unanswered as it plays",
     {"--closes-on-hup"}, "hup", false, {"FaultyRenderer"}},
    {"ClosesItsConnectionsNearTheEnd",
     "a renderer that closes every request's connection unanswered from the track's last second and a half",
     {"--closes-on-hup"}, "hup", false, {"FaultyRenderer"}, "end", 8},
    {"FaultForTheTracksAddress", "a renderer that answers the track's address with a fault",
     {"--fault-uri", "716:Resource not found"}, nullptr, false, {"FaultyRenderer", "Resource not found"}},
    {"NeverAsksForTheAudio", "a renderer that never asks for the audio", {"--no-fetch"}, nullptr, false, {"firewall"}},
    {"ControlPortNeverAnswers", "a renderer whose control port takes requests and never answers", {"--silent-control"},
     nullptr, true, {"FaultyRenderer", "does not answer"}},
    {"ControlPortNeverTakesTheConnection", "a renderer whose control port never takes the connection",
     {"--unaccepted-control"}, nullptr, true, {"FaultyRenderer", "does not answer"}},
    {"ControlPortNeverAnswersPressedOnceKnown",
     "a renderer whose control port takes requests and never answers, Play pressed once that is known",
     {"--silent-control"}, nullptr, true, {"FaultyRenderer", "does not answer"}, "playing", 60, true},
    {"ControlPortNeverTakesTheConnectionPressedOnceKnown",
     "a renderer whose control port never takes the connection, Play pressed once that is known",
     {"--unaccepted-control"}, nullptr, true, {"FaultyRenderer", "does not answer"}, "playing", 60, true},
};

// One program start a case: the cases wait on the renderer's faults, not on the processor,
// and side by side they end with the longest of them.
class RendererFailuresProgramFaults : public ::testing::TestWithParam<RendererFault> {};

// Within 5 s the window's line or popup and the companion app's event say what happened,
// MPRIS says Playing neither over the silence nor after the word, Play stays usable, and
// closing the window while the fault lasts ends the program within 2 s with its queue and
// library kept. One that cannot be used at all (its control port takes requests and never
// answers) is said as the local device takes over, and the track then plays there.
TEST_P(RendererFailuresProgramFaults, EachFaultOfARendererIsSaidAtOnceAndTheProgramStaysItself)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const RendererFault& c = GetParam();
    SCOPED_TRACE(c.name);
    constexpr const char* kUdn = "uuid:77777777-8888-9999-aaaa-bbbbbbbbbbbb";
    RendererListener listener(kUdn, c.seconds);
    const bool givenTheNext = std::string(c.at) == "next";
    // The session follows the renderer's own log to meet these moments.
    const bool followsTheRenderer = givenTheNext || std::string(c.at) == "answer";
    const std::string rendererLog = listener.home.dir().file("renderer.log");
    const std::string next = listener.home.dir().file("next.flac");
    if (givenTheNext) {
        ASSERT_EQ(Testing::makeFixtureFile(next, "sox -n -r 44100 -b 16 -c 2 {out} synth 20 sine 440 vol 0.5"), 0);
    }
    std::vector<std::string> argv{Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name",
                                  "FaultyRenderer", "--capture", listener.home.dir().path().string()};
    argv.insert(argv.end(), c.rendererArguments.begin(), c.rendererArguments.end());
    if (followsTheRenderer) argv.push_back(rendererLog);
    Testing::BackgroundPeer renderer(argv);
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const bool freezeWhilePlaying = c.stopsAnswering != nullptr;
    std::vector<std::string> arguments{freezeWhilePlaying ? "freeze"
                                       : c.pressedOnceKnown ? "knowntakeover"
                                       : c.localTakesOver   ? "takeover"
                                                            : "start"};
    if (freezeWhilePlaying) arguments.insert(arguments.end(), {std::to_string(renderer.pid()), c.stopsAnswering, c.at});
    if (followsTheRenderer) arguments.push_back(rendererLog);
    if (c.localTakesOver) arguments.push_back(listener.local);
    arguments.push_back(listener.track);
    if (givenTheNext) arguments.push_back(next);
    const int status = window.run("renderer_fault_session.py", arguments);
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    std::vector<std::string> expected{"said within 5 s True"};
    if (c.pressedOnceKnown) expected.insert(expected.begin(), "known before the press True");
    if (freezeWhilePlaying) expected.push_back("mpris playing again after the fault False");
    if (c.localTakesOver)
        expected.insert(expected.end(), {"local plays True", "queue kept True"});
    else
        expected.insert(expected.end(), {"mpris stopped True", "can play True"});
    if (!freezeWhilePlaying && !c.localTakesOver) expected.push_back("play again said True");
    if (!c.localTakesOver) expected.insert(expected.end(), {"queue kept True", "mpris playing after the word False"});
    const std::string missing = window.missingInOrder(expected);
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog() << renderer.output();
    // A start left waiting for the Play's answer gives the renderer up once that answer's own
    // wait ran out (15 s from the Play), and says so by its name.
    if (std::string(c.at) == "answer") {
        EXPECT_TRUE(std::regex_search(window.output, std::regex("given up says [^\n]*FaultyRenderer"))) << window.output;
        std::smatch after;
        ASSERT_TRUE(std::regex_search(window.output, after, std::regex("given up after ([0-9.]+)"))) << window.output;
        EXPECT_LT(std::stod(after[1].str()), 15.0 + 3.0) << window.output << window.programLog();
    }
    // The renderer did fail as the case has it: a request met its closing, or its slowness.
    const auto& given = c.rendererArguments;
    if (std::find(given.begin(), given.end(), "--closes-on-hup") != given.end()) {
        EXPECT_NE(renderer.output().find("\nclosed "), std::string::npos) << renderer.output();
    } else if (std::find(given.begin(), given.end(), "--slow-on-hup") != given.end()) {
        EXPECT_NE(renderer.output().find("\nslow\n"), std::string::npos) << renderer.output();
    }
    for (const std::string& word : c.words) {
        EXPECT_TRUE(std::regex_search(window.output, std::regex("window says [^\n]*" + word))) << word << "\n"
                                                                                               << window.output;
        EXPECT_TRUE(std::regex_search(window.output, std::regex("event says [^\n]*" + word))) << word << "\n"
                                                                                              << window.output;
    }
    const auto seconds = [&](const char* name) -> std::optional<double> {
        std::smatch found;
        if (!std::regex_search(window.output, found, std::regex(std::string(name) + " ([0-9.]+)"))) return std::nullopt;
        return std::stod(found[1].str());
    };
    // Nothing ever played at a start that failed: any Playing was over silence. Where
    // the local device takes over, MPRIS says Playing only once it has the sound. A
    // renderer frozen mid-play is not shown Playing for long over its silence either,
    // even before the word.
    std::vector<const char*> measures{"mpris longest playing before the word"};
    if (c.localTakesOver)
        measures.push_back("mpris silent playing");
    else if (!freezeWhilePlaying)
        measures.push_back("mpris longest playing");
    for (const char* measure : measures) {
        ASSERT_TRUE(seconds(measure)) << measure << "\n" << window.output;
        EXPECT_LT(*seconds(measure), 2.0) << measure << "\n" << window.output << window.programLog();
    }
    // The start that waited while the renderer was found silent does not ask it again: the
    // local device plays once it is said, not after a second wait on the renderer (4.7 s
    // and more); opening the local device itself took up to 2.4 s on two busy cores.
    if (c.localTakesOver) {
        ASSERT_TRUE(seconds("local sound after the word")) << window.output;
        EXPECT_LT(*seconds("local sound after the word"), 3.5) << window.output << window.programLog();
    }
    // Pressed once the renderer's silence is known, Play is told from that at once: not after
    // a search and another wait on the renderer (3.5 s and more), whatever came in between.
    if (c.pressedOnceKnown) {
        ASSERT_TRUE(seconds("said after")) << window.output;
        EXPECT_LT(*seconds("said after"), 2.0) << window.output << window.programLog();
    }
    ASSERT_TRUE(seconds("quit after")) << window.output;
    EXPECT_LT(*seconds("quit after"), kQuitBound) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
    expectQueueAndLibraryKept(listener, givenTheNext ? "long\nnext\n" : "long\n");
}

INSTANTIATE_TEST_SUITE_P(Each, RendererFailuresProgramFaults, ::testing::ValuesIn(kRendererFaults),
                         [](const ::testing::TestParamInfo<RendererFault>& info) { return std::string(info.param.id); });

// A renderer that turns slow while it plays, answering every action 12 s late (a receiver on a
// poor link), holds no quit: closing the window then ends the program within the quit's own
// time, not after the renderer's answers to the stop and the release.
TEST(RendererFailuresProgram, ARendererThatAnswersLateHoldsNoQuit)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    constexpr const char* kUdn = "uuid:99999999-aaaa-bbbb-cccc-dddddddddddd";
    RendererListener listener(kUdn, 30);
    Testing::BackgroundPeer renderer({Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name",
                                      "LateRenderer", "--capture", listener.home.dir().path().string(), "--slow-on-hup",
                                      "12000"});
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status = window.run("renderer_fault_session.py", {"slowquit", std::to_string(renderer.pid()), listener.track});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("playing True")) << window.output << window.programLog() << renderer.output();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("quit after ([0-9.]+)"))) << window.output;
    EXPECT_LT(std::stod(found[1].str()), 3.0) << window.output << window.programLog() << renderer.output();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

class RendererFailuresProgramQuits : public ::testing::TestWithParam<const char*> {};

// A renderer that turns slow while it plays, answering one action 12 s late, which the
// listener then has the program send it (the next track, a pause, a resume, a stop, the
// volume; where it is, asked as it plays; its events unsubscribed from as it stops), or, slow
// from before Play is pressed, owes while the start runs: closing the window while that answer
// is owed ends the program within 2 s, whatever the request.
TEST_P(RendererFailuresProgramQuits, AQuitWhileTheRendererOwesAnAnswerEndsTheProgramWithinTwoSeconds)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const std::string action = GetParam();
    // "Starting...": owed while the start runs, the renderer slow from before the press.
    const std::string slowAction = action.rfind("Starting", 0) == 0 ? action.substr(8) : action;
    constexpr const char* kUdn = "uuid:99999999-aaaa-bbbb-cccc-eeeeeeeeeeee";
    RendererListener listener(kUdn, 30);
    const std::string next = listener.home.dir().file("next.flac");
    ASSERT_EQ(Testing::makeFixtureFile(next, "sox -n -r 44100 -b 16 -c 2 {out} synth 30 pinknoise vol 0.5"), 0);
    const std::string log = listener.home.dir().file("renderer.log");
    std::vector<std::string> argv{Testing::scriptedRendererPath(), "--interface", "v0", "--udn", kUdn, "--name", "LateRenderer",
                                  "--capture", listener.home.dir().path().string(), "--log", log, "--slow-on-hup", "12000",
                                  "--slow-only", slowAction};
    Testing::BackgroundPeer renderer(argv);
    ASSERT_TRUE(renderer.waitForLine("ready ", 30000)) << renderer.output();
    auto& window = listener.window;
    const int status = window.run("renderer_fault_session.py",
                                  {"quitpending", std::to_string(renderer.pid()), log, action, listener.track, next});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    if (slowAction == action) {
        EXPECT_TRUE(window.printed("playing True")) << window.output << window.programLog() << renderer.output();
    }
    EXPECT_TRUE(window.printed("pending " + action + " True")) << window.output << window.programLog() << renderer.output();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("quit after ([0-9.]+)"))) << window.output;
    EXPECT_LT(std::stod(found[1].str()), 2.0) << window.output << window.programLog() << renderer.output();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

INSTANTIATE_TEST_SUITE_P(Pending, RendererFailuresProgramQuits,
                         ::testing::Values("SetAVTransportURI", "SetNextAVTransportURI", "Play", "Pause", "Stop",
                                           "GetPositionInfo", "SetVolume", "UNSUBSCRIBE", "StartingSetAVTransportURI",
                                           "StartingPlay"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// How a Cast receiver fails at the start.
struct CastRefusal {
    // The case's name in the test's.
    const char* id;
    const char* name;
    // The receiver's answer to the frame of this type: empty for none at all.
    std::string type;
    std::string answer;
    // What the window's words and the event say.
    std::string words;
    // The receiver takes the connection and never answers on it (not even its TLS).
    bool silentConnection = false;
};

void PrintTo(const CastRefusal& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kNotOpened = "did not open its media receiver";
const CastRefusal kCastRefusals[] = {
    {"NeverAnswersTheConnection", "a receiver that takes the connection and never answers", "", "",
     "Failed to connect to device [^\n]*Stub receiver", true},
    {"RefusesTheLaunch", "a receiver that refuses the launch", "LAUNCH", R"({"type":"LAUNCH_ERROR","reason":"NOT_ALLOWED"})",
     kNotOpened},
    {"NeverAnswersTheLaunch", "a receiver that never answers the launch", "LAUNCH", "", kNotOpened},
    {"RefusesTheLoad", "a receiver that refuses the load", "LOAD", R"({"type":"LOAD_FAILED"})", "did not take the music"},
    // Nor does it ask for the music: the load's time-out is said, not a firewall.
    {"NeverAnswersTheLoad", "a receiver that never answers the load", "LOAD", "", "did not take the music"},
    {"NeverAsksForTheMusic", "a receiver that plays and never asks for the music", "NO_SUCH_FRAME", "",
     "did not ask for the music"},
};

// One program start a case, each its own entry: they wait on the receiver's time-outs.
class RendererFailuresProgramCastRefusals : public ::testing::TestWithParam<CastRefusal> {};

// A Cast receiver that refuses to start the media receiver, refuses or never answers the load
// of the music, or never asks for it: said within 5 s in the window and to the companion app,
// never Playing before the receiver asks for the music nor after the word, Play usable after
// it, and the quit under 2 s with the queue and library kept. One that takes the connection and
// never answers on it cannot be used at all: it is said within 5 s as the local device takes
// over, which MPRIS shows Playing only once it has the sound.
TEST_P(RendererFailuresProgramCastRefusals, ACastReceiverThatRefusesOrNeverAnswersIsSaidAtOnce)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const CastRefusal& c = GetParam();
    SCOPED_TRACE(c.name);
    RendererListener listener("stub-receiver-id", 60);
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 2);
    Testing::PrivateAvahi avahi;
    ASSERT_TRUE(avahi.running()) << avahi.why();
    const Testing::LoopbackTls tls = Testing::makeLoopbackCertificate(listener.home.dir().path().string(), "receiver");
    Testing::CastStubReceiver receiver(tls, true);
    receiver.setAnswering(!c.silentConnection);
    receiver.setResponder([&](const Testing::StubFrame& frame) {
        if (frame.type != c.type) return Testing::CastStubReceiver::standardReply(frame);
        if (c.answer.empty()) return std::string();
        std::string payload = c.answer;
        payload.insert(payload.size() - 1, ",\"requestId\":" + std::to_string(frame.requestId));
        return Testing::CastStubReceiver::frame(frame.namespaceText, frame.destinationId, frame.sourceId, payload);
    });
    Testing::PeerAnnouncement announcement("Stub receiver", "_googlecast._tcp", receiver.port(),
                                           {"id=stub-receiver-id", "fn=Stub receiver", "md=Stub Audio", "ca=2053",
                                            "rs=", "ic=/setup/icon.png"});
    ASSERT_TRUE(announcement.started());
    Testing::ScopedEnv foundLine("CORVELANE_TEST_FOUND_LINE", std::string("Chromecast Device added: Stub receiver"));
    auto& window = listener.window;
    const int status = window.run("renderer_fault_session.py",
                                  c.silentConnection ? std::vector<std::string>{"takeover", listener.local, listener.track}
                                                     : std::vector<std::string>{"start", listener.track});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing =
        window.missingInOrder(c.silentConnection
                                  ? std::vector<std::string>{"said within 5 s True", "local plays True", "queue kept True"}
                                  : std::vector<std::string>{"said within 5 s True", "mpris stopped True",
                                                             "can play True", "play again said True", "queue kept True",
                                                             "mpris playing after the word False"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    for (const char* where : {"window", "event"})
        EXPECT_TRUE(std::regex_search(window.output, std::regex(std::string(where) + " says [^\n]*" + c.words)))
            << where << "\n" << window.output;
    std::smatch found;
    for (const char* measure : {"mpris longest playing before the word", c.silentConnection ? "mpris silent playing"
                                                                                           : "mpris longest playing"}) {
        ASSERT_TRUE(std::regex_search(window.output, found, std::regex(std::string(measure) + " ([0-9.]+)")))
            << measure << "\n" << window.output;
        EXPECT_LT(std::stod(found[1].str()), 2.0) << measure << "\n" << window.output << window.programLog();
    }
    ASSERT_TRUE(std::regex_search(window.output, found, std::regex("quit after ([0-9.]+)"))) << window.output;
    EXPECT_LT(std::stod(found[1].str()), kQuitBound) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
    expectQueueAndLibraryKept(listener);
}

INSTANTIATE_TEST_SUITE_P(Each, RendererFailuresProgramCastRefusals, ::testing::ValuesIn(kCastRefusals),
                         [](const ::testing::TestParamInfo<CastRefusal>& info) { return std::string(info.param.id); });

// What befalls a Cast receiver in the middle of a track.
enum class CastFault {
    // Its connection drops and it takes a new one at once.
    dropBack,
    // The same, the drop coming while it holds back its answer to a status request.
    dropBackWithRequestUnanswered,
    // Its connection drops and it is gone for good.
    dropGone,
    // Its connection drops at the first LOAD, before the answer: the receiver plays the file.
    dropAtLoadPlaying,
    // The same, the LOAD lost on the way: the receiver never had it.
    dropAtLoadLost,
    // Another sender loads its own media into the media receiver this program launched.
    otherSendersMedia,
    // Another application is launched on it in place of the media receiver.
    otherApplication,
    // Its media session ends without a word: its status lists none from then on.
    mediaSessionEmptied,
    // Its player goes idle by itself in the middle of the first track.
    stopsByItself,
    // Its connection drops and it takes none for eight seconds, as a receiver that restarts,
    // then comes back without its media receiver or media session.
    restarts,
};

// The program plays a 20-s track and a 3-s one on a Cast receiver until the fault, which comes
// once the receiver fetched 12 s, or at the first LOAD. The receiver holds to its sessions as a
// real one does (a new connection is answered only once authenticated and CONNECTed again) and
// fetches the served file as a real one does: in one request, going idle should that request
// end before the music does. Taken up again at once, the whole queue reaches it, sample for
// sample, with MPRIS never Stopped meanwhile nor a stop said in a popup, even when the drop left
// the LOAD unanswered. Gone for good or taken over, it is said by name (a takeover within 2 s,
// one unannounced and a loss within 5 s) in the window and to the companion app, MPRIS says
// Playing over the silence for less than 2 s and never after the word, Play stays usable, and the quit takes under 2 s
// with the queue and library kept; what another sender or application runs there is never
// stopped, nor loaded over. Idle by itself, it is said by name within 5 s and the next track
// reaches it whole in a file of its own.
void playThroughCastFault(const char* name, CastFault fault)
{
    SCOPED_TRACE(name);
    const bool atLoad = fault == CastFault::dropAtLoadPlaying || fault == CastFault::dropAtLoadLost;
    const bool comesBack = fault == CastFault::dropBack || fault == CastFault::dropBackWithRequestUnanswered || atLoad;
    const bool takeover = fault == CastFault::otherSendersMedia || fault == CastFault::otherApplication ||
                          fault == CastFault::mediaSessionEmptied;
    RendererListener listener("stub-receiver-id", 20);
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 2);
    const std::string next = listener.home.dir().file("next.flac");
    ASSERT_EQ(Testing::makeFixtureFile(next, "sox -n -r 44100 -b 16 -c 2 {out} synth 3 pinknoise vol 0.5"), 0);
    const std::string expected = sixteenBitSamples(listener.track) + sixteenBitSamples(next);
    ASSERT_FALSE(expected.empty());
    const std::uint64_t wanted = 44 + expected.size();
    Testing::PrivateAvahi avahi;
    ASSERT_TRUE(avahi.running()) << avahi.why();
    const Testing::LoopbackTls tls = Testing::makeLoopbackCertificate(listener.home.dir().path().string(), "receiver");
    Testing::CastStubReceiver receiver(tls, true);
    receiver.holdToSessions(true);

    // The receiver plays in real time what it fetched of the file its LOAD names, and lists
    // its media receiver once launched, on every connection. Once its fetch ended short of
    // the queue it is idle, as a real receiver whose stream ended.
    const std::string fetched = listener.home.dir().file("fetched.wav");
    const auto fetchedBytes = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(fetched, error);
        return error ? std::uint64_t{0} : static_cast<std::uint64_t>(size);
    };
    const std::string nextFetched = listener.home.dir().file("next-fetched.wav");
    const std::uint64_t nextWanted = 44 + sixteenBitSamples(next).size();
    const auto nextFetchedBytes = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(nextFetched, error);
        return error ? std::uint64_t{0} : static_cast<std::uint64_t>(size);
    };
    std::mutex mutex;
    std::string contentId;
    // The file of the first LOAD; a later one is fetched into nextFetched.
    std::string firstContent;
    std::atomic<bool> stoppedItself{false};
    std::optional<std::chrono::steady_clock::time_point> loadedAt;
    bool launched = false;
    std::atomic<bool> fetchEnded{false};
    // 1 once the drop is due: the next status request is held back; 2 once it is.
    std::atomic<int> holdBack{0};
    // The connection was dropped at the first LOAD.
    bool droppedAtLoad = false;
    const auto mediaStatus = [&](std::int64_t requestId) {
        // No media session before a load.
        if (contentId.empty())
            return "{\"type\":\"MEDIA_STATUS\",\"requestId\":" + std::to_string(requestId) + ",\"status\":[]}";
        const bool first = contentId == firstContent;
        const std::uint64_t have = first ? fetchedBytes() : nextFetchedBytes();
        const double fetchedSeconds = have > 44 ? static_cast<double>(have - 44) / 176400.0 : 0.0;
        const double playedSeconds =
            loadedAt ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *loadedAt).count() : 0.0;
        const bool idle = first && ((fetchEnded && playedSeconds >= fetchedSeconds) || stoppedItself);
        return "{\"type\":\"MEDIA_STATUS\",\"requestId\":" + std::to_string(requestId) +
               ",\"status\":[{\"mediaSessionId\":" + (first ? "7" : "8") +
               ",\"playerState\":\"" + (idle ? "IDLE\",\"idleReason\":\"FINISHED" : "PLAYING") +
               "\",\"currentTime\":" + std::to_string(std::min(playedSeconds, fetchedSeconds)) +
               ",\"media\":{\"contentId\":\"" + contentId + "\"}}]}";
    };
    // Once taken over: what the receiver says of itself, and of what it plays.
    std::atomic<bool> taken{false};
    const std::string otherApplication =
        "{\"type\":\"RECEIVER_STATUS\",\"requestId\":0,\"status\":{\"applications\":[{\"appId\":\"233637DE\","
        "\"displayName\":\"Other Player\",\"sessionId\":\"session-2\",\"transportId\":\"web-9\",\"namespaces\":[]}],"
        "\"volume\":{\"level\":0.5,\"muted\":false}}}";
    const auto otherMedia = [](std::int64_t requestId) {
        return "{\"type\":\"MEDIA_STATUS\",\"requestId\":" + std::to_string(requestId) +
               ",\"status\":[{\"mediaSessionId\":8,\"playerState\":\"PLAYING\",\"currentTime\":1.0,"
               "\"media\":{\"contentId\":\"http://192.0.2.7/other-sender/song.flac\"}}]}";
    };
    receiver.setResponder([&](const Testing::StubFrame& frame) {
        std::lock_guard lock(mutex);
        if (taken && fault == CastFault::otherApplication) {
            if (frame.namespaceText == Testing::kStubReceiverNs && frame.type == "GET_STATUS") {
                std::string answer = otherApplication;
                answer.replace(answer.find("\"requestId\":0"), 13, "\"requestId\":" + std::to_string(frame.requestId));
                return Testing::CastStubReceiver::frame(frame.namespaceText, frame.destinationId, frame.sourceId, answer);
            }
            // The media receiver's transport is gone with it.
            if (frame.namespaceText == Testing::kStubMediaNs) return std::string();
        }
        if (taken && fault == CastFault::mediaSessionEmptied && frame.namespaceText == Testing::kStubMediaNs &&
            frame.type == "GET_STATUS")
            return Testing::CastStubReceiver::frame(frame.namespaceText, frame.destinationId, frame.sourceId,
                                                    "{\"type\":\"MEDIA_STATUS\",\"requestId\":" +
                                                        std::to_string(frame.requestId) + ",\"status\":[]}");
        if (taken && fault == CastFault::otherSendersMedia && frame.namespaceText == Testing::kStubMediaNs &&
            frame.type == "GET_STATUS")
            return Testing::CastStubReceiver::frame(frame.namespaceText, frame.destinationId, frame.sourceId,
                                                    otherMedia(frame.requestId));
        if (frame.namespaceText == Testing::kStubReceiverNs && frame.type == "LAUNCH") launched = true;
        if (frame.namespaceText == Testing::kStubReceiverNs && frame.type == "GET_STATUS" && launched) {
            Testing::StubFrame asLaunch = frame;
            asLaunch.type = "LAUNCH";
            return Testing::CastStubReceiver::standardReply(asLaunch);
        }
        // A SEEK is answered with the status of the session it moved, as a status request is.
        if (frame.namespaceText != Testing::kStubMediaNs ||
            (frame.type != "LOAD" && frame.type != "GET_STATUS" && frame.type != "SEEK"))
            return Testing::CastStubReceiver::standardReply(frame);
        const bool dropHere = frame.type == "LOAD" && atLoad && !droppedAtLoad;
        if (dropHere) {
            droppedAtLoad = true;
            receiver.drop();
            if (fault == CastFault::dropAtLoadLost) return std::string();
        }
        if (frame.type == "LOAD") {
            rapidjson::Document payload;
            payload.Parse(frame.payload.c_str());
            if (payload.IsObject() && payload.HasMember("media") && payload["media"].HasMember("contentId"))
                contentId = payload["media"]["contentId"].GetString();
            if (firstContent.empty()) firstContent = contentId;
            loadedAt = std::chrono::steady_clock::now();
            // Taken, and the answer lost with the connection.
            if (dropHere) return std::string();
        }
        int due = 1;
        if (frame.type == "GET_STATUS" && holdBack.compare_exchange_strong(due, 2)) return std::string();
        return Testing::CastStubReceiver::frame(Testing::kStubMediaNs, frame.destinationId, frame.sourceId,
                                                mediaStatus(frame.requestId));
    });
    Testing::PeerAnnouncement announcement("Stub receiver", "_googlecast._tcp", receiver.port(),
                                           {"id=stub-receiver-id", "fn=Stub receiver", "md=Stub Audio", "ca=2053",
                                            "rs=", "ic=/setup/icon.png"});
    ASSERT_TRUE(announcement.started());

    // The receiver's fetch: one request for the whole file, as a receiver reads a live
    // stream; should it end early, the receiver tells its sender it went idle once it has
    // played what it got. The drop comes once the session says so.
    const std::string dropFile = listener.home.dir().file("drop-now");
    std::atomic<bool> running{true};
    std::thread fetcher([&] {
        std::string url;
        while (running && url.empty()) {
            {
                std::lock_guard lock(mutex);
                url = contentId;
            }
            if (url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!running) return;
        Testing::runCommand("curl -sf --max-time 90 -r 0-" + std::to_string(wanted - 1) + " '" + url + "' >> '" +
                            fetched + "'");
        if (!running || fetchedBytes() >= wanted) return;
        fetchEnded = true;
        const auto ended = std::chrono::steady_clock::now();
        const double bytesSeconds = fetchedBytes() > 44 ? static_cast<double>(fetchedBytes() - 44) / 176400.0 : 0.0;
        double left = 0;
        {
            std::lock_guard lock(mutex);
            left = loadedAt ? bytesSeconds - std::chrono::duration<double>(ended - *loadedAt).count() : 0.0;
        }
        while (running && std::chrono::steady_clock::now() < ended + std::chrono::duration<double>(std::max(left, 0.0)))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!running) return;
        const auto frames = receiver.framesOf(Testing::kStubMediaNs, "LOAD");
        if (frames.empty()) return;
        std::string idle;
        {
            std::lock_guard lock(mutex);
            // Told only while the file is still the one it plays.
            if (contentId != firstContent) return;
            idle = mediaStatus(0);
        }
        receiver.push(Testing::CastStubReceiver::frame(Testing::kStubMediaNs, frames.back().destinationId, "*", idle));
    });
    // A file loaded after the first is fetched as the first was, into a file of its own.
    std::thread nextFetcher([&] {
        std::string url;
        while (running && url.empty()) {
            {
                std::lock_guard lock(mutex);
                if (contentId != firstContent) url = contentId;
            }
            if (url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!running) return;
        Testing::runCommand("curl -sf --max-time 60 -r 0-" + std::to_string(nextWanted - 1) + " '" + url + "' > '" +
                            nextFetched + "'");
    });
    // The sender's frames up to the takeover; what it sent after it is looked at below.
    std::atomic<std::size_t> framesBeforeTakeover{0};
    // The frames the receiver had before it came back from its restart.
    std::atomic<std::size_t> restartedAt{0};
    std::thread dropper([&] {
        if (atLoad) return;
        while (running && !std::filesystem::exists(dropFile))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!running) return;
        if (takeover) {
            std::string said;
            std::string source;
            {
                std::lock_guard lock(mutex);
                taken = true;
                framesBeforeTakeover = receiver.frames().size();
                if (fault == CastFault::mediaSessionEmptied) return;
                said = fault == CastFault::otherApplication ? otherApplication : otherMedia(0);
                source = fault == CastFault::otherApplication ? "receiver-0" : "web-5";
            }
            receiver.push(Testing::CastStubReceiver::frame(
                fault == CastFault::otherApplication ? Testing::kStubReceiverNs : Testing::kStubMediaNs, source, "*", said));
            return;
        }
        if (fault == CastFault::stopsByItself) {
            std::string idle;
            {
                std::lock_guard lock(mutex);
                stoppedItself = true;
                idle = mediaStatus(0);
            }
            receiver.push(Testing::CastStubReceiver::frame(Testing::kStubMediaNs, "web-5", "*", idle));
            return;
        }
        if (!comesBack) receiver.setAccepting(false);
        if (fault == CastFault::restarts) {
            receiver.drop();
            // The restart's own length: what the test is about, not a wait for the program.
            const auto back = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (running && std::chrono::steady_clock::now() < back)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                std::lock_guard lock(mutex);
                launched = false;
                contentId.clear();
            }
            restartedAt = receiver.frames().size();
            receiver.setAccepting(true);
            return;
        }
        if (fault == CastFault::dropBackWithRequestUnanswered) {
            holdBack = 1;
            while (running && holdBack != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        receiver.drop();
    });
    Testing::ScopedEnv foundLine("CORVELANE_TEST_FOUND_LINE", std::string("Chromecast Device added: Stub receiver"));
    auto& window = listener.window;
    const bool idles = fault == CastFault::stopsByItself;
    const bool restarts = fault == CastFault::restarts;
    std::vector<std::string> arguments{comesBack ? "dropback" : idles ? "idle" : restarts ? "restart" : "drop", dropFile,
                                       fetched};
    if (comesBack) arguments.push_back(std::to_string(wanted));
    if (idles || restarts) arguments.insert(arguments.end(), {nextFetched, std::to_string(nextWanted)});
    arguments.insert(arguments.end(), {listener.track, next});
    const int status = window.run("renderer_fault_session.py", arguments);
    running = false;
    dropper.join();
    fetcher.join();
    nextFetcher.join();
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    if (restarts) {
        const std::string missing = window.missingInOrder({"said within 5 s True", "plays again True"});
        EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
        EXPECT_TRUE(std::regex_search(window.output, std::regex("window says [^\n]*waiting for [^\n]*Stub receiver")))
            << window.output;
        // Back, it was given its media receiver and the music again, inside the new session.
        std::vector<std::string> after;
        const auto frames = receiver.frames();
        for (std::size_t i = restartedAt; i < frames.size(); ++i)
            if (frames[i].type == "LAUNCH" || frames[i].type == "LOAD") {
                EXPECT_FALSE(frames[i].outsideSession) << frames[i].type;
                after.push_back(frames[i].type);
            }
        ASSERT_GE(after.size(), 2u) << window.output << window.programLog();
        EXPECT_EQ(after[0], "LAUNCH");
        EXPECT_EQ(after[1], "LOAD");
    } else if (idles) {
        const std::string missing = window.missingInOrder({"said within 5 s True", "next track arrived True"});
        EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
        EXPECT_TRUE(std::regex_search(window.output, std::regex("window says [^\n]*Stub receiver"))) << window.output;
        const std::string samples = Testing::readFile(nextFetched);
        const std::string wantedSamples = sixteenBitSamples(next);
        ASSERT_GE(samples.size(), nextWanted) << window.output << window.programLog();
        EXPECT_TRUE(std::equal(wantedSamples.begin(), wantedSamples.end(), samples.begin() + 44))
            << "the next track reached the receiver sample for sample";
    } else if (comesBack) {
        if (fault == CastFault::dropBackWithRequestUnanswered) {
            EXPECT_EQ(holdBack, 2) << "the drop came while a request was unanswered";
        }
        if (atLoad) {
            EXPECT_LT(receiver.framesOf(Testing::kStubMediaNs, "LOAD").at(0).connection, receiver.connections())
                << "the drop came at the first LOAD";
        }
        const std::string missing =
            window.missingInOrder({"whole queue arrived True", "mpris stopped meanwhile False", "stop popup False"});
        EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
        const std::string samples = Testing::readFile(fetched);
        ASSERT_GE(samples.size(), wanted) << window.output << window.programLog();
        const auto differs = std::mismatch(expected.begin(), expected.end(), samples.begin() + 44);
        EXPECT_EQ(differs.first, expected.end())
            << "the receiver got both tracks sample for sample, back to back; they differ from byte "
            << (differs.first - expected.begin()) << " of " << expected.size();
        // Every frame of the new connection came inside its session.
        for (const auto& frame : receiver.frames())
            EXPECT_FALSE(frame.outsideSession) << frame.connection << " " << frame.namespaceText << " " << frame.type;
        EXPECT_GE(receiver.connections(), 2u);
    } else {
        const std::string missing =
            window.missingInOrder({"said within 5 s True", "mpris stopped True", "can play True", "queue kept True",
                                   "mpris playing after the word False"});
        EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
        for (const char* where : {"window", "event"})
            EXPECT_TRUE(std::regex_search(window.output, std::regex(std::string(where) + " says [^\n]*Stub receiver")))
                << where << "\n" << window.output;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(window.output, found, std::regex("mpris longest playing before the word ([0-9.]+)")))
            << window.output;
        EXPECT_LT(std::stod(found[1].str()), 2.0) << window.output << window.programLog();
        if (takeover) {
            // In the words of what happened: taken by another, not gone.
            for (const char* where : {"window", "event"})
                EXPECT_TRUE(std::regex_search(
                    window.output, std::regex(std::string(where) + " says [^\n]*another sender or application took")))
                    << where << "\n" << window.output;
            EXPECT_EQ(window.output.find("no longer available"), std::string::npos) << window.output;
            // Found by the next status requests where nothing was announced.
            const double bound = fault == CastFault::mediaSessionEmptied ? 5.0 : 2.0;
            if (std::regex_search(window.output, found, std::regex("said after ([0-9.]+)"))) {
                EXPECT_LT(std::stod(found[1].str()), bound) << window.output << window.programLog();
            } else {
                ADD_FAILURE() << "never said\n" << window.output;
            }
            // Nothing stopped or loaded over what now plays there, up to the quit.
            const auto frames = receiver.frames();
            ASSERT_GT(framesBeforeTakeover.load(), 0u);
            for (std::size_t i = framesBeforeTakeover; i < frames.size(); ++i) {
                const auto& frame = frames[i];
                const bool media = frame.namespaceText == Testing::kStubMediaNs;
                const bool receiverNs = frame.namespaceText == Testing::kStubReceiverNs;
                EXPECT_FALSE((media && (frame.type == "STOP" || frame.type == "LOAD" || frame.type == "PAUSE")) ||
                             (receiverNs && (frame.type == "STOP" || frame.type == "LAUNCH")))
                    << frame.namespaceText << " " << frame.type << " " << frame.payload;
            }
        }
        const std::string library = listener.home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        EXPECT_EQ(Testing::sqliteShell(library, "SELECT t.title FROM preferences p, json_each(p.value) q, tracks t "
                                                "WHERE p.name = 'SavedPlayQueue' AND t.rowid = "
                                                "json_extract(q.value, '$.track_id') ORDER BY q.key"),
                  "long\nnext\n");
        EXPECT_EQ(Testing::sqliteShell(library, "PRAGMA integrity_check"), "ok\n");
    }
    std::smatch quit;
    ASSERT_TRUE(std::regex_search(window.output, quit, std::regex("quit after ([0-9.]+)"))) << window.output;
    EXPECT_LT(std::stod(quit[1].str()), kQuitBound) << window.output << window.programLog();
    EXPECT_TRUE(window.printed("\"exit\": 0")) << window.output;
}

// A fault of a Cast receiver in the middle of a track, and the case's name in the test's.
struct CastFaultCase {
    const char* id;
    const char* name;
    CastFault fault;
};

void PrintTo(const CastFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string castFaultId(const ::testing::TestParamInfo<CastFaultCase>& info)
{
    return info.param.id;
}

// One program start a case, each its own entry: they play the track in real time.
class RendererFailuresProgramCastDrops : public ::testing::TestWithParam<CastFaultCase> {};

// A Cast receiver whose connection drops in the middle of a track or at its LOAD
// (playThroughCastFault): taken up again at once, whether the drop came between two requests of
// the sender or while one was unanswered (the LOAD too, which the receiver plays or never had),
// the whole queue reaches it; gone for good, it is said.
TEST_P(RendererFailuresProgramCastDrops, ACastConnectionThatDropsMidTrackIsTakenUpAgainOrSaid)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    playThroughCastFault(GetParam().name, GetParam().fault);
}

const CastFaultCase kCastDrops[] = {
    {"TakenUpAgain", "the receiver takes the connection again", CastFault::dropBack},
    {"TakenUpAgainWithARequestUnanswered",
     "the receiver takes the connection again, dropped while a request was unanswered",
     CastFault::dropBackWithRequestUnanswered},
    {"Gone", "the receiver is gone", CastFault::dropGone},
    {"AtTheLoadWhichTheReceiverPlays", "dropped with the LOAD unanswered, which the receiver plays",
     CastFault::dropAtLoadPlaying},
    {"AtTheLoadWhichIsLost", "dropped with the LOAD lost on the way", CastFault::dropAtLoadLost},
};
INSTANTIATE_TEST_SUITE_P(Each, RendererFailuresProgramCastDrops, ::testing::ValuesIn(kCastDrops), castFaultId);

class RendererFailuresProgramCastTakeovers : public ::testing::TestWithParam<CastFaultCase> {};

// Another sender or application takes the Cast receiver in the middle of a track
// (playThroughCastFault): said within 2 s by the receiver's name (within 5 s when nothing
// announced it and the receiver's status only lists no media session any more), nothing
// Playing after that, and what now runs there never stopped.
TEST_P(RendererFailuresProgramCastTakeovers, ACastReceiverTakenByAnotherSenderIsSaidAndLeftToIt)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    playThroughCastFault(GetParam().name, GetParam().fault);
}

const CastFaultCase kCastTakeovers[] = {
    {"OtherSendersMedia", "another sender loads its media", CastFault::otherSendersMedia},
    {"OtherApplication", "another application is launched", CastFault::otherApplication},
    {"MediaSessionEndedWithoutAWord", "its media session ends without a word", CastFault::mediaSessionEmptied},
};
INSTANTIATE_TEST_SUITE_P(Each, RendererFailuresProgramCastTakeovers, ::testing::ValuesIn(kCastTakeovers), castFaultId);

// A Cast receiver that restarts in the middle of a track (playThroughCastFault): waited for, which
// is said by name within 5 s, and taken up again once it is back: its media receiver launched
// again and the music loaded again, which it plays.
TEST(RendererFailuresProgram, ACastReceiverThatRestartsIsWaitedForAndTakenUpAgain)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    playThroughCastFault("the receiver restarts", CastFault::restarts);
}

// A Cast receiver that goes idle by itself in the middle of a track (playThroughCastFault): said
// by name within 5 s, and the next track reaches it whole.
TEST(RendererFailuresProgram, ACastReceiverThatStopsByItselfIsSaidAndGetsTheNextTrack)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    playThroughCastFault("the receiver goes idle by itself", CastFault::stopsByItself);
}

}  // namespace TestFile_app_RendererFailuresProgramTest
