// SPDX-License-Identifier: GPL-3.0-or-later
// The artist editor's save, undo and redo on FLAC files credited to the artist and a small
// library: the credits mutagen reads back, the rows and the picture rows.

#include "presenters/metadata/ArtistEditSave.h"

#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>


namespace TestFile_presenters_metadata_ArtistEditSaveTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

// The performer credits: the artist and a guest the library does not know.
const char* creditScript = R"(
import mutagen
f = mutagen.File(sys.argv[1])
f['ARTIST'] = ['Old Name', 'Guest']
f['COMPOSER'] = 'Old Name'
f.save()
)";

// Every credited file is the same seeded FLAC with the same credits: credited once a run, and
// each fixture's files are copies of their own.
const std::string& creditedOriginal()
{
    // Declared before path and static like it, so the folder outlives the test that first asks and
    // the returned reference stays valid for the whole run.
    static TempDir folder;
    static const std::string path = [] {
        const std::string seeded = makeSeededFile(folder, "flac", "credited");
        bool ok = false;
        const std::string out = runPython(creditScript, seeded, &ok);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a lambda that
        // yields a value. On failure the path is still returned and the failure is recorded.
        EXPECT_TRUE(ok) << out;
        return seeded;
    }();
    return path;
}

// The members build on each other in the order declared: db refers into file, and artistId is
// inserted through db. Reordering them would use a member before it is set up.
struct Fixture {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    Controller::UndoStack undo;
    std::int64_t artistId = insertArtist(db, "Old Name");
    std::vector<std::string> paths;

    Fixture()
    {
        const std::int64_t album = insertAlbum(db, "Album");
        for (const char* name : {"one", "two", "three"}) {
            // makeSeededFile chooses the path and creates the file. The next line replaces its
            // content with the credited copy, which is why overwriting has to be allowed.
            paths.push_back(makeSeededFile(file.dir, "flac", name));
            std::filesystem::copy_file(creditedOriginal(), paths.back(), std::filesystem::copy_options::overwrite_existing);
            // Tracks are inserted in the order of paths. filesNewerThanTheirRows depends on that,
            // as it pairs the rows by track_id with the paths one by one.
            linkTrackArtist(db, insertTrackOfFile(db, name, album, paths.back()), artistId);
        }
    }
    // Reads the row afresh on each call, so after a save it gives the saved artist and not the
    // first one.
    Data::Artist loaded() { return Data::Artist(&db, artistId); }
    std::string tags()
    {
        std::string all;
        // The separator marks where each file ends, so an item that moved from one file to the
        // next would change the text.
        for (const auto& path : paths) all += tagDump(path) + "--\n";
        return all;
    }
    std::string row()
    {
        // In SQL, joining with NULL gives NULL, so a missing image becomes "-" to keep the rest
        // readable. A new fixture gives "Old Name|Old Name|-".
        return queryText(db, "SELECT name || '|' || sort_name || '|' || ifnull(image_id, '-') FROM artists WHERE artist_id = "
                                 + std::to_string(artistId));
    }
};

TEST(ArtistEditSave, ARenameRetagsEveryCreditedFileKeepsOtherCreditsAndUndoesAndRedoes)
{
    Fixture f;
    const std::string tagsBefore = f.tags(), rowBefore = f.row();
    Data::Artist edited = f.loaded();
    edited.name = "New Name";
    edited.setSortName("Name, New");
    // The save compares the loaded artist with the edited one; nullopt means that no new picture
    // was chosen. It works synchronously, so files and rows can be read on the next line.
    ArtistSaveOutcome outcome = saveArtistEdit(f.db, f.loaded(), edited, std::nullopt);
    ASSERT_EQ(outcome.status, ArtistSaveStatus::saved);
    EXPECT_EQ(outcome.failures, 0);
    ASSERT_EQ(outcome.record.fileTags.size(), 3u);
    const std::string tagsSaved = f.tags(), rowSaved = f.row();
    EXPECT_EQ(rowSaved, "New Name|Name, New|-");
    for (const auto& path : f.paths) {
        const std::string t = tagDump(path);
        // The dump script applies repr to each value and then to the list, hence the double quotes
        // around the single ones. Finding the guest in the same item shows that one name was
        // replaced within the list.
        EXPECT_NE(t.find("artist [\"'New Name'\", \"'Guest'\"]"), std::string::npos) << t;
        EXPECT_NE(t.find("composer [\"'New Name'\"]"), std::string::npos) << t;
        EXPECT_NE(t.find("unknownfield [\"'kept'\"]"), std::string::npos) << t;
    }
    // The rows know the files' new times, so the next folder scan leaves the files alone.
    EXPECT_EQ(filesNewerThanTheirRows(f.db, f.paths), 0) << "after the save";

    // The record is moved into the undo stack, so everything the test needs from it has been
    // checked above.
    pushArtistEditUndo(f.undo, std::move(outcome.record), nullptr);
    EXPECT_EQ(f.undo.undoName(), Util::localizedString("ArtistMetadataChangesSave"));
    ASSERT_TRUE(f.undo.undo());
    EXPECT_EQ(f.tags(), tagsBefore);
    EXPECT_EQ(f.row(), rowBefore);
    // The undo writes the files again and gives them new times, so the rows must be brought up to
    // date here as well.
    EXPECT_EQ(filesNewerThanTheirRows(f.db, f.paths), 0) << "after the undo";
    ASSERT_TRUE(f.undo.redo());
    EXPECT_EQ(f.tags(), tagsSaved);
    EXPECT_EQ(f.row(), rowSaved);
    // A second undo shows that the redo left a record that can itself be undone.
    ASSERT_TRUE(f.undo.undo());
    EXPECT_EQ(f.tags(), tagsBefore);
}

// A track whose file holds other tracks as well (a cue sheet's) keeps the old credit, and the
// message says why it was not saved.
TEST(ArtistEditSave, ATrackSharingItsFileIsLeftOutAndSaidWithItsReason)
{
    Fixture f;
    // Changes the row and not the file, so it is the track's file_type that keeps the file out of
    // the save.
    execSql(f.db, "UPDATE tracks SET file_type = 'Cue Sheet' WHERE title = 'two'");
    Data::Artist edited = f.loaded();
    edited.name = "New Name";
    const ArtistSaveOutcome outcome = saveArtistEdit(f.db, f.loaded(), edited, std::nullopt);
    ASSERT_EQ(outcome.status, ArtistSaveStatus::saved);
    // A file left out counts as a failure, yet the save as a whole still reports saved.
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(metadataSaveErrorText(outcome.failures, outcome.failureErrors),
              "1 file could not be saved. A file holding several tracks (a cue sheet's, a disc image's) keeps its tags.");
    // Of the three credited files two were rewritten, and the undo record holds just those.
    EXPECT_EQ(outcome.record.fileTags.size(), 2u);
}

TEST(ArtistEditSave, ANameIsTakenOnlyByExactlyThatName)
{
    // The new name serves as both name and sort name, and expected decides which set of checks
    // runs.
    struct Case {
        const char* behaviour;
        std::string newName;
        ArtistSaveStatus expected;
    };
    const std::vector<Case> cases = {
        {"another artist's name, other case", "TAKEN", ArtistSaveStatus::nameTaken},
        {"a wildcard matches no one", "J%", ArtistSaveStatus::saved},
        {"an underscore matches no one", "Take_", ArtistSaveStatus::saved},
        {"a case change of its own name", "old name", ArtistSaveStatus::saved},
    };
    for (const Case& c : cases) {
        Fixture f;
        insertArtist(f.db, "Taken");
        // Bait for the wildcard cases: as LIKE patterns "J%" would match "Jazzy" and "Take_" would
        // match "Taken", and both saves would be refused.
        insertArtist(f.db, "Jazzy");
        const std::string tagsBefore = f.tags();
        Data::Artist edited = f.loaded();
        edited.name = c.newName;
        edited.setSortName(c.newName);
        const ArtistSaveOutcome outcome = saveArtistEdit(f.db, f.loaded(), edited, std::nullopt);
        EXPECT_EQ(outcome.status, c.expected) << c.behaviour;
        if (c.expected == ArtistSaveStatus::nameTaken) {
            // A refusal has to come before any write, so the row and the tags are both as they
            // were.
            EXPECT_EQ(f.row(), "Old Name|Old Name|-") << c.behaviour;
            EXPECT_EQ(f.tags(), tagsBefore) << c.behaviour;
        } else {
            EXPECT_EQ(f.row(), c.newName + "|" + c.newName + "|-") << c.behaviour;
        }
        // Both other artists must still be there, neither renamed nor merged into the edited one.
        EXPECT_EQ(queryInt(f.db, "SELECT count(*) FROM artists WHERE name IN ('Taken', 'Jazzy')"), 2) << c.behaviour;
    }
}

TEST(ArtistEditSave, ATallPictureIsStoredScaledAndUndoBringsTheOldOneBack)
{
    Fixture f;
    // An old picture the artist already shows.
    Data::Artist first = f.loaded();
    // The artist is passed unchanged, so this save stores a picture and nothing else.
    ASSERT_EQ(saveArtistEdit(f.db, f.loaded(), first, ffmpegPicture(f.file.dir, "200x100")).status, ArtistSaveStatus::saved);
    const std::int64_t oldImage = queryInt(f.db, "SELECT image_id FROM artists WHERE artist_id = " + std::to_string(f.artistId));
    // Read as hex so that binary data can be compared as text after the undo.
    const std::string oldBytes = queryText(f.db, "SELECT hex(data) FROM images WHERE image_id = " + std::to_string(oldImage));
    const std::string tagsBefore = f.tags();

    ArtistSaveOutcome outcome = saveArtistEdit(f.db, f.loaded(), f.loaded(), ffmpegPicture(f.file.dir, "300x8000"));
    ASSERT_EQ(outcome.status, ArtistSaveStatus::saved);
    EXPECT_TRUE(outcome.record.fileTags.empty()) << "a picture alone rewrites no file";
    EXPECT_EQ(f.tags(), tagsBefore);
    const std::int64_t newImage = queryInt(f.db, "SELECT image_id FROM artists WHERE artist_id = " + std::to_string(f.artistId));
    // The new picture gets a row of its own instead of overwriting the old one, whose id the undo
    // has to put back.
    EXPECT_NE(newImage, oldImage);
    // A JPEG whose larger side is 600: the SOF0 frame holds height then width.
    const std::string sof = queryText(f.db, "SELECT hex(substr(data, instr(data, x'FFC0') + 5, 4)) FROM images WHERE image_id = "
                                                + std::to_string(newImage));
    EXPECT_EQ(sof, "02580017") << "600 high, 23 wide";

    pushArtistEditUndo(f.undo, std::move(outcome.record), nullptr);
    ASSERT_TRUE(f.undo.undo());
    EXPECT_EQ(queryInt(f.db, "SELECT image_id FROM artists WHERE artist_id = " + std::to_string(f.artistId)), oldImage);
    // The old image row must have outlived the replacement with its bytes unchanged, or the
    // restored id would lead to nothing.
    EXPECT_EQ(queryText(f.db, "SELECT hex(data) FROM images WHERE image_id = " + std::to_string(oldImage)), oldBytes);
    ASSERT_TRUE(f.undo.redo());
    // The redo must lead back to the same image id, not to another stored copy.
    EXPECT_EQ(queryInt(f.db, "SELECT image_id FROM artists WHERE artist_id = " + std::to_string(f.artistId)), newImage);
}

}  // namespace TestFile_presenters_metadata_ArtistEditSaveTest
