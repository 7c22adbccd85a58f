// SPDX-License-Identifier: GPL-3.0-or-later
// The artist editor's save through the model, per file format: the rename reaches every
// credited file, unknown items survive, undo gives the files and the row back; a taken name
// is refused without an undo entry.

#include "presenters/metadata/ArtistDetailsModel.h"

#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TestFile_presenters_metadata_ArtistDetailsModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

// The performer credit in each format's own item.
const char* creditScript = R"(
import mutagen
from mutagen.id3 import ID3, TPE1
path = sys.argv[1]
if path.endswith('.mp3'):
    t = ID3(path); t.add(TPE1(encoding=3, text=['Old Name'])); t.save(path)
else:
    f = mutagen.File(path)
    f['\xa9ART' if path.endswith('.m4a') else 'ARTIST'] = ['Old Name']
    f.save()
)";

// Blocks until the model's save has finished. runUntil runs this thread's main queue meanwhile, so
// completions posted there can arrive, and gives up after two minutes. A timeout fails the ASSERT,
// which returns from this helper but not from the calling test.
void waitWhileBusy(ArtistDetailsModel& model)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model.busy(); }, std::chrono::minutes(2)));
}

TEST(ArtistDetailsModel, ARenameRoundTripsInEveryFormatUnknownItemsIncluded)
{
    // The test thread stands in for the main thread, so it has to be bound before anything posts
    // to the main queue or waits on it.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    for (const char* kind : {"flac", "mp3", "aac"}) {
        // Library, undo stack and artist are made anew for each format, so an undo name or a row
        // checked below comes from this pass.
        LibraryFile file;
        Data::LibraryDatabase& db = *file.db;
        Controller::UndoStack undo;
        const std::int64_t artistId = insertArtist(db, "Old Name");
        const std::string path = makeSeededFile(file.dir, kind, "song");
        bool ok = false;
        // The credit is added on top of the seed tags, so the file holds both the name to be
        // replaced and the unknown item that must survive.
        const std::string out = runPython(creditScript, path, &ok);
        ASSERT_TRUE(ok) << out;
        linkTrackArtist(db, insertTrackOfFile(db, "song", insertAlbum(db, "Album"), path), artistId);
        // Dumped after the credit is written and before the model exists: this is the exact state
        // the undo has to give back.
        const std::string before = tagDump(path);

        auto model = ArtistDetailsModel::create(db, undo, Data::Artist(&db, artistId));
        model->setName("New Name");
        model->setSortName("New Name");
        std::vector<std::string> errors;
        // Set before save(), because an error may be reported while waitWhileBusy runs the queue.
        model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
        model->save();
        waitWhileBusy(*model);
        EXPECT_TRUE(errors.empty()) << kind;
        const std::string after = tagDump(path);
        EXPECT_NE(after.find("New Name"), std::string::npos) << kind << "\n" << after;
        // The seed values "Old Album", "Old Artist" and "Old Label" do not contain "Old Name", so
        // a hit here means that a performer credit was left behind.
        EXPECT_EQ(after.find("Old Name"), std::string::npos) << kind << "\n" << after;
        EXPECT_NE(after.find("kept"), std::string::npos) << kind << "\n" << after;
        EXPECT_EQ(undo.undoName(), Util::localizedString("ArtistMetadataChangesSave"));
        EXPECT_EQ(model->editedArtist().name, "New Name");
        // What was saved becomes the state that later edits are compared with.
        EXPECT_FALSE(model->modified);

        // The file and the row are read straight after this call with no wait between, so undo()
        // must have finished its writes when it returns.
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(tagDump(path), before) << kind;
        EXPECT_EQ(queryText(db, "SELECT name FROM artists WHERE artist_id = " + std::to_string(artistId)), "Old Name");
    }
}

TEST(ArtistDetailsModel, ATakenNameIsRefusedWithoutAnUndoEntry)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    LibraryFile file;
    Controller::UndoStack undo;
    const std::int64_t artistId = insertArtist(*file.db, "Mine");
    insertArtist(*file.db, "Taken");
    auto model = ArtistDetailsModel::create(*file.db, undo, Data::Artist(file.db.get(), artistId));
    // Lower case on purpose: "taken" must clash with the stored "Taken", so the check for a taken
    // name ignores case.
    model->setName("taken");
    bool refused = false;
    model->onNameTaken = [&] { refused = true; };
    model->save();
    waitWhileBusy(*model);
    EXPECT_TRUE(refused);
    EXPECT_EQ(undo.undoCount(), 0u);
    EXPECT_TRUE(model->modified) << "the edit stays for another name";
    EXPECT_EQ(queryText(*file.db, "SELECT name FROM artists WHERE artist_id = " + std::to_string(artistId)), "Mine");
}

// A change to the shown artist's row while the editor is open: without edits the editor
// shows the row anew; with edits they stay and the buttons follow what still differs; a
// deleted row leaves nothing to edit. Changes to other artists are not looked at.
TEST(ArtistDetailsModel, LibraryChangesKeepTheEditsAndADeletedArtistTurnsReadOnly)
{
    // One change made behind the open editor and the state expected afterwards. The last five
    // fields are compared once the change has been delivered.
    struct Case {
        const char* behaviour;
        const char* typedName;  // null: no edit
        const char* sql;        // {id} and {other} stand for the two artists' ids
        bool refreshed;
        bool modified;
        bool readOnly;
        const char* name;
        const char* biography;
    };
    const Case cases[] = {
        {"a biography, no edit", nullptr, "UPDATE artists SET biography = 'Fetched' WHERE artist_id = {id}", true,
         false, false, "Mine", "Fetched"},
        {"a biography while renaming", "Typed Name", "UPDATE artists SET biography = 'Fetched' WHERE artist_id = {id}",
         true, true, false, "Typed Name", "Fetched"},
        {"the row takes the typed name", "Typed Name", "UPDATE artists SET name = 'Typed Name' WHERE artist_id = {id}",
         true, false, false, "Typed Name", ""},
        {"another artist", "Typed Name", "UPDATE artists SET biography = 'Other' WHERE artist_id = {other}", false,
         true, false, "Typed Name", ""},
        {"the row deleted", "Typed Name", "DELETE FROM artists WHERE artist_id = {id}", true, true, true, "Typed Name",
         ""},
    };
    Dispatch::MainQueue::instance().bindToCurrentThread();
    for (const Case& c : cases) {
        LibraryFile file;
        Controller::UndoStack undo;
        const std::int64_t artistId = insertArtist(*file.db, "Mine");
        const std::int64_t otherId = insertArtist(*file.db, "Someone Else");
        auto model = ArtistDetailsModel::create(*file.db, undo, Data::Artist(file.db.get(), artistId));
        // The edit comes before the SQL, so the row changes underneath an unsaved edit.
        if (c.typedName) model->setName(c.typedName);
        bool refreshed = false;
        // Hooked up after the typing, so a refresh seen here stems from the change to the library.
        model->onRefresh = [&] { refreshed = true; };
        std::string sql = c.sql;
        // Replaces each placeholder by its four characters. The digits put in contain no brace, so
        // the search runs out and the loop ends; with id 1 the statement ends in "artist_id = 1".
        for (std::size_t at; (at = sql.find("{id}")) != std::string::npos;) sql.replace(at, 4, std::to_string(artistId));
        for (std::size_t at; (at = sql.find("{other}")) != std::string::npos;) sql.replace(at, 7, std::to_string(otherId));
        execSql(*file.db, sql);
        // The change reaches listeners through the main queue: what is queued now is all of it.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(refreshed, c.refreshed) << c.behaviour;
        // When the row itself becomes "Typed Name", the edit no longer differs from it and
        // modified drops to false, though nothing was saved.
        EXPECT_EQ(model->modified, c.modified) << c.behaviour;
        EXPECT_EQ(model->readOnly(), c.readOnly) << c.behaviour;
        EXPECT_EQ(model->editedArtist().name, c.name) << c.behaviour;
        // The biography is not compared for a deleted row; the typed name is what must remain.
        if (!c.readOnly) { EXPECT_EQ(model->editedArtist().biography, c.biography) << c.behaviour; }
        if (c.readOnly) {
            model->setName("Later");
            EXPECT_EQ(model->editedArtist().name, c.name) << "no edits once gone";
            model->save();
            // Read without waiting: a save that had started would still count as busy here.
            EXPECT_FALSE(model->busy()) << "no save once gone";
        }
    }
}

TEST(ArtistDetailsModel, ModifiedFollowsWhatDiffersAndRevertPutsTheLoadedArtistBack)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    LibraryFile file;
    Controller::UndoStack undo;
    // The image row goes in before the artist refers to it. Its two bytes are no real picture,
    // which is enough because the test compares bytes and decodes nothing.
    execSql(*file.db, "INSERT INTO images (image_id, data) VALUES (51, x'0D0E')");
    const std::int64_t artistId = insertArtist(*file.db, "Mine");
    execSql(*file.db, "UPDATE artists SET image_id = 51 WHERE artist_id = " + std::to_string(artistId));
    auto model = ArtistDetailsModel::create(*file.db, undo, Data::Artist(file.db.get(), artistId));
    int buttons = 0;
    model->onSaveButtons = [&] { ++buttons; };
    // Delivers what creating the model has queued, so the stored picture is there before it is
    // read.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(model->shownPicture(), (std::vector<std::uint8_t>{0x0D, 0x0E}));
    EXPECT_FALSE(model->modified) << "a loaded picture is no edit";

    // Unlike the check for a taken name, this comparison respects case: "mine" differs from the
    // loaded "Mine".
    model->setName("mine");
    EXPECT_TRUE(model->modified) << "case counts";
    model->setName("Mine");
    EXPECT_FALSE(model->modified);
    // Equal bytes count as no edit, even though the picture was set explicitly.
    model->setPicture({0x0D, 0x0E});
    EXPECT_FALSE(model->modified) << "the same picture chosen again";
    model->setPicture({0x01});
    EXPECT_TRUE(model->modified);
    model->setSortName("Zed");
    model->revert();
    EXPECT_FALSE(model->modified);
    // The expected sort name is read from the database again, which also shows that the edit to
    // "Zed" did not reach the row.
    EXPECT_EQ(model->editedArtist().sortName, Data::Artist(file.db.get(), artistId).sortName);
    EXPECT_EQ(model->shownPicture(), (std::vector<std::uint8_t>{0x0D, 0x0E}));
    // The callback fires when modified flips, not on each edit: "mine" turns it on, "Mine" off,
    // the new picture on and revert off. Setting the same picture and the sort name leaves the
    // flag as it was, so the count is 4.
    EXPECT_EQ(buttons, 4);
}

}  // namespace TestFile_presenters_metadata_ArtistDetailsModelTest
