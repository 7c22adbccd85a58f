// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite albums grids over a temporary library and scripted signed-in services: the
// merged collection's order and totals, the empty grid, the changes that reload, the shared
// scroll position, sort changes on a headless grid, and one service's grid with its composer
// subtitles and sign-out.

#include "library/db/DbChangeSet.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/lists/AlbumsFavoritesListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/ChangeSetReloads.h"
#include "tests/presenters/lists/JsonPeer.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>

namespace TestFile_presenters_lists_FavoriteAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// A client whose sign-in state a test can switch while a model is using it. Everything else is
// inherited, including the favoriteAlbums list that the fixture fills.
class SignedInClient final : public Streaming::UnavailableServiceClient {
public:
    explicit SignedInClient(Service service) : UnavailableServiceClient(service) {}
    bool isLoggedIn() const override { return signedIn; }
    bool signedIn = true;
};

// Builds an album as a service would list it, with its artist already in the cache fields.
// favorited counts seconds on the same scale as julian() takes, so service and library dates can
// be compared; zero is used for an album without a date.
Data::Album serviceAlbum(Service service, const std::string& id, const std::string& title, double favorited,
                         std::int32_t tracks, double seconds, std::optional<std::string> composer = std::nullopt)
{
    Data::Album album(service, id);
    album.title = title;
    album.sortTitle = title;
    album.favoritedDate = favorited;
    album.totalTracks = tracks;
    album.totalDuration = seconds;
    Data::Artist artist;
    artist.name = "Artist of " + title;
    artist.sortName = artist.name;
    album.artistsCache = std::vector<Data::Artist>{artist};
    // Without a composer the cache stays unset, which is the case the composer sort and its
    // subtitles have to cope with.
    if (composer) {
        Data::Artist writer;
        writer.name = *composer;
        writer.sortName = *composer;
        writer.sortBinaryName = *composer;
        album.composerCache = writer;
    }
    return album;
}

// Julian days of the seconds since 1970 the favourites columns hold.
std::string julian(double seconds) { return std::to_string(seconds / 86400.0 + 2440587.5); }

// Two library favourites and three service albums whose dates interleave: Blue 5,000, Dusk 4,000,
// Crimson 3,000, Amber 1,000 and Undated 0. A grid that merely put one source after the other
// could not give the sorted order. The members are initialised in the order they stand, after the
// base has opened db, which preferences and the three insertions need.
struct FavoriteAlbumsLibrary : LibraryFile {
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<SignedInClient> qobuz = std::make_shared<SignedInClient>(Service::Qobuz);
    std::shared_ptr<SignedInClient> tidal = std::make_shared<SignedInClient>(Service::TIDAL);
    std::int64_t blue = insertAlbum(*db, "Blue Local");
    std::int64_t amber = insertAlbum(*db, "Amber Local");
    // In the library but without a favourite date, so it must appear in no grid and in no total.
    std::int64_t plain = insertAlbum(*db, "Not A Favourite");
    std::vector<std::string> infoLines;

    FavoriteAlbumsLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Blue favourited at 5,000 s with two tracks of 100 s, Amber at 1,000 s with none.
        execSql(*db, "UPDATE albums SET favorite_date = " + julian(5000) + " WHERE album_id = " + std::to_string(blue) +
                         "; UPDATE albums SET favorite_date = " + julian(1000) +
                         " WHERE album_id = " + std::to_string(amber));
        for (int n = 0; n < 2; ++n) insertTrack(*db, "t" + std::to_string(n), blue);
        // No condition is needed, as the two tracks of Blue are the only ones in the file. Amber
        // adds nothing to the track count or the duration.
        execSql(*db, "UPDATE tracks SET total_time_seconds = 100");
        qobuz->favoriteAlbums = {serviceAlbum(Service::Qobuz, "q1", "Crimson Stream", 3000, 10, 600),
                                 serviceAlbum(Service::Qobuz, "q0", "Undated Stream", 0, 0, 0)};
        tidal->favoriteAlbums = {serviceAlbum(Service::TIDAL, "t1", "Dusk Stream", 4000, 5, 300)};
    }
    // Drops what is still queued before the members go, so that no later run of the queue reaches
    // a model or database of this test.
    ~FavoriteAlbumsLibrary() { Dispatch::MainQueue::instance().clear(); }

    // Makes the merged grid, with both clients or with none. The client list is copied into the
    // callback, while the breadcrumb callback writes to this fixture, which must therefore outlive
    // the model.
    std::shared_ptr<AlbumsFavoritesListModel> model(ListModelMode mode, bool services = true)
    {
        std::vector<std::shared_ptr<Streaming::StreamingServiceClient>> clients;
        if (services) clients = {qobuz, tidal};
        auto made = std::make_shared<AlbumsFavoritesListModel>(nullptr, mode, shared, preferences,
                                                               [clients] { return clients; });
        made->onBreadcrumbChanged = [this](std::vector<std::string> lines) { infoLines = std::move(lines); };
        return made;
    }
    std::string page(ListModel& model)
    {
        // The replies live in shared storage that the callback holds too, so a reply that comes
        // after the wait has ended still has somewhere to go.
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(0, 50, [replies](const std::string& text) { replies->push_back(text); }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); },
                                                              std::chrono::minutes(1)));
        return replies->empty() ? std::string() : replies->front();
    }
};

std::vector<std::string> titles(const std::vector<VignetteItem>& tiles)
{
    std::vector<std::string> found;
    for (const auto& tile : tiles) found.push_back(tile.title);
    return found;
}

}  // namespace

// Each case loads the same five albums under another sort. The totals must not change with the
// order.
TEST(FavoriteAlbums, TheServicesAndTheLibraryMakeOneSortedGrid)
{
    struct Case {
        const char* why;
        std::int32_t criterion;
        bool ascending;
        std::vector<std::string> expected;
    };
    // The first two cases are mirror images: by date the seconds run 5,000, 4,000, 3,000, 1,000,
    // 0, and ascending they run the other way, which puts the undated album first.
    const std::vector<Case> cases = {
        {"newest favourite first", 0, false,
         {"Blue Local", "Dusk Stream", "Crimson Stream", "Amber Local", "Undated Stream"}},
        {"a service that gave no date comes first ascending", 0, true,
         {"Undated Stream", "Amber Local", "Crimson Stream", "Dusk Stream", "Blue Local"}},
        {"by title, local albums keyed by their titles beside streaming ones", 1, true,
         {"Amber Local", "Blue Local", "Crimson Stream", "Dusk Stream", "Undated Stream"}},
        {"an unknown criterion orders nothing: services first, then the library", 9, true,
         {"Crimson Stream", "Undated Stream", "Dusk Stream", "Blue Local", "Amber Local"}},
    };
    for (const auto& c : cases) {
        // A new library for each case, so that nothing one grid stores can influence the next.
        FavoriteAlbumsLibrary library;
        auto model = library.model(ListModelMode::RemoteClient);
        // The fields are set directly before the first page, so the first load already uses them;
        // setSortCriteria() is the way to change a loaded grid.
        model->sortCriterion = c.criterion;
        model->sortAscending = c.ascending;
        const std::string json = library.page(*model);
        if (c.criterion != 9) EXPECT_EQ(titles(model->items), c.expected) << c.why;
        else EXPECT_EQ(titles(model->items).front(), "Crimson Stream") << c.why;  // unordered: services first
        // Two from the library, two from one service and one from the other.
        EXPECT_EQ(model->totalItems, 5) << c.why;
        // 10 + 0 + 5 streaming tracks, 2 library tracks; 600 + 300 + 200 seconds.
        EXPECT_EQ(model->totalTracks, 17) << c.why;
        EXPECT_DOUBLE_EQ(model->totalDuration, 1100.0) << c.why;
        // Two lines because the albums have a duration; with none, a single line is left.
        ASSERT_EQ(library.infoLines.size(), 2u) << c.why;
        EXPECT_TRUE(pythonReadsJson(json)) << c.why;
        rapidjson::Document page;
        page.Parse(json.c_str());
        ASSERT_TRUE(page.IsObject()) << json;
        EXPECT_EQ(page["totalItems"].GetInt64(), 5) << c.why;
        model->close(false);
    }
}

// The two kinds of tile are told apart by service. A library tile leaves it unset and carries its
// row id, and a streaming tile names its service and the id used there, with a row id of 0.
TEST(FavoriteAlbums, LocalTilesCarryTheirRowAndStreamingTilesTheirService)
{
    FavoriteAlbumsLibrary library;
    // Written before the load, as the tile takes its hiRes and mqa marks from the album row at
    // that time.
    execSql(*library.db, "UPDATE albums SET sample_rate = 96000, mqa = 1 WHERE album_id = " + std::to_string(library.blue));
    auto model = library.model(ListModelMode::RemoteClient);
    library.page(*model);
    // Searched by title, so the test does not depend on the sort order. The assertion after it
    // guards the dereferences that follow.
    const auto blue = std::find_if(model->items.begin(), model->items.end(),
                                   [](const VignetteItem& tile) { return tile.title == "Blue Local"; });
    ASSERT_NE(blue, model->items.end());
    EXPECT_FALSE(blue->service);
    EXPECT_EQ(blue->albumId, library.blue);
    EXPECT_TRUE(blue->hiRes);
    EXPECT_EQ(blue->mqa, 1);
    EXPECT_TRUE(blue->favorite);
    const auto dusk = std::find_if(model->items.begin(), model->items.end(),
                                   [](const VignetteItem& tile) { return tile.title == "Dusk Stream"; });
    ASSERT_NE(dusk, model->items.end());
    EXPECT_EQ(dusk->service, Service::TIDAL);
    EXPECT_EQ(dusk->streamingId, "t1");
    EXPECT_EQ(dusk->albumId, 0);
    EXPECT_EQ(dusk->subtitle, "Artist of Dusk Stream");
    model->close(false);
}

// With nothing from either source the fetch answers false, though nothing has failed: false here
// tells that there are no items.
TEST(FavoriteAlbums, NoServiceAndNoFavouriteEmptyTheGridWithTheNoAlbumLine)
{
    FavoriteAlbumsLibrary library;
    execSql(*library.db, "UPDATE albums SET favorite_date = NULL");
    auto model = library.model(ListModelMode::RemoteClient, false);
    // The expected answer is itself false, so an optional is needed to tell it from an answer that
    // has not come.
    std::optional<bool> answer;
    model->fetchItems([&](bool ok) { answer = ok; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answer.has_value(); }, std::chrono::minutes(1)));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(model->items.empty());
    EXPECT_EQ(model->totalItems, 0);
    EXPECT_EQ(library.infoLines, std::vector<std::string>{"No albums"});
}

// The services are left out because their albums bring durations of their own. No sort is set, so
// Blue before Amber also shows that a new grid starts with the newest favourite.
TEST(FavoriteAlbums, OnlyTheLibraryWithNoDurationShowsTheCountAlone)
{
    FavoriteAlbumsLibrary library;
    execSql(*library.db, "UPDATE tracks SET total_time_seconds = 0");
    auto model = library.model(ListModelMode::RemoteClient, false);
    library.page(*model);
    EXPECT_EQ(titles(model->items), (std::vector<std::string>{"Blue Local", "Amber Local"}));
    EXPECT_EQ(library.infoLines.size(), 1u);
    model->close(false);
}

TEST(FavoriteAlbums, LibraryChangesThatReloadTheGrid)
{
    FavoriteAlbumsLibrary library;
    // The three lists are insertions, updates and deletions. Table names appear in both cases,
    // ALBUMS and albums, and must be matched either way.
    expectReloadsForChangeSets(
        {
        {"any new album, favourite or not", {{{"ALBUMS", 99}}, {}, {}}, true},
        {"a shown library album edited", {{}, {{"albums", library.amber}}, {}}, true},
        {"a shown library album deleted", {{}, {}, {{"albums", library.blue}}}, true},
        {"an album not shown edited", {{}, {{"albums", library.plain}}, {}}, false},
        {"only playlists: the menu, not the grid", {{{"playlists", 1}}, {{"playlists", 2}}, {}}, false},
        {"a track", {{{"tracks", 1}}, {}, {}}, false},
        },
        [&] {
            auto model = library.model(ListModelMode::RemoteClient);
            // An edited or deleted album is judged by whether it is shown, so the grid has to be
            // filled before a change set reaches it.
            library.page(*model);
            return model;
        });
}

// The position is kept in the database and not in the model: no page is loaded here, and a value
// stored past the model is seen by its next read.
TEST(FavoriteAlbums, TheScrollPositionIsSharedWithTheRadiosGridOnly)
{
    FavoriteAlbumsLibrary library;
    auto model = library.model(ListModelMode::RemoteClient);
    EXPECT_EQ(model->savedFirstVisibleItem(), 0u);
    ASSERT_TRUE(model->saveFirstVisibleItem(7));
    EXPECT_EQ(model->savedFirstVisibleItem(), 7u);
    // The radios grid stores under the same view type and is read back here.
    ASSERT_TRUE(storeLocalFavoritesPosition(*library.db, 2, 3));
    // The 3 replaces the 7, since both are stored for view type 2 and one place is kept.
    EXPECT_EQ(model->savedFirstVisibleItem(), 3u);
    // Another favourites list's position, and a negative one, read as the top.
    ASSERT_TRUE(storeLocalFavoritesPosition(*library.db, 4, 9));
    // Storing for view type 4 replaced the place of type 2 in the same row. The 9 must not be
    // taken for a position in this grid, so the read falls back to 0.
    EXPECT_EQ(model->savedFirstVisibleItem(), 0u);
    // Sets the view type back to 2 along with the negative value, so that the type matches and the
    // sign alone can be the reason for reading 0.
    execSql(*library.db, "UPDATE playlists SET viewtype = 2, view_scroll_position = -5 WHERE view_scroll_position = 9");
    // Makes sure the update met its row. Otherwise the 0 read next would come from the view type,
    // and the negative value would go untested.
    ASSERT_EQ(queryInt(*library.db, "SELECT count(*) FROM playlists WHERE view_scroll_position = -5"), 1);
    EXPECT_EQ(model->savedFirstVisibleItem(), 0u);
}

TEST(FavoriteAlbums, AStoredPositionLeftAsItWasWritesNothingAndAMovedOneOutlivesTheClose)
{
    FavoriteAlbumsLibrary library;
    // The connection's running count of changed rows. SQLite also counts an update that sets a
    // column to the value it had, so an unchanged count means that no write was made at all.
    auto changes = [&] { return library.db->runSync([&] { return library.db->connection().totalChanges(); }); };
    ASSERT_TRUE(storeLocalFavoritesPosition(*library.db, 2, 7));
    // Each step: the position stored, whether the file's rows were written for it.
    const struct {
        std::int32_t viewType;
        int index;
        bool written;
    } steps[] = {{2, 7, false}, {2, 8, true}, {2, 8, false}, {4, 8, true}, {4, 8, false}, {2, 8, true}};
    // The view type and the index are compared together: {4, 8} after {2, 8} is a write although
    // the index is the same, and repeating {4, 8} is not.
    for (const auto& step : steps) {
        const auto before = changes();
        ASSERT_TRUE(storeLocalFavoritesPosition(*library.db, step.viewType, step.index));
        EXPECT_EQ(changes() != before, step.written) << step.viewType << " " << step.index;
        // Read back in every step, as a skipped write must leave the right place readable too.
        EXPECT_EQ(localFavoritesPosition(*library.db, step.viewType), static_cast<std::size_t>(step.index));
    }
    ASSERT_TRUE(storeLocalFavoritesPosition(*library.db, 2, 11));
    // Closed straight after the store, with no wait. The 11 read through a second database object
    // on the same path can come only from the file.
    library.db->close();
    const auto reopened = std::make_unique<Data::LibraryDatabase>(library.path);
    EXPECT_EQ(localFavoritesPosition(*reopened, 2), 11u);
}

// A list left for another page keeps its place without the window waiting for the database
// thread, however long that is busy (the start's check, a synchronisation's batch): each list
// that keeps one, in its own playlist and under its own view type. The place reaches the file
// once the thread is free, and a read of it asked meanwhile finds it.
TEST(FavoriteAlbums, APlaceKeptAsAListIsLeftWaitsForNoBusyDatabaseAndReachesTheFile)
{
    FavoriteAlbumsLibrary library;
    // The playlist is given as a function of the database, the form storeListPosition() and
    // listPosition() take, so one loop covers lists kept in different playlists.
    struct Case {
        const char* name;
        PositionPlaylist playlist;
        std::int32_t viewType;
    };
    const PositionPlaylist favourites = &Data::Playlist::localFavorites;
    // localLibrary() takes a second argument, so it is wrapped to fit the one-argument form of the
    // favourites.
    const PositionPlaylist artists = [](Data::LibraryDatabase& database) {
        return Data::Playlist::localLibrary(database, 4);
    };
    const std::vector<Case> cases = {
        {"favourite tracks", favourites, 1},
        {"favourite albums and radios", favourites, 2},
        {"favourite artists", favourites, 4},
        {"the library's artists", artists, 4},
    };
    // Raised before each store, so the cases keep 4, 5, 6 and 7. Three of them share the
    // favourites playlist, and a place left by an earlier case can then not pass for the new one.
    int index = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up before the thread is held, which leaves the store as the only database call
        // inside the held block.
        const auto id = *c.playlist(*library.db).playlistId;
        ++index;
        {
            Testing::HeldDatabaseThread held(*library.db, std::chrono::seconds(3));
            EXPECT_TRUE(storeListPosition(*library.db, c.playlist, c.viewType, index, PositionWrite::behind));
            // The thread must still be held once the store has returned. Had the store waited for
            // it, the hold would have run out first.
            EXPECT_TRUE(held.holds()) << "the window waited for the database";
        }
        // Asked without waiting for the row to be written, so the answer has to be right whether
        // or not the write has happened yet.
        EXPECT_EQ(listPosition(*library.db, c.playlist, c.viewType), std::size_t(index));
        // Joins both columns into one text, such as 1:4 for the first case, so that a place
        // written under the wrong view type does not match.
        const std::string stored = "SELECT viewtype || ':' || view_scroll_position FROM playlists WHERE playlist_id = " +
                                   std::to_string(id);
        const std::string expected = std::to_string(c.viewType) + ":" + std::to_string(index);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return queryText(*library.db, stored) == expected; }, std::chrono::minutes(1)))
            << queryText(*library.db, stored);
    }
    // A negative place is refused at once, and nothing is kept for it.
    EXPECT_FALSE(storeListPosition(*library.db, favourites, 1, -1, PositionWrite::behind));
    // An empty task run to its end on the database thread: work queued there earlier is done by
    // then, so a place still waiting would be one that was wrongly kept.
    library.db->runSync([] {});
    EXPECT_FALSE(library.db->waitingListPlace(*Data::Playlist::localFavorites(*library.db).playlistId));
}

// Without a window there is nobody to redraw for, so a new sort just sets reloadNeeded, and the
// following page request does the work.
TEST(FavoriteAlbums, ASortChangeOnAHeadlessGridWaitsForTheNextPageRequest)
{
    FavoriteAlbumsLibrary library;
    auto model = library.model(ListModelMode::RemoteClient);
    library.page(*model);
    // An empty list of criteria is no change and must not cost a reload.
    model->setSortCriteria({});
    EXPECT_FALSE(model->reloadNeeded);
    // The grid sorts by the first criterion, title ascending; the second one does not reach its
    // two sort fields.
    model->setSortCriteria({{1, true}, {0, false}});
    EXPECT_EQ(model->sortCriterion, 1);
    EXPECT_TRUE(model->sortAscending);
    EXPECT_TRUE(model->reloadNeeded);
    EXPECT_FALSE(model->loading.load());  // no collection started by the change itself
    EXPECT_TRUE(model->showsIndexLetters());
    library.page(*model);
    // The first load had Blue in front as the newest favourite, so Amber here shows that the page
    // was collected again under the new sort.
    EXPECT_EQ(titles(model->items).front(), "Amber Local");
    model->close(false);
}

// The grid of a single service, first signed in and then signed out with its items still loaded.
TEST(StreamingFavoriteAlbums, OneServicesAlbumsWithComposersAndTheSignedOutGrid)
{
    FavoriteAlbumsLibrary library;
    // Both albums have the same date, so their order has to come from the composers. The second
    // has no composer, tracks or duration.
    library.tidal->favoriteAlbums = {serviceAlbum(Service::TIDAL, "t1", "Dusk Stream", 4000, 5, 300, "Ravel"),
                                     serviceAlbum(Service::TIDAL, "t2", "Noon Stream", 4000, 0, 0)};
    auto client = library.tidal;
    auto model = std::make_shared<AlbumsStreamingFavoritesListModel>(nullptr, ListModelMode::RemoteClient,
                                                                     Service::TIDAL, library.shared,
                                                                     library.preferences, [client] { return client; });
    model->onBreadcrumbChanged = [&](std::vector<std::string> lines) { library.infoLines = std::move(lines); };
    // Criterion 4 sorts by composer and also puts the composer in the subtitle.
    model->sortCriterion = 4;
    model->sortAscending = true;
    library.page(*model);
    ASSERT_EQ(model->items.size(), 2u);
    // No composer sorts first ascending; it shows its album artists instead.
    EXPECT_EQ(model->items[0].subtitle, "Artist of Noon Stream");
    EXPECT_EQ(model->items[1].subtitle, "Ravel");
    EXPECT_EQ(model->totalTracks, 5);
    EXPECT_EQ(library.infoLines.size(), 2u);
    bool more = false;
    // The answer is read on the next line, so it has to come within the call.
    model->fetchNextPage([&](bool ok) { more = ok; });
    EXPECT_TRUE(more);

    client->signedIn = false;
    int answers = 0;
    // Signed out, the fetch answers once and at once, with no run of the queue, and it has to
    // clear the items and totals of the earlier load rather than leave them standing.
    model->fetchItems([&](bool ok) {
        ++answers;
        EXPECT_FALSE(ok);
    });
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(model->items.empty());
    EXPECT_EQ(model->totalTracks, 0);
    EXPECT_EQ(library.infoLines, std::vector<std::string>{"No albums"});
}

// Kind 9 is the merged grid and kind 16 that of one service, which the model has to take over from
// the section.
TEST(FavoriteAlbums, TheFactoryMakesBothGrids)
{
    Data::StackSection library;
    library.kind = 9;
    EXPECT_EQ(makeListModel(nullptr, ListModelMode::RemoteClient, library)->contentKind(), 9);
    Data::StackSection service;
    service.kind = 16;
    service.service = Service::HRA;
    auto made = makeListModel(nullptr, ListModelMode::RemoteClient, service);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->contentKind(), 16);
    EXPECT_EQ(made->service, Service::HRA);
}

}  // namespace TestFile_presenters_lists_FavoriteAlbumsTest
