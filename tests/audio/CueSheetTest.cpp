// SPDX-License-Identifier: GPL-3.0-or-later
// Cue sheets laid out the way real cue writers lay them out, read into track descriptions;
// frame positions checked against cuebreakpoints.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "audio/loaders/CueSheetLoader.h"
#include "audio/output/AudioDeviceDescription.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_CueSheetTest {

using namespace Corvelane;
using namespace Corvelane::Tags;
using namespace Corvelane::Testing;

namespace {

// Writes small cue sheets beside real audio files, opens them with CueSheetLoader and compares the
// tracks it reports with frame counts worked out here. The fixture puts a 10 s and a 6 s WAV and
// one FLAC into a temporary folder, and the sheets name those files. Most tests go through
// writeText and openSheet and then read containedTracks. Sheets marked singleFile are checked a
// second time against the cuebreakpoints tool. Sheets that must be refused are judged by the
// result of open and, for damaged ones, by the text logged to stderr.
constexpr std::uint64_t Rate = 44100;

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Hands back the loader whether or not open succeeded, so a caller that cares about failure has to
// pass `ok`.
std::shared_ptr<CueSheetLoader> openSheet(const std::string& path, bool* ok = nullptr)
{
    auto loader = std::make_shared<CueSheetLoader>(fileUrl(path), 2, Audio::AudioDeviceDescription::makeOffline());
    const bool opened = loader->open(fileUrl(path));
    if (ok)
        *ok = opened;
    return loader;
}

// cuebreakpoints prints the start of every track after the first as m:ss.ff.
std::vector<std::uint64_t> peerBreakpoints(const std::string& sheet)
{
    std::string out;
    // A non-fatal check, because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    EXPECT_EQ(runCommand("cuebreakpoints " + shellQuote(sheet) + " 2>/dev/null", &out), 0);
    std::vector<std::uint64_t> frames;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        unsigned m = 0, s = 0, f = 0;
        // The last field counts seventy-fifths of a second, 588 frames each at 44100 Hz. 0:03.37
        // is 3 * 75 + 37 = 262 of them, so frame 154056. A line that doesn't parse is skipped and
        // shows up later as a wrong number of breakpoints.
        if (std::sscanf(line.c_str(), "%u:%u.%u", &m, &s, &f) == 3)
            frames.push_back((std::uint64_t(m) * 4500 + s * 75 + f) * Rate / 75);
    }
    return frames;
}

// One expected track. `file` is relative to the test folder, and `end` is the first frame after
// the track, so the length is end - start.
struct Track {
    std::string file;
    std::uint64_t start;
    std::uint64_t end;
    std::string title;
};

struct SheetCase {
    const char* name;
    std::string text;
    std::vector<Track> tracks;
    // Turns on the comparison with cuebreakpoints. It is off for the sheet with a byte-order mark
    // although that one names a single file too.
    bool singleFile;
};

class CueSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeSoxTone(m_dir.file("a.wav"), int(Rate), 2, 10.0, "-b 16"));
        ASSERT_TRUE(makeSoxTone(m_dir.file("b.wav"), int(Rate), 2, 6.0, "-b 16"));
        // The name on disk is UTF-8, while the sheet that refers to it spells it in ISO-8859-1;
        // the file is found only if the loader converts the name.
        ASSERT_EQ(runCommand("flac -s -f " + shellQuote(m_dir.file("a.wav")) + " -o " + shellQuote(m_dir.file("Caf\xC3\xA9.flac"))), 0);
    }
    TempDir m_dir;
};

TEST_F(CueSheetTest, SheetsGiveTheirTracks)
{
    const std::uint64_t a = 10 * Rate, b = 6 * Rate;
    // A track starts at its INDEX 01, not at INDEX 00: in the first sheet track 2 starts at
    // 00:03:37, and the gap from 00:03:00 stays with track 1. When INDEX 00 lies in the file
    // before, that file's track runs to the file's end. An unquoted title ends at its first space,
    // and a track without a title takes the file's name without extension. In the sheet with the
    // byte-order mark the literal is split, since the F of FILE would otherwise be read as part of
    // the hex escape.
    const std::vector<SheetCase> cases = {
        {"single file with INDEX 00 and 01, REM lines",
         "REM GENRE \"Jazz Rock\"\nREM DATE 1999\nREM REPLAYGAIN_ALBUM_GAIN -6.20 dB\nPERFORMER \"The Band\"\n"
         "TITLE \"The Album\"\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    REM REPLAYGAIN_TRACK_GAIN -3.5 dB\n    INDEX 00 00:03:00\n"
         "    INDEX 01 00:03:37\n  TRACK 3 AUDIO\n    TITLE Three Words\n    INDEX 1 00:07:74\n",
         {{"a.wav", 0, (3 * 75 + 37) * Rate / 75, "One"},
          {"a.wav", (3 * 75 + 37) * Rate / 75, (7 * 75 + 74) * Rate / 75, "Two"},
          {"a.wav", (7 * 75 + 74) * Rate / 75, a, "Three"}},
         true},
        {"PREGAP and POSTGAP lines, CRLF, tabs and comments",
         "# made by hand\r\nFILE a.wav WAVE\r\n\tTRACK 01 AUDIO\r\n\t\tPREGAP 00:02:00\r\n\t\tINDEX 01 00:00:00\r\n"
         "\tTRACK 02 AUDIO\r\n\t\tTITLE \"Second\"\r\n\t\tINDEX 01 00:05:00\r\n\t\tPOSTGAP 00:01:00\r\n",
         {{"a.wav", 0, 5 * Rate, "a"}, {"a.wav", 5 * Rate, a, "Second"}},
         true},
        {"one FILE per track, gaps appended to the file before",
         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    TITLE \"Second\"\n    INDEX 00 00:08:00\nFILE \"b.wav\" WAVE\n    INDEX 01 00:00:00\n"
         "  TRACK 03 AUDIO\n    TITLE \"Third\"\n    INDEX 01 00:04:00\n",
         {{"a.wav", 0, a, "First"}, {"b.wav", 0, 4 * Rate, "Second"}, {"b.wav", 4 * Rate, b, "Third"}},
         false},
        {"one FILE per track",
         "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE \"b.wav\" WAVE\n  TRACK 02 AUDIO\n"
         "    INDEX 01 00:00:00\n",
         {{"a.wav", 0, a, "a"}, {"b.wav", 0, b, "b"}},
         false},
        {"ISO-8859-1 sheet naming a file with a non-ASCII name",
         "TITLE \"Caf\xE9 Album\"\nFILE \"Caf\xE9.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Cr\xE8me\"\n"
         "    INDEX 01 00:00:00\n",
         {{"Caf\xC3\xA9.flac", 0, a, "Cr\xC3\xA8me"}},
         true},
        {"UTF-8 byte-order mark before FILE",
         "\xEF\xBB\xBF" "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 01 00:05:00\n",
         {{"a.wav", 0, 5 * Rate, "a"}, {"a.wav", 5 * Rate, a, "a"}},
         false},
        {"a FILE naming another sheet, a missing file, a FIFO and a device",
         "FILE \"other.cue\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE \"missing.wav\" WAVE\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\nFILE \"pipe.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"/dev/zero\" WAVE\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n",
         {},
         false},
    };
    // The pipe has no writer, so a blocking open for reading would hang here instead of failing.
    ASSERT_EQ(::mkfifo(m_dir.file("pipe.wav").c_str(), 0600), 0);
    // The nested sheet exists and is readable, so its entry must be dropped for being a sheet and
    // not for being absent.
    writeText(m_dir.file("other.cue"), "FILE \"a.wav\" WAVE\n");
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sheet = m_dir.file("sheet.cue");
        writeText(sheet, c.text);
        bool ok = false;
        auto loader = openSheet(sheet, &ok);
        // Even the sheet whose entries are all unusable opens; it just has no tracks.
        ASSERT_TRUE(ok);
        const auto tracks = loader->containedTracks();
        // Fatal, since the loop below indexes the expected tracks by the loader's count.
        ASSERT_EQ(tracks.size(), c.tracks.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Util::fileUrlToPath(tracks[i].location), m_dir.file(c.tracks[i].file));
            EXPECT_EQ(tracks[i].startFrame, c.tracks[i].start);
            // lastFrame is compared with the exclusive end, so it equals the next track's
            // startFrame within one file.
            EXPECT_EQ(tracks[i].lastFrame, c.tracks[i].end);
            EXPECT_EQ(std::uint64_t(tracks[i].lengthFrames), c.tracks[i].end - c.tracks[i].start);
            EXPECT_DOUBLE_EQ(tracks[i].totalTime, double(c.tracks[i].end - c.tracks[i].start) / Rate);
            EXPECT_EQ(tracks[i].title, c.tracks[i].title);
            EXPECT_EQ(tracks[i].trackCount, std::int32_t(tracks.size()));
            EXPECT_EQ(tracks[i].cueSheetPath, sheet);
            EXPECT_EQ(tracks[i].fileType, "CueSheet");
            EXPECT_EQ(tracks[i].sampleRate, std::int32_t(Rate));
        }
        if (c.singleFile) {
            const auto peer = peerBreakpoints(sheet);
            // The first track's start isn't printed: three tracks give two breakpoints.
            ASSERT_EQ(peer.size() + 1, tracks.size());
            for (std::size_t i = 0; i < peer.size(); ++i) {
                EXPECT_EQ(tracks[i + 1].startFrame, peer[i]);
                EXPECT_EQ(tracks[i].lastFrame, peer[i]);
            }
        }
        EXPECT_EQ(loader->formatName(), "Cue Sheet");
        EXPECT_EQ(loader->typeId(), 4);
    }
}

TEST_F(CueSheetTest, SheetValuesFillTheTracks)
{
    const std::string sheet = m_dir.file("values.cue");
    writeText(sheet,
              "REM GENRE Jazz\nREM DATE 1999\nREM DISCNUMBER 2\nREM TOTALDISCS 3\nREM COMMENT \"sheet note\"\n"
              "REM REPLAYGAIN_ALBUM_GAIN -6.20 dB\nREM REPLAYGAIN_ALBUM_PEAK 0.98\nPERFORMER \"The Band\"\n"
              "SONGWRITER Writer\nTITLE \"The Album\"\nFILE \"a.wav\" WAVE\n  TITLE \"ignored\"\n  TRACK 01 AUDIO\n"
              "    PERFORMER \"Soloist\"\n    ISRC ABC123\n    REM REPLAYGAIN_TRACK_GAIN -3.5 dB\n"
              "    REM DATE 2001\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n");
    auto loader = openSheet(sheet);
    const auto tracks = loader->containedTracks();
    ASSERT_EQ(tracks.size(), 2u);
    // A track's own PERFORMER replaces the sheet's for that track alone; the second track, without
    // one, falls back to the sheet's, and the album artist stays the sheet's for both.
    EXPECT_EQ(tracks[0].artists, (Data::ArtistList{{"Soloist", std::nullopt}}));
    EXPECT_EQ(tracks[1].artists, (Data::ArtistList{{"The Band", std::nullopt}}));
    EXPECT_EQ(tracks[0].albumArtists, (Data::ArtistList{{"The Band", std::nullopt}}));
    // The TITLE between FILE and the first TRACK must not overwrite the album title given above
    // FILE.
    EXPECT_EQ(tracks[0].album->title, "The Album");
    EXPECT_EQ(tracks[0].composer->name, "Writer");
    EXPECT_EQ(tracks[0].genre, "Jazz");
    EXPECT_EQ(tracks[0].comment, "sheet note");
    // A REM DATE inside a track counts for that track and doesn't leak into the next.
    EXPECT_EQ(tracks[0].year, 2001);
    EXPECT_EQ(tracks[1].year, 1999);
    EXPECT_EQ(tracks[0].discNumber, 2);
    EXPECT_EQ(tracks[0].discCount, 3);
    EXPECT_EQ(tracks[0].isrc, "ABC123");
    // value_or turns an absent gain into 0, so the check fails with a readable number.
    EXPECT_DOUBLE_EQ(tracks[0].replayGain.value_or(0), -3.5);
    EXPECT_FALSE(tracks[1].replayGain);
    EXPECT_DOUBLE_EQ(tracks[1].albumReplayGain.value_or(0), -6.2);
    EXPECT_DOUBLE_EQ(tracks[1].albumReplayGainPeak.value_or(0), 0.98);
    // Both tracks come from a.wav, yet the file is listed once.
    EXPECT_EQ(loader->referencedFiles(), (std::vector<std::string>{m_dir.file("a.wav")}));
    EXPECT_EQ(loader->sampleRate, Rate);
    EXPECT_EQ(loader->channels, 2u);
}

TEST_F(CueSheetTest, AByteOrderMarkIsNoPartOfTheFirstLine)
{
    const std::string sheet = m_dir.file("marked.cue");
    // The first line carries a value here, so a mark left in front of REM would lose the genre.
    // The checks use the second track to show that sheet values reach later tracks too.
    writeText(sheet, "\xEF\xBB\xBFREM GENRE \"Jazz Rock\"\r\nPERFORMER \"The Band\"\r\nFILE \"a.wav\" WAVE\r\n"
                     "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:05:00\r\n");
    const auto tracks = openSheet(sheet)->containedTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1].genre, "Jazz Rock");
    EXPECT_EQ(tracks[1].albumArtists, (Data::ArtistList{{"The Band", std::nullopt}}));
}

TEST_F(CueSheetTest, DamagedSheetsFailWithTheirLogLines)
{
    // The test needs to set the log up itself while stderr is captured, which it can't do once
    // another test in the process has done so.
    if (Util::isLoggingSetUp())
        GTEST_SKIP() << "the log already writes elsewhere in this process";
    TempHome home;
    Util::setUpLogging();
    ::testing::internal::CaptureStderr();
    struct Case {
        const char* text;
        const char* logLine;
    };
    // In turn: track 2 has no INDEX before track 3 begins, an INDEX goes back in time within one
    // file, and the last track ends the sheet without an INDEX.
    const std::vector<Case> cases = {
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nTRACK 03 AUDIO\nINDEX 01 00:05:00\n",
         "CueSheet loader: incorrect TRACK,FILE,INDEX, discarding damaged cue sheet file "},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n",
         "CueSheet loader: incorrect INDEX,TRACK,FILE order, discarding damaged cue sheet file "},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n",
         "CueSheet loader: incorrect TRACK,INDEX order at end of file, discarding damaged cue sheet file "},
    };
    for (const Case& c : cases) {
        const std::string sheet = m_dir.file("damaged.cue");
        writeText(sheet, c.text);
        // Starts as true, so a false can only have come from open.
        bool ok = true;
        openSheet(sheet, &ok);
        EXPECT_FALSE(ok) << c.text;
    }
    // The log is shut down before the capture is read, and each expected line is then looked up
    // with the sheet's path at its end.
    Util::shutdownLogging();
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const Case& c : cases)
        EXPECT_NE(err.find(std::string(c.logLine) + m_dir.file("damaged.cue")), std::string::npos) << c.logLine;
}

TEST_F(CueSheetTest, OnlyRegularSheetsOfBoundedSizeAreRead)
{
    const std::string fifo = m_dir.file("pipe.cue");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = m_dir.file("huge.cue");
    // One byte above the limit, and nothing but line ends, so the size is what sets this file
    // apart.
    writeText(huge, std::string(CueSheetLoader::MaxSheetBytes + 1, '\n'));
    // The last path ends in a slash and names the folder itself.
    for (const std::string& path : {fifo, huge, m_dir.file("missing.cue"), m_dir.path().string() + "/"}) {
        bool ok = true;
        openSheet(path, &ok);
        EXPECT_FALSE(ok) << path;
    }
    // Built by hand because openSheet turns its argument into a file URL.
    auto loader = std::make_shared<CueSheetLoader>("http://host/a.cue", 2, Audio::AudioDeviceDescription::makeOffline());
    EXPECT_FALSE(loader->open("http://host/a.cue"));
}

TEST_F(CueSheetTest, TheFactoryChoosesTheLoaderForLowerCaseCueOnly)
{
    // A query after the name doesn't hide the extension, while upper case or a further extension
    // does.
    EXPECT_TRUE(isCueSheetPath("/x/a.cue"));
    EXPECT_TRUE(isCueSheetPath("file:///x/a.cue?x=1"));
    EXPECT_FALSE(isCueSheetPath("/x/a.CUE"));
    EXPECT_FALSE(isCueSheetPath("/x/a.cue.flac"));
    const std::string sheet = m_dir.file("f.cue");
    writeText(sheet, "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    auto source = Audio::AudioFileLoader::create(fileUrl(sheet), 2, Audio::AudioDeviceDescription::makeOffline(), "", "");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->typeId(), 4);
    EXPECT_EQ(source->containedTracks().size(), 1u);
}

}  // namespace

}  // namespace TestFile_audio_CueSheetTest
