// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told when a track is skipped, ends before its end, or playback stops on
// its own: the info line (which remote clients receive too) names the file or device and the
// reason, once per event, and playback goes on where it can; a lost device is said once
// playback has stopped.

#include "controller/playback/PlaybackProblems.h"
#include "controller/playback/RemotePlayerAdapter.h"
#include "foundation/util/Paths.h"
#include "remote/routes/RemotePlayer.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_PlaybackProblemsTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;

// The texts the info line showed, in order, without the ones that only clear it.
struct InfoLines {
    explicit InfoLines(PlaybackController& controller) : m_controller(controller)
    {
        controller.infoLineCallback = [this](const std::string& text) {
            if (!text.empty())
                shown.push_back(text);
        };
    }
    // The player's own quit shows lines too, after this record is gone.
    ~InfoLines() { m_controller.infoLineCallback = [](const std::string&) {}; }
    std::size_t count(const std::string& text) const { return static_cast<std::size_t>(std::count(shown.begin(), shown.end(), text)); }
    std::vector<std::string> shown;

private:
    PlaybackController& m_controller;
};

TEST(PlaybackProblems, ASkippedOrCutShortTrackIsNamedWithItsReasonOnceAndPlaybackGoesOn)
{
    Testing::TempDir dir;
    const std::string gone = Util::pathToFileUrl(dir.file("gone track.flac"));
    const std::string damaged = Util::pathToFileUrl(dir.file("damaged.flac"));
    std::ofstream(dir.file("damaged.flac")) << "fLaC but nothing a decoder takes";
    constexpr std::int64_t kFrames = 22050;
    struct Case {
        const char* name;
        std::string troubled;
        PlaybackProblem problem;
        // The location the engine reports, and the name the info line shows of it.
        std::string location;
        std::string shownName;
    };
    const std::vector<Case> cases = {
        {"a missing file is skipped", gone, PlaybackProblem::missingFile, gone, "gone track.flac"},
        {"a file no decoder takes is skipped", damaged, PlaybackProblem::refusedFile, damaged, "damaged.flac"},
        {"a file whose reading fails part-way ends early", gen(2, kFrames) + ":fail5000", PlaybackProblem::cutShort,
         "generated://2", "generated://2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player p({{gen(1, kFrames), 0.5}, {c.troubled, 0.5}, {gen(3, kFrames), 0.5}});
        InfoLines lines(*p.controller);
        p.start();
        p.playToEnd(2000);
        EXPECT_EQ(p.controller->playbackState(), 0);
        EXPECT_EQ(p.loaders.count(3), 1u) << "the track after it played";
        const std::string expected = playbackProblemText(c.problem, c.location);
        EXPECT_NE(expected.find(c.shownName), std::string::npos) << expected;
        EXPECT_EQ(lines.count(expected), 1u) << testing::PrintToString(lines.shown);
    }
}

// A track the service gives only a preview of (its source marked a sample) plays, and is
// said by its title while it plays: first in the queue, after a whole track, before one, or
// one after another; a whole track is never said to be a preview.
TEST(PlaybackProblems, APreviewInPlaceOfTheTrackIsSaidByItsTitleWhileItPlays)
{
    constexpr std::int64_t kFrames = 11025;
    struct Case {
        const char* name;
        std::vector<bool> samples;  // for each queued track, whether only a preview is given
    };
    const std::vector<Case> cases = {
        {"a preview first", {true, false, false}},
        {"a preview between whole tracks", {false, true, false}},
        {"a preview last", {false, false, true}},
        {"previews one after another", {true, true, false}},
        {"only whole tracks", {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EngineTesting::ScriptedQueue::Item> items;
        for (std::size_t i = 0; i < c.samples.size(); ++i)
            items.push_back({gen(std::uint32_t(i + 1), kFrames), 0.25, c.samples[i]});
        Player p(items);
        InfoLines lines(*p.controller);
        // The track playing when each line was shown.
        std::vector<std::size_t> shownWhile;
        p.controller->infoLineCallback = [&](const std::string& text) {
            if (text.empty()) return;
            lines.shown.push_back(text);
            shownWhile.push_back(p.queue->playingIndex.load());
        };
        p.start();
        p.playToEnd(2000);
        EXPECT_EQ(p.controller->playbackState(), 0);
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i));
            EXPECT_EQ(p.loaders.count(std::uint32_t(i + 1)), 1u) << "it played";
            const std::string said = playbackProblemText(PlaybackProblem::previewOnly, "Track " + std::to_string(i));
            EXPECT_NE(said.find("\u201cTrack " + std::to_string(i) + "\u201d"), std::string::npos) << said;
            EXPECT_EQ(lines.count(said), c.samples[i] ? 1u : 0u) << testing::PrintToString(lines.shown);
            const auto at = std::find(lines.shown.begin(), lines.shown.end(), said);
            if (at != lines.shown.end()) {
                EXPECT_EQ(shownWhile[std::size_t(at - lines.shown.begin())], i) << "said while it plays";
            }
        }
    }
}

TEST(PlaybackProblems, ADeviceThatGoesAwayStopsPlaybackAndIsNamed)
{
    Player p({{gen(1, 44100 * 20), 20.0}});
    InfoLines lines(*p.controller);
    p.start();
    p.cycles(3);
    ASSERT_EQ(p.controller->playbackState(), 1);
    p.hardware->vanish(p.deviceId);
    ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() == 0; }));
    p.pump();
    EXPECT_EQ(lines.count(playbackProblemText(PlaybackProblem::deviceLost, "Test DAC")), 1u)
        << testing::PrintToString(lines.shown);
}

// The words that a device is lost reach readers that act on them at once: a remote client
// that receives them, or the listener who reads them and presses Play on the desktop's
// controls. By then the player is stopped as the desktop shows it and offers Play, whichever
// device left; where a device is left, Play then plays the same track from its start.
TEST(PlaybackProblems, ALostDeviceIsSaidOnceThePlayerStoppedAndPlayThenPlaysTheSameTrack)
{
    struct Case {
        const char* name;
        const char* device;
        std::function<void(Player&)> lose;
        bool deviceLeft;
    };
    const std::vector<Case> cases = {
        {"the sound device goes away", "Test DAC", [](Player& p) { p.hardware->vanish(p.deviceId); }, false},
        // As the renderer's output tells it, on the main thread, once it left the list; while
        // it played, the controls were the ones it reported (pause, stop and seek, no Play).
        {"the network renderer is given up", "Kitchen",
         [](Player& p) {
             p.controller->setTransportEnabled(actionStop | actionPause | actionPrevious | actionNext | actionSeek);
             p.controller->rendererLost("Kitchen");
         },
         true},
    };
    constexpr std::int64_t kFrames = 44100 * 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player p({{gen(1, kFrames), 20.0}, {gen(2, kFrames), 20.0}});
        PlaybackController& controller = *p.controller;
        struct Seen {
            int shown;
            bool playOffered;
        };
        std::vector<Seen> atWords;
        const std::string words = playbackProblemText(PlaybackProblem::deviceLost, c.device);
        controller.infoLineCallback = [&](const std::string& text) {
            if (text == words)
                atWords.push_back({controller.shownPlayState(), (controller.allowedActions & actionPlay) != 0});
        };
        p.start();
        p.cycles(3);
        ASSERT_EQ(controller.playbackState(), 1);
        c.lose(p);
        ASSERT_TRUE(p.waitFor([&] { return !atWords.empty(); }));
        p.pump();
        ASSERT_EQ(atWords.size(), 1u);
        EXPECT_EQ(atWords[0].shown, 0) << "the desktop is told Stopped when the words come";
        EXPECT_TRUE(atWords[0].playOffered) << "and offers Play";
        EXPECT_EQ(controller.shownPlayState(), 0);
        controller.infoLineCallback = [](const std::string&) {};
        if (!c.deviceLeft)
            continue;
        // Play as the desktop's controls send it, through the remote clients' rules.
        RemotePlayerAdapter remote([&p] { return p.controller; });
        p.hardware->clearRecording(p.deviceId);
        Remote::playCommand(remote);
        ASSERT_TRUE(p.waitFor([&] { return controller.playbackState() == 1; }));
        p.cycles(8);
        EXPECT_EQ(p.queue->playingIndex.load(), 0u) << "the queue kept its place";
        const auto expected = p.track(1, 3000);
        const auto got = p.hardware->recorded(p.deviceId, 44100);
        const auto first = std::find_if(got.begin(), got.end(), [](std::uint8_t b) { return b != 0; });
        ASSERT_GE(static_cast<std::size_t>(got.end() - first), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first)) << "the same track plays again from its start";
    }
}

TEST(PlaybackProblems, TheLogLineKeepsTheWholePathAndTheInfoLineTheName)
{
    const std::string location = Util::pathToFileUrl("/music/A B/gone.flac");
    EXPECT_EQ(whyRefused(location), PlaybackProblem::missingFile);
    EXPECT_EQ(whyRefused("https://example.invalid/stream"), PlaybackProblem::refusedFile);
    EXPECT_EQ(playbackProblemLogLine(PlaybackProblem::missingFile, location),
              "Playback: /music/A B/gone.flac: skipped, the file is missing");
    const std::string text = playbackProblemText(PlaybackProblem::missingFile, location);
    EXPECT_NE(text.find("gone.flac"), std::string::npos) << text;
    EXPECT_EQ(text.find("/music"), std::string::npos) << text;
}

}  // namespace
}  // namespace TestFile_controller_playback_PlaybackProblemsTest
}  // namespace Corvelane::Controller
