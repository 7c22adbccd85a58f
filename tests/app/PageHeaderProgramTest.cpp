// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, driven with xdotool the way a user does: an album page's
// header shows the missing-cover drawing for an album without a cover, and offers play all, shuffle, favourite and the album's stars, and each does its job: the
// album plays (MPRIS says so), shuffled, the album becomes a favourite in the library and the
// header shows it, and a click on the fourth star rates the album 80 in the library and in its
// files.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TestFile_app_PageHeaderProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(PageHeaderProgram, TheAlbumPagesHeaderButtonsPlayShuffleFavourAndRateTheAlbum)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                   "command -v sqlite3 && command -v sox && command -v flac && "
                   "command -v metaflac && command -v playerctl") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, ImageMagick, sox, flac, metaflac or "
                        "playerctl missing";
    TempHome home;
    WindowSession session(home);
    const std::string music = home.dir().file("music");
    std::filesystem::create_directory(music);
    const std::string wav = home.dir().file("tone.wav");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 20 sine 440 vol 0.2"), 0);
    for (int track = 1; track <= 2; ++track)
        ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(music + "/Song " + std::to_string(track) + ".flac") + " " +
                             shellQuote(wav) + " -T TITLE=Song" + std::to_string(track) +
                             " -T ARTIST=Band -T ALBUMARTIST=Band -T ALBUM=Record -T TRACKNUMBER=" +
                             std::to_string(track)),
                  0);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    EXPECT_EQ(session.run("page_header_session.py", {music, library, session.shots.string()}), 0)
        << session.output << session.programLog();
    const std::string& output = session.output;
    EXPECT_TRUE(session.printed("addfolder 204\n")) << output;
    EXPECT_TRUE(session.printed("album page albumDetails\n")) << output;
    EXPECT_TRUE(session.printed("header picture 168x168 drawAlbumMissingCover\n")) << output << session.programLog();
    EXPECT_TRUE(session.printed("header buttons pageFavoriteButton pagePlayAllButton pageRating pageShuffleButton\n"))
        << output << session.programLog();
    EXPECT_TRUE(session.printed("play all Song1\n")) << output << session.programLog();
    EXPECT_TRUE(session.printed("shuffle On\n")) << output << session.programLog();
    EXPECT_TRUE(session.printed("shuffled playing yes\n")) << output;
    EXPECT_TRUE(session.printed("favourite stored 1\n")) << output << session.programLog();
    EXPECT_TRUE(session.printed("favourite shown on\n")) << output << session.programLog();
    // The page shown again after the change keeps its buttons.
    EXPECT_TRUE(
        session.printed("header buttons after pageFavoriteButton pagePlayAllButton pageRating pageShuffleButton\n"))
        << output;
    EXPECT_TRUE(session.printed("rating stored 80\n")) << output << session.programLog();
    // Only the rating was written: each file keeps its title.
    EXPECT_TRUE(session.printed("file tags TITLE=Song1 ALBUMRATING=4 TITLE=Song2 ALBUMRATING=4\n"))
        << output << session.programLog();
}

// The count session on `page` ("album", "playlist", "tracks" or "albums"): the changes after which the page's
// header did not count its table's rows and their length, or empty.
std::string headerCountFaults(const std::string& page)
{
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::string made = makeProgramFlacLibrary(home, music, {"One", "Two", "Three", "Four", "Five"}, 30);
    if (!made.empty()) return made;
    const std::string aside = home.dir().file("aside");
    std::filesystem::create_directories(aside);
    WindowSession session(home);
    const int status = session.run("album_count_session.py", {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                                                              session.shots.string(), music, aside, page});
    const std::string shown = page == "album"      ? "page albumDetails"
                              : page == "playlist" ? "page playlistDetails"
                              : page == "tracks"   ? "page tracksList"
                                                   : "page albumsList";
    std::string missing = session.missingInOrder({"window mapped", shown});
    // A playlist's count shows in the playlists panel's box too.
    const std::vector<std::string> lines = page == "playlist" ? std::vector<std::string>{" rows ", " box "}
                                                              : std::vector<std::string>{" rows "};
    for (const std::string change : {"opened", "removed", "added", "moved away", "retagged elsewhere"})
        for (const std::string& line : lines) {
            const std::size_t at = session.output.find("\n" + change + line);
            const std::size_t end = at == std::string::npos ? at : session.output.find('\n', at + 1);
            if (at == std::string::npos || session.output.substr(at, end - at).find(" agrees") == std::string::npos)
                missing += "\n  " + change + line + "agrees";
        }
    if (status != 0) missing += "\n  status " + std::to_string(status);
    return missing.empty() ? missing : "missing:" + missing + "\n" + session.output + session.programLogTail(80);
}

// An open album page's and playlist page's header follow every change to the library while
// they show: a file removed from the music folder, one added, one moved out of it and one
// retagged to another album. After each, the header's count is the table's rows and its
// length theirs; for the playlist, the playlists panel's box beside it says the same.
TEST(AlbumCountProgram, AnOpenAlbumPagesHeaderCountsItsRowsAfterEveryChange)
{
    const std::string faults = headerCountFaults("album");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(AlbumCountProgram, AnOpenPlaylistPagesHeaderCountsItsRowsAfterEveryChange)
{
    const std::string faults = headerCountFaults("playlist");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(AlbumCountProgram, TheTracksPagesHeaderCountsItsRowsAfterEveryChange)
{
    const std::string faults = headerCountFaults("tracks");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(AlbumCountProgram, TheAlbumsGridsLineCountsItsAlbumsAndTracksAfterEveryChange)
{
    const std::string faults = headerCountFaults("albums");
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace TestFile_app_PageHeaderProgramTest
