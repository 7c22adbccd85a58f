// SPDX-License-Identifier: GPL-3.0-or-later
// The track table of a local playlist on a small library file: a plain playlist in its own
// order (with its positions) or sorted, a smart playlist, a folder and the whole library,
// each compared with what the sqlite3 shell selects; the recently-added order; and the
// library changes that reload the list, among them a playlist moved into and out of a shown
// folder.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/sync/WatchedFolder.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/KeptListings.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalTrackTableListModel.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/lists/TracksLocalListModel.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/LocalPlaylistRows.h"
#include "tests/presenters/lists/SearchServerController.h"
#include "tests/support/RemoteSlices.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace TestFile_presenters_lists_LocalPlaylistTracksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// A page of a view (prepared before its first), the view closed after it when `closes`.
std::string viewPage(LocalTrackTableListModel& list, std::size_t offset, std::size_t limit, bool closes = true)
{
    if (list.rows.empty()) list.prepare();
    std::string page;
    list.writePageJson(offset, limit, [&](const std::string& text) { page = text; }, false);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
    if (closes) list.close(false);
    return page;
}

struct PlaylistLibrary : LibraryFile {
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);

    // In memory: the tables below write by the thousand, and each commit syncs the file.
    PlaylistLibrary() : LibraryFile(memoryTempFolder())
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        struct Row {
            const char* title;
            const char* genre;
            int seconds;
            int daysAgo;
        };
        // Whole days before today as Julian days: two tracks added at the very same moment.
        const double today = std::floor(static_cast<double>(std::time(nullptr)) / 86400.0) + 2440587.5;
        for (const Row& row : {Row{"Delta", "Jazz", 10, 1}, Row{"Alpha", "Rock", 20, 3}, Row{"Charlie", "Jazz", 30, 2},
                               Row{"Bravo", "Pop", 40, 2}}) {
            const auto id = insertTrack(*db, row.title);
            ids.push_back(id);
            execSql(*db, std::string("UPDATE tracks SET genre = '") + row.genre + "', total_time_seconds = " +
                             std::to_string(row.seconds) + ", added_date = " + std::to_string(today - row.daysAgo) +
                             ", location_rel_path = 'm/" + row.title + ".flac' WHERE track_id = " + std::to_string(id));
        }
        preferences->setValue("LibraryTrackListSortDescriptors", "[]");
        plain = savePlaylist("Mixed", Data::PlaylistType::normal);
        plainPlaylist().appendTracks({ids[2], ids[0], ids[3], ids[0]});
        folder = savePlaylist("Shelf", Data::PlaylistType::folder);
        inner = savePlaylist("Inner", Data::PlaylistType::normal, folder);
        Data::Playlist(db.get(), inner).appendTracks({ids[1]});
        smart = savePlaylist("Jazz", Data::PlaylistType::smart, folder,
                             Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Jazz")));
        loose = savePlaylist("Loose", Data::PlaylistType::normal);
        Data::Playlist(db.get(), loose).appendTracks({ids[3]});
        library = *Data::Playlist::localLibrary(*db, 1).playlistId;
    }

    std::int64_t savePlaylist(const std::string& title, Data::PlaylistType type,
                              std::optional<std::int64_t> parent = std::nullopt,
                              std::optional<std::string> predicate = std::nullopt)
    {
        return saveLocalPlaylist(*db, title, type, parent, std::move(predicate));
    }
    Data::Playlist plainPlaylist() { return Data::Playlist(db.get(), plain); }

    std::shared_ptr<TracksLocalListModel> model(std::int64_t playlistId, ListModelMode mode = ListModelMode::RemoteRequest)
    {
        return std::make_shared<TracksLocalListModel>(nullptr, mode, playlistId, shared, preferences);
    }
    // Runs a reload to its end.
    static void load(TracksLocalListModel& list)
    {
        list.reload(false);
        EXPECT_TRUE(list.loading.load());
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list.loading; }, std::chrono::minutes(1)));
    }
    static std::string rowIds(const TracksListModel& list)
    {
        std::string text;
        // The light read of the id: reading it through the record would make each light row's placeholder.
        for (const auto& row : list.rows) text += std::to_string(row.trackId().value_or(-1)) + "\n";
        return text;
    }
    // The rows' ids, checked with `sql` by the shell once the library is closed.
    void expectRows(const TracksLocalListModel& list, const std::string& sql)
    {
        checks.emplace_back(sql, rowIds(list));
    }
    void compareWithShell()
    {
        db->close();
        for (const auto& [sql, listed] : checks) EXPECT_EQ(sqliteShell(path, sql), listed) << sql;
    }

    std::vector<std::int64_t> ids;
    std::int64_t plain = 0, folder = 0, inner = 0, smart = 0, loose = 0, library = 0;
    std::vector<std::pair<std::string, std::string>> checks;
};

// The statement that retitles the track `id` as the library's own edit does: its sort text
// and its sort key with it.
std::string retitled(const std::string& title, const std::string& id)
{
    return "UPDATE tracks SET title = '" + title + "', sort_title = '" + title + "', sort_binary_title = "
           "collated_string('" + title + "') WHERE track_id = " + id;
}

Data::DbChangeSet changeOf(const char* list, const char* table, std::int64_t rowid)
{
    Data::DbChangeSet set;
    const Data::DbChange change{table, rowid};
    if (std::string(list) == "inserted") set.inserted.push_back(change);
    else if (std::string(list) == "updated") set.updated.push_back(change);
    else set.deleted.push_back(change);
    return set;
}

}  // namespace

TEST(LocalPlaylistTracks, EachKindOfPlaylistListsWhatTheShellSelects)
{
    PlaylistLibrary library;
    const std::string byTitle = " ORDER BY title";
    struct Case {
        const char* what;
        std::int64_t playlist;
        bool sortByTitle;
        bool sortManual;
        std::string sql;
        bool positions;
    };
    const std::string plain = std::to_string(library.plain);
    const std::vector<Case> cases = {
        {"a plain playlist in its own order, a track twice", library.plain, true, false,
         "SELECT track_id FROM playlists_tracks WHERE playlist_id = " + plain + " ORDER BY position", true},
        {"a plain playlist without sort", library.plain, false, true,
         "SELECT track_id FROM playlists_tracks WHERE playlist_id = " + plain + " ORDER BY position", true},
        {"a plain playlist shown sorted", library.plain, true, true,
         "SELECT t.track_id FROM tracks t JOIN playlists_tracks p ON p.track_id = t.track_id "
         "WHERE p.playlist_id = " + plain + " ORDER BY t.title",
         false},
        {"a smart playlist", library.smart, true, false, "SELECT track_id FROM tracks WHERE genre = 'Jazz'" + byTitle,
         false},
        {"a folder: the rule and the plain playlist below it", library.folder, true, false,
         "SELECT track_id FROM tracks WHERE genre = 'Jazz' OR track_id IN (SELECT track_id FROM playlists_tracks "
         "WHERE playlist_id = " + std::to_string(library.inner) + ")" + byTitle,
         false},
        {"the whole library", library.library, true, false, "SELECT track_id FROM tracks" + byTitle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        library.preferences->setLibraryTrackListSortDescriptors(
            c.sortByTitle ? std::vector<Data::TrackSortDescriptor>{{0, true}} : std::vector<Data::TrackSortDescriptor>{});
        library.preferences->setValue("LibraryTrackListSortManualPlaylists", c.sortManual ? "1" : "0");
        auto list = library.model(c.playlist);
        std::vector<std::string> lines;
        list->onBreadcrumbChanged = [&](std::vector<std::string> given) { lines = std::move(given); };
        PlaylistLibrary::load(*list);
        EXPECT_EQ(list->shownSorted, !c.positions);
        EXPECT_EQ(list->playlistPositions.has_value(), c.positions);
        if (c.positions) {
            EXPECT_EQ(list->playlistPositions->size(), list->rows.size());
            EXPECT_FALSE(list->sortColumn().has_value());
        }
        library.expectRows(*list, c.sql);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), Util::infoLineTracks(static_cast<std::int64_t>(list->rows.size())));
        // A remote page carries the full records of the light rows, read before it is answered.
        std::string page;
        list->writePageJson(0, 10, [&](const std::string& text) { page = text; }, false);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
        rapidjson::Document document;
        document.Parse(page.c_str());
        ASSERT_TRUE(document.IsObject()) << page;
        ASSERT_EQ(document["items"].Size(), list->rows.size());
        for (const auto& item : document["items"].GetArray()) EXPECT_TRUE(item.HasMember("title"));
    }
    library.compareWithShell();
}

TEST(LocalPlaylistTracks, TheRecentlyAddedListSortsByAddedDateThenLocationInOneDirection)
{
    PlaylistLibrary library;
    library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
    const auto recent = Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::recentlyAdded, *library.db);
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        library.preferences->setValue("LocalRecentlyAddedPlaylistSortAscending", ascending ? "1" : "0");
        auto list = library.model(*recent.playlistId);
        ASSERT_EQ(list->sortDescriptors.size(), 1u);
        EXPECT_EQ(list->sortDescriptors.front().key, 17);
        PlaylistLibrary::load(*list);
        const std::string direction = ascending ? " ASC" : " DESC";
        // Bravo and Charlie came at the same moment: the location decides between them.
        library.expectRows(*list, "SELECT track_id FROM tracks ORDER BY added_date" + direction +
                                      ", location_rel_path" + direction);
        // Only the added-date column sorts, and only its direction changes.
        EXPECT_FALSE(list->setSortColumn(0, true));
        EXPECT_TRUE(list->setSortColumn(22, !ascending));
        EXPECT_EQ(list->sortDescriptors.size(), 1u);
        EXPECT_EQ(list->sortDescriptors.front().ascending, !ascending);
    }
    library.compareWithShell();
}

TEST(LocalPlaylistTracks, HeaderClicksSortOnlyAListShownSorted)
{
    PlaylistLibrary library;
    library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
    library.preferences->setValue("LibraryTrackListSortManualPlaylists", "0");
    auto manual = library.model(library.plain);
    PlaylistLibrary::load(*manual);
    EXPECT_FALSE(manual->setSortColumn(5, true));
    EXPECT_FALSE(manual->sortColumn().has_value());
    // Turning manual playlists sorted shows the indicator and takes clicks.
    manual->setSortOption(true);
    PlaylistLibrary::load(*manual);
    EXPECT_EQ(manual->sortColumn(), std::optional<int>(0));
    EXPECT_TRUE(manual->setSortColumn(5, false));
    EXPECT_EQ(manual->sortDescriptors.front().key, 1);
    EXPECT_FALSE(manual->setSortColumn(39, true));
    EXPECT_FALSE(manual->setSortColumn(7, true));
}

TEST(LocalPlaylistTracks, TheLibrarysHeaderFiguresComeFromItsRowsThroughInsertsDeletesAndEdits)
{
    PlaylistLibrary library;
    // The track list's default order, whose last key is the file location.
    library.preferences->setLibraryTrackListSortDescriptors({{2, true}, {13, true}, {12, true}, {31, true}});
    struct Traced {
        std::vector<std::string> statements;
    } traced;
    const auto onStatement = [](unsigned, void* context, void* statement, void*) -> int {
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            static_cast<Traced*>(context)->statements.emplace_back(sql);
            sqlite3_free(sql);
        }
        return 0;
    };
    const auto fullCounts = [&] { return Data::Playlist(library.db.get(), library.library).tracksCountAndDuration(true); };
    // The same figures read from every row of the table, past any index.
    const auto rowCounts = [&] {
        return std::pair<std::int32_t, double>(
            static_cast<std::int32_t>(queryInt(*library.db, "SELECT count(*) FROM tracks NOT INDEXED WHERE source = 0")),
            std::stod(queryText(*library.db, "SELECT total(total_time_seconds) FROM tracks NOT INDEXED WHERE source = 0")));
    };
    // Every statement `read` runs on the tracks, with the query planner's answer for it.
    const auto plansOf = [&](const std::function<void()>& read) {
        traced.statements.clear();
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), SQLITE_TRACE_STMT, onStatement, &traced); });
        read();
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });
        std::vector<std::pair<std::string, std::string>> plans;
        for (const std::string& statement : traced.statements) {
            if (statement.find("FROM tracks") == std::string::npos) continue;
            plans.emplace_back(statement, library.db->runSync([&] {
                std::string plan;
                sqlite3_stmt* explained = nullptr;
                const std::string text = "EXPLAIN QUERY PLAN " + statement;
                if (sqlite3_prepare_v2(library.db->connection().handle(), text.c_str(), -1, &explained, nullptr) != SQLITE_OK)
                    return std::string("not prepared");
                while (sqlite3_step(explained) == SQLITE_ROW)
                    plan += reinterpret_cast<const char*>(sqlite3_column_text(explained, 3)) + std::string("; ");
                sqlite3_finalize(explained);
                return plan;
            }));
        }
        return plans;
    };
    const auto album = insertAlbum(*library.db, "Record");
    const struct Step {
        const char* what;
        std::string sql;
    } steps[] = {
        {"as made", ""},
        {"two tracks added", ""},
        {"a track deleted", "DELETE FROM tracks WHERE title = 'Alpha'"},
        {"durations edited", "UPDATE tracks SET total_time_seconds = total_time_seconds * 3 + 0.25 WHERE genre = 'Jazz'"},
        {"a track no longer the library's", "UPDATE tracks SET source = 1 WHERE title = 'Bravo'"},
        {"a track's album let go", "UPDATE tracks SET album_id = NULL WHERE title = 'Echo'"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (std::string(step.what) == "two tracks added") {
            execSql(*library.db, "UPDATE tracks SET total_time_seconds = 7.5, album_id = " + std::to_string(album) +
                                     " WHERE track_id = " + std::to_string(insertTrack(*library.db, "Echo")));
            insertTrack(*library.db, "Foxtrot", album);
        } else if (!step.sql.empty()) {
            execSql(*library.db, step.sql);
        }
        // The page's own header: the whole library's count, seconds and albums, each read from
        // the index that holds them after every change, and each what every row of the table
        // gives; while nothing changes, a visit again reads none of them again.
        const auto readHeader = [&] {
            const Data::Playlist page(library.db.get(), library.library);
            page.tracksCountAndDuration(true);
            page.albumsCount();
        };
        const auto headerPlans = plansOf(readHeader);
        EXPECT_EQ(headerPlans.size(), 2u);
        for (const auto& [statement, plan] : headerPlans)
            EXPECT_NE(plan.find("COVERING INDEX tracks_library_totals"), std::string::npos) << statement << ": " << plan;
        EXPECT_EQ(fullCounts(), rowCounts());
        EXPECT_EQ(Data::Playlist(library.db.get(), library.library).albumsCount(),
                  queryInt(*library.db, "SELECT count(DISTINCT album_id) FROM tracks NOT INDEXED WHERE source = 0"));
        EXPECT_EQ(plansOf(readHeader).size(), 0u);
        auto list = library.model(library.library);
        std::vector<std::string> lines;
        list->onBreadcrumbChanged = [&](std::vector<std::string> given) { lines = std::move(given); };
        traced.statements.clear();
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), SQLITE_TRACE_STMT, onStatement, &traced); });
        PlaylistLibrary::load(*list);
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });

        const auto [count, seconds] = fullCounts();
        std::vector<std::string> expected{Util::infoLineTracks(count)};
        if (seconds != 0.0) expected.push_back(Util::formatDuration(static_cast<std::int64_t>(seconds)));
        EXPECT_EQ(lines, expected);
        EXPECT_DOUBLE_EQ(list->totalDuration, seconds);
        EXPECT_EQ(list->rows.size(), static_cast<std::size_t>(count));
        // The rows were read once: no second pass over the library counts them again.
        for (const auto& statement : traced.statements)
            EXPECT_EQ(statement.find("count(tracks.track_id)"), std::string::npos) << statement;
    }
}

TEST(LocalPlaylistTracks, AMissingPlaylistGivesNoModel)
{
    PlaylistLibrary library;
    EXPECT_THROW(library.model(9999), std::runtime_error);
    EXPECT_EQ(library.model(library.plain)->contentKind(), 38);
    EXPECT_EQ(library.model(library.library)->tableKind(), 10);
    EXPECT_EQ(library.model(library.plain)->tableKind(), 0);
    EXPECT_FLOAT_EQ(library.model(library.plain)->playlistImageAspectRatio, 1.5f);
}

TEST(LocalPlaylistTracks, TheCoveredPlaylistsAreThePlaylistAndTheNonFoldersBelowIt)
{
    PlaylistLibrary library;
    // Read on the database thread once the list follows the library.
    const auto folder = library.model(library.folder, ListModelMode::RemoteClient);
    folder->prepare();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !folder->tracesAChange(); }, std::chrono::minutes(1)));
    EXPECT_EQ(folder->coveredPlaylistIds, (std::set<std::int64_t>{library.inner, library.smart, library.folder}))
        << "the folder itself is no source of rows, but counts as covered only through its id";
    EXPECT_EQ(library.model(library.plain)->coveredPlaylistIds, (std::set<std::int64_t>{library.plain}));
    folder->close(false);
}

TEST(LocalPlaylistTracks, LibraryChangesReloadOnlyWhatTheListShows)
{
    PlaylistLibrary library;
    // A track that the smart rule takes, and one it does not.
    const auto jazz = insertTrack(*library.db, "Echo");
    execSql(*library.db, "UPDATE tracks SET genre = 'Jazz' WHERE track_id = " + std::to_string(jazz));
    const auto rock = insertTrack(*library.db, "Foxtrot");
    execSql(*library.db, "UPDATE tracks SET genre = 'Rock' WHERE track_id = " + std::to_string(rock));
    // The DSD view's rule is no smart playlist's, yet a new DSD track belongs in its list.
    const auto dsd = *Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::dsd, *library.db).playlistId;
    const auto dsdTrack = insertTrack(*library.db, "Golf");
    execSql(*library.db, "UPDATE tracks SET sample_rate = 2822400 WHERE track_id = " + std::to_string(dsdTrack));
    const auto entryRow = [&](std::int64_t playlist) {
        return queryInt(*library.db, "SELECT rowid FROM playlists_tracks WHERE playlist_id = " + std::to_string(playlist) +
                                         " LIMIT 1");
    };
    struct Case {
        const char* what;
        std::int64_t shown;
        Data::DbChangeSet changes;
        bool reloads;
    };
    const std::vector<Case> cases = {
        {"a new track the rule takes", library.smart, changeOf("inserted", "TRACKS", jazz), true},
        {"a new track the rule does not take", library.smart, changeOf("inserted", "TRACKS", rock), false},
        {"a new track inside a folder's rule", library.folder, changeOf("inserted", "TRACKS", jazz), true},
        {"a new track of a plain playlist's library", library.plain, changeOf("inserted", "TRACKS", jazz), false},
        {"any new track of the library list", library.library, changeOf("inserted", "TRACKS", rock), true},
        {"a new track the DSD view's rule takes", dsd, changeOf("inserted", "TRACKS", dsdTrack), true},
        {"a new track the DSD view's rule does not take", dsd, changeOf("inserted", "TRACKS", rock), false},
        {"a listed track changed", library.plain, changeOf("updated", "TRACKS", library.ids[2]), true},
        {"a track not listed changed", library.plain, changeOf("updated", "TRACKS", library.ids[1]), false},
        {"a listed track deleted", library.plain, changeOf("deleted", "TRACKS", library.ids[0]), true},
        {"a row of this playlist", library.plain, changeOf("inserted", "PLAYLISTS_TRACKS", entryRow(library.plain)), true},
        {"a row of another playlist", library.plain, changeOf("updated", "PLAYLISTS_TRACKS", entryRow(library.loose)),
         false},
        {"a row of a playlist in the folder", library.folder,
         changeOf("inserted", "PLAYLISTS_TRACKS", entryRow(library.inner)), true},
        {"any deleted row", library.plain, changeOf("deleted", "PLAYLISTS_TRACKS", 123456), true},
        {"the full-text table's rows", library.library, changeOf("inserted", "TRACKS_FTS", rock), false},
        {"another playlist renamed", library.plain, changeOf("updated", "PLAYLISTS", library.loose), false},
        {"this playlist changed", library.plain, changeOf("updated", "PLAYLISTS", library.plain), true},
        {"a covered playlist deleted", library.folder, changeOf("deleted", "PLAYLISTS", library.inner), true},
        // Made before the list read it, published after: the rows already hold what it lists.
        {"the library list's own playlist made", library.library, changeOf("inserted", "PLAYLISTS", library.library),
         false},
        {"this playlist made", library.plain, changeOf("inserted", "PLAYLISTS", library.plain), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = library.model(c.shown, ListModelMode::RemoteClient);
        PlaylistLibrary::load(*list);
        const std::uint64_t reloadsBefore = list->fetchGeneration();
        list->libraryChanged(c.changes);
        // What only the file tells is read on the database thread first. The reads started are
        // counted, not looked for under way: a small list's reload may be over by the time the
        // main queue's turn ends.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->tracesAChange() && !list->loading; },
                                                            std::chrono::minutes(1)));
        EXPECT_EQ(list->fetchGeneration() != reloadsBefore, c.reloads);
    }
}

// Tags changed in place (the row updated, not a new one): a track retagged into a shown smart
// playlist's genre joins it, one retagged out of it leaves it, and one that stays outside the
// rule reloads nothing; each time the rows are what the shell selects.
TEST(LocalPlaylistTracks, ATrackRetaggedIntoOrOutOfASmartPlaylistsRuleJoinsOrLeavesIt)
{
    PlaylistLibrary library;
    library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
    auto list = library.model(library.smart, ListModelMode::RemoteClient);
    PlaylistLibrary::load(*list);
    struct Case {
        const char* what;
        std::size_t track;
        const char* genre;
        bool reloads;
    };
    const Case cases[] = {
        {"retagged into the rule", 1, "Jazz", true},
        {"retagged, still outside the rule", 3, "Blues", false},
        {"retagged out of the rule", 0, "Rock", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = library.ids[c.track];
        execSql(*library.db, std::string("UPDATE tracks SET genre = '") + c.genre + "' WHERE track_id = " + std::to_string(id));
        const std::uint64_t reloadsBefore = list->fetchGeneration();
        list->libraryChanged(changeOf("updated", "TRACKS", id));
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->tracesAChange() && !list->loading; },
                                                            std::chrono::minutes(1)));
        EXPECT_EQ(list->fetchGeneration() != reloadsBefore, c.reloads);
    }
    library.expectRows(*list, "SELECT track_id FROM tracks WHERE genre = 'Jazz' ORDER BY title");
    EXPECT_EQ(list->rows.size(), 2u) << "Alpha joined Charlie; Delta left";
    library.compareWithShell();
}

TEST(LocalPlaylistTracks, APlaylistMovedIntoAndOutOfAShownFolderChangesItsRows)
{
    PlaylistLibrary library;
    auto list = library.model(library.folder, ListModelMode::RemoteClient);
    PlaylistLibrary::load(*list);
    // The folder's playlists are read on the database thread before each change is traced.
    const auto traced = [&] {
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->tracesAChange(); },
                                                            std::chrono::minutes(1)));
    };
    const auto holds = [&](std::int64_t trackId) {
        for (const auto& row : list->rows)
            if (row->track_id == trackId) return true;
        return false;
    };
    ASSERT_FALSE(holds(library.ids[3]));

    // A new playlist inside the folder counts at once but adds no rows yet.
    const auto added = library.savePlaylist("Fresh", Data::PlaylistType::normal, library.folder);
    list->libraryChanged(changeOf("inserted", "PLAYLISTS", added));
    traced();
    EXPECT_TRUE(list->coveredPlaylistIds.count(added));
    EXPECT_FALSE(list->loading.load());

    // "Loose" holds Bravo: moved in, the folder lists it; moved out, no more.
    execSql(*library.db, "UPDATE playlists SET parent_id = " + std::to_string(library.folder) +
                             " WHERE playlist_id = " + std::to_string(library.loose));
    list->libraryChanged(changeOf("updated", "PLAYLISTS", library.loose));
    traced();
    EXPECT_TRUE(list->loading.load());
    Dispatch::MainQueue::instance().runUntil([&] { return !list->loading; }, std::chrono::minutes(1));
    EXPECT_TRUE(list->coveredPlaylistIds.count(library.loose));
    EXPECT_TRUE(holds(library.ids[3]));

    execSql(*library.db, "UPDATE playlists SET parent_id = NULL WHERE playlist_id = " + std::to_string(library.loose));
    list->libraryChanged(changeOf("updated", "PLAYLISTS", library.loose));
    traced();
    EXPECT_TRUE(list->loading.load());
    Dispatch::MainQueue::instance().runUntil([&] { return !list->loading; }, std::chrono::minutes(1));
    EXPECT_FALSE(list->coveredPlaylistIds.count(library.loose));
    EXPECT_FALSE(holds(library.ids[3]));

    // A folder holding a playlist moved in: only the folder's row changed, yet rows come.
    const auto box = library.savePlaylist("Box", Data::PlaylistType::folder);
    execSql(*library.db, "UPDATE playlists SET parent_id = " + std::to_string(box) +
                             " WHERE playlist_id = " + std::to_string(library.loose));
    list->libraryChanged(changeOf("updated", "PLAYLISTS", library.loose));
    traced();
    Dispatch::MainQueue::instance().runUntil([&] { return !list->loading; }, std::chrono::minutes(1));
    execSql(*library.db, "UPDATE playlists SET parent_id = " + std::to_string(library.folder) +
                             " WHERE playlist_id = " + std::to_string(box));
    list->libraryChanged(changeOf("updated", "PLAYLISTS", box));
    traced();
    EXPECT_TRUE(list->loading.load());
    Dispatch::MainQueue::instance().runUntil([&] { return !list->loading; }, std::chrono::minutes(1));
    EXPECT_TRUE(holds(library.ids[3]));
}

// A playlist folder's list hears that a playlist below it, or its own record, was written: it
// reads its rows again when what it lists may have changed (a rule edited, a playlist moved out
// or deleted, its own record), not for a record's other columns (a list's place kept, a
// title); either way its rows are what the shell selects after the write.
TEST(LocalPlaylistTracks, AFolderReadsItselfAgainOnlyForAWriteBelowItThatChangesWhatItLists)
{
    struct Case {
        const char* what;
        // The statement written, with "{smart}", "{inner}" and "{folder}" for the playlists' ids.
        std::string sql;
        const char* list;
        const char* table;
        const char* written;
        bool reloads;
        // The folder's tracks once it is written, with "{inner}" for the plain playlist's id.
        std::string rows;
    };
    const std::string jazzOrInner = "SELECT track_id FROM tracks WHERE genre = 'Jazz' OR track_id IN (SELECT "
                                    "track_id FROM playlists_tracks WHERE playlist_id = {inner}) ORDER BY title";
    const std::vector<Case> cases = {
        {"the place kept in the smart playlist below it",
         "UPDATE playlists SET viewtype = 1, view_scroll_position = 3 WHERE playlist_id = {smart}", "updated",
         "PLAYLISTS", "smart", false, jazzOrInner},
        {"the smart playlist below it retitled", "UPDATE playlists SET title = 'Cool' WHERE playlist_id = {smart}",
         "updated", "PLAYLISTS", "smart", false, jazzOrInner},
        {"the plain playlist below it retitled", "UPDATE playlists SET title = 'Within' WHERE playlist_id = {inner}",
         "updated", "PLAYLISTS", "inner", false, jazzOrInner},
        {"the smart playlist's rule edited",
         "UPDATE playlists SET predicate = replace(predicate, 'Jazz', 'Pop') WHERE playlist_id = {smart}", "updated",
         "PLAYLISTS", "smart", true,
         "SELECT track_id FROM tracks WHERE genre = 'Pop' OR track_id IN (SELECT track_id FROM playlists_tracks "
         "WHERE playlist_id = {inner}) ORDER BY title"},
        {"the smart playlist moved out of it", "UPDATE playlists SET parent_id = NULL WHERE playlist_id = {smart}",
         "updated", "PLAYLISTS", "smart", true,
         "SELECT track_id FROM tracks WHERE track_id IN (SELECT track_id FROM playlists_tracks WHERE playlist_id = "
         "{inner}) ORDER BY title"},
        {"the plain playlist below it deleted", "DELETE FROM playlists WHERE playlist_id = {inner}", "deleted",
         "PLAYLISTS", "inner", true, "SELECT track_id FROM tracks WHERE genre = 'Jazz' ORDER BY title"},
        {"the place kept in the folder itself",
         "UPDATE playlists SET viewtype = 1, view_scroll_position = 2 WHERE playlist_id = {folder}", "updated",
         "PLAYLISTS", "folder", true, jazzOrInner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaylistLibrary library;
        library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
        const auto named = [&](std::string text) {
            for (const auto& [name, id] : {std::pair<std::string, std::int64_t>{"{smart}", library.smart},
                                           {"{inner}", library.inner}, {"{folder}", library.folder}})
                for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name))
                    text.replace(at, name.size(), std::to_string(id));
            return text;
        };
        auto list = library.model(library.folder, ListModelMode::RemoteClient);
        PlaylistLibrary::load(*list);
        // Its playlists are read behind its rows.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->tracesAChange(); },
                                                            std::chrono::minutes(1)));
        const std::uint64_t readsBefore = list->fetchGeneration();
        execSql(*library.db, named(c.sql));
        const std::string written = c.written;
        const std::int64_t rowid = written == "smart" ? library.smart : written == "inner" ? library.inner : library.folder;
        list->libraryChanged(changeOf(c.list, c.table, rowid));
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->tracesAChange() && !list->loading; },
                                                            std::chrono::minutes(1)));
        EXPECT_EQ(list->fetchGeneration() != readsBefore, c.reloads);
        library.expectRows(*list, named(c.rows));
        library.compareWithShell();
    }
}

TEST(LocalPlaylistTracks, AOneOffRemoteListNeverListens)
{
    PlaylistLibrary library;
    auto list = library.model(library.plain, ListModelMode::RemoteRequest);
    list->prepare();
    PlaylistLibrary::load(*list);
    Data::Playlist(library.db.get(), library.plain).appendTracks({library.ids[1]});
    // The write's changes reach the listeners on the main queue: let one turn run.
    bool turned = false;
    Dispatch::runOnMain([&] { turned = true; });
    Dispatch::MainQueue::instance().runUntil([&] { return turned; }, std::chrono::minutes(1));
    EXPECT_FALSE(list->loading.load());
}

// A table tells its page once its first load is shown (the page counts its sections loaded by
// it), with whether it has rows; an empty library list without a folder invites to add one
// instead, and leaves the table as it was.
TEST(LocalPlaylistTracks, AnEmptyLibraryListWithoutAFolderInvitesToAddOne)
{
    LibraryFile empty;
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::shared_ptr<Data::LibraryDatabase> shared{empty.db.get(), [](Data::LibraryDatabase*) {}};
    auto preferences = std::make_shared<Data::LibraryPreferences>(*empty.db);
    auto app = AppController::create(nullptr, nullptr);
    const auto whole = *Data::Playlist::localLibrary(*empty.db, 1).playlistId;
    Data::Playlist plainRecord(empty.db.get());
    plainRecord.title = "Empty";
    ASSERT_TRUE(plainRecord.save());
    Data::Playlist filledRecord(empty.db.get());
    filledRecord.title = "Filled";
    ASSERT_TRUE(filledRecord.save());
    struct Case {
        const char* what;
        std::int64_t playlist;
        bool folder;
        bool invited;
        std::vector<bool> loadsShown;
    };
    for (const Case& c : {Case{"an empty plain playlist", *plainRecord.playlistId, false, false, {false}},
                          Case{"the library without a folder", whole, false, true, {}},
                          Case{"the library with a folder", whole, true, false, {false}},
                          Case{"a filled plain playlist", *filledRecord.playlistId, false, false, {true}}}) {
        SCOPED_TRACE(c.what);
        app->currentPopup.reset();
        if (c.folder) {
            Data::WatchedFolder folder;
            folder.database = empty.db.get();
            folder.device_uuid = "dev";
            folder.mount_point = "/";
            folder.relative_path = "music";
            ASSERT_TRUE(folder.save());
        }
        if (c.playlist == *filledRecord.playlistId) {
            ASSERT_TRUE(filledRecord.appendTracks({insertTrack(*empty.db, "Only")}));
        }
        auto list = std::make_shared<TracksLocalListModel>(app.get(), ListModelMode::App, c.playlist, shared, preferences);
        std::vector<bool> loadsShown;
        list->onInitialLoadDone = [&](bool hasRows) { loadsShown.push_back(hasRows); };
        list->reload(true);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->loading; }, std::chrono::minutes(1)));
        EXPECT_EQ(loadsShown, c.loadsShown);
        EXPECT_EQ(app->currentPopup != nullptr, c.invited);
        if (app->currentPopup) {
            EXPECT_EQ(app->currentPopup->title, Util::localizedString("FoldersBrowseNoFolderTitle"));
        }
    }
}

// A long library list opening in the window shows its top while the rest is still being
// read: with the database thread held busy behind the first read, the table already holds the
// list's first rows, those it draws first with their records (drawing them waits on nothing,
// where a light row's record is read on the database thread, behind the whole read); once it
// is free, every row, the first ones unchanged and in their place.
TEST(LocalPlaylistTracks, ALongLibraryListShowsItsTopBeforeTheWholeRead)
{
    struct CountedTable final : TableViewPort {
        void detach() override {}
        void reloadAll() override { ++reloads; }
        void reloadRow(std::size_t) override {}
        std::optional<std::size_t> firstVisibleRow() const override { return 0; }
        void scrollTo(std::size_t, bool) override {}
        double backingScaleFactor() const override { return 1.0; }
        int reloads = 0;
    };
    struct CountedTables final : ListViewFactory {
        std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return nullptr; }
        std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return table; }
        std::shared_ptr<CountedTable> table = std::make_shared<CountedTable>();
    };
    LibraryFile file;
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::shared_ptr<Data::LibraryDatabase> shared{file.db.get(), [](Data::LibraryDatabase*) {}};
    auto preferences = std::make_shared<Data::LibraryPreferences>(*file.db);
    auto app = AppController::create(nullptr, nullptr);
    // More tracks than the first read takes.
    constexpr int kTracks = 700;
    // One transaction for them all: each insert of its own was a commit of the library file.
    execSql(*file.db, "BEGIN");
    for (int i = 0; i < kTracks; ++i) insertTrack(*file.db, "Track " + std::to_string(100000 - i));
    execSql(*file.db, "COMMIT");
    const auto whole = *Data::Playlist::localLibrary(*file.db, 1).playlistId;
    auto list = std::make_shared<TracksLocalListModel>(app.get(), ListModelMode::App, whole, shared, preferences);
    const auto factory = std::make_shared<CountedTables>();
    list->viewFactory = factory;
    list->open(190.0);
    const auto idsOf = [&] {
        std::vector<std::int64_t> ids;
        for (const auto& row : list->rows) ids.push_back(row.trackId().value_or(-1));
        return ids;
    };

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    list->reload(true);
    // Queued behind what the reload asked first: the database thread waits here until let go.
    shared->runAsync([released] { released.wait(); });
    const bool topShown =
        Dispatch::MainQueue::instance().runUntil([&] { return !list->rows.empty(); }, std::chrono::minutes(1));
    const std::vector<std::int64_t> top = idsOf();
    const int reloadsAtTop = factory->table->reloads;
    const bool stillLoading = list->loading;
    // The rows the table's first read around its top row would ask for, as the table draws them.
    std::vector<std::string> drawnTitles;
    std::size_t drawnUnread = 0;
    for (std::size_t i = 0; i < std::min(list->rows.size(), TracksListModel::kFetchMarginAfter); ++i) {
        if (TracksListModel::rowNeedsFetch(list->rows[i])) ++drawnUnread;
        else drawnTitles.push_back(list->rows[i]->title);
    }
    release.set_value();
    ASSERT_TRUE(topShown);
    EXPECT_EQ(drawnUnread, 0u) << "the first rows drawn wait on no read";
    ASSERT_EQ(drawnTitles.size(), TracksListModel::kFetchMarginAfter);
    for (std::size_t i = 0; i < drawnTitles.size(); ++i)
        EXPECT_EQ(drawnTitles[i], queryText(*file.db, "SELECT title FROM tracks WHERE track_id = " + std::to_string(top[i])));
    EXPECT_TRUE(stillLoading);
    EXPECT_GT(top.size(), 0u);
    EXPECT_LT(top.size(), std::size_t(kTracks));
    EXPECT_GE(reloadsAtTop, 1) << "the table shows the first rows";

    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->loading; }, std::chrono::minutes(1)));
    const std::vector<std::int64_t> all = idsOf();
    ASSERT_EQ(all.size(), std::size_t(kTracks));
    EXPECT_TRUE(std::equal(top.begin(), top.end(), all.begin()));
    EXPECT_EQ(list->totalCount, std::size_t(kTracks));
    EXPECT_GT(factory->table->reloads, reloadsAtTop);
    // A table painting rows whose records it has asks the library nothing.
    list->fetchTracksAround(0, 0);
    const auto before = shared->roundTrips();
    list->fetchTracksAround(0, 0);
    EXPECT_EQ(shared->roundTrips().fromMain, before.fromMain) << "rows all loaded were asked for again";
    list->close(false);
}

// The whole library's list reads every page of the tracks table: those pages leave SQLite's
// cache once the list has its rows, instead of staying in the library's large cache for the
// life of the window, and the library's setting is its own again. The rows are all there, in
// the order the shell gives, in either direction.
TEST(LocalPlaylistTracks, TheWholeLibrarysReadKeepsNoneOfItsPagesCached)
{
    PlaylistLibrary library;
    execSql(*library.db, "BEGIN");
    // Titles that sort alike by the library's collation and by the shell's bytes.
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(10000 + 7919 * i % 3001);
        insertTrack(*library.db, "Track " + number.substr(1));
    }
    // Rows of a real library's width: the table spans about a thousand pages.
    execSql(*library.db, "UPDATE tracks SET comment = printf('%.1000c', 'x')");
    execSql(*library.db, "COMMIT");
    const std::string setting = queryText(*library.db, "PRAGMA cache_size");
    const auto cachedBytes = [&] {
        return library.db->runSync([&] {
            int now = 0;
            int highest = 0;
            sqlite3_db_status(library.db->connection().handle(), SQLITE_DBSTATUS_CACHE_USED, &now, &highest, 0);
            return now;
        });
    };
    struct Order {
        const char* what;
        bool ascending;
        const char* sql;
    } const orders[] = {
        {"by title", true, "SELECT track_id FROM tracks ORDER BY title"},
        {"by title, descending", false, "SELECT track_id FROM tracks ORDER BY title DESC"},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        library.preferences->setLibraryTrackListSortDescriptors({{0, order.ascending}});
        library.db->runSync([&] { library.db->connection().execIgnoringResult("PRAGMA shrink_memory"); });
        auto list = library.model(library.library);
        PlaylistLibrary::load(*list);
        EXPECT_LT(cachedBytes(), 512 * 1024);
        EXPECT_EQ(queryText(*library.db, "PRAGMA cache_size"), setting);
        EXPECT_EQ(list->rows.size(), 3004u);
        library.expectRows(*list, order.sql);
    }
    library.compareWithShell();
}

// A table scrolled through its whole list keeps the records of the rows around what it shows,
// not one for every row it ever showed: the others go back to their light rows, and read
// again when shown again. Every row shown, down the list and back up, in either order of the
// list, is its own track with its own title, and the list keeps every row in the shell's order.
TEST(LocalPlaylistTracks, AScrolledListKeepsTheRecordsAroundWhatItShows)
{
    PlaylistLibrary library;
    constexpr int kTracks = 3000;
    execSql(*library.db, "BEGIN");
    // Titles that sort alike by the library's collation and by the shell's bytes.
    for (int i = 0; i < kTracks; ++i) {
        const std::string number = std::to_string(10000 + 7919 * i % 3001);
        insertTrack(*library.db, "Track " + number.substr(1));
    }
    execSql(*library.db, "COMMIT");
    std::map<std::int64_t, std::string> titles;
    library.db->runSync([&] {
        auto s = Platform::SqliteStatement::tryPrepare(library.db->connection(), "SELECT track_id, title FROM tracks");
        while (s && s->stepResult() == Platform::SqliteCode::Row) titles[s->columnInt64(0)] = s->columnText(1);
    });
    constexpr std::size_t kShown = 40;
    const std::size_t keptAtMost =
        2 * TracksListModel::kRecordsKeptAround + TracksListModel::kFetchMarginBefore + TracksListModel::kFetchMarginAfter + kShown;
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        library.preferences->setLibraryTrackListSortDescriptors({{0, ascending}});
        auto list = library.model(library.library);
        PlaylistLibrary::load(*list);
        ASSERT_EQ(list->rows.size(), std::size_t(kTracks + 4));
        const auto readRecords = [&] {
            return static_cast<std::size_t>(std::count_if(list->rows.begin(), list->rows.end(),
                                                          [](const auto& row) { return !row.isLight(); }));
        };
        std::size_t mostRead = 0;
        const auto show = [&](std::size_t first) {
            const std::size_t last = std::min(first + kShown, list->rows.size()) - 1;
            list->fetchTracksAround(first, last);
            mostRead = std::max(mostRead, readRecords());
            for (std::size_t i = first; i <= last; ++i) {
                const auto& row = list->rows[i];
                ASSERT_FALSE(TracksListModel::rowNeedsFetch(row)) << i;
                ASSERT_TRUE(row->track_id.has_value()) << i;
                EXPECT_EQ(row->title, titles[*row->track_id]) << i;
            }
        };
        for (std::size_t first = 0; first < list->rows.size(); first += kShown / 2) show(first);
        for (std::size_t first = list->rows.size(); first > 0;) {
            first = first > kShown / 2 ? first - kShown / 2 : 0;
            show(first);
        }
        EXPECT_LE(mostRead, keptAtMost);
        EXPECT_GE(mostRead, kShown);
        library.expectRows(*list, ascending ? "SELECT track_id FROM tracks ORDER BY title"
                                            : "SELECT track_id FROM tracks ORDER BY title DESC");
    }
    library.compareWithShell();
}

// The whole library's list as a remote client reads it, a slice at a time: what the library
// reads for a slice (statements run, rows stepped) is the same in a library ten times as
// long, at every slice size and at the top, the middle and the end of the list, and it is
// what the slice holds: its tracks' rows, the albums and artists they share read once. Each
// item of a slice is the track as its own remote form writes it, read alone.
TEST(LocalPlaylistTracks, ASliceOfTheWholeLibraryReadsWhatItHoldsAtAnyLibrarySize)
{
    struct Work {
        long statements = 0;
        long rows = 0;
        long tracksRead = 0;
    };
    struct Case {
        std::size_t limit;
        const char* place;
    };
    const Case cases[] = {{10, "first"},  {10, "middle"},  {10, "last"},  {100, "first"}, {100, "middle"},
                          {100, "last"},  {1000, "first"}, {1000, "middle"}, {1000, "last"}};
    constexpr int kTracksOfAnAlbum = 10;
    // The work of each case, by library size.
    std::map<int, std::vector<Work>> work;
    for (const int tracks : {2000, 20000}) {
        SCOPED_TRACE(std::to_string(tracks) + " tracks");
        PlaylistLibrary library;
        inOneBatch(*library.db, [&] {
            // Albums of ten tracks, each with two album artists and a composer; each track
            // with two artists and a composer of its own album's. The links and the composers
            // are written by one statement each, in the order a link at a time wrote them: a
            // statement of its own per row cost most of the fixture's time.
            const std::int64_t composer = insertArtist(*library.db, "Composer");
            std::int64_t album = 0;
            std::int64_t albumArtist = 0;
            std::string albumLinks, trackLinks, albums, tracksMade;
            const auto pair = [](std::int64_t first, std::int64_t second) {
                return "[" + std::to_string(first) + "," + std::to_string(second) + "]";
            };
            const auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ",") + item; };
            for (int i = 0; i < tracks; ++i) {
                if (i % kTracksOfAnAlbum == 0) {
                    album = insertAlbum(*library.db, "Album " + std::to_string(i / kTracksOfAnAlbum));
                    albumArtist = insertArtist(*library.db, "Band " + std::to_string(i / kTracksOfAnAlbum));
                    add(albumLinks, pair(album, albumArtist));
                    add(albumLinks, pair(album, composer));
                    add(albums, std::to_string(album));
                }
                const auto id = insertTrack(*library.db, "Track " + std::to_string(100000 + i), album);
                add(trackLinks, pair(id, albumArtist));
                add(trackLinks, pair(id, composer));
                add(tracksMade, std::to_string(id));
            }
            auto& connection = library.db->connection();
            const auto runWith = [&](const char* sql, const std::string& list) {
                auto statement = connection.cachedStatement(sql);
                statement->bindText(1, "[" + list + "]");
                if (std::string_view(sql).find("?2") != std::string_view::npos) statement->bindInt64(2, composer);
                statement->run();
            };
            runWith("INSERT INTO albums_artists (album_id, artist_id) SELECT json_extract(value, '$[0]'), "
                    "json_extract(value, '$[1]') FROM json_each(?1) ORDER BY key",
                    albumLinks);
            runWith("UPDATE albums SET composer_id = ?2 WHERE album_id IN (SELECT value FROM json_each(?1))", albums);
            runWith("INSERT INTO tracks_artists (track_id, artist_id) SELECT json_extract(value, '$[0]'), "
                    "json_extract(value, '$[1]') FROM json_each(?1) ORDER BY key",
                    trackLinks);
            runWith("UPDATE tracks SET composer_id = ?2 WHERE track_id IN (SELECT value FROM json_each(?1))", tracksMade);
        });
        library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
        Work counted;
        library.db->runSync([&] {
            sqlite3_trace_v2(
                library.db->connection().handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW,
                [](unsigned what, void* context, void*, void*) {
                    auto& work = *static_cast<Work*>(context);
                    if (what == SQLITE_TRACE_ROW) ++work.rows;
                    else ++work.statements;
                    return 0;
                },
                &counted);
        });
        const std::size_t listed = std::size_t(tracks) + 4;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.limit) + " items, " + c.place);
            // A view of its own, its list read whole before the slice: what the slice reads
            // is the slice's own.
            auto list = library.model(library.library, ListModelMode::RemoteClient);
            list->prepare();
            PlaylistLibrary::load(*list);
            ASSERT_EQ(list->rows.size(), listed);
            const std::size_t offset = sliceOffset(c.place, listed, c.limit);
            std::string page;
            library.db->runSync([&] { counted = {}; });
            list->writePageJson(offset, c.limit, [&](const std::string& text) { page = text; }, false);
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
            work[tracks].push_back(library.db->runSync([&] { return counted; }));

            rapidjson::Document document;
            document.Parse(page.c_str());
            ASSERT_TRUE(document.IsObject() && document.HasMember("items")) << page.substr(0, 200);
            EXPECT_EQ(document["totalItems"].GetUint64(), listed);
            const auto& items = document["items"].GetArray();
            ASSERT_EQ(items.Size(), c.limit);
            // Each item as the track's own remote form writes it, its relations read alone.
            for (rapidjson::SizeType i = 0; i < items.Size(); ++i) {
                const auto id = list->rows[offset + i].trackId();
                ASSERT_TRUE(id.has_value());
                Data::Track alone(library.db.get());
                ASSERT_TRUE(alone.reload(*id));
                rapidjson::StringBuffer buffer;
                Data::JsonWriter writer(buffer);
                library.db->runSync([&] { alone.toJson(writer, false, true); });
                rapidjson::Document own;
                own.Parse(buffer.GetString());
                // The list's sort text is the list's, not the record's.
                if (items[i].HasMember("listSortValue") && !own.HasMember("listSortValue")) {
                    rapidjson::Value copy(items[i], own.GetAllocator());
                    copy.RemoveMember("listSortValue");
                    EXPECT_TRUE(copy == own) << "item " << offset + i;
                } else {
                    EXPECT_TRUE(items[i] == own) << "item " << offset + i;
                }
            }
            // The tracks the slice reads: its own and the list's margins around them.
            const std::size_t from =
                offset > TracksListModel::kFetchMarginBefore ? offset - TracksListModel::kFetchMarginBefore : 0;
            work[tracks].back().tracksRead =
                long(std::min(listed, offset + c.limit + TracksListModel::kFetchMarginAfter) - from);
            // Each a few rows (its record, its artists' links); the albums and artists they
            // share read once each, not once a track.
            const Work& slice = work[tracks].back();
            EXPECT_LE(slice.statements, 3 * slice.tracksRead + 20) << "statements run for " << slice.tracksRead;
            EXPECT_LE(slice.rows, 4 * slice.tracksRead + 20) << "rows stepped for " << slice.tracksRead;
            list->close(false);
        }
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].limit) + " items, " + cases[i].place);
        // The same slice of a library ten times as long reads no more for each track it reads
        // (the margins of a slice near the end of the shorter library hold fewer tracks).
        const Work& shorter = work[2000][i];
        const Work& longer = work[20000][i];
        ASSERT_GT(shorter.tracksRead, 0);
        EXPECT_LE(double(longer.statements) / double(longer.tracksRead),
                  1.02 * double(shorter.statements) / double(shorter.tracksRead) + 0.05);
        EXPECT_LE(double(longer.rows) / double(longer.tracksRead),
                  1.02 * double(shorter.rows) / double(shorter.tracksRead) + 0.05);
    }
}

// A new view's first slice, of any track list a client can open (the whole library, a rule, a
// plain playlist in its own order, a folder of playlists, a genre, a folder of files), at any
// size and place, reads what the slice holds once the same list was read for another view and the library has not changed since:
// the same work at 2,000 and 20,000 tracks, and the same bytes (count, letters, length, items)
// as the slice of the view that read the list itself. A change to the library is read again.
TEST(LocalPlaylistTracks, ANewViewsFirstSliceReadsWhatItHoldsOnceTheListWasRead)
{
    struct Work {
        long statements = 0;
        long rows = 0;
        long tracksRead = 0;
    };
    struct Slice {
        std::size_t limit;
        const char* place;
    };
    const Slice slices[] = {{10, "first"},  {10, "middle"},  {10, "last"},  {100, "first"}, {100, "middle"},
                            {100, "last"},  {1000, "first"}, {1000, "middle"}, {1000, "last"}};
    const char* const kinds[] = {"the whole library", "a smart playlist", "a plain playlist", "a folder",
                                 "a genre",           "a folder of files"};
    // The work of each (kind, slice), by library size.
    std::map<int, std::vector<Work>> work;
    for (const int tracks : {2000, 20000}) {
        SCOPED_TRACE(std::to_string(tracks) + " tracks");
        PlaylistLibrary library;
        std::vector<std::int64_t> added;
        inOneBatch(*library.db, [&] {
            // Each track's genre, length and place, written by one statement in the order of
            // the tracks: a statement of its own per track cost most of the fixture's time.
            std::string placed;
            for (int i = 0; i < tracks; ++i) {
                const auto id = insertTrack(*library.db, "Track " + std::to_string(100000 + i));
                placed += std::string(placed.empty() ? "" : ",") + "[" + std::to_string(id) + "," +
                          std::to_string(60 + i % 7) + ".25,\"/m/" + std::to_string(i) + ".flac\"]";
                added.push_back(id);
            }
            auto statement = library.db->connection().cachedStatement(
                "UPDATE tracks SET genre = 'Jazz', total_time_seconds = json_extract(placed.value, '$[1]'), "
                "location_dev_or_strmid = 'dev', parent_folder = '/m', location_rel_path = json_extract(placed.value, "
                "'$[2]') FROM json_each(?) AS placed WHERE tracks.track_id = json_extract(placed.value, '$[0]')");
            statement->bindText(1, "[" + placed + "]");
            statement->run();
        });
        const auto plain = library.savePlaylist("Everything", Data::PlaylistType::normal);
        ASSERT_TRUE(Data::Playlist(library.db.get(), plain).appendTracks(added));
        library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
        library.preferences->setValue("LibraryTrackListSortManualPlaylists", "0");
        Work counted;
        library.db->runSync([&] {
            sqlite3_trace_v2(
                library.db->connection().handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW,
                [](unsigned what, void* context, void*, void*) {
                    auto& work = *static_cast<Work*>(context);
                    if (what == SQLITE_TRACE_ROW) ++work.rows;
                    else ++work.statements;
                    return 0;
                },
                &counted);
        });
        const auto listOf = [&](const std::string& kind,
                                ListModelMode mode = ListModelMode::RemoteClient) -> std::shared_ptr<LocalTrackTableListModel> {
            const std::int64_t playlist = kind == "the whole library" ? library.library
                                          : kind == "a smart playlist" ? library.smart
                                          : kind == "a plain playlist" ? plain
                                                                       : library.folder;
            if (kind == "a genre")
                return std::make_shared<LocalGenreTracksListModel>(nullptr, mode, "Jazz", library.shared, library.preferences);
            if (kind == "a folder of files")
                return std::make_shared<LocalFolderTracksListModel>(nullptr, mode, "dev", "/m", library.shared,
                                                                    library.preferences);
            return library.model(playlist, mode);
        };
        const auto pageOf = [](LocalTrackTableListModel& list, std::size_t offset, std::size_t limit) {
            std::string page;
            list.writePageJson(offset, limit, [&](const std::string& text) { page = text; }, false);
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
            return page;
        };
        for (const std::string kind : kinds) {
            SCOPED_TRACE(kind);
            // The view that reads the list: another client's, or this client's before it left.
            auto reader = listOf(kind);
            reader->prepare();
            pageOf(*reader, 0, 1);
            const std::size_t listed = reader->rows.size();
            ASSERT_GE(listed, std::size_t(tracks));
            for (const Slice& c : slices) {
                SCOPED_TRACE(std::to_string(c.limit) + " items, " + c.place);
                const std::size_t offset = sliceOffset(c.place, listed, c.limit);
                auto fresh = listOf(kind);
                fresh->prepare();
                library.db->runSync([&] { counted = {}; });
                const std::string page = pageOf(*fresh, offset, c.limit);
                work[tracks].push_back(library.db->runSync([&] { return counted; }));
                // The same bytes as the slice of the view that read the list itself.
                EXPECT_EQ(page, pageOf(*reader, offset, c.limit));
                ASSERT_NO_FATAL_FAILURE(expectSlicePage(page, listed, c.limit));
                const std::size_t from =
                    offset > TracksListModel::kFetchMarginBefore ? offset - TracksListModel::kFetchMarginBefore : 0;
                Work& slice = work[tracks].back();
                slice.tracksRead = long(std::min(listed, offset + c.limit + TracksListModel::kFetchMarginAfter) - from);
                EXPECT_LE(slice.statements, 3 * slice.tracksRead + 20) << "statements run for " << slice.tracksRead;
                EXPECT_LE(slice.rows, 4 * slice.tracksRead + 20) << "rows stepped for " << slice.tracksRead;
                fresh->close(false);
            }
            reader->close(false);
        }
        // Every kind of write since the last read: the next new view reads the list again, and
        // holds what a read of the window's own (never kept) holds.
        const struct Change {
            const char* what;
            std::string sql;
        } changes[] = {
            {"a track added", ""},
            {"a track retitled to come first", "UPDATE tracks SET title = 'Aaron' WHERE title = 'Track 100500'"},
            {"a track deleted", "DELETE FROM tracks WHERE title = 'Track 100007'"},
            {"a length edited", "UPDATE tracks SET total_time_seconds = 999.5 WHERE title = 'Track 100008'"},
            {"a playlist entry appended", ""},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            for (const std::string kind : kinds) {
                auto reader = listOf(kind);
                reader->prepare();
                pageOf(*reader, 0, 1);
                reader->close(false);
            }
            const std::string what = change.what;
            if (what == "a track added") insertTrack(*library.db, "Track 0");
            else if (what == "a playlist entry appended") ASSERT_TRUE(Data::Playlist(library.db.get(), plain).appendTracks({added[3]}));
            else execSql(*library.db, change.sql);
            for (const std::string kind : kinds) {
                SCOPED_TRACE(kind);
                auto fresh = listOf(kind);
                fresh->prepare();
                rapidjson::Document document;
                document.Parse(pageOf(*fresh, 0, 10).c_str());
                ASSERT_TRUE(document.IsObject() && document.HasMember("items"));
                auto own = listOf(kind, ListModelMode::App);
                own->reload(false);
                ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !own->loading; }, std::chrono::minutes(1)));
                EXPECT_EQ(document["totalItems"].GetUint64(), own->rows.size());
                EXPECT_EQ(PlaylistLibrary::rowIds(*fresh), PlaylistLibrary::rowIds(*own));
                EXPECT_DOUBLE_EQ(document["totalDuration"].GetDouble(), own->totalDuration);
                fresh->close(false);
                own->close(false);
            }
        }
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });
    }
    std::size_t i = 0;
    for (const char* kind : kinds)
        for (const Slice& c : slices) {
            SCOPED_TRACE(std::string(kind) + ", " + std::to_string(c.limit) + " items, " + c.place);
            const Work& shorter = work[2000][i];
            const Work& longer = work[20000][i];
            ++i;
            ASSERT_GT(shorter.tracksRead, 0);
            EXPECT_LE(double(longer.statements) / double(longer.tracksRead),
                      1.02 * double(shorter.statements) / double(shorter.tracksRead) + 0.05);
            EXPECT_LE(double(longer.rows) / double(longer.tracksRead),
                      1.02 * double(shorter.rows) / double(shorter.tracksRead) + 0.05);
        }
}

// The first new view after a write to the library, of a rule's list (the whole library in
// several orders, its default one among them, a smart playlist, a genre, a folder's files) or
// of a plain playlist in its own order, at every slice size and place, whenever the view hears
// of the write beside its own reads (as it comes, before its read of the list, after it):
// whatever was written (a play counted, a rating, a track retitled to another place, a length,
// a track added, deleted, moved out of the genre or to another album, a track outside the
// list, a playlist's entry, an artist's link, the list's place kept in its record, a folder's
// rule's among them), its first slice reads what the slice
// holds and what was written, the write costing it the same at 2,000 and 20,000 tracks but for
// the few more steps of a binary search, and its page is byte for byte the page of a view that
// reads the whole list again (every slice at 2,000 tracks, the slices of 100 at 20,000). A plain
// playlist's own entries written (appended, let go with their track, inserted at the top or in
// the middle, removed from the middle, reordered by a drag either way, reversed) cost it what
// was written: the entries added and the rows of those moved on or back, besides those of the
// slice, and no track but the added ones read again; another playlist's entries let go cost it
// nothing. A folder of playlists (a rule's tracks and a plain playlist's merged, each once) takes
// the same writes in, and entries added to its plain playlist, at what the slice and the writes
// hold besides a statement for its figures.
TEST(LocalPlaylistTracks, TheFirstViewAfterAWriteReadsWhatItHoldsAndShowsTheLibraryAsItIs)
{
    struct Slice {
        std::size_t limit;
        const char* place;
    };
    const Slice slices[] = {{10, "first"},  {10, "middle"},  {10, "last"},  {100, "first"}, {100, "middle"},
                            {100, "last"},  {1000, "first"}, {1000, "middle"}, {1000, "last"}};
    // When the first view hears of the write, beside its own reads: each moment meets every
    // slice size and every place once.
    enum class Moment { asItComes, heldUntilHeard, readBeforeHeard };
    const auto momentOf = [&](const Slice& c) {
        const std::size_t i = std::size_t(&c - slices);
        return Moment((i + i / 3) % 3);
    };
    const auto momentName = [](Moment moment) {
        return moment == Moment::heldUntilHeard    ? std::string(", the database held until the view heard")
               : moment == Moment::readBeforeHeard ? std::string(", the view's read over before it heard")
                                                   : std::string();
    };
    struct Kind {
        const char* name;
        std::vector<Data::TrackSortDescriptor> sort;
    };
    const Kind kinds[] = {{"the whole library by title", {{0, true}}},
                          {"the whole library by title, descending", {{0, false}}},
                          {"the whole library by album, disc, number and file", {{2, true}, {13, true}, {12, true}, {31, true}}},
                          {"a smart playlist by title", {{0, true}}},
                          {"a genre by title", {{0, true}}},
                          {"a folder of files by title", {{0, true}}},
                          {"a plain playlist in its own order", {{0, true}}},
                          {"a folder of playlists by title", {{0, true}}}};
    // The writes of a plain playlist's entries alone, made for the plain playlist's list only:
    // the others read none of its entries.
    const auto entriesOnly = [](const std::string& what) {
        return what == "an entry inserted at the top" || what == "entries removed from the middle" ||
               what == "its entries reordered by a drag" || what == "another playlist's entry let go" ||
               what == "an entry inserted in the middle" || what == "an entry dragged from the end to the top" ||
               what == "its entries reversed" || what == "an entry added to the folder's plain playlist";
    };
    // The renumberings beyond those of every size, made at the smaller one alone: what they
    // cost is the playlist's, whose entries are as many at either size.
    const auto renumberingOnly = [](const std::string& what) {
        return what == "an entry inserted in the middle" || what == "an entry dragged from the end to the top" ||
               what == "its entries reversed";
    };
    const char* const writes[] = {"a play counted",       "a rating",
                                  "a track retitled to come first", "a track retitled into the middle",
                                  "a length edited",      "a track added",
                                  "a track deleted",      "a track moved out of the genre",
                                  "a track outside the genre edited", "a playlist entry appended",
                                  "an artist linked to a track",   "the list's place kept",
                                  "a track moved to another album", "an entry inserted at the top",
                                  "entries removed from the middle", "its entries reordered by a drag",
                                  "another playlist's entry let go", "an entry inserted in the middle",
                                  "an entry dragged from the end to the top", "its entries reversed",
                                  "an entry added to the folder's plain playlist"};
    // The folder's list merges its rules' tracks and its plain playlist's in memory: what a write
    // costs it is shown at the smaller library, with entries added to its plain playlist.
    const auto madeFor = [&](const Kind& kind, const std::string& what, int tracks) {
        const std::string name = kind.name;
        // A track deleted lets its entries go, whose playlists no row says: the folder reads its
        // list again then (the table of writes a kept list cannot take in).
        if (name == "a folder of playlists by title")
            return tracks == 2000 && what != "a track deleted" &&
                   (!entriesOnly(what) || what == "an entry added to the folder's plain playlist");
        if (what == "an entry added to the folder's plain playlist") return false;
        return (!entriesOnly(what) || name == "a plain playlist in its own order") &&
               (!renumberingOnly(what) || tracks == 2000);
    };
    // The work of each (kind, write, slice), by library size.
    std::map<int, std::vector<StatementWork>> work, pageWork;
    std::map<int, std::vector<long>> moved;
    for (const int tracks : {2000, 20000}) {
        SCOPED_TRACE(std::to_string(tracks) + " tracks");
        PlaylistLibrary library;
        // Albums of ten tracks, numbered; every fourth track is Rock, the others Jazz (the
        // smart playlist's and the genre's).
        std::vector<std::int64_t> jazz, rock, albums;
        inOneBatch(*library.db, [&] {
            std::string placed;
            for (int i = 0; i < tracks; ++i) {
                if (i % 10 == 0) albums.push_back(insertAlbum(*library.db, "Album " + std::to_string(10000 + i / 10)));
                const auto id = insertTrack(*library.db, "Track " + std::to_string(100000 + i), albums.back());
                placed += std::string(placed.empty() ? "" : ",") + "[" + std::to_string(id) + "," +
                          std::to_string(60 + i % 7) + ".25,\"" + (i % 4 == 3 ? "Rock" : "Jazz") + "\"," +
                          std::to_string(i % 10 + 1) + "]";
                (i % 4 == 3 ? rock : jazz).push_back(id);
            }
            auto statement = library.db->connection().cachedStatement(
                "UPDATE tracks SET genre = json_extract(placed.value, '$[2]'), total_time_seconds = "
                "json_extract(placed.value, '$[1]'), track_number = json_extract(placed.value, '$[3]'), "
                "disc_number = 1, parent_folder = '/m', sort_binary_album = (SELECT sort_binary_title FROM albums WHERE "
                "albums.album_id = tracks.album_id) FROM json_each(?) AS placed WHERE tracks.track_id = "
                "json_extract(placed.value, '$[0]')");
            statement->bindText(1, "[" + placed + "]");
            statement->run();
        });
        const auto artist = insertArtist(*library.db, "Someone");
        // The plain playlist holds the first 1,200 Jazz tracks whatever the library's size, the
        // first one the writes pick twice.
        std::vector<std::int64_t> entries(jazz.begin(), jazz.begin() + 1200);
        entries.push_back(jazz[5]);
        ASSERT_TRUE(Data::Playlist(library.db.get(), library.plain).appendTracks(entries));
        // Another plain playlist, whose entries let go change nothing of the first.
        Data::Playlist other(library.db.get());
        other.title = "Other";
        ASSERT_TRUE(other.save());
        ASSERT_TRUE(other.appendTracks({jazz.begin() + 100, jazz.begin() + 150}));
        // The entries a write of the plain playlist's own moved on or back (their positions
        // read again), besides those it added.
        long entriesMoved = 0;
        // Counted over each case's two views alone: from before the first to after the second.
        StatementWork counted;
        const auto listOf = [&](const Kind& kind, ListModelMode mode) -> std::shared_ptr<LocalTrackTableListModel> {
            const std::string name = kind.name;
            if (name == "a plain playlist in its own order") return library.model(library.plain, mode);
            if (name == "a folder of playlists by title") return library.model(library.folder, mode);
            if (name == "a genre by title")
                return std::make_shared<LocalGenreTracksListModel>(nullptr, mode, "Jazz", library.shared, library.preferences);
            if (name == "a folder of files by title")
                return std::make_shared<LocalFolderTracksListModel>(nullptr, mode, "dev", "/m", library.shared,
                                                                    library.preferences);
            return library.model(name == "a smart playlist by title" ? library.smart : library.library, mode);
        };
        // The n-th write takes the n-th track of a stride through the list, never a deleted one.
        int made = 0;
        std::set<std::int64_t> gone, linked;
        const auto write = [&](const std::string& what) {
            const int n = made++;
            entriesMoved = 0;
            const auto pick = [&](const std::vector<std::int64_t>& from, int stride) {
                std::size_t at = std::size_t(stride * n + 5) % from.size();
                while (gone.count(from[at])) at = (at + 1) % from.size();
                return from[at];
            };
            const auto picked = [&](const std::vector<std::int64_t>& from, int stride) {
                return std::to_string(pick(from, stride));
            };
            char number[8];
            std::snprintf(number, sizeof number, "%05d", n);
            if (what == "a play counted")
                execSql(*library.db, "UPDATE tracks SET play_count = play_count + 1, last_played_date = 2460000.5 "
                                     "WHERE track_id = " + picked(jazz, 37));
            else if (what == "a rating")
                execSql(*library.db, "UPDATE tracks SET rating = 80 WHERE track_id = " + picked(jazz, 41));
            else if (what == "a track retitled to come first")
                execSql(*library.db, retitled(std::string("Aaron ") + number, picked(jazz, 43)));
            else if (what == "a track retitled into the middle")
                execSql(*library.db, retitled(std::string("Track 1010") + number, picked(jazz, 47)));
            else if (what == "a length edited")
                execSql(*library.db, "UPDATE tracks SET total_time_seconds = 999.5 WHERE track_id = " + picked(jazz, 53));
            else if (what == "a track added") {
                const auto id = insertTrack(*library.db, std::string("Track 0") + number);
                execSql(*library.db, "UPDATE tracks SET genre = 'Jazz', total_time_seconds = 42.5, parent_folder = '/m' "
                                     "WHERE track_id = " + std::to_string(id));
            } else if (what == "a track deleted") {
                const auto id = pick(jazz, 59);
                gone.insert(id);
                execSql(*library.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(id));
            } else if (what == "a track moved out of the genre")
                execSql(*library.db, "UPDATE tracks SET genre = 'Rock' WHERE track_id = " + picked(jazz, 61));
            else if (what == "a track outside the genre edited")
                execSql(*library.db, "UPDATE tracks SET play_count = play_count + 1 WHERE track_id = " + picked(rock, 7));
            else if (what == "a playlist entry appended")
                ASSERT_TRUE(Data::Playlist(library.db.get(), library.plain).appendTracks({pick(jazz, 1)}));
            else if (what == "an artist linked to a track") {
                // A track not linked before: the stride meets one again when the lists take
                // other writes.
                std::size_t at = std::size_t(67 * n + 5) % jazz.size();
                while (gone.count(jazz[at]) || linked.count(jazz[at])) at = (at + 1) % jazz.size();
                linked.insert(jazz[at]);
                linkTrackArtist(*library.db, jazz[at], artist);
            }
            else if (what == "a track moved to another album")
                execSql(*library.db, "UPDATE tracks SET album_id = " + std::to_string(albums[std::size_t(31 * n + 3) % albums.size()]) +
                                         ", track_number = 11, sort_binary_album = (SELECT sort_binary_title FROM albums WHERE "
                                         "album_id = " + std::to_string(albums[std::size_t(31 * n + 3) % albums.size()]) +
                                         ") WHERE track_id = " + picked(jazz, 71));
            else if (what == "an entry inserted at the top") {
                const Data::Playlist plain(library.db.get(), library.plain);
                entriesMoved = long(plain.trackEntries().size());
                ASSERT_TRUE(plain.insertTracks(0, {pick(jazz, 73)}));
            } else if (what == "entries removed from the middle") {
                const Data::Playlist plain(library.db.get(), library.plain);
                const auto held = plain.trackEntries();
                const std::int64_t middle = held[held.size() / 2].position;
                // Those left are numbered again from 0: each not yet at its index moves.
                std::int64_t index = 0;
                for (const auto& entry : held) {
                    if (entry.position == middle || entry.position == middle + 2) continue;
                    entriesMoved += entry.position != index++;
                }
                ASSERT_TRUE(plain.removeTracks({middle, middle + 2}));
            } else if (what == "its entries reordered by a drag") {
                // As a drag writes them: the entries again, one of the top's now at the end.
                const Data::Playlist plain(library.db.get(), library.plain);
                std::vector<std::int64_t> order;
                for (const auto& entry : plain.trackEntries()) order.push_back(entry.trackId);
                std::rotate(order.begin() + 2, order.begin() + 3, order.end());
                entriesMoved = long(order.size());
                ASSERT_TRUE(plain.replaceTracks(order));
            } else if (what == "an entry inserted in the middle") {
                const Data::Playlist plain(library.db.get(), library.plain);
                const auto held = plain.trackEntries();
                entriesMoved = long(held.size() - held.size() / 2);
                ASSERT_TRUE(plain.insertTracks(std::int32_t(held[held.size() / 2].position), {pick(rock, 3)}));
            } else if (what == "an entry dragged from the end to the top" || what == "its entries reversed") {
                const Data::Playlist plain(library.db.get(), library.plain);
                std::vector<std::int64_t> order;
                for (const auto& entry : plain.trackEntries()) order.push_back(entry.trackId);
                if (what == "its entries reversed") std::reverse(order.begin(), order.end());
                else std::rotate(order.begin(), order.end() - 1, order.end());
                entriesMoved = long(order.size());
                ASSERT_TRUE(plain.replaceTracks(order));
            } else if (what == "an entry added to the folder's plain playlist") {
                ASSERT_TRUE(Data::Playlist(library.db.get(), library.inner).appendTracks({pick(rock, 11)}));
            } else if (what == "another playlist's entry let go")
                ASSERT_TRUE(other.removeTracks({std::int64_t(n % 20)}));
            else if (what == "the list's place kept")
                execSql(*library.db, "UPDATE playlists SET view_scroll_position = " + std::to_string(n) +
                                         " WHERE playlist_id IN (" + std::to_string(library.library) + ", " +
                                         std::to_string(library.smart) + ")");
        };
        // The list the last case's second view left read as the file is now.
        const Kind* keptKind = nullptr;
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name);
            library.preferences->setLibraryTrackListSortDescriptors(kind.sort);
            for (const std::string what : writes) {
                SCOPED_TRACE(what);
                if (!madeFor(kind, what, tracks)) continue;
                for (const Slice& c : slices) {
                    SCOPED_TRACE(std::to_string(c.limit) + " items, " + c.place + momentName(momentOf(c)));
                    // A client's view read the list (or took it in from the write before): the
                    // second view of the case before, when it was of the same list, left it so.
                    if (keptKind != &kind) viewPage(*listOf(kind, ListModelMode::RemoteClient), 0, 1);
                    keptKind = nullptr;
                    ASSERT_NO_FATAL_FAILURE(write(what));
                    const std::string name = kind.name;
                    const std::size_t listed = std::size_t(queryInt(
                        *library.db, name == "a plain playlist in its own order"
                                         ? "SELECT count(*) FROM playlists_tracks WHERE playlist_id = " +
                                               std::to_string(library.plain)
                                         : std::string("SELECT count(*) FROM tracks WHERE source = 0") +
                                               (name.rfind("the whole library", 0) == 0 ? ""
                                                : name == "a folder of playlists by title"
                                                    ? " AND (genre = 'Jazz' OR track_id IN (SELECT track_id FROM "
                                                      "playlists_tracks WHERE playlist_id = " +
                                                          std::to_string(library.inner) + "))"
                                                : name == "a folder of files by title"
                                                    ? " AND location_dev_or_strmid = 'dev' AND parent_folder = '/m'"
                                                    : " AND genre = 'Jazz'")));
                    const std::size_t offset = sliceOffset(c.place, listed, c.limit);
                    auto first = listOf(kind, ListModelMode::RemoteClient);
                    countStatementWork(*library.db, counted);
                    library.db->runSync([&] { counted = {}; });
                    // The moment the view hears of the write, as the machine's load may place it:
                    // as it comes; the database thread held from before the view opens until the
                    // view has heard (what the view asks of the file on hearing runs before its
                    // read of the list); the view's read of the list over before it hears.
                    std::string page;
                    const Moment moment = momentOf(c);
                    if (moment == Moment::asItComes) {
                        page = viewPage(*first, offset, c.limit);
                    } else {
                        std::promise<void> release;
                        std::shared_future<void> released = release.get_future().share();
                        if (moment == Moment::heldUntilHeard)
                            library.db->runAsync([released] { released.wait_for(std::chrono::seconds(10)); });
                        // The view listens before the test does: when the test hears, so has it.
                        first->prepare();
                        bool heard = false;
                        const auto listener = library.db->addChangeListener([&](const Data::DbChangeSet&) {
                            if (!std::exchange(heard, true) && moment == Moment::heldUntilHeard) release.set_value();
                        });
                        first->writePageJson(offset, c.limit, [&](const std::string& text) { page = text; }, false);
                        if (moment == Moment::readBeforeHeard) {
                            // Queued behind the view's read: once it has run, the read is over.
                            std::promise<void> read;
                            library.db->runBehind([&] { read.set_value(); });
                            read.get_future().wait();
                        }
                        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); },
                                                                             std::chrono::minutes(1)));
                        first->close(false);
                        library.db->removeChangeListener(listener);
                        if (moment == Moment::heldUntilHeard && !heard) release.set_value();
                        ASSERT_TRUE(heard) << "the view never heard of the write";
                    }
                    work[tracks].push_back(library.db->runSync([&] { return counted; }));
                    // The same slice of a second view, the list now kept as it is: what the page
                    // itself reads, which the write costs the first view no more than.
                    library.db->runSync([&] { counted = {}; });
                    viewPage(*listOf(kind, ListModelMode::RemoteClient), offset, c.limit);
                    pageWork[tracks].push_back(library.db->runSync([&] { return counted; }));
                    stopCountingStatementWork(*library.db);
                    keptKind = &kind;
                    ASSERT_NO_FATAL_FAILURE(expectSlicePage(page, listed, std::min(c.limit, listed - offset)));
                    // The whole list read again, by a view of the window's own, after the write:
                    // every slice of the shorter library, the slices of 100 of the longer one.
                    if (tracks == 2000 || c.limit == 100) {
                        const std::string expected = viewPage(*listOf(kind, ListModelMode::App), offset, c.limit);
                        if (page != expected) {
                            const auto differs = std::mismatch(page.begin(), page.end(), expected.begin(), expected.end());
                            ADD_FAILURE() << "from byte " << differs.first - page.begin() << ": "
                                          << page.substr(std::size_t(differs.first - page.begin()), 160)
                                          << "\n  where a whole read gives: "
                                          << expected.substr(std::size_t(differs.second - expected.begin()), 160);
                        }
                    }
                    // The positions a client's edit of the playlist names its entries by, as stored.
                    if (name == "a plain playlist in its own order") {
                        const auto* list = dynamic_cast<const TracksLocalListModel*>(first.get());
                        ASSERT_NE(list, nullptr);
                        std::vector<std::int64_t> stored;
                        for (const auto& entry : Data::Playlist(library.db.get(), library.plain).trackEntries())
                            stored.push_back(entry.position);
                        EXPECT_EQ(list->playlistPositions, std::optional<std::vector<std::int64_t>>(stored));
                    }
                    const std::size_t from =
                        offset > TracksListModel::kFetchMarginBefore ? offset - TracksListModel::kFetchMarginBefore : 0;
                    const long read = long(std::min(listed, offset + c.limit + TracksListModel::kFetchMarginAfter) - from);
                    // The slice's tracks, the written ones read again, and the search's steps.
                    const StatementWork& slice = work[tracks].back();
                    EXPECT_LE(slice.statements, 3 * read + 80) << "statements run for " << read;
                    EXPECT_LE(slice.rows, 4 * read + 80 + entriesMoved) << "rows stepped for " << read;
                    moved[tracks].push_back(entriesMoved);
                }
            }
        }
    }
    std::map<int, std::size_t> next;
    for (const Kind& kind : kinds)
        for (const char* what : writes)
            for (const Slice& c : slices)
                // What the write costs the first view beyond the page's own reads: the written
                // track read again and a binary search over the list, a statement and a row a
                // step; at ten times the tracks a few steps more, nothing more for each track.
                // The entries a renumbering moved are read again from the playlist's rows
                // alone: no track of theirs is read again.
                for (const int tracks : {2000, 20000}) {
                    if (!madeFor(kind, what, tracks)) continue;
                    SCOPED_TRACE(std::string(kind.name) + ", " + what + ", " + std::to_string(c.limit) + " items, " +
                                 c.place + ", " + std::to_string(tracks) + " tracks");
                    const std::size_t i = next[tracks]++;
                    const double steps = std::ceil(std::log2(double(tracks)));
                    EXPECT_LE(work[tracks][i].statements - pageWork[tracks][i].statements, long(steps) + 16);
                    EXPECT_LE(work[tracks][i].rows - pageWork[tracks][i].rows, long(steps) + 16 + moved[tracks][i]);
                    EXPECT_LE(work[tracks][i].trackRows - pageWork[tracks][i].trackRows, long(steps) + 16);
                }
}

// A list whose rule reads the clock loses a track as time passes, with nothing written: a
// client's view of it after that gives the list as a whole read gives it then, whether the
// library wrote anything since the last view or not, for a rule of the user's own and for the
// recently added.
TEST(LocalPlaylistTracks, AListWhoseRuleReadsTheClockShowsAClientWhatTheClockLeftOfIt)
{
    using Key = Data::PredicateExpression;
    const std::string lastFortnight = Data::Predicate::toJsonText(Data::Predicate(
        Key::forKey(Data::PredicateKey::addedDate),
        Key::forFunction(Data::PredicateFunction::subtract, {Key::forFunction(Data::PredicateFunction::now, {}), Key(std::int64_t{15})}),
        Data::ComparisonType::greaterThanOrEqualTo));
    for (const bool recentlyAdded : {false, true})
        for (const bool written : {false, true}) {
            SCOPED_TRACE(std::string(recentlyAdded ? "the recently added" : "a rule of the last fifteen days") +
                         (written ? ", another track played meanwhile" : ", nothing written meanwhile"));
            PlaylistLibrary library;
            library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
            const std::int64_t playlist =
                recentlyAdded
                    ? *Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::recentlyAdded, *library.db).playlistId
                    : library.savePlaylist("Fortnight", Data::PlaylistType::smart, std::nullopt, lastFortnight);
            // Added fifteen days ago less a second: in the list for that second more.
            const auto edge = insertTrack(*library.db, "Edge");
            execSql(*library.db, "UPDATE tracks SET added_date = julianday('now') - 15 + 1.0 / 86400 WHERE track_id = " +
                                     std::to_string(edge));
            const std::string before = viewPage(*library.model(playlist, ListModelMode::RemoteClient), 0, 100);
            const auto shown = std::chrono::steady_clock::now();
            ASSERT_NE(before.find("\"Edge\""), std::string::npos) << before;
            // Until the clock has taken it out of the rule, and a client reading the list slice
            // after slice would have read it whole.
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
                [&] {
                    return std::chrono::steady_clock::now() >= shown + kClockListingLife &&
                           queryInt(*library.db, "SELECT count(*) FROM tracks WHERE track_id = " + std::to_string(edge) +
                                                     " AND added_date >= julianday('now') - 15") == 0;
                },
                std::chrono::seconds(30)));
            if (written) execSql(*library.db, "UPDATE tracks SET play_count = 4 WHERE track_id = " + std::to_string(library.ids[0]));
            const std::string after = viewPage(*library.model(playlist, ListModelMode::RemoteClient), 0, 100);
            EXPECT_EQ(after.find("\"Edge\""), std::string::npos) << after;
            EXPECT_EQ(pageDifference(after, viewPage(*library.model(playlist, ListModelMode::App), 0, 100)), "");
        }
}

// What a kept list cannot take in from the writes since it was read, it reads again: writes
// made while change tracking was off, more rows than its journal holds, more tracks than are
// worth placing one by one, an album renamed under the album order (the texts come from the
// album), an artist linked under a rule over artists, a written track that ties with its
// neighbours on every key, a plain playlist's entries reordered in more rows than the journal
// holds, the list's own rule edited; for a folder's list, a track deleted with entries of another
// playlist, an entry of its plain playlist let go, a rule below it edited, a playlist moved in or
// out, its own filter chosen. Each
// first view after such a write, at the top, the middle and the end, gives the page of a
// whole read after it.
TEST(LocalPlaylistTracks, AWriteAKeptListCannotTakeInIsReadAgain)
{
    PlaylistLibrary library;
    constexpr int kTracks = 3000;
    std::vector<std::int64_t> added;
    std::vector<std::int64_t> albums;
    inOneBatch(*library.db, [&] {
        for (int i = 0; i < kTracks; ++i) {
            if (i % 10 == 0) albums.push_back(insertAlbum(*library.db, "Album " + std::to_string(1000 + i / 10)));
            added.push_back(insertTrack(*library.db, "Track " + std::to_string(100000 + i), albums.back()));
        }
        execSql(*library.db, "UPDATE tracks SET genre = CASE WHEN track_id % 3 = 0 THEN 'Jazz' ELSE 'Rock' END");
    });
    const auto artist = insertArtist(*library.db, "Someone");
    linkTrackArtist(*library.db, added[10], artist);
    const auto byArtist = library.savePlaylist(
        "Someone's", Data::PlaylistType::smart, std::nullopt,
        Data::Predicate::toJsonText(Data::Predicate(Data::PredicateExpression::forKey(Data::PredicateKey::artistsNames),
                                                    Data::PredicateExpression(std::string("Someone")),
                                                    Data::ComparisonType::equalTo, 0)));
    ASSERT_TRUE(Data::Playlist(library.db.get(), library.plain).appendTracks(added));
    library.preferences->setValue("LibraryTrackListSortManualPlaylists", "1");
    const struct Case {
        const char* write;
        std::int64_t playlist;
        std::vector<Data::TrackSortDescriptor> sort;
    } cases[] = {
        {"a write while change tracking was off", library.library, {{0, true}}},
        {"more rows than the journal holds", library.library, {{0, true}}},
        {"every track's play counted", library.library, {{0, true}}},
        {"an album renamed", library.library, {{2, true}, {0, true}}},
        {"an artist linked", byArtist, {{0, true}}},
        {"a track that ties on every key", library.library, {{4, true}}},
        {"a plain playlist's entries reordered past the journal", library.plain, {{0, true}}},
        {"the list's own rule edited", library.smart, {{0, true}}},
        {"a track of a folder's list deleted, entries of another playlist with it", library.folder, {{0, true}}},
        {"an entry of the folder's plain playlist let go", library.folder, {{0, true}}},
        {"a rule below the folder edited", library.folder, {{0, true}}},
        {"a playlist moved into the folder or out of it", library.folder, {{0, true}}},
        {"the folder's own filter chosen", library.folder, {{0, true}}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        library.preferences->setLibraryTrackListSortDescriptors(c.sort);
        for (const char* place : {"first", "middle", "last"}) {
            SCOPED_TRACE(place);
            const int n = made++;
            const std::string track = std::to_string(added[std::size_t(97 * n + 13) % added.size()]);
            viewPage(*library.model(c.playlist, ListModelMode::RemoteClient), 0, 1);
            const std::string what = c.write;
            if (what == "a write while change tracking was off") {
                library.db->stopChangeTracking();
                execSql(*library.db, retitled("Aaron " + std::to_string(n), track));
                library.db->installChangeTracking();
            } else if (what == "more rows than the journal holds") {
                // The retitle first, then rows of a table the list does not read: the journal
                // keeps the latest rows, not the retitle.
                execSql(*library.db, retitled("Abel " + std::to_string(n), track));
                for (int i = 0; i < 6; ++i)
                    execSql(*library.db, "UPDATE playlists_tracks SET position = position WHERE playlist_id = " +
                                             std::to_string(library.plain));
            } else if (what == "every track's play counted") {
                execSql(*library.db, retitled("Adam " + std::to_string(n), track));
                execSql(*library.db, "UPDATE tracks SET play_count = play_count + 1");
            } else if (what == "an album renamed") {
                // Its sort key the same at the collator's strength, its text another.
                const std::string title = "ALBUM " + std::to_string(1000 + n);
                execSql(*library.db, "UPDATE albums SET title = '" + title + "', sort_title = '" + title +
                                         "', sort_binary_title = collated_string('" + title + "') WHERE album_id = " +
                                         std::to_string(albums[std::size_t(n)]));
            } else if (what == "an artist linked") {
                linkTrackArtist(*library.db, added[std::size_t(97 * n + 13) % added.size()], artist);
            } else if (what == "a track that ties on every key") {
                execSql(*library.db, "UPDATE tracks SET genre = 'Jazz', play_count = play_count + 1 WHERE track_id = " + track);
            } else if (what == "a plain playlist's entries reordered past the journal") {
                // Each of its 3,000 entries let go and written again, as a drag writes them.
                const Data::Playlist plain(library.db.get(), library.plain);
                std::vector<std::int64_t> order;
                for (const auto& entry : plain.trackEntries()) order.push_back(entry.trackId);
                std::rotate(order.begin(), order.begin() + 1 + n % 7, order.end());
                ASSERT_TRUE(plain.replaceTracks(order));
            } else if (what == "a track of a folder's list deleted, entries of another playlist with it") {
                execSql(*library.db, "DELETE FROM tracks WHERE track_id = (SELECT min(track_id) FROM tracks WHERE genre = "
                                     "'Jazz' AND track_id IN (SELECT track_id FROM playlists_tracks WHERE playlist_id = " +
                                         std::to_string(library.plain) + "))");
            } else if (what == "an entry of the folder's plain playlist let go") {
                const Data::Playlist inner(library.db.get(), library.inner);
                ASSERT_TRUE(inner.appendTracks({added[std::size_t(97 * n + 13) % added.size()]}));
                ASSERT_TRUE(inner.removeTracks({0}));
            } else if (what == "a rule below the folder edited") {
                execSql(*library.db, "UPDATE playlists SET predicate = '" +
                                         Data::Predicate::toJsonText(
                                             LocalGenreAlbumsListModel::genrePredicate(n % 2 ? "Jazz" : "Rock")) +
                                         "' WHERE playlist_id = " + std::to_string(library.smart));
            } else if (what == "a playlist moved into the folder or out of it") {
                execSql(*library.db, "UPDATE playlists SET parent_id = " + (n % 2 ? std::to_string(library.folder) : "NULL") +
                                         " WHERE playlist_id = " + std::to_string(library.loose));
            } else if (what == "the folder's own filter chosen") {
                Data::Playlist folder(library.db.get(), library.folder);
                folder.filterBrowser = {Data::FilterBrowserCriterion(5, {std::string(n % 2 ? "Jazz" : "Rock")}, "Genres")};
                ASSERT_TRUE(folder.save());
            } else if (what == "the list's own rule edited") {
                execSql(*library.db, "UPDATE playlists SET predicate = '" +
                                         Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Rock")) +
                                         "' WHERE playlist_id = " + std::to_string(library.smart));
            }
            auto own = library.model(c.playlist, ListModelMode::App);
            rapidjson::Document document;
            document.Parse(viewPage(*own, 0, 1, false).c_str());
            ASSERT_TRUE(document.IsObject() && document.HasMember("totalItems"));
            const std::size_t listed = document["totalItems"].GetUint64();
            const std::size_t offset = sliceOffset(place, listed, std::min<std::size_t>(100, listed));
            const std::string expected = viewPage(*own, offset, 100);
            const std::string page = viewPage(*library.model(c.playlist, ListModelMode::RemoteClient), offset, 100);
            const auto differs = std::mismatch(page.begin(), page.end(), expected.begin(), expected.end());
            EXPECT_TRUE(page == expected) << "from byte " << differs.first - page.begin() << ": "
                                          << page.substr(std::size_t(differs.first - page.begin()), 160)
                                          << "\n  where a whole read gives: "
                                          << expected.substr(std::size_t(differs.second - expected.begin()), 160);
        }
    }
}

// While the library reads a remote slice's records, the main thread goes on: the window's
// work queued behind the request runs before the read ends, at every slice size and place,
// with the application's services or without (their signed-in services are read from the
// library's preferences): writing the slice asks the database nothing from the main thread.
// The slice then answers with the tracks of its rows, read after the wait.
TEST(LocalPlaylistTracks, TheMainThreadGoesOnWhileARemoteSlicesRecordsAreRead)
{
    PlaylistLibrary library;
    constexpr int kTracks = 3000;
    inOneBatch(*library.db, [&] {
        for (int i = 0; i < kTracks; ++i) insertTrack(*library.db, "Track " + std::to_string(100000 + i));
    });
    library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
    const std::size_t listed = kTracks + 4;
    struct Case {
        std::size_t limit;
        std::size_t offset;
        bool oneGoes;  // a track of the slice leaves the library before its record is read
        bool services = false;  // the list belongs to an application with its services
    };
    const Case cases[] = {{10, 0, false},          {10, listed / 2, false},      {10, listed - 10, false},
                          {1000, 0, false},        {1000, listed / 2, false},    {1000, listed - 1000, false},
                          {10, listed / 2, true},  {1000, listed - 1000, true},
                          {10, 0, false, true},    {1000, listed / 2, false, true}, {1000, listed - 1000, false, true},
                          {10, listed / 2, true, true}};
    auto app = searchServerController(*library.db, [](Streaming::Service) { return nullptr; });
    // The tracks the library holds (each case that takes one away leaves one fewer).
    std::size_t held = listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " items at " + std::to_string(c.offset) + (c.oneGoes ? ", one gone" : "") +
                     (c.services ? ", with services" : ""));
        auto list = c.services ? std::make_shared<TracksLocalListModel>(app.get(), ListModelMode::RemoteClient,
                                                                        library.library, library.shared,
                                                                        library.preferences)
                               : library.model(library.library, ListModelMode::RemoteClient);
        list->prepare();
        PlaylistLibrary::load(*list);
        ASSERT_EQ(list->rows.size(), held);
        // The database thread is held until the window's work has run, or, failing that,
        // until the guard gives up on it.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        library.db->runAsync([released] { released.wait(); });
        std::promise<void> reached;
        std::atomic<bool> guardLetGo{false};
        std::thread guard([&, past = reached.get_future()]() mutable {
            if (past.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
                guardLetGo = true;
                release.set_value();
            }
        });
        std::optional<std::int64_t> goneId;
        if (c.oneGoes) {
            goneId = list->rows[c.offset + c.limit / 2].trackId();
            library.db->runAsync([&, id = *goneId] {
                library.db->connection().exec("DELETE FROM tracks WHERE track_id = " + std::to_string(id));
            });
        }
        std::string page;
        const auto asked = library.shared->roundTrips().fromMain;
        list->writePageJson(c.offset, c.limit, [&](const std::string& text) { page = text; }, false);
        bool windowRan = false;
        Dispatch::runOnMain([&] { windowRan = true; });
        const bool ranFirst = !guardLetGo && Dispatch::MainQueue::instance().runUntil([&] { return windowRan; },
                                                                                        std::chrono::minutes(1));
        const bool answeredBefore = !page.empty();
        reached.set_value();
        guard.join();
        if (!guardLetGo) release.set_value();
        ASSERT_FALSE(guardLetGo) << "the request held the main thread until the database was let go";
        EXPECT_TRUE(ranFirst);
        EXPECT_FALSE(answeredBefore);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
        // (A track gone brings a row from past the read records into the slice's margin: that
        // one is read on the spot.)
        if (!c.oneGoes) {
            EXPECT_EQ(library.shared->roundTrips().fromMain, asked) << "the main thread waited on the database for the slice";
        }
        rapidjson::Document document;
        document.Parse(page.c_str());
        ASSERT_TRUE(document.IsObject() && document.HasMember("items"));
        const auto& items = document["items"].GetArray();
        // The track gone leaves the list and its count; the slice holds the tracks after it.
        if (c.oneGoes) --held;
        EXPECT_EQ(document["totalItems"].GetUint64(), held);
        ASSERT_EQ(list->rows.size(), held);
        ASSERT_EQ(items.Size(), std::min(c.limit, list->rows.size() - c.offset));
        for (rapidjson::SizeType i = 0; i < items.Size(); ++i) {
            const auto id = list->rows[c.offset + i].trackId();
            ASSERT_TRUE(id && items[i].HasMember("title"));
            EXPECT_NE(id, goneId);
            EXPECT_EQ(items[i]["title"].GetString(), queryText(*library.db, "SELECT title FROM tracks WHERE track_id = " +
                                                                                  std::to_string(*id)));
        }
        // A reload the track's removal started ends before the next case (and the test).
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list->loading; }, std::chrono::minutes(1)));
        list->close(false);
    }
    library.db->runSync([] {});
    Dispatch::MainQueue::instance().runPending();
    app->libraryDatabase.reset();
    app.reset();
}

// The window's own reads go before a remote client's: a read the window asks while a slice's
// records wait for the database thread runs first, and one asked while they are being read runs
// once the part under way ends, before the rest, at every slice size and place; so does one
// asked while a new view's whole list waits to be read. The slice answers as before, with the
// tracks of its rows.
TEST(LocalPlaylistTracks, TheWindowsReadsGoBeforeARemoteClientsReadsOfTheLibrary)
{
    PlaylistLibrary library;
    constexpr int kTracks = 3000;
    inOneBatch(*library.db, [&] {
        for (int i = 0; i < kTracks; ++i) insertTrack(*library.db, "Track " + std::to_string(100000 + i));
    });
    library.preferences->setLibraryTrackListSortDescriptors({{0, true}});
    const std::size_t listed = kTracks + 4;
    // What the database thread has run, and a hold of it at the remote read's first statement
    // until the window has asked its own read.
    struct Trace {
        std::atomic<long> statements{0};
        std::atomic<bool> holdAtFirst{false};
        std::atomic<bool> reached{false};
        std::promise<void> asked;
    };
    enum class Asked { beforeTheRead, duringTheRead };
    struct Case {
        std::size_t limit;
        std::size_t offset;
        bool viewRead;  // the view has read its list (else the slice is a new view's first)
        Asked asked;
    };
    const Case cases[] = {
        {10, 0, true, Asked::beforeTheRead},          {10, listed / 2, true, Asked::beforeTheRead},
        {10, listed - 10, true, Asked::beforeTheRead}, {1000, 0, true, Asked::beforeTheRead},
        {1000, listed / 2, true, Asked::beforeTheRead}, {1000, listed - 1000, true, Asked::beforeTheRead},
        {1000, 0, true, Asked::duringTheRead},          {1000, listed / 2, true, Asked::duringTheRead},
        {1000, listed - 1000, true, Asked::duringTheRead}, {100, 0, false, Asked::beforeTheRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " items at " + std::to_string(c.offset) + (c.viewRead ? "" : ", new view") +
                     (c.asked == Asked::duringTheRead ? ", asked during the read" : ", asked before the read"));
        // A new view's list once the library has changed since the last read: read whole.
        if (!c.viewRead) execSql(*library.db, "UPDATE tracks SET title = title WHERE title = 'Alpha'");
        auto list = library.model(library.library, ListModelMode::RemoteClient);
        list->prepare();
        if (c.viewRead) PlaylistLibrary::load(*list);
        Trace trace;
        library.db->runSync([&] {
            sqlite3_trace_v2(
                library.db->connection().handle(), SQLITE_TRACE_STMT,
                [](unsigned, void* context, void*, void*) {
                    auto& traced = *static_cast<Trace*>(context);
                    ++traced.statements;
                    if (traced.holdAtFirst.exchange(false)) {
                        traced.reached = true;
                        traced.asked.get_future().wait_for(std::chrono::seconds(10));
                    }
                    return 0;
                },
                &trace);
        });
        // The database thread is held while the slice is asked, so that the remote read waits.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        library.db->runAsync([released] { released.wait(); });
        std::string page;
        list->writePageJson(c.offset, c.limit, [&](const std::string& text) { page = text; }, false);
        std::atomic<long> beforeTheWindow{-1};
        const auto askWindow = [&] {
            library.db->runAsync([&] {
                beforeTheWindow = trace.statements.load();
                library.db->connection().execIgnoringResult("SELECT count(*) FROM tracks");
            });
        };
        long atReached = 0;
        if (c.asked == Asked::beforeTheRead) {
            askWindow();
            release.set_value();
        } else {
            trace.holdAtFirst = true;
            release.set_value();
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return trace.reached.load(); },
                                                                 std::chrono::minutes(1)));
            atReached = trace.statements.load();
            askWindow();
            trace.asked.set_value();
        }
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty() && beforeTheWindow >= 0; },
                                                             std::chrono::minutes(1)));
        const long all = library.db->runSync([&] { return trace.statements.load(); });
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });
        if (c.asked == Asked::beforeTheRead) {
            EXPECT_EQ(beforeTheWindow.load(), 0) << "the window's read waited behind " << all << " statements of the remote's";
        } else {
            // Once the part under way has ended: well before the slice's last record.
            EXPECT_GE(beforeTheWindow.load(), atReached);
            EXPECT_LT(beforeTheWindow.load() - atReached, (all - atReached) / 2)
                << "the window's read waited behind " << beforeTheWindow.load() - atReached << " of the remote's "
                << all - atReached << " statements";
        }
        rapidjson::Document document;
        document.Parse(page.c_str());
        ASSERT_TRUE(document.IsObject() && document.HasMember("items"));
        EXPECT_EQ(document["totalItems"].GetUint64(), listed);
        const auto& items = document["items"].GetArray();
        ASSERT_EQ(items.Size(), std::min(c.limit, listed - c.offset));
        for (rapidjson::SizeType i = 0; i < items.Size(); ++i) {
            const auto id = list->rows[c.offset + i].trackId();
            ASSERT_TRUE(id && items[i].HasMember("title"));
            EXPECT_EQ(items[i]["title"].GetString(), queryText(*library.db, "SELECT title FROM tracks WHERE track_id = " +
                                                                                  std::to_string(*id)));
        }
        list->close(false);
    }
}

}  // namespace TestFile_presenters_lists_LocalPlaylistTracksTest
