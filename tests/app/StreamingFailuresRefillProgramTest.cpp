// SPDX-License-Identifier: GPL-3.0-or-later
// A station whose host sends slower than it plays, once it was told slow: the desktop's media
// controls stop changing with its every stall, but the transport still shows each silence of
// over a second as loading (the player's info line, the window's, and the state the remote
// clients are told) and playing again once the sound is back. Read from what the companion app's event channel
// carries while the device hears nothing, in a network namespace of its own.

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

TEST_F(StreamingFailures, EverySilenceOfAStationThatRefillsIsShownLoadingUntilItsSoundIsBack)
{
    stub->setFault("/files/wave.mp3", "", StubFault::liveBelowRate);
    withSessionBus();
    ProgramRun run;
    runSession("live-refill", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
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
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

}  // namespace TestFile_app_StreamingFailuresRefillProgramTest
