// SPDX-License-Identifier: GPL-3.0-or-later
// The HRA client against a TLS loopback server playing the service: sign-in, the keep-alive
// on a hand-fired timer, sign-out, the stream address, the request shapes, the paged lists
// and the favourites kept in step with a real favourites index.

#include "streaming/hra/HraClient.h"

#include "foundation/records/OnlineService.h"
#include "library/favorites/FavoritesIndex.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "library/tracks/TrackSourceInfo.h"
#include "tests/streaming/hra/HraTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace TestFile_streaming_hra_HraClientTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::HraClient;
using Streaming::Service;

// Opens the body of calls made for user 42 in session S. The JSON is not percent-encoded, unlike
// the values that follow it, and the keep-alive test has to write its own copy once the session id
// changes.
const std::string kUserData = R"(userData={"user_id":"42","session_id":"S"})";

// Waits for a state the completion queue reaches after a request has been served.
bool eventually(const std::function<bool()>& reached)
{
    // A steady clock keeps the limit independent of wall-clock changes. The predicate is tried
    // before the deadline is looked at, so a state reached at the last moment still counts. A wait
    // that succeeds ends at the next try, about a millisecond later, and the 120 seconds bound a
    // failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A page of `count` track objects starting at `first`, ids "t<n>".
std::string trackPage(int first, int count, int total)
{
    // trackPage(25, 5, 100) yields t25 to t29 with a totalCount of 100, the list's full size and
    // not the page's. The results sit under a second data object, while albumPage puts them
    // directly in the first. A count of 0 gives an empty results array, which is still valid JSON.
    std::string results;
    for (int i = first; i < first + count; ++i) {
        if (!results.empty()) results += ",";
        results += R"({"playlistAdd":"t)" + std::to_string(i) + R"(","title":"Song )" + std::to_string(i) + R"("})";
    }
    return R"({"response_status":"OK","data":{"totalCount":)" + std::to_string(total) + R"(,"data":{"results":[)" +
           results + "]}}}";
}

std::string albumPage(int first, int count, int total)
{
    std::string results;
    for (int i = first; i < first + count; ++i) {
        if (!results.empty()) results += ",";
        results += R"({"id":"a)" + std::to_string(i) + R"(","title":"Record )" + std::to_string(i) + R"("})";
    }
    return R"({"response_status":"OK","data":{"totalCount":)" + std::to_string(total) + R"(,"results":[)" + results +
           "]}}";
}

// A route answering each page from the offset and limit of its body.
HraStub::Route pagesOf(std::function<std::string(int first, int count, int total)> page, int total)
{
    // page and total are copied into the route because the stub calls it after pagesOf has
    // returned. std::stoi throws on text that is no number, so this route suits requests whose
    // bodies carry both offset and limit.
    return [page, total](const LoopbackRequest& request) {
        const int offset = std::stoi(hraFormField(request.body, "offset"));
        const int limit = std::stoi(hraFormField(request.body, "limit"));
        // The page is cut to what the list still has: with 60 entries, offset 50 and limit 25 give
        // 10. An offset beyond the end would make the difference negative, so it is raised to 0
        // and the page is empty.
        const int count = std::max(0, std::min(limit, total - offset));
        return LoopbackReply::make(200, page(offset, count, total));
    };
}

// The helpers make one asynchronous call each and block until its callback has run, returning
// plain values. Each promise is shared with its callback, which keeps it alive on the completion
// queue, and the records are reduced to ids or addresses inside the callback, so nothing reads
// them afterwards.
class HraClientTest : public HraFixture {
protected:
    // getTrack's outcome: (ok, the record's id).
    std::pair<bool, std::string> fetchTrack(const std::string& id)
    {
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto future = promise->get_future();
        client->getTrack(id, [promise](bool ok, const Data::Track* track, std::int32_t) {
            promise->set_value({ok, track ? track->locationDevOrStreamingId : std::string()});
        });
        return hraAwait(future);
    }
    std::pair<bool, std::string> streamUrl(const std::string& id)
    {
        Data::Track track(nullptr);
        track.locationDevOrStreamingId = id;
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto future = promise->get_future();
        client->getTrackStreamUrl(track, [promise](bool ok, const Data::TrackSourceInfo* source) {
            promise->set_value({ok, source ? source->location : std::string()});
        });
        return hraAwait(future);
    }
    struct TrackList {
        bool ok = false;
        std::int64_t total = -1;
        std::vector<std::string> ids;
    };
    TrackList favoriteTracks(std::int64_t offset, std::int64_t count)
    {
        auto promise = std::make_shared<std::promise<TrackList>>();
        auto future = promise->get_future();
        client->getFavoriteTracks(0, 0, offset, count,
                                  [promise](bool ok, std::int64_t total, std::vector<Data::Track> tracks) {
                                      TrackList list{ok, total, {}};
                                      for (const auto& t : tracks) list.ids.push_back(t.locationDevOrStreamingId);
                                      promise->set_value(list);
                                  });
        return hraAwait(future);
    }
};

TEST_F(HraClientTest, SignInSendsTheEncodedFormAndEveryLaterBodyOpensWithTheUserData)
{
    // The third argument is spliced into the login reply as further JSON members, hence its
    // leading comma. The user name and password hold a space and an ampersand, which must reach
    // the form as %20 and %26.
    const auto result = signIn(hraLoginReply("42", "S", R"(,"has_subscription":true,"status":"Studio")"), "a b", "p&q");
    ASSERT_TRUE(result.ok) << log->joined();
    EXPECT_EQ(result.detail, "");
    const auto logins = stub.requests("/user/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].method, "POST");
    EXPECT_EQ(logins[0].body, "username=a%20b&password=p%26q");

    const auto session = client->session();
    EXPECT_EQ(session.userData, R"({"user_id":"42","session_id":"S"})");
    EXPECT_EQ(session.language, "de");
    EXPECT_TRUE(session.subscribed);
    EXPECT_EQ(client->subscriptionName(), "Studio");
    EXPECT_TRUE(client->isLoggedIn());
    // An accepted sign-in ends the sign-in state too.
    EXPECT_FALSE(client->loginInProgress.load());

    stub.answer("/vault/track/", 200, R"({"response_status":"KO"})");
    fetchTrack("9");
    const auto tracks = stub.requests("/vault/track/");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].body, kUserData + "&lang=de&track_id=9");
    // The password never reaches the log.
    EXPECT_EQ(log->joined().find("p&q"), std::string::npos);
    EXPECT_EQ(log->joined().find("p%26q"), std::string::npos);
}

TEST_F(HraClientTest, TheLoginReplyTable)
{
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        std::string detail;
        std::string userData;
        std::string language;
        bool subscribed;
        std::string subscription;
        std::string line;  // a line the log must hold; empty: none asked
    };
    // The members that several rows share, without the braces, so a row can append its own user_id
    // and close the object itself.
    const std::string s = R"("response_status":"OK","session_id":"S","country":"DE")";
    // The user id may be a number or text, but -1, an array and text with quotes are refused: ids
    // are written into the JSON of userData, where a quote would close the value and let more
    // members follow. The session id is held to the same rule. NO_SUBSCRIPTION signs in although
    // the status is KO. has_subscription must be true itself; 1 does not count. Country DE gives
    // language de, while lower-case de gives en. A million open brackets must end as an ordinary
    // error and not exhaust the stack.
    const std::vector<Case> cases = {
        {"number id", "{" + s + R"(,"user_id":42})", true, "", R"({"user_id":"42","session_id":"S"})", "de", false, "",
         ""},
        {"text id", "{" + s + R"(,"user_id":"42"})", true, "", R"({"user_id":"42","session_id":"S"})", "de", false, "",
         ""},
        {"negative id", "{" + s + R"(,"user_id":-1})", false, "", "", "", false, "",
         "HRA login error: unrecognized user_id"},
        {"array id", "{" + s + R"(,"user_id":[]})", false, "", "", "", false, "",
         "HRA login error: unrecognized user_id"},
        {"id that would break the user data", "{" + s + R"(,"user_id":"4\",\"x\":\"2"})", false, "", "", "", false, "",
         "HRA login error: unrecognized user_id"},
        {"session id that would break the user data",
         R"({"response_status":"OK","session_id":"S\"}","country":"DE","user_id":42})", false, "", "", "", false, "",
         "HRA login error: unrecognized user_id"},
        {"lower-case country", R"({"response_status":"OK","session_id":"S","country":"de","user_id":42})", true, "",
         R"({"user_id":"42","session_id":"S"})", "en", false, "", ""},
        {"no subscription", R"({"response_status":"KO","error_code":"NO_SUBSCRIPTION","session_id":"S","country":"DE","user_id":42})",
         true, "", R"({"user_id":"42","session_id":"S"})", "de", false, "VidurezIvido", ""},
        {"no subscription with a status",
         R"({"response_status":"KO","error_code":"NO_SUBSCRIPTION","status":"Basic","session_id":"S","country":"DE","user_id":42})",
         true, "", R"({"user_id":"42","session_id":"S"})", "de", false, "Basic", ""},
        {"has_subscription 1", "{" + s + R"(,"user_id":42,"has_subscription":1})", true, "",
         R"({"user_id":"42","session_id":"S"})", "de", false, "", ""},
        {"refused", R"({"response_status":"KO","error_code":"BAD_PASSWORD","session_id":"","country":"","user_id":0})",
         false, "BAD_PASSWORD", "", "", false, "", "HRA login error: BAD_PASSWORD"},
        {"HTML page", "<html>Bad gateway</html>", false, "", "", "", false, "", "HRA login error: "},
        {"empty body", "", false, "", "", "", false, "", "HRA Link: Login connection error: 200"},
        {"truncated JSON", R"({"response_status":"OK","session_id":"S")", false, "", "", "", false, "",
         "HRA login error: "},
        {"deep nesting", std::string(1000000, '['), false, "", "", "", false, "", "HRA login error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log and client for each row: the log lines, the session and the subscription
        // name of one row must not satisfy the checks of the next.
        log = std::make_shared<HraLog>();
        client = makeHraClient(stub.apiBase(), log, timer);
        const auto result = signIn(c.reply);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.detail, c.detail);
        const auto session = client->session();
        // The session must match the verdict: a refused reply leaves no user data behind, not even
        // when it held a session id, as the rows with a bad user_id do.
        EXPECT_EQ(session.userData, c.userData);
        EXPECT_EQ(client->isLoggedIn(), c.ok);
        if (c.ok) { EXPECT_EQ(session.language, c.language); }
        EXPECT_EQ(session.subscribed, c.subscribed);
        EXPECT_EQ(client->subscriptionName(), c.subscription);
        EXPECT_FALSE(client->loginInProgress.load());
        if (!c.line.empty()) { EXPECT_TRUE(log->contains(c.line)) << log->joined(); }
    }
}

TEST_F(HraClientTest, TheKeepAliveRunsEveryTwentyFiveMinutesUntilSignOut)
{
    signInSubscribed();
    {
        std::lock_guard lock(timer->mutex);
        // One timer and no more: 25 minutes of 60 seconds are 1500 seconds, or 1500000
        // milliseconds.
        ASSERT_EQ(timer->intervals, std::vector<std::uint64_t>{1500000});
    }
    // Nothing goes out before the timer fires.
    EXPECT_TRUE(stub.requests("/user/keepAlive").empty());

    stub.answer("/user/keepAlive", 200, R"({"session_id":"T","user_id":"42"})");
    // fire reports whether there was an armed timer to run, so it returns true while signed in and
    // false after sign-out. No 25 minutes have to pass in the test.
    ASSERT_TRUE(timer->fire());
    ASSERT_TRUE(stub.awaitRequests("/user/keepAlive", 1));
    EXPECT_EQ(stub.requests("/user/keepAlive")[0].body, kUserData);

    // The new session id reaches every later body.
    stub.answer("/vault/track/", 200, R"({"response_status":"KO"})");
    // awaitRequests shows that the server saw the request, not that the client has handled the
    // reply. Without this wait fetchTrack could still be built with session S.
    ASSERT_TRUE(eventually([&] { return client->session().sessionId == "T"; }));
    fetchTrack("1");
    const std::string body = stub.requests("/vault/track/").back().body;
    EXPECT_EQ(body, R"(userData={"user_id":"42","session_id":"T"}&lang=de&track_id=1)");

    ASSERT_TRUE(timer->fire());
    ASSERT_TRUE(stub.awaitRequests("/user/keepAlive", 2));
    EXPECT_EQ(stub.requests("/user/keepAlive")[1].body, R"(userData={"user_id":"42","session_id":"T"})");

    // false ends the session without asking the service for its consent, so no logout reply is set
    // up.
    EXPECT_TRUE(signOut(false));
    EXPECT_FALSE(timer->fire());
    EXPECT_FALSE(client->isLoggedIn());
}

TEST_F(HraClientTest, SignOutAtTheServerEndsTheSessionOnlyOnOk)
{
    signInSubscribed();
    stub.answer("/user/logout", 200, R"({"response_status":"KO","message":"busy"})");
    EXPECT_FALSE(signOut(true));
    EXPECT_TRUE(log->contains("HRA Logout error: busy"));
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(stub.requests("/user/logout").back().body, kUserData);

    stub.answer("/user/logout", 200, R"({"response_status":"OK"})");
    EXPECT_TRUE(signOut(true));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_FALSE(timer->fire());

    // Signed out: nothing is sent, and the answer comes before logout returns.
    const auto sent = stub.requests().size();
    bool answered = false;
    // answered takes the value of ok, so a logout without a session counts as a success. The
    // callback runs inside the call, so the local can be captured by reference.
    client->logout(true, [&](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(stub.requests().size(), sent);
}

TEST_F(HraClientTest, ALateKeepAliveReplyLeavesANewerSessionAlone)
{
    signInSubscribed();
    // The order below builds the race by hand. The route holds the keep-alive reply of the first
    // session at the gate, the session ends, a second one begins, and then the gate opens. Opened
    // earlier, the reply would meet its own session and the test would show nothing.
    HraGate gate;
    stub.route("/user/keepAlive", [&](const LoopbackRequest&) {
        gate.pass();
        return LoopbackReply::make(200, R"({"session_id":"OLD","user_id":"42"})");
    });
    ASSERT_TRUE(timer->fire());
    gate.awaitWaiting(1);
    EXPECT_TRUE(signOut(false));
    ASSERT_TRUE(signIn(hraLoginReply("43", "NEW", R"(,"has_subscription":true)")).ok);
    stub.answer("/vault/track/", 200, R"({"response_status":"KO"})");
    gate.open();
    ASSERT_TRUE(stub.awaitRequests("/user/keepAlive", 1));
    // The keep-alive's reply is handled before a later request's on the one completion queue.
    fetchTrack("1");
    // The late reply offered OLD for user 42. Had it been applied, the client would have lost the
    // session that user 43 has just opened.
    EXPECT_EQ(client->session().userData, R"({"user_id":"43","session_id":"NEW"})");
}

TEST_F(HraClientTest, TheStreamAddressTable)
{
    signInSubscribed();
    struct Case {
        const char* name;
        int status;
        std::string reply;
        bool ok;
        std::string location;
        std::string line;
    };
    // Builds a reply with one track; inner adds members to the track object and so begins with a
    // comma, and verdict replaces the response_status.
    const auto tracks = [](const std::string& inner, const std::string& verdict = "OK") {
        return R"({"response_status":")" + verdict + R"(","data":{"results":{"tracks":{"playlistAdd":"9","title":"T")" +
               inner + "}}}}";
    };
    const std::vector<Case> cases = {
        {"https", 200, tracks(R"(,"url":"https://cdn.example/a.flac?x=1")"), true, "https://cdn.example/a.flac?x=1", ""},
        {"http", 200, tracks(R"(,"url":"http://cdn.example/a.flac")"), true, "http://cdn.example/a.flac", ""},
        {"OKAY begins with OK", 200, tracks(R"(,"url":"https://cdn.example/b")", "OKAY"), true, "https://cdn.example/b", ""},
        {"500 with an OK envelope", 500, tracks(R"(,"url":"https://cdn.example/c")"), true, "https://cdn.example/c", ""},
        {"a local file", 200, tracks(R"(,"url":"file:///etc/passwd")"), false, "", "HRA getTrack JSON error"},
        {"a relative path", 200, tracks(R"(,"url":"/home/user/a.flac")"), false, "", "HRA getTrack JSON error"},
        {"no host", 200, tracks(R"(,"url":"https:///a")"), false, "", "HRA getTrack JSON error"},
        {"no url", 200, tracks(""), false, "", "HRA getTrack JSON error"},
        {"url a number", 200, tracks(R"(,"url":5)"), false, "", "HRA getTrack JSON error"},
        {"refused", 200, R"({"response_status":"ok","message":"nope"})", false, "", "HRA getTrack error: nope"},
        {"HTML page", 502, "<html>Bad gateway</html>", false, "", "HRA getTrack json error"},
        {"results an array", 200, R"({"response_status":"OK","data":{"results":[]}})", false, "",
         "HRA getTrack JSON error"},
        {"truncated", 200, tracks(R"(,"url":"https://x/y")").substr(0, 40), false, "", "HRA getTrack json error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.answer("/vault/track/", c.status, c.reply);
        const auto [ok, location] = streamUrl("9");
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(location, c.location);
        if (!c.line.empty()) { EXPECT_TRUE(log->contains(c.line)) << log->joined(); }
    }
}

TEST_F(HraClientTest, TheRequestShapeTable)
{
    struct Case {
        const char* name;
        bool subscribed;
        std::function<void(HraClient&, std::function<void()> done)> call;
        std::string path;
        std::string body;  // after the user data
    };
    const auto category = [](std::uint32_t kind, std::string value) {
        auto query = std::make_shared<Streaming::HraBrowseRequest>();
        query->kind = kind;
        query->value = std::move(value);
        return query;
    };
    // Without a subscription a track is asked for among the purchases; an album id with an
    // underscore, such as 123_4, goes there even with one. Sort 2 means artist; 3 means title for
    // tracks but added for albums. Direction 1 sends a plus and 0 a minus. Limits of 30 and 40
    // shrink to the page size of 25, while 3 stays 3. Purchased albums are asked for without lang.
    const std::vector<Case> cases = {
        {"track from the catalogue", true,
         [](HraClient& c, auto done) { c.getTrack("123", [done](bool, const Data::Track*, std::int32_t) { done(); }); },
         "/vault/track/", "&lang=de&track_id=123"},
        {"track from the purchases", false,
         [](HraClient& c, auto done) { c.getTrack("123", [done](bool, const Data::Track*, std::int32_t) { done(); }); },
         "/user/list/MyPurchases/track/", "&lang=de&track_id=123"},
        {"an id cannot add parameters", true,
         [](HraClient& c, auto done) { c.getTrack("1&lang=xx", [done](bool, const Data::Track*, std::int32_t) { done(); }); },
         "/vault/track/", "&lang=de&track_id=1%26lang%3Dxx"},
        {"album from the catalogue", true,
         [](HraClient& c, auto done) { c.getAlbumWithTracks("123", [done](bool, auto) { done(); }); },
         "/vault/album/", "&lang=de&album_id=123"},
        {"purchased album", true,
         [](HraClient& c, auto done) { c.getAlbumWithTracks("123_4", [done](bool, auto) { done(); }); },
         "/user/list/MyPurchases/album/", "&lang=de&album_id=123_4"},
        {"add a favourite track", true,
         [](HraClient& c, auto done) { c.addFavoriteTrack("7=x", [done](bool) { done(); }); },
         "/user/list/MyTracks/add/", "&id=7%3Dx"},
        {"remove a favourite track", true,
         [](HraClient& c, auto done) { c.removeFavoriteTrack("7", [done](bool) { done(); }); },
         "/user/list/MyTracks/delete/", "&id=7"},
        {"add a favourite album", true,
         [](HraClient& c, auto done) { c.addFavoriteAlbum("5&id=6", [done](bool) { done(); }); },
         "/user/list/MyAlbum/add/", "&id=5%26id%3D6"},
        {"remove a favourite album", true,
         [](HraClient& c, auto done) { c.removeFavoriteAlbum("5_1", [done](bool) { done(); }); },
         "/user/list/MyAlbum/delete/", "&id=5_1"},
        {"favourite tracks by artist, ascending", true,
         [](HraClient& c, auto done) { c.getFavoriteTracks(2, 1, 0, 30, [done](bool, auto, auto) { done(); }); },
         "/user/list/MyTracks/", "&lang=de&sort=+artist&offset=0&limit=25"},
        {"favourite tracks by title", true,
         [](HraClient& c, auto done) { c.getFavoriteTracks(3, 0, 5, 3, [done](bool, auto, auto) { done(); }); },
         "/user/list/MyTracks/", "&lang=de&sort=-title&offset=5&limit=3"},
        {"favourite albums by artist", true,
         [](HraClient& c, auto done) { c.getFavoriteAlbums(2, 1, 0, 40, [done](bool, auto, auto) { done(); }); },
         "/user/list/MyAlbum/", "&lang=de&sort=+artist&offset=0&limit=25"},
        {"favourite albums by release date", true,
         [](HraClient& c, auto done) { c.getFavoriteAlbums(3, 0, 0, 40, [done](bool, auto, auto) { done(); }); },
         "/user/list/MyAlbum/", "&lang=de&sort=-added&offset=0&limit=25"},
        {"purchased albums", false,
         [](HraClient& c, auto done) { c.getPurchasedAlbums(10, 40, [done](bool, auto, auto, auto) { done(); }); },
         "/user/list/MyPurchases/", "&offset=10&limit=25"},
        {"label albums", true,
         [category](HraClient& c, auto done) {
             // Kind 3 has a path of its own and sends value as label; the ampersand is encoded so
             // that it stays inside the name.
             c.getFeaturedAlbums(category(3, "Jazz & Blues"), 0, 40, [done](bool, auto, auto) { done(); });
         },
         "/vault/labels/ListLabelContent", "&label=Jazz%20%26%20Blues&lang=de&offset=0&limit=25"},
        {"genre albums", true,
         [category](HraClient& c, auto done) {
             c.getFeaturedAlbums(category(0, "rock"), 0, 10, [done](bool, auto, auto) { done(); });
         },
         "/vault/categories/ListCategorieContent/", "&category=rock&lang=de&offset=0&limit=10"},
        {"dashboard albums", true,
         [category](HraClient& c, auto done) {
             // Kind 4 shares its path and its category field with kind 0, so the value alone tells
             // a dashboard category from a genre.
             c.getFeaturedAlbums(category(4, "new"), 0, 10, [done](bool, auto, auto) { done(); });
         },
         "/vault/categories/ListCategorieContent/", "&category=new&lang=de&offset=0&limit=10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log = std::make_shared<HraLog>();
        client = makeHraClient(stub.apiBase(), log, timer);
        ASSERT_TRUE(signIn(hraLoginReply("42", "S", c.subscribed ? R"(,"has_subscription":true)" : "")).ok);
        // A refusal ends a paged list after its first page. With an accepted reply, a row that
        // asks for 40 entries could send more than the one request counted below.
        stub.answer(c.path, 200, R"({"response_status":"KO","error_code":"E"})");
        const auto before = stub.requests(c.path).size();
        auto promise = std::make_shared<std::promise<bool>>();
        auto future = promise->get_future();
        c.call(*client, [promise] { promise->set_value(true); });
        EXPECT_TRUE(hraAwait(future));
        const auto sent = stub.requests(c.path);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().method, "POST");
        EXPECT_EQ(sent.back().body, kUserData + c.body);
    }
}

TEST_F(HraClientTest, WithoutASessionEveryCallFailsAtOnceAndSendsNothing)
{
    // A plain int captured by reference is enough because the callbacks run inside the calls. An
    // answer that came later from another thread would make the count below fall short.
    int answers = 0;
    const auto count = [&answers](bool ok) {
        EXPECT_FALSE(ok);
        ++answers;
    };
    // ok || t also catches a record handed over beside a false verdict.
    client->getTrack("1", [&](bool ok, const Data::Track* t, std::int32_t) { count(ok || t); });
    Data::Track track(nullptr);
    client->getTrackStreamUrl(track, [&](bool ok, const Data::TrackSourceInfo* s) { count(ok || s); });
    client->getAlbumWithTracks("1", [&](bool ok, auto album) { count(ok || album); });
    client->getAlbumTracks("1", [&](bool ok, auto) { count(ok); });
    client->getFavoriteTracks(0, 0, 0, 10, [&](bool ok, auto, auto) { count(ok); });
    client->getFavoriteAlbums(0, 0, 0, 10, [&](bool ok, auto, auto) { count(ok); });
    client->getPurchasedAlbums(0, 10, [&](bool ok, auto, auto, auto) { count(ok); });
    client->addFavoriteTrack("1", count);
    client->removeFavoriteTrack("1", count);
    client->addFavoriteAlbum("1", count);
    client->removeFavoriteAlbum("1", count);
    client->refreshFavoriteAlbumsIndex(count);
    EXPECT_EQ(answers, 12);
    // Looking albums up by UPC is not offered: the call says so and never answers.
    EXPECT_FALSE(client->getAlbumByUpc("123", [&](bool, auto) { ++answers; }));
    EXPECT_EQ(answers, 12);
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(HraClientTest, WithoutAnApiBaseNothingIsSent)
{
    client = makeHraClient("", log, timer);
    const auto result = signIn(hraLoginReply("42", "S"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(HraClientTest, FavouriteTracksArriveInPagesOfTwentyFive)
{
    signInSubscribed();
    // The list has 100 tracks and the call below wants 30, so the pages are 25 and 5, and the
    // total is still reported as 100.
    stub.route("/user/list/MyTracks/", pagesOf(trackPage, 100));
    const auto list = favoriteTracks(0, 30);
    EXPECT_TRUE(list.ok);
    EXPECT_EQ(list.total, 100);
    ASSERT_EQ(list.ids.size(), 30u);
    EXPECT_EQ(list.ids.front(), "t0");
    EXPECT_EQ(list.ids.back(), "t29");
    const auto pages = stub.requests("/user/list/MyTracks/");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(hraFormField(pages[1].body, "offset"), "25");
    EXPECT_EQ(hraFormField(pages[1].body, "limit"), "5");

    // The reported total cuts the window: 12 favourites of 10000 asked for, in one page.
    stub.route("/user/list/MyTracks/", pagesOf(trackPage, 12));
    // Asking for 10000 sends one request with the page limit. Its reply carries 12 tracks and a
    // total of 12, so no second page is needed and the request count goes from 2 to 3.
    const auto few = favoriteTracks(0, 10000);
    EXPECT_TRUE(few.ok);
    EXPECT_EQ(few.total, 12);
    EXPECT_EQ(few.ids.size(), 12u);
    EXPECT_EQ(stub.requests("/user/list/MyTracks/").size(), 3u);

    EXPECT_EQ(favoriteTracks(0, 0).ids.size(), 0u);
    EXPECT_EQ(stub.requests("/user/list/MyTracks/").size(), 3u);
}

TEST_F(HraClientTest, APageListEndsOrFailsAsItsPagesSay)
{
    signInSubscribed();
    // No data found, in any case, is an empty list.
    stub.answer("/user/list/MyTracks/", 200, R"({"response_status":"KO","error_code":"No Data found"})");
    auto list = favoriteTracks(0, 50);
    EXPECT_TRUE(list.ok);
    EXPECT_EQ(list.total, 0);
    EXPECT_TRUE(log->contains("HRA getTracksFavorites error: NO DATA FOUND"));

    // A failing third page drops the fifty tracks read before it.
    std::atomic<int> served{0};
    stub.route("/user/list/MyTracks/", [&](const LoopbackRequest& request) {
        // The route is called for each page, so the count tells the third page, offset 50, from
        // the two good ones before it. It is atomic because the stub raises it while serving, away
        // from the test's own thread.
        if (++served == 3) return LoopbackReply::make(200, "<html>oops</html>");
        return pagesOf(trackPage, 100)(request);
    });
    list = favoriteTracks(0, 100);
    EXPECT_FALSE(list.ok);
    EXPECT_EQ(list.total, 0);
    EXPECT_TRUE(list.ids.empty());
    EXPECT_TRUE(log->contains("HRA getTracksFavorites error no json"));

    // An element without "playlistAdd" is left out; the others stay.
    stub.answer("/user/list/MyTracks/", 200,
                R"({"response_status":"OKAY","data":{"totalCount":3,"results":[{"playlistAdd":"a","title":"A"},{"title":"B"},{"playlistAdd":"c","title":"C"}]}})");
    // Here results lies directly under data, without the second data object that trackPage writes,
    // and the list is read all the same. OKAY is accepted for lists.
    list = favoriteTracks(0, 3);
    EXPECT_TRUE(list.ok);
    EXPECT_EQ(list.ids, (std::vector<std::string>{"a", "c"}));

    // No integer total: a failure with the reply's message.
    stub.answer("/user/list/MyTracks/", 200, R"({"response_status":"OK","message":"m","data":{"totalCount":"3"}})");
    EXPECT_FALSE(favoriteTracks(0, 3).ok);
    EXPECT_TRUE(log->contains("HRA getTracksFavorites error: m"));

    // A stalled reply ends with the transfer's failure, once.
    stub.route("/user/list/MyTracks/", [](const LoopbackRequest&) {
        auto reply = LoopbackReply::make(200, trackPage(0, 3, 3));
        // The stall begins inside the reply, so no complete body arrives. A second answer would
        // not pass unnoticed in favoriteTracks, since setting its promise twice throws.
        reply.stallAfter = 10;
        return reply;
    });
    EXPECT_FALSE(favoriteTracks(0, 3).ok);
}

TEST_F(HraClientTest, PurchasedAlbumsAreReadWithoutAnEnvelope)
{
    ASSERT_TRUE(signIn(hraLoginReply("42", "S")).ok);
    // The reply has no response_status and is accepted without one. The id 1 is a number and comes
    // out as text, like the 2_3 beside it.
    stub.answer("/user/list/MyPurchases/", 200,
                R"({"totalCount":2,"results":[{"id":1,"title":"One"},{"id":"2_3","title":"Two"}]})");
    auto promise = std::make_shared<std::promise<std::vector<std::string>>>();
    auto future = promise->get_future();
    client->getPurchasedAlbums(0, 10, [promise](bool ok, std::int64_t total, std::vector<Data::Album> albums,
                                                std::int64_t tracks) {
        std::vector<std::string> ids{std::to_string(ok) + "/" + std::to_string(total) + "/" + std::to_string(tracks)};
        for (const auto& a : albums) ids.push_back(a.parentDeviceOrStreamingId);
        promise->set_value(ids);
    });
    EXPECT_EQ(hraAwait(future), (std::vector<std::string>{"1/2/0", "1", "2_3"}));
}

TEST_F(HraClientTest, AThrowingCallbackIsCalledOnce)
{
    signInSubscribed();
    stub.answer("/vault/track/", 200,
                R"({"response_status":"OK","data":{"results":{"tracks":{"playlistAdd":"9","title":"T"}}}})");
    std::atomic<int> calls{0};
    auto first = std::make_shared<std::promise<bool>>();
    auto called = first->get_future();
    client->getTrack("9", [&, first](bool ok, const Data::Track*, std::int32_t) {
        // The promise is set on the first call alone. A second call would otherwise throw from
        // set_value and be hard to tell from the fault thrown on purpose; this way it just raises
        // calls.
        if (++calls == 1) first->set_value(ok);
        throw std::runtime_error("caller fault");
    });
    EXPECT_TRUE(hraAwait(called));
    // The completion queue goes on; a later reply is handled once the first has ended.
    EXPECT_TRUE(fetchTrack("9").first);
    // The fetchTrack above was answered after the first reply had been dealt with, so a repeated
    // call would have been counted by now.
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(HraClientTest, AReplyForAReleasedClientCallsNobody)
{
    signInSubscribed();
    HraGate gate;
    stub.route("/vault/track/", [&](const LoopbackRequest&) {
        gate.pass();
        return LoopbackReply::make(200, R"({"response_status":"KO"})");
    });
    std::atomic<int> calls{0};
    // Keeps the HTTP client alive past client.reset(), so the reply still arrives and the probe
    // below can use the same queue.
    auto http = client->httpClientSnapshot();
    client->getTrack("9", [&](bool, const Data::Track*, std::int32_t) { ++calls; });
    gate.awaitWaiting(1);
    client.reset();
    gate.open();
    // A second request on the same HTTP client completes after the first on its queue.
    stub.answer("/probe", 200, "{}");
    auto [completion, future] = collectOutcome();
    // The probe is a marker. Once its completion has run, the held reply has been through the
    // queue too, and a count of 0 means that it was dropped and not just late.
    http->get(stub.apiBase() + "/probe", std::move(completion));
    waitFor(future);
    EXPECT_EQ(calls.load(), 0);
}

// Adds a real index to the fixture, so the tests can compare three views of the favourites: the
// client's id sets, its lists and the index rows.
class HraFavoritesTest : public HraClientTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so that the client is in place when the index is attached to
        // it. The test keeps its own reference in order to search the index directly.
        HraClientTest::SetUp();
        index = std::make_shared<Data::FavoritesIndex>();
        client->favoritesIndex = index;
    }
    int indexedTracks(const std::string& word)
    {
        // The return value is the number of matches, and the rows themselves are not looked at.
        // The limit of 100 is above the largest list used here, which has 60 entries.
        std::vector<Data::SearchResultItem> found;
        return index->searchTracks(word, Service::HRA, 0, 100, found);
    }
    int indexedAlbums(const std::string& word)
    {
        std::vector<Data::SearchResultItem> found;
        return index->searchAlbums(word, Service::HRA, 0, 100, found);
    }
    bool refresh()
    {
        // Despite the name of the call, it reads the favourite albums and the favourite tracks,
        // and the result covers both.
        return result([&](HraClient::ResultCallback done) { client->refreshFavoriteAlbumsIndex(std::move(done)); });
    }
    std::shared_ptr<Data::FavoritesIndex> index;
};

TEST_F(HraFavoritesTest, TwoRefreshesLeaveOneRowPerFavourite)
{
    signInSubscribed();
    stub.route("/user/list/MyAlbum/", pagesOf(albumPage, 3));
    stub.route("/user/list/MyTracks/", pagesOf(trackPage, 4));
    EXPECT_TRUE(refresh());
    // The second refresh meets an index that already holds these rows, so it has to replace them.
    // If it added them, the counts would be 6 and 8.
    EXPECT_TRUE(refresh());
    EXPECT_EQ(indexedAlbums("Record"), 3);
    EXPECT_EQ(indexedTracks("Song"), 4);
    std::lock_guard lock(client->favoritesMutex);
    EXPECT_EQ(client->favoriteAlbumIds, (std::set<std::string>{"a0", "a1", "a2"}));
    EXPECT_EQ(client->favoriteTracks.size(), 4u);
}

TEST_F(HraFavoritesTest, ARefreshThatFailsReportsFalseAndKeepsWhatWasKnown)
{
    signInSubscribed();
    stub.route("/user/list/MyAlbum/", pagesOf(albumPage, 2));
    stub.route("/user/list/MyTracks/", pagesOf(trackPage, 2));
    ASSERT_TRUE(refresh());
    stub.answer("/user/list/MyTracks/", 500, "<html>down</html>");
    EXPECT_FALSE(refresh());
    EXPECT_EQ(indexedTracks("Song"), 2);
    // The library refresh passes the flag on.
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    // The first callback receives the result of the favourites. The second belongs to the
    // playlists and is ignored; it captures nothing, so it may run after the test is over.
    client->refreshUserLibrary([promise](bool ok) { promise->set_value(ok); }, [](bool) {});
    EXPECT_FALSE(hraAwait(future));
}

TEST_F(HraFavoritesTest, AnEditConfirmedDuringARefreshSurvivesIt)
{
    signInSubscribed();
    stub.route("/user/list/MyAlbum/", pagesOf(albumPage, 3));
    HraGate gate;
    // The gate holds the track page, which is asked for after the albums. That keeps the refresh
    // open between its two lists, with a1 already read into the album list.
    stub.route("/user/list/MyTracks/", [&](const LoopbackRequest& request) {
        gate.pass();
        return pagesOf(trackPage, 2)(request);
    });
    stub.answer("/user/list/MyAlbum/delete/", 200, R"({"response_status":"OK"})");
    auto refreshed = std::make_shared<std::promise<bool>>();
    auto refreshDone = refreshed->get_future();
    client->refreshFavoriteAlbumsIndex([refreshed](bool ok) { refreshed->set_value(ok); });
    gate.awaitWaiting(1);
    // The album list is read; the service now confirms a removal before the tracks arrive.
    EXPECT_TRUE(result([&](HraClient::ResultCallback done) { client->removeFavoriteAlbum("a1", std::move(done)); }));
    gate.open();
    EXPECT_TRUE(hraAwait(refreshDone));
    // The refresh read three albums including a1. If it stored that list as read, the removed
    // album would come back, so the removal must be applied to the result too.
    EXPECT_EQ(indexedAlbums("Record"), 2);
    std::lock_guard lock(client->favoritesMutex);
    EXPECT_EQ(client->favoriteAlbumIds, (std::set<std::string>{"a0", "a2"}));
    EXPECT_EQ(client->favoriteAlbums.size(), 2u);
}

TEST_F(HraFavoritesTest, EditsKeepTheSetsListsAndIndexInStep)
{
    signInSubscribed();
    stub.answer("/user/list/MyTracks/add/", 200, R"({"response_status":"OK"})");
    // The confirmation of an add holds no track data, so the client fetches the record by its id.
    // The title and album checked below come from this reply.
    stub.answer("/vault/track/", 200,
                R"({"response_status":"OK","data":{"results":{"tracks":{"playlistAdd":"7","title":"Seven Song","album_title":"Seven","album_id":"s7"}}}})");
    EXPECT_TRUE(result([&](auto done) { client->addFavoriteTrack("7", std::move(done)); }));
    EXPECT_TRUE(result([&](auto done) { client->addFavoriteTrack("7", std::move(done)); }));
    EXPECT_EQ(indexedTracks("Seven"), 1);
    {
        // The lock ends with this block. The edits that follow change the same lists while the
        // test waits for their answer, so holding it that long could block them for good.
        std::lock_guard lock(client->favoritesMutex);
        ASSERT_EQ(client->favoriteTracks.size(), 1u);
        EXPECT_TRUE(client->favoriteTracks[0].favoritedDate.has_value());
        ASSERT_TRUE(client->favoriteTracks[0].albumCache.has_value());
        EXPECT_EQ(client->favoriteTracks[0].albumCache->parentDeviceOrStreamingId, "s7");
    }
    // "OKAY" is not an edit's "OK".
    stub.answer("/user/list/MyTracks/delete/", 200, R"({"response_status":"OKAY"})");
    // This removal wants the exact word OK, while the lists accept a status that begins with it.
    // The refused try leaves the service's list as it was, and the next one is confirmed.
    EXPECT_FALSE(result([&](auto done) { client->removeFavoriteTrack("7", std::move(done)); }));
    EXPECT_TRUE(log->contains("HRA deleteFavoriteTrack error"));
    stub.answer("/user/list/MyTracks/delete/", 200, R"({"response_status":"OK"})");
    EXPECT_TRUE(result([&](auto done) { client->removeFavoriteTrack("7", std::move(done)); }));
    EXPECT_EQ(indexedTracks("Seven"), 0);
    std::lock_guard lock(client->favoritesMutex);
    EXPECT_TRUE(client->favoriteTrackIds.empty());
    EXPECT_TRUE(client->favoriteTracks.empty());
}

TEST_F(HraFavoritesTest, SignOutLeavesNothingOfTheAccountForTheNextOne)
{
    signInSubscribed();
    stub.route("/user/list/MyAlbum/", pagesOf(albumPage, 2));
    stub.route("/user/list/MyTracks/", pagesOf(trackPage, 2));
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(signOut(false));
    // The index outlives the session and is shared with the test, so sign-out has to take its rows
    // out as well as clear the client's own sets and lists.
    EXPECT_EQ(indexedAlbums("Record"), 0);
    EXPECT_EQ(indexedTracks("Song"), 0);
    std::lock_guard lock(client->favoritesMutex);
    EXPECT_TRUE(client->favoriteAlbumIds.empty());
    EXPECT_TRUE(client->favoriteTrackIds.empty());
    EXPECT_TRUE(client->favoriteAlbums.empty());
}

TEST_F(HraClientTest, BrowseAndSidebarFollowTheSubscription)
{
    ASSERT_TRUE(signIn(hraLoginReply("42", "S")).ok);
    std::vector<Streaming::BrowseCategory> categories;
    client->getBrowseCategories([&](bool ok, std::vector<Streaming::BrowseCategory> list) {
        EXPECT_TRUE(ok);
        categories = std::move(list);
    });
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].kind, Streaming::BrowseCategoryKind::Purchases);
    EXPECT_EQ(categories[0].contentKinds, 2u);
    auto sources = client->homeSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].navItem.viewType, Data::NavViewType::streamingPurchased);
    EXPECT_EQ(sources[0].navItem.integerId, -1);

    ASSERT_TRUE(signIn(hraLoginReply("42", "S", R"(,"has_subscription":true)")).ok);
    client->getBrowseCategories([&](bool, std::vector<Streaming::BrowseCategory> list) { categories = std::move(list); });
    ASSERT_EQ(categories.size(), 6u);
    std::vector<std::uint32_t> kinds;
    for (int i = 0; i < 4; ++i) {
        auto* query = dynamic_cast<Streaming::HraBrowseRequest*>(categories[i].request.get());
        ASSERT_NE(query, nullptr);
        kinds.push_back(query->kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{4, 3, 1, 0}));
    // Each category needs its own request object; if two shared one, both would open with the same
    // kind.
    EXPECT_NE(categories[0].request, categories[1].request);
    EXPECT_EQ(categories[4].kind, Streaming::BrowseCategoryKind::Favorites);
    sources = client->homeSources();
    ASSERT_EQ(sources.size(), 7u);
    std::vector<std::int64_t> ids;
    for (const auto& s : sources) ids.push_back(s.navItem.integerId);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 3, 0, 2, 1, 1, 1}));
    EXPECT_EQ(sources[5].navItem.viewType, Data::NavViewType::streamingFavorites);
}

// Sessions begin and end while other threads build requests and keep-alives run: every call
// is answered once and every body carries a whole user data or none (run under TSan too).
TEST_F(HraClientTest, SessionsChangeWhileRequestsAreBuilt)
{
    stub.answer("/vault/track/", 200, R"({"response_status":"KO"})");
    stub.answer("/user/keepAlive", 200, R"({"session_id":"K","user_id":42})");
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> builders;
    for (int t = 0; t < 3; ++t)
        builders.emplace_back([&] {
            while (!stop) {
                ++asked;
                auto done = std::make_shared<std::promise<void>>();
                auto future = done->get_future();
                client->getTrack("1", [&, done](bool, const Data::Track*, std::int32_t) {
                    ++answered;
                    done->set_value();
                });
                // Each thread waits for its answer before it asks again, so it has at most one
                // request open, and at the join none is left that could touch the counters.
                hraAwait(future);
            }
        });
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(signIn(hraLoginReply("42", "S" + std::to_string(round))).ok);
        // Sign-out follows at once, so the keep-alive reply may arrive before or after the
        // session's end, or in the next round; the test has to hold in each case.
        timer->fire();
        EXPECT_TRUE(signOut(false));
    }
    stop = true;
    for (auto& builder : builders) builder.join();
    EXPECT_EQ(answered.load(), asked.load());
    for (const auto& request : stub.requests("/vault/track/"))
        EXPECT_EQ(request.body.rfind(R"(userData={"user_id":"42","session_id":")", 0), 0u) << request.body;
}

TEST_F(HraFavoritesTest, EditsRunAgainstARefresh)
{
    signInSubscribed();
    // 60 entries take three pages of 25, 25 and 10, which keeps the refresh busy while the edits
    // run.
    stub.route("/user/list/MyAlbum/", pagesOf(albumPage, 60));
    stub.route("/user/list/MyTracks/", pagesOf(trackPage, 60));
    stub.answer("/user/list/MyTracks/delete/", 200, R"({"response_status":"OK"})");
    auto refreshed = std::make_shared<std::promise<bool>>();
    auto refreshDone = refreshed->get_future();
    client->refreshFavoriteAlbumsIndex([refreshed](bool ok) { refreshed->set_value(ok); });
    std::thread editor([&] {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(result([&](auto done) { client->removeFavoriteTrack("t" + std::to_string(i), std::move(done)); }));
    });
    editor.join();
    EXPECT_TRUE(hraAwait(refreshDone));
    // Whichever came first, the removed tracks are gone from the lists and the index.
    std::lock_guard lock(client->favoritesMutex);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(client->favoriteTrackIds.count("t" + std::to_string(i))) << i;
    // 60 tracks less t0 to t4 leaves 55, in the list and in the index alike.
    EXPECT_EQ(client->favoriteTracks.size(), 55u);
    EXPECT_EQ(indexedTracks("Song"), 55);
}

TEST_F(HraClientTest, TheRegistryMakesTheHraClientOnTheAccountServiceHost)
{
    // The host is a setting outside the registry and has to be in place before create, since the
    // client's base is checked right after. It is cleared below so that other tests in the process
    // do not see it.
    Net::setOnlineServiceHost("accounts.example.org");
    {
        const auto registry = Streaming::StreamingServiceRegistry::create({});
        const auto hra = std::dynamic_pointer_cast<HraClient>(registry->hraClient());
        ASSERT_NE(hra, nullptr);
        EXPECT_EQ(hra->apiBase(), "https://accounts.example.org/api/hra");
        // A constructor cannot set weakSelf, because no shared_ptr to the object exists yet, so
        // whoever makes the client has to; here that is the registry.
        EXPECT_EQ(hra->weakSelf.lock(), hra);
    }
    Net::setOnlineServiceHost(std::string());
    EXPECT_EQ(HraClient::apiBaseFromSettings(), "");
}

TEST_F(HraClientTest, TheConstantSlotsAnswerAtOnce)
{
    EXPECT_FALSE(client->usesOAuthLogin());
    EXPECT_EQ(client->serviceId(), Service::HRA);
    EXPECT_EQ(client->maxItemCount(), 9999);
    EXPECT_EQ(client->pageSize(), 50);
    EXPECT_EQ(client->defaultPageSize(false), 25);
    EXPECT_EQ(client->playlistImageAspectRatio(), 2.0);
    EXPECT_EQ(client->purchaseKinds(), 2u);
    EXPECT_EQ(client->capabilityBits(), 11);
    EXPECT_TRUE(client->qualityNames().empty());
    EXPECT_FALSE(client->hasSession());
    std::vector<std::string> answers;
    client->requestOAuthLoginUrl([&](bool ok, const std::string& url, const std::string& redirect) {
        // Each answer is flattened to text, the verdict first, so 0 with nothing behind it means
        // refused with no URL, and 0N/A means refused with that text. The order in the vector also
        // shows that the callbacks ran in the order of the calls.
        answers.push_back(std::to_string(ok) + url + redirect);
    });
    client->completeOAuthLogin("q", [&](bool ok, const std::string& text) { answers.push_back(std::to_string(ok) + text); });
    client->getArtist(1, [&](bool ok, auto) { answers.push_back(std::to_string(ok)); });
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "0N/A", "0"}));
    EXPECT_TRUE(stub.requests().empty());
}

}  // namespace TestFile_streaming_hra_HraClientTest
