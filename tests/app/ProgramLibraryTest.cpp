// SPDX-License-Identifier: GPL-3.0-or-later
// The program tests' libraries are made by the test program itself, as a companion app: it
// pairs, adds the music folder and waits for the tracks page as tests/app/add_music_folder.py
// does, and the library it leaves is the one that script leaves.

#include "tests/support/PeerProgram.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace TestFile_app_ProgramLibraryTest {

using namespace Corvelane;

// What a library holds that a test reads: its tracks with their tags and files, albums and artists.
std::string libraryRows(const Testing::TempHome& home)
{
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    return Testing::sqliteShell(library, "SELECT title, track_number, total_time_seconds, replace(location_rel_path, '" +
                                             home.dir().path().relative_path().string() + "', 'HOME') FROM tracks ORDER BY title;") +
           Testing::sqliteShell(library, "SELECT title FROM albums ORDER BY title;") +
           Testing::sqliteShell(library, "SELECT name FROM artists ORDER BY name;");
}

TEST(ProgramLibrary, AFolderAddedByTheTestProgramGivesTheLibraryTheCompanionScriptGives)
{
    const std::vector<std::string> titles = {"first", "second", "third", "fourth"};
    const std::vector<std::string> albums = {"One", "One", "Two", "Two"};
    // A folder name that a form must encode.
    const std::string folder = "Music & more + é";
    Testing::TempHome ours;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(ours)};
    const std::string made = Testing::makeProgramFlacLibrary(ours, ours.dir().file(folder), titles, 1, albums);
    ASSERT_TRUE(made.empty()) << made;
    // A start that adds nothing waits for what it found.
    const std::string again = Testing::programTracksAfterStart(ours, titles.size());
    EXPECT_TRUE(again.empty()) << again;
    const std::string expected = libraryRows(ours);

    Testing::TempHome script;
    std::filesystem::copy(ours.dir().file(folder), script.dir().file(folder), std::filesystem::copy_options::recursive);
    const auto byScript = [&](const std::string& what) {
        return [&, what](const std::string& port, const std::string& terminal) {
            const Testing::PeerResult run =
                Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/add_music_folder.py", port,
                                  terminal, what, std::to_string(titles.size())});
            return run.exitStatus == 0 ? std::string() : run.output + run.errors;
        };
    };
    const std::string added = Testing::whileProgramRuns(script, byScript(script.dir().file(folder)));
    ASSERT_TRUE(added.empty()) << added;
    const std::string found = Testing::whileProgramRuns(script, byScript("-"));
    EXPECT_TRUE(found.empty()) << found;
    EXPECT_EQ(libraryRows(script), expected);
    EXPECT_NE(expected.find("third|1|"), std::string::npos) << expected;
}

}  // namespace TestFile_app_ProgramLibraryTest
