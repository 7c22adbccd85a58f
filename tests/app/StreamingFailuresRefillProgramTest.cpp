// SPDX-License-Identifier: GPL-3.0-or-later
// A station whose host sends slower than it plays, in a network namespace of its own: its
// sound comes back in runs of seconds, not in stutters, and it is told slow once. From then
// on the desktop's media controls stop changing with its every stall, but the transport still
// shows each silence of over a second as loading (the player's info line, the window's, and the
// state the remote clients are told) and playing again once the sound is back. Read from the
// device, the media controls and what the companion app's event channel carries while the
// device hears nothing; one run of the station gives both, as each takes half a minute of it.

#include "tests/app/StreamingFailuresFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace TestFile_app_StreamingFailuresRefillProgramTest {

using namespace Corvelane;
using Testing::kQuitBound;
using Testing::ProgramRun;
using Testing::StreamingFailures;
using Testing::StubFault;

// Told once that it stalls and once that it keeps stalling; half a minute from the first stall
// on, the media controls changed at most twice (the wait, and the sound back) and the sound
// came back in runs of seconds.
void expectToldOnceInRuns(const ProgramRun& run)
{
    const std::string lines = run.infoLines();
    const auto count = [&](const std::string& words) {
        std::size_t n = 0;
        for (auto at = lines.find(words); at != std::string::npos; at = lines.find(words, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("stalled: waiting"), 1u) << lines;
    EXPECT_EQ(count("keeps stalling: the station sends slower than it plays."), 1u) << lines;
    const rapidjson::Value* changes = run.answer("status_changes");
    ASSERT_NE(changes, nullptr) << run.peer.output;
    rapidjson::Document seen;
    seen.Parse((*changes)[1].GetString());
    ASSERT_TRUE(seen.IsArray()) << run.peer.output;
    EXPECT_LE(seen.Size(), 2u) << "the media controls flapped: " << (*changes)[1].GetString();
    // At least one whole run was heard, none of them a stutter.
    const rapidjson::Value* runs = run.answer("runs");
    ASSERT_NE(runs, nullptr) << run.peer.output;
    rapidjson::Document heard;
    heard.Parse((*runs)[1].GetString());
    ASSERT_TRUE(heard.IsArray()) << run.peer.output;
    EXPECT_GE(heard.Size(), 1u) << "no whole run of sound: " << (*runs)[1].GetString();
    EXPECT_GE(run.timing("shortest_run"), 3.0) << "a run of sound shorter than seconds: " << (*runs)[1].GetString();
}

// Each of the two silences after it was told slow is shown loading while it lasts, and the
// first as playing again once its sound is back.
void expectEverySilenceShownLoading(const ProgramRun& run)
{
    const rapidjson::Value* said = run.answer("silences");
    ASSERT_NE(said, nullptr) << run.peer.output;
    rapidjson::Document silences;
    silences.Parse((*said)[1].GetString());
    ASSERT_TRUE(silences.IsArray()) << (*said)[1].GetString();
    ASSERT_EQ(silences.Size(), 2u) << (*said)[1].GetString();
    // The stall that was told slow keeps its words while it lasts; a later one says it loads.
    const struct {
        const char* words;
        bool soundBackTold;
    } expected[] = {{"keeps stalling: the station sends slower than it plays.", true}, {"Loading ", false}};
    for (rapidjson::SizeType i = 0; i < silences.Size(); ++i) {
        const auto& silence = silences[i];
        const std::string shown = (*said)[1].GetString();
        ASSERT_TRUE(silence.IsObject()) << shown;
        EXPECT_FALSE(silence["sound_back_first"].GetBool()) << "the sound came back before the wait was shown\n"
                                                            << shown;
        EXPECT_STREQ(silence["during"].GetString(), "stopped") << "silence " << i << "\n" << shown;
        EXPECT_NE(std::string(silence["line"].GetString()).find(expected[i].words), std::string::npos)
            << "silence " << i << "\n" << shown;
        // The window's line has no other word for it: each silence is said to load.
        EXPECT_EQ(std::string(silence["window"].GetString()).rfind("Loading Evening Wave", 0), 0u)
            << "silence " << i << "\n" << shown;
        if (!expected[i].soundBackTold) continue;
        ASSERT_TRUE(silence.HasMember("after")) << shown;
        EXPECT_STREQ(silence["after"].GetString(), "playing") << shown;
        EXPECT_STREQ(silence["after_line"].GetString(), "") << shown;
        EXPECT_STREQ(silence["after_window"].GetString(), "") << shown;
    }
}

TEST_F(StreamingFailures, AStationSlowerThanItsBitrateSoundsInRunsIsToldOnceAndEachSilenceIsShownLoading)
{
    // The station's host sends its stream at half the rate it plays, as a host that cannot
    // keep up with its own bitrate.
    stub->setFault("/files/wave.mp3", "", StubFault::liveBelowRate);
    withSessionBus();
    ProgramRun run;
    runSession("live-slow", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    // Each check on its own: a fatal failure in one leaves the other to be made.
    expectToldOnceInRuns(run);
    expectEverySilenceShownLoading(run);
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

}  // namespace TestFile_app_StreamingFailuresRefillProgramTest
