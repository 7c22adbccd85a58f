// SPDX-License-Identifier: GPL-3.0-or-later
// The genre and folder track tables on a small library file: which tracks each lists (genres
// NULL, "", "Jazz" and "jazz"; folders whose names hold "_" and "%"), checked against the
// sqlite3 shell; the counts and the info line; the sort a page or a header click gives; the
// stored first visible row; the pages written for remote clients with full records; and
// when they listen to the library.

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/icu/IcuDateFormat.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalTrackTableListModel.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/StillTableView.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace TestFile_presenters_lists_LocalTrackTablesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Plain C strings keep the table a constant; a null genre becomes SQL NULL and "" an empty string,
// two different values in the column that the genre table has to list together.
struct TrackRow {
    const char* title;
    const char* genre;  // null: NULL
    const char* folder;
    int seconds;
};

// Two volumes; the folder names hold LIKE's wildcards.
const TrackRow kRows[] = {
    {"Blue", "Jazz", "/Music/a_b", 100},   {"Green", "Jazz", "/Music/a_b/sub", 50}, {"Red", "jazz", "/Music/aXb", 10},
    {"Grey", nullptr, "/Music/a%b", 0},    {"Pink", "", "/Music/a%b", 0},           {"Black", "Rock", "/Music", 7},
    {"White", "Jazz", "/Music/a_bc", 3},
};

// Adds the rows above, a preferences object and the list checks to an open library file. Models
// made with these pointers have to go, or at least stop using the database, before the fixture
// does.
struct TrackLibrary : LibraryFile {
    // The deleter does nothing because the base's `db` keeps ownership; an ordinary one would
    // delete the database a second time. Copies of the pointer therefore do not keep the database
    // alive.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);

    TrackLibrary()
    {
        // Fetches answer on the main queue, so the test's thread has to be that queue's thread
        // before any model fetches; the runUntil calls below then run the answers here.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        for (const auto& row : kRows) {
            const auto id = insertTrack(*db, row.title);
            // Only a genre that is present gets quotes, so a null pointer is written as the
            // keyword NULL and not as the text 'NULL'. The values come from kRows, which holds no
            // quote characters, so they are joined in as they are.
            execSql(*db, "UPDATE tracks SET genre = " + (row.genre ? "'" + std::string(row.genre) + "'" : "NULL") +
                             ", location_dev_or_strmid = 'dev', parent_folder = '" + row.folder +
                             "', location_rel_path = '" + row.folder + "/" + row.title +
                             ".flac', total_time_seconds = " + std::to_string(row.seconds) +
                             " WHERE track_id = " + std::to_string(id));
        }
        // A track of another volume in the same folder.
        const auto other = insertTrack(*db, "Elsewhere");
        // Same genre and folder as "Blue", but volume 'other': it counts for the genre "Jazz",
        // which spans volumes, and must not show in a folder list of volume "dev". Its one second
        // makes it visible in the summed time.
        execSql(*db, "UPDATE tracks SET genre = 'Jazz', location_dev_or_strmid = 'other', parent_folder = "
                     "'/Music/a_b', total_time_seconds = 1 WHERE track_id = " + std::to_string(other));
        // No sort unless a test sets one.
        preferences->setValue("LibraryTrackListSortDescriptors", "[]");
    }
    // The titles of the remote page of the list's rows (its first request fetches them);
    // the ids are kept with `sql` for the shell, which runs once the library is closed.
    std::vector<std::string> fetched(LocalTrackTableListModel& model, const std::string& sql)
    {
        // Empty means that no answer has come yet; the wait below ends as soon as the callback has
        // put text here.
        std::string page;
        model.writePageJson(0, 100, [&](const std::string& text) { page = text; }, false);
        // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and this
        // method returns one. After a timeout the page stays empty and fails the IsObject check as
        // well.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
        std::vector<std::int64_t> ids;
        // A row without an id is noted as -1, which no query for real tracks selects, so it shows
        // up as a difference from the shell.
        for (const auto& row : model.rows) ids.push_back(row->track_id.value_or(-1));
        // The shell's query ends in ORDER BY track_id, so the ids are sorted the same way: this
        // check is about which tracks are listed, while the returned titles keep the list's own
        // order.
        std::sort(ids.begin(), ids.end());
        std::string listed;
        // One id per line, each with its newline, is how the sqlite3 shell prints a single column;
        // an empty list gives "", the same as a query without rows.
        for (const auto id : ids) listed += std::to_string(id) + "\n";
        checks.emplace_back(sql, listed);
        std::vector<std::string> titles;
        rapidjson::Document document;
        document.Parse(page.c_str());
        EXPECT_TRUE(document.IsObject()) << page;
        // Indexing a member that is absent trips an assertion in rapidjson, so "items" is looked
        // for first.
        if (document.IsObject() && document.HasMember("items"))
            for (const auto& item : document["items"].GetArray()) titles.push_back(item["title"].GetString());
        return titles;
    }
    // The listed ids are those the sqlite3 shell selects.
    void compareWithShell()
    {
        // The shell opens the same file by its path, so the library's own connection is closed
        // first. Nothing can be fetched afterwards, which is why the tests call this once, as
        // their last step.
        db->close();
        for (const auto& [sql, listed] : checks) EXPECT_EQ(sqliteShell(path, sql + " ORDER BY track_id"), listed) << sql;
    }

    // Each pair is a SELECT without its ORDER BY and the sorted ids the model listed, gathered by
    // fetched() and compared after the close.
    std::vector<std::pair<std::string, std::string>> checks;
};

// The deep folder table of `folder` on volume "dev", fetched; null when the fetch failed.
std::shared_ptr<LocalFolderTracksListModel> fetchedDeepFolder(const std::shared_ptr<Data::LibraryDatabase>& database,
                                                              const std::shared_ptr<Data::LibraryPreferences>& preferences,
                                                              const std::string& folder)
{
    // The flag lives in the preferences and not in the model, so it has to be set before the fetch
    // and stays set for later folder models using the same preferences.
    preferences->setFolderShowDeepFetchedContents(true);
    auto model = std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev", folder,
                                                              database, preferences);
    // Three states are needed: no value while the fetch runs, then true or false for its outcome.
    // A plain bool could not tell a failed fetch from one still running.
    std::optional<bool> done;
    model->fetchTracks([&](bool ok) { done = ok; });
    // The order of the two tests matters: `*done` is read only once runUntil has reported that a
    // value is there.
    if (!Dispatch::MainQueue::instance().runUntil([&] { return done.has_value(); }, std::chrono::minutes(1)) || !*done)
        return nullptr;
    // The rows are still light at this point; callers that need full records ask for them with
    // fetchTracksAround or writePageJson.
    return model;
}

}  // namespace

// Genres match by exact text: "Jazz" and "jazz" are two lists, a name no track has gives an empty
// list, and "" gathers "Grey" (NULL) and "Pink" (empty).
TEST(LocalTrackTables, AGenreListsItsOwnTracksAndTheEmptyNameThoseWithout)
{
    TrackLibrary library;
    struct Case {
        std::string genre;
        std::string sql;
        std::size_t count;
        double seconds;
    };
    // "Jazz" adds up Blue 100, Green 50, White 3 and Elsewhere 1: four tracks and 154 seconds.
    // "jazz" has only Red with its 10 seconds.
    const Case cases[] = {
        {"Jazz", "SELECT track_id FROM tracks WHERE genre = 'Jazz'", 4, 154.0},
        {"jazz", "SELECT track_id FROM tracks WHERE genre = 'jazz'", 1, 10.0},
        {"", "SELECT track_id FROM tracks WHERE genre IS NULL OR genre = ''", 2, 0.0},
        {"Polka", "SELECT track_id FROM tracks WHERE genre = 'Polka'", 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("genre '" + c.genre + "'");
        auto model = std::make_shared<LocalGenreTracksListModel>(nullptr, ListModelMode::RemoteRequest, c.genre,
                                                                 library.shared, library.preferences);
        std::vector<std::string> lines;
        // Set before the fetch, so that the lines sent when the first rows arrive are caught.
        model->onBreadcrumbChanged = [&](std::vector<std::string> given) { lines = std::move(given); };
        const auto titles = library.fetched(*model, c.sql);
        EXPECT_EQ(model->totalCount, c.count);
        EXPECT_DOUBLE_EQ(model->totalDuration, c.seconds);
        EXPECT_EQ(titles.size(), c.count);
        // The page has to wait for the records: a title equal to the loading text would mean that
        // a light row was written out.
        for (const auto& title : titles) EXPECT_NE(title, Util::localizedString("TrackListLoadingMsg"));
        std::vector<std::string> expected{Util::infoLineTracks(static_cast<std::int64_t>(c.count))};
        // The duration line is left out when the sum is zero, so the two tracks of the empty genre
        // give the count line alone, just as the empty "Polka" list does.
        if (c.seconds != 0.0) expected.push_back(Util::formatDuration(static_cast<std::int64_t>(c.seconds)));
        EXPECT_EQ(lines, expected);
    }
    library.compareWithShell();
}

// As a LIKE pattern "a_b" would also match "/Music/aXb", and as a bare prefix it would take in
// "/Music/a_bc". The GLOB in the checks treats "_" and "%" as ordinary characters, and the slash
// before its "*" keeps the sibling folder out. A trailing slash on the folder's name changes
// nothing.
TEST(LocalTrackTables, AFolderListsItsTracksByPrefixNotByPattern)
{
    TrackLibrary library;
    struct Case {
        std::string folder;
        bool deep;
        std::string where;
        std::vector<std::string> titles;  // file-location order
    };
    // The last case lists the whole volume and shows the order, which agrees with comparing the
    // paths byte by byte: "/Music/Black.flac" comes before the folders because 'B' sorts before
    // 'a', then "a%b", "aXb" and "a_b" follow since '%' < 'X' < '_', and "a_b/" precedes "a_bc"
    // because '/' < 'c'.
    const Case cases[] = {
        {"/Music/a_b", false, "parent_folder = '/Music/a_b'", {"Blue"}},
        {"/Music/a_b", true, "(parent_folder = '/Music/a_b' OR parent_folder GLOB '/Music/a_b/*')", {"Blue", "Green"}},
        {"/Music/a_b/", true, "(parent_folder = '/Music/a_b' OR parent_folder GLOB '/Music/a_b/*')", {"Blue", "Green"}},
        {"/Music/a%b", false, "parent_folder = '/Music/a%b'", {"Grey", "Pink"}},
        {"/Music", false, "parent_folder = '/Music'", {"Black"}},
        {"", true, "1", {"Black", "Grey", "Pink", "Red", "Blue", "Green", "White"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + (c.deep ? " deep" : ""));
        // Set for every case, shallow ones too, because the value left by the case before would
        // otherwise still apply.
        library.preferences->setFolderShowDeepFetchedContents(c.deep);
        auto model = std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev",
                                                                  c.folder, library.shared, library.preferences);
        const auto titles = library.fetched(
            *model, "SELECT track_id FROM tracks WHERE location_dev_or_strmid = 'dev' AND " + c.where);
        // Compares the order as well, which the shell check cannot do because it sorts by id.
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(model->totalCount, c.titles.size());
    }
    library.compareWithShell();
}

TEST(LocalTrackTables, LightRowsReadAsPlaceholdersAndATrackGoneBeforeItsRecordLeavesTheList)
{
    TrackLibrary library;
    const auto model = fetchedDeepFolder(library.shared, library.preferences, "");
    ASSERT_TRUE(model);
    struct Expected {
        std::string title;
        double seconds;
    };
    const std::vector<Expected> expected{{"Black", 7}, {"Grey", 0}, {"Pink", 0}, {"Red", 10},
                                         {"Blue", 100}, {"Green", 50}, {"White", 3}};
    // Fatal on a mismatch, since the loop below indexes the rows by the expected count.
    ASSERT_EQ(model->rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        const auto& row = model->rows[i];
        EXPECT_TRUE(row.isLight());
        // The seconds come with the light row itself, so the list can sum its duration without
        // loading a single record.
        EXPECT_DOUBLE_EQ(row.totalTime(), expected[i].seconds);
        // Read as a record, a light row is its track's loading placeholder.
        EXPECT_EQ(row->type, Data::TrackType::libraryReference);
        EXPECT_EQ(row->title, Util::localizedString("TrackListLoadingMsg"));
        EXPECT_EQ(row->track_id, row.trackId());
        EXPECT_DOUBLE_EQ(row->totalTime, expected[i].seconds);
    }
    // A track in the middle goes before the records are read: every other row gets its own
    // record, the one gone leaves the list, and the counts follow.
    execSql(*library.db, "DELETE FROM tracks WHERE title = 'Red'");
    // The sum is 170 here (7 + 10 + 100 + 50 + 3); without Red's 10 seconds it has to be 160.
    const double secondsBefore = model->totalDuration;
    // The rows are read right after the call without running the main queue, so in this mode the
    // records have to be in place when it returns. The range reaches one past the last row, which
    // the list has to accept.
    model->fetchTracksAround(0, model->rows.size());
    std::vector<std::string> titles;
    for (const auto& row : model->rows) {
        EXPECT_FALSE(row.isLight());
        titles.push_back(row->title);
    }
    // If records were matched to rows by position, the missing one would shift those after it, and
    // "Blue" could land on Red's row; the exact order rules that out.
    EXPECT_EQ(titles, (std::vector<std::string>{"Black", "Grey", "Pink", "Blue", "Green", "White"}));
    EXPECT_EQ(model->totalCount, 6u);
    EXPECT_DOUBLE_EQ(model->totalDuration, secondsBefore - 10);
}

// The window's table draws a row from the record loaded for it: the album, its artists, the
// track's artists and its composer are read with it, or those cells would stay empty.
TEST(LocalTrackTables, TheRecordsLoadedForARangeCarryTheNamesTheirCellsShow)
{
    TrackLibrary library;
    // Every name is different, so a cell that shows the wrong person or the album in place of an
    // artist fails.
    const auto album = insertAlbum(*library.db, "Quiet Rooms");
    const auto band = insertArtist(*library.db, "Alpha Band");
    const auto singer = insertArtist(*library.db, "Bea");
    const auto writer = insertArtist(*library.db, "Cole");
    linkAlbumArtist(*library.db, album, band);
    const auto blue = queryInt(*library.db, "SELECT track_id FROM tracks WHERE title = 'Blue'");
    linkTrackArtist(*library.db, blue, singer);
    execSql(*library.db, "UPDATE tracks SET album_id = " + std::to_string(album) + ", composer_id = " +
                             std::to_string(writer) + " WHERE track_id = " + std::to_string(blue));
    const auto model = fetchedDeepFolder(library.shared, library.preferences, "");
    ASSERT_TRUE(model);
    model->fetchTracksAround(0, model->rows.size());
    // Light rows are skipped first, so a match proves that the full record was loaded and not
    // merely that the track is listed.
    const auto row = std::find_if(model->rows.begin(), model->rows.end(),
                                  [](const auto& r) { return !r.isLight() && r->title == "Blue"; });
    ASSERT_NE(row, model->rows.end());
    using C = TrackListColumn;
    const std::vector<std::pair<C, std::string>> cells = {
        {C::Title, "Blue"}, {C::Album, "Quiet Rooms"}, {C::AlbumArtist, "Alpha Band"}, {C::Artist, "Bea"}, {C::Composer, "Cole"}};
    // The first star reads the iterator and the second gives the row's track record, which is what
    // the cell text is made from.
    for (const auto& [column, text] : cells)
        EXPECT_EQ(trackCellContent(**row, static_cast<int>(column), "en_GB"), text) << static_cast<int>(column);
}

// The play history's rows say when each play was: the locale's short date and time, not the
// bare day of a stored date.
TEST(LocalTrackTables, ThePlayAndSkipDatesShowTheLocalesShortDateAndTime)
{
    Data::Track track;
    // Three hours and 25 minutes, 12300 seconds, after the instant the other two dates use, so
    // that the play has a time of its own within the day.
    track.lastPlayedDate = 1767024000 + 3 * 3600 + 25 * 60;
    track.lastSkipDate = 1767024000;
    track.addedDate = 1767024000;
    using C = TrackListColumn;
    const std::string played = trackCellContent(track, static_cast<int>(C::LastPlayedDate), "en_GB");
    // The expected text comes from the same ICU formatter and not from a literal, because it
    // depends on the machine's time zone and on ICU's locale data. The check for a colon then
    // makes sure that a time is really in it.
    EXPECT_EQ(played, Platform::icuFormatDate(*track.lastPlayedDate, Platform::IcuDateStyle::Short,
                                              Platform::IcuDateStyle::Short, "en_GB"));
    EXPECT_NE(played.find(':'), std::string::npos) << played;
    EXPECT_NE(trackCellContent(track, static_cast<int>(C::LastSkippedDate), "en_GB").find(':'), std::string::npos);
    // A stored calendar date stays a day.
    EXPECT_EQ(trackCellContent(track, static_cast<int>(C::AddedDate), "en_GB"), "2025-12-29");
    // A track without a play date shows an empty cell, not the text of some zero date.
    EXPECT_EQ(trackCellContent(Data::Track{}, static_cast<int>(C::LastPlayedDate), "en_GB"), "");
}

// The records loaded around a range of tracks: 33 tracks before its first and 66 after its
// last, and only those whose record is not loaded yet.
TEST(LocalTrackTables, RecordsAreLoadedAroundARangeWithinItsMargins)
{
    // Uses the bare library file, not TrackLibrary, so that its only tracks are the 200 made here;
    // the queue binding, the non-owning pointer and the empty sort are therefore repeated.
    LibraryFile library;
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::shared_ptr<Data::LibraryDatabase> shared{library.db.get(), [](Data::LibraryDatabase*) {}};
    auto preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    preferences->setValue("LibraryTrackListSortDescriptors", "[]");
    // One transaction for the 400 writes: each of its own was a commit of the library file.
    execSql(*library.db, "BEGIN");
    // Adding 1000 gives every file name four digits, 1000 to 1199, so text order is number order
    // and row n is track "Tn". With bare numbers "10" would sort before "2".
    for (int n = 0; n < 200; ++n) {
        const auto id = insertTrack(*library.db, "T" + std::to_string(n));
        execSql(*library.db, "UPDATE tracks SET location_dev_or_strmid = 'dev', parent_folder = '/M', "
                             "location_rel_path = '/M/" + std::to_string(1000 + n) + ".flac' WHERE track_id = " +
                                 std::to_string(id));
    }
    execSql(*library.db, "COMMIT");
    struct Case {
        const char* behaviour;
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        std::size_t firstLoaded, lastLoaded;  // inclusive
    };
    // The end bound is exclusive. For 100 to 110 the rows run from 100 - 33 = 67 up to, but not
    // including, 110 + 66 = 176, so 175 is the last. In the two-range case the first call loads 0
    // to 65 and the second 67 to 175: only row 66 between them stays light.
    const std::vector<Case> cases = {
        {"from the first track", {{0, 0}}, 0, 65},
        {"in the middle", {{100, 110}}, 67, 175},
        {"near the end", {{190, 199}}, 157, 199},
        {"a range past the end", {{150, 5000}}, 117, 199},
        {"two ranges leave the rows between them unloaded", {{0, 0}, {100, 110}}, 0, 175},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A fresh model for each case, because records loaded by an earlier case would hide rows
        // that this one failed to load or should have left alone.
        const auto model = fetchedDeepFolder(shared, preferences, "/M");
        ASSERT_TRUE(model);
        ASSERT_EQ(model->rows.size(), 200u);
        for (const auto& [first, last] : c.calls) model->fetchTracksAround(first, last);
        std::vector<bool> expected(200, false);
        for (const auto& [first, last] : c.calls) {
            // The indexes are unsigned, so `first - 33` would wrap to a huge number for a range
            // that starts within the first 33 rows.
            const std::size_t from = first < 33 ? 0 : first - 33;
            for (std::size_t n = from; n < std::min<std::size_t>(200, last + 66); ++n) expected[n] = true;
        }
        // Ties the computed rows to the bounds written out in the table: both ends are loaded and
        // their outer neighbours are not. The two guards keep the neighbour index from wrapping
        // below 0 or reaching 200.
        EXPECT_TRUE(expected[c.firstLoaded] && expected[c.lastLoaded]);
        if (c.firstLoaded > 0) {
            EXPECT_FALSE(expected[c.firstLoaded - 1]);
        }
        if (c.lastLoaded < 199) {
            EXPECT_FALSE(expected[c.lastLoaded + 1]);
        }
        for (std::size_t n = 0; n < 200; ++n) {
            // Checked in both directions: a row left light inside the margins fails, and so does
            // one loaded outside them.
            EXPECT_EQ(!model->rows[n].isLight(), expected[n]) << n;
            if (expected[n]) {
                EXPECT_EQ(model->rows[n]->title, "T" + std::to_string(n)) << n;
            }
        }
    }
}

// A page of a long list is written with the records of its rows; a track deleted before the
// page is asked for is neither a row nor counted in "totalItems".
TEST(LocalTrackTables, APageLoadsItsRowsAndLeavesOutTracksThatWent)
{
    TrackLibrary library;
    const auto model = fetchedDeepFolder(library.shared, library.preferences, "");
    ASSERT_TRUE(model);
    // Deleted after the fetch, so the model still holds seven light rows, two of them for tracks
    // that are gone.
    execSql(*library.db, "DELETE FROM tracks WHERE title IN ('Grey', 'White')");
    std::string page;
    // The position counts in the list after the removal. Black, Pink, Red, Blue and Green remain,
    // so the three rows from index 1 are Pink, Red and Blue; counted before it, they would have
    // begun with Grey.
    model->writePageJson(1, 3, [&](const std::string& text) { page = text; }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
    rapidjson::Document json;
    json.Parse(page.c_str());
    ASSERT_TRUE(json.IsObject()) << page;
    EXPECT_EQ(json["totalItems"].GetInt64(), 5);
    std::vector<std::string> titles;
    for (const auto& item : json["items"].GetArray()) titles.emplace_back(item["title"].GetString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Pink", "Red", "Blue"}));
}

// A key appears once in the sort: clicking its column takes it out of its old place and puts it
// first with the new direction, while the others keep their order. A column without a key returns
// false and changes nothing.
TEST(LocalTrackTables, AHeaderClickPutsItsKeyFirstAndKeepsTheRest)
{
    struct Case {
        const char* behaviour;
        std::vector<Data::TrackSortDescriptor> before;
        int column;
        bool ascending;
        bool taken;
        std::vector<Data::TrackSortDescriptor> after;
    };
    // Columns and keys are numbered separately: column 5 stands for key 1, column 38 for key 32
    // and column 40 for key 31. In the second case keys 0, 2, 1 become 1, 0, 2 after a click on
    // column 5.
    const std::vector<Case> cases = {
        {"the first key only turns", {{0, true}, {2, true}}, 0, false, true, {{0, false}, {2, true}}},
        {"a later key moves first", {{0, true}, {2, true}, {1, true}}, 5, false, true, {{1, false}, {0, true}, {2, true}}},
        {"a new key goes first", {{0, true}}, 38, true, true, {{32, true}, {0, true}}},
        {"the file location column", {}, 40, true, true, {{31, true}}},
        {"a column without key", {{0, true}}, 8, true, false, {{0, true}}},
        {"the source column", {{0, true}}, 39, true, false, {{0, true}}},
        {"a column past the table", {{0, true}}, 41, true, false, {{0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The database and preferences are null because nothing is fetched; the starting sort is
        // put straight into `sortDescriptors`.
        auto model = std::make_shared<LocalGenreTracksListModel>(nullptr, ListModelMode::RemoteRequest, "Jazz",
                                                                 nullptr, nullptr);
        model->sortDescriptors = c.before;
        EXPECT_EQ(model->setSortColumn(c.column, c.ascending), c.taken);
        ASSERT_EQ(model->sortDescriptors.size(), c.after.size());
        for (std::size_t n = 0; n < c.after.size(); ++n) {
            EXPECT_EQ(model->sortDescriptors[n].key, c.after[n].key) << n;
            EXPECT_EQ(model->sortDescriptors[n].ascending, c.after[n].ascending) << n;
        }
        // A remote list takes the sort at its next page request.
        EXPECT_EQ(model->reloadNeeded, c.taken);
    }
}

TEST(LocalTrackTables, PageCriteriaMapOntoKeysAndColumnsBothWays)
{
    auto model = std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev", "",
                                                              nullptr, nullptr);
    // Five criteria go in and three keys come out: those that lead to no key are dropped, and the
    // rest keep their order and direction.
    model->setSortCriteria({{1, false}, {33, true}, {31, true}, {-1, true}, {20, true}});
    ASSERT_EQ(model->sortDescriptors.size(), 3u);
    EXPECT_EQ(model->sortDescriptors[0].key, 6);
    EXPECT_EQ(model->sortDescriptors[1].key, 32);
    EXPECT_EQ(model->sortDescriptors[2].key, 22);
    EXPECT_FALSE(model->sortAscending());
    // The column and direction reported are those of the first descriptor alone: key 6,
    // descending, which belongs to column 1.
    EXPECT_EQ(model->sortColumn(), std::optional<int>(1));
    EXPECT_TRUE(model->showsIndexLetters());
    // An empty list clears the sort altogether, so there is no column to mark and no index letters
    // to show.
    model->setSortCriteria({});
    EXPECT_TRUE(model->sortDescriptors.empty());
    EXPECT_EQ(model->sortColumn(), std::nullopt);
    EXPECT_FALSE(model->showsIndexLetters());

    // Every key 0 to 32 has one column and one criterion, and they lead back to it.
    for (int key = 0; key <= 32; ++key) {
        // Going there and back to the same number also proves that no two keys share a column, or
        // a criterion.
        EXPECT_EQ(LocalTrackTableListModel::sortKeyOfColumn(LocalTrackTableListModel::columnOfSortKey(key)), key);
        EXPECT_EQ(LocalTrackTableListModel::sortKeyOfCriterion(LocalTrackTableListModel::criterionOfSortKey(key)), key);
    }
    // One past the last key, so it has no column of its own and falls back to column 2.
    EXPECT_EQ(LocalTrackTableListModel::columnOfSortKey(33), 2);
}

TEST(LocalTrackTables, ARemoteTableReadsTheStoredSortInItsFetchAndASortGivenMeanwhileWins)
{
    TrackLibrary library;
    library.preferences->setFolderShowDeepFetchedContents(true);
    // Replaces the empty sort that the fixture stored, so a model that never reads the preferences
    // would end up without descriptors and fail.
    library.preferences->setLibraryTrackListSortDescriptors({{0, false}});
    auto& queue = Dispatch::MainQueue::instance();
    const auto fetch = [&](LocalTrackTableListModel& model) {
        std::optional<bool> done;
        model.fetchTracks([&](bool ok) { done = ok; });
        return queue.runUntil([&] { return done.has_value(); }, std::chrono::minutes(1)) && *done;
    };
    // The rows are light and their titles would all be the loading text, so the order is read from
    // the sort value each row carries.
    const auto titlesOf = [](const LocalTrackTableListModel& model) {
        std::vector<std::string> titles;
        for (const auto& row : model.rows) titles.emplace_back(row.listSortValue());
        return titles;
    };
    const auto sortKeys = [](const LocalTrackTableListModel& model) {
        std::vector<std::pair<int, bool>> keys;
        for (const auto& d : model.sortDescriptors) keys.emplace_back(d.key, d.ascending);
        return keys;
    };
    const std::vector<std::pair<int, bool>> stored{{0, false}};

    {
        SCOPED_TRACE("a folder: made and fetched in one hand-over from the main thread");
        // Taken before the model is made, so a query in its constructor would count too. Only one
        // trip is allowed, which means that the stored sort has to be read inside the fetch
        // itself.
        const auto before = library.db->roundTrips().fromMain;
        auto model = std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev",
                                                                  "/Music", library.shared, library.preferences);
        ASSERT_TRUE(fetch(*model));
        EXPECT_EQ(library.db->roundTrips().fromMain - before, 1u);
        EXPECT_EQ(sortKeys(*model), stored);
        // The rows follow the stored sort: their index texts run down.
        const auto titles = titlesOf(*model);
        ASSERT_EQ(titles.size(), 7u);
        // Ascending when read from the back is the same as descending from the front, with equal
        // neighbours allowed.
        EXPECT_TRUE(std::is_sorted(titles.rbegin(), titles.rend())) << titles.front() << " ... " << titles.back();
    }
    {
        SCOPED_TRACE("a genre: a sort set while the fetch runs stays and reloads the next request");
        auto model = std::make_shared<LocalGenreTracksListModel>(nullptr, ListModelMode::RemoteRequest, "Jazz",
                                                                 library.shared, library.preferences);
        std::optional<bool> done;
        model->fetchTracks([&](bool ok) { done = ok; });
        // The queue has not run since the fetch began, so its completion is still to come. When it
        // does, it must not put the stored sort over this one, and the reload flag has to survive
        // for rows that were asked for under another sort.
        model->setSortCriteria({{LocalTrackTableListModel::criterionOfSortKey(6), true}});
        ASSERT_TRUE(queue.runUntil([&] { return done.has_value(); }, std::chrono::minutes(1)) && *done);
        EXPECT_EQ(sortKeys(*model), (std::vector<std::pair<int, bool>>{{6, true}}));
        EXPECT_TRUE(model->reloadNeeded);
    }
    {
        SCOPED_TRACE("asked before any fetch: read then, and the fetch keeps it");
        auto model = std::make_shared<LocalGenreTracksListModel>(nullptr, ListModelMode::RemoteRequest, "Jazz",
                                                                 library.shared, library.preferences);
        EXPECT_EQ(model->sortColumn(), std::optional<int>(0));
        EXPECT_FALSE(model->sortAscending());
        // Changed after the model has read its sort: the fetch keeps key 0 descending, as the
        // getters already reported it, and does not switch to the newer value.
        library.preferences->setLibraryTrackListSortDescriptors({{6, true}});
        ASSERT_TRUE(fetch(*model));
        EXPECT_EQ(sortKeys(*model), stored);
    }
    {
        SCOPED_TRACE("a header click before any fetch turns the stored sort");
        library.preferences->setLibraryTrackListSortDescriptors({{0, false}, {6, true}});
        auto model = std::make_shared<LocalFolderTracksListModel>(nullptr, ListModelMode::RemoteRequest, "dev",
                                                                  "/Music", library.shared, library.preferences);
        ASSERT_TRUE(model->setSortColumn(1, true));
        // Key 0 can only be here if the stored sort was read before the click was applied;
        // otherwise the result would be key 6 alone.
        EXPECT_EQ(sortKeys(*model), (std::vector<std::pair<int, bool>>{{6, true}, {0, false}}));
    }
}

TEST(LocalTrackTables, OneFirstVisibleRowIsKeptForAllGenresByExactName)
{
    TrackLibrary library;
    // Makes a new model at each call, so a value read back has gone through the preferences and
    // not through a model's memory.
    const auto genre = [&](const std::string& name) {
        return std::make_shared<LocalGenreTracksListModel>(nullptr, ListModelMode::App, name, library.shared,
                                                           library.preferences);
    };
    EXPECT_EQ(genre("Jazz")->savedFirstVisibleTrack(), 0u);
    ASSERT_TRUE(genre("Jazz")->saveFirstVisibleItem(40));
    EXPECT_EQ(library.preferences->getValue("GenreTracksFirstVisibleTrack"), "{\"genre\":\"Jazz\",\"trackIndex\":40}");
    EXPECT_EQ(genre("Jazz")->savedFirstVisibleTrack(), 40u);
    EXPECT_EQ(genre("jazz")->savedFirstVisibleTrack(), 0u);
    // There is one stored entry for all genres, so saving "Bop" replaces the one for "Jazz", which
    // then starts at its first row again.
    ASSERT_TRUE(genre("Bop")->saveFirstVisibleItem(0));
    EXPECT_EQ(genre("Jazz")->savedFirstVisibleTrack(), 0u);
    // Text that is empty, not an object, or has a negative, fractional, missing or wrongly typed
    // member reads as row 0 and not as an error.
    for (const char* stored : {"", "[]", "{\"genre\":\"Jazz\",\"trackIndex\":-3}", "{\"genre\":1,\"trackIndex\":3}",
                               "{\"genre\":\"Jazz\"}", "{\"genre\":\"Jazz\",\"trackIndex\":2.5}"}) {
        library.preferences->setValue("GenreTracksFirstVisibleTrack", stored);
        EXPECT_EQ(genre("Jazz")->savedFirstVisibleTrack(), 0u) << stored;
    }
    // The folder list always opens at its first row.
    LocalFolderTracksListModel folder(nullptr, ListModelMode::App, "dev", "/Music", library.shared, library.preferences);
    // False tells the caller that nothing was saved.
    EXPECT_FALSE(folder.saveFirstVisibleItem(12));
    EXPECT_EQ(folder.savedFirstVisibleTrack(), 0u);
}

TEST(LocalTrackTables, TheFactoryMakesThemAndOnlyListsThatStayListenToTheLibrary)
{
    struct Case {
        ListModelMode mode;
        bool listens;
    };
    for (const auto& c : {Case{ListModelMode::RemoteRequest, false}, Case{ListModelMode::RemoteClient, true}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A library for each mode, since the track added in the first round would make the second
        // begin with five rows.
        TrackLibrary library;
        auto model = std::make_shared<LocalGenreTracksListModel>(nullptr, c.mode, "Jazz", library.shared,
                                                                 library.preferences);
        model->prepare();
        model->reload(false);
        // The four are Blue, Green, White and Elsewhere; waiting for them makes sure the first
        // load is over before the new track is written.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return model->rows.size() == 4; },
                                                             std::chrono::minutes(1)));
        const auto added = insertTrack(*library.db, "New");
        execSql(*library.db, "UPDATE tracks SET genre = 'Jazz' WHERE track_id = " + std::to_string(added));
        // The change set of the writes reaches the listeners on the main queue; a list that
        // listens reloads and shows the new track.
        if (c.listens) {
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return model->rows.size() == 5; },
                                                                 std::chrono::minutes(1)));
        } else {
            // Something that must not happen cannot be waited for, so the pending work is run once
            // and the row count is checked after it.
            Dispatch::MainQueue::instance().runPending();
            EXPECT_EQ(model->rows.size(), 4u);
        }
        model->close(false);
    }

    Data::StackSection genre;
    genre.kind = 53;
    genre.stringId = "Jazz";
    // The factory is given the kind alone; the cast checks which concrete model it chose, 53 for a
    // genre and 50 for a folder.
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalGenreTracksListModel>(makeListModel(genre.kind)));
    Data::StackSection folder;
    folder.kind = 50;
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalFolderTracksListModel>(makeListModel(folder.kind)));
}

TEST(LocalTrackTables, TheColumnLayoutIsStoredAsTheTableLeftItAndComesBack)
{
    TrackLibrary library;
    // Each call makes a new model, so the second one can know the layout only from the
    // preferences. The view factory has to be in place before open().
    auto open = [&] {
        auto model = std::make_shared<LocalGenreTracksListModel>(nullptr, ListModelMode::App, "Jazz", library.shared,
                                                                 library.preferences);
        model->viewFactory = std::make_shared<Testing::StillTableFactory>();
        model->open(190.0);
        return model;
    };
    auto model = open();
    // Nothing stored: the defaults, shown, then every other offered column, hidden.
    ASSERT_EQ(model->columns.size(), TracksListModel::libraryTrackColumns().size());
    EXPECT_EQ(model->columns[0].identifier, "Title");
    // Index 7 is the last column shown by default and index 8 the first hidden one, which pins the
    // border between the two groups.
    EXPECT_TRUE(model->columns[7].visible);
    EXPECT_EQ(model->columns[7].identifier, "Source");
    EXPECT_FALSE(model->columns[8].visible);
    // Album goes first, narrower; Title is hidden.
    model->columns[1].position = -1;
    // With the position of -1 given above, Album sorts before Title; the columns are not reordered
    // by hand, the saved layout has to follow their positions.
    model->columns[1].width = 123.0;
    model->columns[0].visible = false;
    model->close(true);
    const std::string stored = library.preferences->getValue("GenreTracksListColumns");
    // rfind with position 0 can match only at the very start, so this tests a prefix. A hidden
    // column keeps its width in the text, here 266.0 for Title, so it can come back at the same
    // size.
    ASSERT_EQ(stored.rfind(R"([{"id":"Album","visible":true,"width":123.0},{"id":"Title","visible":false,"width":266.0},)", 0),
              0u)
        << stored;

    auto again = open();
    EXPECT_EQ(again->columns[0].identifier, "Album");
    EXPECT_EQ(again->columns[0].width, 123.0);
    EXPECT_FALSE(again->columns[1].visible);
    again->close(false);
    // A list closed without saving stores nothing new; the text on disk is the one written.
    EXPECT_EQ(library.preferences->getValue("GenreTracksListColumns"), stored);
    // Both models are let go before the database is closed under them; the shell then reads the
    // file itself, past anything the preferences object may hold in memory.
    again.reset();
    model.reset();
    library.db->close();
    EXPECT_EQ(sqliteShell(library.path, "SELECT value FROM preferences WHERE name = 'GenreTracksListColumns'"),
              stored + "\n");
}

}  // namespace TestFile_presenters_lists_LocalTrackTablesTest
