// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is told when a save of the metadata panel ends, under a real X server
// with the accessibility bus, on a library of three FLAC tracks of one album: the track panel
// (one track, then all three) and the album panel, each save ending every way a save ends,
// every file written, one file or every file that the tag writer cannot open, a file gone
// (the target of the link the library reads it through, outside the watched folder), a read-only file, a read-only folder, and a selection holding a
// cue sheet's tracks that the save leaves as the panel said beforehand. The words heard say
// what happened: "Saved" only when every file asked for was written, the save's own report
// with its counts otherwise; the files the save could not write, or left, keep their bytes,
// and a save heard as done reached the files, as metaflac reads them.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LoudnessPeers.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <utility>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace TestFile_app_MetadataSaveHeardProgramTest {

using namespace Corvelane;

struct SaveEnd {
    friend void PrintTo(const SaveEnd& end, std::ostream* out) { *out << end.editor << " " << end.damage; }

    const char* editor;
    const char* damage;
    // The words a reader hears of the save, once.
    const char* heard;
};

constexpr const char* kUnreadable = "A file could not be read as a tagged audio file.";

std::string words(const std::string& count, const char* reason)
{
    return count + " " + reason;
}

class MetadataSaveHeardProgram : public ::testing::TestWithParam<SaveEnd> {};

TEST_P(MetadataSaveHeardProgram, TheReaderHearsHowTheSaveEnded)
{
    const SaveEnd& end = GetParam();
    Testing::TempHome home;
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string damage = end.damage;
    // A cue sheet's two tracks over one file of its own, beside the three plain files.
    const std::string outside = home.dir().file("outside");
    const auto sheet = [&music, &damage, &outside](const std::string& path, std::size_t index) -> std::string {
        // The second file read through a link from a folder the library does not watch: the
        // link's target can go without the library's watch seeing it.
        if (index == 1 && damage == "link-gone") {
            std::error_code error;
            std::filesystem::create_directories(outside, error);
            std::filesystem::rename(path, outside + "/2.flac", error);
            if (!error) std::filesystem::create_symlink(outside + "/2.flac", path, error);
            return error ? "the link was not made: " + error.message() : std::string();
        }
        if (index != 0 || damage != "shared") return {};
        if (Testing::runCommand("cd " + Testing::shellQuote(music) +
                                " && sox -n -r 44100 -b 16 -c 2 sheet.wav synth 4 sine 300 vol 0.2"
                                " && flac -s -f sheet.wav -o sheet.flac && rm sheet.wav") != 0)
            return "sox or flac failed for the cue sheet's file";
        std::ofstream(music + "/sheet.cue") << "PERFORMER \"Band\"\nTITLE \"Sheet Album\"\nFILE \"sheet.flac\" WAVE\n"
                                               "  TRACK 01 AUDIO\n    TITLE \"Sheet Song\"\n    INDEX 01 00:00:00\n"
                                               "  TRACK 02 AUDIO\n    TITLE \"Sheet Coda\"\n    INDEX 01 00:02:00\n";
        return {};
    };
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1, {}, {}, sheet);
    ASSERT_TRUE(made.empty()) << made;
    if (damage == "shared") {
        const std::string listed = Testing::programTracksAfterStart(home, 5);
        ASSERT_TRUE(listed.empty()) << listed;
    }
    // The bytes of the file the damage falls on (the cue sheet's for a shared save).
    const std::string kept = music + (damage == "shared" ? "/sheet.flac" : "/2.flac");
    const std::string before = Testing::readFile(kept);
    if (std::string(end.editor) == "album" || std::string(end.editor) == "artist")
        Testing::sqliteShell(library, std::string("INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                                  "('SourceListStartupView', '")
                                          + (std::string(end.editor) == "album" ? "localAlbums" : "localArtists") + "')");
    else
        Testing::startOnLibraryTracks(library);
    if (std::string(end.editor) == "artist")
        Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('MetadataIsPanelOpen', '1')");
    const std::string cut = music + "/2.flac";
    Testing::WindowSession window(home);
    const int status = window.run("metadata_save_heard_session.sh", {music, library, end.editor, end.damage});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({"saved", "heard all"});
    ASSERT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    // The notices heard from the save on; a page's title told meanwhile is no word of the save.
    std::vector<std::string> heard;
    std::istringstream lines(window.output.substr(window.output.find("\nsaved\n")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("heard ", 0) == 0 && line != "heard all") heard.push_back(line.substr(6));
    const bool saved = std::string(end.damage) == "none";
    EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string(end.heard)), 1)
        << testing::PrintToString(heard) << "\n" << window.programLogTail(40);
    if (!saved) {
        EXPECT_EQ(std::count(heard.begin(), heard.end(), std::string("Saved")), 0) << testing::PrintToString(heard);
    }
    if (std::string(end.damage).rfind("cut", 0) == 0) {
        // The cut file is left as the damage left it, never half written over.
        std::error_code error;
        EXPECT_EQ(std::filesystem::file_size(cut, error), 100u);
    }
    std::error_code ignored;
    std::filesystem::permissions(music, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    if (damage.rfind("readonly", 0) == 0 || damage == "shared") {
        // What could not be written, or was left as said, keeps every byte.
        EXPECT_TRUE(Testing::readFile(kept) == before) << kept << " was written";
    }
    if (saved || damage == "shared") {
        // What was heard as written is in the files.
        const std::string editor = end.editor;
        const auto [tag, value] = editor == "track"    ? std::pair("TITLE", "Ode to Joy")
                                  : editor == "tracks" ? std::pair("GENRE", "Ambient")
                                  : editor == "album"  ? std::pair("ALBUM", "Second Pressing")
                                                       : std::pair("ARTIST", "The Renamed");
        for (const char* file : {"1.flac", "2.flac", "3.flac"}) {
            if (editor == "track" && std::string(file) != "2.flac") continue;
            EXPECT_EQ(Testing::metaflacTags(music + "/" + file)[tag], value) << file;
        }
    }
}

const std::string kOneUnreadable = words("1 file could not be saved.", kUnreadable);
const std::string kThreeUnreadable = words("3 files could not be saved.", kUnreadable);
// The album stands all or nothing: one file it cannot write and none is written.
const std::string kNoneOfThree = words("None of the 3 files was saved.", kUnreadable);
constexpr const char* kUnreachable =
    "A file could not be reached: it is gone or a broken link, its folder may not be opened, or its disk is not connected.";
const std::string kOneGone = words("1 file could not be saved.", kUnreachable);
const std::string kNoneOfThreeGone = words("None of the 3 files was saved.", kUnreachable);
const std::string kOneReadOnly = "1 file could not be saved. The file is read only.";
const std::string kNoneOfThreeReadOnly = "None of the 3 files was saved. The file is read only.";
const std::string kOneInReadOnlyFolder = "1 file could not be saved. The folder is read only.";
const std::string kThreeInReadOnlyFolder = "3 files could not be saved. The folder is read only.";
// The three plain files written, the cue sheet's two tracks left as the panel said before.
const std::string kSharedLeft = "3 files saved. Left as they are, as said before the save: \u201cSheet Song\u201d, "
                                "\u201cSheet Coda\u201d, parts of files holding several tracks.";

INSTANTIATE_TEST_SUITE_P(
    EveryEndOfASave, MetadataSaveHeardProgram,
    ::testing::Values(SaveEnd{"track", "none", "Saved"}, SaveEnd{"track", "cut-one", kOneUnreadable.c_str()},
                      SaveEnd{"tracks", "none", "Saved"}, SaveEnd{"tracks", "cut-one", kOneUnreadable.c_str()},
                      SaveEnd{"tracks", "cut-all", kThreeUnreadable.c_str()}, SaveEnd{"album", "none", "Saved"},
                      SaveEnd{"album", "cut-one", kNoneOfThree.c_str()},
                      SaveEnd{"album", "cut-all", kNoneOfThree.c_str()}, SaveEnd{"artist", "none", "Saved"},
                      SaveEnd{"artist", "cut-one", kOneUnreadable.c_str()},
                      SaveEnd{"artist", "cut-all", kThreeUnreadable.c_str()},
                      SaveEnd{"track", "readonly-file", kOneReadOnly.c_str()},
                      SaveEnd{"tracks", "readonly-file", kOneReadOnly.c_str()},
                      SaveEnd{"album", "readonly-file", kNoneOfThreeReadOnly.c_str()},
                      SaveEnd{"artist", "readonly-file", kOneReadOnly.c_str()},
                      SaveEnd{"track", "readonly-folder", kOneInReadOnlyFolder.c_str()},
                      SaveEnd{"tracks", "readonly-folder", kThreeInReadOnlyFolder.c_str()},
                      SaveEnd{"tracks", "shared", kSharedLeft.c_str()},
                      SaveEnd{"track", "link-gone", kOneGone.c_str()}, SaveEnd{"tracks", "link-gone", kOneGone.c_str()},
                      SaveEnd{"album", "link-gone", kNoneOfThreeGone.c_str()}),
    [](const ::testing::TestParamInfo<SaveEnd>& info) {
        std::string name = std::string(info.param.editor) + "_" + info.param.damage;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

// Every combo box, slider and text field of a metadata panel as a listening reader finds it, on
// every page of the panel: each is named, never by its own value (its text, the words of its
// value or one of its items), and a change of its value by a key is told the reader from the
// control itself or a notice in the words of its new value, which a reader speaks. A table over
// the panels: the track panel on one track and on three, the album panel and the artist panel.
class MetadataPanelControlsProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(MetadataPanelControlsProgram, EveryControlIsNamedByItsLabelAndItsChangeIsHeard)
{
    const std::string editor = GetParam();
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    if (editor == "track" || editor == "tracks")
        Testing::startOnLibraryTracks(library);
    else
        Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', '" +
                                          std::string(editor == "album" ? "localAlbums" : "localArtists") + "')");
    if (editor == "artist")
        Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('MetadataIsPanelOpen', '1')");
    Testing::WindowSession window(home);
    const int status = window.run("panel_controls_heard_session.py", {editor, window.shots.string()});
    EXPECT_EQ(status, 0) << window.output << window.programLogTail(60);
    std::vector<std::string> controls;
    std::vector<std::string> faults;
    std::istringstream lines(window.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("control ", 0) == 0) controls.push_back(line);
        if (line.rfind("misnamed ", 0) == 0 || (line.rfind("heard ", 0) == 0 && line.find(" no:") != std::string::npos))
            faults.push_back(line);
    }
    EXPECT_NE(window.output.find("walk done"), std::string::npos) << window.output << window.programLogTail(60);
    // The panel's pages are all read: the track panel's fields of its three pages, and two
    // fields at least on the others.
    EXPECT_GE(controls.size(), editor == "track" || editor == "tracks" ? 10u : 2u) << window.output;
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults) << "\n" << window.output;
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, MetadataPanelControlsProgram, ::testing::Values("track", "tracks", "album", "artist"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace TestFile_app_MetadataSaveHeardProgramTest
