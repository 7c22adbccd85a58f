// SPDX-License-Identifier: GPL-3.0-or-later
// The file analysis as a listener reaches it in the real program under a real X server: a
// track plays, the audio tab's analysis button opens the mini player's technical page, and
// its start button analyses the playing file, whose verdict the page then shows.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_FileAnalysisProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(FileAnalysisProgram, TheAudioTabsButtonOpensTheTechnicalPageWhichAnalysesThePlayingFile)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                   "command -v sox && command -v flac") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sox or flac missing";
    TempHome home;
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    const std::string track = dir.file("tone.flac");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 20 pinknoise vol 0.3"), 0);
    ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(track) + " " + shellQuote(wav) + " -T TITLE=Grey -T ARTIST=Band"), 0);
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    ScopedEnv appearance("CORVELANE_APPEARANCE", std::nullopt);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string terminal = dir.file("terminal.out");

    const PeerResult session =
        runPeer({Testing::sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", "/usr/bin/python3",
                 sourceDir() + "/tests/app/file_analysis_session.py", programPath(), terminal, "Grey",
                 (shots / "file-analysis").string(), track});
    const std::string log = readFile(terminal);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(session, summary)) << log;
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject());
    const auto& seen = summary["seen"];
    ASSERT_TRUE(seen.HasMember("analysis") && seen["analysis"].IsString()) << session.output << log;
    // "expected | detected | bit depth": a 16-bit, 44.1 kHz FLAC file whose noise fills its band.
    const std::string analysis = seen["analysis"].GetString();
    EXPECT_NE(analysis.find("16"), std::string::npos) << analysis;
    EXPECT_NE(analysis.find("44.1"), std::string::npos) << analysis;
    EXPECT_NE(analysis.find("bit"), std::string::npos) << analysis;
    // The technical page is what the mini player opens with from now on.
    const std::string defaults = readFile(home.configHome() + "/corvelane/defaults.json");
    EXPECT_NE(defaults.find("\"MiniPlayerInTechMode\": 1"), std::string::npos) << defaults;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << log;
}

}  // namespace TestFile_app_FileAnalysisProgramTest
