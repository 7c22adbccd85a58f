// SPDX-License-Identifier: GPL-3.0-or-later
// The TIDAL playlist slots against the loopback peers: one playlist with its tracks and its
// version tag, the listener's playlists and their cache, and the edits' requests and replies.

#include "tests/streaming/tidal/TidalStub.h"

#include "streaming/client/ReplyJson.h"
#include "streaming/tidal/TidalRecords.h"
#include "streaming/utilities/StreamingUtilities.h"

namespace TestFile_streaming_tidal_TidalPlaylistsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using namespace Corvelane::Testing::Tidal;

namespace {

// Holds what a playlist callback delivered, copied out while the callback runs, so that a test
// need not rely on the record's pointer afterwards. The -1 defaults tell a value that was never
// filled in from a real 0, which is itself a meaningful tag in these tests.
struct PlaylistRead {
    bool ok = false;
    // True when the callback was handed a record at all, kept apart from the success flag.
    bool record = false;
    std::int64_t tag = -1;
    int trackCount = -1;
    std::vector<std::string> positions;  // "<playlistTrackId>:<title>"
};

// The tag is optional because some edits report none, and that must stay distinct from a tag of 0.
struct EditResult {
    bool ok = false;
    std::optional<std::int64_t> tag;
};

// Plays the service's paging: it cuts the requested window out of a list of `total` elements.
// Titles and ids are derived from the absolute position, for example t57 and 1057 at place 57, so
// a misplaced track is visible in the result.
std::string itemRoute(const LoopbackRequest& request, std::int64_t total)
{
    // Skips the ampersand, the key and the equals sign, hence the + 2, and stoll then stops at the
    // next character that is no digit. The parameter must be present and must not be the first in
    // the query, since the ampersand is part of the search.
    const auto value = [&](const std::string& key) {
        const auto at = request.target.find("&" + key + "=");
        return std::stoll(request.target.substr(at + key.size() + 2));
    };
    const std::int64_t offset = value("offset");
    // With a total of 120, offset 100 and limit 50 this gives 20. An offset past the end gives 0
    // instead of a negative size, and so an empty page.
    const std::int64_t size = std::max<std::int64_t>(0, std::min<std::int64_t>(value("limit"), total - offset));
    std::string items;
    for (std::int64_t i = offset; i < offset + size; ++i) {
        if (!items.empty()) items += ",";
        // Position 3 holds a video the reader does not take.
        items += i == 3 ? R"({"type":"video","item":{"id":"v","title":"clip"}})"
                        : R"({"item":{"id":)" + std::to_string(1000 + i) + R"(,"title":"t)" + std::to_string(i) + R"("}})";
    }
    return R"({"totalNumberOfItems":)" + std::to_string(total) + R"(,"items":[)" + items + "]}";
}

class TidalPlaylistsTest : public TidalFixture {
protected:
    // Reads from offset 0 and waits for the reply. The callback may bring a null record, in which
    // case the fields keep their -1 defaults and only the two flags tell what happened.
    PlaylistRead playlist(const std::string& id, std::int64_t limit)
    {
        auto promise = std::make_shared<std::promise<PlaylistRead>>();
        auto future = promise->get_future();
        client->getPlaylist(id, 0, limit, [promise](bool ok, const Data::Playlist* p) {
            PlaylistRead r{ok, p != nullptr, -1, -1, {}};
            if (p) {
                r.tag = p->changeToken;
                r.trackCount = p->trackCount;
                // The track list is a pointer of its own and is tested separately, since a record
                // may come without tracks.
                if (p->streamingTracks)
                    for (const auto& t : *p->streamingTracks) r.positions.push_back(t.playlistTrackId + ":" + t.title);
            }
            promise->set_value(r);
        });
        return awaitValue(future);
    }
    // Takes a function that starts an edit, rather than the edit's arguments, so that calls with
    // different signatures can share one way of waiting. The function must pass the given callback
    // on to the client.
    template <typename Start>
    EditResult edit(Start start)
    {
        auto promise = std::make_shared<std::promise<EditResult>>();
        auto future = promise->get_future();
        start([promise](bool ok, std::optional<std::int64_t> tag) { promise->set_value({ok, tag}); });
        return awaitValue(future);
    }
    // Reports only whether the refresh worked; the cached list itself is read separately through
    // cachedUserPlaylistsCopy.
    bool refreshCache()
    {
        auto promise = std::make_shared<std::promise<bool>>();
        auto future = promise->get_future();
        client->getUserPlaylistsCached([promise](bool ok) { promise->set_value(ok); });
        return awaitValue(future);
    }
};

// The address of the playlist itself ends in a slash, while that of its items does not.
const std::string kPlaylist = "/v1/playlists/pl-1/";
const std::string kItems = "/v1/playlists/pl-1/items";

}  // namespace

TEST_F(TidalPlaylistsTest, APlaylistsTracksKeepTheirPlacesAndItsVersionTagComesAlong)
{
    webSignIn();
    // The tag travels in a header and the tracks come from a second address, so one read needs
    // both routes.
    api.route(kPlaylist, [](const LoopbackRequest&) {
        return LoopbackReply::make(200, R"({"uuid":"pl-1","title":"Mine","type":"USER"})", "application/json",
                                   "ETag: \"815\"\r\n");
    });
    api.route(kItems, [](const LoopbackRequest& request) { return LoopbackReply::make(200, itemRoute(request, 120)); });
    const auto read = playlist("pl-1", 9999);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.tag, 815);
    // The playlist object above carries no track count, so 120 is the total of the items reply. It
    // includes the video.
    EXPECT_EQ(read.trackCount, 120);
    // 120 elements less the one video.
    ASSERT_EQ(read.positions.size(), 119u);
    EXPECT_EQ(read.positions[2], "2:t2");
    // The unreadable element at place 3 uses up its place: the track after it is still 4.
    EXPECT_EQ(read.positions[3], "4:t4");
    EXPECT_EQ(read.positions.back(), "119:t119");
    std::vector<std::string> pages;
    for (const auto& request : api.requests(kItems)) pages.push_back(request.target.substr(request.target.find("&offset")));
    // The 9999 asked for is served in pages of 50, and the last one asks only for the 120 - 100 =
    // 20 that are left.
    EXPECT_EQ(pages, (std::vector<std::string>{"&offset=0&limit=50", "&offset=50&limit=50", "&offset=100&limit=20"}));

    struct Tag {
        const char* header;
        bool ok;
        std::int64_t tag;
    };
    // A bare number is read like a quoted one. A missing or weak tag gives 0, and the read still
    // succeeds.
    for (const Tag& t : {Tag{"ETag: 123\r\n", true, 123}, Tag{"", true, 0}, Tag{"ETag: W/\"9\"\r\n", true, 0}}) {
        SCOPED_TRACE(t.header);
        // The case is captured by value because the stub keeps the handler beyond this loop step.
        api.route(kPlaylist, [t](const LoopbackRequest&) {
            return LoopbackReply::make(200, R"({"uuid":"pl-1","title":"Mine"})", "application/json", t.header);
        });
        // With a limit of 0 only the playlist's own data matters here, not its tracks.
        const auto info = playlist("pl-1", 0);
        EXPECT_EQ(info.ok, t.ok);
        EXPECT_EQ(info.tag, t.tag);
    }
    api.answer(kPlaylist, 404, R"({"status":404,"userMessage":"gone"})");
    EXPECT_FALSE(playlist("pl-1", 0).ok);
    // The line carries both the status and the reader's own error text.
    EXPECT_EQ(logLines().back(), "Tidal getPlaylist error: 404 exception: json error");
}

// Runs one removal against several replies, passing tag 7 each time. Success hands back the tag
// from the reply, while a failure hands back the 7, so the caller keeps the tag it had.
TEST_F(TidalPlaylistsTest, EditRepliesAreJudgedByStatusBodyAndTag)
{
    webSignIn();
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string headers;
        bool ok;
        std::optional<std::int64_t> tag;
        std::string logLine;
    };
    // The tag 9 in the two refused replies must not come through, even though one of them has
    // status 200. A missing tag counts as failure, whereas a weak one counts as success with 0.
    const std::vector<Case> cases = {
        {"204 with a quoted tag", 204, "", "ETag: \"815\"\r\n", true, 815, ""},
        {"200 with a bare tag", 200, "{}", "ETag: 42\r\n", true, 42, ""},
        {"no tag", 200, "", "", false, 7, ""},
        {"a refusal", 412, R"({"userMessage":"stale"})", "ETag: 9\r\n", false, 7,
         "Tidal deleteTracksFromPlaylist error: 412"},
        {"a message", 200, R"({"userMessage":"no"})", "ETag: 9\r\n", false, 7, "Tidal deleteTracksFromPlaylist error: no"},
        {"a weak tag of a made change", 200, "", "ETag: W/\"x\"\r\n", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The positions are joined by a comma within the path.
        api.route("/v1/playlists/pl-1/items/3,5", [c](const LoopbackRequest&) {
            return LoopbackReply::make(c.status, c.body, "application/json", c.headers);
        });
        const auto result = edit([this](auto done) { client->removeTracksFromPlaylist("pl-1", {"3", "5"}, 7, done); });
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.tag, c.tag);
        // An empty logLine means that the log is not checked, not that it must be empty.
        if (!c.logLine.empty()) {
            EXPECT_EQ(logLines().back(), c.logLine);
        }
    }
    const auto removal = api.requests("/v1/playlists/pl-1/items/3,5").back();
    EXPECT_EQ(removal.method, "DELETE");
    // The tag passed to the call goes out in this header. Header names are looked up in lower
    // case.
    EXPECT_EQ(removal.headers.at("if-none-match"), "7");
    EXPECT_EQ(removal.headers.at("authorization"), "Bearer " + kSecretToken);
}

// Checks each edit's method, address, body and headers on whichever peer it should reach. Edits of
// the tracks go to the API with the token and the version tag; edits of the playlist itself go to
// the account host with neither.
TEST_F(TidalPlaylistsTest, EachEditAsksItsAddress)
{
    webSignIn();
    struct Case {
        const char* what;
        // Starts the edit with the callback it is given, which lets the table hold calls of
        // different shapes.
        std::function<void(std::function<void(bool, std::optional<std::int64_t>)>)> start;
        bool onApi;
        std::string request;
        std::string body;
        // Empty stands for a header that is not sent.
        std::string ifNoneMatch;
    };
    // Adapts calls that report only success to the two-value callback, with no tag.
    auto plain = [](auto done) { return [done](bool ok) { done(ok, std::nullopt); }; };
    // Values are escaped in the body: A&B becomes A%26B, as a bare ampersand would start another
    // field. An empty description is sent as "description=" when it is being set, but left out on
    // creation. Adding at the end is expressed as toIndex=10000.
    const std::vector<Case> cases = {
        {"add", [&](auto d) { client->addTracksToPlaylist("pl 1", {"11", "12"}, 5, true, d); }, true,
         "POST /v1/playlists/pl%201/items", "itemIds=11,12&toIndex=10000", "5"},
        {"move", [&](auto d) { client->moveTracksInPlaylist("pl-1", {"3"}, 8, 0, 5, d); }, true,
         "POST /v1/playlists/pl-1/items/3", "toIndex=8", "5"},
        {"rename", [&](auto d) { client->renamePlaylist("pl-1", "A&B", d); }, false, "POST /api/tidalhires/playlists/pl-1",
         "title=A%26B", ""},
        {"update", [&](auto d) { client->updatePlaylist("pl-1", "T", "d e", false, false, d); }, false,
         "POST /api/tidalhires/playlists/pl-1", "title=T&description=d%20e", ""},
        {"describe", [&](auto d) { client->setPlaylistDescription("pl-1", "", d); }, false,
         "POST /api/tidalhires/playlists/pl-1", "description=", ""},
        {"delete", [&](auto d) { client->deletePlaylist("pl-1", plain(d)); }, false,
         "DELETE /api/tidalhires/playlists/pl-1", "", ""},
        {"follow", [&](auto d) { client->subscribePlaylist("pl-1", plain(d)); }, false,
         "POST /api/tidalhires/users/123/favorites/playlists?countryCode=DE", "uuid=pl-1", ""},
        {"unfollow", [&](auto d) { client->unsubscribePlaylist("pl-1", plain(d)); }, false,
         "DELETE /api/tidalhires/users/123/favorites/playlists/pl-1", "", ""},
        {"create",
         [&](auto d) { client->createPlaylist("New", "", false, false, [d](bool ok, const std::string&) { d(ok, 0); }); },
         false, "POST /api/tidalhires/users/123/playlists", "title=New", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stub& stub = c.onApi ? api : account;
        // The count taken before the edit is the index of the first request it sends, so later
        // requests of the same edit do not disturb the comparison.
        const std::size_t before = stub.requests().size();
        // The outcome is ignored, since only the request is of interest here.
        edit(c.start);
        // Held in a local variable so that the reference taken from it below stays valid.
        const auto requests = stub.requests();
        // Must stop the test, because the next line would otherwise index past the end.
        ASSERT_GT(requests.size(), before);
        const auto& sent = requests[before];
        EXPECT_EQ(sent.method + " " + sent.target, c.request);
        EXPECT_EQ(sent.body, c.body);
        // The count comes first because at() throws for a header that is absent.
        EXPECT_EQ(sent.headers.count("if-none-match") ? sent.headers.at("if-none-match") : "", c.ifNoneMatch);
        EXPECT_EQ(sent.headers.count("authorization") != 0, c.onApi);
    }
    // Positions and track ids are digits; anything else is refused before it is sent.
    const std::size_t sent = api.requests().size();
    // Placed in the path, this position would change the address itself.
    EXPECT_FALSE(edit([&](auto d) { client->removeTracksFromPlaylist("pl-1", {"3/../../x"}, 5, d); }).ok);
    // Placed in the body, this id would add a second itemIds field.
    EXPECT_FALSE(edit([&](auto d) { client->addTracksToPlaylist("pl-1", {"1&itemIds=2"}, 5, true, d); }).ok);
    EXPECT_EQ(api.requests().size(), sent);
}

TEST_F(TidalPlaylistsTest, TheCacheOfTheListenersPlaylistsSurvivesAFailedRefresh)
{
    webSignIn();
    const std::string path = "/v1/users/123/playlistsAndFavoritePlaylists";
    // Each playlist sits one level down, under "playlist". The titles arrive as b, B, a.
    api.answer(path, 200, R"({"totalNumberOfItems":3,"items":[
        {"playlist":{"uuid":"1","title":"b"}},{"playlist":{"uuid":"2","title":"B"}},{"playlist":{"uuid":"3","title":"a"}}]})");
    ASSERT_TRUE(refreshCache());
    // Takes a fresh copy on every call, so the same lambda shows the cache before and after the
    // failed refresh.
    auto titles = [this] {
        std::vector<std::string> found;
        for (const auto& p : client->cachedUserPlaylistsCopy()) found.push_back(p.title);
        return found;
    };
    // The cache is sorted, with the capital B ahead of both small letters, so case is not ignored.
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "a", "b"}));
    // Neither the status nor the body is usable, and the earlier list must remain in place.
    api.answer(path, 503, "<html>busy</html>");
    EXPECT_FALSE(refreshCache());
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "a", "b"}));
}

// Tests the reader directly, without client or stubs. A playlist counts as the listener's own when
// its creator's id equals the user id, and as shared otherwise.
TEST(TidalPlaylistRecordTest, OwnPlaylistsAndPictures)
{
    // The image host is global state that picture addresses are built from, so it is set before
    // the first read and cleared at the end.
    Streaming::setTidalImageHost("https://images.example.org");
    struct Case {
        const char* what;
        std::string json;
        std::string userId;
        Data::PlaylistType type;
        std::string small;
        std::string ownerId;
        std::string ownerName;
    };
    // The first id is 2 to the power of 40, which would be cut short in 32 bits. Numeric creator
    // ids are compared with the user id as text. Without a creator id the name is dropped as well.
    // With squareImage null, "image" is used: its dashes become slashes, so a-b turns into a/b,
    // with the rectangular size 160x107.
    const std::vector<Case> cases = {
        {"a creator id past 32 bits", R"({"uuid":"u","title":"t","creator":{"id":1099511627776}})", "1099511627776",
         Data::PlaylistType::streamingNormal, "", "1099511627776", ""},
        {"an integer creator against a text user id", R"({"uuid":"u","title":"t","creator":{"id":123,"name":"Me"}})",
         "123", Data::PlaylistType::streamingNormal, "", "123", "Me"},
        {"someone else's", R"({"uuid":"u","title":"t","type":"EDITORIAL","creator":{"id":"5","name":"Ed"}})", "123",
         Data::PlaylistType::streamingShared, "", "5", "Ed"},
        {"a creator without an id", R"({"uuid":"u","title":"t","creator":{"name":"Nobody"}})", "123",
         Data::PlaylistType::streamingShared, "", "", ""},
        {"a rectangular image", R"({"uuid":"u","title":"t","squareImage":null,"image":"a-b"})", "123",
         Data::PlaylistType::streamingShared, "https://images.example.org/images/a/b/160x107.jpg", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Streaming::ReplyDocument document(reinterpret_cast<const std::uint8_t*>(c.json.data()), c.json.size());
        // Must stop the test, because the object is dereferenced next.
        ASSERT_TRUE(document.object());
        const auto playlist = Streaming::tidalPlaylistFromJson(*document.object(), c.userId);
        EXPECT_EQ(playlist.type, c.type);
        EXPECT_EQ(playlist.smallImageUrls.empty() ? "" : playlist.smallImageUrls[0], c.small);
        EXPECT_EQ(playlist.ownerId, c.ownerId);
        EXPECT_EQ(playlist.ownerName, c.ownerName);
    }
    const std::string described = R"({"uuid":"u","title":"A\r\nB","description":"x<br/>y","numberOfTracks":3.0})";
    const Streaming::ReplyDocument document(reinterpret_cast<const std::uint8_t*>(described.data()), described.size());
    const auto playlist = Streaming::tidalPlaylistFromJson(*document.object(), "");
    EXPECT_EQ(playlist.title, "AB");
    // The line break tag in a description is doubled.
    EXPECT_EQ(playlist.description, "x<br/><br/>y");
    // 3.0 is not taken as an integer, so the count falls back to 0.
    EXPECT_EQ(playlist.trackCount, 0);
    Streaming::setTidalImageHost("");
}

}  // namespace TestFile_streaming_tidal_TidalPlaylistsTest
