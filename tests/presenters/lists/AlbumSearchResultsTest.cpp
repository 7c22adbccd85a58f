// SPDX-License-Identifier: GPL-3.0-or-later
// The album search over the library, the favourites and scripted catalogues answering on
// their own threads: the merge order with its tie rule and refills, duplicates, the favourites
// index left to the catalogues searched, unknown and repeated source keys, sources that fail or
// throw, fresh fetches, change sets and the deletion of the selected library albums.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/SearchResultsListModel.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "foundation/text/TextFolding.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/presenters/lists/GridPage.h"
#include "tests/presenters/lists/ScriptedAlbumClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace TestFile_presenters_lists_AlbumSearchResultsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Streaming::Service;
using Testing::ScriptedAlbumClient;

namespace {

// The wait gives up after one minute. ASSERT_TRUE returns from the function it stands in, so a
// timed-out wait marks the test as failed while the caller still goes on with its next line.
void pumpUntil(const std::function<bool()>& done)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

// One new library, main queue binding and set of scripted clients for each test. The callbacks
// handed out by sources() read the members when they are called, so a test may change the clients,
// the index or the sign-ins between two models. They capture the fixture itself and must not be
// called after it is gone.
struct AlbumSearchResults : ::testing::Test {
    AlbumSearchResults()
    {
        // Bound before anything else is set up: answers from other threads come back through this
        // queue, and the tests pump it from this thread.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        database = std::shared_ptr<Data::LibraryDatabase>(makeNewLibrary(dir.file("library.sqlite")).release());
    }
    ~AlbumSearchResults() override
    {
        // This runs before the members are destroyed. Work still queued may refer to the fixture,
        // so the queue is emptied while the fixture still exists.
        clients.clear();
        Dispatch::MainQueue::instance().clear();
    }

    SearchResultsListModel::Sources sources()
    {
        SearchResultsListModel::Sources made;
        made.database = database;
        made.clients = [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            // Counted before the map is read, so a service without a client counts as well. The
            // test of the keys uses this to tell a service that was looked up in vain from a key
            // that led to no lookup.
            ++lookups;
            auto found = clients.find(service);
            return found == clients.end() ? nullptr : found->second;
        };
        made.favoritesIndex = [this] { return index; };
        made.signedInServices = [this] { return signedIn; };
        return made;
    }
    // In these tests key 6000 searches the library, 2000 the favourites, 5000 Qobuz and 5002
    // TIDAL. The model gets a raw pointer to the app, which the fixture keeps alive.
    std::shared_ptr<SearchResultsListModel> make(std::vector<std::uint32_t> keys, std::string query = "blue",
                                                 ListModelMode mode = ListModelMode::RemoteRequest)
    {
        return std::make_shared<SearchResultsListModel>(app.get(), mode, std::move(query), keys, sources());
    }
    // The catalogue pairs are title and streaming id, in the order the service ranks them. A
    // second call for the same service replaces the client in the map, so a loop over cases starts
    // with an empty request list.
    std::shared_ptr<ScriptedAlbumClient> client(Service service, std::int32_t pageSize,
                                                std::vector<std::pair<std::string, std::string>> catalogue)
    {
        auto made = std::make_shared<ScriptedAlbumClient>(service, pageSize);
        made->catalogue = std::move(catalogue);
        clients[service] = made;
        return made;
    }
    std::string page(VignettesListModel& model, std::size_t offset, std::size_t limit)
    {
        return Testing::answeredGridPage(model, offset, limit);
    }

    // Members are destroyed in reverse order, so the directory goes last, after the fixture has
    // let go of the app and the database whose file lies in it.
    TempDir dir;
    // Must stand before app: the initialiser of app wraps this pointer in a unique_ptr and thereby
    // takes ownership. The raw pointer is for looking at the display, not for deleting it.
    RecordingPopupDisplay* display = new RecordingPopupDisplay;
    std::shared_ptr<AppController> app = AppController::create(std::unique_ptr<PopupDisplay>(display), nullptr);
    std::shared_ptr<Data::LibraryDatabase> database;
    std::map<Service, std::shared_ptr<ScriptedAlbumClient>> clients;
    std::shared_ptr<Data::FavoritesIndex> index;
    std::set<Service> signedIn;
    std::atomic<int> lookups{0};
};

std::vector<std::string> titles(const VignettesListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items) found.push_back(tile.title);
    return found;
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

// Runs the merge through the whole model and checks three things at once: the order of the tiles,
// the exact requests each catalogue received and the total in the reply. An extra or repeated
// request fails a case even if the tiles are right.
TEST_F(AlbumSearchResults, TheMergeTakesTheBestHeadAlternatesTiesAndRefillsADrySourceOnce)
{
    using Catalogue = std::vector<std::pair<std::string, std::string>>;
    // A request reads "offset limit", so "25 25" is the refill after the first 25. The total adds
    // up what the sources report, before repeated ids are dropped: the last case shows two tiles
    // and still says 3.
    struct Case {
        const char* why;
        Catalogue qobuz, tidal;
        std::int32_t tidalPage;
        std::size_t pages;
        std::vector<std::string> expected;
        std::vector<std::string> qobuzRequests, tidalRequests;
        std::int64_t total;
    };
    Catalogue thirty;
    // The same title gives all thirty the same score, while the ids t0 to t29 differ, so none of
    // them is dropped as a duplicate.
    for (int i = 0; i < 30; ++i) thirty.push_back({"blue", "t" + std::to_string(i)});
    std::vector<std::string> thirtyTitles(30, "blue");
    const std::vector<Case> cases = {
        {"scores decide; each source keeps its order", {{"blue", "q1"}, {"blue x y", "q2"}},
         {{"blue x", "t1"}}, 25, 1, {"blue", "blue x", "blue x y"}, {"0 25"}, {"0 25"}, 3},
        {"equal heads alternate, the higher key first", {{"blue", "q1"}, {"blue", "q2"}},
         {{"blue", "t1"}, {"blue", "t2"}}, 25, 1, {"blue", "blue", "blue", "blue"}, {"0 25"}, {"0 25"}, 4},
        {"30 matches in pages of 25 beside an empty source: 25, then a refill and 5", {}, thirty, 25, 2,
         thirtyTitles, {"0 25"}, {"0 25", "25 25"}, 30},
        {"a repeated id is dropped", {}, {{"blue", "t1"}, {"blue", "t1"}, {"blue x", "t2"}}, 25, 1,
         {"blue", "blue x"}, {"0 25"}, {"0 25"}, 3},
    };
    for (const auto& c : cases) {
        auto qobuz = client(Service::Qobuz, 25, c.qobuz);
        auto tidal = client(Service::TIDAL, c.tidalPage, c.tidal);
        auto model = make({5002, 5000});
        std::string first = page(*model, 0, 25);
        // The items pile up over the pages: 25 after the first and 30 after the second, which is
        // why the expected list holds thirty titles. The total is read from the first reply and
        // must already be 30 there.
        if (c.pages > 1) page(*model, 25, 25);
        EXPECT_EQ(titles(*model), c.expected) << c.why;
        EXPECT_EQ(qobuz->takeRequests(), c.qobuzRequests) << c.why;
        EXPECT_EQ(tidal->takeRequests(), c.tidalRequests) << c.why;
        EXPECT_TRUE(holds(first, "\"totalItems\":" + std::to_string(c.total))) << c.why << first;
    }
    // Which source gave which of the tied tiles.
    client(Service::Qobuz, 25, {{"blue", "q1"}, {"blue", "q2"}});
    client(Service::TIDAL, 25, {{"blue", "t1"}, {"blue", "t2"}});
    // 5000 is listed first here, yet t1 leads: the first tie goes to the higher key, not to the
    // key named first. After that the sources take turns, giving t1, q1, t2, q2.
    auto model = make({5000, 5002});
    page(*model, 0, 25);
    std::vector<std::string> ids;
    // The four titles are all "blue", so the ids are what shows the alternation.
    for (const auto& tile : model->items) ids.push_back(tile.streamingId);
    EXPECT_EQ(ids, (std::vector<std::string>{"t1", "q1", "t2", "q2"}));
}

// Qobuz pages by 20 and TIDAL by 25, so the model pages by 20 although 25 tiles are asked for. The
// closed Qobuz client holds its answer back, which makes it the slowest source for as long as the
// test wants.
TEST_F(AlbumSearchResults, ThePageSizeIsTheSmallestActiveServicePageAndTheFirstPageWaitsForTheSlowestSource)
{
    insertAlbum(*database, "Blue Train");
    auto qobuz = client(Service::Qobuz, 20, {{"blue", "q1"}});
    client(Service::TIDAL, 25, {{"blue", "t1"}});
    qobuz->close();
    auto model = make({6000, 5000, 5002});
    std::vector<std::string> replies;
    model->writePageJson(0, 25, [&](const std::string& text) { replies.push_back(text); }, false);
    // Everything but Qobuz can answer; a second request waits with the first.
    model->writePageJson(0, 25, [&](const std::string& text) { replies.push_back(text); }, false);
    // A closed client still records the request. Waiting for it makes sure that the search has
    // really reached Qobuz before the test checks that nothing was shown early.
    pumpUntil([&] { return qobuz->requestCount() == 1; });
    // Handles whatever the library and TIDAL have delivered so far. A model that showed partial
    // results would now have items or a reply.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(model->items.empty());
    qobuz->open();
    // Both callers get their reply from the one search. The three items are the library's "Blue
    // Train", q1 and t1.
    pumpUntil([&] { return replies.size() == 2; });
    EXPECT_EQ(model->currentPageSize(), 20u);
    EXPECT_EQ(model->items.size(), 3u);
    for (const auto& reply : replies) EXPECT_TRUE(holds(reply, "\"totalItems\":3")) << reply;
    // Without Qobuz the smallest page is TIDAL's 25. The size is known before any page has been
    // fetched.
    EXPECT_EQ(make({6000, 5002})->currentPageSize(), 25u);
}

// Favourites come from two places, the index of streaming favourites and the library's own albums.
// The test pins their order and the two overlaps that must not show an album twice: a catalogue
// searched beside the index, and the library searched beside its favourites.
TEST_F(AlbumSearchResults, FavouritesIndexHitsComeBeforeLocalFavouritesAndLeaveOutTheCataloguesSearched)
{
    index = std::make_shared<Data::FavoritesIndex>();
    // The index is filled by SQL, past any syncing. The row with service 0 belongs to Qobuz and
    // the one with service 2 to TIDAL.
    index->withConnection([](Platform::SqliteConnection& connection) {
        connection.exec("INSERT INTO albums_fts (title, artists, streamingId, imageUrl, isHires, isMqa, service) VALUES "
                        "('blue q', 'x', 'iq1', 'http://q', 1, 0, 0), ('blue t', 'x', 'it1', 'http://t', 0, 0, 2)");
    });
    // Both services are signed in, so a missing sign-in cannot be the reason why "blue t" is left
    // out of the first search.
    signedIn = {Service::Qobuz, Service::TIDAL};
    const std::int64_t favourite = insertAlbum(*database, "blue local");
    // The date is what makes the album a favourite. "blue other" matches the query too but has no
    // date, so key 2000 alone does not find it.
    execSql(*database, "UPDATE albums SET favorite_date = 1 WHERE album_id = " + std::to_string(favourite));
    insertAlbum(*database, "blue other");
    auto tidal = client(Service::TIDAL, 25, {{"blue tidal", "t1"}});

    // Expected are "blue q" from the index, "blue local" from the library's favourites and "blue
    // tidal" from the catalogue, three items in all. "blue t" is left to the TIDAL catalogue.
    auto model = make({2000, 5002});
    page(*model, 0, 25);
    std::vector<std::string> favourites;
    // Filtering on the favourite mark checks the order among the favourites, wherever the merge
    // places the catalogue's own tile.
    for (const auto& tile : model->items)
        if (tile.favorite) favourites.push_back(tile.title);
    // TIDAL's catalogue is searched: its favourites are not repeated from the index.
    EXPECT_EQ(favourites, (std::vector<std::string>{"blue q", "blue local"}));
    EXPECT_EQ(tidal->takeRequests(), std::vector<std::string>{"0 25"});
    EXPECT_EQ(model->items.size(), 3u);

    // With the library searched directly, the local favourite comes from there only.
    auto withLibrary = make({2000, 6000});
    page(*withLibrary, 0, 25);
    std::vector<std::string> all = titles(*withLibrary);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"blue local", "blue other", "blue q", "blue t"}));
}

TEST_F(AlbumSearchResults, UnknownAndRepeatedKeysAskNoClientAndNothingTwice)
{
    // 1000, 2001, 5003, 5999 and 7000 are dropped as unknown, and the second 6000 and 5000 as
    // repeats, which leaves seven of the fourteen keys.
    EXPECT_EQ(SearchResultsListModel::knownSourceKeys({1000, 2000, 2001, 3000, 4000, 5000, 5001, 5002, 5003, 5999,
                                                       6000, 6000, 5000, 7000}),
              (std::vector<std::uint32_t>{2000, 3000, 4000, 5000, 5001, 5002, 6000}));
    auto qobuz = client(Service::Qobuz, 25, {{"blue", "q1"}});
    // lookedUp separates two ways to end with no result: 5001 is a known service, so its client is
    // looked up and found missing, while 5003 and "abc" never get as far as a lookup.
    struct Case {
        const char* why;
        std::string stringId;
        std::size_t qobuzRequests;
        bool lookedUp;
    };
    const std::vector<Case> cases = {
        {"a service that does not exist", R"({"query":"blue","activeSources":[5003]})", 0, false},
        {"a service without a client", R"({"query":"blue","activeSources":[5001]})", 0, true},
        {"the same key twice", R"({"query":"blue","activeSources":[5000,5000]})", 1, true},
        {"a key that is no number", R"({"query":"blue","activeSources":["abc"]})", 0, false},
    };
    for (const auto& c : cases) {
        lookups = 0;
        // The keys pass through the JSON text of a page section, because a key that is not a
        // number can only arrive that way.
        const auto search = sectionSearch(c.stringId, {});
        auto model = std::make_shared<SearchResultsListModel>(
            app.get(), ListModelMode::RemoteRequest, search.query,
            std::vector<std::uint32_t>(search.activeSources.begin(), search.activeSources.end()), sources());
        const std::string first = page(*model, 0, 25);
        // takeRequests also empties the list, so the last case can expect 0 after the one before
        // it made a request.
        EXPECT_EQ(qobuz->takeRequests().size(), c.qobuzRequests) << c.why;
        // Qobuz's catalogue holds a single album, so the number of requests is also the number of
        // tiles: one when it is asked once, none otherwise.
        EXPECT_EQ(model->items.size(), c.qobuzRequests) << c.why;
        EXPECT_EQ(lookups.load() > 0, c.lookedUp) << c.why;
        // A search left with no source at all must still finish, or the page would stay in its
        // loading state.
        EXPECT_FALSE(model->loading) << c.why;
    }
}

TEST_F(AlbumSearchResults, ASourceThatFailsOrThrowsStillCompletesThePage)
{
    insertAlbum(*database, "Blue (Live)");
    auto tidal = client(Service::TIDAL, 25, {{"blue", "t1"}});
    // Quotes and brackets reach the full-text index as quoted terms.
    auto quoted = make({6000, 5002}, "\"Blue (Live)\"");
    // The two matches are "Blue (Live)" from the library and t1 from TIDAL. An unquoted bracket or
    // quote would be read as query syntax and cost the library's match.
    EXPECT_TRUE(holds(page(*quoted, 0, 25), "\"totalItems\":2"));
    EXPECT_EQ(titles(*quoted).size(), 2u);

    // A library closed under the search throws at every query; a client that throws: the
    // sources still answer.
    std::shared_ptr<Data::LibraryDatabase> closed(makeNewLibrary(dir.file("closed.sqlite")).release());
    closed->close();
    auto qobuz = client(Service::Qobuz, 25, {{"blue", "q1"}});
    qobuz->throws = true;
    auto withClosed = sources();
    withClosed.database = closed;
    auto broken = std::make_shared<SearchResultsListModel>(app.get(), ListModelMode::RemoteRequest, "blue",
                                                           std::vector<std::uint32_t>{6000, 2000, 5000, 5002},
                                                           std::move(withClosed));
    const std::string first = page(*broken, 0, 25);
    // The closed library serves both 6000 and 2000 and Qobuz throws, so t1 is the one album left.
    // The total of 1 shows that failed sources add nothing to it.
    EXPECT_EQ(titles(*broken), std::vector<std::string>{"blue"});
    EXPECT_TRUE(holds(first, "\"totalItems\":1")) << first;
    EXPECT_FALSE(broken->loading);
}

TEST_F(AlbumSearchResults, EveryFetchSearchesAfreshAndAnswersOfAnEarlierFetchAreDropped)
{
    insertAlbum(*database, "Blue Train");
    insertAlbum(*database, "Kind of Blue");
    auto model = make({6000});
    page(*model, 0, 25);
    // Makes the next request for the page search again instead of answering from the items held.
    // Two titles afterwards, not four, show that the new results replace the old ones.
    model->reloadNeeded = true;
    const std::string again = page(*model, 0, 25);
    EXPECT_EQ(titles(*model).size(), 2u) << again;
    EXPECT_TRUE(holds(again, "\"totalItems\":2")) << again;

    // Two fetches whose catalogue answers only after both started: the first one's results
    // and merge go nowhere, the second shows each album once.
    auto tidal = client(Service::TIDAL, 25, {{"blue", "t1"}, {"blue x", "t2"}});
    // With TIDAL held back neither fetch can finish before both have started, so the first is
    // certain to be overtaken.
    tidal->close();
    auto late = make({6000, 5002});
    bool firstDone = false, secondDone = false;
    late->fetchItems([&](bool) { firstDone = true; });
    late->fetchItems([&](bool) { secondDone = true; });
    tidal->open();
    // Waiting for both of TIDAL's answers matters: the results of the first fetch must have had
    // their chance to get in before the list is checked.
    pumpUntil([&] { return secondDone && tidal->answered() == 2; });
    Dispatch::MainQueue::instance().runPending();
    // The callback of an overtaken fetch is not called with false, it is not called at all. A
    // caller must not wait for it once it has started another fetch.
    EXPECT_FALSE(firstDone);
    auto shown = titles(*late);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"Blue Train", "Kind of Blue", "blue", "blue x"}));
    // Two library albums and two from TIDAL. Counting the first fetch as well would give more than
    // 4.
    EXPECT_EQ(late->totalItems, 4);
}

// Two claims of the largest 64-bit value would overflow if they were simply added, so the total
// has to stop at that value. The claims must not steer the merge either, as each catalogue really
// holds one album.
TEST_F(AlbumSearchResults, TotalsFromServicesNeitherOverflowNorKeepTheMergeAsking)
{
    auto qobuz = client(Service::Qobuz, 25, {{"blue", "q1"}});
    auto tidal = client(Service::TIDAL, 25, {{"blue", "t1"}});
    qobuz->claimedTotal = std::numeric_limits<std::int64_t>::max();
    tidal->claimedTotal = std::numeric_limits<std::int64_t>::max();
    auto model = make({5000, 5002});
    page(*model, 0, 25);
    EXPECT_EQ(model->totalItems, std::numeric_limits<std::int64_t>::max());
    // Each claims more than it gives: one refill each shows it has nothing more.
    EXPECT_EQ(qobuz->takeRequests(), (std::vector<std::string>{"0 25", "25 25"}));
    EXPECT_EQ(tidal->takeRequests(), (std::vector<std::string>{"0 25", "25 25"}));
    EXPECT_EQ(model->items.size(), 2u);
}

// The change sets are handed to the model directly, so their contents are exactly those listed.
// Reloads are counted by how far fetchGeneration moves.
TEST_F(AlbumSearchResults, AChangeSetReloadsOnceOnlyForAShownAlbumAndRebuildsTheMenuForPlaylists)
{
    // Beside a playlists panel the more menu lists the library's playlists.
    app->services = std::make_unique<Services>();
    app->services->playlistsPanel = Playlists::PlaylistsPanelPresenter::create(*app);
    const std::int64_t shown = insertAlbum(*database, "Blue Train");
    const std::int64_t hidden = insertAlbum(*database, "Giant Steps");
    auto model = make({6000}, "blue", ListModelMode::RemoteClient);
    page(*model, 0, 25);
    ASSERT_TRUE(model->listening());
    const auto reloads = model->fetchGeneration();
    struct Case {
        const char* why;
        Data::DbChangeSet changes;
        std::uint64_t reloads;
        bool menuRebuilt;
    };
    Data::DbChangeSet none, one, playlists, inserted;
    // The ids run from hidden + 100 to hidden + 199, so none of them is an album the model shows.
    for (int i = 0; i < 100; ++i) none.updated.push_back({"ALBUMS", hidden + 100 + i});
    // The hundred foreign updates plus two entries for the shown album, in different spellings of
    // the table name. Together they must cause one reload, not two.
    one = none;
    one.updated.push_back({"albums", shown});
    one.deleted.push_back({"Albums", shown});
    playlists.updated.push_back({"PLAYLISTS", 1});
    // Uses the id of the shown album although it is an insert: inserted album rows do not reload
    // the list, whatever their id.
    inserted.inserted.push_back({"albums", shown});
    const std::vector<Case> cases = {
        {"100 album updates, none shown", none, 0, false},
        {"a shown album among them, updated and deleted", one, 1, false},
        {"a playlist renamed", playlists, 0, true},
        {"a new album row", inserted, 0, false},
    };
    auto before = reloads;
    for (const auto& c : cases) {
        // Emptied before each change, so a filled menu afterwards proves that this change rebuilt
        // it.
        model->moreMenu.clear();
        model->onDatabaseChange(c.changes);
        // A reload runs on after onDatabaseChange returns. It has to end before the generation is
        // read as the starting point of the next case.
        pumpUntil([&] { return !model->loading; });
        EXPECT_EQ(model->fetchGeneration() - before, c.reloads) << c.why;
        EXPECT_EQ(!model->moreMenu.empty(), c.menuRebuilt) << c.why;
        before = model->fetchGeneration();
    }
    model->close(false);
    EXPECT_FALSE(model->listening());
    EXPECT_FALSE(make({6000})->listening());
}

// For a library album the tile's hi-res mark follows the file: more than 48 kHz or 24 bits, with
// the service's flag ignored. A service album needs both the flag and such figures: 96 kHz without
// the flag is not marked, nor is 44.1 kHz at 16 bits with it.
TEST(AlbumSearchScoring, TheTileCarriesTheAlbumAndTheBetterOfTheTitleAndArtistScores)
{
    struct Case {
        const char* why;
        std::optional<Service> service;
        std::uint32_t sampleRate, bitdepth;
        bool serviceHiRes;
        bool hiRes;
    };
    const std::vector<Case> cases = {
        {"a library album above 48 kHz", std::nullopt, 96000, 16, false, true},
        {"a library album of 24 bits", std::nullopt, 44100, 24, false, true},
        {"a library album at CD quality", std::nullopt, 44100, 16, true, false},
        {"a service album the service calls hi-res", Service::Qobuz, 96000, 24, true, true},
        {"a service album the service does not", Service::Qobuz, 96000, 24, false, false},
        {"a CD-quality service album", Service::Qobuz, 44100, 16, true, false},
    };
    for (const auto& c : cases) {
        Data::Album album = c.service ? Data::Album(*c.service, "s1") : Data::Album();
        album.title = "Ballads";
        album.sampleRate = c.sampleRate;
        album.bitdepth = c.bitdepth;
        album.isHiResStreamable = c.serviceHiRes;
        Data::Artist artist;
        artist.name = "John Coltrane";
        // A library album's artists as its loading leaves them: read once, by id.
        artist.artist_id = 1;
        if (!c.service) album.artistIds = std::set<std::int64_t>{1};
        album.artistsCache = std::vector<Data::Artist>{artist};
        const auto scored = SearchResultsListModel::makeScoredItem(album, Data::ObjectSource::library, "coltrane", 400, true);
        EXPECT_EQ(scored.item.hiRes, c.hiRes) << c.why;
        EXPECT_EQ(scored.item.streamingId, c.service ? "s1" : "") << c.why;
        EXPECT_EQ(scored.item.subtitle, "John Coltrane") << c.why;
        EXPECT_DOUBLE_EQ(scored.score, Util::titleSimilarity("John Coltrane", "coltrane")) << c.why;
        // Makes sure the case tests something: the artist matches better than the title "Ballads",
        // so a score taken from the title alone would fail.
        EXPECT_GT(scored.score, Util::titleSimilarity("Ballads", "coltrane")) << c.why;
        EXPECT_TRUE(scored.item.favorite && scored.item.canFavorite && scored.item.playable) << c.why;
    }
}

TEST_F(AlbumSearchResults, CanDeleteNeedsASelectedLibraryAlbum)
{
    insertAlbum(*database, "Blue Train");
    client(Service::TIDAL, 25, {{"blue", "t1"}});
    auto model = make({6000, 5002});
    page(*model, 0, 25);
    ASSERT_EQ(model->items.size(), 2u);
    // The merge decides which album comes first, so the library's is found by its missing service.
    // 1 - local is then the other one, which holds only for exactly two items, hence the assertion
    // before it.
    const std::size_t local = model->items[0].service ? 1 : 0;
    struct Case {
        const char* why;
        std::vector<std::size_t> selection;
        bool expected;
    };
    // One library album is enough, even beside a streaming one, and an index past the end counts
    // as nothing selected.
    const std::vector<Case> cases = {
        {"nothing selected", {}, false},
        {"a streaming album only", {1 - local}, false},
        {"an index past the end", {7}, false},
        {"one library album", {local, 1 - local}, true},
    };
    for (const auto& c : cases) {
        model->setSelectedIndexes(c.selection);
        EXPECT_EQ(model->canDelete(), c.expected) << c.why;
    }
}

// Covers the path from selection to trash: the tracks are collected on the database thread, then a
// popup asks, and the answer moves them. "Giant Steps" does not match the query and has no tracks.
TEST_F(AlbumSearchResults, DeletingTheSelectionTrashesTheLibraryAlbumsTracksWithoutHoldingTheMainQueue)
{
    app->libraryDatabase = database;
    app->preferences = std::make_shared<Data::LibraryPreferences>(*database);
    const std::int64_t train = insertAlbum(*database, "Blue Train");
    const std::int64_t kind = insertAlbum(*database, "Kind of Blue");
    insertAlbum(*database, "Giant Steps");
    insertTrack(*database, "Moment's Notice", train);
    insertTrack(*database, "Locomotion", train);
    insertTrack(*database, "So What", kind);
    execSql(*database, "UPDATE tracks SET location_type = 1");
    auto tidal = client(Service::TIDAL, 25, {{"blue", "t1"}});
    auto model = make({6000, 5002});
    page(*model, 0, 25);
    ASSERT_EQ(model->items.size(), 3u);
    // Selects all three items, the streaming album included, so their order in the merge does not
    // matter.
    model->setSelectedIndexes({0, 1, 2});

    // The database thread is kept busy while the tracks are to be collected: the main queue
    // must go on meanwhile. (The guard only frees a main thread that would wait for ever.)
    std::mutex gateMutex;
    std::condition_variable gate;
    bool released = false, releasedByGuard = false;
    // Occupies the database thread until released is set. The lambda refers to locals of this
    // test, so the gate has to be opened before the test ends.
    database->runAsync([&] {
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [&] { return released; });
    });
    std::thread guard([&] {
        std::unique_lock lock(gateMutex);
        // Thirty seconds, shorter than the minute of pumpUntil: if deleteSelection blocks the main
        // thread, the guard opens the gate, and the test then fails with a message instead of
        // hanging.
        if (!gate.wait_for(lock, std::chrono::seconds(30), [&] { return released; })) {
            released = releasedByGuard = true;
            gate.notify_all();
        }
    });
    model->deleteSelection(false);
    bool timerRan = false;
    // Must run while the database thread is still held. Its running shows that neither
    // deleteSelection nor anything it queued waits for the database.
    Dispatch::runOnMain([&] { timerRan = true; });
    pumpUntil([&] { return timerRan; });
    {
        std::lock_guard lock(gateMutex);
        EXPECT_FALSE(releasedByGuard) << "the main thread waited for the database";
        // Set under the mutex, so that a thread between checking the flag and going to sleep
        // cannot miss the notification.
        released = true;
        gate.notify_all();
    }
    guard.join();
    // The main queue has not been pumped since the gate opened, so the question cannot be up yet.
    // It appears once the collected tracks come back to the main queue.
    EXPECT_EQ(app->currentPopup, nullptr);
    pumpUntil([&] { return app->currentPopup != nullptr; });
    // The selected TIDAL album is passed over without asking the service for its tracks.
    EXPECT_TRUE(tidal->trackRequests.empty());
    app->answerPopupFromRemote(1, false);
    // The library holds its file locked: the count is read through its own connection.
    EXPECT_EQ(queryInt(*database, "SELECT count(*) FROM trashed_tracks"), 3);
    EXPECT_EQ(queryInt(*database, "SELECT count(*) FROM tracks"), 0);
}

}  // namespace TestFile_presenters_lists_AlbumSearchResultsTest
