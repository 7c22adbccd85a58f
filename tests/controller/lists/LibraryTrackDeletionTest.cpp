// SPDX-License-Identifier: GPL-3.0-or-later
// Removing tracks from the library: the confirmation, the one transaction (read back with the
// sqlite3 shell), a failure halfway, and the undo and redo of the deletion.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/LibraryTrackDeletion.h"
#include "controller/lists/ListModel.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace TestFile_controller_lists_LibraryTrackDeletionTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Controller::TrackDeletionSnapshot;
using Data::Track;

namespace {

class DeletingModel final : public Controller::ListModel {
public:
    using ListModel::ListModel;
    int contentKind() const override { return 35; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return true; }
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
};

// A library of three local tracks A, B, C of album "Album" by "Artist" (with a cover), a
// streaming track S kept in the library, and two plain playlists: P1 = A, B, A, C, S numbered
// from 1 as appending numbers them, P2 = C, B.
struct Fixture {
    TempDir dir;
    std::string path = dir.file("library.sqlite");
    RecordingPopupDisplay* display = new RecordingPopupDisplay;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> app =
        Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(display), remote);
    std::shared_ptr<DeletingModel> model;
    Data::LibraryDatabase* db = nullptr;
    std::int64_t a = 0, b = 0, c = 0, s = 0, album = 0, artist = 0, p1 = 0, p2 = 0;

    Fixture()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        app->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(makeNewLibrary(path).release());
        db = app->libraryDatabase.get();
        app->preferences = std::make_shared<Data::LibraryPreferences>(*db);
        model = std::make_shared<DeletingModel>(app.get(), Controller::ListModelMode::App);
        execSql(*db, "INSERT INTO images (image_id, data, isDataUrl) VALUES (7, x'0102030405', 0)");
        album = insertAlbum(*db, "Album");
        execSql(*db, "UPDATE albums SET frontcover_image_id = 7 WHERE album_id = " + std::to_string(album));
        artist = insertArtist(*db, "Artist");
        linkAlbumArtist(*db, album, artist);
        a = insertTrack(*db, "A", album);
        b = insertTrack(*db, "B", album);
        c = insertTrack(*db, "C", album);
        s = insertTrack(*db, "S", std::nullopt, 1, "strm-1");
        execSql(*db, "UPDATE tracks SET location_type = 1 WHERE source = 0");
        for (std::int64_t id : {a, b, c}) linkTrackArtist(*db, id, artist);
        execSql(*db, "INSERT INTO playlists (title, type) VALUES ('P1', 0), ('P2', 0)");
        p1 = queryInt(*db, "SELECT playlist_id FROM playlists WHERE title = 'P1'");
        p2 = queryInt(*db, "SELECT playlist_id FROM playlists WHERE title = 'P2'");
        int position = 1;
        for (std::int64_t id : {a, b, a, c, s})
            execSql(*db, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (" + std::to_string(p1) +
                             ", " + std::to_string(position++) + ", " + std::to_string(id) + ")");
        position = 0;
        for (std::int64_t id : {c, b})
            execSql(*db, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (" + std::to_string(p2) +
                             ", " + std::to_string(position++) + ", " + std::to_string(id) + ")");
    }
    ~Fixture()
    {
        model.reset();
        app.reset();
        Dispatch::MainQueue::instance().clear();
    }

    Track loaded(std::int64_t id) { return Track::loadById(db, id, true); }
    Track reference(std::int64_t id) { return Track::loadById(db, id, false); }

    // The rows a deletion and its undo touch, by content rather than by id (an undo gives new
    // ids): tracks with album title and artist names, entries by title, trash rows, albums,
    // artists and images.
    std::string rows() const
    {
        std::string out;
        for (const char* sql :
             {"SELECT group_concat(t.title || '/' || ifnull(al.title, '-') || '/' || ifnull(al.frontcover_image_id "
              "IS NOT NULL, 0) || '/' || ifnull((SELECT group_concat(ar.name) FROM tracks_artists ta JOIN artists ar "
              "USING (artist_id) WHERE ta.track_id = t.track_id), '-'), ' ') FROM (SELECT * FROM tracks ORDER BY "
              "title) t LEFT JOIN albums al USING (album_id)",
              "SELECT group_concat(p.title || ':' || x.position || ':' || t.title, ' ') FROM (SELECT * FROM "
              "playlists_tracks ORDER BY playlist_id, position) x JOIN playlists p USING (playlist_id) JOIN tracks t "
              "USING (track_id)",
              "SELECT group_concat(title || '@' || location_rel_path, ' ') FROM (SELECT * FROM trashed_tracks ORDER BY "
              "title)",
              "SELECT count(*) || ' albums' FROM albums", "SELECT group_concat(name) FROM artists",
              "SELECT group_concat(hex(data)) FROM images"})
            out += queryText(*db, sql) + "\n";
        return out;
    }
    // Closes the library so that the sqlite3 shell can open it.
    std::string shell(const std::string& sql)
    {
        model.reset();
        app->libraryDatabase->close();
        return sqliteShell(path, sql);
    }
};

const char* const kPlaylistRows =
    "SELECT p.title || ':' || x.position || ':' || t.title FROM playlists_tracks x JOIN playlists p USING "
    "(playlist_id) JOIN tracks t USING (track_id) ORDER BY p.title, x.position;";

}  // namespace

TEST(LibraryTrackDeletion, TheConfirmationFlowFollowsPreferenceButtonAndCheckBox)
{
    struct Case {
        const char* behaviour;
        const char* stored;  // nullptr: never stored
        std::size_t trackCount;
        int button;  // -1: no popup expected
        bool ticked;
        const char* message;
        const char* storedAfter;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {"the built-in default asks; Remove removes", nullptr, 1, 1, false,
         "The track will be removed from the library and listed in its trash. Its file stays where it is.", "0", true},
        {"two tracks are counted; Cancel changes nothing", nullptr, 2, 0, false,
         "2 tracks will be removed from the library and listed in its trash. Their files stay where they are.", "0",
         false},
        {"cancel with the box ticked stores nothing", "0", 2, 0, true, nullptr, "0", false},
        {"remove with the box ticked switches the warning off", "0", 1, 1, true, nullptr, "1", true},
        {"text that is not a number still asks", "often", 1, 1, false, nullptr, "often", true},
        {"switched off: removed without asking", "1", 2, -1, false, nullptr, "1", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.behaviour);
        Fixture f;
        if (test.stored) f.app->preferences->setValue("WarningIgnoreDeleteLocalTrack", test.stored);
        std::vector<Track> tracks{f.loaded(f.a)};
        if (test.trackCount == 2) tracks.push_back(f.loaded(f.c));
        Controller::confirmAndDeleteLibraryTracks(*f.model, tracks);
        Dispatch::MainQueue::instance().runPending();
        if (test.button < 0) {
            EXPECT_EQ(f.app->currentPopup, nullptr);
        } else {
            ASSERT_NE(f.app->currentPopup, nullptr);
            EXPECT_EQ(f.app->currentPopup->title, "Remove from the library?");
            if (test.message) { EXPECT_EQ(f.app->currentPopup->message, test.message); }
            EXPECT_EQ(f.app->currentPopup->buttons, (std::vector<std::string>{"Cancel", "Remove"}));
            // Remote clients are asked too, with the "do not show again" option.
            const auto events = f.remote->events();
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().kind, "show");
            EXPECT_EQ(events.back().title, "Remove from the library?");
            EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks"), 4);  // nothing before the answer
            f.app->answerPopupFromRemote(test.button, test.ticked);
        }
        EXPECT_EQ(f.app->preferences->getValue("WarningIgnoreDeleteLocalTrack"), test.storedAfter);
        EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks"), test.deleted ? 4 - static_cast<int>(test.trackCount) : 4);
        EXPECT_EQ(f.app->undoStack->undoCount(), test.deleted ? 1u : 0u);
        if (test.deleted) { EXPECT_EQ(f.app->undoStack->undoName(), "Delete Tracks"); }
    }
}

TEST(LibraryTrackDeletion, NothingHappensForNoTracksOrAModelClosedBeforeTheAnswer)
{
    Fixture f;
    Controller::confirmAndDeleteLibraryTracks(*f.model, {});
    EXPECT_EQ(f.app->currentPopup, nullptr);
    EXPECT_TRUE(f.remote->events().empty());

    Controller::confirmAndDeleteLibraryTracks(*f.model, {f.loaded(f.a)});
    ASSERT_NE(f.app->currentPopup, nullptr);
    f.model.reset();  // the page went away while the question was open
    f.app->answerPopupFromRemote(1, true);
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks"), 4);
    EXPECT_EQ(f.app->preferences->getValue("WarningIgnoreDeleteLocalTrack"), "0");
    EXPECT_EQ(f.app->undoStack->undoCount(), 0u);

    // Only tracks the library cannot trash: nothing goes, and no undo entry names a deletion
    // that did not happen.
    auto other = std::make_shared<DeletingModel>(f.app.get(), Controller::ListModelMode::App);
    f.app->preferences->setValue("WarningIgnoreDeleteLocalTrack", "1");
    Controller::confirmAndDeleteLibraryTracks(*other, {f.loaded(f.s), f.reference(4242)});
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks"), 4);
    EXPECT_EQ(f.app->undoStack->undoCount(), 0u);
}

// Local, reference, streaming and missing tracks in one call, A twice in P1 and once more in
// the call: only the local tracks go, each once, into the trash; their entries go with them
// and both playlists are numbered 0 to n-1 again; album, artist and cover of the remaining
// track stay.
TEST(LibraryTrackDeletion, OneTransactionOverMixedTracksReadBackWithTheShell)
{
    Fixture f;
    f.app->preferences->setValue("WarningIgnoreDeleteLocalTrack", "1");
    const std::string file = f.dir.file("A.flac");
    std::ofstream(file) << "audio";
    Track missing = f.reference(4242);
    Controller::confirmAndDeleteLibraryTracks(
        *f.model, {f.loaded(f.a), f.reference(f.b), f.loaded(f.s), missing, f.loaded(f.a)});
    EXPECT_EQ(f.app->undoStack->undoCount(), 1u);

    const std::string out = f.shell(std::string("SELECT title FROM tracks ORDER BY title;") + kPlaylistRows +
                                    "SELECT title || '|' || location_rel_path || '|' || location_dev_uuid FROM "
                                    "trashed_tracks ORDER BY title;"
                                    "SELECT count(*) FROM albums; SELECT name FROM artists; SELECT hex(data) FROM images;");
    EXPECT_EQ(out,
              "C\nS\n"
              "P1:0:C\nP1:1:S\nP2:0:C\n"
              "A|A.flac|dev\nB|B.flac|dev\n"
              "1\nArtist\n0102030405\n");
    std::ifstream read(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), "audio");
}

// The failure of one track's step undoes that step alone; a failure of the transaction
// itself (here the renumbering) leaves every row as it was, announces nothing and records no
// undo.
TEST(LibraryTrackDeletion, AFailureHalfwayLeavesEveryRowAsItWas)
{
    const std::string dump =
        ".dump tracks\n.dump playlists_tracks\n.dump trashed_tracks\n.dump albums\n.dump artists\n.dump images\n";
    {
        SCOPED_TRACE("one track refused: the others go, its trash row does not stay");
        Fixture f;
        execSql(*f.db, "CREATE TRIGGER refuse_b BEFORE DELETE ON tracks WHEN OLD.title = 'B' BEGIN SELECT "
                       "RAISE(ABORT, 'refused'); END");
        const auto removed =
            Controller::deleteLibraryTracksTransaction(*f.db, {f.loaded(f.a), f.loaded(f.b), f.loaded(f.c)});
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, (std::set<std::int64_t>{f.a, f.c}));
        EXPECT_EQ(f.shell("SELECT title FROM tracks ORDER BY title; SELECT title FROM trashed_tracks ORDER BY title;" +
                          std::string(kPlaylistRows)),
                  "B\nS\nA\nC\nP1:0:B\nP1:1:S\nP2:0:B\n");
    }
    {
        SCOPED_TRACE("the renumbering fails: nothing changed at all");
        Fixture f;
        const std::string before = f.shell(dump);
        f.app->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(new Data::LibraryDatabase(f.path));
        f.db = f.app->libraryDatabase.get();
        f.db->ensureSqlFunctions();
        f.model = std::make_shared<DeletingModel>(f.app.get(), Controller::ListModelMode::App);
        f.app->preferences = std::make_shared<Data::LibraryPreferences>(*f.db);
        f.app->preferences->setValue("WarningIgnoreDeleteLocalTrack", "1");
        std::vector<std::string> announced;
        f.db->addChangeListener([&](const Data::DbChangeSet& changes) {
            for (const auto& change : changes.deleted) announced.push_back(change.table);
        });
        execSql(*f.db, "CREATE TRIGGER refuse_renumbering BEFORE UPDATE ON playlists_tracks BEGIN SELECT "
                       "RAISE(ABORT, 'refused'); END");
        Controller::confirmAndDeleteLibraryTracks(*f.model, {f.loaded(f.a), f.loaded(f.b), f.loaded(f.c)});
        Dispatch::MainQueue::instance().runPending();
        EXPECT_TRUE(announced.empty());
        EXPECT_EQ(f.app->undoStack->undoCount(), 0u);
        EXPECT_EQ(f.app->infoLine(), "The tracks could not be removed from the library; nothing was changed.");
        execSql(*f.db, "DROP TRIGGER refuse_renumbering");
        // The connection is not left inside a transaction: a later write commits.
        execSql(*f.db, "UPDATE tracks SET title = 'S2' WHERE title = 'S'");
        std::string after = f.shell(dump);
        EXPECT_NE(after.find("'S2'"), std::string::npos);
        const auto renamed = after.find("'S2'");
        after.replace(renamed, 4, "'S'");
        EXPECT_EQ(after, before);
    }
}

// Undo brings back exactly the removed tracks (the streaming one that stayed is not doubled),
// with album, artist, cover and their playlist places; redo removes the re-created rows; a
// second undo gives the same rows again.
TEST(LibraryTrackDeletion, UndoRedoUndoGivesTheSameRows)
{
    Fixture f;
    f.app->preferences->setValue("WarningIgnoreDeleteLocalTrack", "1");
    const std::string before = f.rows();
    Controller::confirmAndDeleteLibraryTracks(*f.model, {f.loaded(f.a), f.loaded(f.b), f.loaded(f.c), f.loaded(f.s)});
    const std::string deleted = f.rows();
    EXPECT_EQ(deleted, "S/-/0/-\nP1:0:S\n"
                       "A@A.flac B@B.flac C@C.flac\n"
                       "0 albums\n\n\n");
    ASSERT_TRUE(f.app->undoStack->undo());
    // Positions are numbered from 0 after the deletion; the order is the one before.
    const std::string restored = f.rows();
    EXPECT_EQ(restored, "A/Album/1/Artist B/Album/1/Artist C/Album/1/Artist S/-/0/-\n"
                        "P1:0:A P1:1:B P1:2:A P1:3:C P1:4:S P2:0:C P2:1:B\n"
                        "\n"
                        "1 albums\nArtist\n0102030405\n");
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks"), 4);
    ASSERT_TRUE(f.app->undoStack->canRedo());
    ASSERT_TRUE(f.app->undoStack->redo());
    EXPECT_EQ(f.rows(), deleted);
    ASSERT_TRUE(f.app->undoStack->undo());
    EXPECT_EQ(f.rows(), restored);
    EXPECT_EQ(f.app->undoStack->undoCount(), 0u);
    EXPECT_EQ(f.app->undoStack->redoCount(), 1u);
    EXPECT_EQ(f.shell("SELECT count(*) FROM tracks; SELECT count(*) FROM trashed_tracks;"), "4\n0\n");
    // The same tracks with the same album, cover and artist as before the deletion.
    EXPECT_EQ(restored.substr(0, restored.find('\n')), before.substr(0, before.find('\n')));
}

// A track kept in the library under its place in the trash, deleted meanwhile by other means:
// the undo does not bring it back twice, and an album whose row the clean-up kept is reused.
TEST(LibraryTrackDeletion, UndoReusesRowsThatStayedAndSkipsTracksThatCameBack)
{
    Fixture f;
    f.app->preferences->setValue("WarningIgnoreDeleteLocalTrack", "1");
    Controller::confirmAndDeleteLibraryTracks(*f.model, {f.loaded(f.a)});
    // The folder synchronisation found A's file again before the undo.
    const std::int64_t again = insertTrack(*f.db, "A", f.album);
    execSql(*f.db, "UPDATE tracks SET location_type = 1 WHERE track_id = " + std::to_string(again));
    ASSERT_TRUE(f.app->undoStack->undo());
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks WHERE title = 'A'"), 1);
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM albums"), 1);
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM tracks WHERE album_id = " + std::to_string(f.album)), 3);
    // Nothing was re-created, so there is nothing to redo, and the trash keeps its row.
    EXPECT_FALSE(f.app->undoStack->canRedo());
    EXPECT_EQ(queryInt(*f.db, "SELECT count(*) FROM trashed_tracks"), 1);
}

// A step that throws inside the deletion's undo (its playlist entries cannot be read): the
// library keeps what it had, the failure is logged once, the run reports the failure and the
// stack goes on working; once the table is back the redo side is clean and a new edit undoes.
TEST(LibraryTrackDeletion, AThrowingUndoLeavesTheStackUsableAndLogsOnce)
{
    Fixture f;
    f.app->preferences->setValue("WarningIgnoreDeleteLocalTrack", "1");
    Controller::confirmAndDeleteLibraryTracks(*f.model, {f.loaded(f.a), f.loaded(f.c)});
    const std::string deleted = f.rows();
    execSql(*f.db, "ALTER TABLE playlists_tracks RENAME TO playlists_tracks_hidden");
    Util::setUpStandardErrorLogging();
    testing::internal::CaptureStderr();
    const auto outcome = f.app->undoStack->undoWithOutcome();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome, Controller::UndoStack::Outcome::failed);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("Undo of a track deletion failed"), std::string::npos) << log;
    EXPECT_FALSE(f.app->undoStack->isUndoing());
    EXPECT_FALSE(f.app->undoStack->isRedoing());
    EXPECT_FALSE(f.app->undoStack->canRedo());
    execSql(*f.db, "ALTER TABLE playlists_tracks_hidden RENAME TO playlists_tracks");
    EXPECT_EQ(f.rows(), deleted);
    int undone = 0;
    f.app->undoStack->push("Other", [&undone] { ++undone; });
    EXPECT_TRUE(f.app->undoStack->undo());
    EXPECT_EQ(undone, 1);
}

}  // namespace TestFile_controller_lists_LibraryTrackDeletionTest
