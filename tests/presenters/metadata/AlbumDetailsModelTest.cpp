// The album editor's save, undo and redo end to end: FLAC files made by sox and flac, tagged
// by mutagen, listed in a small library; tags read back by mutagen, rows by SQL.

#include "presenters/metadata/AlbumDetailsModel.h"

#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/metadata/EditorFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace TestFile_presenters_metadata_AlbumDetailsModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller::Editor;
using namespace Corvelane::Testing;

const char* rowsSql = R"(
SELECT group_concat(line, char(10)) FROM (
  SELECT 'album ' || a.title || '|' || ifnull(a.label, '-') || '|' || ifnull(a.rating, '-') || '|artists '
         || ifnull((SELECT group_concat(name, ',') FROM (SELECT ar.name FROM albums_artists aa JOIN artists ar
                    ON ar.artist_id = aa.artist_id WHERE aa.album_id = a.album_id ORDER BY ar.name)), '')
         || '|tracks ' || (SELECT count(*) FROM tracks t WHERE t.album_id = a.album_id)
         || '|cover ' || ifnull((SELECT hex(substr(data, 1, 3)) FROM images WHERE image_id = a.frontcover_image_id), '-') AS line
  FROM albums a
  UNION ALL SELECT 'artist ' || name FROM artists
  ORDER BY line))";

struct Fixture {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    Controller::UndoStack undo;
    std::int64_t albumId = insertAlbum(db, "Old Album");
    std::vector<std::string> paths;

    Fixture()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        const std::int64_t artist = insertArtist(db, "Old Artist");
        linkAlbumArtist(db, albumId, artist);
        for (const char* name : {"one", "two", "three"}) {
            paths.push_back(makeSeededFile(file.dir, "flac", name));
            insertTrackOfFile(db, name, albumId, paths.back());
        }
    }
    std::string rows() { return queryText(db, rowsSql); }
    std::string tags()
    {
        std::string all;
        for (const auto& path : paths) all += tagDump(path) + "--\n";
        return all;
    }
    std::shared_ptr<AlbumDetailsModel> open() { return AlbumDetailsModel::create(db, undo, Data::Album(&db, albumId)); }
    void saveAndWait(AlbumDetailsModel& model)
    {
        model.save();
        ASSERT_TRUE(model.busy());
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model.busy(); }, std::chrono::minutes(2)));
    }
};

TEST(AlbumDetailsModel, SaveWritesFilesThenRowsAndUndoRedoUndoGiveTheSameDumps)
{
    Fixture f;
    const std::string tagsBefore = f.tags(), rowsBefore = f.rows();
    auto model = f.open();
    EXPECT_EQ(model->trackCount(), 3);
    model->setTitle("New Album");
    model->setLabel("New Label");
    model->setStars(4);
    model->setArtists({{std::nullopt, "New Artist", "Artist, New"}});
    model->setArtwork(ffmpegPicture(f.file.dir, "640x480"));
    std::vector<std::string> errors;
    model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
    bool after = false;
    model->afterSave = [&] { after = true; };
    f.saveAndWait(*model);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(after);
    EXPECT_FALSE(model->modified);

    const std::string tagsSaved = f.tags(), rowsSaved = f.rows();
    EXPECT_EQ(rowsSaved, "album New Album|New Label|80|artists New Artist|tracks 3|cover FFD8FF\nartist New Artist");
    for (const auto& path : f.paths) {
        const std::string t = tagDump(path);
        EXPECT_NE(t.find("album [\"'New Album'\"]"), std::string::npos) << t;
        EXPECT_NE(t.find("albumartistsort [\"'Artist, New'\"]"), std::string::npos) << t;
        EXPECT_NE(t.find("label [\"'New Label'\"]"), std::string::npos) << t;
        EXPECT_NE(t.find("unknownfield [\"'kept'\"]"), std::string::npos) << t;
        EXPECT_NE(t.find("PICTURE 3 image/png"), std::string::npos) << "the user's cover goes into the files\n" << t;
    }
    EXPECT_EQ(f.undo.undoName(), Util::localizedString("AlbumMetadataChangesSave"));
    EXPECT_EQ(f.undo.undoCount(), 1u);

    ASSERT_TRUE(f.undo.undo());
    EXPECT_EQ(f.tags(), tagsBefore);
    EXPECT_EQ(f.rows(), rowsBefore);
    ASSERT_TRUE(f.undo.redo());
    EXPECT_EQ(f.tags(), tagsSaved);
    EXPECT_EQ(f.rows(), rowsSaved);
    ASSERT_TRUE(f.undo.undo());
    EXPECT_EQ(f.tags(), tagsBefore);
    EXPECT_EQ(f.rows(), rowsBefore);
    EXPECT_TRUE(errors.empty());
}

TEST(AlbumDetailsModel, ATruncatedFileAmongThreeSavesNothingAndRecordsNoUndo)
{
    Fixture f;
    auto model = f.open();
    std::filesystem::resize_file(f.paths[2], 10);
    const std::string rowsBefore = f.rows();
    const std::string firstTwo = tagDump(f.paths[0]) + tagDump(f.paths[1]);
    model->setLabel("New Label");
    std::vector<std::string> errors;
    model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
    f.saveAndWait(*model);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], metadataSaveErrorText(1));
    EXPECT_NE(errors[0].find('1'), std::string::npos) << errors[0];
    EXPECT_EQ(tagDump(f.paths[0]) + tagDump(f.paths[1]), firstTwo);
    EXPECT_EQ(f.rows(), rowsBefore);
    EXPECT_EQ(f.undo.undoCount(), 0u);
    EXPECT_TRUE(model->modified) << "the edits stay for another try";
}

TEST(AlbumDetailsModel, ALibraryStepThatFailsAfterTheFilesPutsTheFilesBack)
{
    Fixture f;
    auto model = f.open();
    const std::string tagsBefore = f.tags();
    model->setLabel("New Label");
    std::vector<std::string> errors;
    model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
    // The library refuses the album's update, as a full disk or a damaged file would.
    execSql(f.db, "CREATE TRIGGER refuse BEFORE UPDATE ON albums BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string rowsBefore = f.rows();
    f.saveAndWait(*model);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], metadataSaveErrorText(3));
    EXPECT_EQ(f.tags(), tagsBefore);
    EXPECT_EQ(f.rows(), rowsBefore);
    EXPECT_EQ(f.undo.undoCount(), 0u);
}

TEST(AlbumDetailsModel, TheErrorTextIsCutBetweenCharacters)
{
    const std::string text = metadataSaveErrorText(3);
    EXPECT_LE(text.size(), 199u);
    EXPECT_NE(text.find('3'), std::string::npos) << text;
}

TEST(AlbumDetailsModel, LibraryChangesKeepTheEditsAndADeletedAlbumTurnsReadOnly)
{
    struct Case {
        const char* behaviour;
        std::string sql;  // {album} and {track} stand for the ids
        std::int32_t count;
        bool readOnly;
    };
    const std::vector<Case> cases = {
        {"a play count of one of its tracks", "UPDATE tracks SET play_count = 7 WHERE track_id = {track}", 3, false},
        {"a deleted track updates the count", "DELETE FROM tracks WHERE track_id = {track}", 2, false},
        {"a deleted album leaves nothing to edit", "DELETE FROM tracks WHERE album_id = {album}; DELETE FROM albums WHERE album_id = {album}", 0, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto model = f.open();
        model->setLabel("Edited Label");
        int refreshed = 0;
        model->onRefresh = [&] { ++refreshed; };
        std::string sql = c.sql;
        const std::string track = std::to_string(queryInt(f.db, "SELECT min(track_id) FROM tracks"));
        for (std::size_t at; (at = sql.find("{track}")) != std::string::npos;) sql.replace(at, 7, track);
        for (std::size_t at; (at = sql.find("{album}")) != std::string::npos;) sql.replace(at, 7, std::to_string(f.albumId));
        execSql(f.db, sql);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return refreshed > 0; }, std::chrono::minutes(1))) << c.behaviour;
        EXPECT_EQ(model->readOnly(), c.readOnly) << c.behaviour;
        EXPECT_EQ(model->editedAlbum().labelName, "Edited Label") << c.behaviour;
        EXPECT_TRUE(model->modified) << c.behaviour;
        if (!c.readOnly) EXPECT_EQ(model->trackCount(), c.count) << c.behaviour;
        if (c.readOnly) {
            model->setLabel("Later");
            EXPECT_EQ(model->editedAlbum().labelName, "Edited Label") << "no edits once gone";
            model->save();
            EXPECT_FALSE(model->busy()) << "no save once gone";
        }
    }
}

}  // namespace TestFile_presenters_metadata_AlbumDetailsModelTest
