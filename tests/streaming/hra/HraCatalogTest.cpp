// SPDX-License-Identifier: GPL-3.0-or-later
// The HRA playlists, playlist edits, catalogue search and category grids against the TLS
// loopback service.

#include "streaming/hra/HraClient.h"

#include "tests/streaming/hra/HraTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <initializer_list>
#include <tuple>

namespace TestFile_streaming_hra_HraCatalogTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::SelectionItem;
using Streaming::HraClient;

// HRA's category tiles as (id, name, content kinds): every one an HRA tile of the one record.
std::vector<SelectionItem> hraTiles(std::initializer_list<std::tuple<std::string, std::string, std::int32_t>> rows)
{
    std::vector<SelectionItem> tiles;
    for (const auto& [id, name, kinds] : rows) {
        SelectionItem tile;
        tile.id = id;
        tile.service = Streaming::Service::HRA;
        tile.name = name;
        tile.contentKinds = kinds;
        tiles.push_back(tile);
    }
    return tiles;
}

// The form field that opens the request bodies once the fixture has signed in as user 42 with
// session S. Its JSON stands in the body as it is, while ids and search text after it are
// percent-encoded. The checks append the rest of the expected body to it.
const std::string kUserData = R"(userData={"user_id":"42","session_id":"S"})";

// Each helper turns one callback call of the client into a blocking call: the callback fills a
// promise and hraAwait waits on its future. The promise sits behind a shared_ptr because
// std::promise cannot be copied, and because the callback then keeps it alive even if the helper
// has already returned.
class HraCatalogTest : public HraFixture {
protected:
    struct Opened {
        bool ok = false;
        std::string id;
        int type = -1;
        std::vector<std::string> tracks;  // "streamingId/playlistTrackId/parentPlaylistId"
    };
    Opened open(const std::string& id)
    {
        auto promise = std::make_shared<std::promise<Opened>>();
        auto future = promise->get_future();
        client->getPlaylist(id, 0, 100, [promise](bool ok, const Data::Playlist* playlist) {
            Opened opened{ok, {}, -1, {}};
            if (playlist) {
                opened.id = playlist->streamingId;
                opened.type = static_cast<int>(playlist->type);
                if (playlist->streamingTracks)
                    for (const auto& t : *playlist->streamingTracks)
                        opened.tracks.push_back(t.locationDevOrStreamingId + "/" + t.playlistTrackId + "/" +
                                                t.parentPlaylistId);
            }
            promise->set_value(opened);
        });
        return hraAwait(future);
    }
    std::pair<bool, std::vector<SelectionItem>> categories(std::uint32_t kind, bool flag)
    {
        auto promise = std::make_shared<std::promise<std::pair<bool, std::vector<SelectionItem>>>>();
        auto future = promise->get_future();
        client->getDashboardCategories(kind, flag, [promise](bool ok, std::vector<SelectionItem> items) {
            promise->set_value({ok, std::move(items)});
        });
        return hraAwait(future);
    }
    std::pair<bool, HraClient::SearchResults> search(const std::string& text, std::int64_t limit)
    {
        auto promise = std::make_shared<std::promise<std::pair<bool, HraClient::SearchResults>>>();
        auto future = promise->get_future();
        client->searchCatalog(text, 0, limit, std::nullopt, false, [promise](bool ok, HraClient::SearchResults r) {
            promise->set_value({ok, std::move(r)});
        });
        return hraAwait(future);
    }
};

TEST_F(HraCatalogTest, UserAndEditorsPlaylistsOpenFromTheirOwnPaths)
{
    signInSubscribed();
    stub.answer("/vault/getSingleEditorPlaylists/", 200,
                R"({"response_status":"OK","data":{"results":[{"id":"77","title":"Picks","tracks":[{"playlistAdd":"t1","title":"One"}]},{"id":"78","title":"Other"}]}})");
    // The Editorial_ prefix selects the editors' path and is cut off before sending, so the body
    // asks for id=77. The opened playlist keeps the full Editorial_77, which its tracks also carry
    // as parent id.
    auto opened = open("Editorial_77");
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.id, "Editorial_77");
    EXPECT_EQ(opened.type, static_cast<int>(Data::PlaylistType::streamingShared));
    EXPECT_EQ(opened.tracks, (std::vector<std::string>{"t1/t1/Editorial_77"}));
    EXPECT_EQ(stub.requests("/vault/getSingleEditorPlaylists/").back().body, kUserData + "&id=77&lang=de");

    // OKAY is accepted here as well as OK. totalCount says 9 but four elements are present, and
    // the one without playlistAdd is skipped; neither makes the call fail.
    stub.answer("/user/ListSingleUserPlaylist", 200,
                R"({"response_status":"OKAY","data":{"playlist_title":"Mine","totalCount":9,"data":[{"playlistAdd":"a","title":"A","album_title":"Rec","albumId":"r1","cover":"c.example/x"},{"playlistAdd":"b","title":"B"},{"title":"bad"},{"playlistAdd":"c","title":"C"}]}})");
    // The id holds an ampersand, which goes out as %26. Sent raw, it would end playlist_id after
    // my and start a new form field named list.
    opened = open("my&list");
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.type, static_cast<int>(Data::PlaylistType::streamingNormal));
    // Newest first in the reply: the list runs the other way round.
    EXPECT_EQ(opened.tracks, (std::vector<std::string>{"c/c/my&list", "b/b/my&list", "a/a/my&list"}));
    EXPECT_EQ(stub.requests("/user/ListSingleUserPlaylist").back().body,
              kUserData + "&playlist_id=my%26list&lang=de");
    // The prefix only counts at the start, and case matters.
    open("xEditorial_1");
    open("editorial_1");
    EXPECT_EQ(stub.requests("/user/ListSingleUserPlaylist").size(), 3u);

    // The reply parses and says OK but has no track list, which is a failure. It is logged with
    // JSON error in capitals, while the unparsable body below is logged with json error, so the
    // two log lines tell the causes apart.
    stub.answer("/user/ListSingleUserPlaylist", 200, R"({"response_status":"OK","data":{"totalCount":1}})");
    EXPECT_FALSE(open("p").ok);
    EXPECT_TRUE(log->contains("HRA getPlaylistWithTracks JSON error"));
    stub.answer("/user/ListSingleUserPlaylist", 200, "not json");
    EXPECT_FALSE(open("p").ok);
    EXPECT_TRUE(log->contains("HRA getPlaylistWithTracks json error"));
}

TEST_F(HraCatalogTest, TheUserPlaylistsFillTheCache)
{
    signInSubscribed();
    // Three entries, each testing one type rule. The text count_track of the first is not
    // converted and leaves trackCount at 0. The second is dropped because its playlist_id is a
    // number. The third has a numeric count and keeps its 4.
    stub.answer("/user/ListAllUserPlaylists", 200,
                R"({"response_status":"OK","data":{"data":[{"playlist_id":"1","playlist_title":"A","duration":12.5,"count_track":"3"},{"playlist_id":2,"playlist_title":"B"},{"playlist_id":"3","playlist_title":"C","count_track":4}]}})");
    EXPECT_TRUE(result([&](auto done) { client->getUserPlaylistsCached(std::move(done)); }));
    auto cached = client->cachedUserPlaylistsCopy();
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0].streamingId, "1");
    EXPECT_EQ(cached[0].totalDuration, 12.5);
    EXPECT_EQ(cached[0].trackCount, 0);
    EXPECT_EQ(cached[1].trackCount, 4);
    EXPECT_EQ(stub.requests("/user/ListAllUserPlaylists").back().body, kUserData + "&lang=de");

    // This error code, matched without regard to case, means that the account has no playlists.
    // The call succeeds and the two playlists cached above are cleared, whereas DENIED below is a
    // real failure.
    stub.answer("/user/ListAllUserPlaylists", 200, R"({"response_status":"KO","error_code":"no DATA found"})");
    EXPECT_TRUE(result([&](auto done) { client->getUserPlaylistsCached(std::move(done)); }));
    EXPECT_TRUE(client->cachedUserPlaylistsCopy().empty());

    stub.answer("/user/ListAllUserPlaylists", 200, R"({"response_status":"KO","error_code":"DENIED"})");
    EXPECT_FALSE(result([&](auto done) { client->getUserPlaylistsCached(std::move(done)); }));
    EXPECT_TRUE(log->contains("HRA retrieveInCacheUserPlaylists error"));

    // The library refresh marks the playlists as cached even when the listing failed.
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    // The first callback takes the favourites' result, which does not matter here; the second
    // takes the playlists' result. The stub still answers DENIED, so the flag is false. The empty
    // lambda captures nothing, so it may run after the test's locals are gone.
    client->refreshUserLibrary([](bool) {}, [promise](bool ok) { promise->set_value(ok); });
    EXPECT_FALSE(hraAwait(future));
    EXPECT_TRUE(client->hasCachedUserPlaylists());
}

TEST_F(HraCatalogTest, FeaturedPlaylistsArriveInPagesWithEditorsIds)
{
    signInSubscribed();
    // Serves a list of 40 playlists, cut by the offset and limit in the body. Offset 0 with limit
    // 25 gives ids 0 to 24, and offset 25 with limit 15 gives 25 to 39. Entries with an even id
    // have an author and odd ones do not. The loop bound stops at 40 however large the limit.
    stub.route("/vault/editorPlaylists/", [](const LoopbackRequest& request) {
        const int offset = std::stoi(hraFormField(request.body, "offset"));
        const int limit = std::stoi(hraFormField(request.body, "limit"));
        std::string results;
        for (int i = offset; i < std::min(offset + limit, 40); ++i)
            results += std::string(results.empty() ? "" : ",") + R"({"id":")" + std::to_string(i) +
                       R"(","title":"P","playlime":1800,"playtime":900,"playlistCover":"img/p.jpg")" +
                       (i % 2 ? "}" : R"(,"author":"The editors"})");
        return LoopbackReply::make(200, R"({"response_status":"OK","data":{"totalCount":40,"results":[)" + results +
                                            "]}}");
    });
    auto query = std::make_shared<Streaming::HraBrowseRequest>();
    query->kind = 1;
    query->value = "calm & slow";
    auto promise = std::make_shared<std::promise<std::vector<Data::Playlist>>>();
    auto future = promise->get_future();
    // 60 playlists are asked for and 40 exist, so the reported total has to end the paging; the
    // callback comes once, with the pages joined.
    client->getFeaturedPlaylists(query, 0, 60, [promise](bool ok, std::int64_t total, std::vector<Data::Playlist> p) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(total, 40);
        promise->set_value(std::move(p));
    });
    const auto playlists = hraAwait(future);
    ASSERT_EQ(playlists.size(), 40u);
    EXPECT_EQ(playlists[3].streamingId, "Editorial_3");
    EXPECT_EQ(playlists[3].type, Data::PlaylistType::streamingShared);
    // The duration is read from playlime, 1800, and not from playtime, 900.
    EXPECT_EQ(playlists[3].totalDuration, 1800.0);
    EXPECT_EQ(playlists[3].largeImageUrls, std::vector<std::string>{"https://img/p.jpg"});
    EXPECT_EQ(playlists[2].ownerName, "The editors");
    EXPECT_EQ(playlists[3].ownerName, "");
    const auto pages = stub.requests("/vault/editorPlaylists/");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].body, kUserData + "&mood=calm%20%26%20slow&lang=de&offset=0&limit=25");
    EXPECT_EQ(hraFormField(pages[1].body, "limit"), "15");

    // Labels have no editors' playlists: answered at once.
    query->kind = 3;
    bool answered = false;
    // The callback runs before the call returns, so a local bool captured by reference is enough
    // and nothing has to be awaited. answered turns true on a refusal and stays false if no answer
    // comes.
    client->getFeaturedPlaylists(query, 0, 10, [&](bool ok, auto, auto) { answered = !ok; });
    EXPECT_TRUE(answered);
}

TEST_F(HraCatalogTest, PlaylistEditsSendTheirFormsAndJudgeTheirReplies)
{
    signInSubscribed();
    // One edit: the path it must post to, the reply the stub gives, the call itself, the body
    // expected after the user data, the verdict, and a piece of text the log must hold. An empty
    // line means that the log is not checked.
    struct Case {
        const char* name;
        std::string path;
        std::string reply;
        std::function<void(HraClient&, std::function<void(bool)>)> call;
        std::string body;
        bool ok;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"create", "/user/CreateUserPlaylist", R"({"response_status":"OK","data":{"playlist_id":55}})",
         [](HraClient& c, auto done) {
             c.createPlaylist("Road & Rail", "for trips", false, false,
                              [done](bool ok, const std::string& id) { done(ok && id == "55"); });
         },
         "&playlist_title=Road%20%26%20Rail&playlist_description=for%20trips", true, ""},
        {"create without an id", "/user/CreateUserPlaylist", R"({"response_status":"OK","data":{}})",
         [](HraClient& c, auto done) {
             // This row expects false. An OK reply without playlist_id must be a failure, and an
             // id handed over beside it would also turn the result true and fail the row.
             c.createPlaylist("x", "", false, false, [done](bool ok, const std::string& id) { done(ok || !id.empty()); });
         },
         "&playlist_title=x&playlist_description=", false, ""},
        {"delete encodes its id", "/user/DeleteUserPlaylist", R"({"response_status":"OK"})",
         [](HraClient& c, auto done) { c.deletePlaylist("7&x=1", done); }, "&playlist_id=7%26x%3D1", true, ""},
        {"delete needs exactly OK", "/user/DeleteUserPlaylist", R"({"response_status":"OKAY"})",
         [](HraClient& c, auto done) { c.deletePlaylist("7", done); }, "&playlist_id=7", false,
         "HRA deletePlaylist error"},
        {"rename", "/user/RenameUserPlaylist", R"({"response_status":"OKAY","data":{}})",
         [](HraClient& c, auto done) { c.renamePlaylist("7", "New name", [done](bool ok, auto) { done(ok); }); },
         "&playlist_id=7&playlist_title=New%20name", true, ""},
        {"rename without data", "/user/RenameUserPlaylist", R"({"response_status":"OK","data":null,"message":"m"})",
         [](HraClient& c, auto done) { c.renamePlaylist("7", "n", [done](bool ok, auto) { done(ok); }); },
         "&playlist_id=7&playlist_title=n", false, "HRA renamePlaylist error: m"},
        {"describe", "/user/RenameUserPlaylist", R"({"response_status":"OK","data":{}})",
         [](HraClient& c, auto done) { c.setPlaylistDescription("7", "d", [done](bool ok, auto) { done(ok); }); },
         "&playlist_id=7&playlist_description=d", true, ""},
        {"update", "/user/RenameUserPlaylist", R"({"response_status":"OK","data":{}})",
         [](HraClient& c, auto done) {
             c.updatePlaylist("7", "t", "d", true, true, [done](bool ok, auto) { done(ok); });
         },
         "&playlist_id=7&playlist_title=t&playlist_description=d", true, ""},
        {"add tracks", "/user/AddMultipleTitleToUserPlaylist", R"({"response_status":"OK"})",
         [](HraClient& c, auto done) {
             // The commas that separate ids stay raw, while a comma inside an id becomes %2C, so
             // 1,3 still reads as one id.
             c.addTracksToPlaylist("7", {"11", "12", "1,3"}, std::nullopt, false, [done](bool ok, auto) { done(ok); });
         },
         "&playlist_id=7&id=11,12,1%2C3", true, ""},
        {"remove tracks", "/user/DeleteMultipleTitleFromUserPlaylist", "<html/>",
         [](HraClient& c, auto done) {
             c.removeTracksFromPlaylist("7", {"11"}, std::nullopt, [done](bool ok, auto) { done(ok); });
         },
         "&playlist_id=7&id=11", false, "HRA deleteTracksFromPlaylist error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.answer(c.path, 200, c.reply);
        auto promise = std::make_shared<std::promise<bool>>();
        auto future = promise->get_future();
        c.call(*client, [promise](bool ok) { promise->set_value(ok); });
        EXPECT_EQ(hraAwait(future), c.ok);
        EXPECT_EQ(stub.requests(c.path).back().body, kUserData + c.body);
        if (!c.line.empty()) { EXPECT_TRUE(log->contains(c.line)) << log->joined(); }
    }
    // No track ids: nothing to send.
    bool refused = false;
    client->addTracksToPlaylist("7", {}, std::nullopt, false, [&](bool ok, auto) { refused = !ok; });
    EXPECT_TRUE(refused);
}

TEST_F(HraCatalogTest, SearchReadsAlbumsOnly)
{
    signInSubscribed();
    // The result is an object keyed by id, and the type decides what is kept: Album and Albums
    // count, while Track, Artist and the lower-case album do not. That leaves a1, a2 and a3.
    stub.answer("/vault/search/quickSearch", 200,
                R"({"response_status":"OK","data":{"a1":{"type":"Album","title":"Zed","artistId":"1","artist":"Band","cover":"img/a1"},"t1":{"type":"Track"},"a2":{"type":"Albums"},"a3":{"type":"Album","title":"Third"},"x":{"type":"Artist"},"a4":{"type":"album"}}})");
    const auto [ok, results] = search("a b&c", 2);
    EXPECT_TRUE(ok);
    // The total counts the three matching albums of the reply, while the limit of 2 cuts the
    // returned list to a1 and a2.
    EXPECT_EQ(results.albumsTotal, 3);
    ASSERT_EQ(results.albums.size(), 2u);
    EXPECT_EQ(results.albums[0].parentDeviceOrStreamingId, "a1");
    EXPECT_EQ(results.albums[0].sortTitle, "Zed");
    EXPECT_EQ(results.albums[0].strmLargeImage, "https://img/a1");
    EXPECT_EQ(results.albums[1].parentDeviceOrStreamingId, "a2");
    // a2 has no title, so it gets this placeholder instead of being dropped.
    EXPECT_EQ(results.albums[1].title, "New Album");
    EXPECT_TRUE(results.tracks.empty());
    EXPECT_EQ(results.tracksTotal, 0);
    EXPECT_EQ(stub.requests("/vault/search/quickSearch").back().body,
              kUserData + "&search=a%20b%26c&lang=de&offset=0&limit=2");

    stub.answer("/vault/search/quickSearch", 200, "<html>");
    EXPECT_FALSE(search("x", 5).first);
    EXPECT_TRUE(log->contains("HRA searchCatalog json error"));
}

TEST_F(HraCatalogTest, TheCategoryGrids)
{
    signInSubscribed();
    const std::string genres =
        R"({"response_status":"OK","data":{"results":[{"prefix":"r","title":"Rock"},{"prefix":"j","title":"Jazz"},{"title":"Blues"}]}})";
    stub.answer("/vault/categories/ListAllGenre/", 200, genres);
    auto [ok, items] = categories(0, false);
    EXPECT_TRUE(ok);
    // Here the prefix is the tile's id, so Blues, which has none, is left out. Jazz stands before
    // Rock although the reply lists Rock first, so this grid does not follow the reply's order.
    EXPECT_EQ(items, hraTiles({{"j", "Jazz", 10}, {"r", "Rock", 10}}));
    EXPECT_EQ(stub.requests("/vault/categories/ListAllGenre/").back().body, kUserData);

    // For the editors' genres the title serves as both id and name. Blues therefore stays, and the
    // reply's order is kept.
    stub.answer("/vault/getEditorPlaylistsGenres/", 200, genres);
    std::tie(ok, items) = categories(2, false);
    EXPECT_EQ(items, hraTiles({{"Rock", "Rock", 10}, {"Jazz", "Jazz", 10}, {"Blues", "Blues", 10}}));

    // The labels are the keys of data. Their values, a number and an empty object, are ignored,
    // and the key is both id and name.
    stub.answer("/vault/labels/ListAllLabels/", 200, R"({"response_status":"OK","data":{"L1":1,"L2":{}}})");
    std::tie(ok, items) = categories(3, false);
    EXPECT_EQ(items, hraTiles({{"L1", "L1", 2}, {"L2", "L2", 2}}));

    // Category entries may sit inside a group, like c1 in g, or directly at the top level, like
    // top; both are found. The tile name comes from title_de for this session, so c2, with an
    // English title alone, is left out.
    stub.answer("/vault/DashboardCategories", 200,
                R"({"g":{"c1":{"prefix":"new","title_de":"Neu"},"c2":{"prefix":"x","title_en":"X"}},"top":{"prefix":"top","title_de":"Top"}})");
    stub.answer("/vault/PlaylistCategories/", 200, R"({"p":{"prefix":"mood","title_de":"Stimmung"}})");
    // Kind 4 joins two replies: the dashboard tiles come first with content kinds 2, then the
    // playlist tiles with 8. If either reply fails, the joined grid fails, as the 500 below shows.
    std::tie(ok, items) = categories(4, false);
    EXPECT_TRUE(ok);
    EXPECT_EQ(items, hraTiles({{"new", "Neu", 2}, {"top", "Top", 2}, {"mood", "Stimmung", 8}}));

    stub.answer("/vault/PlaylistCategories/", 500, "oops");
    EXPECT_FALSE(categories(4, false).first);
    EXPECT_TRUE(log->contains("HRA getAlbumsFeatured error no json"));

    stub.answer("/vault/getEditorPlaylistsMoods/", 200, R"({"data":{}})");
    EXPECT_FALSE(categories(1, true).first);
    EXPECT_TRUE(log->contains("HRA getCategories error: "));
    bool refused = false;
    client->getDashboardCategories(7, false, [&](bool answer, auto) { refused = !answer; });
    EXPECT_TRUE(refused);
}

}  // namespace TestFile_streaming_hra_HraCatalogTest
