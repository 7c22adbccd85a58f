// SPDX-License-Identifier: GPL-3.0-or-later
// The albums of an iTunes playlist over a temporary library and a scripted iTunes library:
// one tile per album holding a playlist track, the totals sqlite3 counts, the tracks of a tile,
// sort criteria, a subtitle setting outside the two known ones, and no iTunes library at all.

#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/AlbumsItunesListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/ItunesExportFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace TestFile_presenters_lists_ItunesAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Runs the album list of an iTunes playlist against a temporary library of five tracks in three
// albums. The iTunes side is either a scripted map from playlist id to item ids, a reader with no
// library behind it, or an export file on disk. The fixture fills the library first, then builds
// models that share its database, preferences and reader. Replies arrive through callbacks, so the
// tests run the main queue until one has landed and only then look at tiles, totals and JSON.
struct ScriptedITunes final : Platform::ITunesLibraryReader {
    std::optional<std::vector<std::int64_t>> playlistItemIds(std::int64_t id) override
    {
        // An unknown playlist gives no value, while a known playlist without items gives an empty
        // vector. The two must stay apart: playlist 501 is empty and still has to load
        // successfully.
        auto found = playlists.find(id);
        if (found == playlists.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::int64_t, std::vector<std::int64_t>> playlists;
};

struct ItunesLibrary : LibraryFile {
    // The deleter does nothing because db keeps ownership; this pointer only satisfies the models'
    // parameter type. A model must therefore not outlive the fixture, which holds in the tests
    // because each model is declared after it.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<ScriptedITunes> itunes = std::make_shared<ScriptedITunes>();
    // Album title to album_id, so that several rows naming the same album share one album record.
    std::map<std::string, std::int64_t> albums;

    ItunesLibrary()
    {
        // Has to come before any fetch: the test's own thread becomes the main queue's thread, and
        // runUntil is later called on it.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // album, volume, (title, iTunes id, disc, track, seconds)
        struct Row {
            const char* album;
            const char* volume;
            const char* title;
            int itunesId, disc, track, seconds;
        };
        // Alpha's tracks are inserted out of order, and a3 on disc 2 stays out of the playlist, so
        // insertion order cannot pass for the disc and track order. Gamma has no playlist track at
        // all and must not become a tile.
        const Row rows[] = {{"Alpha", "v1", "a2", 12, 1, 2, 100}, {"Alpha", "v1", "a1", 11, 1, 1, 50},
                            {"Alpha", "v1", "a3", 15, 2, 1, 70},  {"Beta", "v2", "b1", 13, 1, 1, 30},
                            {"Gamma", "v1", "c1", 14, 1, 1, 10}};
        for (const Row& row : rows) {
            // The volume is written only when an album is first met, so rows of one album have to
            // name the same volume.
            if (!albums.count(row.album)) {
                albums[row.album] = insertAlbum(*db, row.album);
                execSql(*db, "UPDATE albums SET parent_dev_or_strmid = '" + std::string(row.volume) +
                                 "' WHERE album_id = " + std::to_string(albums[row.album]));
            }
            const std::int64_t track = insertTrack(*db, row.title, albums[row.album]);
            execSql(*db, "UPDATE tracks SET itunes_persistent_id = " + std::to_string(row.itunesId) +
                             ", disc_number = " + std::to_string(row.disc) + ", track_number = " +
                             std::to_string(row.track) + ", total_time_seconds = " + std::to_string(row.seconds) +
                             ", sort_binary_album = '" + row.album + "'" +
                             " WHERE track_id = " + std::to_string(track));
        }
        // The playlist: two Alpha tracks, Beta's, and an item the library does not hold.
        itunes->playlists[500] = {12, 11, 13, 999};
        itunes->playlists[501] = {};
    }
    // The destructor body runs before the members are destroyed, so work still queued is dropped
    // while the database and preferences exist.
    ~ItunesLibrary() { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<AlbumsItunesListModel> model(std::int64_t playlist,
                                                 std::shared_ptr<Platform::ITunesLibraryReader> reader = nullptr)
    {
        auto made = std::make_shared<AlbumsItunesListModel>(nullptr, ListModelMode::RemoteRequest, playlist, shared,
                                                            preferences, reader ? reader : itunes);
        // Only volume v1 counts as available. That makes Alpha on v1 playable and Beta on v2 not.
        made->availableLocations = [] { return std::set<std::string>{"v1"}; };
        return made;
    }
    std::string page(VignettesListModel& model)
    {
        // The callback holds its own reference to the vector, so a reply that came after a timeout
        // would still write to living memory.
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(0, 50, [replies](const std::string& text) { replies->push_back(text); }, false);
        // An EXPECT, since ASSERT cannot be used in a function returning a value. A timeout
        // records a failure and the caller gets an empty string.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); },
                                                              std::chrono::minutes(1)));
        return replies->empty() ? std::string() : replies->front();
    }
    // What sqlite3 counts for the playlist's items, read from a copy of the file.
    std::string sqliteTotals(const std::string& ids)
    {
        const std::string copy = path + ".peer";
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        // The ids go in as a comma-separated list, and one that matches no track adds nothing. If
        // none matched, sum would be NULL and so would the whole concatenated text.
        return sqliteShell(copy, "SELECT count(*) || ' ' || sum(total_time_seconds) FROM tracks WHERE "
                                 "itunes_persistent_id IN (" + ids + ");");
    }
};

bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

}  // namespace

TEST(ItunesAlbums, OneTilePerAlbumHoldingAPlaylistTrackWithTheTotalsSqliteCounts)
{
    ItunesLibrary library;
    auto model = library.model(500);
    const std::string first = library.page(*model);
    // The two Alpha tracks share one tile and Beta has the other. The check is an ASSERT because
    // items are indexed further down.
    ASSERT_EQ(model->items.size(), 2u) << first;
    // Keyed by title, so the comparison does not depend on the order of the tiles.
    std::map<std::string, bool> playable;
    for (const auto& tile : model->items) playable[tile.title] = tile.playable;
    EXPECT_EQ(playable, (std::map<std::string, bool>{{"Alpha", true}, {"Beta", false}}));
    // Items 12, 11 and 13 last 100 + 50 + 30 = 180 seconds; 999 matches no track and leaves the
    // count at 3.
    EXPECT_EQ(library.sqliteTotals("12,11,13,999"), "3 180.0\n");
    EXPECT_EQ(model->totalTracks, 3);
    EXPECT_DOUBLE_EQ(model->totalDuration, 180.0);
    EXPECT_TRUE(holds(first, "\"objectType\":\"album\",\"offset\":0,\"limit\":50,\"totalItems\":2")) << first;

    // A tile plays only its album's tracks that are in the playlist, by disc, track and title.
    std::optional<std::vector<Data::Track>> tracks;
    const std::size_t alpha = model->items[0].title == "Alpha" ? 0 : 1;
    model->fetchItemTracks(alpha, [&](std::vector<Data::Track> delivered) { tracks = std::move(delivered); });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return tracks.has_value(); }, std::chrono::minutes(1)));
    std::vector<std::string> titles;
    for (const auto& track : *tracks) titles.push_back(track.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"a1", "a2"}));

    // An empty playlist: no tiles, no totals, a successful load.
    auto empty = library.model(501);
    EXPECT_TRUE(holds(library.page(*empty), "\"totalItems\":0,\"items\":[],\"imageAspectRatio\":1.0,"
                                            "\"initialFirstVisibleItemIndex\":0,\"totalTracks\":0,\"totalDuration\":0.0"));
}

TEST(ItunesAlbums, WithoutAnITunesLibraryTheFetchFailsAndATileHasNoTracks)
{
    ItunesLibrary library;
    auto model = library.model(500, Platform::unavailableITunesLibrary());
    std::optional<bool> ok;
    model->fetchItems([&](bool result) { ok = result; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return ok.has_value(); }, std::chrono::minutes(1)));
    EXPECT_FALSE(*ok);
    EXPECT_TRUE(holds(library.page(*model), "\"totalItems\":0,\"items\":[]"));
    // The failed fetch leaves no tile to ask about, so a blank one is put in by hand to make index
    // 0 exist.
    model->items = {VignetteItem{}};
    std::optional<std::vector<Data::Track>> tracks;
    model->fetchItemTracks(0, [&](std::vector<Data::Track> delivered) { tracks = std::move(delivered); });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return tracks.has_value(); }, std::chrono::minutes(1)));
    // The callback still runs and delivers an empty list, so a caller waiting for it is not left
    // hanging.
    EXPECT_TRUE(tracks->empty());
}

TEST(ItunesAlbums, AnExportedLibraryFileGivesThePlaylistsTiles)
{
    ItunesLibrary library;
    TempDir dir;
    const std::string file = dir.file("Library.xml");
    // The export's playlist 500 holds the items 12 and 13 through its own track keys.
    writeItunesExport(file, {{7, 12}, {8, 13}}, 500, {8, 7});
    auto model = library.model(500, Platform::xmlITunesLibrary([file] { return file; }, nullptr));
    const std::string first = library.page(*model);
    ASSERT_EQ(model->items.size(), 2u) << first;
    EXPECT_EQ(model->totalTracks, 2);
    // Item 12 is a2 with 100 seconds and item 13 is b1 with 30.
    EXPECT_DOUBLE_EQ(model->totalDuration, 130.0);
}

TEST(ItunesAlbums, EveryKnownCriterionSortsAndAnUnknownSubtitleSettingShowsTheAlbumArtists)
{
    ItunesLibrary library;
    // Stored before the model is built, because subtitleType is checked right after construction,
    // ahead of any load.
    library.preferences->setValue("LibraryAlbumCollectionSubtitleType", "5");
    auto model = library.model(500);
    EXPECT_EQ(model->subtitleType, 0);
    // Two of the four criteria leave no descriptor. Criterion 0 is the only descending one, so it
    // is the one behind key 2.
    model->setSortCriteria({{12, true}, {0, false}, {-1, true}, {7, true}});
    EXPECT_EQ(model->sortDescriptors, (std::vector<Data::TrackSortDescriptor>{{2, false}, {16, true}}));
    EXPECT_TRUE(model->reloadNeeded);
    library.preferences->setValue("LibraryTrackListSortManualPlaylists", "1");
    library.page(*model);
    ASSERT_EQ(model->items.size(), 2u);
    EXPECT_EQ(model->items[0].title, "Beta");  // album title, descending
}

}  // namespace TestFile_presenters_lists_ItunesAlbumsTest
