// SPDX-License-Identifier: GPL-3.0-or-later
// The database phase of an album save and the restores of its undo and redo on a small
// library file, read back by name so that re-inserted rows compare equal.

#include "presenters/metadata/AlbumLibrarySave.h"

#include "tests/library/db/LibraryTestSupport.h"

#include "tests/presenters/metadata/EditorFixtures.h"

#include <gtest/gtest.h>


namespace TestFile_presenters_metadata_AlbumLibrarySaveTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

// Every album with its fields (release dates are stored as Julian days), artists and tracks by name, the artists table and the images
// by content: what a user sees, independent of row ids.
const char* dumpSql = R"(
SELECT group_concat(line, char(10)) FROM (
  SELECT 'album ' || a.title || '|' || a.sort_title || '|' || ifnull(a.label, '-') || '|' || ifnull(a.release_date, '-')
         || '|' || ifnull(a.rating, '-') || '|' || a.is_rating_computed || '|artists '
         || ifnull((SELECT group_concat(name, ',') FROM (SELECT ar.name FROM albums_artists aa JOIN artists ar
                    ON ar.artist_id = aa.artist_id WHERE aa.album_id = a.album_id ORDER BY ar.name)), '')
         || '|tracks ' || ifnull((SELECT group_concat(title, ',') FROM (SELECT title FROM tracks t
                    WHERE t.album_id = a.album_id ORDER BY title)), '')
         || '|cover ' || ifnull((SELECT hex(substr(data, 1, 4)) || length(data) FROM images
                    WHERE image_id = a.frontcover_image_id), '-') AS line
  FROM albums a
  UNION ALL SELECT 'artist ' || name || '|' || sort_name FROM artists
  UNION ALL SELECT 'images ' || count(*) FROM images
  ORDER BY line))";

// The whole library becomes one sorted string, so a single equality check covers album fields,
// links, tracks, the artists table and the number of images.
std::string dump(Data::LibraryDatabase& db)
{
    return queryText(db, dumpSql);
}

// Undo, redo and undo again, each restore taking the inverse of the one before.
void expectUndoRedoUndo(Data::LibraryDatabase& db, const AlbumEditRecord& saveRecord, const std::string& before,
                        const std::string& saved)
{
    // Expects the library to be in its just-saved state on entry and leaves it in the state before
    // the save. Each restore fills its second argument with the record that reverses it, so the
    // chain runs saveRecord, redo, undoAgain, last. The second undo therefore runs from a record
    // made by a restore, not by the save. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    AlbumEditRecord redo, undoAgain, last;
    ASSERT_TRUE(restoreAlbumInLibrary(saveRecord, redo));
    EXPECT_EQ(dump(db), before);
    ASSERT_TRUE(restoreAlbumInLibrary(redo, undoAgain));
    EXPECT_EQ(dump(db), saved);
    ASSERT_TRUE(restoreAlbumInLibrary(undoAgain, last));
    EXPECT_EQ(dump(db), before);
}

// Members are initialised in declaration order: the file must exist before db refers to its
// database, and db before the inserts use it. Old Artist is linked to the album alone while Kept
// Artist is also credited on each track, so unlinking Old Artist from the album leaves it with no
// use.
struct Library {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    std::int64_t albumId = insertAlbum(db, "Old Title");
    std::int64_t oldArtist = insertArtist(db, "Old Artist");
    std::int64_t keptArtist = insertArtist(db, "Kept Artist");
    Library()
    {
        linkAlbumArtist(db, albumId, oldArtist);
        linkAlbumArtist(db, albumId, keptArtist);
        for (const char* title : {"t1", "t2", "t3"}) {
            const std::int64_t track = insertTrack(db, title, albumId);
            linkTrackArtist(db, track, keptArtist);
        }
        // The column holds Julian days: 2451545.0 is noon on 1 January 2000.
        execSql(db, "UPDATE albums SET label = 'Old Label', release_date = 2451545.0 WHERE album_id = " + std::to_string(albumId));
    }
    Data::Album loaded() { return Data::Album(&db, albumId); }
};

TEST(AlbumLibrarySave, SaveUndoRedoUndoGiveTheSameRowsEachTime)
{
    Library library;
    const std::string before = dump(library.db);
    Data::Album edited = library.loaded();
    edited.title = "New Title";
    edited.setSortTitle("New Title");
    edited.labelName = "New Label";
    // Unix seconds here, a Julian day in the row: 1556841600 / 86400 = 18019 days, and 2440587.5 +
    // 18019 = 2458606.5, the value expected below.
    edited.releaseDate = 1556841600;
    edited.rating = 80;
    // One card of each kind: linked to an existing artist, a new name without an id, and an empty
    // one that must add nothing. Old Artist has no card, which is what unlinks it.
    const std::vector<ArtistCard> cards = {
        {library.keptArtist, "Kept Artist", "Kept Artist"},
        {std::nullopt, "Fresh Artist", "Artist, Fresh"},
        {std::nullopt, "", ""},
    };
    AlbumEditRecord record;
    ASSERT_TRUE(saveAlbumToLibrary(library.db, edited, cards, ffmpegPicture(library.file.dir, "900x500"), record));
    const std::string saved = dump(library.db);
    // The match stops after the JPEG signature FFD8FF, since the fourth byte and the length depend
    // on the encoder.
    EXPECT_NE(saved.find("album New Title|New Title|New Label|2458606.5|80|0|artists Fresh Artist,Kept Artist|tracks t1,t2,t3|cover FFD8FF"),
              std::string::npos)
        << saved;
    // The dump also lists the artists table, so this rules out a leftover row as well as a
    // leftover link.
    EXPECT_EQ(saved.find("Old Artist"), std::string::npos) << "the unlinked artist is cleaned up\n" << saved;
    ASSERT_EQ(record.createdArtists.size(), 1u);
    EXPECT_EQ(record.artistsBefore.size(), 2u);

    expectUndoRedoUndo(library.db, record, before, saved);

    // The last restore was an undo, so a separate sqlite process must find the old values in the
    // file once the database is closed.
    const std::string path = library.file.path;
    library.file.db->close();
    EXPECT_EQ(sqliteShell(path, "SELECT title, label, release_date FROM albums;"), "Old Title|Old Label|2451545.0\n");
}

TEST(AlbumLibrarySave, CardsTakeOnlyTheArtistOfExactlyTheirNameAndRenameNoOne)
{
    struct Case {
        const char* behaviour;
        bool linkToJazzy;
        std::string typed;
        std::string expectedArtists;
    };
    // As a LIKE pattern, "J%" would match Jazzy; the first two cases would then credit Jazzy
    // instead of a new artist.
    const std::vector<Case> cases = {
        {"a typed wildcard is a name of its own", false, "J%", "J%,Kept Artist"},
        {"a linked card renamed links another artist instead of renaming", true, "J%", "J%,Kept Artist"},
        {"ASCII case is ignored for an existing name", false, "jazzy", "Jazzy,Kept Artist"},
    };
    for (const Case& c : cases) {
        Library library;
        // Jazzy is also credited on a second album, where a rename or a moved link would show.
        const std::int64_t jazzy = insertArtist(library.db, "Jazzy");
        const std::int64_t otherAlbum = insertAlbum(library.db, "Other");
        linkAlbumArtist(library.db, otherAlbum, jazzy);
        insertTrack(library.db, "o1", otherAlbum);
        std::optional<std::int64_t> linked;
        if (c.linkToJazzy) linked = jazzy;
        AlbumEditRecord record;
        ASSERT_TRUE(saveAlbumToLibrary(library.db, library.loaded(),
                                       {{library.keptArtist, "Kept Artist", "Kept Artist"}, {linked, c.typed, c.typed == "jazzy" ? "Jazzy" : c.typed}},
                                       std::nullopt, record))
            << c.behaviour;
        const std::string rows = dump(library.db);
        // Ending the match with "|tracks t1" ties it to the edited album and leaves no room for a
        // further artist after the expected ones.
        EXPECT_NE(rows.find("|artists " + c.expectedArtists + "|tracks t1"), std::string::npos) << c.behaviour << "\n" << rows;
        EXPECT_NE(rows.find("album Other|Other|-|-|-|0|artists Jazzy|"), std::string::npos) << c.behaviour << "\n" << rows;
        // Looked up by id, because the dump shows names only and could not tell a renamed row from
        // a new one.
        EXPECT_EQ(queryText(library.db, "SELECT name FROM artists WHERE artist_id = " + std::to_string(jazzy)), "Jazzy")
            << c.behaviour;
    }
}

TEST(AlbumLibrarySave, AMergeIntoADuplicateKeepsTheEditsAndUndoSplitsItAgain)
{
    Library library;
    // Differs from the title typed below only in case, which is enough for the save to merge the
    // two albums.
    const std::int64_t duplicate = insertAlbum(library.db, "new title");
    linkAlbumArtist(library.db, duplicate, library.oldArtist);
    linkAlbumArtist(library.db, duplicate, library.keptArtist);
    insertTrack(library.db, "d1", duplicate);
    const std::string before = dump(library.db);

    Data::Album edited = library.loaded();
    edited.title = "NEW TITLE";
    edited.setSortTitle("NEW TITLE");
    edited.labelName = "Merged Label";
    // One day after the epoch: 2440587.5 + 1 = 2440588.5.
    edited.releaseDate = 86400;
    AlbumEditRecord record;
    ASSERT_TRUE(saveAlbumToLibrary(library.db, edited, {{library.keptArtist, "Kept Artist", "Kept Artist"}}, std::nullopt, record));
    const std::string merged = dump(library.db);
    // The merged row keeps the duplicate's spelling of the title but takes the label and release
    // date from the edit.
    EXPECT_NE(merged.find("album new title|new title|Merged Label|2440588.5|"), std::string::npos) << merged;
    EXPECT_NE(merged.find("|tracks d1,t1,t2,t3|"), std::string::npos) << merged;
    EXPECT_EQ(queryInt(library.db, "SELECT count(*) FROM albums"), 1);

    // Undo has to bring back two albums with their own tracks; comparing by name lets it pass
    // whatever ids the rows get.
    expectUndoRedoUndo(library.db, record, before, merged);
}

TEST(AlbumLibrarySave, AFailedStepLeavesEveryRowAsItWas)
{
    Library library;
    const std::string before = dump(library.db);
    AlbumEditRecord record;
    Data::Album edited = library.loaded();
    edited.labelName = "Never Stored";
    // Bytes no decoder takes: the cover step fails after the artists were already linked.
    EXPECT_FALSE(saveAlbumToLibrary(library.db, edited, {{std::nullopt, "Fresh Artist", "Fresh Artist"}},
                                    std::vector<std::uint8_t>{1, 2, 3}, record));
    // Equality here also shows that the Fresh Artist row and its link, made before the cover step
    // failed, were rolled back.
    EXPECT_EQ(dump(library.db), before);
    EXPECT_FALSE(record.savedAlbumId.has_value());

    AlbumEditRecord missing;
    // Only the database is set, so the restore gets past a missing database and has to refuse for
    // want of an album id.
    missing.database = &library.db;
    EXPECT_FALSE(restoreAlbumInLibrary(missing, record)) << "a record without an album reports failure";
}

}  // namespace TestFile_presenters_metadata_AlbumLibrarySaveTest
