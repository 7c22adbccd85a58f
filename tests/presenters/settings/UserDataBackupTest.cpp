// SPDX-License-Identifier: GPL-3.0-or-later
// The backup of the library's user data and its restore: the document written for an empty
// and a small library, a backup taken from one library and restored into a fresh one over
// the same files (compared with the sqlite3 shell), crafted files that must change nothing,
// a picture that fails costing only itself,
// the popups of both operations and the report that ends a restore.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/UserDataBackup.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "library/images/ImageRecord.h"
#include "library/playlistfiles/PlaylistBackup.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/ForkedWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <iterator>

#include <filesystem>
#include <fstream>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_UserDataBackupTest {
namespace {

using Settings::LocalLibrarySettingsPresenter;

std::string backupOf(Data::LibraryDatabase& db)
{
    Data::PlaylistBackup playlists(db, nullptr);
    return Settings::writeUserDataBackup(db, playlists);
}

// Julian day of a number of seconds since 1970, as SQL text.
std::string julianSql(const std::string& seconds)
{
    return "(" + seconds + " / 86400.0 + 2440587.5)";
}

std::int64_t saveFileTrack(Data::LibraryDatabase& db, const std::string& path, const std::string& title, double seconds)
{
    std::ofstream(path) << "audio";
    Data::TrackSourceInfo info;
    info.location = "file://" + path;
    info.title = title;
    info.totalTime = seconds;
    Data::Track track = Data::Track::createFileTrack(info);
    EXPECT_TRUE(track.save(&db));
    return track.track_id.value_or(0);
}

// The same music in any library made by it: three files of one folder, an album over two of
// them, two artists; `withUserData` adds favourites, a picture and playlists to it.
void fillLibrary(Data::LibraryDatabase& db, const std::string& folder, bool withUserData)
{
    const auto one = saveFileTrack(db, folder + "/one.flac", "One", 245.0);
    const auto two = saveFileTrack(db, folder + "/two.flac", "Two", 1.0 / 3.0);
    const auto three = saveFileTrack(db, folder + "/three.flac", "Three", 61.25);
    // Saved as files; a scan of a watched folder would have made them library tracks.
    execSql(db, "UPDATE tracks SET source = 0");
    const auto miles = insertArtist(db, "Miles");
    insertArtist(db, "Bill");
    const auto blue = insertAlbum(db, "Blue");
    linkAlbumArtist(db, blue, miles);
    execSql(db, "UPDATE tracks SET album_id = " + std::to_string(blue) + " WHERE track_id IN (" + std::to_string(one) +
                    "," + std::to_string(two) + ")");
    execSql(db, "UPDATE albums SET parent_dev_or_strmid = (SELECT location_dev_or_strmid FROM tracks WHERE track_id = " +
                    std::to_string(one) + "), parent_folder = (SELECT parent_folder FROM tracks WHERE track_id = " +
                    std::to_string(one) + ") WHERE album_id = " + std::to_string(blue));
    if (!withUserData) return;
    execSql(db, "UPDATE tracks SET favorite_date = " + julianSql("1700000000.125") +
                    " WHERE title = 'Two'; UPDATE tracks SET favorite_date = " + julianSql("1700000100") +
                    " WHERE title = 'Three'; UPDATE albums SET favorite_date = " + julianSql("1600000000.5") +
                    "; UPDATE artists SET favorite_date = " + julianSql("1500000000") + " WHERE name = 'Bill'");
    Data::ImageRecord picture(db);
    picture.data = {0x89, 'P', 'N', 'G', 0, 1, 2};
    ASSERT_TRUE(picture.save());
    execSql(db, "UPDATE artists SET image_id = " + std::to_string(*picture.image_id) + " WHERE name = 'Miles'");

    Data::Playlist folderList(&db);
    folderList.title = "Evenings";
    folderList.type = Data::PlaylistType::folder;
    ASSERT_TRUE(folderList.save());
    Data::Playlist inner(&db);
    inner.title = "Late";
    inner.parentId = folderList.playlistId;
    ASSERT_TRUE(inner.save());
    ASSERT_TRUE(inner.appendTracks({three, one}));
    Data::Playlist top(&db);
    top.title = "morning";
    top.description = "first";
    ASSERT_TRUE(top.save());
    ASSERT_TRUE(top.appendTracks({two, two, three}));
}

// What a restore must carry over, read with the sqlite3 shell from the closed file.
std::string userDataOf(const std::string& path)
{
    return sqliteShell(path,
                       "SELECT 'track', title, round((favorite_date - 2440587.5) * 86400, 3) FROM tracks "
                       "WHERE favorite_date IS NOT NULL ORDER BY title;"
                       "SELECT 'album', title, round((favorite_date - 2440587.5) * 86400, 3) FROM albums "
                       "WHERE favorite_date IS NOT NULL ORDER BY title;"
                       "SELECT 'artist', name, round((favorite_date - 2440587.5) * 86400, 3) FROM artists "
                       "WHERE favorite_date IS NOT NULL ORDER BY name;"
                       "SELECT 'picture', artists.name, hex(images.data) FROM artists JOIN images USING (image_id) "
                       "ORDER BY artists.name;"
                       "SELECT 'playlist', p.title, p.type, ifnull(p.description, ''), ifnull(parent.title, '') "
                       "FROM playlists p LEFT JOIN playlists parent ON parent.playlist_id = p.parent_id "
                       "WHERE p.type IN (0, 1, 2) ORDER BY p.title;"
                       "SELECT 'entry', p.title, row_number() OVER (PARTITION BY p.playlist_id ORDER BY pt.position), "
                       "t.title FROM playlists_tracks pt JOIN playlists p USING (playlist_id) JOIN tracks t "
                       "USING (track_id) ORDER BY p.title, pt.position;");
}

struct RestoreFixture {
    explicit RestoreFixture(const std::string& libraryPath)
    {
        database = makeNewLibrary(libraryPath);
        auto recording = std::make_unique<RecordingPopupDisplay>();
        app = Controller::AppController::create(std::move(recording), remote);
        LocalLibrarySettingsPresenter::Links links;
        links.database = database.get();
        links.appController = app;
        presenter = LocalLibrarySettingsPresenter::create(links, true);
    }
    ~RestoreFixture() { close(); }
    void close()
    {
        if (!database) return;
        presenter.reset();
        app.reset();
        database->close();
        database.reset();
    }
    bool waitFor(const char* kind)
    {
        return Dispatch::MainQueue::instance().runUntil(
            [&] {
                for (const auto& event : remote->events())
                    if (event.kind == kind) return true;
                return false;
            },
            std::chrono::seconds(60));
    }
    std::vector<Remote::RecordingRemoteControl::Event> eventsOf(const char* kind) const
    {
        std::vector<Remote::RecordingRemoteControl::Event> found;
        for (const auto& event : remote->events())
            if (event.kind == kind) found.push_back(event);
        return found;
    }
    // Confirms the restore of `file` and waits for its end.
    void restore(const std::string& file)
    {
        presenter->restoreUserData(file);
        ASSERT_TRUE(app->currentPopup);
        ASSERT_EQ(app->currentPopup->buttons.size(), 2u);
        app->currentPopup->onButton(1, std::string());
        ASSERT_TRUE(waitFor("setButtons"));
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->restoreRunning; },
                                                             std::chrono::seconds(60)));
    }

    TempHome home;
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> app;
    std::shared_ptr<LocalLibrarySettingsPresenter> presenter;
};

}  // namespace

TEST(UserDataBackup, AnEmptyLibraryGivesTheBareDocument)
{
    LibraryFile library;
    EXPECT_EQ(backupOf(*library.db),
              R"({"artistsPictures":[],"favorites":{"albums":[],"artists":[],"tracks":[]},"playlists":[]})");
}

TEST(UserDataBackup, ASmallLibraryAsWritten)
{
    LibraryFile library;
    auto& db = *library.db;
    const auto miles = insertArtist(db, "Miles");
    const auto gone = insertArtist(db, "Gone");
    insertArtist(db, "Bill");
    insertArtist(db, "Service Artist", 1);
    Data::ImageRecord picture(db);
    picture.data = {1, 2, 3};
    ASSERT_TRUE(picture.save());
    execSql(db, "UPDATE artists SET image_id = " + std::to_string(*picture.image_id) + " WHERE artist_id = " +
                    std::to_string(miles));
    // A picture whose row went away: its artist is left out.
    execSql(db, "PRAGMA foreign_keys = OFF; UPDATE artists SET image_id = 999 WHERE artist_id = " +
                    std::to_string(gone) + "; PRAGMA foreign_keys = ON");
    const auto blue = insertAlbum(db, "Blue");
    linkAlbumArtist(db, blue, miles);
    insertAlbum(db, "Streamed", 1);
    const auto whole = insertTrack(db, "Whole", blue);
    const auto part = insertTrack(db, "Part", blue);
    insertTrack(db, "Service Track", std::nullopt, 1);
    execSql(db, "UPDATE tracks SET start_frame = 500, last_frame = 900 WHERE track_id = " + std::to_string(part));
    execSql(db, "UPDATE tracks SET total_time_seconds = 245 WHERE track_id = " + std::to_string(whole));
    // 1970-01-01T00:00:00Z exactly, and dates that keep their fractions.
    execSql(db, "UPDATE artists SET favorite_date = 2440587.5");
    execSql(db, "UPDATE albums SET favorite_date = 2440589.25");
    execSql(db, "UPDATE tracks SET favorite_date = " + julianSql("10"));
    execSql(db, "UPDATE tracks SET favorite_date = " + julianSql("5") + " WHERE track_id = " + std::to_string(part));
    Data::Playlist plain(&db);
    plain.title = "b list";
    ASSERT_TRUE(plain.save());
    ASSERT_TRUE(plain.appendTracks({whole}));
    Data::Playlist first(&db);
    first.title = "A list";
    first.type = Data::PlaylistType::folder;
    ASSERT_TRUE(first.save());
    // The history is no user playlist.
    Data::Playlist::history(db);

    const std::string text = backupOf(db);
    EXPECT_EQ(text,
              R"({"artistsPictures":[{"name":"Miles","picture":{"image_id":1,"isDataUrl":false,"imageData":"AQID"}}],)"
              R"("favorites":{"albums":[{"title":"Blue","favoritedAt":151200.0,"artists":"Miles",)"
              R"("parentDeviceUuid":"dev","parentFolder":"Blue"}],)"
              R"("artists":[{"name":"Miles","favoritedAt":0.0},{"name":"Gone","favoritedAt":0.0},)"
              R"({"name":"Bill","favoritedAt":0.0}],)"
              R"("tracks":[{"title":"Part","favoritedAt":5.0,"duration":1.0,"startFrame":500,"lastFrame":900,)"
              R"("deviceUuid":"dev","relPath":"Part.flac"},)"
              R"({"title":"Whole","favoritedAt":10.0,"duration":245.0,"deviceUuid":"dev","relPath":"Whole.flac"}]},)"
              R"("playlists":[{"title":"A list","type":"folder","isFilterBrowserExpanded":false},)"
              R"({"title":"b list","type":"normal","isFilterBrowserExpanded":false,"tracks":[{"position":1,)"
              R"("title":"Whole","duration":245.0,"source":"library","deviceUuid":"dev","relativePath":"Whole.flac",)"
              R"("mbid":""}]}]})");
}

TEST(UserDataBackup, RestoredIntoAFreshLibraryOverTheSameFilesGivesTheSameUserData)
{
    TempDir music;
    TempDir libraries;
    const std::string backupFile = libraries.file("library.corvelane_bck");
    const std::string sourcePath = libraries.file("x.sqlite");
    const std::string targetPath = libraries.file("y.sqlite");
    {
        RestoreFixture source(sourcePath);
        fillLibrary(*source.database, music.path().string(), true);
        source.presenter->backupUserData(backupFile);
        ASSERT_TRUE(source.waitFor("show"));
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return source.eventsOf("show").size() == 2; }, std::chrono::seconds(60)));
        const auto shown = source.eventsOf("show");
        EXPECT_EQ(shown[0].buttons.size(), 0u);
        EXPECT_EQ(shown[1].text, "The backup was saved to " + backupFile + ".");
        EXPECT_EQ(shown[1].buttons, std::vector<std::string>{"OK"});
    }
    struct stat info {};
    ASSERT_EQ(::stat(backupFile.c_str(), &info), 0);
    {
        RestoreFixture target(targetPath);
        fillLibrary(*target.database, music.path().string(), false);
        target.restore(backupFile);
        const auto ends = target.eventsOf("endProgress");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].text, "");
        EXPECT_NE(ends[0].frame.find("Everything in the backup was restored."), std::string::npos) << ends[0].frame;
        // The steps as the popup showed them: the pictures to n of n, the favourites never
        // to 3 of 3, the entries of all playlists against their total.
        std::vector<std::string> steps;
        for (const auto& event : target.eventsOf("progress"))
            steps.push_back(event.text + " " + std::to_string(event.current) + "/" + std::to_string(event.total));
        const std::vector<std::string> expectedSteps = {
            " 0/0", "Artist pictures 0/1", "Artist pictures 1/1", "Favourites 0/3", "Favourites 1/3", "Favourites 2/3",
            "Reading the playlist… 0/0"};
        ASSERT_GE(steps.size(), expectedSteps.size());
        EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 7), expectedSteps);
        EXPECT_EQ(steps.back(), "5 entries: 5 restored, 0 not found 5/5");
    }
    const std::string expected = userDataOf(sourcePath);
    EXPECT_NE(expected.find("entry|Late|1|Three"), std::string::npos) << expected;
    EXPECT_NE(expected.find("picture|Miles|89504E47000102"), std::string::npos) << expected;
    EXPECT_EQ(userDataOf(targetPath), expected);
}

TEST(UserDataBackup, CraftedFilesChangeNothing)
{
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "{\"artistsPictures\":["},
        {"an array", "[1,2]"},
        {"a number", "42"},
        {"a string", "\"favorites\""},
        {"sections of the wrong types", R"({"artistsPictures":{},"favorites":[],"playlists":{"a":1}})"},
        {"wrong-shaped entries", R"({"artistsPictures":[7,{"name":3,"picture":{}},{"name":"Miles"}],)"
                                 R"("favorites":{"albums":[1,{"title":"Blue"}],"artists":[{"name":"Miles"}],)"
                                 R"("tracks":[{"title":"One","favoritedAt":"1"}]},"playlists":[1,"x",null]})"},
        // Names and paths are no patterns: "%" and "_" match only themselves.
        {"wildcards", R"({"artistsPictures":[{"name":"%","picture":{"isDataUrl":false,"imageData":"AQID"}}],)"
                      R"("favorites":{"albums":[{"title":"Blue","favoritedAt":1,"artists":"Miles",)"
                      R"("parentDeviceUuid":"%","parentFolder":"%"}],"artists":[{"name":"M_les","favoritedAt":1}],)"
                      R"("tracks":[{"title":"One","favoritedAt":1,"duration":245.0,"deviceUuid":"%","relPath":"%"}]}})"},
    };
    TempDir music;
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("y.sqlite");
        std::string before;
        {
            RestoreFixture target(path);
            fillLibrary(*target.database, music.path().string(), false);
            target.close();
            before = userDataOf(path);
        }
        const std::string file = dir.file("crafted.corvelane_bck");
        std::ofstream(file) << c.text;
        {
            auto reopened = std::make_unique<Data::LibraryDatabase>(path);
            reopened->registerSqlFunctions();
            reopened->ensureSqlFunctions();
            Data::PlaylistBackup playlists(*reopened, nullptr);
            rapidjson::Document document;
            Settings::parseUserDataBackup(c.text, document);
            Settings::RestoreState state;
            Settings::restoreUserDataDocument(*reopened, playlists, document, state,
                                              std::make_shared<std::atomic<bool>>(false), {});
            reopened->close();
        }
        EXPECT_EQ(userDataOf(path), before) << c.what;
    }
}

// A picture whose storing rolls its whole transaction back (here a trigger; a full disk or
// a damaged page does the same) costs that picture only: the others of its batch, the
// favourites after it and the missed list stay.
TEST(UserDataBackup, APictureThatUndoesItsBatchIsAbandonedAlone)
{
    TempDir music;
    TempDir dir;
    const std::string path = dir.file("z.sqlite");
    {
        RestoreFixture target(path);
        fillLibrary(*target.database, music.path().string(), false);
        insertArtist(*target.database, "Broken");
        target.close();
    }
    auto db = std::make_unique<Data::LibraryDatabase>(path);
    db->registerSqlFunctions();
    db->ensureSqlFunctions();
    execSql(*db, "CREATE TRIGGER refuse_broken BEFORE UPDATE OF image_id ON artists WHEN NEW.name = 'Broken' "
                 "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
    const std::string picture = R"("picture":{"isDataUrl":false,"imageData":"AQID"})";
    const std::string text = R"({"artistsPictures":[{"name":"Miles",)" + picture + R"(},{"name":"Broken",)" + picture +
                             R"(},{"name":"Nobody",)" + picture + R"(},{"name":"Bill",)" + picture + R"(}],)" +
                             R"("favorites":{"albums":[],"artists":[{"name":"Bill","favoritedAt":1500000000}],)" +
                             R"("tracks":[]}})";
    rapidjson::Document document;
    Settings::parseUserDataBackup(text, document);
    Data::PlaylistBackup playlists(*db, nullptr);
    Settings::RestoreState state;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reported;
    Settings::RestoreProgress progress;
    progress.artistsPictures = [&](std::uint64_t done, std::uint64_t total) { reported.emplace_back(done, total); };
    ASSERT_NO_THROW(Settings::restoreUserDataDocument(*db, playlists, document, state,
                                                      std::make_shared<std::atomic<bool>>(false), progress));
    db->close();
    db.reset();
    EXPECT_EQ(state.missedArtistPictures, std::vector<std::string>{"Nobody"});
    ASSERT_FALSE(reported.empty());
    // The abandoned picture is not counted: three of four.
    EXPECT_EQ(reported.back(), (std::pair<std::uint64_t, std::uint64_t>{3, 4}));
    EXPECT_EQ(sqliteShell(path, "SELECT name, hex(images.data) FROM artists LEFT JOIN images USING (image_id) "
                                "ORDER BY name; SELECT name FROM artists WHERE favorite_date IS NOT NULL;"),
              "Bill|010203\nBroken|\nMiles|010203\nBill\n");
}

TEST(UserDataBackup, ADurationOffByTheLastBitIsNoMatch)
{
    TempDir music;
    TempDir dir;
    RestoreFixture target(dir.file("y.sqlite"));
    fillLibrary(*target.database, music.path().string(), false);
    const std::string volume = queryText(*target.database, "SELECT location_dev_or_strmid FROM tracks WHERE title = 'Two'");
    const std::string relPath = queryText(*target.database, "SELECT location_rel_path FROM tracks WHERE title = 'Two'");
    // 1/3 written in full and with its last digit changed: only the first may match.
    for (const auto& [duration, matched] : {std::pair<const char*, bool>{"0.3333333333333333", true},
                                            std::pair<const char*, bool>{"0.33333333333333326", false}}) {
        execSql(*target.database, "UPDATE tracks SET favorite_date = NULL");
        const std::string text = std::string(R"({"favorites":{"tracks":[{"title":"Two","favoritedAt":1,"duration":)") +
                                 duration + R"(,"deviceUuid":")" + volume + R"(","relPath":")" + relPath + R"("}]}})";
        rapidjson::Document document;
        Settings::parseUserDataBackup(text, document);
        Settings::RestoreState state;
        Data::PlaylistBackup playlists(*target.database, nullptr);
        Settings::restoreUserDataDocument(*target.database, playlists, document, state,
                                          std::make_shared<std::atomic<bool>>(false), {});
        EXPECT_EQ(queryInt(*target.database, "SELECT COUNT(*) FROM tracks WHERE favorite_date IS NOT NULL"),
                  matched ? 1 : 0)
            << duration;
        EXPECT_EQ(state.missedTracks.size(), matched ? 0u : 1u) << duration;
    }
}

TEST(UserDataBackup, ACancelBetweenPlaylistsKeepsWhatWasImported)
{
    TempDir dir;
    RestoreFixture target(dir.file("y.sqlite"));
    const std::string text = R"({"playlists":[)"
                             R"({"title":"first","type":"folder","isFilterBrowserExpanded":false,"children":[)"
                             R"({"title":"inner","type":"normal","isFilterBrowserExpanded":false}]},)"
                             R"({"title":"second","type":"normal","isFilterBrowserExpanded":false},)"
                             R"({"title":"third","type":"normal","isFilterBrowserExpanded":false}]})";
    rapidjson::Document document;
    Settings::parseUserDataBackup(text, document);
    Settings::RestoreState state;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Settings::RestoreProgress progress;
    std::vector<std::string> reports;
    progress.playlistImport = [&](std::uint64_t playlists, std::uint64_t entries) {
        return [&, playlists, entries](int phase, std::uint64_t done, std::uint64_t, std::uint64_t) {
            reports.push_back(std::to_string(phase) + " " + std::to_string(done) + "/" + std::to_string(playlists) +
                              " " + std::to_string(entries));
            // The user cancels while the first tree imports: its import ends, nothing after it.
            if (phase == 1 && done == 1) cancel->store(true);
        };
    };
    Data::PlaylistBackup playlists(*target.database, nullptr);
    Settings::restoreUserDataDocument(*target.database, playlists, document, state, cancel, progress);
    EXPECT_EQ(queryText(*target.database, "SELECT group_concat(title, ',') FROM (SELECT title FROM playlists "
                                          "WHERE type IN (0, 1, 2) ORDER BY title)"),
              "first");
    EXPECT_EQ(state.playlistsDone.load(), 2u);
    EXPECT_EQ(reports.front(), "0 0/4 0");
}

// A restore killed inside its playlists and then run again from the start: the library holds
// every playlist of the backup once, as if the first run had never begun (a restore is all or
// nothing), not a second copy of those the first run had made before the kill.
TEST(UserDataBackup, ARestoreKilledInsideAndRunAgainLeavesEveryPlaylistOnce)
{
    TempDir dir;
    const std::string path = dir.file("k.sqlite");
    makeNewLibrary(path)->close();
    const std::string text = R"({"playlists":[)"
                             R"({"title":"first","type":"folder","isFilterBrowserExpanded":false,"children":[)"
                             R"({"title":"inner","type":"normal","isFilterBrowserExpanded":false}]},)"
                             R"({"title":"second","type":"normal","isFilterBrowserExpanded":false},)"
                             R"({"title":"third","type":"normal","isFilterBrowserExpanded":false}]})";
    const auto restore = [&](const Settings::RestoreProgress& progress) {
        auto database = std::make_unique<Data::LibraryDatabase>(path);
        database->registerSqlFunctions();
        database->ensureSqlFunctions();
        rapidjson::Document document;
        Settings::parseUserDataBackup(text, document);
        Settings::RestoreState state;
        Data::PlaylistBackup playlists(*database, nullptr);
        Settings::restoreUserDataDocument(*database, playlists, document, state,
                                          std::make_shared<std::atomic<bool>>(false), progress);
        database->close();
    };
    // The first run stops for good once the second playlist is made, the first tree done;
    // there it is killed.
    ForkedWriter writer = forkWriter([&](int reportFd) {
        Settings::RestoreProgress progress;
        int tree = 0;
        progress.playlistImport = [&](std::uint64_t, std::uint64_t) {
            ++tree;
            return [&, mine = tree](int phase, std::uint64_t done, std::uint64_t, std::uint64_t) {
                if (mine != 2 || phase != 1 || done != 1) return;
                const char made = 'm';
                if (::write(reportFd, &made, 1) != 1) _exit(4);
                for (;;) ::pause();
            };
        };
        restore(progress);
        _exit(0);
    });
    ASSERT_GT(writer.pid, 0);
    char report = 0;
    ASSERT_EQ(::read(writer.reports, &report, 1), 1) << "the first run never reached its second playlist";
    const int status = killWriter(writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Nothing of the cut run stays but its note, which the next start reads.
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM playlists WHERE type IN (0, 1, 2);"), "0\n");
    EXPECT_EQ(sqliteShell(path, "SELECT value FROM preferences WHERE name = 'UserDataRestoreBegun';"), "1\n");

    restore({});
    EXPECT_EQ(sqliteShell(path, "SELECT title, count(*) FROM playlists WHERE type IN (0, 1, 2) "
                                "GROUP BY title ORDER BY title;"),
              "first|1\ninner|1\nsecond|1\nthird|1\n");
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM preferences WHERE name = 'UserDataRestoreBegun';"), "0\n");
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
}

TEST(UserDataBackup, TheReportListsWhatWasNotFound)
{
    struct Case {
        const char* what;
        std::function<void(Settings::RestoreState&)> fill;
        std::string above;
        std::string result;
    };
    const Case cases[] = {
        {"nothing missed", [](Settings::RestoreState&) {}, "Everything in the backup was restored.", ""},
        {"one track",
         [](Settings::RestoreState& s) { s.missedTracks = {{"One", "/m/one.flac"}}; },
         "One item of the backup was not found in this library:", "\n\nMy Music - Tracks\nOne(/m/one.flac)"},
        {"albums and tracks",
         [](Settings::RestoreState& s) {
             s.missedAlbums = {{"Blue", "Miles, Bill"}};
             s.missedTracks = {{"One", ""}};
         },
         "2 items of the backup were not found in this library:",
         "My Music - Albums\nBlue(Miles, Bill)\n\nMy Music - Tracks\nOne()"},
        {"everything",
         [](Settings::RestoreState& s) {
             s.missedArtistPictures = {"Miles"};
             s.missedArtists = {{"Bill", ""}};
             Data::PlaylistItem streamed;
             streamed.title = "Stream";
             streamed.service = static_cast<Streaming::Service>(1);
             Data::PlaylistItem local;
             local.title = "Local";
             local.localPath = "/m/l.flac";
             s.missedPlaylists = {{"Late", {streamed, local}}};
         },
         "4 items of the backup were not found in this library:",
         "Artist pictures\nMiles\n\n\n\nMy Music - Artists\nBill\n\nPlaylist \"Late\"\n    Stream\n        "
         "HRA-Streaming\n    Local\n        /m/l.flac"},
    };
    for (const auto& c : cases) {
        Settings::RestoreState state;
        c.fill(state);
        const auto report = Settings::restoreReport(state);
        EXPECT_EQ(report.above, c.above) << c.what;
        EXPECT_EQ(report.result, c.result) << c.what;
        EXPECT_EQ(report.bottom, c.result.empty() ? "" : "Items that are not found are left out.") << c.what;
    }
}

TEST(UserDataBackup, AnUnreadableFileEndsTheRestoreWithItsErrorAndAllowsANewOne)
{
    TempDir dir;
    RestoreFixture target(dir.file("y.sqlite"));
    const std::string fifo = dir.file("pipe.corvelane_bck");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {dir.file("missing.corvelane_bck"), fifo}) {
        // The error of the file before is answered first: the next question waits for it.
        if (target.app->currentPopup) target.app->currentPopup->onButton(0, std::string());
        const std::size_t shownBefore = target.eventsOf("show").size();
        target.presenter->restoreUserData(file);
        ASSERT_TRUE(target.app->currentPopup);
        target.app->currentPopup->onButton(1, std::string());
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return !target.presenter->restoreRunning && target.eventsOf("show").size() == shownBefore + 3; },
            std::chrono::seconds(60)))
            << file;
        const auto shown = target.eventsOf("show");
        EXPECT_EQ(shown.back().text, "The backup " + file + " could not be read.");
        EXPECT_EQ(shown.back().buttons, std::vector<std::string>{"Cancel"});
    }
}

TEST(UserDataBackup, AFailedWriteKeepsTheOldBackupAndSaysSo)
{
    TempDir dir;
    RestoreFixture source(dir.file("x.sqlite"));
    const std::string file = dir.file("old.corvelane_bck");
    std::ofstream(file) << "previous backup";
    const std::string nowhere = dir.file("missing/new.corvelane_bck");
    // A file-size limit below the document makes its write fail half-way (also for root,
    // whom permissions do not stop), as a full disk would.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const std::string& target : {file, nowhere}) {
        const std::size_t shownBefore = source.eventsOf("show").size();
        struct rlimit limited = saved;
        limited.rlim_cur = 16;
        if (target == file) { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0); }
        source.presenter->backupUserData(target);
        const bool ended = Dispatch::MainQueue::instance().runUntil(
            [&] { return source.eventsOf("show").size() == shownBefore + 2; }, std::chrono::seconds(60));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(ended) << target;
        const auto shown = source.eventsOf("show");
        EXPECT_EQ(shown.back().text, "The backup could not be saved to " + target + ".");
        EXPECT_EQ(shown.back().buttons, std::vector<std::string>{"Cancel"});
    }
    std::ifstream in(file);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "previous backup");
    // No half-written temporary is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
}

}  // namespace TestFile_presenters_settings_UserDataBackupTest
}  // namespace Corvelane::Testing
