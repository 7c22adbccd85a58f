// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told when a track is skipped, ends before its end, or playback stops on
// its own: the info line (which remote clients receive too) names the file or device and the
// reason, once per event, and playback goes on where it can.

#include "controller/playback/PlaybackProblems.h"
#include "foundation/util/Paths.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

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
