// SPDX-License-Identifier: GPL-3.0-or-later
// The album editor's save, undo and redo end to end: FLAC files made by sox and flac, tagged
// by mutagen, listed in a small library; tags read back by mutagen, rows by SQL.

#include "presenters/metadata/AlbumDetailsModel.h"

#include "controller/app/UndoMenu.h"
#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "library/images/WebPictureSource.h"
#include "presenters/metadata/EditComparison.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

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
    // The rows know the files' new times, so the next folder scan leaves the files alone.
    EXPECT_EQ(filesNewerThanTheirRows(f.db, f.paths), 0) << "after the save";

    ASSERT_TRUE(f.undo.undo());
    EXPECT_EQ(f.tags(), tagsBefore);
    EXPECT_EQ(f.rows(), rowsBefore);
    EXPECT_EQ(filesNewerThanTheirRows(f.db, f.paths), 0) << "after the undo";
    ASSERT_TRUE(f.undo.redo());
    EXPECT_EQ(f.tags(), tagsSaved);
    EXPECT_EQ(f.rows(), rowsSaved);
    EXPECT_EQ(filesNewerThanTheirRows(f.db, f.paths), 0) << "after the redo";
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
    // None of the three stands, and why: the one file that could not be read.
    EXPECT_EQ(errors[0], "None of the 3 files was saved. A file could not be read as a tagged audio file.");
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
    std::vector<std::string> bytesBefore;
    for (const auto& path : f.paths) bytesBefore.push_back(fileHash(path));
    model->setLabel("New Label");
    model->setReleaseDateText("2023");
    std::vector<std::string> errors;
    model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
    // The library refuses the album's update, as a full disk or a damaged file would.
    execSql(f.db, "CREATE TRIGGER refuse BEFORE UPDATE ON albums BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string rowsBefore = f.rows();
    f.saveAndWait(*model);
    ASSERT_EQ(errors.size(), 1u);
    // The files were written and put back: what failed is the library, not a file.
    EXPECT_EQ(errors[0], metadataLibrarySaveErrorText());
    EXPECT_NE(errors[0], metadataSaveErrorText(3));
    for (std::size_t i = 0; i < f.paths.size(); ++i)
        EXPECT_EQ(fileHash(f.paths[i]), bytesBefore[i]) << "byte for byte as before: " << f.paths[i];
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
        if (!c.readOnly) { EXPECT_EQ(model->trackCount(), c.count) << c.behaviour; }
        if (c.readOnly) {
            model->setLabel("Later");
            EXPECT_EQ(model->editedAlbum().labelName, "Edited Label") << "no edits once gone";
            model->save();
            EXPECT_FALSE(model->busy()) << "no save once gone";
        }
    }
}

// What the Save and Revert buttons follow: a field edited back to its loaded value, cards
// compared by identity, the date field read as the date tags are.
TEST(AlbumDetailsModel, ModifiedFollowsWhatDiffersFromTheLoadedAlbum)
{
    Fixture f;
    insertArtist(f.db, "Jx Band");
    insertArtist(f.db, "Named Exactly");
    auto model = f.open();
    int buttons = 0;
    model->onSaveButtons = [&] { ++buttons; };
    const std::string title = model->editedAlbum().title;

    struct Step {
        const char* what;
        std::function<void(AlbumDetailsModel&)> edit;
        bool modified;
    };
    const std::vector<Step> steps = {
        {"a new title", [](AlbumDetailsModel& m) { m.setTitle("New Title"); }, true},
        {"the title typed back", [&](AlbumDetailsModel& m) { m.setTitle(title); }, false},
        {"the title's case changed", [&](AlbumDetailsModel& m) { m.setTitle("old album"); }, true},
        {"back again", [&](AlbumDetailsModel& m) { m.setTitle(title); }, false},
        {"three stars", [](AlbumDetailsModel& m) { m.setStars(3); }, true},
        {"no stars", [](AlbumDetailsModel& m) { m.setStars(std::nullopt); }, false},
        {"a typed year", [](AlbumDetailsModel& m) { m.setReleaseDateText(" 1999 "); }, true},
        {"the date emptied", [](AlbumDetailsModel& m) { m.setReleaseDateText(""); }, false},
        {"a card already listed", [](AlbumDetailsModel& m) { EXPECT_FALSE(m.addArtistCard({std::nullopt, "Old Artist", ""})); }, false},
        {"a card without a name", [](AlbumDetailsModel& m) { EXPECT_FALSE(m.addArtistCard({std::nullopt, "", ""})); }, false},
        {"a typed card", [](AlbumDetailsModel& m) { EXPECT_TRUE(m.addArtistCard({std::nullopt, "named exactly", ""})); }, true},
        {"that card removed", [](AlbumDetailsModel& m) { EXPECT_FALSE(m.removeArtistCardAt(1)); }, false},
        {"a removal past the end", [](AlbumDetailsModel& m) { EXPECT_FALSE(m.removeArtistCardAt(5)); }, false},
        {"the linked card renamed", [](AlbumDetailsModel& m) { m.replaceArtistCardAt(0, {m.artistCards()[0].artistId, "Other", ""}); }, true},
        {"and named back", [](AlbumDetailsModel& m) { m.replaceArtistCardAt(0, {std::nullopt, "Old Artist", ""}); }, false},
    };
    for (const Step& step : steps) {
        step.edit(*model);
        EXPECT_EQ(model->modified, step.modified) << step.what;
    }
    // Each flip of the flag told the buttons once: on, off, on, off, on, off, on, off, on, off, on, off.
    EXPECT_EQ(buttons, 12);

    // The typed card took the library artist of exactly its name, "%" matching only itself.
    ASSERT_TRUE(model->addArtistCard({std::nullopt, "Named Exactly", ""}));
    EXPECT_EQ(model->artistCards().back().artistId,
              queryInt(f.db, "SELECT artist_id FROM artists WHERE name = 'Named Exactly'"));
    ASSERT_TRUE(model->addArtistCard({std::nullopt, "J%", ""}));
    EXPECT_FALSE(model->artistCards().back().artistId.has_value());
    // A card listed elsewhere replaces nothing: the card at that place goes.
    model->replaceArtistCardAt(2, {std::nullopt, "Named Exactly", ""});
    ASSERT_EQ(model->artistCards().size(), 2u);
    EXPECT_EQ(model->artistCards()[1].name, "Named Exactly");

    // Typed, and shown again as the field shows it: a year alone stays a year, not its first day.
    model->setReleaseDateText("1999");
    EXPECT_EQ(model->editedAlbum().releaseDate, 915148800);
    EXPECT_TRUE(model->editedAlbum().isReleaseDateYearOnly);
    EXPECT_EQ(releaseDateFieldText(model->editedAlbum()), "1999");
    model->setReleaseDateText("1999/05/17");
    EXPECT_EQ(model->editedAlbum().releaseDate, 926899200);
    EXPECT_FALSE(model->editedAlbum().isReleaseDateYearOnly);
    EXPECT_EQ(releaseDateFieldText(model->editedAlbum()), "1999-05-17");
    model->setReleaseDateText("1999-01-01");
    EXPECT_FALSE(model->editedAlbum().isReleaseDateYearOnly) << "a whole date that is a first of January";
    EXPECT_EQ(releaseDateFieldText(model->editedAlbum()), "1999-01-01");

    model->revert();
    EXPECT_FALSE(model->modified);
    EXPECT_EQ(model->editedAlbum().title, title);
    ASSERT_EQ(model->artistCards().size(), 1u);
    EXPECT_EQ(model->artistCards()[0].name, "Old Artist");
}

// The stored cover arrives after the panel opened: a cover the user chose meanwhile stays,
// and an answer meant for an album shown before is dropped.
TEST(AlbumDetailsModel, ALateCoverNeverReplacesTheUsersChoiceOrAnotherAlbumsCover)
{
    Fixture f;
    execSql(f.db, "INSERT INTO images (image_id, data) VALUES (41, x'0A0B0C')");
    execSql(f.db, "UPDATE albums SET frontcover_image_id = 41 WHERE album_id = " + std::to_string(f.albumId));
    const std::int64_t plainAlbum = insertAlbum(f.db, "Without A Cover");
    const std::vector<std::uint8_t> stored{0x0A, 0x0B, 0x0C};
    const std::vector<std::uint8_t> chosen{0x01, 0x02};

    {
        auto model = f.open();
        bool refreshed = false;
        model->onRefresh = [&] { refreshed = true; };
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return refreshed; }, std::chrono::minutes(1)));
        EXPECT_EQ(model->shownArtwork(), stored);
        EXPECT_FALSE(model->modified) << "a loaded cover is no edit";
        model->setArtwork(stored);
        EXPECT_FALSE(model->modified) << "the same bytes chosen again";
    }
    {
        auto model = f.open();
        model->setArtwork(chosen);
        bool refreshed = false;
        model->onRefresh = [&] { refreshed = true; };
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return refreshed; }, std::chrono::minutes(1)));
        EXPECT_EQ(model->shownArtwork(), chosen);
        EXPECT_TRUE(model->modified);
        model->revert();
        EXPECT_EQ(model->shownArtwork(), stored);
        EXPECT_FALSE(model->modified);
    }
    {
        auto model = f.open();
        model->refillAlbum(Data::Album(&f.db, plainAlbum));
        int refreshed = 0;
        model->onRefresh = [&] { ++refreshed; };
        // The stored cover was answered at once, so its hand-over to the main thread is queued.
        EXPECT_GE(Dispatch::MainQueue::instance().runPending(), 1u);
        EXPECT_EQ(refreshed, 0);
        EXPECT_TRUE(model->shownArtwork().empty()) << "the first album's cover came after the second was shown";
    }
}

// An album shown anew (opened, refilled, read again after a save) has its cover read on
// another thread: a cover deleted before that answer came is still a change, and the save takes
// it out of every file rather than keeping it while it says it saved.
TEST(AlbumDetailsModel, ACoverDeletedBeforeTheStoredCoverCameIsTakenOut)
{
    Fixture f;
    {
        auto first = f.open();
        first->setArtwork(ffmpegPicture(f.file.dir, "64x64"));
        f.saveAndWait(*first);
    }
    for (const auto& path : f.paths) ASSERT_NE(tagDump(path).find("PICTURE 3"), std::string::npos) << path;
    auto model = f.open();
    ASSERT_TRUE(model->shownArtwork().empty()) << "the stored cover is still on its way";
    std::vector<std::string> errors;
    model->onSaveError = [&](const std::string& text) { errors.push_back(text); };
    model->setArtwork({});
    EXPECT_TRUE(model->modified) << "the deletion is an edit";
    f.saveAndWait(*model);
    EXPECT_TRUE(errors.empty());
    for (const auto& path : f.paths) EXPECT_EQ(tagDump(path).find("PICTURE"), std::string::npos) << tagDump(path);
    EXPECT_NE(f.rows().find("|cover -"), std::string::npos) << f.rows();
}

// A save asked for with nothing changed (a Save button still showing after a refill, say)
// leaves every file as it was, byte for byte, and records nothing to undo.
TEST(AlbumDetailsModel, ASaveWithNothingChangedLeavesEveryFileUntouched)
{
    Fixture f;
    std::vector<std::string> before;
    for (const auto& path : f.paths) before.push_back(Testing::readFile(path));
    auto model = f.open();
    Dispatch::MainQueue::instance().runPending();
    model->setTitle(model->editedAlbum().title);
    ASSERT_FALSE(model->modified);
    model->save();
    EXPECT_FALSE(model->busy());
    Dispatch::MainQueue::instance().runPending();
    for (std::size_t i = 0; i < f.paths.size(); ++i)
        EXPECT_EQ(Testing::readFile(f.paths[i]), before[i]) << f.paths[i];
    EXPECT_EQ(f.undo.undoCount(), 0u);
}

// A streaming album's cover comes from its service's address at the panel's size; the album
// has no files to write, so it is shown and never edited.
TEST(AlbumDetailsModel, AStreamingAlbumShowsItsServiceCoverAndTakesNoEdits)
{
    Fixture f;
    LoopbackHttpServer server([](const LoopbackRequest& request) {
        if (request.target == "/large.jpg") return LoopbackReply::make(200, std::string("\xFF\xD8\xFF" "cover", 8), "image/jpeg");
        return LoopbackReply::make(404, "");
    });
    Data::WebPictureSource pictures;
    Data::Album album(&f.db);
    album.title = "Streamed";
    album.service = Streaming::Service::Qobuz;
    album.objectSource = Data::ObjectSource::streamingTemp;
    album.strmThumbnail = server.url("/thumbnail.jpg");
    album.strmLargeImage = server.url("/large.jpg");
    auto model = AlbumDetailsModel::create(f.db, f.undo, album, &pictures);
    bool refreshed = false;
    model->onRefresh = [&] { refreshed = true; };
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return refreshed; }, std::chrono::minutes(1)));
    EXPECT_EQ(std::string(model->shownArtwork().begin(), model->shownArtwork().end()), std::string("\xFF\xD8\xFF" "cover", 8));
    EXPECT_FALSE(model->modified);
    EXPECT_TRUE(model->readOnly());
    model->setLabel("Not for a streaming album");
    EXPECT_FALSE(model->modified);
    model->save();
    EXPECT_FALSE(model->busy());
}

// An undo whose files will not take their old tags back makes no change, and says so: the
// Edit menu's line is the failure, not "Undone".
TEST(AlbumDetailsModel, AnUndoThatCannotBeMadeIsReportedAsFailed)
{
    Fixture f;
    auto model = f.open();
    model->setLabel("New Label");
    f.saveAndWait(*model);
    const std::string rowsSaved = f.rows();
    std::filesystem::resize_file(f.paths[1], 10);
    std::vector<std::string> lines;
    Controller::UndoMenu menu(f.undo, [&](const std::string& text, double) { lines.push_back(text); });
    menu.undo();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Controller::undoNoticeText(false, true, Util::localizedString("AlbumMetadataChangesSave")));
    EXPECT_EQ(f.rows(), rowsSaved);
}

// One cue sheet's track in the album: the image file's tags and cover are every one of its
// tracks', so the album is shown and not edited, and its files stay as they were.
TEST(AlbumDetailsModel, AnAlbumWithACueSheetsTrackTakesNoEdits)
{
    Fixture f;
    EXPECT_FALSE(f.open()->readOnly());
    execSql(f.db, "UPDATE tracks SET file_type = 'CueSheet' WHERE rowid = (SELECT min(rowid) FROM tracks)");
    const std::string before = f.tags();
    auto model = f.open();
    EXPECT_TRUE(model->readOnly());
    model->setArtwork(ffmpegPicture(f.file.dir, "64x64"));
    model->setTitle("Not for a cue sheet");
    EXPECT_FALSE(model->modified);
    model->save();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(f.tags(), before);
}

}  // namespace TestFile_presenters_metadata_AlbumDetailsModelTest
