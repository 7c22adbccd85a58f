// SPDX-License-Identifier: GPL-3.0-or-later
// The TIDAL catalogue and favourites slots against the loopback peers: the requests each
// slot makes, the paging, bad replies, favourite edits and the favourites rebuild.

#include "tests/streaming/tidal/TidalStub.h"

#include "library/favorites/FavoritesIndex.h"

namespace TestFile_streaming_tidal_TidalCatalogTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using namespace Corvelane::Testing::Tidal;
using Streaming::TidalBrowseCategory;

namespace {

// The common form to which the different slot callbacks are reduced, so that one `run` can wait
// for them all. `total` starts at -1 to tell an untouched result from a reported total of 0, and
// `ids` is filled by `favoriteTracks` alone; the other adapters leave it empty.
struct ListResult {
    bool ok = false;
    std::int64_t total = -1;
    std::vector<std::string> ids;
};

std::shared_ptr<TidalBrowseCategory> category(std::int32_t index, std::string path)
{
    auto query = std::make_shared<TidalBrowseCategory>();
    query->category = index;
    query->path = std::move(path);
    return query;
}

// A page of `size` elements from `offset`, each made by `element` from its index.
std::string page(std::int64_t total, std::int64_t offset, std::int64_t size,
                 const std::function<std::string(std::int64_t)>& element)
{
    std::string items;
    for (std::int64_t i = 0; i < size; ++i) items += (i ? "," : "") + element(offset + i);
    return R"({"totalNumberOfItems":)" + std::to_string(total) + R"(,"items":[)" + items + "]}";
}

// Reads a number out of a request target, or gives -1 when the key is absent. The search includes
// the leading "&", so a key standing first after the "?" is not found.
std::int64_t queryNumber(const std::string& target, const std::string& key)
{
    const auto at = target.find("&" + key + "=");
    if (at == std::string::npos) return -1;
    // The 2 skips the "&" and the "=", and `stoll` stops at the next "&". With
    // "?countryCode=DE&offset=25&limit=5" and "offset", it parses from "25&limit=5" and returns
    // 25.
    return std::stoll(target.substr(at + key.size() + 2));
}

std::string trackObject(std::int64_t id)
{
    return R"({"id":)" + std::to_string(id) + R"(,"title":"T)" + std::to_string(id) + R"("})";
}

// A route serving a list of `total` elements by the request's offset and limit.
Stub::Route listRoute(std::int64_t total, std::function<std::string(std::int64_t)> element)
{
    // Both values are captured by copy because the route is called long after `listRoute` has
    // returned.
    return [total, element](const LoopbackRequest& request) {
        const std::int64_t offset = queryNumber(request.target, "offset");
        const std::int64_t limit = queryNumber(request.target, "limit");
        // The last page is cut to what is left: total 30, offset 25 and limit 25 give 5 elements.
        // An offset past the end gives a negative rest, which becomes an empty page.
        const std::int64_t size = std::max<std::int64_t>(0, std::min(limit, total - offset));
        return LoopbackReply::make(200, page(total, offset, size, element));
    };
}

// Adds to the fixture a way to run an asynchronous slot as a blocking call, and a way to read back
// which pages were requested.
class TidalCatalogTest : public TidalFixture {
protected:
    using Call = std::function<void(TidalClient&, std::function<void(ListResult)>)>;

    // Starts the call on the current client and blocks until its first callback. The promise and
    // the counter are shared with the callback, so they stay valid even if it is invoked again
    // after `run` has returned.
    ListResult run(const Call& call)
    {
        auto promise = std::make_shared<std::promise<ListResult>>();
        auto future = promise->get_future();
        auto calls = std::make_shared<std::atomic<int>>(0);
        call(*client, [promise, calls](ListResult result) {
            // Setting a promise twice would throw inside the client's callback. The counter lets
            // the first answer through and turns a second one into a test failure instead.
            if (calls->fetch_add(1) == 0) promise->set_value(std::move(result));
            else ADD_FAILURE() << "called back twice";
        });
        return awaitValue(future);
    }
    // Asks for `count` favourite tracks from offset 0 with order key 0, descending, and keeps the
    // ids in the order delivered, so a test can count what came through.
    static Call favoriteTracks(std::int64_t count)
    {
        return [count](TidalClient& c, std::function<void(ListResult)> done) {
            c.getFavoriteTracks(0, 0, 0, count, [done](bool ok, std::int64_t total, std::vector<Data::Track> tracks) {
                ListResult r{ok, total, {}};
                for (const auto& t : tracks) r.ids.push_back(t.locationDevOrStreamingId);
                done(r);
            });
        };
    }
    // Gives each request to `path` as "offset,limit" in the order the stub received them, so a
    // test can compare the whole paging sequence at once.
    std::vector<std::string> pages(const Stub& stub, const std::string& path)
    {
        std::vector<std::string> found;
        for (const auto& request : stub.requests(path))
            found.push_back(std::to_string(queryNumber(request.target, "offset")) + "," +
                            std::to_string(queryNumber(request.target, "limit")));
        return found;
    }
};

// Keeps the outcome and total but drops the records, for the tests that care about the request and
// not its content. The template lets albums, tracks and artists share it.
template <typename Record>
ListResult listOf(bool ok, std::int64_t total, const std::vector<Record>&)
{
    return {ok, total, {}};
}

const std::string kFavoriteTracks = "/v1/users/123/favorites/tracks";

}  // namespace

// Runs a table of slots and compares the first request each one sends, then checks that refused
// queries and signed-out calls send nothing at all.
TEST_F(TidalCatalogTest, EachSlotAsksItsAddress)
{
    webSignIn();
    // Each of these adapters takes the `done` callback of `run` and returns a callback of the type
    // a slot expects. The first three fit slots that report a total with a list, `one` fits
    // lookups of a single record, and `edit` fits slots that report success alone.
    auto albums = [](auto done) { return [done](bool ok, std::int64_t t, std::vector<Data::Album> a) { done(listOf(ok, t, a)); }; };
    auto tracks = [](auto done) { return [done](bool ok, std::int64_t t, std::vector<Data::Track> a) { done(listOf(ok, t, a)); }; };
    auto artists = [](auto done) { return [done](bool ok, std::int64_t t, std::vector<Data::Artist> a) { done(listOf(ok, t, a)); }; };
    auto one = [](auto done) { return [done](bool ok, auto) { done({ok, 0, {}}); }; };
    auto edit = [](auto done) { return [done](bool ok) { done({ok, 0, {}}); }; };
    struct Case {
        const char* what;
        Call call;
        // Selects the stub that must receive the request: `api` when true, `account` when false.
        // In the table below the reads go to the first and the favourite edits to the second.
        bool onApi;
        std::string request;  // method and target
        std::string body;
    };
    // Several rows ask for more than one page may hold, to pin the cap: 30 albums or 60 artists go
    // out as limit=25, and 60 top tracks as limit=50, while smaller counts pass unchanged. An
    // order key with no name, such as 7 for albums, is sent as an empty `order=`.
    const std::vector<Case> cases = {
        {"featured mqa", [&](TidalClient& c, auto d) { c.getFeaturedAlbums(category(2, "mqaMaster"), 0, 10, albums(d)); },
         true, "GET /v1/master/recommended/albums?countryCode=DE&offset=0&limit=10", ""},
        {"featured path", [&](TidalClient& c, auto d) { c.getFeaturedAlbums(category(2, "x"), 0, 10, albums(d)); }, true,
         "GET /v1/featured/x/albums?countryCode=DE&offset=0&limit=10", ""},
        {"genres", [&](TidalClient& c, auto d) { c.getFeaturedAlbums(category(0, ""), 0, 30, albums(d)); }, true,
         "GET /v1/genres/albums?countryCode=DE&offset=0&limit=25", ""},
        {"favourite albums by artist", [&](TidalClient& c, auto d) { c.getFavoriteAlbums(2, 1, 0, 30, albums(d)); }, true,
         "GET /v1/users/123/favorites/albums?order=ARTIST&orderDirection=ASC&countryCode=DE&offset=0&limit=25", ""},
        {"favourite albums, no key", [&](TidalClient& c, auto d) { c.getFavoriteAlbums(7, 0, 5, 3, albums(d)); }, true,
         "GET /v1/users/123/favorites/albums?order=&orderDirection=DESC&countryCode=DE&offset=5&limit=3", ""},
        {"similar albums", [&](TidalClient& c, auto d) { c.getSimilarAlbums("55", 0, 5, albums(d)); }, true,
         "GET /v1/albums/55/similar?countryCode=DE&offset=0&limit=5", ""},
        {"album", [&](TidalClient& c, auto d) { c.getAlbum("55", one(d)); }, true, "GET /v1/albums/55?countryCode=DE", ""},
        {"album by UPC", [&](TidalClient& c, auto d) { c.getAlbumByUpc("0123", one(d)); }, true,
         "GET /v1/albums?upc=0123&countryCode=DE", ""},
        {"album tracks", [&](TidalClient& c, auto d) { c.getAlbumTracks("55", [d](bool ok, auto) { d({ok, 0, {}}); }); },
         true, "GET /v1/albums/55/items?countryCode=DE&offset=0&limit=50", ""},
        {"favourite artists", [&](TidalClient& c, auto d) { c.getFavoriteArtists(1, 0, 0, 60, artists(d)); }, true,
         "GET /v1/users/123/favorites/artists?order=NAME&orderDirection=DESC&countryCode=DE&offset=0&limit=25", ""},
        {"artist", [&](TidalClient& c, auto d) { c.getArtist(42, one(d)); }, true, "GET /v1/artists/42?countryCode=DE", ""},
        {"artist albums", [&](TidalClient& c, auto d) { c.getArtistAlbums(42, 0, 10, albums(d)); }, true,
         "GET /v1/artists/42/albums?countryCode=DE&filter=ALL&offset=0&limit=10", ""},
        {"compilations by type",
         [&](TidalClient& c, auto d) { c.getArtistAlbumsOfType(42, 4, 0, 10, [d](bool ok, bool, auto) { d({ok, 0, {}}); }); },
         true, "GET /v1/artists/42/albums?countryCode=DE&filter=COMPILATIONS&offset=0&limit=10", ""},
        {"top tracks", [&](TidalClient& c, auto d) { c.getArtistTopTracks(42, 0, 60, tracks(d)); }, true,
         "GET /v1/artists/42/toptracks?countryCode=DE&offset=0&limit=50", ""},
        {"similar artists", [&](TidalClient& c, auto d) { c.getSimilarArtists(42, 0, 5, artists(d)); }, true,
         "GET /v1/artists/42/similar?countryCode=DE&offset=0&limit=5", ""},
        {"favourite tracks by name", [&](TidalClient& c, auto d) { c.getFavoriteTracks(3, 1, 0, 5, tracks(d)); }, true,
         "GET /v1/users/123/favorites/tracks?order=NAME&orderDirection=ASC&countryCode=DE&offset=0&limit=5", ""},
        {"autoplay", [&](TidalClient& c, auto d) { c.getAutoplayTracks({tidalTrack(77)}, tracks(d)); }, true,
         "GET /v1/tracks/77/radio?countryCode=DE&offset=0&limit=25", ""},
        {"featured tracks", [&](TidalClient& c, auto d) { c.getFeaturedTracks(category(3, ""), 0, 5, tracks(d)); }, true,
         "GET /v1/rising/tracks?countryCode=DE&offset=0&limit=5", ""},
        {"add artist", [&](TidalClient& c, auto d) { c.addFavoriteArtist(42, edit(d)); }, false,
         "POST /api/tidalhires/users/123/favorites/artists?countryCode=DE", "artistId=42"},
        {"remove artist", [&](TidalClient& c, auto d) { c.removeFavoriteArtist(42, edit(d)); }, false,
         "DELETE /api/tidalhires/users/123/favorites/artists/42", ""},
        {"add album", [&](TidalClient& c, auto d) { c.addFavoriteAlbum("55", edit(d)); }, false,
         "POST /api/tidalhires/users/123/favorites/albums?countryCode=DE", "albumId=55"},
        {"remove album", [&](TidalClient& c, auto d) { c.removeFavoriteAlbum("55", edit(d)); }, false,
         "DELETE /api/tidalhires/users/123/favorites/albums/55", ""},
        {"add track", [&](TidalClient& c, auto d) { c.addFavoriteTrack("77", edit(d)); }, false,
         "POST /api/tidalhires/users/123/favorites/tracks?countryCode=DE", "trackId=77"},
        {"remove track", [&](TidalClient& c, auto d) { c.removeFavoriteTrack("77", edit(d)); }, false,
         "DELETE /api/tidalhires/users/123/favorites/tracks/77", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stub& stub = c.onApi ? api : account;
        // The stubs keep their requests for the whole test, so the number seen so far is the index
        // of the first request this case will add.
        const std::size_t before = stub.requests().size();
        // The result is ignored on purpose: most of these paths have no answer set up here, and
        // only what was sent matters.
        run(c.call);
        const auto requests = stub.requests();
        // This has to stop the test, since `requests[before]` would be out of range if nothing was
        // sent. More than one new request is allowed, because some slots follow their first
        // request with others.
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests[before].method + " " + requests[before].target, c.request);
        EXPECT_EQ(requests[before].body, c.body);
        if (c.onApi) {
            EXPECT_EQ(requests[before].headers.at("authorization"), "Bearer " + kSecretToken);
        }
    }

    // Queries it cannot make, and every slot that needs the session while there is none,
    // answer failure at once and send nothing.
    const std::size_t sentApi = api.requests().size();
    // Both counts are taken once, before the refused calls and the sign-out, so the final
    // comparison covers everything from here to the end of the test.
    const std::size_t sentAccount = account.requests().size();
    // These are refused for their arguments while the session still exists: an unknown category, a
    // path that climbs out of its directory, an unsupported album type, a UPC containing "?", and
    // a track id whose "&" would add a second `trackId` to the form body.
    const std::vector<Call> refused = {
        [&](TidalClient& c, auto d) { c.getFeaturedAlbums(category(5, ""), 0, 10, albums(d)); },
        [&](TidalClient& c, auto d) { c.getFeaturedAlbums(category(0, "../users"), 0, 10, albums(d)); },
        [&](TidalClient& c, auto d) { c.getArtistAlbumsOfType(42, 1, 0, 10, [d](bool ok, bool, auto) { d({ok, 0, {}}); }); },
        [&](TidalClient& c, auto d) { c.getAlbumByUpc("01?x", one(d)); },
        [&](TidalClient& c, auto d) { c.addFavoriteTrack("77&trackId=78", edit(d)); },
    };
    for (const auto& call : refused) EXPECT_FALSE(run(call).ok);
    // The sign-out must come after the refused calls. Done earlier, they would fail for want of a
    // session and say nothing about how arguments are checked.
    EXPECT_TRUE(signOut(false));
    const std::vector<Call> signedOut = {
        [&](TidalClient& c, auto d) { c.getFavoriteAlbums(0, 0, 0, 10, albums(d)); },
        [&](TidalClient& c, auto d) { c.getFavoriteTracks(0, 0, 0, 10, tracks(d)); },
        [&](TidalClient& c, auto d) { c.getFavoriteArtists(0, 0, 0, 10, artists(d)); },
        [&](TidalClient& c, auto d) { c.getSimilarAlbums("55", 0, 5, albums(d)); },
        [&](TidalClient& c, auto d) { c.getArtist(42, one(d)); },
        [&](TidalClient& c, auto d) { c.getSimilarArtists(42, 0, 5, artists(d)); },
        [&](TidalClient& c, auto d) { c.getAutoplayTracks({tidalTrack(77)}, tracks(d)); },
        [&](TidalClient& c, auto d) { c.addFavoriteAlbum("55", edit(d)); },
        [&](TidalClient& c, auto d) { c.removeFavoriteArtist(42, edit(d)); },
        [&](TidalClient& c, auto d) { c.refreshFavoriteAlbumsIndex(edit(d)); },
    };
    // `run` waits for the callback, so this also shows that a slot without a session still answers
    // its caller instead of dropping the call.
    for (const auto& call : signedOut) EXPECT_FALSE(run(call).ok);
    EXPECT_EQ(api.requests().size(), sentApi);
    EXPECT_EQ(account.requests().size(), sentAccount);
}

TEST_F(TidalCatalogTest, ListsArePagedOneAtATimeAndNeverPastTheCountWanted)
{
    webSignIn();
    // `total` is what the service claims to have, `count` what the caller wants, `pages` the
    // expected "offset,limit" sequence, and `items` the number of tracks that must arrive.
    struct Case {
        const char* what;
        std::int64_t total;
        std::int64_t count;
        std::vector<std::string> pages;
        std::size_t items;
    };
    // Album tracks: pages of 50 until the album's total, within the list cap.
    api.route("/v1/albums/55/items", listRoute(120, trackObject));
    auto promise = std::make_shared<std::promise<std::size_t>>();
    auto future = promise->get_future();
    client->getAlbumTracks("55", [promise](bool ok, std::vector<Data::Track> tracks) {
        // A failure is reported as 0 tracks, so the single comparison with 120 checks both success
        // and completeness.
        promise->set_value(ok ? tracks.size() : 0);
    });
    EXPECT_EQ(awaitValue(future), 120u);
    // Each limit is the smaller of the page size and what is still missing: after two pages of 50
    // the third asks for 120 - 100 = 20.
    EXPECT_EQ(pages(api, "/v1/albums/55/items"), (std::vector<std::string>{"0,50", "50,50", "100,20"}));

    // The first two cases end with the same pages for different reasons. With 30 available and 100
    // wanted, the total bounds the second page to 5; with a huge total and 30 wanted, the count
    // does. Wanting nothing sends no request, while an empty list costs one request to find out.
    for (const Case& c : {Case{"fewer than wanted", 30, 100, {"0,25", "25,5"}, 30},
                         Case{"a total far beyond the count", 2147483647, 30, {"0,25", "25,5"}, 30},
                         Case{"nothing wanted", 10, 0, {}, 0}, Case{"an empty first page", 0, 100, {"0,25"}, 0}}) {
        SCOPED_TRACE(c.what);
        // Every case gets a new client with its own sign-in, so that nothing the previous client
        // held can stand in for a request expected here.
        client = makeClient(endpoints());
        webSignIn();
        // Favourites wrap each record in an element with "item" and "created", unlike the plain
        // tracks of an album page, so the shared route is given a different element maker.
        api.route(kFavoriteTracks, listRoute(c.total, [](std::int64_t i) {
                      return R"({"created":"2020-05-17T08:30:12.250+0000","item":)" + trackObject(i) + "}";
                  }));
        // The stub outlives the clients and still holds the requests of earlier cases. Their
        // number is noted here so they can be cut off the front of `seen` before comparing.
        const std::size_t before = api.requests(kFavoriteTracks).size();
        const auto result = run(favoriteTracks(c.count));
        // Success is expected in all four cases, including the two that deliver no tracks: an
        // empty list is not an error.
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.ids.size(), c.items);
        auto seen = pages(api, kFavoriteTracks);
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(seen, c.pages);
    }
}

TEST_F(TidalCatalogTest, FavouriteElementsKeepTheirDateSkipTheUnreadableAndDropRepeats)
{
    webSignIn();
    // Of the five elements, the second has no item, the third has a string where the id should be
    // a number, and the fourth repeats id 1. That leaves "a" and "c".
    api.answer(kFavoriteTracks, 200,
               R"({"totalNumberOfItems":5,"items":[
                 {"created":"2020-05-17T08:30:12.250+0000","item":{"id":1,"title":"a"}},
                 {"created":"2020-05-17T08:30:12.250+0000"},
                 {"item":{"id":"2","title":"b"}},
                 {"item":{"id":1,"title":"again"}},
                 {"item":{"id":3,"title":"c"}}]})");
    std::vector<Data::Track> read;
    auto promise = std::make_shared<std::promise<std::int64_t>>();
    auto future = promise->get_future();
    client->getFavoriteTracks(0, 0, 0, 10, [&read, promise](bool, std::int64_t total, std::vector<Data::Track> t) {
        read = std::move(t);
        // The promise is set last, because it releases the waiting test, which then reads `read`.
        promise->set_value(total);
    });
    // The total reported is the number of tracks kept, 2, and not the 5 the service claimed.
    EXPECT_EQ(awaitValue(future), 2);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].title, "a");
    // The date is in seconds since the Unix epoch with its fraction kept: 08:30:12.250 UTC on 17
    // May 2020 is 1589704212.25. It also shows that the first of the two elements with id 1 won,
    // as the repeat carries no date.
    EXPECT_DOUBLE_EQ(read[0].favoritedDate.value_or(0), 1589704212.25);
    EXPECT_EQ(read[1].title, "c");
}

// Each case must fail exactly once, through the counter in `run`, with an empty result and its own
// log line.
TEST_F(TidalCatalogTest, BadListRepliesLogTheirLineAndFailOnce)
{
    // The timeout is shortened before the client is rebuilt, since the stalled reply below ends
    // only when the client gives up waiting.
    idleTimeout = std::chrono::milliseconds(1000);
    client = makeClient(endpoints());
    webSignIn();
    struct Case {
        const char* what;
        Stub::Route route;
        std::string logLine;
    };
    // The status and text are copied into the returned route, which the stub calls after this
    // helper has finished.
    const auto body = [](int status, std::string text) {
        return [status, text](const LoopbackRequest&) { return LoopbackReply::make(status, text); };
    };
    // The cases separate three kinds of line. Text that does not parse is "no json", including a
    // million open brackets, which must not exhaust the parser's stack. JSON with a total of the
    // wrong type gives an error with no text. A message from the service is logged instead of the
    // 401 status, with its control character removed.
    const std::vector<Case> cases = {
        {"HTML", body(200, "<html>maintenance</html>"), "Tidal getTracksFavorites error no json"},
        {"truncated JSON", body(200, R"({"totalNumberOfItems":3,"items":[{"item")"),
         "Tidal getTracksFavorites error no json"},
        {"a total of another type", body(200, R"({"totalNumberOfItems":"3","items":[]})"),
         "Tidal getTracksFavorites error: "},
        {"the service's message", body(401, R"({"userMessage":"Unauthorized\u0007"})"),
         "Tidal getTracksFavorites error: Unauthorized"},
        {"deep nesting", body(200, std::string(1000000, '[')), "Tidal getTracksFavorites error no json"},
        {"a stalled reply",
         [](const LoopbackRequest&) {
             // The body is a valid list, so the failure in this case can come only from the stall
             // and not from the content.
             LoopbackReply reply = LoopbackReply::make(200, R"({"totalNumberOfItems":3,"items":[]})");
             reply.stallAfter = 5;
             return reply;
         },
         "Tidal getTracksFavorites error: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.route(kFavoriteTracks, c.route);
        const auto result = run(favoriteTracks(10));
        EXPECT_FALSE(result.ok);
        // `ListResult` starts at -1, so 0 shows that the client itself reported an empty total
        // along with the failure.
        EXPECT_EQ(result.total, 0);
        EXPECT_TRUE(result.ids.empty());
        // Comparing the last line exactly also catches anything logged after the error.
        EXPECT_EQ(logLines().back(), c.logLine);
    }
}

TEST_F(TidalCatalogTest, TheFavouritesRebuildReplacesCachesAndIndexOnlyWhenAllThreeListsCame)
{
    // The index is attached by the test because the rebuild writes to it and `indexed`
    // dereferences it.
    client->favoritesIndex = std::make_shared<Data::FavoritesIndex>();
    webSignIn();
    api.answer("/v1/users/123/favorites/albums", 200,
               R"({"totalNumberOfItems":1,"items":[{"item":{"id":5,"title":"Blue Album"}}]})");
    api.answer(kFavoriteTracks, 200, R"({"totalNumberOfItems":1,"items":[{"item":{"id":7,"title":"Song"}}]})");
    api.answer("/v1/users/123/favorites/artists", 200,
               R"({"totalNumberOfItems":1,"items":[{"item":{"id":9,"name":"Band"}}]})");
    // Waits for the rebuild to report back, so the caches and the index can be inspected as soon
    // as it returns.
    auto rebuild = [this] {
        return run([](TidalClient& c, auto d) { c.refreshFavoriteAlbumsIndex([d](bool ok) { d({ok, 0, {}}); }); }).ok;
    };
    // Returns the match count given by `searchAlbums`; the found records themselves are not
    // needed. "Blue" matches the title "Blue Album" served above.
    auto indexed = [this] {
        std::vector<Data::SearchResultItem> found;
        return client->favoritesIndex->searchAlbums("Blue", Service::TIDAL, 0, 10, found);
    };
    ASSERT_TRUE(rebuild());
    EXPECT_EQ(indexed(), 1);
    {
        // The caches are shared with the client's own work and are read under its mutex. The inner
        // scope releases the lock before the next rebuild, which needs the caches too.
        std::lock_guard lock(client->favoritesMutex);
        EXPECT_EQ(client->favoriteAlbumIds, (std::set<std::string>{"5"}));
        EXPECT_EQ(client->favoriteTrackIds, (std::set<std::string>{"7"}));
        EXPECT_EQ(client->favoriteArtistIds, (std::set<std::int64_t>{9}));
    }
    // A list that fails keeps what was there.
    api.answer(kFavoriteTracks, 500, "<html/>");
    // Albums and artists still answer as before, so this failure comes from the track list alone,
    // and one missing list is enough to fail the whole rebuild.
    EXPECT_FALSE(rebuild());
    EXPECT_EQ(indexed(), 1);
    std::lock_guard lock(client->favoritesMutex);
    EXPECT_EQ(client->favoriteAlbumIds, (std::set<std::string>{"5"}));
    EXPECT_EQ(client->favoriteTracks.size(), 1u);
}

// A favourite is marked only once the service confirmed it with 200 or 204 and the item was
// read back; every other outcome answers false, logs why and leaves the caches alone.
TEST_F(TidalCatalogTest, AFavouriteIsMarkedOnlyWhenConfirmedAndReadBack)
{
    client->favoritesIndex = std::make_shared<Data::FavoritesIndex>();
    webSignIn();
    // `status` and `body` are the reply to the edit, `readStatus` the reply when the track is
    // fetched afterwards. A null `line` means that no log line is checked.
    struct Case {
        const char* what;
        int status;
        const char* body;
        int readStatus;
        bool marked;
        const char* line;
    };
    // This is a `printf` format, filled in with the id of each case, so the track read back
    // matches the one that was added.
    const char* track = R"({"id":%d,"title":"Intro","streamReady":true})";
    const std::vector<Case> cases = {
        {"confirmed with 200", 200, "", 200, true, nullptr},
        {"confirmed with 204", 204, "", 200, true, nullptr},
        {"a 201 is no confirmation", 201, "", 200, false, "Tidal createFavoriteTrack error: 201"},
        {"a refusal is logged by its status", 403, R"({"userMessage":"no"})", 200, false,
         "Tidal createFavoriteTrack error: 403"},
        {"a confirmed reply with the service's message", 200, R"({"userMessage":"no"})", 200, false,
         "Tidal createFavoriteTrack error: no"},
        {"the item cannot be read back", 200, "", 500, false, "Tidal createFavoriteTrack error retrieving track"},
    };
    // Each case takes a new id, the first being 71. With a shared id, a mark left by an earlier
    // successful case would make a later refusal look like a success.
    int id = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string trackId = std::to_string(++id);
        // The two halves of the operation use different stubs: the edit is posted to `account`,
        // and the track is then read from `api`.
        account.answer("/api/tidalhires/users/123/favorites/tracks", c.status, c.body);
        char body[128];
        std::snprintf(body, sizeof body, track, id);
        api.answer("/v1/tracks/" + trackId + "/", c.readStatus, c.readStatus == 200 ? body : "<html/>");
        std::size_t cachedBefore = 0;
        {
            // The lock is held just long enough to take the size. Keeping it during the call below
            // could block the client when it marks the favourite.
            std::lock_guard lock(client->favoritesMutex);
            cachedBefore = client->favoriteTracks.size();
        }
        EXPECT_EQ(run([&](TidalClient& cl, auto d) { cl.addFavoriteTrack(trackId, [d](bool ok) { d({ok, 0, {}}); }); }).ok,
                  c.marked);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
        }
        std::lock_guard lock(client->favoritesMutex);
        EXPECT_EQ(client->favoriteTrackIds.count(trackId), c.marked ? 1u : 0u);
        // The client is kept from case to case, so its cache keeps growing and only the difference
        // counts: it holds 1 track after the first case, 2 after the second, and stays at 2
        // through the four failures.
        EXPECT_EQ(client->favoriteTracks.size(), cachedBefore + (c.marked ? 1u : 0u));
    }
}

// The album lookups and the album page come with the album's review as its abstract; a
// review that cannot be read leaves it empty and fails nothing.
TEST_F(TidalCatalogTest, AlbumsComeWithTheirReview)
{
    webSignIn();
    api.answer("/v1/albums/55", 200, R"({"id":55,"title":"Blue"})");
    api.answer("/v1/albums", 200, R"({"items":[{"id":56,"title":"Green"}]})");
    api.answer("/v1/albums/55/items", 200, R"({"totalNumberOfItems":1,"items":[{"id":77,"title":"Intro"}]})");
    // The backslashes are part of the raw string and so reach the client as JSON escapes, giving
    // `artistId="9"` once parsed.
    const std::string review = R"({"text":"one<br/>[wimpLink artistId=\"9\"]Ann[/wimpLink]","summary":"s"})";
    api.answer("/v1/albums/55/review", 200, review);
    api.answer("/v1/albums/56/review", 200, review);
    // Runs one album lookup and reduces it to the outcome and "abstract|track count", so text and
    // tracks are checked in one comparison. A missing album reads "none".
    const auto album = [this](const std::function<void(TidalClient&, TidalClient::AlbumCallback)>& call) {
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto future = promise->get_future();
        call(*client, [promise](bool ok, std::optional<Data::Album> a) {
            promise->set_value({ok, a ? a->abstract + "|" + std::to_string(a->tracks().size()) : "none"});
        });
        return awaitValue(future);
    };
    // The service's own link markup is expected back as an HTML anchor that carries the kind of
    // id, the id and the name.
    const std::string link = "<a href='artistId://tidal/9/Ann'>Ann</a>";
    using Result = std::pair<bool, std::string>;
    // The lookups treat line breaks differently: `getAlbum` doubles each break, while
    // `getAlbumWithTracks` and `getAlbumByUpc` leave it single. Only `getAlbumWithTracks` brings
    // the track, hence "|1" against "|0".
    EXPECT_EQ(album([](TidalClient& c, auto d) { c.getAlbum("55", d); }), (Result{true, "one<br/><br/>" + link + "|0"}));
    EXPECT_EQ(album([](TidalClient& c, auto d) { c.getAlbumWithTracks("55", d); }), (Result{true, "one<br/>" + link + "|1"}));
    EXPECT_EQ(album([](TidalClient& c, auto d) { c.getAlbumByUpc("123456", d); }), (Result{true, "one<br/>" + link + "|0"}));
    EXPECT_EQ(api.requests("/v1/albums/55/review").back().target,
              "/v1/albums/55/review?countryCode=DE&includeImageLinks=false");
    // The UPC lookup has to take id 56 from the list it gets back before it can ask for the
    // review, so this request proves that the id was passed on.
    EXPECT_EQ(api.requests("/v1/albums/56/review").size(), 1u) << "the code's album is asked for its review";

    api.answer("/v1/albums/55/review", 404, "");
    EXPECT_EQ(album([](TidalClient& c, auto d) { c.getAlbum("55", d); }), (Result{true, "|0"}));
    // "[1]" is valid JSON but not an object, and is logged as "no json" all the same. The album
    // and its track still arrive.
    api.answer("/v1/albums/55/review", 200, "[1]");
    EXPECT_EQ(album([](TidalClient& c, auto d) { c.getAlbumWithTracks("55", d); }), (Result{true, "|1"}));
    EXPECT_TRUE(logged("Tidal getAlbumDescription error no json"));
}

TEST_F(TidalCatalogTest, AnArtistComesWithItsBiographyOrWithoutIt)
{
    webSignIn();
    api.answer("/v1/artists/42", 200, R"({"id":42,"name":"Band"})");
    // Reduces the reply to the outcome and the biography, with "none" when no artist came, which
    // differs from an artist whose biography is empty.
    auto artist = [this] {
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto future = promise->get_future();
        client->getArtist(42, [promise](bool ok, std::optional<Data::Artist> a) {
            promise->set_value({ok, a ? a->biography : "none"});
        });
        return awaitValue(future);
    };
    api.answer("/v1/artists/42/bio", 200, R"({"text":"a<br/>[wimpLink albumId=\"7\"]X[/wimpLink]"})");
    // Breaks are doubled as in `getAlbum`, and the link keeps the kind of id found in the markup,
    // here `albumId`.
    EXPECT_EQ(artist(), (std::pair<bool, std::string>{true, "a<br/><br/><a href='albumId://tidal/7/X'>X</a>"}));
    EXPECT_EQ(api.requests("/v1/artists/42/bio").back().target, "/v1/artists/42/bio?countryCode=DE");
    // An object without a text gives an empty biography, and the artist still counts as found.
    api.answer("/v1/artists/42/bio", 200, "{}");
    EXPECT_EQ(artist(), (std::pair<bool, std::string>{true, ""}));
    // Here the artist record itself is unreadable, and unlike a missing biography that fails the
    // lookup.
    api.answer("/v1/artists/42", 200, "[1]");
    EXPECT_EQ(artist(), (std::pair<bool, std::string>{false, "none"}));
    EXPECT_EQ(logLines().back(), "Tidal getArtist error no json");
}

TEST_F(TidalCatalogTest, SearchAsksItsKindsAndReadsEverySectionAndTheBestMatch)
{
    webSignIn();
    const std::string path = "/v1/search/top-hits/";
    // Each section has its own flaw or feature: a track with an unreadable id, an album tagged
    // only as immersive, artists given as an array where an object belongs, and a best match that
    // names its type.
    api.answer(path, 200, R"({
        "tracks":{"totalNumberOfItems":9,"items":[{"id":1,"title":"T"},{"id":"bad"}]},
        "albums":{"totalNumberOfItems":5,"items":[{"id":2,"title":"A"},
                  {"id":3,"title":"Atmos","mediaMetadata":{"tags":["DOLBY_ATMOS"]}}]},
        "artists":[1,2],
        "playlists":{"totalNumberOfItems":1,"items":[{"uuid":"p","title":"P"}]},
        "topHit":{"type":"artists","value":{"id":4,"name":"Band"}}})");
    // An empty `kind` searches all kinds at once, and a number picks one. The results are moved
    // into the promise, so they belong to the test after the wait.
    auto search = [this](std::optional<std::int32_t> kind, std::int64_t count) {
        auto promise = std::make_shared<std::promise<std::pair<bool, TidalClient::SearchResults>>>();
        auto future = promise->get_future();
        client->searchCatalog("a b", 0, count, kind, true, [promise](bool ok, TidalClient::SearchResults r) {
            promise->set_value({ok, std::move(r)});
        });
        return awaitValue(future);
    };
    // The 100 wanted are cut to a page of 25, and the space in the query is sent as %20.
    const auto [ok, results] = search(std::nullopt, 100);
    ASSERT_TRUE(ok);
    EXPECT_EQ(api.requests(path).back().target,
              "/v1/search/top-hits/?types=TRACKS,ALBUMS,ARTISTS,PLAYLISTS&query=a%20b&countryCode=DE&offset=0&limit=25");
    // The total stays at the service's 9 although one listed track could not be read, whereas for
    // albums the dropped one is subtracted: 5 - 1 = 4.
    EXPECT_EQ(results.tracksTotal, 9);
    EXPECT_EQ(results.tracks.size(), 1u);
    EXPECT_EQ(results.albumsTotal, 4);  // the immersive-only album is not counted
    EXPECT_EQ(results.albums.size(), 1u);
    // The malformed artist section counts as empty and does not fail the search or disturb the
    // sections after it.
    EXPECT_EQ(results.artistsTotal, 0);
    EXPECT_EQ(results.playlistsTotal, 1);
    // This must stop the test when empty, as the next line dereferences it. The match is filed as
    // an artist because the top hit's type says "artists".
    ASSERT_TRUE(results.mostPopularArtist);
    EXPECT_EQ(results.mostPopularArtist->name, "Band");

    // Kind 3 is the last in the list of types requested above, counting from 0, and narrows the
    // request to playlists.
    search(3, 5);
    EXPECT_EQ(api.requests(path).back().target,
              "/v1/search/top-hits/?types=PLAYLISTS&query=a%20b&countryCode=DE&offset=0&limit=5");
    const std::size_t sent = api.requests(path).size();
    // Kind 4 lies past the last one, so the search fails without sending a request.
    EXPECT_FALSE(search(4, 5).first);
    EXPECT_EQ(api.requests(path).size(), sent);

    // The status is 200, yet a reply that carries the service's message counts as a failure, and
    // the message becomes the log line.
    api.answer(path, 200, R"({"userMessage":"Too many requests"})");
    EXPECT_FALSE(search(std::nullopt, 5).first);
    EXPECT_EQ(logLines().back(), "Tidal searchCatalog error: Too many requests");
}

}  // namespace TestFile_streaming_tidal_TidalCatalogTest
