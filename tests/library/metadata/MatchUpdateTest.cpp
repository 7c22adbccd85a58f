// SPDX-License-Identifier: GPL-3.0-or-later
// What a track's identification leaves in a library file, read back with the sqlite3 shell,
// and the recording id written into the file, read back with metaflac.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/volumes/Bookmark.h"
#include "library/db/LibraryDatabase.h"
#include "library/metadata/MatchUpdate.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_metadata_MatchUpdateTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Online;
using namespace Corvelane::Testing;

namespace {

// Builds a candidate in which only the release id, the album title and the credits vary. Recording
// id, title, duration and track numbers are the same in each, so a choice between two candidates
// has to rest on the album or the artists. No disc fields are set here; they keep what
// MusicBrainzMatch starts with.
MusicBrainzMatch candidate(const std::string& release, const std::string& albumTitle,
                           std::vector<MusicBrainzArtistCredit> artists = {})
{
    MusicBrainzMatch m;
    m.recordingMbid = "rec-1";
    m.title = "Song";
    m.duration = 200;
    m.albumMbid = release;
    m.albumTitle = albumTitle;
    m.trackNumber = 3;
    m.trackCount = 12;
    // Midnight UTC on 1 January 1999, in seconds since 1970. No query in these tests reads the
    // date back.
    m.releaseDate = 915148800;
    m.artists = std::move(artists);
    return m;
}

class MatchUpdateTest : public ::testing::Test {
protected:
    Track load(std::int64_t id) { return Track::loadById(f.db.get(), id, true); }
    // Closes the library first, so that the external shell reads what reached the file and not the
    // state of this connection. A test can call it several times in a row, but inserts, load() and
    // applyMatch have to come before the first call.
    std::string shell(const std::string& sql)
    {
        f.db->close();
        return sqliteShell(f.path, sql);
    }
    // A fresh library for each TEST_F, as gtest builds a new fixture object every time. Most
    // queries here have no WHERE and count on that. Tests that loop over cases make a LibraryFile
    // per turn for the same reason.
    LibraryFile f;
};

}  // namespace

TEST_F(MatchUpdateTest, TheBestMatchCompletesTrackAlbumAndArtists)
{
    const std::int64_t album = insertAlbum(*f.db, "Album");
    const std::int64_t id = insertTrack(*f.db, "Song", album);
    const std::int64_t ann = insertArtist(*f.db, "Ann Lee");
    // Ann alone is linked to the track. Bo's row exists but is not linked, so the join query at
    // the end can list him only if the match added the link.
    linkTrackArtist(*f.db, id, ann);
    // A library artist of the candidate's name is the candidate's "Bo", whatever id it had.
    insertArtist(*f.db, "bo");
    // The row has to end as "Bo|a2", with the id and the lower-case spelling both replaced. The
    // artists query would show a third line if a second Bo had been inserted instead.
    execSql(*f.db, "UPDATE artists SET mbid = 'an-older-id' WHERE name = 'bo'");
    Track track = load(id);
    const std::vector<MusicBrainzMatch> candidates = {
        candidate("rel-other", "Another Record", {{"a1", "ann lee"}}),
        candidate("rel-1", "Album", {{"a1", "Ann Lee"}, {"a2", "Bo"}}),
    };
    // Both candidates credit Ann Lee, but only the second carries the title of the track's own
    // album. The 1 fits its zero-based place in the list, and the album row read below confirms
    // the choice with rel-1.
    EXPECT_EQ(applyMatch(*f.db, track, candidates, true), 1u);
    // The object in memory has to carry the id as well as the row, since storeRecordingIdInFile
    // takes the id from the Track.
    EXPECT_EQ(track.mbid, "rec-1");
    EXPECT_EQ(shell("SELECT mbid, mbdata_loaded, track_number, track_count, disc_number, disc_count FROM tracks;"),
              "rec-1|1|3|12|1|1\n");
    EXPECT_EQ(shell("SELECT title, mbid FROM albums;"), "Album|rel-1\n");
    EXPECT_EQ(shell("SELECT name, mbid FROM artists ORDER BY artist_id;"), "Ann Lee|a1\nBo|a2\n");
    EXPECT_EQ(shell("SELECT a.name, a.mbid FROM tracks_artists l JOIN artists a ON a.artist_id = l.artist_id "
                    "ORDER BY a.artist_id;"),
              "Ann Lee|a1\nBo|a2\n");
}

TEST_F(MatchUpdateTest, WithoutCompletionOnlyIdsAreWritten)
{
    const std::int64_t album = insertAlbum(*f.db, "Album");
    const std::int64_t id = insertTrack(*f.db, "Song", album);
    linkTrackArtist(*f.db, id, insertArtist(*f.db, "Ann Lee"));
    Track track = load(id);
    // The candidate still offers track 3 of 12 and a second artist, so whatever is absent
    // afterwards was held back because of the last argument.
    applyMatch(*f.db, track, {candidate("rel-1", "Album", {{"a1", "Ann Lee"}, {"a2", "Bo"}})}, false);
    // IS NULL turns an untouched number into a visible 1. The expected line thus reads: id
    // written, track marked as looked up, no track number, no disc number.
    EXPECT_EQ(shell("SELECT mbid, mbdata_loaded, track_number IS NULL, disc_number IS NULL FROM tracks;"), "rec-1|1|1|1\n");
    // Ann, found by her name, gains her id. Bo is not even added as an unlinked row, which a query
    // through tracks_artists would not reveal.
    EXPECT_EQ(shell("SELECT name, mbid FROM artists ORDER BY artist_id;"), "Ann Lee|a1\n");
}

// A track without artists has its artists loaded, none of them: the match's artists complete
// it only when completion is on.
TEST_F(MatchUpdateTest, MissingArtistsFollowTheCompletionSetting)
{
    struct Case {
        const char* what;
        bool completion;
        // An inner join without rows prints nothing at all, so the case with no linked artist
        // expects an empty string and not an empty line.
        std::string linked;
    };
    const Case cases[] = {
        {"no artists, completion off", false, ""},
        {"no artists, completion on", true, "Bo|a2\n"},
    };
    for (const Case& c : cases) {
        LibraryFile library;
        const std::int64_t id = insertTrack(*library.db, "Song", insertAlbum(*library.db, "Album"));
        Track track = Track::loadById(library.db.get(), id, true);
        applyMatch(*library.db, track, {candidate("rel-1", "Album", {{"a2", "Bo"}})}, c.completion);
        library.db->close();
        EXPECT_EQ(sqliteShell(library.path, "SELECT a.name, a.mbid FROM tracks_artists l JOIN artists a "
                                            "ON a.artist_id = l.artist_id ORDER BY a.artist_id;"),
                  c.linked)
            << c.what;
    }
}

TEST_F(MatchUpdateTest, ATrackWithoutAlbumGetsTheReleaseAsANewAlbum)
{
    const std::int64_t id = insertTrack(*f.db, "Song");
    Track track = load(id);
    applyMatch(*f.db, track, {candidate("rel-1", "The Release")}, true);
    // The inner join yields a line only if the new album was both created and set as the track's
    // album. An album row left unconnected would give empty output.
    EXPECT_EQ(shell("SELECT a.title, a.mbid FROM tracks t JOIN albums a ON a.album_id = t.album_id;"),
              "The Release|rel-1\n");
}

// The records of a match do not depend on one another: one that the library refuses is left
// as it was, and the others are written all the same; a refused artist is not linked.
TEST_F(MatchUpdateTest, ARefusedRecordLeavesTheRestOfTheMatchWritten)
{
    struct Case {
        const char* what;
        const char* refusal;  // a trigger that makes the library refuse one record
        std::string expected;
    };
    // Three queries print into one string: the track as id, flag and number, then the album id,
    // then the linked artist. A refused album leaves an empty line, because its row is still there
    // without an id. A refused artist takes the whole line away, because the join has no row.
    const std::string whole = "rec-1|1|3\nrel-1\nBo|a2\n";
    // RAISE(ABORT) fails the one statement that fired the trigger and undoes just that statement.
    // UPDATE OF mbid fires when the statement sets that column. When the track is refused, its
    // flag and its number stay unset along with the id, which gives "|0|".
    const std::vector<Case> cases = {
        {"nothing refused", "", whole},
        {"the album refused", "CREATE TRIGGER refuse BEFORE UPDATE OF mbid ON albums BEGIN SELECT RAISE(ABORT, 'no'); END",
         "rec-1|1|3\n\nBo|a2\n"},
        {"the new artist refused", "CREATE TRIGGER refuse BEFORE INSERT ON artists BEGIN SELECT RAISE(ABORT, 'no'); END",
         "rec-1|1|3\nrel-1\n"},
        {"the track refused", "CREATE TRIGGER refuse BEFORE UPDATE OF mbid ON tracks BEGIN SELECT RAISE(ABORT, 'no'); END",
         "|0|\nrel-1\nBo|a2\n"},
    };
    for (const Case& c : cases) {
        LibraryFile library;
        const std::int64_t id = insertTrack(*library.db, "Song", insertAlbum(*library.db, "Album"));
        // The trigger is created after the track and the album are inserted, so it meets the
        // writes of the match and not the setup. An empty text means no trigger.
        if (*c.refusal) execSql(*library.db, c.refusal);
        Track track = Track::loadById(library.db.get(), id, true);
        // The refusal must not reach the caller as an exception; it shows only in what the rows
        // lack.
        EXPECT_NO_THROW(applyMatch(*library.db, track, {candidate("rel-1", "Album", {{"a2", "Bo"}})}, true)) << c.what;
        library.db->close();
        EXPECT_EQ(sqliteShell(library.path, "SELECT ifnull(mbid, ''), mbdata_loaded, ifnull(track_number, '') FROM tracks;"
                                            "SELECT ifnull(mbid, '') FROM albums;"
                                            "SELECT a.name, a.mbid FROM tracks_artists l JOIN artists a "
                                            "ON a.artist_id = l.artist_id;"),
                  c.expected)
            << c.what;
    }
}

// The composer takes the id of the candidate's artist most like it, from 0.8 on; that artist
// is then offered to the track's artists only when the composer is one of them.
TEST_F(MatchUpdateTest, TheComposerTakesTheClosestCreditFromEightTenthsOn)
{
    struct Case {
        const char* what;
        const char* composer;    // its name; "Ann Lee" is the track's own artist
        std::string composerRow;  // name|mbid after the match
        std::string linked;       // the track's artists after the match
    };
    // "Johan Bach" lacks one of the eleven characters of the credit and counts as the same person,
    // while "Jo Bach" lacks four and does not. The typo stays in the composer's name, as only the
    // id is taken over. Where the credit is used up, Johann Bach is missing from the track's
    // artists although completion is on.
    const std::vector<Case> cases = {
        {"unlike every credit", "Zed Zyx", "Zed Zyx|", "Ann Lee|a1\nJohann Bach|c1\n"},
        {"alike, but below 0.8", "Jo Bach", "Jo Bach|", "Ann Lee|a1\nJohann Bach|c1\n"},
        {"matched, not a performer: the credit is used up", "Johann Bach", "Johann Bach|c1", "Ann Lee|a1\n"},
        {"matched with a typo", "Johan Bach", "Johan Bach|c1", "Ann Lee|a1\n"},
        {"the performer composed it: the credit stays on offer", "Ann Lee", "Ann Lee|a1", "Ann Lee|a1\nJohann Bach|c1\n"},
    };
    for (const Case& c : cases) {
        LibraryFile library;
        const std::int64_t id = insertTrack(*library.db, "Song", insertAlbum(*library.db, "Album"));
        const std::int64_t ann = insertArtist(*library.db, "Ann Lee");
        linkTrackArtist(*library.db, id, ann);
        // Ann's existing row is reused when she is the composer. Composer and performer are then
        // one artist id, and not two rows that share a name.
        const std::int64_t composer = std::string(c.composer) == "Ann Lee" ? ann : insertArtist(*library.db, c.composer);
        // Needs no WHERE, as this library holds a single track.
        execSql(*library.db, "UPDATE tracks SET composer_id = " + std::to_string(composer));
        Track track = Track::loadById(library.db.get(), id, true);
        applyMatch(*library.db, track, {candidate("rel-1", "Album", {{"c1", "Johann Bach"}, {"a1", "Ann Lee"}})}, true);
        library.db->close();
        EXPECT_EQ(sqliteShell(library.path, "SELECT a.name, ifnull(a.mbid, '') FROM tracks t JOIN artists a "
                                            "ON a.artist_id = t.composer_id;"),
                  c.composerRow + "\n")
            << c.what;
        // Sorted by name, so the expected text does not depend on the order in which artists were
        // inserted or linked.
        EXPECT_EQ(sqliteShell(library.path, "SELECT a.name, a.mbid FROM tracks_artists l JOIN artists a "
                                            "ON a.artist_id = l.artist_id ORDER BY a.name;"),
                  c.linked)
            << c.what;
    }
}

TEST_F(MatchUpdateTest, NoMatchMarksTheTrackAndCompletesASingleDisc)
{
    struct Case {
        const char* name;
        int otherDiscCount;
        const char* expected;
    };
    // With no candidate to copy from, the disc numbers follow from the album's other track. If
    // that one says 1 disc, the track becomes disc 1 of 1. If it says 2, the disc cannot be known
    // and both fields stay NULL, printed as nothing: "1||". The leading 1 marks the track as
    // looked up in both cases.
    const std::vector<Case> cases = {
        {"album_of_one_disc", 1, "1|1|1\n"},
        {"album_of_two_discs", 2, "1||\n"},
    };
    for (const Case& c : cases) {
        LibraryFile file;
        const std::int64_t album = insertAlbum(*file.db, "Album");
        const std::int64_t id = insertTrack(*file.db, "Song", album);
        const std::int64_t other = insertTrack(*file.db, "Other", album, 0, "other.flac");
        // The WHERE keeps the count on the neighbour. Without it the track under test would
        // already hold the value that markWithoutMatch is expected to supply.
        execSql(*file.db, "UPDATE tracks SET disc_count = " + std::to_string(c.otherDiscCount) +
                              " WHERE track_id = " + std::to_string(other));
        Track track = Track::loadById(file.db.get(), id, true);
        markWithoutMatch(*file.db, track, true);
        file.db->close();
        EXPECT_EQ(sqliteShell(file.path, "SELECT mbdata_loaded, disc_number, disc_count FROM tracks WHERE track_id = " +
                                             std::to_string(id) + ";"),
                  c.expected)
            << c.name;
    }
}

TEST_F(MatchUpdateTest, TheRecordingIdGoesIntoTheFileOnlyWhenAllowedAndNew)
{
    const std::string wav = f.dir.file("song.wav"), flac = f.dir.file("song.flac");
    ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 1.0, "-b 16"));
    ASSERT_EQ(runCommand("flac -s -f " + shellQuote(wav) + " -o " + shellQuote(flac) + " 2>/dev/null"), 0);
    // Prints one NAME=value line per matching tag and nothing if the file has none, so an empty
    // string means the tag is absent.
    const auto tag = [&] {
        std::string out;
        runCommand("metaflac --show-tag=MUSICBRAINZ_TRACKID " + shellQuote(flac), &out);
        return out;
    };
    Track track(f.db.get());
    track.locationBookmark = Util::bookmarkForPath(flac);
    track.mbid = "rec-1";
    // The refusals run before the one permitted write and share a single check of the file after
    // them. Here the id is new but writing is not allowed.
    EXPECT_FALSE(storeRecordingIdInFile(track, "", false));
    // Writing is allowed, but the id passed in equals the track's own, so there is nothing new to
    // store.
    EXPECT_FALSE(storeRecordingIdInFile(track, "rec-1", true));
    // A track that belongs to a cue sheet is refused even with a new id and permission. The WAV is
    // no cue sheet; it merely gives the bookmark an existing file to point to.
    track.cueSheetBookmark = Util::bookmarkForPath(wav);
    EXPECT_FALSE(storeRecordingIdInFile(track, "", true));
    EXPECT_EQ(tag(), "");
    // With the bookmark gone, the same arguments that were refused above succeed, which shows that
    // the cue sheet was the sole obstacle.
    track.cueSheetBookmark.reset();
    EXPECT_TRUE(storeRecordingIdInFile(track, "", true));
    EXPECT_EQ(tag(), "MUSICBRAINZ_TRACKID=rec-1\n");
    // A second, independent reader has to find the tag too. Its whole output is printed on
    // failure.
    std::string mutagen;
    runCommand("mutagen-inspect " + shellQuote(flac), &mutagen);
    EXPECT_NE(mutagen.find("MUSICBRAINZ_TRACKID=rec-1"), std::string::npos) << mutagen;
}

}  // namespace TestFile_library_metadata_MatchUpdateTest
