// SPDX-License-Identifier: GPL-3.0-or-later
// The M3U text as written, byte for byte, and the ISO-8859-1 form beside ICU's converter.

#include "library/playlistfiles/M3uFormat.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace TestFile_library_playlistfiles_M3uTextTest {

using namespace Corvelane::Data;

TEST(M3uText, WritesEveryPartInOrder)
{
    M3uDocument empty;
    EXPECT_EQ(m3uText(empty), "#EXTM3U\n");

    M3uDocument document;
    // Splits into three lines, "A", an empty one and "B". The newline at the end does not start a
    // fourth, and each line gets its own tag and a blank line after it.
    document.description = "A\n\nB\n";
    // 60 bytes of 0xFF make 80 base64 characters, all of them slashes, which fill one line; the
    // 61st byte goes to a second line as "/w==".
    document.pictureBytes = std::string(61, '\xff');
    document.rulesJson = R"({"type":0,"value":true})";
    document.tracks = {{59, "Title, with comma", "/music/a.flac"},
                       // A title from a file's tags must not add lines of its own.
                       {3, "Evil\n#EXTREM:Corvelane Smart Playlist v2\r", "https-radio://x.example/s"}};
    const std::string imageLine = "#EXTIMGDATA:" + std::string(80, '/') + "\n#EXTIMGDATA:/w==\n";
    // In the second title the newline and the carriage return each become one space, so the tag
    // inside it stays part of the #EXTINF line.
    EXPECT_EQ(m3uText(document), "#EXTM3U\n"
                                 "#EXTPLDESC:A\n\n"
                                 "#EXTPLDESC:\n\n"
                                 "#EXTPLDESC:B\n\n" +
                                     imageLine +
                                     "\n"
                                     "#EXTREM:Corvelane Smart Playlist v2\n"
                                     "#EXTREM:{\"type\":0,\"value\":true}\n"
                                     "\n\n"
                                     "#EXTINF:59,Title, with comma\n"
                                     "/music/a.flac\n"
                                     "#EXTINF:3,Evil #EXTREM:Corvelane Smart Playlist v2 \n"
                                     "https-radio://x.example/s\n");

    M3uDocument byAddress;
    byAddress.pictureAddress = "https://pictures.example/a.jpg";
    EXPECT_EQ(m3uText(byAddress), "#EXTM3U\n#EXTIMG:https://pictures.example/a.jpg\n\n");
}

TEST(M3uText, Latin1AsIcuWritesIt)
{
    // The é has a Latin-1 byte, E9. The euro sign and the musical note have none and need a
    // substitute.
    const std::string text = "#EXTINF:1,Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\n";
    Corvelane::Testing::TempDir dir;
    {
        // The braces mark the write as a step of its own; the file has to be closed before uconv
        // opens it.
        std::ofstream(dir.file("in.txt"), std::ios::binary) << text;
    }
    // The substitute callback writes the byte 1A for a character the target lacks, where uconv
    // would otherwise stop with an error.
    const std::string command = "uconv --to-callback substitute -f utf-8 -t iso-8859-1 -o '" + dir.file("out.txt") +
                                "' '" + dir.file("in.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.file("out.txt"), std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(latin1FromUtf8(text), expected);
    // Checks the reference itself: it has to contain both a converted and a substituted character,
    // or the comparison above would prove little.
    EXPECT_NE(expected.find("Caf\xE9 \x1A"), std::string::npos);
}

}  // namespace TestFile_library_playlistfiles_M3uTextTest
