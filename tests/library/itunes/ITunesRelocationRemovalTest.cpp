// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/itunes/ITunesSyncPass.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_library_itunes_ITunesRelocationRemovalTest {

using namespace Corvelane::Data;
using namespace Corvelane::ITunes;
using namespace Corvelane::Testing;

namespace {

// Runs the two bulk changes to tracks linked to iTunes against a real library file: moving the
// rows of a mount path to a new device id, and removing the link or the whole row. Rows are
// planted with a device, a path and a persistent id, and the tables are then compared as text.
// Removal needs the sync object to be in its removing state first and brings it back to idle
// itself; its callbacks run in place, so the recorded calls show their exact order.
std::int64_t track(LibraryDatabase& db, const std::string& device, const std::string& path,
                   const std::string& persistentId)
{
    const std::int64_t id = insertTrack(db, path, std::nullopt, 0, path);
    // The id is pasted in as SQL text, so the word NULL makes a track with no iTunes link.
    execSql(db, "UPDATE tracks SET location_dev_or_strmid = '" + device + "', itunes_persistent_id = " + persistentId +
                    " WHERE track_id = " + std::to_string(id));
    return id;
}

std::string devices(LibraryDatabase& db)
{
    // The ordered subqueries hand the rows to group_concat in id order, so the whole state can be
    // compared as one string.
    return queryText(db, "SELECT group_concat(location_rel_path || '=' || location_dev_or_strmid, ' ') FROM "
                         "(SELECT * FROM tracks ORDER BY track_id)") +
           " | " +
           queryText(db, "SELECT group_concat(title || '=' || parent_dev_or_strmid, ' ') FROM "
                         "(SELECT * FROM albums ORDER BY album_id)");
}

TEST(ITunesRelocation, MovesTheITunesTracksAndAllAlbumsOfTheFirstEntry)
{
    LibraryFile file;
    auto& db = *file.db;
    track(db, "old", "itunes.flac", "1");
    track(db, "old", "local.flac", "NULL");
    track(db, "other", "elsewhere.flac", "2");
    // The albums are given no iTunes link, so their device alone decides: A is on old, B on other.
    for (const char* title : {"A", "B"}) {
        const std::int64_t album = insertAlbum(db, title);
        execSql(db, std::string("UPDATE albums SET parent_dev_or_strmid = '") + (title[0] == 'A' ? "old" : "other") +
                        "' WHERE album_id = " + std::to_string(album));
    }
    const std::string before = devices(db);
    auto sync = ITunesLibrarySync::create(&db, nullptr);
    // /media/x stands twice, so the test can tell that only its first entry, old, is looked up and
    // changed.
    sync->setDeviceTable({{"/media/x", "old"}, {"/media/y", "other"}, {"/media/x", "third"}});

    sync->relocateITunesDeviceUuids("/media/none", "new");
    EXPECT_EQ(devices(db), before) << "a mount path the list does not know";
    sync->relocateITunesDeviceUuids("/media/y", "other");
    EXPECT_EQ(devices(db), before) << "the device value it already has";

    // Rows on old move to new: itunes.flac has a persistent id and album A needs none, while
    // local.flac, unlinked, stays on old.
    sync->relocateITunesDeviceUuids("/media/x", "new");
    EXPECT_EQ(devices(db), "itunes.flac=new local.flac=old elsewhere.flac=other | A=new B=other");
    EXPECT_EQ(sync->deviceTable(), (std::vector<ITunesDeviceEntry>{
                                       {"/media/x", "new"}, {"/media/y", "other"}, {"/media/x", "third"}}));
}

TEST(ITunesRemoval, UnlinksInsideWatchedFoldersDeletesTheRestAndStartsOver)
{
    LibraryFile file;
    auto& db = *file.db;
    auto preferences = std::make_shared<LibraryPreferences>(db, nullptr);
    // The removal clears the synchronisation time only; the ignored count is set here to see that
    // it stays.
    preferences->setValue("LibraryLastiTunesSynchronization", "1700000000");
    preferences->setValue("iTunesSyncTracksIgnored", "4");
    execSql(db, "INSERT INTO watched_folders (device_uuid, device_path, mount_point, relative_path) "
                "VALUES ('dev', '/dev/sda1', '/m', 'Music')");
    // Inside the watched folder Music the row stays and loses just its id.
    const std::int64_t watched = track(db, "dev", "Music/a.flac", "1");
    track(db, "dev", "Other/b.flac", "2");
    track(db, "dev", "Other/c.flac", "2");  // the same id twice: both rows go
    // Outside the watched folder but with no id, so the removal must not touch it.
    const std::int64_t local = track(db, "dev", "Other/d.flac", "NULL");
    execSql(db, "INSERT INTO trashed_tracks (title, sample_rate, bitdepth, total_time_seconds, itunes_persistent_id, "
                "location_dev_uuid, location_rel_path, file_type) VALUES ('t', 44100, 16, 1.0, 3, 'dev', "
                "'Music2/t.flac', 'flac'), ('u', 44100, 16, 1.0, 4, 'dev', 'Else/u.flac', 'flac')");

    auto sync = ITunesLibrarySync::create(&db, preferences);
    std::vector<std::string> calls;
    // Runs each step in place instead of queueing it, so that the callbacks have been recorded
    // when the removal returns.
    sync->postToMain = [](std::function<void()> step) { step(); };
    sync->onStateChanged = [&] { calls.push_back("state " + std::to_string(int(sync->state()))); };
    sync->onFirstSyncCompleted = [&] { calls.push_back("first"); };
    // Entering the state does not call onStateChanged: the single state line recorded below comes
    // from the end of the run.
    ASSERT_TRUE(sync->begin(ITunesSyncState::RemovingITunesTracks));
    // A stop asked for before the removal starts does not cut it short; its completion is called
    // after the other callbacks.
    sync->stop([&] { calls.push_back("stopped"); });
    runITunesTrackRemoval(sync);

    EXPECT_EQ(queryText(db, "SELECT group_concat(track_id || ':' || ifnull(itunes_persistent_id, '-'), ' ') "
                            "FROM tracks"),
              std::to_string(watched) + ":- " + std::to_string(local) + ":-");
    EXPECT_EQ(queryText(db, "SELECT group_concat(title || ':' || ifnull(itunes_persistent_id, '-'), ' ') "
                            "FROM trashed_tracks"),
              "t:-") << "the plain prefix Music covers Music2";
    EXPECT_EQ(preferences->getLibraryLastiTunesSynchronization(), std::nullopt);
    EXPECT_EQ(preferences->getValue("iTunesSyncTracksIgnored"), "4");
    // The state is already back at idle when the first callback reads it.
    EXPECT_EQ(calls, (std::vector<std::string>{"state 0", "first", "stopped"}));
}

TEST(ITunesRemoval, ItsLineHoldsBothListsBeforeTheFirstStatementAndClosesBeforeTheCallbacks)
{
    LibraryFile file;
    auto& db = *file.db;
    auto preferences = std::make_shared<LibraryPreferences>(db, nullptr);
    // No watched folder exists in this library, so all 150 rows are to be deleted and none
    // unlinked.
    for (int n = 1; n <= 150; ++n) track(db, "dev", "x/" + std::to_string(n) + ".flac", std::to_string(n));
    // Adds 60 trashed rows with ids 1001 to 1060, clear of the tracks' 1 to 150.
    execSql(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                "INSERT INTO trashed_tracks (title, sample_rate, bitdepth, total_time_seconds, itunes_persistent_id, "
                "location_dev_uuid, location_rel_path, file_type) SELECT 'u' || i, 44100, 16, 1.0, 1000 + i, 'dev', "
                "'y/' || i || '.flac', 'flac' FROM n");
    auto sync = ITunesLibrarySync::create(&db, preferences);
    std::vector<std::string> calls;
    sync->postToMain = [](std::function<void()> step) { step(); };
    // Counts the rows at the moment the line opens: 210 means that nothing has been deleted yet.
    sync->beginActivity = [&](int kind, double total) -> std::int64_t {
        calls.push_back("begin " + std::to_string(kind) + " " + std::to_string(int(total)) + " rows " +
                        std::to_string(queryInt(db, "SELECT (SELECT count(*) FROM tracks) + "
                                                    "(SELECT count(*) FROM trashed_tracks)")));
        // The number itself is arbitrary; it must come back in each report and in the end call.
        return 4;
    };
    sync->reportActivity = [&](std::int64_t line, double done) {
        calls.push_back(std::to_string(line) + " at " + std::to_string(int(done)));
    };
    sync->endActivity = [&](std::int64_t line) { calls.push_back("end " + std::to_string(line)); };
    sync->onStateChanged = [&] { calls.push_back("state"); };
    sync->onFirstSyncCompleted = [&] { calls.push_back("first"); };
    ASSERT_TRUE(sync->begin(ITunesSyncState::RemovingITunesTracks));
    runITunesTrackRemoval(sync);
    // The count runs on across both lists: 199 falls among the trashed rows, after the 150 tracks.
    // Reaching 210 brings no report of its own, only the end of the line.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 5 210 rows 210", "4 at 99", "4 at 199", "end 4", "state",
                                               "first"}));
    EXPECT_EQ(queryInt(db, "SELECT (SELECT count(*) FROM tracks) + (SELECT count(*) FROM trashed_tracks)"), 0);

    calls.clear();
    // The first run left the sync object idle, so the state can be entered again, now with both
    // tables empty.
    ASSERT_TRUE(sync->begin(ITunesSyncState::RemovingITunesTracks));
    runITunesTrackRemoval(sync);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 5 0 rows 0", "end 4", "state", "first"}))
        << "nothing linked: the line opens and closes without a report";
}

}  // namespace

}  // namespace TestFile_library_itunes_ITunesRelocationRemovalTest
