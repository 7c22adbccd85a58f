// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, driven with xdotool the way a user does: an album whose
// folder holds its booklet beside the tracks; a click on its tile opens its page, whose header
// shows the album's cover and the booklet button, and a click on that opens the booklet page
// with the document's page drawn.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_BookletProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(BookletProgram, UnderAnXServerTheAlbumPagesBookletButtonOpensItsBooklet)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                   "command -v sqlite3 && command -v convert && command -v sox && "
                   "command -v flac && command -v metaflac && command -v pdfinfo") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, ImageMagick, sox, flac, metaflac or pdfinfo missing";
    TempHome home;
    WindowSession session(home);
    const std::string music = home.dir().file("music");
    std::filesystem::create_directory(music);
    const std::string wav = home.dir().file("tone.wav");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 1 sine 440 vol 0.2"), 0);
    for (int track = 1; track <= 2; ++track)
        ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(music + "/Song " + std::to_string(track) + ".flac") + " " +
                             shellQuote(wav) + " -T TITLE=Song" + std::to_string(track) +
                             " -T ARTIST=Band -T ALBUMARTIST=Band -T ALBUM=Record -T TRACKNUMBER=" +
                             std::to_string(track)),
                  0);
    // The first track carries the album's cover, square, which the page's header shows.
    const std::string cover = home.dir().file("cover.jpg");
    ASSERT_EQ(runCommand("convert -size 300x300 xc:teal " + shellQuote(cover)), 0);
    ASSERT_EQ(runCommand("metaflac --import-picture-from=" + shellQuote(cover) + " " +
                         shellQuote(music + "/Song 1.flac")),
              0);
    std::ofstream(music + "/Booklet.pdf", std::ios::binary) << onePagePdf();
    // poppler's own tools take it for a one-page document.
    std::string info;
    ASSERT_EQ(runCommand("pdfinfo " + shellQuote(music + "/Booklet.pdf") + " | grep '^Pages:'", &info), 0);
    EXPECT_EQ(info, "Pages:           1\n");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    EXPECT_EQ(session.run("booklet_session.py", {music, library, session.shots.string()}), 0)
        << session.output << session.programLog();
    const std::string& output = session.output;
    EXPECT_TRUE(session.printed("window mapped\n")) << output;
    EXPECT_TRUE(session.printed("addfolder 204\n")) << output;
    EXPECT_TRUE(session.printed("album page albumDetails\n")) << output;
    EXPECT_TRUE(session.printed("header picture 168x168\n")) << output << session.programLog();
    EXPECT_TRUE(session.printed("booklet button shown\n")) << output << session.programLog();
    EXPECT_TRUE(session.printed("booklet page pdfViewer\n")) << output;
    EXPECT_TRUE(session.printed("booklet pages 1, drawn 1\n")) << output << session.programLog();
    EXPECT_TRUE(std::filesystem::exists(session.shots / "booklet-page-window.png"));
}

}  // namespace TestFile_app_BookletProgramTest
