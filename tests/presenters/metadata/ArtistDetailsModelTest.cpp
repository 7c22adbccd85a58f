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

void waitWhileBusy(ArtistDetailsModel& model)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model.busy(); }, std::chrono::minutes(2)));
}

TEST(ArtistDetailsModel, ARenameRoundTripsInEveryFormatUnknownItemsIncluded)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    for (const char* kind : {"flac", "mp3", "aac"}) {
        LibraryFile file;
        Data::LibraryDatabase& db = *file.db;
        Controller::UndoStack undo;
        const std::int64_t artistId = insertArtist(db, "Old Name");
        const std::string path = makeSeededFile(file.dir, kind, "song");
        bool ok = false;
        const std::string out = runPython(creditScript, path, &ok);
        ASSERT_TRUE(ok) << out;
        linkTrackArtist(db, insertTrackOfFile(db, "song", insertAlbum(db, "Album"), path), artistId);
        const std::string before = tagDump(path);

        auto model = ArtistDetailsModel::create(db, undo, Data::Artist(&db, artistId));
        model->setName("New Name");
        model->setSortName("New Name");
        std::vector<std::string> errors;
        model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
        model->save();
        waitWhileBusy(*model);
        EXPECT_TRUE(errors.empty()) << kind;
        const std::string after = tagDump(path);
        EXPECT_NE(after.find("New Name"), std::string::npos) << kind << "\n" << after;
        EXPECT_EQ(after.find("Old Name"), std::string::npos) << kind << "\n" << after;
        EXPECT_NE(after.find("kept"), std::string::npos) << kind << "\n" << after;
        EXPECT_EQ(undo.undoName(), Util::localizedString("ArtistMetadataChangesSave"));
        EXPECT_EQ(model->editedArtist().name, "New Name");
        EXPECT_FALSE(model->modified);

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

}  // namespace TestFile_presenters_metadata_ArtistDetailsModelTest
