// SPDX-License-Identifier: GPL-3.0-or-later
// M3U files written and read back through the library, and files written the way other
// players write them.

#include "foundation/defaults/UserDefaults.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/images/ImageRecord.h"
#include "library/playlistfiles/PlaylistFile.h"
#include "library/tracks/TrackSourceInfo.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace TestFile_library_playlistfiles_PlaylistFileTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Each test starts from its own temporary folder and fresh library: three audio files saved as
// tracks and a fourth, music/new.flac, that lies on disk only. A test puts a playlist file beside
// them, runs import() and then asks the database what was stored.
class PlaylistFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.path() / "music" / "sub");
        std::filesystem::create_directories(dir.path() / "lists");
        // The content is no real FLAC stream, so nothing here may depend on tags: titles come from
        // the file names. new.flac is missing from the list below on purpose, because an entry
        // naming it has to go through importPaths.
        for (const char* name : {"music/sub/a.flac", "music/b c.flac", "music/caf\xC3\xA9.flac", "music/new.flac"})
            std::ofstream(dir.file(name)) << "audio";
        // The order matters, as the tests index known by it: 0 is a.flac, 1 is "b c.flac", 2 is
        // café.flac.
        for (const char* name : {"music/sub/a.flac", "music/b c.flac", "music/caf\xC3\xA9.flac"}) {
            Track track = fileTrack(dir.file(name));
            // Saving comes before the copy into known, so the copies carry the track_id that the
            // tests dereference.
            ASSERT_TRUE(track.save(db.get()));
            known.push_back(track);
        }
    }

    // Static, so the importPaths callback can call it without capturing the fixture. The path goes
    // into the location as it is, blanks and accented bytes unescaped; "music/b c.flac" gets the
    // title "b c".
    static Track fileTrack(const std::string& path)
    {
        TrackSourceInfo info;
        info.location = "file://" + path;
        info.title = std::filesystem::path(path).stem().string();
        return Track::createFileTrack(info);
    }

    // Runs an import and keeps what it reported.
    struct Outcome {
        // These defaults are also what a test sees when the completion callback never runs, so the
        // test of refused rules compares the number of playlists as well.
        bool smart = false;
        std::uint64_t entries = 0;
        std::uint64_t tracks = 0;
        std::vector<PlaylistItem> missing;
        std::vector<int> phases;
    };

    // The callbacks write into a local variable by reference and the result is returned straight
    // after readM3u, so this relies on readM3u finishing the whole import, callbacks included,
    // before it returns.
    Outcome import(const std::string& path)
    {
        Outcome outcome;
        M3uImportJob job;
        job.path = path;
        job.progress = [&](int phase, auto, auto, auto) { outcome.phases.push_back(phase); };
        job.completion = [&](bool smart, std::uint64_t entries, std::uint64_t tracks, std::vector<PlaylistItem> missing) {
            // The assignment replaces the whole struct. The phases gathered so far are passed back
            // in as the last member, otherwise completion would wipe them.
            outcome = {smart, entries, tracks, std::move(missing), outcome.phases};
        };
        // Stands in for the program's own file import: one unsaved Track for each path, in the
        // order given. The rows they end up as in the tracks table are written by the import
        // itself.
        job.resolveOptions.importPaths = [](const std::vector<std::string>& paths) {
            std::vector<Track> tracks;
            for (const auto& p : paths) tracks.push_back(fileTrack(p));
            return tracks;
        };
        files.readM3u(std::move(job));
        return outcome;
    }

    // Reads the membership one position at a time from 0 to count - 1, so it expects positions
    // without gaps. A track that is in the playlist twice is returned twice.
    std::vector<std::int64_t> tracksOf(std::int64_t playlistId)
    {
        std::vector<std::int64_t> ids;
        const auto count = queryInt(*db, "SELECT COUNT(*) FROM playlists_tracks WHERE playlist_id = " +
                                             std::to_string(playlistId));
        for (std::int64_t p = 0; p < count; ++p)
            ids.push_back(queryInt(*db, "SELECT track_id FROM playlists_tracks WHERE playlist_id = " +
                                            std::to_string(playlistId) + " AND position = " + std::to_string(p)));
        return ids;
    }

    // Takes the highest id for the newest playlist. Call it directly after an import that made
    // one; after a refused import it would give an earlier playlist.
    std::int64_t lastPlaylist() { return queryInt(*db, "SELECT MAX(playlist_id) FROM playlists"); }

    // The declaration order is needed: db opens a file inside dir, and files is built from *db.
    // Destruction runs the other way round, so the library goes before its folder.
    TempDir dir;
    std::unique_ptr<LibraryDatabase> db = makeNewLibrary(dir.file("library.sqlite"));
    PlaylistFile files{*db, nullptr};
    std::vector<Track> known;
};

}  // namespace

TEST_F(PlaylistFiles, PlainAndSmartPlaylistsComeBackWithDescriptionAndPicture)
{
    ImageRecord picture(*db);
    picture.data.assign(61, 0xAB);
    // The save has to come first, because both playlists below refer to the picture by its
    // image_id.
    ASSERT_TRUE(picture.save());

    ExportedPlaylist plain;
    plain.description = "Line one\nLine two";
    plain.imageId = picture.image_id;
    plain.tracks = known;
    const std::string path = dir.file("lists/Evening Mix.m3u8");
    ASSERT_TRUE(files.writeM3u(plain, path, true, true));
    const std::string written = readFile(path);
    // The newlines on both sides make this match a whole line. Seen from lists/, the track at
    // music/sub/a.flac is one folder up, hence "../music/sub/a.flac".
    EXPECT_NE(written.find("\n../music/sub/a.flac\n"), std::string::npos) << written;
    EXPECT_EQ(written.find('\r'), std::string::npos);

    auto outcome = import(path);
    EXPECT_FALSE(outcome.smart);
    EXPECT_EQ(outcome.entries, 3u);
    EXPECT_EQ(outcome.tracks, 3u);
    EXPECT_TRUE(outcome.missing.empty());
    // Pins the exact sequence of progress calls for three entries, the repeated 1 included.
    EXPECT_EQ(outcome.phases, (std::vector<int>{0, 1, 1, 2}));
    const auto id = lastPlaylist();
    // Equal ids in equal order show that the entries were matched to the stored tracks and not
    // added as new ones.
    EXPECT_EQ(tracksOf(id), (std::vector<std::int64_t>{*known[0].track_id, *known[1].track_id, *known[2].track_id}));
    // The file holds "Evening Mix.m3u8" and the title is that name without its extension. In SQL,
    // || gives NULL as soon as one part is NULL, so all three columns must be filled. Type 0 is
    // the plain playlist.
    EXPECT_EQ(queryText(*db, "SELECT title || '|' || description || '|' || type FROM playlists WHERE playlist_id = " +
                                 std::to_string(id)),
              "Evening Mix|Line one\nLine two|0");
    // SQLite's hex() writes two upper-case digits for a byte, so 61 bytes of 0xAB read back as
    // "AB" 61 times.
    std::string hex;
    for (int i = 0; i < 61; ++i) hex += "AB";
    EXPECT_EQ(queryText(*db, "SELECT hex(data) FROM images JOIN playlists USING (image_id) WHERE playlist_id = " +
                                 std::to_string(id)),
              hex);

    ExportedPlaylist smart;
    // This text is compared character for character with the stored predicate further down, so its
    // key order and lack of blanks are part of the expectation.
    const std::string rules =
        R"({"type":2,"compoundType":1,"subPreds":[{"type":1,"comparisonType":11,"option":1,"left":{"type":4,"key":3},"right":{"type":0,"constant":3,"value":"a"}}]})";
    smart.predicateText = rules;
    smart.description = "Rules";
    // Tracks are handed over for the smart playlist too, yet after the import its membership table
    // is empty: the rule decides what it contains.
    smart.tracks = known;
    smart.imageId = picture.image_id;
    ASSERT_TRUE(files.writeM3u(smart, dir.file("lists/Rule.m3u8"), false, true));
    outcome = import(dir.file("lists/Rule.m3u8"));
    EXPECT_TRUE(outcome.smart);
    const auto smartId = lastPlaylist();
    EXPECT_EQ(queryText(*db, "SELECT type || '|' || description || '|' || predicate FROM playlists WHERE playlist_id = " +
                                 std::to_string(smartId)),
              "1|Rules|" + rules);
    EXPECT_TRUE(tracksOf(smartId).empty());
    EXPECT_EQ(queryText(*db, "SELECT hex(data) FROM images JOIN playlists USING (image_id) WHERE playlist_id = " +
                                 std::to_string(smartId)),
              hex);

    // A streaming playlist writes nothing and leaves an existing file alone.
    ExportedPlaylist streaming;
    // The target is the path of the plain playlist exported above, so the comparison with its
    // earlier text shows whether the refused write touched it.
    streaming.isStreaming = true;
    EXPECT_FALSE(files.writeM3u(streaming, path, false, false));
    EXPECT_EQ(readFile(path), written);
    // A failed write is reported and leaves no file.
    EXPECT_FALSE(files.writeM3u(plain, dir.file("no/such/folder/x.m3u"), false, false));
}

TEST_F(PlaylistFiles, OtherPlayersFilesImportEveryExistingEntry)
{
    const std::string folder = dir.file("lists");
    // One file mixes what a reader has to cope with: a byte order mark, lines ended by CRLF, LF or
    // a lone CR, absolute and relative paths, a file URL with percent escapes (%C3%A9 is é),
    // trailing blanks, a folder, a streaming entry and a picture remark that points to a local
    // file.
    const std::string text = "\xEF\xBB\xBF#EXTM3U\r\n"
                             "#EXTINF:215,Known A\r\n" +
                             dir.file("music/sub/a.flac") +
                             "\r\n"
                             "#EXTINF:-1,Relative\r\n"
                             "../music/b c.flac\r\n"
                             "file://" +
                             dir.file("music/caf%C3%A9.flac") +
                             "\n"
                             "/nowhere/missing.flac\r"
                             "../music/new.flac  \r\n"
                             "../music\r\n"
                             "radio://123\r\n"
                             "#EXTIMG:file:///etc/passwd\r\n";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the import opens the file.
    std::ofstream(dir.file("lists/other.m3u8"), std::ios::binary) << text;
    const auto outcome = import(dir.file("lists/other.m3u8"));
    // Seven lines are not remarks. Four name existing files; the missing path, the folder and the
    // radio entry make up the other three.
    EXPECT_EQ(outcome.entries, 7u);
    EXPECT_EQ(outcome.tracks, 4u);
    // Each of these items fills just one of the two strings, so joining them gives whichever is
    // set. The expected order is not that of the file: the folder stands before the radio line
    // there but is reported after it.
    std::vector<std::string> missing;
    for (const auto& item : outcome.missing) missing.push_back(item.localPath + item.streamingId);
    EXPECT_EQ(missing, (std::vector<std::string>{"/nowhere/missing.flac", "123", dir.file("music")}));
    const auto ids = tracksOf(lastPlaylist());
    ASSERT_EQ(ids.size(), 4u);
    // The first three entries resolve to tracks already stored. The fourth has no counterpart in
    // known, so it is recognised by its stored path instead.
    EXPECT_EQ(ids[0], *known[0].track_id);
    EXPECT_EQ(ids[1], *known[1].track_id);
    EXPECT_EQ(ids[2], *known[2].track_id);
    // Below its volume's mount point, as the folder scan keeps it (a tmpfs /tmp is no "/").
    const std::string added = dir.file("music/new.flac");
    EXPECT_EQ(queryText(*db, "SELECT location_rel_path FROM tracks WHERE track_id = " + std::to_string(ids[3])),
              Corvelane::Util::relativePathUnder(added, Corvelane::Util::volumeMountPoint(added), false).value_or("?"));
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM images"), 0);  // only web pictures are taken

    // An ISO-8859-1 ".m3u" read with the UTF-8 setting off.
    Corvelane::Util::UserDefaults::setInteger("UseUTF8forM3U", 0);
    // A lone byte E9 is é in ISO-8859-1 but not valid UTF-8. The file on disk is named with the
    // UTF-8 pair C3 A9, so the entry finds its track only if the text is converted first.
    std::ofstream(dir.file("lists/latin.m3u"), std::ios::binary) << "#EXTINF:1,Caf\xE9\n../music/caf\xE9.flac\n";
    const auto latin = import(dir.file("lists/latin.m3u"));
    // The settings do not belong to the fixture and would outlive this test, so the value is taken
    // out again as soon as the import is done.
    Corvelane::Util::UserDefaults::removeValue("UseUTF8forM3U");
    EXPECT_EQ(latin.tracks, 1u);
    EXPECT_EQ(tracksOf(lastPlaylist()), std::vector<std::int64_t>{*known[2].track_id});
}

TEST_F(PlaylistFiles, AnIso8859M3uIsReadUnderTheDefaultSettings)
{
    // The settings as the program starts with them: ".m3u" files are UTF-8.
    Corvelane::Util::registerUserDefaults();
    // A value set explicitly would hide the registered default. Once it is removed, the check
    // below must see the default itself.
    Corvelane::Util::UserDefaults::removeValue("UseUTF8forM3U");
    ASSERT_EQ(Corvelane::Util::UserDefaults::getInteger("UseUTF8forM3U"), 1);
    struct Case {
        const char* name;
        const char* bytes;
        std::uint64_t tracks;
    };
    // The first two files spell the same name in different encodings and must both reach
    // café.flac, although the setting says UTF-8 for each of them.
    for (const Case& c : {Case{"latin.m3u", "#EXTINF:1,Caf\xE9\n../music/caf\xE9.flac\n", 1},
                          Case{"utf8.m3u", "#EXTINF:1,Caf\xC3\xA9\n../music/caf\xC3\xA9.flac\n", 1},
                          // An ".m3u8" is UTF-8 whatever its bytes: a Latin-1 name names no file.
                          Case{"latin.m3u8", "#EXTINF:1,Caf\xE9\n../music/caf\xE9.flac\n", 0}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.file(std::string("lists/") + c.name), std::ios::binary) << c.bytes;
        const auto outcome = import(dir.file(std::string("lists/") + c.name));
        // An entry counts even when no file is found for it, so the third case reports one entry
        // and no track.
        EXPECT_EQ(outcome.entries, 1u);
        EXPECT_EQ(outcome.tracks, c.tracks);
        // Without a track there is no membership to compare, and lastPlaylist() might then give
        // the playlist of the case before.
        if (c.tracks) {
            EXPECT_EQ(tracksOf(lastPlaylist()), std::vector<std::int64_t>{*known[2].track_id});
        }
    }
}

// Relative to its own folder the song would be written as "#1 hit.flac", which a reader takes for
// a remark and skips. The writer puts "./" in front of such a name, and the reader must resolve it
// to the same track.
TEST_F(PlaylistFiles, ARelativeEntryStartingWithAHashIsNoRemark)
{
    std::ofstream(dir.file("music/#1 hit.flac")) << "audio";
    Track hit = fileTrack(dir.file("music/#1 hit.flac"));
    ASSERT_TRUE(hit.save(db.get()));
    ExportedPlaylist playlist;
    playlist.tracks = {hit, known[1]};
    // The playlist lies in music/ itself. From lists/ the entry would begin with "../" and the
    // leading hash could not occur.
    const std::string path = dir.file("music/charts.m3u8");
    ASSERT_TRUE(files.writeM3u(playlist, path, true, false));
    const std::string written = readFile(path);
    EXPECT_NE(written.find("\n./#1 hit.flac\n"), std::string::npos) << written;
    // A name without a leading hash gets no prefix.
    EXPECT_NE(written.find("\nb c.flac\n"), std::string::npos) << written;

    const auto outcome = import(path);
    EXPECT_EQ(outcome.entries, 2u);
    EXPECT_EQ(tracksOf(lastPlaylist()), (std::vector<std::int64_t>{*hit.track_id, *known[1].track_id}));
}

TEST_F(PlaylistFiles, RulesOfTheOlderEditionAreRefused)
{
    const auto playlistsBefore = queryInt(*db, "SELECT COUNT(*) FROM playlists");
    // The older edition archived its rules as Base64 of a keyed archive.
    std::ofstream(dir.file("lists/old.m3u8"), std::ios::binary)
        << "#EXTM3U\n#EXTREM:Corvelane Smart Playlist v2\n#EXTREM:YnBsaXN0MDDUAQIDBAUGBwpYJHZlcnNpb24SAAGGoA==\n"
           "#EXTINF:1,B\n../music/b c.flac\n";
    // The refusal covers the whole file: the valid entry below the rules is not imported as a
    // plain playlist either, and no row is added to playlists.
    const auto outcome = import(dir.file("lists/old.m3u8"));
    EXPECT_FALSE(outcome.smart);
    EXPECT_EQ(outcome.entries, 0u);
    EXPECT_EQ(outcome.tracks, 0u);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM playlists"), playlistsBefore);

    // JSON that is no rule tree is read on as a plain playlist.
    std::ofstream(dir.file("lists/array.m3u8"), std::ios::binary)
        << "#EXTM3U\n#EXTREM:Corvelane Smart Playlist v2\n#EXTREM:[1,2]\n#EXTINF:1,B\n../music/b c.flac\n";
    // Here the same header is followed by readable JSON of the wrong shape, and the entry does
    // come in, unlike in the refused file above.
    const auto plain = import(dir.file("lists/array.m3u8"));
    EXPECT_FALSE(plain.smart);
    EXPECT_EQ(plain.tracks, 1u);
}

TEST_F(PlaylistFiles, AnArchivedRuleOfTheOlderEditionImportsAsASmartPlaylist)
{
    // "title contains[c] 'b c'" inside an AND, archived by Python's property-list writer.
    std::string line;
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/support/write_archived_rules.py' listCitizen", &line), 0);
    // Cuts out the text between the tab and the line end. For "x\tQUJD\n" the tab is at 1 and the
    // last character that is no newline at 5, so 4 characters from position 2 give "QUJD".
    const std::string base64 = line.substr(line.find('\t') + 1, line.find_last_not_of("\n") - line.find('\t'));
    // Built from pieces of 76 characters; substr shortens the last one by itself. An archive of
    // 160 characters becomes lines of 76, 76 and 8, which the reader has to join again.
    std::string remark;
    // Exported files wrap the archive over several remark lines.
    for (std::size_t i = 0; i < base64.size(); i += 76) remark += "#EXTREM:" + base64.substr(i, 76) + "\n";
    std::ofstream(dir.file("lists/Older Rule.m3u8"), std::ios::binary)
        << "#EXTM3U\n#EXTPLDESC:From before\n#EXTREM:Corvelane Smart Playlist v2\n" << remark
        << "#EXTINF:1,B\n../music/b c.flac\n";
    const auto outcome = import(dir.file("lists/Older Rule.m3u8"));
    EXPECT_TRUE(outcome.smart);
    // The id must be read now, since lastPlaylist() queries the connection that the next line
    // closes.
    const std::string id = std::to_string(lastPlaylist());
    db.reset();
    // The archive is expected in the database as the same JSON form that rules written today have,
    // not as the Base64 it came in. The shell ends its answer with a newline, hence the one at the
    // end.
    EXPECT_EQ(sqliteShell(dir.file("library.sqlite"),
                          "SELECT title || '|' || type || '|' || description || '|' || predicate FROM playlists "
                          "WHERE playlist_id = " + id + ";"),
              "Older Rule|1|From before|"
              R"({"type":2,"compoundType":1,"subPreds":[{"type":1,"comparisonType":11,"option":1,"left":{"type":4,"key":3},"right":{"type":0,"constant":3,"value":"b c"}}]})"
              "\n");
}

// A volume's identity is the same whatever the case it was stored in (a file system's UUID
// is written in either case by the tools that give it): a playlist file's entries find the
// tracks already in the library and import none of them a second time.
TEST_F(PlaylistFiles, EntriesOnAVolumeStoredInAnotherCaseFindTheirTracksAndImportNone)
{
    // One row is enough, because all tracks lie under the same temporary folder.
    const std::string stored = queryText(*db, "SELECT location_dev_or_strmid FROM tracks LIMIT 1");
    // The character passes through unsigned char because toupper and tolower are undefined for
    // negative values other than EOF.
    const auto recased = [&](int (*change)(int)) {
        std::string text = stored;
        for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
        return text;
    };
    // Turns "aB3" into "Ab3"; toupper leaves digits and hyphens as they are.
    const auto swapped = [](int c) { return std::isupper(c) ? std::tolower(c) : std::toupper(c); };
    // All forms are derived from the identity read at the start, so the updates in the loop do not
    // build on each other.
    const std::vector<std::pair<const char*, std::string>> forms = {
        {"upper case", recased([](int c) { return std::toupper(c); })},
        {"lower case", recased([](int c) { return std::tolower(c); })},
        {"each letter's case swapped", recased(swapped)},
    };
    std::ofstream(dir.file("lists/known.m3u8"), std::ios::binary)
        << dir.file("music/sub/a.flac") << "\n../music/b c.flac\n" << dir.file("music/caf\xC3\xA9.flac") << "\n";
    for (const auto& [form, identity] : forms) {
        SCOPED_TRACE(form);
        // An identity that is all lower case skips the second form, and one made of digits alone
        // skips all three.
        if (identity == stored) continue;  // this form of it has no letters to change
        execSql(*db, "UPDATE tracks SET location_dev_or_strmid = '" + identity + "'");
        // Counted anew for each form, after the update and before the import. An entry that missed
        // its track would go through importPaths and could raise the number.
        const auto tracksBefore = queryInt(*db, "SELECT COUNT(*) FROM tracks");
        const auto outcome = import(dir.file("lists/known.m3u8"));
        EXPECT_EQ(outcome.tracks, 3u);
        EXPECT_TRUE(outcome.missing.empty());
        EXPECT_EQ(tracksOf(lastPlaylist()),
                  (std::vector<std::int64_t>{*known[0].track_id, *known[1].track_id, *known[2].track_id}));
        EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks"), tracksBefore) << "a track imported twice";
    }
}

}  // namespace TestFile_library_playlistfiles_PlaylistFileTest
