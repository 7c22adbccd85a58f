// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page as a newcomer meets it, under a real X server: Ctrl+, opens it; "add
// folder" and a path typed into the folder dialog give the library that folder (a companion
// client lists it, the library holds its tracks); the backup buttons at the local tab's end write a
// backup through the save dialog and restore it through the open dialog; the audio tab's loading
// gear opens its panel, whose buffer slider changes the size the companion reads, and a refill
// writes nothing back; the output button's chooser and the volume window open above their
// buttons; the dark swatch is stored and turns the window dark at once; closing the window with
// the page open ends the program with 0. The appearance tab follows every change, read where a
// screen reader reads it: two drags in a row in the sidebar-order table (the moved row selected
// after each), the media-key volume box after the window's and the companion's switch, the
// paired-devices line after "Forget all" and after a companion paired while the page is open,
// whose code's card hides the page behind it and has an edge.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_SettingsProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(SettingsProgram, CtrlCommaOpensThePageWhereAFolderIsAddedAndTheDarkSwatchTurnsTheWindowDark)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                   "command -v sqlite3 && command -v sox && command -v flac") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, sox or flac missing";
    TempHome home;
    TempDir dir;
    const std::string music = dir.file("Music");
    std::filesystem::create_directory(music);
    const std::string wav = dir.file("tone.wav");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 1 sine 440 vol 0.2"), 0);
    for (int track = 1; track <= 2; ++track)
        ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(music + "/" + std::to_string(track) + ".flac") + " " +
                             shellQuote(wav) + " -T TITLE=Track" + std::to_string(track) + " -T ARTIST=Band -T ALBUM=Record"),
                  0);
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    ScopedEnv appearance("CORVELANE_APPEARANCE", std::nullopt);
    // The page logs where its controls are; no onboarding covers the window; the light theme
    // first, so that the switch shows.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("DarkMode", 0);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string terminal = dir.file("terminal.out");
    const PeerResult session = runPeer(
        {sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", "/usr/bin/python3",
         sourceDir() + "/tests/app/settings_session.py", programPath(), terminal, music,
         home.configHome() + "/corvelane/defaults.json", (shots / "settings-page").string()});
    ASSERT_EQ(session.exitStatus, 0) << session.errors << session.output;
    // The summary is the session's last line (the keyring of the bus session prints before it).
    std::string last = session.output;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    last = last.substr(last.find_last_of('\n') == std::string::npos ? 0 : last.find_last_of('\n') + 1);
    rapidjson::Document summary;
    summary.Parse(last.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output << session.errors;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output << readFile(terminal);
    ASSERT_TRUE(summary["seen"].IsObject()) << session.output;
    EXPECT_TRUE(summary["seen"].HasMember("listed") && summary["seen"]["listed"].GetBool()) << session.output;
    EXPECT_TRUE(summary["seen"].HasMember("artist") && summary["seen"]["artist"].GetBool()) << session.output;
    // The backup written through the save dialog, and read back through the open dialog after its question.
    for (const char* seen : {"backup_written", "restore_confirmed", "restore_running", "restore_ended"})
        EXPECT_TRUE(summary["seen"].HasMember(seen) && summary["seen"][seen].GetBool()) << seen << ": " << session.output;
    // The library, free once the program ended, holds the folder's two tracks.
    EXPECT_EQ(sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                          "SELECT count(*) FROM tracks WHERE location_rel_path LIKE '%.flac'"),
              "2\n");
    // The buffer slider paged up on the audio tab: the companion reads the new size, the loading
    // stage says it, and the companion's own change later refilled the page without a write.
    ASSERT_TRUE(summary["seen"].HasMember("buffer_after") && summary["seen"].HasMember("refilled")) << session.output;
    const auto value = [&summary](const char* name) -> std::string {
        const auto& seen = summary["seen"];
        if (!seen.HasMember(name) || !seen[name].IsObject() || !seen[name].HasMember("value")) return {};
        return seen[name]["value"].IsString() ? seen[name]["value"].GetString() : std::string();
    };
    const std::string bufferBefore = value("buffer_before"), bufferAfter = value("buffer_after");
    ASSERT_FALSE(bufferAfter.empty()) << session.output;
    // One page (256 MB) down from the largest size, which a fresh home keeps.
    EXPECT_EQ(std::stoll(bufferAfter), std::stoll(bufferBefore) - 256) << session.output;
    EXPECT_TRUE(summary["seen"]["refilled"].GetBool()) << session.output;
    ASSERT_TRUE(summary["seen"]["loading_stage"].IsString()) << session.output;
    const std::string stage = summary["seen"]["loading_stage"].GetString();
    ASSERT_TRUE(summary["seen"]["overview_loading"].IsString()) << session.output;
    // The stage's first line, the size, is the one the companion's overview shows.
    const std::string sizeLine = stage.substr(0, stage.find("\\n"));
    EXPECT_FALSE(sizeLine.empty());
    EXPECT_NE(std::string(summary["seen"]["overview_loading"].GetString()).find(sizeLine), std::string::npos)
        << sizeLine << "\n" << session.output;
    EXPECT_EQ(value("buffer_after_refill"), bufferAfter) << session.output;
    EXPECT_EQ(value("polarity_after_refill"), "1") << session.output;
    // The output button's chooser: mapped by the X server where the program put it, above the
    // button; a press on the header's settings button closed it and still went back.
    ASSERT_TRUE(summary["seen"].HasMember("chooser_window") && summary["seen"]["chooser_window"].IsArray())
        << session.output;
    const auto& chooser = summary["seen"]["chooser_window"];
    EXPECT_TRUE(summary["seen"]["chooser_mapped"].GetBool()) << session.output;
    ASSERT_TRUE(summary["seen"]["chooser_anchor"].IsArray()) << session.output;
    const auto& anchor = summary["seen"]["chooser_anchor"];
    // Above the button, raised further where it would lie over the bar's other controls.
    EXPECT_LE(chooser[1].GetInt() + chooser[3].GetInt() + 2, anchor[1].GetInt()) << session.output;
    EXPECT_EQ(chooser[0].GetInt() + chooser[2].GetInt() / 2, anchor[0].GetInt() + anchor[2].GetInt() / 2)
        << "centred on the button: " << session.output;
    EXPECT_GE(summary["seen"]["chooser_rows"].Size(), 1u) << session.output;
    EXPECT_TRUE(summary["seen"]["device_after_pick"].IsString()) << session.output;
    EXPECT_TRUE(summary["seen"]["chooser_closed"].GetBool()) << session.output;
    EXPECT_TRUE(summary["seen"]["navigated"].GetBool()) << session.output;
    // The volume window's step button: the companion's event channel heard of it.
    ASSERT_TRUE(summary["seen"].HasMember("volume_event") && summary["seen"]["volume_event"].IsString())
        << session.output;
    EXPECT_NE(summary["seen"]["step_after"], summary["seen"]["step_before"]) << session.output;
    // The drag of the last source above the first: the order the companion saw, and the one stored.
    ASSERT_TRUE(summary["seen"].HasMember("sources_after") && summary["seen"]["sources_after"].IsArray()) << session.output;
    const auto& after = summary["seen"]["sources_after"];
    ASSERT_GE(after.Size(), 2u) << session.output;
    EXPECT_EQ(std::string(after[0].GetString()), "localLibrary") << session.output;
    const std::string stored = sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                                           "SELECT json_extract(value, '$[0]') FROM preferences WHERE name = 'SourceListSorted'");
    EXPECT_EQ(stored, "localLibrary\n");
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.output << readFile(terminal);
    EXPECT_TRUE(std::filesystem::exists(shots / "settings-page-open.png"));
}

TEST(SettingsProgram, TheAppearanceTabShowsWhatIsStoredAfterEachDragForgetAndSwitch)
{
    TempHome home;
    ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    WindowSession session(home);
    EXPECT_EQ(session.run("settings_follow_session.py", {}), 0) << session.output << session.programLogTail(80);
    // Each drag moves the section the user dragged; the table and the sidebar agree after it, and
    // the highlight is on the moved row at its new place.
    EXPECT_EQ(session.missingInOrder({
                  "table [\"My Music\", \"Radios\", \"Podcasts\", \"Streaming\", \"Local Library\"]",
                  "sidebar [\"My Music\", \"Local Library\"]",
                  "drag 1 Local Library",
                  "table [\"Local Library\", \"My Music\", \"Radios\", \"Podcasts\", \"Streaming\"]",
                  "sidebar [\"Local Library\", \"My Music\"]",
                  "selected 1 [\"Local Library\"]",
                  "drag 2 My Music",
                  "table [\"My Music\", \"Local Library\", \"Radios\", \"Podcasts\", \"Streaming\"]",
                  "sidebar [\"My Music\", \"Local Library\"]",
                  "selected 2 [\"My Music\"]",
                  "volume box before enabled",
                  "volume box after off disabled",
                  "companion switch 204",
                  "volume box after companion enabled",
                  "paired line One device is paired.",
                  "paired line after forget No device is paired.",
                  "forget button after disabled",
                  "pairing card opaque edged",
                  "paired line after pairing One device is paired.",
              }),
              "")
        << session.output << session.programLogTail(80);
    // The order the drags left is the stored one.
    EXPECT_EQ(sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                          "SELECT value FROM preferences WHERE name = 'SourceListSorted'"),
              "[\"myMusic\",\"localLibrary\",\"radios\",\"podcasts\",\"streaming\"]\n");
    EXPECT_NE(session.output.find("\"exit\": 0"), std::string::npos) << session.output;
}

}  // namespace TestFile_app_SettingsProgramTest
