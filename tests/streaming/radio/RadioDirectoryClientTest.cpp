// SPDX-License-Identifier: GPL-3.0-or-later
// The radio and podcast directory client against a TLS loopback directory: the sign-in
// documents and its retry, the list envelope read into tiles, the page parameter, and the
// favourites loaded page by page into the lists and the favourites index.

#include "streaming/radio/RadioDirectoryClient.h"

#include "foundation/strings/AppDetails.h"
#include "foundation/util/Strings.h"
#include "library/favorites/FavoritesIndex.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/net/HttpClient.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace TestFile_streaming_radio_RadioDirectoryClientTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Controller::VignetteItem;
using Streaming::DirectoryCollectionCallback;
using Streaming::RadioDirectoryClient;

namespace {

using DirectoryStub = RoutedServer;

// Sign-in addresses end in locale=de because of the locale set here, and the zero delay lets a
// retry run without slowing the test. Without an index the client still loads and lists
// favourites, as several tests do.
std::shared_ptr<RadioDirectoryClient> makeClient(const DirectoryStub& stub, LogLines& log,
                                                 std::shared_ptr<Data::FavoritesIndex> index = nullptr)
{
    RadioDirectoryClient::Setup setup;
    setup.baseAddress = stub.url("/api/airable");
    setup.locale = [] { return "de"; };
    setup.retryDelay = [] { return std::chrono::milliseconds(0); };
    setup.log = log.sink();
    auto client = std::make_shared<RadioDirectoryClient>(std::move(setup));
    Net::HttpClient::Options options;
    options.httpsOnly = true;
    client->httpClient = std::make_shared<Net::HttpClient>(options);
    client->favoritesIndex = std::move(index);
    return client;
}

// Collects the outcome of one sign-in. The callback holds a bare pointer to this object, so the
// object has to outlive it, and it has to be built on the thread that calls request, since caller
// is taken at construction.
struct LinkAnswer {
    std::promise<std::pair<bool, std::string>> promise;
    std::atomic<int> calls{0};
    std::atomic<bool> onCallerThread{false};
    std::thread::id caller = std::this_thread::get_id();
    RadioDirectoryClient::LinkCallback callback()
    {
        return [this](bool ok, const std::string& message) {
            // Stored before the promise is set, so a test that has returned from wait() reads the
            // value of the first call. Only that call sets the promise, because a second set_value
            // would throw; further calls still show in the counter.
            onCallerThread = std::this_thread::get_id() == caller;
            if (calls.fetch_add(1) == 0) promise.set_value({ok, message});
        };
    }
    // Usable once per object: get_future throws when asked for a second future.
    std::pair<bool, std::string> wait()
    {
        auto future = promise.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        return future.get();
    }
};

struct PageAnswer {
    bool ok = false;
    std::uint64_t count = 0;
    std::vector<VignetteItem> tiles;
};

PageAnswer fetch(RadioDirectoryClient& client, const std::string& url, bool podcasts)
{
    // Promise and counter are shared with the callback, so a second, late call would still find
    // them alive after this function has returned. The counter is compared right after the first
    // answer arrives and catches repeats up to then.
    auto promise = std::make_shared<std::promise<PageAnswer>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    client.fetchCollection(url, podcasts, [promise, calls](bool ok, std::uint64_t count, std::vector<VignetteItem> tiles) {
        if (calls->fetch_add(1) == 0) promise->set_value({ok, count, std::move(tiles)});
    });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    PageAnswer answer = future.get();
    EXPECT_EQ(calls->load(), 1);
    return answer;
}

// key is pasted in as raw JSON: 123 makes a number, the same in quotes a text. extra has to start
// with a comma, as it follows the title directly.
std::string radioEntry(const std::string& key, const std::string& title, const std::string& extra = "")
{
    return R"({"id":["airable","radio",)" + key + R"(],"title":")" + title + "\"" + extra + "}";
}

// size is the total the directory claims, not the number of entries, so a test can make the two
// disagree. offset and limit stay at 0 and 20 on later pages too.
std::string page(std::uint64_t size, const std::vector<std::string>& entries)
{
    std::string body = R"({"content":{"collection":{"size":)" + std::to_string(size) + R"(,"offset":0,"limit":20},"entries":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) body += (i ? "," : "") + entries[i];
    return body + "]}}";
}

// The error is a JSON document written as text inside another one, so it has to be parsed a second
// time before its id and message can be read.
const std::string kTooMany =
    R"({"success":false,"error":"{\"id\":[\"airable\",\"error\",\"system\"],\"message\":\"Too many requests.\"}"})";

}  // namespace

TEST(RadioDirectoryClient, SignInReplies)
{
    // Built from the program's own version text, so the expected address still holds after a
    // version change.
    const std::string query = "?appversion=" + Util::percentEncode(Util::appVersionText()) + "&locale=de";
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> replies;  // in order; the last repeats
        std::int32_t retries;
        bool ok;
        std::string message;
        std::size_t requests;
        bool warned;
    };
    // Only the JSON value true counts as success; the text and the number 1 fail. A JSON object
    // that fails gives a message with the query and the inner error text, the other bodies the
    // short message. At status 500 the body still decides. A retry needs the three-part system
    // error with exactly this message, or a 429, and a retry left: with one retry kTooMany leads
    // to two requests and a warning, with none it fails after one request.
    const std::vector<Case> cases = {
        {"success true", {{200, R"({"success":true})"}}, 1, true, "", 1, false},
        {"success as text", {{200, R"({"success":"true"})"}}, 1, false, "Radios Link: Login error for " + query + " :\n", 1, false},
        {"success as 1", {{200, R"({"success":1})"}}, 1, false, "Radios Link: Login error for " + query + " :\n", 1, false},
        {"an error page is judged by its body", {{500, R"({"success":true})"}}, 1, true, "", 1, false},
        {"not JSON", {{200, "<html>busy</html>"}}, 1, false, "Radios Link: Login error", 1, false},
        {"a JSON array", {{200, "[1,2]"}}, 1, false, "Radios Link: Login error", 1, false},
        {"nested a million deep", {{200, std::string(1000000, '[')}}, 1, false, "Radios Link: Login error", 1, false},
        {"too many requests, then success", {{200, kTooMany}, {200, R"({"success":true})"}}, 1, true, "", 2, true},
        {"too many requests without retries", {{200, kTooMany}}, 0, false,
         "Radios Link: Login error for " + query + " :\n" +
             R"({"id":["airable","error","system"],"message":"Too many requests."})",
         1, false},
        {"another system message", {{200, R"({"error":"{\"id\":[\"airable\",\"error\",\"system\"],\"message\":\"No.\"}"})"}},
         1, false,
         "Radios Link: Login error for " + query + " :\n" + R"({"id":["airable","error","system"],"message":"No."})", 1,
         false},
        {"an id of two elements", {{200, R"({"error":"{\"id\":[\"airable\",\"error\"],\"message\":\"Too many requests.\"}"})"}},
         1, false,
         "Radios Link: Login error for " + query + " :\n" + R"({"id":["airable","error"],"message":"Too many requests."})",
         1, false},
        // The HTTP layer reports a completed 429 as a completed transfer: it is retried too.
        {"HTTP 429, then success", {{429, "slow down"}, {200, R"({"success":true})"}}, 1, true, "", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectoryStub stub;
        auto replies = std::make_shared<std::vector<std::pair<int, std::string>>>(c.replies);
        auto served = std::make_shared<std::atomic<std::size_t>>(0);
        stub.route("/api/airableLogin", [replies, served](const LoopbackRequest&) {
            // Each request takes the next reply and the last one repeats: with two replies a third
            // request has min(2, 1) = 1. The list must not be empty, since size() - 1 would wrap
            // around.
            const std::size_t at = std::min(served->fetch_add(1), replies->size() - 1);
            return LoopbackReply::make((*replies)[at].first, (*replies)[at].second);
        });
        LogLines log;
        auto client = makeClient(stub, log);
        LinkAnswer answer;
        client->request(answer.callback(), c.retries);
        const auto [ok, message] = answer.wait();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(message, c.message);
        // The link state has to agree with the answer: a failed sign-in may not leave the client
        // linked.
        EXPECT_EQ(client->isLinked(), c.ok);
        const auto requests = stub.requests("/api/airableLogin");
        EXPECT_EQ(requests.size(), c.requests);
        if (!requests.empty()) { EXPECT_EQ(requests[0].target, "/api/airableLogin" + query); }
        // Only the level is looked at, not the text: a retry leaves at least one line of level 2,
        // a plain failure none.
        bool warned = false;
        for (const auto& [line, level] : log.copy()) warned = warned || level == 2;
        EXPECT_EQ(warned, c.warned);
        EXPECT_EQ(answer.calls.load(), 1);
    }
}

TEST(RadioDirectoryClient, LinkedAnswersAtOnceAndUnconfiguredSendsNothing)
{
    DirectoryStub stub;
    stub.answer("/api/airableLogin", 200, R"({"success":true})");
    LogLines log;
    auto client = makeClient(stub, log);
    {
        LinkAnswer first;
        client->request(first.callback(), 1);
        ASSERT_TRUE(first.wait().first);
    }
    LinkAnswer again;
    client->request(again.callback(), 1);
    EXPECT_TRUE(again.wait().first);
    // Already linked, the client answers on the calling thread and sends nothing, so the count of
    // sign-in requests stays at one.
    EXPECT_TRUE(again.onCallerThread.load());
    EXPECT_EQ(stub.requests("/api/airableLogin").size(), 1u);

    // No directory address: the HTTP layer is never asked, the sign-in fails at once.
    LogLines quiet;
    RadioDirectoryClient::Setup setup;
    setup.log = quiet.sink();
    auto unconfigured = std::make_shared<RadioDirectoryClient>(std::move(setup));
    unconfigured->httpClient = std::make_shared<Net::HttpClient>(true);
    EXPECT_FALSE(unconfigured->configured());
    LinkAnswer failed;
    unconfigured->request(failed.callback(), 1);
    const auto [ok, message] = failed.wait();
    EXPECT_FALSE(ok);
    // The rest of the message depends on the program version, so only its start is compared: rfind
    // with position 0 matches at the very beginning or not at all.
    EXPECT_EQ(message.rfind("Radios link login error 0 for ?appversion=", 0), 0u) << message;
    ASSERT_EQ(quiet.copy().size(), 1u);
    EXPECT_EQ(quiet.copy()[0].first, "Radios Link: Login connection error: 0");
}

TEST(RadioDirectoryClient, ListEntriesBecomeTiles)
{
    struct Case {
        const char* name;
        std::string body;
        bool podcasts;
        bool ok;
        // The claimed size less the entries of a wrong kind or key, not the number of tiles.
        std::uint64_t count;
        std::vector<std::string> ids;
    };
    std::vector<std::string> twenty;
    std::vector<std::string> twentyIds;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back(radioEntry(std::to_string(100 + i), "R" + std::to_string(i)));
        twentyIds.push_back(std::to_string(100 + i));
    }
    // Entries are dropped in two ways. A well-formed id of the wrong kind or with a negative key
    // also lowers the count: a claimed 5 with one feed among radios becomes 4. A missing or
    // malformed id or a missing title leaves the count at 5. Equal keys are not merged: 123 as
    // number and as text gives two tiles. An object with content succeeds even without entries,
    // with count 0; without content the page fails.
    const std::vector<Case> cases = {
        {"a page of twenty", page(57, twenty), false, true, 57, twentyIds},
        {"a feed in a radio list lowers the count",
         page(5, {radioEntry("1", "a"), R"({"id":["airable","feed",2],"title":"f"})"}), false, true, 4, {"1"}},
        {"no id or a text id is dropped silently",
         page(5, {R"({"title":"x"})", R"({"id":"airable","title":"y"})", radioEntry("3", "c")}), false, true, 5, {"3"}},
        {"no title is dropped silently", page(5, {R"({"id":["airable","radio",4]})", radioEntry("5", "e")}), false, true, 5,
         {"5"}},
        {"a number and a text key read alike", page(2, {radioEntry("123", "n"), radioEntry("\"123\"", "t")}), false, true, 2,
         {"123", "123"}},
        {"a key of 2^64-1 exactly", page(1, {radioEntry("18446744073709551615", "big")}), false, true, 1,
         {"18446744073709551615"}},
        {"a negative key is dropped", page(2, {radioEntry("-5", "neg"), radioEntry("6", "ok")}), false, true, 1, {"6"}},
        {"podcasts read feeds", page(2, {R"({"id":["airable","feed",9],"title":"p"})", radioEntry("1", "r")}), true, true, 1,
         {"9"}},
        // An unsigned count that went below 0 would wrap and page for ever.
        {"the count stops at 0", page(0, {R"({"id":["airable","feed",2],"title":"f"})", radioEntry("1", "a")}), false, true, 0,
         {"1"}},
        {"size of another type counts as 0", R"({"content":{"collection":{"size":"57"},"entries":[]}})", false, true, 0, {}},
        {"a negative size counts as 0", R"({"content":{"collection":{"size":-1},"entries":[]}})", false, true, 0, {}},
        {"content without entries", R"({"content":{"collection":{"size":9}}})", false, true, 0, {}},
        {"no content", R"({"error":"none"})", false, false, 0, {}},
        {"HTML", "<html><body>502</body></html>", false, false, 0, {}},
        {"truncated JSON", R"({"content":{"entries":[{"id":)", false, false, 0, {}},
        {"a million nested arrays", std::string(1000000, '['), false, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectoryStub stub;
        stub.answer("/api/airable/airable/radios/local", 200, c.body);
        LogLines log;
        auto client = makeClient(stub, log);
        const PageAnswer answer = fetch(*client, stub.url("/api/airable/airable/radios/local"), c.podcasts);
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.count, c.count);
        std::vector<std::string> ids;
        for (const auto& tile : answer.tiles) ids.push_back(tile.streamingId);
        EXPECT_EQ(ids, c.ids);
        if (!c.ok) {
            const auto lines = log.copy();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].first.rfind("Radio Link: getStations json error, received string: ", 0), 0u);
            // The expected prefix is 53 characters long, so at most 2055 remain for the received
            // text, although the nested arrays reach a million.
            EXPECT_LE(lines[0].first.size(), 60u + 2048u);
        }
    }
}

namespace {

// Favourite radios or podcasts of `total` entries, served by page.
DirectoryStub::Route favoritesPages(std::uint64_t total, const std::string& kind, int failingPage = 0)
{
    // Captured by value, because the stub calls the route after this function has returned.
    return [total, kind, failingPage](const LoopbackRequest& request) {
        // The page is found only when p opens the query, which holds for the favourites since they
        // carry no filter. Without it the request is for page 1.
        const auto at = request.target.find("?p=");
        const std::uint64_t number = at == std::string::npos ? 1 : std::stoull(request.target.substr(at + 3));
        // Pages start at 1, so the default failingPage of 0 matches none. The failing page still
        // comes with status 200: it is the body that cannot be read.
        if (static_cast<int>(number) == failingPage) return LoopbackReply::make(200, "<html>oops</html>");
        std::vector<std::string> entries;
        // Page 3 of 45 runs from 40 up to min(45, 60) = 45 and so holds five entries, with ids
        // 1040 to 1044. A total of 0 gives an empty page that is still valid.
        for (std::uint64_t i = (number - 1) * 20; i < std::min(total, number * 20); ++i)
            entries.push_back(R"({"id":["airable",")" + kind + "\"," + std::to_string(1000 + i) + R"(],"title":"Fav )" +
                              std::to_string(i) + R"(","slogan":"s"})");
        return LoopbackReply::make(200, page(total, entries));
    };
}

bool loadAndWait(RadioDirectoryClient& client)
{
    // done lives on this stack and is captured by reference, so the function may not return before
    // the callback has run.
    std::promise<bool> done;
    auto future = done.get_future();
    client.loadFavorites([&done](bool ok) { done.set_value(ok); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    return future.get();
}

}  // namespace

TEST(RadioDirectoryClient, AStalledReplyEndsOnceAndChangesNothing)
{
    DirectoryStub stub;
    stub.route("/api/airable/airable/radios/favorites", favoritesPages(3, "radio"));
    stub.route("/api/airable/airable/feeds/favorites", favoritesPages(0, "feed"));
    LogLines log;
    auto client = makeClient(stub, log);
    Net::HttpClient::Options options;
    options.httpsOnly = true;
    // A reply that goes quiet is given up after one second, well inside the 120 seconds that fetch
    // waits.
    options.idleTimeout = std::chrono::milliseconds(1000);
    client->httpClient = std::make_shared<Net::HttpClient>(options);
    // This load gives the list something to lose: three radios that must survive the stalled
    // request.
    ASSERT_TRUE(loadAndWait(*client));
    ASSERT_EQ(client->radioFavorites().size(), 3u);
    // From here on the favourites path begins a reply and stalls partway through it. fetch itself
    // checks that the callback came exactly once.
    stub.route("/api/airable/airable/radios/favorites", [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::make(200, page(3, {radioEntry("1", "a")}), "application/json");
        reply.stallAfter = 10;
        return reply;
    });
    const PageAnswer stalled = fetch(*client, stub.url("/api/airable/airable/radios/favorites"), false);
    EXPECT_FALSE(stalled.ok);
    EXPECT_TRUE(stalled.tiles.empty());
    EXPECT_EQ(client->radioFavorites().size(), 3u);
}

TEST(RadioDirectoryClient, TileFields)
{
    DirectoryStub stub;
    // In the first entry 640 and 560 are both 40 away from 600, and the first listed is taken; the
    // width given as text is ignored, though it would be exact. In the second, 10600 is too far
    // off to be used at all. Its favorite.remove stands first in the action's id instead of third,
    // so it does not mark a favourite.
    stub.answer(
        "/api/airable/airable/radios/local", 200,
        page(3, {radioEntry("1", "One",
                            R"(,"slogan":"Hits","images":[{"url":"a300","width":300},{"url":"a640","width":640},)"
                            R"({"url":"a560","width":560},{"url":"text","width":"600"}],)"
                            R"("actions":[{"id":["airable","action","favorite.remove"]}])"),
                 radioEntry("2", "Two",
                            R"(,"images":[{"url":"far","width":10600}],"actions":[{"id":["favorite.remove","x","y"]}])"),
                 radioEntry("3", "Three", R"(,"images":[{"url":"w600","width":600},{"url":"w600b","width":600}])")}));
    LogLines log;
    auto client = makeClient(stub, log);
    const PageAnswer answer = fetch(*client, stub.url("/api/airable/airable/radios/local"), false);
    ASSERT_EQ(answer.tiles.size(), 3u);
    const VignetteItem& one = answer.tiles[0];
    EXPECT_EQ(one.objectSource, Data::ObjectSource::radio);
    EXPECT_EQ(one.title, "One");
    EXPECT_EQ(one.subtitle, "Hits");
    EXPECT_EQ(one.imageUri, "a640");
    EXPECT_TRUE(one.favorite);
    EXPECT_TRUE(one.canFavorite);
    EXPECT_TRUE(one.playable);
    EXPECT_FALSE(one.hiRes);
    EXPECT_FALSE(one.service.has_value());
    EXPECT_EQ(answer.tiles[1].imageUri, "");
    EXPECT_FALSE(answer.tiles[1].favorite);
    EXPECT_EQ(answer.tiles[2].imageUri, "w600");
}

TEST(RadioDirectoryClient, PageParameter)
{
    struct Case {
        const char* url;
        std::uint64_t offset;
        const char* expected;
    };
    // The page is offset / 20 + 1: 19 gives page 1, written without a parameter, 20 gives 2 and 45
    // gives 3. An address that already has a query gets &p instead of ?p.
    const std::vector<Case> cases = {
        {"https://d/api/airable/airable/radios/favorites", 0, "https://d/api/airable/airable/radios/favorites"},
        {"https://d/api/airable/airable/radios/favorites", 19, "https://d/api/airable/airable/radios/favorites"},
        {"https://d/api/airable/airable/radios/favorites", 20, "https://d/api/airable/airable/radios/favorites?p=2"},
        {"https://d/api/airable/airable/radios/favorites", 45, "https://d/api/airable/airable/radios/favorites?p=3"},
        {"https://d/api/airable/airable/radios/search?q=rock+%26+roll", 20,
         "https://d/api/airable/airable/radios/search?q=rock+%26+roll&p=2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Streaming::directoryPageUrl(c.url, c.offset), c.expected) << c.offset;
}

TEST(RadioDirectoryClient, FortyFiveFavouriteRadiosThenThePodcasts)
{
    DirectoryStub stub;
    stub.route("/api/airable/airable/radios/favorites", favoritesPages(45, "radio"));
    stub.route("/api/airable/airable/feeds/favorites", favoritesPages(0, "feed"));
    LogLines log;
    auto index = std::make_shared<Data::FavoritesIndex>();
    auto client = makeClient(stub, log, index);
    ASSERT_TRUE(loadAndWait(*client));
    // 45 radios take pages of 20, 20 and 5. The load has to stop there, at the claimed total, and
    // not ask for a fourth page.
    const auto radios = stub.requests("/api/airable/airable/radios/favorites");
    ASSERT_EQ(radios.size(), 3u);
    EXPECT_EQ(radios[0].target, "/api/airable/airable/radios/favorites");
    EXPECT_EQ(radios[1].target, "/api/airable/airable/radios/favorites?p=2");
    EXPECT_EQ(radios[2].target, "/api/airable/airable/radios/favorites?p=3");
    // One empty page is enough to end the podcasts, and the load as a whole still succeeds.
    EXPECT_EQ(stub.requests("/api/airable/airable/feeds/favorites").size(), 1u);
    const auto tiles = client->radioFavorites();
    ASSERT_EQ(tiles.size(), 45u);
    // With the size, the first and last ids show that the pages were appended in the order they
    // were asked for.
    EXPECT_EQ(tiles.front().streamingId, "1000");
    EXPECT_EQ(tiles.back().streamingId, "1044");
    EXPECT_TRUE(client->podcastFavorites().empty());
    std::vector<Data::SearchResultItem> found;
    EXPECT_EQ(index->searchRadios("Fav", 0, 100, found), 45);
}

TEST(RadioDirectoryClient, AFailingSecondPageStopsBeforeThePodcasts)
{
    DirectoryStub stub;
    stub.route("/api/airable/airable/feeds/favorites", favoritesPages(3, "feed"));
    LogLines log;
    auto client = makeClient(stub, log);
    // Podcasts from an earlier load stay while the radios fail.
    stub.route("/api/airable/airable/radios/favorites", favoritesPages(1, "radio"));
    // Leaves one radio and three podcasts, so the next load shows what it replaces and what it
    // keeps.
    ASSERT_TRUE(loadAndWait(*client));
    ASSERT_EQ(client->podcastFavorites().size(), 3u);
    stub.route("/api/airable/airable/radios/favorites", favoritesPages(45, "radio", 2));
    // Taken before the second load, so an equal count afterwards means that the failing load asked
    // for no podcasts.
    const std::size_t podcastRequests = stub.requests("/api/airable/airable/feeds/favorites").size();
    EXPECT_FALSE(loadAndWait(*client));
    // Page 1 of the new load has already replaced the single radio with its 20 entries when page 2
    // fails, and these stay listed.
    EXPECT_EQ(client->radioFavorites().size(), 20u);
    EXPECT_EQ(stub.requests("/api/airable/airable/feeds/favorites").size(), podcastRequests);
    EXPECT_EQ(client->podcastFavorites().size(), 3u);
}

TEST(RadioDirectoryClient, ANewerLoadSupersedesOneInFlight)
{
    DirectoryStub stub;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    const auto pages = favoritesPages(30, "radio");
    // Only the first request is held: it sets held and sleeps, while wait() frees the mutex so
    // that requests of the second load can pass. The page itself is built outside the lock.
    stub.route("/api/airable/airable/radios/favorites", [&](const LoopbackRequest& request) {
        {
            std::unique_lock lock(mutex);
            if (!held) {
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
        }
        return pages(request);
    });
    stub.route("/api/airable/airable/feeds/favorites", favoritesPages(0, "feed"));
    LogLines log;
    auto client = makeClient(stub, log);
    std::promise<bool> first;
    client->loadFavorites([&first](bool ok) { first.set_value(ok); });
    {
        std::unique_lock lock(mutex);
        // The second load must begin only when the first has a request under way; otherwise
        // nothing would be in flight for it to supersede.
        changed.wait(lock, [&] { return held; });
    }
    std::promise<bool> second;
    client->loadFavorites([&second](bool ok) { second.set_value(ok); });
    {
        // Set under the mutex, or the handler could test the flag just before the change and miss
        // the wake-up.
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    auto firstDone = first.get_future();
    auto secondDone = second.get_future();
    ASSERT_EQ(firstDone.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_EQ(secondDone.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // The older load ends too, with false, rather than leaving its caller waiting.
    EXPECT_FALSE(firstDone.get());
    EXPECT_TRUE(secondDone.get());
    // 30 is one load's worth, so the page released late added nothing on top.
    EXPECT_EQ(client->radioFavorites().size(), 30u);
}

TEST(RadioDirectoryClient, LoadsAgainstFavouriteEdits)
{
    DirectoryStub stub;
    stub.route("/api/airable/airable/radios/favorites", favoritesPages(45, "radio"));
    stub.route("/api/airable/airable/feeds/favorites", favoritesPages(5, "feed"));
    // Five radios to add, 1 to 5, and five to remove, 1001 to 1005, which all stand on the first
    // page of favourites. An add needs two answers: the confirmation and the radio's own document
    // for the tile.
    for (int id = 1; id <= 5; ++id) {
        const std::string key = std::to_string(id);
        stub.answer("/api/airable/actions/favorites/airable/radio/" + key + "/insert", 200,
                    R"({"id":["airable","message","favorites.radio.)" + key + R"(.insert"]})");
        stub.answer("/api/airable/id/airable/radio/" + key, 200,
                    R"({"id":["airable","radio",)" + key + R"(],"title":"Edit )" + key + "\"}");
        stub.answer("/api/airable/actions/favorites/airable/radio/100" + key + "/remove", 200,
                    R"({"id":["airable","message","favorites.radio.100)" + key + R"(.remove"]})");
    }
    LogLines log;
    auto index = std::make_shared<Data::FavoritesIndex>();
    auto client = makeClient(stub, log, index);
    std::atomic<int> edits{0};
    std::promise<void> editsDone;
    // The edits start from another thread while the load runs, so they may land before, between or
    // after its pages.
    std::thread editor([&] {
        for (int id = 1; id <= 5; ++id) {
            client->addRadioFavorite(id, [&](bool) {
                // The callback that brings the counter to 10 sets the promise, and the atomic
                // increment lets exactly one see that value. Failed edits count as well, since the
                // result is not looked at.
                if (++edits == 10) editsDone.set_value();
            });
            client->removeRadioFavorite(1000 + id, [&](bool) {
                if (++edits == 10) editsDone.set_value();
            });
        }
    });
    const bool loaded = loadAndWait(*client);
    editor.join();
    // The callbacks refer to edits and editsDone on this stack, so the test may not end before the
    // tenth has run.
    ASSERT_EQ(editsDone.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(loaded);
    // Whatever the order, every tile is listed at most once and the lists can still be read.
    std::set<std::string> ids;
    for (const auto& tile : client->radioFavorites()) EXPECT_TRUE(ids.insert(tile.streamingId).second) << tile.streamingId;
    EXPECT_EQ(client->podcastFavorites().size(), 5u);
}

TEST(RadioDirectoryClient, WhereEachRadioRequestGoes)
{
    DirectoryStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    // Waits for the callback before reading the target, so the latest request on record is the one
    // just made. The paths have no prepared answer; the callback comes all the same, and its
    // result is not looked at.
    const auto listed = [&](const std::function<void(DirectoryCollectionCallback)>& call) {
        std::promise<void> done;
        call([&done](bool, std::uint64_t, std::vector<VignetteItem>) { done.set_value(); });
        EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
        return stub.requests("/").back().target;
    };
    using Kind = Streaming::RadioSelectionKind;
    struct Case {
        std::function<void(DirectoryCollectionCallback)> call;
        const char* target;
    };
    // The hq list takes no filter: the g=5 given with it does not appear in the address, while the
    // page still does. An empty filter leaves ?p=2 as the whole query. A search goes to the filter
    // path with q, where a space becomes + and & becomes %26.
    const std::vector<Case> cases = {
        {[&](auto cb) { client->getRadios(1234, 0, cb); }, "/api/airable/airable/radio/1234/radios"},
        {[&](auto cb) { client->getRadios(1234, 19, cb); }, "/api/airable/airable/radio/1234/radios"},
        {[&](auto cb) { client->getRadios(1234, 20, cb); }, "/api/airable/airable/radio/1234/radios?p=2"},
        {[&](auto cb) { client->getRadios(1234, 45, cb); }, "/api/airable/airable/radio/1234/radios?p=3"},
        {[&](auto cb) { client->getFeeds(1234, 40, cb); }, "/api/airable/airable/radio/1234/feeds?p=3"},
        {[&](auto cb) { client->getRadiosByFilter(Kind::genre, "g=5", 0, cb); }, "/api/airable/airable/radios/filter?g=5"},
        {[&](auto cb) { client->getRadiosByFilter(Kind::genre, "g=5", 20, cb); },
         "/api/airable/airable/radios/filter?g=5&p=2"},
        {[&](auto cb) { client->getRadiosByFilter(Kind::place, "", 20, cb); }, "/api/airable/airable/radios/filter?p=2"},
        {[&](auto cb) { client->getRadiosByFilter(Kind::hq, "g=5", 20, cb); }, "/api/airable/airable/radios/hq?p=2"},
        {[&](auto cb) { client->getRadiosByFilter(Kind::local, "", 0, cb); }, "/api/airable/airable/radios/local"},
        {[&](auto cb) { client->searchRadios("rock & roll", 0, cb); }, "/api/airable/airable/radios/filter?q=rock+%26+roll"},
        {[&](auto cb) { client->searchRadios("rock & roll", 19, cb); }, "/api/airable/airable/radios/filter?q=rock+%26+roll"},
        {[&](auto cb) { client->searchRadios("rock & roll", 20, cb); },
         "/api/airable/airable/radios/filter?q=rock+%26+roll&p=2"},
        {[&](auto cb) { client->searchRadios("rock & roll", 45, cb); },
         "/api/airable/airable/radios/filter?q=rock+%26+roll&p=3"},
    };
    for (const auto& c : cases) EXPECT_EQ(listed(c.call), c.target);

    // A filter that is not one of the filter values' forms is never sent.
    const std::size_t before = stub.requestCount();
    // ok starts false and becomes true only when the callback runs with a refusal, so one flag
    // checks both. Nothing is waited for: the callback has to come before the call returns.
    PageAnswer refused;
    client->getRadiosByFilter(Kind::genre, "g=5&q=x", 0, [&](bool ok, std::uint64_t, std::vector<VignetteItem>) {
        refused.ok = !ok;
    });
    EXPECT_TRUE(refused.ok);
    EXPECT_EQ(stub.requestCount(), before);

    std::promise<void> radio;
    client->getRadio(1234, [&](bool, Data::Album, std::vector<Data::Track>, bool, bool) { radio.set_value(); });
    radio.get_future().wait();
    EXPECT_EQ(stub.requests("/").back().target, "/api/airable/id/airable/radio/1234");
    std::promise<void> playRecord;
    client->getRadioStream("1234/56", [&](bool, const Data::Track*) { playRecord.set_value(); });
    playRecord.get_future().wait();
    EXPECT_EQ(stub.requests("/").back().target, "/api/airable/airable/play/radio/1234/56");
    std::promise<bool> badKey;
    // The ? and the ../ could turn the key into another request, so it is refused; the latest
    // target on record stays that of the good key.
    client->getRadioStream("1234/56?x=../", [&](bool ok, const Data::Track*) { badKey.set_value(ok); });
    EXPECT_FALSE(badKey.get_future().get());
    EXPECT_EQ(stub.requests("/").back().target, "/api/airable/airable/play/radio/1234/56");
}

TEST(RadioDirectoryClient, StreamAddresses)
{
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::string url;
    };
    // The kind is the second of three id elements: redirect as the third, or an id of only two,
    // does not count. The url must also be present and be text.
    const std::vector<Case> cases = {
        {"a redirect", R"({"id":["airable","redirect","x"],"url":"https://s.example/live.mp3"})", true,
         "https://s.example/live.mp3"},
        {"no url", R"({"id":["airable","redirect","x"]})", false, ""},
        {"a numeric url", R"({"id":["airable","redirect","x"],"url":5})", false, ""},
        {"an id of two", R"({"id":["airable","redirect"],"url":"https://s/x"})", false, ""},
        {"redirect as key", R"({"id":["airable","x","redirect"],"url":"https://s/x"})", false, ""},
        // Only an absolute web address reaches the stream input.
        {"a file address", R"({"id":["airable","redirect","x"],"url":"file:///etc/passwd"})", false, ""},
        {"a relative address", R"({"id":["airable","redirect","x"],"url":"/live.mp3"})", false, ""},
        {"HTML", "<html/>", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectoryStub stub;
        stub.answer("/api/airable/airable/play/radio/1234/56", 200, c.body);
        LogLines log;
        auto client = makeClient(stub, log);
        std::promise<std::pair<bool, std::string>> done;
        client->resolveRadioStream("1234/56", [&](bool ok, const std::string& url, std::int32_t) { done.set_value({ok, url}); });
        const auto [ok, url] = done.get_future().get();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(url, c.url);
        if (!c.ok) {
            // The log line carries the HTTP status, 200 here even though the reply is unusable.
            // at(0) throws when nothing was logged and thereby fails the test.
            EXPECT_EQ(log.copy().at(0).first, "Radio Link: getStationStreamUrl no URL error: 200");
        }
    }
}

// A station's address the directory refuses keeps the status, so the listener is told the
// directory failed, not that it gave no stream; an answer without an address has none.
TEST(RadioDirectoryClient, AStationAddressTheDirectoryRefusesKeepsItsStatus)
{
    // refused is the status handed to the caller: 500 and 503 come through as they are, while a
    // 200 without a url gives 0. All three still report failure.
    const struct {
        int status;
        const char* body;
        std::int32_t refused;
    } cases[] = {
        {500, "<html>Internal Server Error</html>", 500},
        {503, "", 503},
        {200, R"({"id":["airable","redirect","x"]})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        DirectoryStub stub;
        stub.answer("/api/airable/airable/play/radio/1234/56", c.status, c.body);
        LogLines log;
        auto client = makeClient(stub, log);
        std::promise<std::pair<bool, std::int32_t>> done;
        client->resolveRadioStream("1234/56", [&](bool ok, const std::string&, std::int32_t refused) {
            done.set_value({ok, refused});
        });
        const auto [ok, refused] = done.get_future().get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(RadioDirectoryClient, FavouriteMarks)
{
    DirectoryStub stub;
    stub.answer("/api/airable/actions/favorites/airable/radio/1234/insert", 200,
                R"({"id":["airable","message","favorites.radio.1234.insert"]})");
    stub.answer("/api/airable/id/airable/radio/1234", 200,
                R"({"id":["airable","radio",1234],"title":"Radio 1234","slogan":"Hits"})");
    // 077 equals 77 as a number, but the confirmation has to name the id exactly as it was sent,
    // so this insert fails.
    stub.answer("/api/airable/actions/favorites/airable/radio/77/insert", 200,
                R"({"id":["airable","message","favorites.radio.077.insert"]})");
    stub.answer("/api/airable/actions/favorites/airable/radio/88/insert", 200,
                R"({"id":["airable","message","favorites.radio.88.insert"]})");
    // The insert of 88 is confirmed, but the radio's document cannot be read, so there is nothing
    // to build a tile from and the mark is reported as failed.
    stub.answer("/api/airable/id/airable/radio/88", 500, "<html/>");
    stub.route("/api/airable/airable/radios/favorites", favoritesPages(3, "radio"));
    stub.route("/api/airable/airable/feeds/favorites", favoritesPages(0, "feed"));
    for (const char* id : {"1001", "5"})
        stub.answer(std::string("/api/airable/actions/favorites/airable/radio/") + id + "/remove", 200,
                    std::string(R"({"id":["airable","message","favorites.radio.)") + id + R"(.remove"]})");
    LogLines log;
    auto index = std::make_shared<Data::FavoritesIndex>();
    auto client = makeClient(stub, log, index);
    ASSERT_TRUE(loadAndWait(*client));
    const auto mark = [&](bool add, std::uint64_t id) {
        std::promise<bool> done;
        if (add)
            client->addRadioFavorite(id, [&](bool ok) { done.set_value(ok); });
        else
            client->removeRadioFavorite(id, [&](bool ok) { done.set_value(ok); });
        return done.get_future().get();
    };
    // Reads the list afresh at each call, and the comparisons cover its order: a new favourite
    // goes to the end.
    const auto ids = [&] {
        std::vector<std::string> list;
        for (const auto& tile : client->radioFavorites()) list.push_back(tile.streamingId);
        return list;
    };
    std::vector<Data::SearchResultItem> found;
    EXPECT_TRUE(mark(true, 1234));
    EXPECT_EQ(ids(), (std::vector<std::string>{"1000", "1001", "1002", "1234"}));
    const auto added = client->radioFavorites().back();
    EXPECT_EQ(added.title, "Radio 1234");
    EXPECT_EQ(added.subtitle, "Hits");
    EXPECT_TRUE(added.favorite);
    // Only the added radio has Radio in its title; the loaded ones are called Fav 0 to Fav 2.
    EXPECT_EQ(index->searchRadios("Radio", 0, 10, found), 1);
    // Already listed: no second tile.
    EXPECT_TRUE(mark(true, 1234));
    EXPECT_EQ(ids().size(), 4u);
    // A confirmation of another radio, and a radio that cannot be read afterwards.
    EXPECT_FALSE(mark(true, 77));
    EXPECT_FALSE(mark(true, 88));
    EXPECT_EQ(ids().size(), 4u);
    // The middle one goes, the others keep their order; an unlisted radio still leaves the index.
    EXPECT_TRUE(mark(false, 1001));
    EXPECT_EQ(ids(), (std::vector<std::string>{"1000", "1002", "1234"}));
    // Fav 1 is the title of radio 1001, so finding nothing shows that the removal reached the
    // index as well as the list.
    EXPECT_EQ(index->searchRadios("Fav 1", 0, 10, found), 0);
    // Radio 5 was never in the list, so the confirmed removal succeeds and the three tiles stay.
    EXPECT_TRUE(mark(false, 5));
    EXPECT_EQ(ids().size(), 3u);
}

}  // namespace TestFile_streaming_radio_RadioDirectoryClientTest
