// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/itunes/ITunesLibraryReader.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace TestFile_platform_itunes_ITunesLibraryReaderTest {

using Corvelane::Platform::ITunesLibrary;
using Corvelane::Platform::ITunesMediaKind;
using Corvelane::Platform::ITunesPlaylistKind;
using Corvelane::Platform::parseITunesLibraryXml;
using Corvelane::Platform::xmlITunesLibrary;
using Corvelane::Testing::runCommand;
using Corvelane::Testing::TempDir;

namespace {

// Writes the text byte for byte, replacing what the file held. Both the Python script and the
// hand-made XML documents go through here, so their UTF-8 bytes and line ends reach the reader
// unchanged.
void writeText(const std::string& path, const std::string& text)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // whole file is on disk before a command or a reader opens it.
    std::ofstream(path, std::ios::binary) << text;
}

// An exported library written by Python's own property-list writer: two songs, a folder
// holding a playlist, and the master list.
const char* kPlistlibWriter = R"PY(
import plistlib, sys, datetime
utc = datetime.timezone.utc
tracks = {
  "101": {"Track ID": 101, "Persistent ID": "F1E2D3C4B5A69788", "Name": "Alpha ", "Sort Name": "Alpha",
          "Artist": "Ärtist", "Album Artist": "The Band", "Album": "First", "Sort Album": "First, The",
          "Composer": "Comp", "Genre": "Jazz", "Year": 1999, "BPM": 120, "Bit Rate": 256,
          "Total Time": 215000, "Start Time": 1000, "Stop Time": 200000, "Play Count": 7, "Skip Count": 2,
          "Rating": 80, "Album Rating": 60, "Album Rating Computed": True,
          "Track Number": 3, "Track Count": 10, "Disc Number": 1, "Disc Count": 2,
          "Normalization": 1234, "Artwork Count": 1, "Kind": "AAC audio file", "Track Type": "File",
          "Date Modified": datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=utc),
          "Date Added": datetime.datetime(2020, 6, 7, 8, 9, 10, tzinfo=utc),
          "Play Date UTC": datetime.datetime(2025, 12, 31, 23, 59, 59, tzinfo=utc),
          "Work": "Suite", "Movement Name": "Allegro",
          "Location": "file://localhost/Users/me/Music/A%20B/%C3%84lpha.m4a"},
  "102": {"Track ID": 102, "Persistent ID": "0000000000000002", "Name": "Beta", "Track Type": "File",
          "Protected": True, "Rating": 40, "Rating Computed": True,
          "Location": "file:///srv/music/beta.flac"},
  "103": {"Track ID": 103, "Persistent ID": "not hex", "Name": "Broken"},
  "104": {"Track ID": 104, "Persistent ID": "00000000000000AA", "Name": "Radio", "Track Type": "URL",
          "Location": "http://example.invalid/stream"},
}
library = {"Major Version": 1, "Minor Version": 1, "Music Folder": "file://localhost/Users/me/Music/",
  "Tracks": tracks,
  "Playlists": [
    {"Name": "Library", "Master": True, "Visible": False, "Playlist Persistent ID": "1000000000000001",
     "Playlist Items": [{"Track ID": 101}, {"Track ID": 102}]},
    {"Name": "Folder", "Folder": True, "Playlist Persistent ID": "2000000000000002"},
    {"Name": "Smart one", "Smart Info": b"\x01\x02", "Playlist Persistent ID": "3000000000000003",
     "Parent Persistent ID": "2000000000000002", "Distinguished Kind": 4,
     "Playlist Items": [{"Track ID": 102}, {"Track ID": 999}, {"Track ID": 101}]},
  ]}
with open(sys.argv[1], "wb") as out:
    plistlib.dump(library, out, fmt=plistlib.FMT_XML)
)PY";

// Puts the script above into the test's directory, runs it with the target path as its only
// argument and returns that path. The file lives only as long as `dir`, so the caller has to keep
// that alive while it reads.
std::string writeWithPlistlib(const TempDir& dir)
{
    const std::string script = dir.file("write.py"), path = dir.file("Library.xml");
    writeText(script, kPlistlibWriter);
    // The single quotes keep a path with spaces as one shell word. This is an EXPECT because the
    // ASSERT macros return without a value, which a function returning a string does not allow.
    EXPECT_EQ(runCommand("/usr/bin/python3 '" + script + "' '" + path + "'"), 0);
    return path;
}

// Both writer tests end here, so the same library has to give the same records whichever tool
// wrote the XML. An ASSERT that fails leaves this function only; the calling test goes on.
void expectFixtureRecords(const ITunesLibrary& library)
{
    EXPECT_EQ(library.musicFolder, "file://localhost/Users/me/Music/");
    // The item without a readable persistent id is left out; the stream stays, without a path.
    ASSERT_EQ(library.items.size(), 3u);
    const auto& alpha = library.items[0];
    // The id is 16 hexadecimal digits read as an unsigned 64-bit number and kept bit for bit in a
    // signed one. This one begins with F, so its top bit is set and the stored value is negative,
    // while "0000000000000002" below is simply 2.
    EXPECT_EQ(alpha.persistentId, std::int64_t(0xF1E2D3C4B5A69788ull));
    EXPECT_LT(alpha.persistentId, 0);
    EXPECT_EQ(alpha.trackId, 101);
    EXPECT_TRUE(alpha.isFile);
    // The URL becomes a plain path: the scheme and the `localhost` host go, %20 becomes a space
    // and %C3%84 the two UTF-8 bytes of Ä. The escape \x84 ends by itself here because the l after
    // it is no hexadecimal digit.
    EXPECT_EQ(alpha.location, "/Users/me/Music/A B/\xC3\x84lpha.m4a");
    // The space at the end of the title is in the fixture on purpose: text is taken as it stands,
    // not trimmed.
    EXPECT_EQ(alpha.title, "Alpha ");
    EXPECT_EQ(alpha.sortTitle, "Alpha");
    EXPECT_EQ(alpha.artist, "\xC3\x84rtist");
    EXPECT_EQ(alpha.albumArtist, "The Band");
    EXPECT_EQ(alpha.sortAlbum, "First, The");
    EXPECT_EQ(alpha.work, "Suite");
    EXPECT_EQ(alpha.movementName, "Allegro");
    EXPECT_EQ(alpha.year, 1999);
    EXPECT_EQ(alpha.beatsPerMinute, 120);
    EXPECT_EQ(alpha.totalTimeMs, 215000);
    EXPECT_EQ(alpha.startTimeMs, 1000);
    EXPECT_EQ(alpha.stopTimeMs, 200000);
    EXPECT_EQ(alpha.playCount, 7);
    EXPECT_EQ(alpha.skipCount, 2);
    EXPECT_EQ(alpha.rating, 80);
    // The fixture gives this song a rating but no "Rating Computed" key, and a missing flag reads
    // as false. Its album rating has the flag, so the two are told apart.
    EXPECT_FALSE(alpha.isRatingComputed);
    EXPECT_EQ(alpha.albumRating, 60);
    EXPECT_TRUE(alpha.isAlbumRatingComputed);
    EXPECT_EQ(alpha.trackNumber, 3);
    EXPECT_EQ(alpha.trackCount, 10);
    EXPECT_EQ(alpha.discCount, 2);
    EXPECT_EQ(alpha.volumeNormalizationEnergy, 1234);
    EXPECT_EQ(alpha.artworkCount, 1);
    // Dates are seconds since 1970 in UTC: 2024-01-02 03:04:05 is midnight of that day,
    // 1704153600, plus 11045 seconds. A reader that took the time as local would be off by the
    // zone's offset.
    EXPECT_EQ(alpha.modifiedDate, 1704164645);
    EXPECT_EQ(alpha.addedDate, 1591517350);
    EXPECT_EQ(alpha.lastPlayedDate, 1767225599);
    // A date the file does not give has no value at all, so it can't be mistaken for the start of
    // 1970.
    EXPECT_FALSE(alpha.skipDate.has_value());
    EXPECT_EQ(alpha.mediaKind, ITunesMediaKind::song);

    const auto& beta = library.items[1];
    EXPECT_EQ(beta.persistentId, 2);
    EXPECT_EQ(beta.location, "/srv/music/beta.flac");
    EXPECT_TRUE(beta.isProtected);
    EXPECT_TRUE(beta.isRatingComputed);
    // Beta has no "Normalization" key, and that has to stay different from a stored zero.
    EXPECT_FALSE(beta.volumeNormalizationEnergy.has_value());

    // Index 2 is track 104, since 103 was dropped for its unreadable id. Its "Track Type" is URL,
    // so it is kept as an item that is no file.
    EXPECT_FALSE(library.items[2].isFile);
    EXPECT_EQ(library.items[2].location, "");

    ASSERT_EQ(library.playlists.size(), 3u);
    EXPECT_TRUE(library.playlists[0].isMaster);
    EXPECT_FALSE(library.playlists[0].isVisible);
    EXPECT_EQ(library.playlists[1].kind, ITunesPlaylistKind::folder);
    // The folder has no "Visible" key, so a playlist counts as visible unless the file says
    // otherwise, as the master list above does.
    EXPECT_TRUE(library.playlists[1].isVisible);
    const auto& smart = library.playlists[2];
    // This playlist carries "Smart Info", and it has to read as smart although it also has a
    // parent and a distinguished kind.
    EXPECT_EQ(smart.kind, ITunesPlaylistKind::smart);
    // The parent is named by its persistent id, which is the one the fixture gives the playlist
    // called "Folder".
    EXPECT_EQ(smart.parentId, std::int64_t(0x2000000000000002));
    EXPECT_EQ(smart.distinguishedKind, 4);
    // An entry naming no item is left out; the order is the file's.
    EXPECT_EQ(smart.itemPersistentIds, (std::vector<std::int64_t>{2, alpha.persistentId}));
}

// Wraps raw track entries in the smallest library the parser accepts, with no "Playlists" key. The
// doctype goes between the XML declaration and the root element, the only place XML allows it.
// Nothing is escaped, so an entity reference in the body reaches the parser as one.
std::string plist(const std::string& tracksBody, const std::string& doctype = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
           "<plist version=\"1.0\"><dict><key>Tracks</key><dict>" + tracksBody + "</dict></dict></plist>\n";
}

// One file track under the key 1. `extraKeys` goes in raw just before the dictionary closes, so it
// has to be whole pairs of key and value.
std::string track(const std::string& extraKeys, const std::string& location = "file:///m/a.m4a")
{
    return "<key>1</key><dict><key>Track ID</key><integer>1</integer><key>Persistent ID</key>"
           "<string>00000000000000A1</string><key>Track Type</key><string>File</string>"
           "<key>Location</key><string>" + location + "</string>" + extraKeys + "</dict>";
}

}  // namespace

TEST(ITunesLibraryReader, ReadsALibraryWrittenByPythonsPlistWriter)
{
    TempDir dir;
    const std::string path = writeWithPlistlib(dir);
    std::vector<std::string> reports;
    const auto reader = xmlITunesLibrary([&] { return path; }, [&](const std::string& line) { reports.push_back(line); });
    const auto library = reader->open();
    ASSERT_TRUE(library);
    expectFixtureRecords(*library);
    // Leaving out the item with the bad id and the playlist entry for 999 is ordinary reading, not
    // a refusal, so no line is logged for either.
    EXPECT_TRUE(reports.empty());
    // The playlist items through the older question of the same port.
    EXPECT_EQ(reader->playlistItemIds(0x3000000000000003), (std::vector<std::int64_t>{2, library->items[0].persistentId}));
    // An unknown playlist gives no value, which a caller can tell from a playlist that exists and
    // is empty.
    EXPECT_FALSE(reader->playlistItemIds(42).has_value());
}

TEST(ITunesLibraryReader, ReadsALibraryWrittenByPlistutil)
{
    // A machine without the tool fails this test rather than skipping it, so the second writer
    // can't drop out of the run unnoticed.
    if (runCommand("command -v plistutil >/dev/null") != 0)
        FAIL() << "plistutil is not installed";
    TempDir dir;
    const std::string source = writeWithPlistlib(dir), binary = dir.file("Library.bplist"),
                      path = dir.file("Rewritten.xml");
    // Through the binary form and back, so the XML is plistutil's own writing.
    ASSERT_EQ(runCommand("plistutil -i '" + source + "' -o '" + binary + "' -f bin"), 0);
    ASSERT_EQ(runCommand("plistutil -i '" + binary + "' -o '" + path + "' -f xml"), 0);
    // The reader is a temporary and no report function is given: opening has to work without one,
    // and the library is used after the statement that made the reader.
    const auto library = xmlITunesLibrary([&] { return path; }, nullptr)->open();
    ASSERT_TRUE(library);
    expectFixtureRecords(*library);
}

TEST(ITunesLibraryReader, TellsWhatAnItemIsFromItsFlagsAndFile)
{
    struct Case {
        std::string keys;
        std::string location;
        ITunesMediaKind kind;
        bool isVideo;
    };
    // The rows also pin down the less obvious rules: "Has Video" alone makes a song a video
    // without changing its kind, a flag set to false counts for nothing, an extension matches in
    // upper case too (M4B), and a "Kind" text naming an audiobook wins over the extension .mp3.
    const std::vector<Case> cases = {
        {"", "file:///m/a.m4a", ITunesMediaKind::song, false},
        {"<key>Has Video</key><true/>", "file:///m/a.m4v", ITunesMediaKind::song, true},
        {"<key>Podcast</key><true/>", "file:///m/a.mp3", ITunesMediaKind::podcast, false},
        {"<key>iTunesU</key><true/>", "file:///m/a.mp3", ITunesMediaKind::iTunesU, false},
        {"<key>Movie</key><true/>", "file:///m/a.m4v", ITunesMediaKind::movie, true},
        {"<key>TV Show</key><true/>", "file:///m/a.m4v", ITunesMediaKind::tvShow, true},
        {"<key>Music Video</key><true/>", "file:///m/a.m4v", ITunesMediaKind::musicVideo, true},
        {"<key>Podcast</key><false/>", "file:///m/a.mp3", ITunesMediaKind::song, false},
        {"", "file:///m/book.M4B", ITunesMediaKind::audiobook, false},
        {"", "file:///m/book.aax", ITunesMediaKind::audiobook, false},
        {"<key>Kind</key><string>Audible Audiobook file</string>", "file:///m/x.mp3", ITunesMediaKind::audiobook, false},
        {"", "file:///m/ring.m4r", ITunesMediaKind::ringtone, false},
    };
    for (const auto& c : cases) {
        // A new library for each row, so the one item counted below can only come from that row's
        // document.
        ITunesLibrary library;
        std::string error;
        ASSERT_TRUE(parseITunesLibraryXml(plist(track(c.keys, c.location)), library, error)) << error;
        ASSERT_EQ(library.items.size(), 1u);
        EXPECT_EQ(library.items[0].mediaKind, c.kind) << c.keys << " " << c.location;
        EXPECT_EQ(library.items[0].isVideo, c.isVideo) << c.keys;
    }
}

TEST(ITunesLibraryReader, RefusesHostileOrBrokenDocuments)
{
    const std::string remoteDoctype =
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    // Each level names the one below it ten times, so lol9 stands for 10^9 copies of "lol", about
    // 3 GB of text from a doctype of less than a kilobyte. A parser that expanded it would run out
    // of memory or time instead of failing the check.
    std::string laughs = "<!DOCTYPE plist [<!ENTITY lol \"lol\">";
    laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    for (int level = 2; level <= 9; ++level)
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"" + [&] {
            std::string ten;
            for (int i = 0; i < 10; ++i) ten += "&lol" + std::to_string(level - 1) + ";";
            return ten;
        }() + "\">";
    laughs += "]>\n";
    const std::string whole = plist(track(""));
    struct Case {
        std::string name;
        std::string document;
        std::string reason;  // a piece of the error
    };
    // The piece "entit" matches both "entity" and "entities", so these rows don't depend on the
    // exact wording. The undeclared entity has to be named in its error instead.
    const std::vector<Case> cases = {
        {"external entity", plist(track("<key>Name</key><string>&xxe;</string>"),
                                  "<!DOCTYPE plist [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n"),
         "entit"},
        {"undeclared entity under the remote doctype", plist(track("<key>Name</key><string>&xxe;</string>"), remoteDoctype),
         "xxe"},
        {"billion laughs", plist(track("<key>Name</key><string>&lol9;</string>"), laughs), "entit"},
        {"truncated", whole.substr(0, whole.size() / 2), ""},
        {"not a property list", "<html><body/></html>", "not a property list"},
        {"no tracks", "<plist version=\"1.0\"><dict><key>Playlists</key><array/></dict></plist>", "\"Tracks\""},
        {"tracks not a dictionary", "<plist version=\"1.0\"><dict><key>Tracks</key><array/></dict></plist>", "\"Tracks\""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        ITunesLibrary library;
        // A mark set beforehand shows that a refused document leaves the caller's library as it
        // was, with nothing half filled in.
        library.musicFolder = "untouched";
        std::string error;
        EXPECT_FALSE(parseITunesLibraryXml(c.document, library, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(library.musicFolder, "untouched") << c.name;
    }
    // The remote doctype alone is fine: it is never fetched.
    ITunesLibrary library;
    std::string error;
    EXPECT_TRUE(parseITunesLibraryXml(plist(track(""), remoteDoctype), library, error)) << error;
}

TEST(ITunesLibraryReader, AnUnusableFileIsNotAvailableWithOneLogLinePerVersion)
{
    TempDir dir;
    std::string path;
    std::vector<std::string> reports;
    // The path is captured by reference and asked for again at each open, so assigning `path`
    // below is enough to point the same reader at another file.
    const auto reader = xmlITunesLibrary([&] { return path; }, [&](const std::string& line) { reports.push_back(line); });

    // No file named: not available, and nothing to tell.
    EXPECT_FALSE(reader->open());
    EXPECT_TRUE(reports.empty());

    path = dir.file("missing.xml");
    EXPECT_FALSE(reader->open());
    // The second open of the same missing file is refused again but adds no line, as the count of
    // one shows.
    EXPECT_FALSE(reader->open());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("iTunes library file refused: " + path), std::string::npos) << reports[0];

    // A length of 2 GiB declared by the file system, read not at all.
    path = dir.file("huge.xml");
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Extending an empty file gives it the length without writing data, so the test needs no 2
        // GiB of disk. The cast comes before the shift because 2 << 30 is 2147483648, one more
        // than a 32-bit int holds.
        ASSERT_EQ(::ftruncate(fd, off_t(2) << 30), 0);
        ::close(fd);
    }
    EXPECT_FALSE(reader->open());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("2147483648 bytes, more than the 512 MiB read"), std::string::npos) << reports[1];

    path = dir.file("entity.xml");
    // The entity is declared but no track uses it: the declaration alone is enough for a refusal.
    writeText(path, plist(track(""), "<!DOCTYPE plist [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n"));
    EXPECT_FALSE(reader->open());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[2].find("entity declarations refused"), std::string::npos) << reports[2];

    path = dir.file("folder");
    // On Linux a directory can be opened for reading, so a successful open doesn't prove there is
    // a file to read; the refusal has to come from what the path is.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(reader->open());
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NE(reports[3].find("not a regular file"), std::string::npos) << reports[3];
}

TEST(ITunesLibraryReader, ParsesAFileOncePerVersion)
{
    TempDir dir;
    const std::string path = dir.file("Library.xml");
    writeText(path, plist(track("<key>Name</key><string>One</string>")));
    const auto reader = xmlITunesLibrary([&] { return path; }, nullptr);
    const auto first = reader->open();
    ASSERT_TRUE(first);
    // Nothing was written between the two opens, so the second has to give the very result of the
    // first.
    EXPECT_EQ(reader->open(), first);

    // The new name is longer than the old, so the file's size changes even if both writes get the
    // same time stamp.
    writeText(path, plist(track("<key>Name</key><string>Second</string>")));
    const auto second = reader->open();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->items.at(0).title, "Second");

    // A file that turns bad is no longer the library: never the last good one, never empty.
    writeText(path, "<plist><dict>");
    EXPECT_FALSE(reader->open());
}

}  // namespace TestFile_platform_itunes_ITunesLibraryReaderTest
