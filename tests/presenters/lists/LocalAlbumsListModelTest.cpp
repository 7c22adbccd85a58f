// SPDX-License-Identifier: GPL-3.0-or-later
// The local albums grid on a small library: a fetch always answers once and tells a changed
// result from an unchanged one, a tile's tracks come in disc, track, title and location
// order (only the tile's group in a grouped grid), each group headed by the name its tiles
// show (an artist's, a composer's), opening a tile from another thread reads
// the tile on the main thread, sort numbers from a client never index past the menu, and
// library changes reload the grid only when they touch what it shows; deleting tiles from a
// plain playlist removes their entries (only those still where they were chosen), undoably;
// a dropped playlist adds only the rows it holds itself and ends the selection; a long library
// grid shows its top tiles before the whole read.

#include "controller/app/UndoStack.h"
#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "foundation/records/NavItem.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/FilterBrowser.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/lists/KeptListings.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/LocalPlaylistRows.h"
#include "tests/support/RemoteSlices.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace TestFile_presenters_lists_LocalAlbumsListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Two albums: "Blue" with five tracks over two discs and two genres, "Red" with one track.
struct AlbumsLibrary : LibraryFile {
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::int64_t blue = 0;
    std::int64_t red = 0;
    std::vector<std::int64_t> blueTracks;
    std::int64_t redTrack = 0;

    // In memory: the tables below write by the thousand, and each commit syncs the file.
    AlbumsLibrary() : LibraryFile(memoryTempFolder())
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        blue = insertAlbum(*db, "Blue");
        red = insertAlbum(*db, "Red");
        // (title, disc, track, location, genre), inserted out of play order.
        struct Row { const char* title; int disc; int track; const char* location; const char* genre; };
        const Row rows[] = {{"e", 2, 1, "z.flac", "Jazz"}, {"b", 1, 2, "b.flac", "Jazz"}, {"d", 1, 3, "y.flac", "Bop"},
                            {"c", 1, 3, "x.flac", "Bop"},  {"a", 1, 1, "q.flac", "Jazz"}};
        for (const Row& row : rows) {
            const std::int64_t id = insertTrack(*db, row.title, blue);
            execSql(*db, "UPDATE tracks SET disc_number = " + std::to_string(row.disc) + ", track_number = "
                             + std::to_string(row.track) + ", location_rel_path = '" + row.location + "', genre = '"
                             + row.genre + "', total_time_seconds = 10 WHERE track_id = " + std::to_string(id));
            blueTracks.push_back(id);
        }
        redTrack = insertTrack(*db, "r", red);
        execSql(*db, "UPDATE tracks SET genre = 'Jazz', total_time_seconds = 5 WHERE track_id = "
                         + std::to_string(redTrack));
    }

    std::shared_ptr<AlbumsLocalListModel> libraryGrid(ListModelMode mode = ListModelMode::RemoteRequest)
    {
        return std::make_shared<AlbumsLocalListModel>(nullptr, mode, Data::Playlist::localLibrary(*db, 2), shared,
                                                      preferences);
    }

    Data::Playlist plainPlaylist(const std::vector<std::int64_t>& tracks)
    {
        Data::Playlist playlist(db.get());
        playlist.title = "Mine";
        EXPECT_TRUE(playlist.save());
        EXPECT_TRUE(playlist.appendTracks(tracks));
        return playlist;
    }
    // The playlists a table shows its grids of: a rule of the Jazz albums, a plain playlist of
    // `tracks`, and a folder holding it and a rule of the Rock albums, whose albums the two
    // share in part.
    struct GridPlaylists {
        std::int64_t smart = 0;
        Data::Playlist plain;
        std::int64_t folder = 0;
    };
    GridPlaylists gridPlaylists(const std::vector<std::int64_t>& tracks)
    {
        GridPlaylists made{saveLocalPlaylist(*db, "Jazz", Data::PlaylistType::smart, std::nullopt,
                                             Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Jazz"))),
                           plainPlaylist(tracks), saveLocalPlaylist(*db, "Shelf", Data::PlaylistType::folder)};
        saveLocalPlaylist(*db, "Rock", Data::PlaylistType::smart, made.folder,
                          Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Rock")));
        made.plain.parentId = made.folder;
        EXPECT_TRUE(made.plain.save());
        return made;
    }
};

template <class Done>
void pumpUntil(Done done)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

// Fetches once and returns how often the completion ran once the main queue is idle.
int fetchAnswers(AlbumsLocalListModel& model, bool* lastOk = nullptr)
{
    int answers = 0;
    model.fetchItems([&](bool ok) {
        ++answers;
        if (lastOk) *lastOk = ok;
    });
    pumpUntil([&] { return answers > 0; });
    Dispatch::MainQueue::instance().runUntil([] { return false; }, std::chrono::milliseconds(0));
    return answers;
}

std::vector<std::string> titlesOf(const std::vector<Data::Track>& tracks)
{
    std::vector<std::string> titles;
    for (const auto& track : tracks) titles.push_back(track.title);
    return titles;
}

// The tile's tracks, answered before fetchItemTracks returns: delete and cut collect tile
// after tile in one pass.
std::vector<Data::Track> tracksOfTile(AlbumsLocalListModel& model, std::size_t index)
{
    std::optional<std::vector<Data::Track>> result;
    model.fetchItemTracks(index, [&](std::vector<Data::Track> tracks) { result = std::move(tracks); });
    EXPECT_TRUE(result.has_value()) << "tile " << index << " answered only after returning";
    return result.value_or(std::vector<Data::Track>{});
}

// One page of a view as a client gets it, the view closed after: each page a reference read
// gives is that of a view of its own.
std::string pageOfClosed(AlbumsLocalListModel& model, std::size_t offset, std::size_t limit)
{
    std::string page;
    model.writePageJson(offset, limit, [&](const std::string& text) { page = text; }, false);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
    model.close(false);
    return page;
}

}  // namespace

TEST(LocalAlbumsListModel, EveryFetchAnswersOnceAndTellsWhetherTheTilesChanged)
{
    AlbumsLibrary library;
    auto model = library.libraryGrid();
    std::vector<std::string> lines;
    model->infoLinesCallback = [&](const std::vector<std::string>& given) { lines = given; };
    bool ok = false;
    EXPECT_EQ(fetchAnswers(*model, &ok), 1);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(model->lastFetchChanged);
    ASSERT_EQ(model->items.size(), 2u);
    EXPECT_EQ(model->totalTracks, 6);
    EXPECT_DOUBLE_EQ(model->totalDuration, 55.0);
    EXPECT_EQ(lines.size(), 3u);

    // The same content again: still answered (a waiting page request needs it), unchanged.
    lines.clear();
    EXPECT_EQ(fetchAnswers(*model, &ok), 1);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(model->lastFetchChanged);
    EXPECT_TRUE(lines.empty());

    // A favourite mark is part of what the tile shows.
    execSql(*library.db, "UPDATE albums SET favorite_date = 100 WHERE album_id = " + std::to_string(library.red));
    EXPECT_EQ(fetchAnswers(*model, &ok), 1);
    EXPECT_TRUE(model->lastFetchChanged);
}

// A long library grid opening at its top shows its first tiles before the whole read: the
// grid's first reload holds the tiles of the top of the list (not every album, the whole read
// not done yet); once the read is in, every tile, the first ones unchanged and in their place.
TEST(LocalAlbumsListModel, ALongLibraryGridShowsItsTopBeforeTheWholeRead)
{
    struct CountedGrid final : GridViewPort {
        void detach() override {}
        void reloadAll() override
        {
            std::vector<std::int64_t> ids;
            for (const VignetteItem& tile : model->items) ids.push_back(tile.albumId);
            reloads.push_back({std::move(ids), model->fetchedOnce});
        }
        void reloadItem(std::size_t) override {}
        void insertItems(std::size_t) override {}
        std::vector<std::size_t> visibleItemIndexes() const override { return {}; }
        void scrollTo(std::size_t, bool) override {}
        bool viewAppeared() const override { return true; }
        void setViewAppeared(bool) override {}
        bool isLoaded() const override { return true; }
        void setNeedToReload(bool) override {}
        void updateCellSize(int) override {}
        void setLiveResizing(bool) override {}
        double backingScaleFactor() const override { return 1.0; }
        void setItemImage(std::size_t, const std::vector<std::uint8_t>&, TilePlaceholder) override {}
        void setItemAsset(std::size_t, const std::string&) override {}
        AlbumsLocalListModel* model = nullptr;
        // The tiles held at each reload, and whether the whole read had been taken in.
        std::vector<std::pair<std::vector<std::int64_t>, bool>> reloads;
    };
    struct CountedGrids final : ListViewFactory {
        std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return grid; }
        std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return nullptr; }
        std::shared_ptr<CountedGrid> grid = std::make_shared<CountedGrid>();
    };
    AlbumsLibrary library;
    // More albums than the first read takes, one track each, in one transaction.
    constexpr int kAlbums = 400;
    execSql(*library.db, "BEGIN");
    for (int i = 0; i < kAlbums; ++i) {
        const std::int64_t album = insertAlbum(*library.db, "Album " + std::to_string(100000 - i));
        insertTrack(*library.db, "Track " + std::to_string(i), album);
    }
    execSql(*library.db, "COMMIT");
    const std::int64_t albums = queryInt(*library.db, "SELECT count(*) FROM albums WHERE source = 0");
    auto app = AppController::create(nullptr, nullptr);
    auto model = std::make_shared<AlbumsLocalListModel>(app.get(), ListModelMode::App,
                                                        Data::Playlist::localLibrary(*library.db, 2), library.shared,
                                                        library.preferences);
    const auto factory = std::make_shared<CountedGrids>();
    factory->grid->model = model.get();
    model->viewFactory = factory;
    model->open(190.0);
    model->reload(true);
    pumpUntil([&] { return model->fetchedOnce && !model->loading; });

    const auto& reloads = factory->grid->reloads;
    ASSERT_GE(reloads.size(), 2u);
    const auto& [top, wholeReadIn] = reloads.front();
    EXPECT_FALSE(wholeReadIn) << "the first tiles show before the whole read";
    EXPECT_GT(top.size(), 0u);
    EXPECT_LT(top.size(), std::size_t(albums));
    std::vector<std::int64_t> all;
    for (const VignetteItem& tile : model->items) all.push_back(tile.albumId);
    ASSERT_EQ(all.size(), std::size_t(albums));
    EXPECT_TRUE(std::equal(top.begin(), top.end(), all.begin())) << "the first tiles keep their place";
    EXPECT_EQ(reloads.back().first, all);
    model->close(false);
}

// A new view's first slice of a grid a client can open (the whole library's, a plain
// playlist's), at any size and place, reads nothing once the same grid was read for another
// view and the library has not changed since: the same work at 1,000 and 10,000 albums, and the
// same bytes (count, letters, length, tiles) as the slice of the view that read the grid itself.
// After any write the next new view holds what a read of the window's own (never kept) holds.
TEST(LocalAlbumsListModel, ANewViewsFirstSliceReadsNoMoreOnceTheGridWasRead)
{
    struct Slice {
        std::size_t limit;
        const char* place;
    };
    const Slice slices[] = {{10, "first"},  {10, "middle"},  {10, "last"},  {100, "first"}, {100, "middle"},
                            {100, "last"},  {1000, "first"}, {1000, "middle"}, {1000, "last"}};
    const char* const kinds[] = {"the whole library", "a plain playlist"};
    std::map<int, std::vector<Testing::StatementWork>> work;
    for (const int albums : {1000, 10000}) {
        SCOPED_TRACE(std::to_string(albums) + " albums");
        AlbumsLibrary library;
        std::vector<std::int64_t> added;
        inOneBatch(*library.db, [&] {
            for (int i = 0; i < albums; ++i) {
                // Titles under several letters, so that the page carries its index.
                const auto album = insertAlbum(*library.db, std::string(1, char('A' + i % 20)) + " " + std::to_string(100000 + i));
                for (int track = 0; track < 2; ++track)
                    added.push_back(insertTrack(*library.db, "Track " + std::to_string(track), album));
            }
            // Their length, in one statement: one a track cost most of the fixture's time.
            std::string ids;
            for (const auto id : added) ids += (ids.empty() ? "[" : ",") + std::to_string(id);
            auto timed = library.db->connection().cachedStatement(
                "UPDATE tracks SET total_time_seconds = 61.25 WHERE track_id IN (SELECT value FROM json_each(?))");
            timed->bindText(1, ids + "]");
            timed->run();
        });
        Data::Playlist plain = library.plainPlaylist(added);
        Testing::StatementWork counted;
        Testing::countStatementWork(*library.db, counted);
        const auto grid = [&](const std::string& kind, ListModelMode mode) {
            auto model = std::make_shared<AlbumsLocalListModel>(
                nullptr, mode, kind == "a plain playlist" ? plain : Data::Playlist::localLibrary(*library.db, 2),
                library.shared, library.preferences);
            model->sortKeys = {{2, true}};
            model->prepare();
            return model;
        };
        const auto pageOf = [](AlbumsLocalListModel& model, std::size_t offset, std::size_t limit) {
            std::string page;
            model.writePageJson(offset, limit, [&](const std::string& text) { page = text; }, false);
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
            return page;
        };
        for (const std::string kind : kinds) {
            SCOPED_TRACE(kind);
            auto reader = grid(kind, ListModelMode::RemoteClient);
            pageOf(*reader, 0, 1);
            const std::size_t listed = reader->items.size();
            ASSERT_GE(listed, std::size_t(albums));
            ASSERT_FALSE(reader->indexLetters.empty());
            for (const Slice& c : slices) {
                SCOPED_TRACE(std::to_string(c.limit) + " tiles, " + c.place);
                const std::size_t offset = sliceOffset(c.place, listed, c.limit);
                auto fresh = grid(kind, ListModelMode::RemoteClient);
                // What the grid read to take later writes in is read by a task of its own, queued
                // behind the window's: a task queued from another thread comes after it.
                std::thread([&] { library.db->runSync([] {}); }).join();
                library.db->runSync([&] { counted = {}; });
                const std::string page = pageOf(*fresh, offset, c.limit);
                work[albums].push_back(library.db->runSync([&] { return counted; }));
                EXPECT_EQ(page, pageOf(*reader, offset, c.limit));
                ASSERT_NO_FATAL_FAILURE(expectSlicePage(page, listed, std::min(c.limit, listed - offset)));
                EXPECT_LE(work[albums].back().statements, 20);
                EXPECT_LE(work[albums].back().rows, 20);
                fresh->close(false);
            }
            reader->close(false);
        }
        const struct Change {
            const char* what;
            std::string sql;
        } changes[] = {
            {"an album retitled to come first", "UPDATE albums SET title = 'AAA' WHERE title = 'T 100019'"},
            {"a track deleted", "DELETE FROM tracks WHERE track_id = " + std::to_string(added[5])},
            {"a length edited", "UPDATE tracks SET total_time_seconds = 999.5 WHERE track_id = " + std::to_string(added[7])},
            {"a playlist entry appended", ""},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            for (const std::string kind : kinds) {
                auto reader = grid(kind, ListModelMode::RemoteClient);
                pageOf(*reader, 0, 1);
                reader->close(false);
            }
            if (change.sql.empty()) ASSERT_TRUE(plain.appendTracks({added[0]}));
            else execSql(*library.db, change.sql);
            for (const std::string kind : kinds) {
                SCOPED_TRACE(kind);
                auto fresh = grid(kind, ListModelMode::RemoteClient);
                rapidjson::Document document;
                document.Parse(pageOf(*fresh, 0, 10).c_str());
                ASSERT_TRUE(document.IsObject() && document.HasMember("items"));
                auto own = grid(kind, ListModelMode::App);
                fetchAnswers(*own);
                ASSERT_EQ(fresh->items.size(), own->items.size());
                for (std::size_t i = 0; i < own->items.size(); ++i) ASSERT_EQ(fresh->items[i].albumId, own->items[i].albumId);
                EXPECT_EQ(fresh->totalTracks, own->totalTracks);
                EXPECT_DOUBLE_EQ(document["totalDuration"].GetDouble(), own->totalDuration);
                fresh->close(false);
                own->close(false);
            }
        }
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });
    }
    for (std::size_t i = 0; i < work[1000].size(); ++i) {
        EXPECT_LE(work[10000][i].statements, work[1000][i].statements) << "case " << i;
        EXPECT_LE(work[10000][i].rows, work[1000][i].rows) << "case " << i;
    }
}

// The first new view of an albums grid a client can open after a write to the library, at every
// slice size and place: whatever was written (a play counted, a rating, a track retitled, its
// length, a track added, deleted, moved to another album or out of the rule, an album's last
// track deleted, an album retitled to another place, favourited, given a cover, added or
// deleted, an album artist linked or let go, an artist renamed, a playlist's entry, the grid's
// place kept), the grids in their albums' own order (the library's by album title either way
// and by album artist, grouped by album artist either way, with composers named, a smart
// playlist's, a plain playlist's, a playlist folder's, whose rule's and plain playlist's albums
// are merged) read what the slice holds and the albums written, the same work at 2,000 and
// 20,000 albums, and every grid's page, those that read the whole grid again too (by year, a
// plain playlist's or a folder's), is byte for byte
// the page of a whole read of the window's own after the write, whenever the view hears of the
// write beside its own reads (as it comes, before its read of the grid, after it).
TEST(LocalAlbumsListModel, TheFirstViewAfterAWriteReadsWhatItHoldsAndShowsTheLibraryAsItIs)
{
    struct Slice {
        std::size_t limit;
        const char* place;
    };
    const Slice slices[] = {{10, "first"},  {10, "middle"},  {10, "last"},  {100, "first"}, {100, "middle"},
                            {100, "last"},  {1000, "first"}, {1000, "middle"}, {1000, "last"}};
    // When the first view hears of the write, beside its own reads: each moment meets every
    // slice size and every place.
    enum class Moment { asItComes, heldUntilHeard, readBeforeHeard };
    const auto momentName = [](Moment moment) {
        return moment == Moment::heldUntilHeard    ? std::string("the database held until the view heard")
               : moment == Moment::readBeforeHeard ? std::string("the view's read over before it heard")
                                                   : std::string("the write heard as it comes");
    };
    struct Grid {
        const char* name;
        std::vector<Data::TrackSortDescriptor> sort;
        bool grouped;
        int subtitle;
        // Read again after every write: measured for its page, not for its work.
        bool readAgain;
        // Ordered by a track's key, whose whole read (which every case is compared with) costs
        // most: at the longer library, every third write alone.
        bool byTrackKey = false;
    };
    const Grid grids[] = {{"the library by album title", {}, false, 0, false},
                          {"the library by album title, descending", {{2, false}}, false, 0, false},
                          {"the library by album artist and title", {{3, true}, {2, true}}, false, 0, false},
                          {"the library with its composers", {{2, true}}, false, 1, false},
                          {"a smart playlist by album title", {{2, true}}, false, 0, false},
                          {"the library grouped by album artist", {{3, true}}, true, 0, false},
                          {"the library grouped by album artist, descending, then by title", {{3, false}, {2, true}}, true, 0, false},
                          {"the library by year", {{16, true}}, false, 0, false, true},
                          {"the library by added date, descending", {{17, false}}, false, 0, false, true},
                          {"the library by genre, then year descending", {{4, true}, {16, false}}, false, 0, false, true},
                          {"the library grouped by composer, with its composers", {{5, true}}, true, 1, false, true},
                          {"the library grouped by year", {{16, true}}, true, 0, false, true},
                          {"the recently added albums", {{17, false}}, false, 0, false, true},
                          {"a plain playlist", {{2, true}}, false, 0, false},
                          {"a plain playlist by year", {{16, true}}, false, 0, true},
                          {"a playlist folder", {{2, true}}, false, 0, false},
                          {"a playlist folder by album artist, descending", {{3, false}, {2, true}}, false, 0, false},
                          {"a playlist folder by year", {{16, true}}, false, 0, true}};
    const char* const writes[] = {"a play counted",
                                  "a rating",
                                  "a track retitled",
                                  "a track's year and composer retagged",
                                  "a length edited",
                                  "a track added to an album",
                                  "a track deleted",
                                  "a track moved to another album",
                                  "a track moved out of the genre",
                                  "an album's last track deleted",
                                  "an album retitled to come first",
                                  "an album retitled into the middle",
                                  "an album favourited",
                                  "an album's cover set",
                                  "an album added with a track",
                                  "an album deleted",
                                  "an album artist linked",
                                  "an album artist let go",
                                  "an artist renamed",
                                  "a playlist entry appended",
                                  "a playlist entry removed",
                                  "a playlist's entries reordered",
                                  "the grid's place kept"};
    for (const int albums : {2000, 20000}) {
        SCOPED_TRACE(std::to_string(albums) + " albums");
        AlbumsLibrary library;
        std::vector<std::int64_t> albumIds, tracks, artists;
        inOneBatch(*library.db, [&] {
            for (int i = 0; i < albums / 10; ++i) artists.push_back(insertArtist(*library.db, "Artist " + std::to_string(5000 + i)));
            for (int i = 0; i < albums; ++i) {
                // Titles under several letters, so that the page carries its index.
                const auto album = insertAlbum(*library.db, std::string(1, char('A' + i % 20)) + " " + std::to_string(100000 + i));
                albumIds.push_back(album);
                linkAlbumArtist(*library.db, album, artists[std::size_t(i / 10)]);
                for (int track = 0; track < 2; ++track)
                    tracks.push_back(insertTrack(*library.db, "Track " + std::to_string(track), album));
            }
            // The album artists' keys; every third album composed.
            execSql(*library.db, "UPDATE albums SET sort_binary_album_artists = (SELECT artist.sort_binary_name FROM "
                                 "albums_artists link JOIN artists artist ON artist.artist_id = link.artist_id WHERE "
                                 "link.album_id = albums.album_id), composer_id = CASE WHEN album_id % 3 = 0 THEN (SELECT "
                                 "artist_id FROM albums_artists WHERE albums_artists.album_id = albums.album_id) END");
            execSql(*library.db, "INSERT INTO images (image_id, data) VALUES (1234, X'00')");
            // Lengths that add up differently in another order; a genre by album; and the track
            // keys some grids are ordered by, each album's two tracks apart, so that a tile's
            // place hangs on the track it is read from: years shared by many albums, composers
            // (the album artist and the next one) with their sort keys, and an added date of the
            // last days for a hundred albums at any size, of long ago for the others. One pass
            // over the tracks.
            const std::string composer = "min((SELECT artist_id FROM albums_artists link WHERE link.album_id = "
                                         "tracks.album_id) + track_id % 2, (SELECT max(artist_id) FROM artists))";
            execSql(*library.db, "UPDATE tracks SET total_time_seconds = 60.1 + (track_id % 7) * 0.37, genre = "
                                 "CASE WHEN album_id % 4 = 3 THEN 'Rock' ELSE 'Jazz' END, "
                                 "year = 1950 + album_id % 37 + track_id % 2, composer_id = " + composer +
                                     ", sort_binary_composer = (SELECT sort_binary_name FROM artists WHERE "
                                     "artists.artist_id = " + composer + "), "
                                 "added_date = CASE WHEN album_id % " + std::to_string(albums / 100) +
                                     " = 0 THEN julianday('now') - 1 - album_id % 7 - track_id % 2 * 0.5 ELSE "
                                     "julianday('now') - 400 - album_id % 50 - track_id % 2 * 0.5 END");
        });
        const std::int64_t recent =
            *Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::recentlyAdded, *library.db).playlistId;
        auto [smart, plain, folder] = library.gridPlaylists({tracks.begin(), tracks.begin() + 600});
        const std::int64_t libraryId = *Data::Playlist::localLibrary(*library.db, 2).playlistId;
        // Counted over each case's two views alone: from before the first to after the second.
        Testing::StatementWork counted;
        const auto gridOf = [&](const Grid& grid, ListModelMode mode) {
            const std::string name = grid.name;
            auto model = std::make_shared<AlbumsLocalListModel>(
                nullptr, mode,
                name.rfind("a plain playlist", 0) == 0 ? Data::Playlist(library.db.get(), *plain.playlistId)
                : name.rfind("a playlist folder", 0) == 0 ? Data::Playlist(library.db.get(), folder)
                : name.rfind("a smart", 0) == 0 ? Data::Playlist(library.db.get(), smart)
                : name == "the recently added albums" ? Data::Playlist(library.db.get(), recent)
                                                : Data::Playlist::localLibrary(*library.db, 2),
                library.shared, library.preferences);
            model->sortKeys = grid.sort;
            model->groupByFirstKey = grid.grouped;
            model->subtitleType = grid.subtitle;
            model->prepare();
            return model;
        };
        const auto pageOf = pageOfClosed;
        // The n-th write takes the n-th row of a stride through them, never one deleted.
        int made = 0;
        std::set<std::int64_t> goneTracks, goneAlbums;
        const auto write = [&](const std::string& what) {
            const int n = made++;
            const auto pick = [&](const std::vector<std::int64_t>& from, const std::set<std::int64_t>& gone, int stride) {
                std::size_t at = std::size_t(stride * n + 5) % from.size();
                while (gone.count(from[at])) at = (at + 1) % from.size();
                return from[at];
            };
            const auto track = [&](int stride) { return std::to_string(pick(tracks, goneTracks, stride)); };
            const auto album = [&](int stride) { return std::to_string(pick(albumIds, goneAlbums, stride)); };
            const auto retitled = [&](const std::string& title, const std::string& id) {
                return "UPDATE albums SET title = '" + title + "', sort_title = '" + title +
                       "', sort_binary_title = collated_string('" + title + "') WHERE album_id = " + id;
            };
            char number[8];
            std::snprintf(number, sizeof number, "%05d", n);
            if (what == "a play counted")
                execSql(*library.db, "UPDATE tracks SET play_count = play_count + 1, last_played_date = 2460000.5 "
                                     "WHERE track_id = " + track(37));
            else if (what == "a rating")
                execSql(*library.db, "UPDATE tracks SET rating = 80 WHERE track_id = " + track(41));
            else if (what == "a track retitled")
                execSql(*library.db, "UPDATE tracks SET title = 'Again' WHERE track_id = " + track(43));
            else if (what == "a track's year and composer retagged") {
                const std::string composer = std::to_string(artists[std::size_t(13 * n + 2) % artists.size()]);
                execSql(*library.db, "UPDATE tracks SET year = " + std::to_string(1940 + n % 60) + ", composer_id = " +
                                         composer + ", sort_binary_composer = (SELECT sort_binary_name FROM artists "
                                         "WHERE artist_id = " + composer + ") WHERE track_id = " + track(109));
            }
            else if (what == "a length edited")
                execSql(*library.db, "UPDATE tracks SET total_time_seconds = 999.3 WHERE track_id = " + track(47));
            else if (what == "a track added to an album") {
                const auto id = insertTrack(*library.db, std::string("Added ") + number, pick(albumIds, goneAlbums, 53));
                execSql(*library.db, "UPDATE tracks SET genre = 'Jazz', total_time_seconds = 42.7 WHERE track_id = " +
                                         std::to_string(id));
                tracks.push_back(id);
            } else if (what == "a track deleted") {
                const auto id = pick(tracks, goneTracks, 59);
                goneTracks.insert(id);
                execSql(*library.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(id));
            } else if (what == "a track moved to another album")
                execSql(*library.db, "UPDATE tracks SET album_id = " + album(61) + " WHERE track_id = " + track(67));
            else if (what == "a track moved out of the genre")
                execSql(*library.db, "UPDATE tracks SET genre = 'Rock' WHERE track_id = " + track(71));
            else if (what == "an album's last track deleted") {
                const auto id = pick(albumIds, goneAlbums, 73);
                goneAlbums.insert(id);
                library.db->runSync([&] {
                    auto its = library.db->connection().cachedStatement("SELECT track_id FROM tracks WHERE album_id = ?");
                    its->bindInt64(1, id);
                    while (its->step()) goneTracks.insert(its->columnInt64(0));
                });
                execSql(*library.db, "DELETE FROM tracks WHERE album_id = " + std::to_string(id));
            } else if (what == "an album retitled to come first")
                execSql(*library.db, retitled(std::string("AAA ") + number, album(79)));
            else if (what == "an album retitled into the middle")
                execSql(*library.db, retitled(std::string("K 1005") + number, album(83)));
            else if (what == "an album favourited")
                execSql(*library.db, "UPDATE albums SET favorite_date = 2460000.5 WHERE album_id = " + album(89));
            else if (what == "an album's cover set")
                execSql(*library.db, "UPDATE albums SET frontcover_image_id = 1234 WHERE album_id = " + album(97));
            else if (what == "an album added with a track") {
                const auto id = insertAlbum(*library.db, std::string("M 2") + number);
                albumIds.push_back(id);
                linkAlbumArtist(*library.db, id, artists[std::size_t(n) % artists.size()]);
                const auto added = insertTrack(*library.db, std::string("New ") + number, id);
                execSql(*library.db, "UPDATE tracks SET genre = 'Jazz', total_time_seconds = 42.7 WHERE track_id = " +
                                         std::to_string(added));
                tracks.push_back(added);
            } else if (what == "an album deleted") {
                const auto id = pick(albumIds, goneAlbums, 101);
                goneAlbums.insert(id);
                execSql(*library.db, "DELETE FROM albums WHERE album_id = " + std::to_string(id));
            } else if (what == "an album artist linked")
                linkAlbumArtist(*library.db, pick(albumIds, goneAlbums, 103), artists[std::size_t(7 * n + 1) % artists.size()]);
            else if (what == "an album artist let go")
                execSql(*library.db, "DELETE FROM albums_artists WHERE album_id = " + album(107));
            else if (what == "an artist renamed") {
                const std::string name = std::string("Renamed ") + number;
                execSql(*library.db, "UPDATE artists SET name = '" + name + "', sort_name = '" + name +
                                         "', sort_binary_name = collated_string('" + name + "') WHERE artist_id = " +
                                         std::to_string(artists[std::size_t(11 * n + 3) % artists.size()]));
            } else if (what == "a playlist entry appended")
                ASSERT_TRUE(plain.appendTracks({pick(tracks, goneTracks, 3)}));
            else if (what == "a playlist entry removed") {
                const auto held = plain.trackEntries();
                ASSERT_TRUE(plain.removeTracks({held[std::size_t(7 * n) % held.size()].position}));
            } else if (what == "a playlist's entries reordered") {
                // As a drag writes them: every entry again, one of the top's now at the end.
                std::vector<std::int64_t> order;
                for (const auto& entry : plain.trackEntries()) order.push_back(entry.trackId);
                std::rotate(order.begin() + 1, order.begin() + 2, order.end());
                ASSERT_TRUE(plain.replaceTracks(order));
            }
            else if (what == "the grid's place kept")
                execSql(*library.db, "UPDATE playlists SET viewtype = 2, view_scroll_position = " + std::to_string(n % 5) +
                                         " WHERE playlist_id IN (" + std::to_string(libraryId) + ", " +
                                         std::to_string(smart) + ", " + std::to_string(folder) + ")");
        };
        // The grid the last case's second view left read as the file is now.
        const Grid* keptGrid = nullptr;
        for (std::size_t g = 0; g < std::size(grids); ++g) {
            const Grid& grid = grids[g];
            SCOPED_TRACE(grid.name);
            for (std::size_t w = 0; w < std::size(writes); ++w) {
                const std::string what = writes[w];
                SCOPED_TRACE(what);
                // A plain playlist's entries removed or reordered reach no other grid's read
                // than its own and its folder's.
                if ((what == "a playlist entry removed" || what == "a playlist's entries reordered") &&
                    std::string(grid.name).rfind("a plain playlist", 0) != 0 &&
                    std::string(grid.name).rfind("a playlist folder", 0) != 0)
                    continue;
                for (std::size_t s = 0; s < std::size(slices); ++s) {
                    const Slice& c = slices[s];
                    SCOPED_TRACE(std::to_string(c.limit) + " tiles, " + c.place);
                    // The grids read again every time are shown at the shorter library alone.
                    if (grid.readAgain && albums != 2000) continue;
                    // What a write costs the first view does not hang on the slice, so not
                    // every grid and write takes every slice. At the shorter library each
                    // takes every size once, each at another place, the places turning with
                    // the grid and the write; the longer library takes one slice, in a Latin
                    // square: each write meets every slice among the grids, and each grid
                    // every slice among the writes. A grid by a track's key takes there every
                    // third write, the slices turning with them.
                    const std::size_t size = s / 3, place = s % 3, turn = g + w;
                    if (albums == 2000 ? place != (size + turn) % 3
                        : grid.byTrackKey ? turn % 3 != 0 || s != (w / 3 + g) % std::size(slices)
                                          : s != turn % std::size(slices))
                        continue;
                    // A client's view read the grid (or took it in from the write before; the
                    // second view of the case before, when it was of the same grid, left it so),
                    // and what takes writes in was read behind it: the tasks other threads queued
                    // on the database thread before a task queued from another thread now are done.
                    if (keptGrid != &grid) pageOf(*gridOf(grid, ListModelMode::RemoteClient), 0, 1);
                    keptGrid = nullptr;
                    std::thread([&] { library.db->runSync([] { return true; }); }).join();
                    ASSERT_NO_FATAL_FAILURE(write(what));
                    const std::string name = grid.name;
                    const std::size_t listed = std::size_t(queryInt(
                        *library.db,
                        name.rfind("a plain playlist", 0) == 0
                            ? "SELECT count(DISTINCT album.album_id) FROM playlists_tracks entry JOIN tracks ON "
                              "tracks.track_id = entry.track_id JOIN albums album ON album.album_id = tracks.album_id "
                              "WHERE album.source = 0 AND entry.playlist_id = " + std::to_string(*plain.playlistId)
                        : name.rfind("a playlist folder", 0) == 0
                            ? "SELECT count(DISTINCT album.album_id) FROM tracks JOIN albums album ON album.album_id = "
                              "tracks.album_id WHERE album.source = 0 AND (tracks.genre = 'Rock' OR tracks.track_id IN "
                              "(SELECT track_id FROM playlists_tracks WHERE playlist_id = " +
                                  std::to_string(*plain.playlistId) + "))"
                            : std::string("SELECT count(*) FROM (SELECT 1 FROM albums album JOIN tracks ON "
                                          "tracks.album_id = album.album_id WHERE album.source = 0") +
                                  (name.rfind("a smart", 0) == 0 ? " AND tracks.genre = 'Jazz'"
                                   : name == "the recently added albums" ? " AND tracks.added_date >= julianday('now') - 15"
                                                                         : "") +
                                  " GROUP BY album.album_id" +
                                  (name == "the library grouped by year"       ? ", tracks.year"
                                   : name.find("grouped by composer") != std::string::npos ? ", tracks.composer_id"
                                                                                  : "") +
                                  ")"));
                    const std::size_t offset = sliceOffset(c.place, listed, std::min(c.limit, listed));
                    auto first = gridOf(grid, ListModelMode::RemoteClient);
                    Testing::countStatementWork(*library.db, counted);
                    library.db->runSync([&] { counted = {}; });
                    // The moment the view hears of the write, as the machine's load may place it:
                    // as it comes; the database thread held from before the view asks for its
                    // slice until the view has heard; the view's read of the grid over before it
                    // hears.
                    const Moment moment = Moment((s + s / 3) % 3);
                    SCOPED_TRACE(momentName(moment));
                    std::string page;
                    if (moment == Moment::asItComes) {
                        page = pageOf(*first, offset, c.limit);
                    } else {
                        std::promise<void> release;
                        std::shared_future<void> released = release.get_future().share();
                        if (moment == Moment::heldUntilHeard)
                            library.db->runAsync([released] { released.wait_for(std::chrono::seconds(10)); });
                        // The view listens before the test does: when the test hears, so has it.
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
                    const Testing::StatementWork firstWork = library.db->runSync([&] { return counted; });
                    // The same slice of a second view, the grid now kept as it is: what the page
                    // itself reads, which the write costs the first view no more than.
                    library.db->runSync([&] { counted = {}; });
                    pageOf(*gridOf(grid, ListModelMode::RemoteClient), offset, c.limit);
                    const Testing::StatementWork pageWork = library.db->runSync([&] { return counted; });
                    Testing::stopCountingStatementWork(*library.db);
                    keptGrid = &grid;
                    ASSERT_NO_FATAL_FAILURE(expectSlicePage(page, listed, std::min(c.limit, listed - offset)));
                    const std::string expected = pageOf(*gridOf(grid, ListModelMode::App), offset, c.limit);
                    EXPECT_EQ(Testing::pageDifference(page, expected), "");
                    // What the write costs beyond the page, the same bound at either size: the
                    // albums and tracks written read again (an artist renamed rewrites the keys
                    // of its ten albums, more once others were linked to it, and their tracks,
                    // and of the tracks it composed), the figures read once, the journal's
                    // place; the page itself reads no more than 20 statements and rows.
                    // A playlist's entries removed or reordered are read again by their rows: those
                    // moved on or written again, at most every entry.
                    // A folder's albums are read again by two statements each, its rule's and its
                    // plain playlist's, and its figures' read first finds the playlists below it.
                    const long bound = (what == "an artist renamed" ? 160
                        : what == "a playlist entry removed" || what == "a playlist's entries reordered"
                            ? long(plain.trackEntries().size()) + 16
                            : 16) + (name.rfind("a playlist folder", 0) == 0 ? 4 : 0);
                    if (!grid.readAgain) {
                        EXPECT_LE(pageWork.statements, 20);
                        EXPECT_LE(pageWork.rows, 20);
                        EXPECT_LE(firstWork.statements - pageWork.statements, bound);
                        EXPECT_LE(firstWork.rows - pageWork.rows, bound);
                    }
                }
            }
        }
    }
}

// A playlist folder's kept grid takes in what is written to the library and to the entries of
// the plain playlists below it, at any depth; what it cannot take in it reads again: a rule
// below it edited, a playlist or a folder moved into it or out of it, a playlist below it
// deleted, a rule that reads the clock put below it, its own filter chosen. Each first view
// after such a write, at the top, the middle and the end, gives the page of a whole read after it.
TEST(LocalAlbumsListModel, AFolderGridTakesInOrReadsAgainWhatIsWrittenBelowIt)
{
    AlbumsLibrary library;
    std::vector<std::int64_t> tracks;
    inOneBatch(*library.db, [&] {
        for (int i = 0; i < 300; ++i) {
            const auto album = insertAlbum(*library.db, std::string(1, char('A' + i % 20)) + " " + std::to_string(1000 + i));
            for (int track = 0; track < 2; ++track)
                tracks.push_back(insertTrack(*library.db, "Track " + std::to_string(track), album));
        }
        execSql(*library.db, "UPDATE tracks SET total_time_seconds = 60.1 + (track_id % 7) * 0.37, genre = CASE WHEN "
                             "album_id % 4 = 3 THEN 'Rock' ELSE 'Jazz' END, added_date = julianday('now') - 400");
    });
    using Key = Data::PredicateExpression;
    const std::string lastFortnight = Data::Predicate::toJsonText(Data::Predicate(
        Key::forKey(Data::PredicateKey::addedDate),
        Key::forFunction(Data::PredicateFunction::subtract, {Key::forFunction(Data::PredicateFunction::now, {}), Key(std::int64_t{15})}),
        Data::ComparisonType::greaterThanOrEqualTo));
    // The folder: a rule, a plain playlist, and a folder of its own holding another; beside it
    // a plain playlist, a folder with a plain playlist and a rule over the last days, each moved
    // in and out.
    const auto folder = saveLocalPlaylist(*library.db, "Shelf", Data::PlaylistType::folder);
    const auto rule = saveLocalPlaylist(*library.db, "Rock", Data::PlaylistType::smart, folder,
                                        Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("Rock")));
    const auto inner = saveLocalPlaylist(*library.db, "Inner", Data::PlaylistType::folder, folder);
    const auto plainOf = [&](const char* title, std::optional<std::int64_t> parent, std::size_t from, std::size_t count) {
        const auto id = saveLocalPlaylist(*library.db, title, Data::PlaylistType::normal, parent);
        EXPECT_TRUE(Data::Playlist(library.db.get(), id).appendTracks({tracks.begin() + long(from), tracks.begin() + long(from + count)}));
        return id;
    };
    const auto mine = plainOf("Mine", folder, 0, 80);
    const auto deep = plainOf("Deep", inner, 60, 80);
    const auto loose = plainOf("Loose", std::nullopt, 200, 40);
    const auto away = saveLocalPlaylist(*library.db, "Away", Data::PlaylistType::folder);
    plainOf("Far", away, 300, 40);
    const auto recent = saveLocalPlaylist(*library.db, "Fortnight", Data::PlaylistType::smart, std::nullopt, lastFortnight);
    // One deleted at each place.
    const std::int64_t briefs[] = {plainOf("Brief", folder, 560, 5), plainOf("Brief", inner, 565, 5), plainOf("Brief", folder, 60, 5)};
    int deleted = 0;
    execSql(*library.db, "UPDATE tracks SET added_date = julianday('now') - 1 WHERE track_id IN (" +
                             std::to_string(tracks[400]) + ", " + std::to_string(tracks[401]) + ")");
    const auto pageOf = pageOfClosed;
    const auto grid = [&](ListModelMode mode) {
        auto model = std::make_shared<AlbumsLocalListModel>(nullptr, mode, Data::Playlist(library.db.get(), folder),
                                                            library.shared, library.preferences);
        model->sortKeys = {{2, true}};
        model->prepare();
        return model;
    };
    const auto parentOf = [&](std::int64_t playlist, const std::string& parent) {
        execSql(*library.db, "UPDATE playlists SET parent_id = " + parent + " WHERE playlist_id = " + std::to_string(playlist));
    };
    const char* const writes[] = {"a track played",
                                  "an entry appended to the plain playlist below a folder below it",
                                  "an entry of its plain playlist let go",
                                  "a track listed twice below it deleted",
                                  "a track moved under its rule",
                                  "a rule below it edited",
                                  "a plain playlist moved into it or out of it",
                                  "a folder moved into it or out of it",
                                  "a rule that reads the clock moved into it or out of it",
                                  "a playlist below it deleted",
                                  "its own filter chosen"};
    int made = 0;
    std::set<std::int64_t> gone;
    for (const std::string what : writes) {
        SCOPED_TRACE(what);
        for (const char* place : {"first", "middle", "last"}) {
            SCOPED_TRACE(place);
            const int n = made++;
            const auto pick = [&](int stride) {
                std::size_t at = std::size_t(stride * n + 5) % 140;
                while (gone.count(tracks[at])) ++at;
                return tracks[at];
            };
            // A client's view read the grid (or took it in from the write before), and what takes
            // writes in was read behind it.
            pageOf(*grid(ListModelMode::RemoteClient), 0, 1);
            std::thread([&] { library.db->runSync([] { return true; }); }).join();
            if (what == "a track played")
                execSql(*library.db, "UPDATE tracks SET play_count = play_count + 1 WHERE track_id = " + std::to_string(pick(7)));
            else if (what == "an entry appended to the plain playlist below a folder below it")
                ASSERT_TRUE(Data::Playlist(library.db.get(), deep).appendTracks({tracks[std::size_t(420 + n)]}));
            else if (what == "an entry of its plain playlist let go")
                ASSERT_TRUE(Data::Playlist(library.db.get(), mine).removeTracks({std::int64_t(n % 5)}));
            else if (what == "a track listed twice below it deleted") {
                // Mine and Deep share the tracks from 60 to 80.
                const auto id = tracks[std::size_t(60 + n)];
                gone.insert(id);
                execSql(*library.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(id));
            } else if (what == "a track moved under its rule")
                execSql(*library.db, "UPDATE tracks SET genre = 'Rock' WHERE track_id = " + std::to_string(tracks[std::size_t(500 + n)]));
            else if (what == "a rule below it edited")
                execSql(*library.db, "UPDATE playlists SET predicate = '" +
                                         Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate(n % 2 ? "Jazz" : "Rock")) +
                                         "' WHERE playlist_id = " + std::to_string(rule));
            else if (what == "a plain playlist moved into it or out of it")
                parentOf(loose, n % 2 ? std::to_string(folder) : "NULL");
            else if (what == "a folder moved into it or out of it")
                parentOf(away, n % 2 ? std::to_string(inner) : "NULL");
            else if (what == "a rule that reads the clock moved into it or out of it")
                parentOf(recent, n % 2 ? std::to_string(folder) : "NULL");
            else if (what == "a playlist below it deleted")
                execSql(*library.db, "DELETE FROM playlists WHERE playlist_id = " + std::to_string(briefs[deleted++]));
            else if (what == "its own filter chosen") {
                Data::Playlist record(library.db.get(), folder);
                record.filterBrowser = {Data::FilterBrowserCriterion(5, {std::string(n % 2 ? "Jazz" : "Rock")}, "Genres")};
                ASSERT_TRUE(record.save());
            }
            auto own = grid(ListModelMode::App);
            fetchAnswers(*own);
            const std::size_t listed = own->items.size();
            ASSERT_GT(listed, 0u);
            const std::size_t offset = sliceOffset(place, listed, std::min<std::size_t>(100, listed));
            const std::string expected = pageOf(*own, offset, 100);
            const std::string page = pageOf(*grid(ListModelMode::RemoteClient), offset, 100);
            EXPECT_EQ(Testing::pageDifference(page, expected), "");
        }
    }
}

// A grid whose rule reads the clock loses an album as time passes, with nothing written: a
// client's view of it after that (a new one, or one already open read again) gives the grid as
// a whole read gives it then, whether the library wrote anything since the last view or not,
// for a rule of the user's over the last days as for the recently added albums, which the
// clock ages alone.
TEST(LocalAlbumsListModel, AGridWhoseRuleReadsTheClockShowsAClientWhatTheClockLeftOfIt)
{
    using Key = Data::PredicateExpression;
    const Data::Predicate lastFortnight(
        Key::forKey(Data::PredicateKey::addedDate),
        Key::forFunction(Data::PredicateFunction::subtract, {Key::forFunction(Data::PredicateFunction::now, {}), Key(std::int64_t{15})}),
        Data::ComparisonType::greaterThanOrEqualTo);
    const auto pageOf = [](AlbumsLocalListModel& model) {
        std::string page;
        model.writePageJson(0, 100, [&](const std::string& text) { page = text; }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
        return page;
    };
    for (const bool recentlyAdded : {false, true})
        for (const bool written : {false, true})
            for (const bool alreadyOpen : {false, true}) {
                SCOPED_TRACE(std::string(recentlyAdded ? "the recently added albums" : "a rule of the last fifteen days") +
                             (written ? ", another track played meanwhile" : ", nothing written meanwhile") +
                             (alreadyOpen ? ", a view already open read again" : ", a new view"));
                AlbumsLibrary library;
                execSql(*library.db, "UPDATE tracks SET added_date = julianday('now') - 1");
                Data::Playlist record(library.db.get());
                if (recentlyAdded) {
                    record = Data::Playlist::localSpecialPlaylists(Data::LocalSpecialPlaylistKind::recentlyAdded, *library.db);
                } else {
                    record.title = "Fortnight";
                    record.type = Data::PlaylistType::smart;
                    record.predicateText = Data::Predicate::toJsonText(lastFortnight);
                    ASSERT_TRUE(record.save());
                }
                // An album added fifteen days ago less a second: in the grid for that second more.
                const auto edge = insertTrack(*library.db, "Edge", insertAlbum(*library.db, "Edge"));
                execSql(*library.db, "UPDATE tracks SET added_date = julianday('now') - 15 + 1.0 / 86400 WHERE track_id = " +
                                         std::to_string(edge));
                const auto grid = [&](ListModelMode mode) {
                    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, mode, record, library.shared, library.preferences);
                    model->sortKeys = {{recentlyAdded ? 17 : 2, !recentlyAdded}};
                    model->prepare();
                    return model;
                };
                const auto open = grid(ListModelMode::RemoteClient);
                const std::string before = pageOf(*open);
                const auto shown = std::chrono::steady_clock::now();
                ASSERT_NE(before.find("\"Edge\""), std::string::npos) << before;
                // What the grid needs to take writes in is read behind the view: kept by then.
                std::thread([&] { library.db->runSync([] {}); }).join();
                // Until the clock has taken it out of the rule, and a client reading the grid slice
                // after slice would have read it whole.
                ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
                    [&] {
                        return std::chrono::steady_clock::now() >= shown + kClockListingLife &&
                               queryInt(*library.db, "SELECT count(*) FROM tracks WHERE track_id = " + std::to_string(edge) +
                                                         " AND added_date >= julianday('now') - 15") == 0;
                    },
                    std::chrono::seconds(30)));
                if (written)
                    execSql(*library.db, "UPDATE tracks SET play_count = 4 WHERE track_id = " + std::to_string(library.redTrack));
                std::string after;
                if (alreadyOpen) {
                    // As a client's reload reads it again (a write has it read itself again too).
                    open->reload(false);
                    ASSERT_NO_FATAL_FAILURE(pumpUntil([&] { return !open->fetchInProgress; }));
                    after = pageOf(*open);
                } else {
                    after = pageOf(*grid(ListModelMode::RemoteClient));
                }
                EXPECT_EQ(after.find("\"Edge\""), std::string::npos) << after;
                EXPECT_EQ(Testing::pageDifference(after, pageOf(*grid(ListModelMode::App))), "");
                open->close(false);
            }
}

TEST(LocalAlbumsListModel, AVanishedPlaylistAnswersFalseAndKeepsTheTiles)
{
    AlbumsLibrary library;
    Data::Playlist playlist = library.plainPlaylist({library.redTrack});
    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest, playlist, library.shared,
                                                        library.preferences);
    EXPECT_EQ(fetchAnswers(*model), 1);
    ASSERT_EQ(model->items.size(), 1u);
    ASSERT_TRUE(playlist.remove());
    bool ok = true;
    EXPECT_EQ(fetchAnswers(*model, &ok), 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(model->items.size(), 1u);
}

TEST(LocalAlbumsListModel, ItemTracksComeInDiscTrackTitleLocationOrder)
{
    AlbumsLibrary library;
    auto model = library.libraryGrid();
    model->sortKeys = {{2, true}};
    fetchAnswers(*model);
    ASSERT_EQ(model->items.size(), 2u);
    ASSERT_EQ(model->items[0].albumId, library.blue);
    EXPECT_EQ(titlesOf(tracksOfTile(*model, 0)), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // An index from a client past the tiles answers with nothing.
    EXPECT_TRUE(tracksOfTile(*model, 2).empty());
    EXPECT_TRUE(tracksOfTile(*model, static_cast<std::size_t>(-1)).empty());
}

TEST(LocalAlbumsListModel, AGroupedTileGivesOnlyTheTracksOfItsGroup)
{
    AlbumsLibrary library;
    auto model = library.libraryGrid();
    model->sortKeys = {{4, true}};
    model->groupByFirstKey = true;
    fetchAnswers(*model);
    // Blue under "Bop" and under "Jazz", Red under "Jazz".
    ASSERT_EQ(model->items.size(), 3u);
    ASSERT_EQ(model->sections.size(), 2u);
    EXPECT_EQ(model->sections[0].heading, "Bop");
    EXPECT_EQ(model->sections[0].end, 1);
    EXPECT_EQ(model->sections[1].heading, "Jazz");
    EXPECT_EQ(titlesOf(tracksOfTile(*model, 0)), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(titlesOf(tracksOfTile(*model, 1)), (std::vector<std::string>{"a", "b", "e"}));
    // Grouped by album title: the album alone.
    model->sortKeys = {{2, true}};
    fetchAnswers(*model);
    EXPECT_TRUE(model->sections.empty());
}

TEST(LocalAlbumsListModel, EachGroupIsHeadedByTheNameItsTilesShowNotTheKeyItSortsBy)
{
    AlbumsLibrary library;
    // Blue by Ann Arbor and composed by Bach, Red by Bo Diddley and composed by Handel.
    const struct { std::int64_t album; const char* artist; const char* composer; } people[] = {
        {library.blue, "Ann Arbor", "Bach"}, {library.red, "Bo Diddley", "Handel"}};
    for (const auto& who : people) {
        linkAlbumArtist(*library.db, who.album, insertArtist(*library.db, who.artist));
        const std::int64_t composer = insertArtist(*library.db, who.composer);
        execSql(*library.db, "UPDATE albums SET sort_binary_album_artists = collated_string('" + std::string(who.artist)
                                 + "') WHERE album_id = " + std::to_string(who.album));
        execSql(*library.db, "UPDATE tracks SET sort_binary_album_artists = (SELECT sort_binary_album_artists FROM "
                             "albums WHERE albums.album_id = tracks.album_id), composer_id = " + std::to_string(composer)
                                 + " WHERE album_id = " + std::to_string(who.album));
    }
    execSql(*library.db, "UPDATE tracks SET year = 1959 WHERE album_id = " + std::to_string(library.blue));
    execSql(*library.db, "UPDATE tracks SET year = 1961 WHERE album_id = " + std::to_string(library.red));
    execSql(*library.db, "UPDATE tracks SET added_date = julianday('2001-02-03 10:00:00') WHERE album_id = "
                             + std::to_string(library.blue));
    execSql(*library.db, "UPDATE tracks SET added_date = julianday('2004-05-06 10:00:00') WHERE album_id = "
                             + std::to_string(library.red));
    struct Case {
        const char* why;
        int key;
        std::vector<std::string> headings;
    };
    const std::vector<Case> cases = {
        {"album artist: the artists' names, not the bytes of their sort key", 3, {"Ann Arbor", "Bo Diddley"}},
        {"composer: the composers' names, not their row numbers", 5, {"Bach", "Handel"}},
        {"year: the years", 16, {"1959", "1961"}},
        {"added date: the days", 17, {"2001-02-03", "2004-05-06"}},
        {"a key the albums are not grouped by (location): no heading, one tile each", 31, {}},
    };
    for (const Case& c : cases) {
        auto model = library.libraryGrid();
        model->sortKeys = {{c.key, true}};
        model->groupByFirstKey = true;
        fetchAnswers(*model);
        std::vector<std::string> headings;
        for (const auto& section : model->sections) headings.push_back(section.heading);
        EXPECT_EQ(headings, c.headings) << c.why;
        ASSERT_EQ(model->items.size(), 2u) << c.why;
        // Each tile still gives its album's tracks, whatever heads it.
        EXPECT_EQ(tracksOfTile(*model, 0).size() + tracksOfTile(*model, 1).size(), 6u) << c.why;
    }
}

TEST(LocalAlbumsListModel, SortNumbersOutsideTheMenuAreSkipped)
{
    AlbumsLibrary library;
    auto model = library.libraryGrid();
    model->setSortCriteria({{-1, true}, {3, false}, {12, true}, {INT64_MIN, true}});
    ASSERT_EQ(model->sortKeys.size(), 1u);
    EXPECT_EQ(model->sortKeys[0].key, 3);
    EXPECT_FALSE(model->sortKeys[0].ascending);
    EXPECT_TRUE(model->reloadPending);
    // A negative grouping key selects the album alone.
    model->sortKeys = {{-5, true}};
    model->groupByFirstKey = true;
    VignetteItem tile;
    tile.albumId = 7;
    EXPECT_TRUE(model->itemTracksPredicate(tile).subPreds.empty());
}

TEST(LocalAlbumsListModel, OpeningFromAnotherThreadReadsTheTileOnTheMainThread)
{
    AlbumsLibrary library;
    Data::Playlist playlist = library.plainPlaylist({library.redTrack});
    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest, playlist, library.shared,
                                                        library.preferences);
    fetchAnswers(*model);
    std::vector<Data::NavItem> opened;
    std::vector<bool> onMain;
    model->navigate = [&](const Data::NavItem& item) {
        opened.push_back(item);
        onMain.push_back(Dispatch::isMainThread());
    };
    std::thread remote([&] {
        model->openItem(0);
        model->openItem(5);
    });
    remote.join();
    pumpUntil([&] { return !opened.empty(); });
    Dispatch::MainQueue::instance().runUntil([] { return false; }, std::chrono::milliseconds(0));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(onMain[0]);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::albumDetails);
    EXPECT_EQ(opened[0].integerId, library.red);
    EXPECT_EQ(opened[0].stringId, std::to_string(*playlist.playlistId));
    EXPECT_EQ(opened[0].otherStringId, "library");
    EXPECT_TRUE(opened[0].isChildOfPrevnavItem);

    // The whole library's grid names no playlist; a podcast tile opens by its service id.
    auto whole = library.libraryGrid();
    VignetteItem podcast;
    podcast.objectSource = Data::ObjectSource::podcast;
    podcast.streamingId = "p9";
    EXPECT_EQ(whole->navItemFor(model->items[0]).stringId, "");
    const Data::NavItem podcastItem = whole->navItemFor(podcast);
    EXPECT_TRUE(podcastItem.option);
    EXPECT_EQ(podcastItem.integerId, -1);
    EXPECT_EQ(podcastItem.stringId, "p9");
}

TEST(LocalAlbumsListModel, LibraryChangesReloadOnlyWhatTheGridShows)
{
    AlbumsLibrary library;
    Data::Playlist shown = library.plainPlaylist({library.redTrack});
    Data::Playlist other = library.plainPlaylist({library.blueTracks[0]});
    auto entryOf = [&](const Data::Playlist& p) {
        return queryInt(*library.db,
                        "SELECT rowid FROM playlists_tracks WHERE playlist_id = " + std::to_string(*p.playlistId));
    };
    const auto composer = insertArtist(*library.db, "Writer");
    execSql(*library.db, "UPDATE artists SET is_composer = 1 WHERE artist_id = " + std::to_string(composer));
    const auto performer = insertArtist(*library.db, "Singer");
    struct Case {
        const char* name;
        Data::DbChangeSet changes;
        std::vector<Data::TrackSortDescriptor> sort;
        bool reloads;
    };
    const std::vector<Case> cases = {
        {"album added", {{{"ALBUMS", 99}}, {}, {}}, {{2, true}}, true},
        {"track changed, album-title order", {{}, {{"TRACKS", 1}}, {}}, {{2, true}, {3, true}}, false},
        {"track changed, year order", {{}, {{"TRACKS", 1}}, {}}, {{16, true}}, true},
        {"track changed, composer order", {{}, {{"TRACKS", 1}}, {}}, {{5, false}}, false},
        {"track added, composer then title order", {{{"TRACKS", 99}}, {}, {}}, {{5, true}, {2, true}}, false},
        {"track deleted, composer then year order", {{}, {}, {{"TRACKS", 1}}}, {{5, true}, {16, true}}, true},
        {"other album updated", {{}, {{"ALBUMS", 12345}}, {}}, {{2, true}}, false},
        {"shown album updated", {{}, {{"ALBUMS", library.red}}, {}}, {{2, true}}, true},
        {"other playlist renamed", {{}, {{"PLAYLISTS", *other.playlistId}}, {}}, {{2, true}}, false},
        {"own playlist deleted", {{}, {}, {{"PLAYLISTS", *shown.playlistId}}}, {{2, true}}, true},
        {"entry of other playlist", {{}, {{"PLAYLISTS_TRACKS", entryOf(other)}}, {}}, {{2, true}}, false},
        {"entry of own playlist", {{}, {{"PLAYLISTS_TRACKS", entryOf(shown)}}, {}}, {{2, true}}, true},
        {"a composer changed, composer order", {{}, {{"ARTISTS", composer}}, {}}, {{5, true}}, true},
        {"a performer changed, composer order", {{}, {{"ARTISTS", performer}}, {}}, {{5, true}}, false},
        {"a performer changed, artist order", {{}, {{"ARTISTS", performer}}, {}}, {{3, true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest, shown,
                                                            library.shared, library.preferences);
        model->sortKeys = c.sort;
        model->subtitleType = 2;
        fetchAnswers(*model);
        model->startLoading();
        pumpUntil([&] { return !model->loading; });
        // Whether the change set a reload going: looked at while it cannot have ended yet (the
        // database thread held, then at each turn of the main queue until the database said
        // what the change touched), as a reload asked at once may end before the lookups do.
        bool reloaded = false;
        {
            // Heard while the database thread is busy elsewhere, without waiting for it.
            HeldDatabaseThread held(*library.db);
            model->onDatabaseChanges(c.changes);
            EXPECT_TRUE(held.holds()) << "the grid waited for the database to hear the change";
            reloaded = model->loading.load();
        }
        // Once the database has said what the change touched: looked at by a task of the main
        // queue that queues itself again while the lookups run, so that it comes between the
        // lookup's answer, which starts the reload, and the reload's own answer, which a busy
        // turn of the queue may run straight after it.
        bool looking = true;
        std::function<void()> look = [&] {
            reloaded = reloaded || model->loading.load();
            if (model->decidesAChange()) Dispatch::runOnMain(look);
            else looking = false;
        };
        Dispatch::runOnMain(look);
        pumpUntil([&] { return !looking; });
        EXPECT_EQ(reloaded, c.reloads);
        pumpUntil([&] { return !model->loading; });
    }
}

// The playlist's rows as sqlite holds them: "position:track" in position order.
std::string entryRows(AlbumsLibrary& library, const Data::Playlist& playlist)
{
    return queryText(*library.db, "SELECT group_concat(position || ':' || track_id, ',') FROM (SELECT position, "
                                  "track_id FROM playlists_tracks WHERE playlist_id = "
                                      + std::to_string(*playlist.playlistId) + " ORDER BY position)");
}

// The position of a grid left where the file has it is not written again (a commit with its
// syncs while the next page waits); a moved one is, and is there after the close.
TEST(LocalAlbumsListModel, AGridLeftWhereItWasStoredWritesNothingAndAMovedOneOutlivesTheClose)
{
    AlbumsLibrary library;
    Data::Playlist shown = library.plainPlaylist({library.redTrack, library.blueTracks[0]});
    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteClient, shown, library.shared,
                                                        library.preferences);
    model->sortKeys = {{2, true}};
    model->startLoading();
    pumpUntil([&] { return !model->loading && model->items.size() == 2; });
    auto changes = [&] { return library.db->runSync([&] { return library.db->connection().totalChanges(); }); };
    const struct {
        int index;
        bool written;
    } steps[] = {{1, true}, {1, false}, {0, true}, {0, false}, {1, true}};
    for (const auto& step : steps) {
        const auto before = changes();
        ASSERT_TRUE(model->saveFirstVisibleItem(step.index));
        EXPECT_EQ(changes() != before, step.written) << step.index;
        EXPECT_EQ(Data::Playlist(library.db.get(), *shown.playlistId).viewScrollPosition, step.index);
    }
    library.db->close();
    const auto reopened = std::make_unique<Data::LibraryDatabase>(library.path);
    const Data::Playlist stored(reopened.get(), *shown.playlistId);
    EXPECT_EQ(stored.viewType, 2);
    EXPECT_EQ(stored.viewScrollPosition, 1);
}

// The grid's own scroll position goes out with the library's next publication, not on its
// own: saving it must not reload the grid (nor send the client that saved it a reload of its
// own view). Another change of the same playlist row still reloads it.
TEST(LocalAlbumsListModel, SavingTheScrollPositionDoesNotReloadTheGrid)
{
    AlbumsLibrary library;
    library.db->installChangeTracking();
    Data::Playlist shown = library.plainPlaylist({library.redTrack, library.blueTracks[0]});
    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteClient, shown, library.shared,
                                                        library.preferences);
    model->sortKeys = {{2, true}};
    int changeSets = 0;
    const auto counting = library.db->addChangeListener([&](const Data::DbChangeSet&) { ++changeSets; });
    model->startLoading();
    pumpUntil([&] { return !model->loading && model->items.size() == 2; });
    Dispatch::MainQueue::instance().runPending();
    const int before = changeSets;

    ASSERT_TRUE(model->saveFirstVisibleItem(1));
    // The commit hook posts its publication before the save returns: one pass delivers it.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(model->loading.load()) << "the save reloaded the grid";
    EXPECT_EQ(changeSets, before);
    EXPECT_EQ(Data::Playlist(library.db.get(), *shown.playlistId).viewScrollPosition, 1);
    EXPECT_EQ(model->savedFirstVisibleItem(), 1u);

    // Looked at as the change is delivered, after the model's own listener: a reload begun
    // there may have ended by the time the pass over the main queue is over.
    bool reloading = false;
    const auto watching =
        library.db->addChangeListener([&](const Data::DbChangeSet&) { reloading = reloading || model->loading.load(); });
    Data::Playlist renamed(library.db.get(), *shown.playlistId);
    renamed.title = "Renamed";
    ASSERT_TRUE(renamed.save());
    Dispatch::MainQueue::instance().runPending();
    EXPECT_GT(changeSets, before);
    EXPECT_TRUE(reloading) << "a change of the shown playlist reloads the grid";
    pumpUntil([&] { return !model->loading; });
    library.db->removeChangeListener(watching);
    library.db->removeChangeListener(counting);
    model->close(false);
}

TEST(LocalAlbumsListModel, DeletingATileRemovesItsEntriesFromAPlainPlaylist)
{
    AlbumsLibrary library;
    const auto& b = library.blueTracks;
    Data::Playlist playlist = library.plainPlaylist({library.redTrack, b[0], library.redTrack, b[1]});
    const std::string r = std::to_string(library.redTrack);
    const std::string before = entryRows(library, playlist);
    library.preferences->setValue("WarningIgnoreDeletePlaylistTrack", "1");
    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest, playlist,
                                                        library.shared, library.preferences);
    model->sortKeys = {{2, true}};
    fetchAnswers(*model);
    ASSERT_EQ(model->items.size(), 2u);
    ASSERT_EQ(model->items[1].albumId, library.red);
    model->setSelectedIndexes({1, 7});
    model->deleteSelection(false);
    pumpUntil([&] { return entryRows(library, playlist) != before; });
    // Both entries of Red are gone, the rest numbered from 0.
    EXPECT_EQ(entryRows(library, playlist), "0:" + std::to_string(b[0]) + ",1:" + std::to_string(b[1]));
    EXPECT_TRUE(model->selectedIndexes().empty());
}

TEST(LocalAlbumsListModel, EntriesChangedSinceTheChoiceAreLeftAndUndoRestoresTheRest)
{
    AlbumsLibrary library;
    const auto& b = library.blueTracks;
    Data::Playlist playlist = library.plainPlaylist({b[0], b[1], b[2]});
    UndoStack undo;
    // Chosen: position 0 (b0) and position 2 (b2); then b2 moves to the front.
    ASSERT_TRUE(playlist.replaceTracks({b[2], b[0], b[1]}));
    const std::string edited = entryRows(library, playlist);
    EXPECT_FALSE(AlbumsLocalListModel::removePlaylistEntries(library.db.get(), &undo, *playlist.playlistId,
                                                             {{0, b[0]}, {2, b[2]}}, "Delete Tracks"));
    // Position 0 now holds b2 and position 2 holds b1: neither is what was chosen.
    EXPECT_EQ(entryRows(library, playlist), edited);
    ASSERT_TRUE(AlbumsLocalListModel::removePlaylistEntries(library.db.get(), &undo, *playlist.playlistId,
                                                            {{1, b[0]}, {9, b[1]}}, "Delete Tracks"));
    const std::string after = entryRows(library, playlist);
    EXPECT_EQ(after, "0:" + std::to_string(b[2]) + ",1:" + std::to_string(b[1]));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(entryRows(library, playlist), edited);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(entryRows(library, playlist), after);
    // Nothing removed: no undo entry recorded.
    EXPECT_FALSE(AlbumsLocalListModel::removePlaylistEntries(library.db.get(), &undo, *playlist.playlistId,
                                                             {{5, b[0]}}, "Delete Tracks"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(entryRows(library, playlist), edited);
    EXPECT_FALSE(undo.undo());
}

// A pasted file or streaming track the library does not hold yet joins the library first;
// what another program may have written (an id of no library track, a file that is no audio
// file or is missing, a folder, a streaming id with path steps) takes no part.
TEST(LocalAlbumsListModel, PasteAddsNewFilesAndStreamingTracksToTheLibraryFirst)
{
    AlbumsLibrary library;
    const auto& b = library.blueTracks;
    Data::Playlist playlist = library.plainPlaylist({b[0]});
    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest, playlist,
                                                        library.shared, library.preferences);
    const std::string before = entryRows(library, playlist);
    Data::Track stranger = Data::Track::loadById(library.db.get(), b[1], true);
    stranger.track_id = 987654;
    Data::Track file = Data::Track::loadById(library.db.get(), b[1], true);
    file.track_id.reset();
    file.type = Data::TrackType::fileTrack;
    file.objectSource = Data::ObjectSource::fileTemp;
    file.locationRelPath = "/etc/passwd";
    // Files that exist as no library row: missing, a directory, not audio.
    auto fileAt = [&](const std::string& path) {
        Data::Track made = file;
        made.locationRelPath = path;
        return made;
    };
    const Data::Track missing = fileAt("/nonexistent/corvelane/missing.flac");
    const Data::Track directory = fileAt(std::filesystem::temp_directory_path().string());
    Data::Track streamed = Data::Track::loadById(library.db.get(), b[1], true);
    streamed.track_id.reset();
    streamed.type = Data::TrackType::streamingTrack;
    streamed.objectSource = Data::ObjectSource::streamingTemp;
    streamed.service = Streaming::Service::Qobuz;
    streamed.locationDevOrStreamingId = "12/../\"34";
    const std::string deep = "{\"CorvelaneDataType\":\"Tracks\",\"Items\":" + std::string(1000000, '[');
    struct Case { const char* name; std::string text; bool accepted; };
    const std::vector<Case> cases = {
        {"wrong data type", "{\"CorvelaneDataType\":\"Albums\",\"Items\":[]}", false},
        {"empty items", "{\"CorvelaneDataType\":\"Tracks\",\"Items\":[]}", false},
        {"items not an array", "{\"CorvelaneDataType\":\"Tracks\",\"Items\":{}}", false},
        {"nested a million deep", deep, false},
        {"too long", std::string(AlbumsLocalListModel::kPasteLimit + 1, ' '), false},
        {"unknown track id", writeTracksDocument({&stranger}), false},
        {"a file that is no audio file", writeTracksDocument({&file}), false},
        {"a missing file", writeTracksDocument({&missing}), false},
        {"a directory", writeTracksDocument({&directory}), false},
        {"a malformed streaming id", writeTracksDocument({&streamed}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model->canPaste(c.text), c.accepted);
        model->paste(c.text);
        EXPECT_EQ(entryRows(library, playlist), before);
    }
    const Data::Track known = Data::Track::loadById(library.db.get(), b[2], true);
    TempDir folder;
    const std::string audioPath = folder.file("New.flac");
    { std::ofstream(audioPath) << "fLaC"; }
    const Data::Track newFile = fileAt(audioPath);
    Data::Track newStream = streamed;
    newStream.locationDevOrStreamingId = "4455";
    const std::int64_t tracksBefore = queryInt(*library.db, "SELECT count(*) FROM tracks");
    model->setSelectedIndexes({0});
    const std::string document = writeTracksDocument({&known, &stranger, &newFile, &newStream});
    ASSERT_TRUE(model->canPaste(document));
    model->paste(document);
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM tracks"), tracksBefore + 2) << "added to the library first";
    const std::string fileId = std::to_string(
        queryInt(*library.db, "SELECT track_id FROM tracks WHERE location_rel_path LIKE '%New.flac'"));
    const std::string streamId =
        std::to_string(queryInt(*library.db, "SELECT track_id FROM tracks WHERE location_dev_or_strmid = '4455'"));
    // Appended after the highest stored position (the library's append numbers a new
    // playlist's first entry 1), in the document's order.
    EXPECT_EQ(entryRows(library, playlist),
              "1:" + std::to_string(b[0]) + ",2:" + std::to_string(b[2]) + ",3:" + fileId + ",4:" + streamId);
    pumpUntil([&] { return model->selectedIndexes().empty(); });
}

TEST(LocalAlbumsListModel, ADroppedPlaylistIsAppendedInItsOrder)
{
    AlbumsLibrary library;
    const auto& b = library.blueTracks;
    Data::Playlist target = library.plainPlaylist({b[0]});
    Data::Playlist dropped = library.plainPlaylist({b[3], b[1], b[3]});
    auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest, target,
                                                        library.shared, library.preferences);
    EXPECT_FALSE(model->canDropPlaylist(*target.playlistId));
    EXPECT_TRUE(model->canDropPlaylist(*dropped.playlistId));
    model->dropPlaylist(*dropped.playlistId, 0);
    const std::string t0 = std::to_string(b[0]), t1 = std::to_string(b[1]), t3 = std::to_string(b[3]);
    EXPECT_EQ(entryRows(library, target), "1:" + t0 + ",2:" + t3 + ",3:" + t1 + ",4:" + t3);
    // Not a plain playlist: nothing to paste into or drop on.
    auto whole = library.libraryGrid();
    EXPECT_FALSE(whole->canDropPlaylist(*dropped.playlistId));
    const Data::Track known = Data::Track::loadById(library.db.get(), b[2], true);
    EXPECT_FALSE(whole->canPaste(writeTracksDocument({&known})));
}

// A dropped playlist gives the rows it holds itself, never those of the playlists filed
// below it: a folder adds nothing, a playlist with a sub-playlist only its own rows. Either
// way the grid's selection is empty once the drop is through.
TEST(LocalAlbumsListModel, ADroppedPlaylistGivesItsOwnRowsNotThoseBelowItAndClearsTheSelection)
{
    AlbumsLibrary library;
    const auto& b = library.blueTracks;
    auto below = [&](const Data::Playlist& parent, std::int64_t track) {
        Data::Playlist child(library.db.get());
        child.title = "Below";
        child.parentId = parent.playlistId;
        ASSERT_TRUE(child.save());
        ASSERT_TRUE(child.appendTracks({track}));
    };
    Data::Playlist holder = library.plainPlaylist({b[3], b[1], b[3]});
    below(holder, b[4]);
    Data::Playlist folder(library.db.get());
    folder.title = "Folder";
    folder.type = Data::PlaylistType::folder;
    ASSERT_TRUE(folder.save());
    below(folder, b[2]);
    const std::string t1 = std::to_string(b[1]), t3 = std::to_string(b[3]);
    struct Case { const char* name; const Data::Playlist* dropped; std::string appended; };
    const std::vector<Case> cases = {
        {"a playlist with a sub-playlist", &holder, ",2:" + t3 + ",3:" + t1 + ",4:" + t3},
        {"a folder", &folder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data::Playlist target = library.plainPlaylist({b[0]});
        auto model = std::make_shared<AlbumsLocalListModel>(nullptr, ListModelMode::RemoteRequest, target,
                                                            library.shared, library.preferences);
        model->setSelectedIndexes({0});
        ASSERT_TRUE(model->canDropPlaylist(*c.dropped->playlistId));
        model->dropPlaylist(*c.dropped->playlistId, 0);
        EXPECT_EQ(entryRows(library, target), "1:" + std::to_string(b[0]) + c.appended);
        // The clearing is queued by the drop itself: one pass of the queue delivers it.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_TRUE(model->selectedIndexes().empty());
    }
}

TEST(LocalAlbumsListModel, TheFactoryBuildsTheGridOfTheSectionsPlaylistOrNone)
{
    AlbumsLibrary library;
    auto controller = AppController::create(nullptr, nullptr);
    controller->libraryDatabase = library.shared;
    controller->preferences = library.preferences;
    Data::Playlist mine = library.plainPlaylist({library.redTrack});
    const Data::Playlist whole = Data::Playlist::localLibrary(*library.db, 2);
    struct Case { const char* name; std::int64_t id; bool built; int listKind; };
    const Case cases[] = {
        {"the library", *whole.playlistId, true, 8},
        {"a plain playlist", *mine.playlistId, true, 0},
        {"no such playlist", 987654, false, 0},
        {"a negative id", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data::StackSection section;
        section.kind = 10;
        section.integerId = c.id;
        auto model = std::dynamic_pointer_cast<AlbumsLocalListModel>(
            makeListModel(controller.get(), ListModelMode::RemoteRequest, section));
        ASSERT_EQ(model != nullptr, c.built);
        if (!model) continue;
        EXPECT_EQ(model->contentKind(), 10);
        EXPECT_EQ(model->vignetteListKind(), c.listKind);
        EXPECT_EQ(fetchAnswers(*model), 1);
        EXPECT_FALSE(model->items.empty());
    }
    // The controller would otherwise close the borrowed library on release.
    controller->libraryDatabase.reset();
}

// A new view of any albums grid a client can list copies no tile of the kept read it is given,
// at 2,000 and 20,000 albums, at every slice size and place: with nothing written since that
// read, after a write that leaves the tiles as they were (a play, a length), and once the kept
// read has taken in a write that changed a tile (an album retitled), whose first view copies
// no more than the kept tiles once, into the grid that replaces them. Every page is byte for
// byte the page of a whole read's.
TEST(LocalAlbumsListModel, ANewViewsFirstSliceCopiesNoTileOfTheKeptGrid)
{
    struct Slice {
        std::size_t limit;
        const char* place;
    };
    const Slice slices[] = {{10, "first"}, {10, "middle"}, {10, "last"}, {100, "first"}, {100, "middle"}, {100, "last"}};
    struct Grid {
        const char* name;
        std::vector<Data::TrackSortDescriptor> sort;
        bool grouped;
        int subtitle;
    };
    const Grid grids[] = {{"the library by album title", {{2, true}}, false, 0},
                          {"the library grouped by album artist", {{3, true}}, true, 0},
                          {"the library with its composers", {{2, true}}, false, 1},
                          {"the library by year", {{16, true}}, false, 0},
                          {"a smart playlist", {{2, true}}, false, 0},
                          {"the hi-res albums", {{2, true}}, false, 0},
                          {"the CD quality albums", {{2, true}}, false, 0},
                          {"the recently added albums", {{17, false}}, false, 0},
                          {"a plain playlist", {{2, true}}, false, 0},
                          {"a playlist folder", {{2, true}}, false, 0}};
    const char* const writes[] = {"nothing written", "a play counted", "a length edited", "an album retitled"};
    // Tiles copied by each case's second view after the write, by library size.
    std::map<int, std::vector<std::uint64_t>> copied;
    for (const int albums : {2000, 20000}) {
        SCOPED_TRACE(std::to_string(albums) + " albums");
        AlbumsLibrary library;
        std::vector<std::int64_t> tracks;
        inOneBatch(*library.db, [&] {
            const std::int64_t artist = insertArtist(*library.db, "Composer");
            for (int i = 0; i < albums; ++i) {
                const auto album = insertAlbum(*library.db, std::string(1, char('A' + i % 20)) + " " + std::to_string(100000 + i));
                linkAlbumArtist(*library.db, album, artist);
                for (int track = 0; track < 2; ++track)
                    tracks.push_back(insertTrack(*library.db, "Track " + std::to_string(track), album));
            }
            // Every quality in turn, a genre by album, a year, every third album composed and
            // a hundred albums added in the last days.
            execSql(*library.db, "UPDATE tracks SET total_time_seconds = 60.1 + (track_id % 7) * 0.37, genre = CASE WHEN "
                                 "album_id % 4 = 3 THEN 'Rock' ELSE 'Jazz' END, year = 1950 + album_id % 37, "
                                 "sample_rate = CASE album_id % 3 WHEN 0 THEN 96000 ELSE 44100 END, bitdepth = CASE "
                                 "album_id % 3 WHEN 0 THEN 24 ELSE 16 END, file_type = 'FLAC', added_date = CASE WHEN "
                                 "album_id % " + std::to_string(albums / 100) + " = 0 THEN julianday('now') - 1 ELSE "
                                 "julianday('now') - 400 END");
            execSql(*library.db, "UPDATE albums SET composer_id = CASE WHEN album_id % 3 = 0 THEN " +
                                     std::to_string(artist) + " END");
        });
        const auto special = [&](Data::LocalSpecialPlaylistKind kind) {
            return *Data::Playlist::localSpecialPlaylists(kind, *library.db).playlistId;
        };
        auto [smart, plain, folder] = library.gridPlaylists({tracks.begin(), tracks.begin() + 600});
        const auto gridOf = [&](const Grid& grid, ListModelMode mode) {
            const std::string name = grid.name;
            const std::int64_t id = name == "a plain playlist"            ? *plain.playlistId
                : name == "a playlist folder"                            ? folder
                : name == "a smart playlist"                             ? smart
                : name == "the hi-res albums"                            ? special(Data::LocalSpecialPlaylistKind::hires)
                : name == "the CD quality albums"                        ? special(Data::LocalSpecialPlaylistKind::cdQuality)
                : name == "the recently added albums"                    ? special(Data::LocalSpecialPlaylistKind::recentlyAdded)
                                                                         : *Data::Playlist::localLibrary(*library.db, 2).playlistId;
            auto model = std::make_shared<AlbumsLocalListModel>(nullptr, mode, Data::Playlist(library.db.get(), id),
                                                                library.shared, library.preferences);
            model->sortKeys = grid.sort;
            model->groupByFirstKey = grid.grouped;
            model->subtitleType = grid.subtitle;
            model->prepare();
            return model;
        };
        const auto pageOf = pageOfClosed;
        // The window's whole read each page is compared with, as its pages at every slice of the
        // table, and the library's count of rows written when it was read: a case with nothing
        // written since reads the same file, so the same read's page serves it.
        std::map<std::pair<std::size_t, std::size_t>, std::string> referencePages;
        const Grid* referenceGrid = nullptr;
        std::int64_t referenceWritten = -1;
        const auto written = [&] {
            return library.db->runSync([&] { return std::int64_t(sqlite3_total_changes64(library.db->connection().handle())); });
        };
        int made = 0;
        for (const Grid& grid : grids) {
            SCOPED_TRACE(grid.name);
            for (const std::string what : writes) {
                SCOPED_TRACE(what);
                for (const Slice& c : slices) {
                    SCOPED_TRACE(std::to_string(c.limit) + " tiles, " + c.place);
                    // A client's view read the grid (or took it in from the write before), and what
                    // takes writes in was read behind it.
                    auto reader = gridOf(grid, ListModelMode::RemoteClient);
                    pageOf(*reader, 0, 1);
                    const std::size_t listed = reader->items.size();
                    ASSERT_GE(listed, c.limit);
                    reader.reset();
                    std::thread([&] { library.db->runSync([] { return true; }); }).join();
                    const std::string id = std::to_string(tracks[std::size_t(37 * made++ + 5) % tracks.size()]);
                    if (what == "a play counted")
                        execSql(*library.db, "UPDATE tracks SET play_count = play_count + 1 WHERE track_id = " + id);
                    else if (what == "a length edited")
                        execSql(*library.db, "UPDATE tracks SET total_time_seconds = 999.3 WHERE track_id = " + id);
                    else if (what == "an album retitled") {
                        const std::string title = "K 1005" + std::to_string(10000 + made);
                        execSql(*library.db, "UPDATE albums SET title = '" + title + "', sort_title = '" + title +
                                                 "', sort_binary_title = collated_string('" + title + "') WHERE album_id = "
                                                 "(SELECT album_id FROM tracks WHERE track_id = " + id + ")");
                    }
                    const std::size_t offset = sliceOffset(c.place, listed, c.limit);
                    const auto copiedBy = [&](const std::function<void()>& slice) {
                        const std::uint64_t before = tilesCopied().load();
                        slice();
                        return tilesCopied().load() - before;
                    };
                    std::string page, again;
                    const std::uint64_t first = copiedBy([&] { page = pageOf(*gridOf(grid, ListModelMode::RemoteClient), offset, c.limit); });
                    const std::uint64_t second = copiedBy([&] { again = pageOf(*gridOf(grid, ListModelMode::RemoteClient), offset, c.limit); });
                    copied[albums].push_back(second);
                    // The kept grid brought up to date with a write that changed a tile copies the
                    // tiles it kept once, into the grid that replaces it; the view none.
                    EXPECT_LE(first, what == "an album retitled" ? listed : 0u) << grid.name << ", " << what << ", of " << listed;
                    EXPECT_EQ(second, 0u) << grid.name << ", " << what << ", of " << listed;
                    ASSERT_NO_FATAL_FAILURE(expectSlicePage(page, listed, std::min(c.limit, listed - offset)));
                    const std::int64_t writtenNow = written();
                    if (referenceGrid != &grid || referenceWritten != writtenNow || !referencePages.count({offset, c.limit})) {
                        referencePages.clear();
                        auto reference = gridOf(grid, ListModelMode::App);
                        for (const Slice& other : slices) {
                            const std::size_t at = sliceOffset(other.place, listed, other.limit);
                            // Every slice where nothing is written until the next case; else this one.
                            if (what != "nothing written" && (at != offset || other.limit != c.limit)) continue;
                            std::string text;
                            reference->writePageJson(at, other.limit, [&](const std::string& given) { text = given; }, false);
                            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !text.empty(); },
                                                                                 std::chrono::minutes(1)));
                            referencePages[{at, other.limit}] = text;
                        }
                        reference->close(false);
                        referenceGrid = &grid;
                        // Counted from before the read: a write of its own reads the grid again.
                        referenceWritten = writtenNow;
                    }
                    const std::string expected = referencePages.at({offset, c.limit});
                    EXPECT_EQ(pageDifference(page, expected), "");
                    EXPECT_EQ(pageDifference(again, expected), "");
                }
            }
        }
    }
    ASSERT_EQ(copied[2000].size(), copied[20000].size());
    for (std::size_t i = 0; i < copied[2000].size(); ++i)
        EXPECT_LE(copied[20000][i], copied[2000][i]) << "case " << i;
}

}  // namespace TestFile_presenters_lists_LocalAlbumsListModelTest
