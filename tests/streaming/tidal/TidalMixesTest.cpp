// SPDX-License-Identifier: GPL-3.0-or-later
// The explore categories and the listener's mixes against the loopback peers.

#include "tests/streaming/tidal/TidalStub.h"

namespace TestFile_streaming_tidal_TidalMixesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using namespace Corvelane::Testing::Tidal;

namespace {

// Gives the tests below a blocking form of the category call, which otherwise reports through a
// callback. Each test first scripts the replies of the stub peers, then calls the client, waits on
// a future and compares both the parsed result and the requests the stubs recorded. A stub's
// answer stays in force until it is replaced, so the order of the steps inside a test matters.
class TidalMixesTest : public TidalFixture {
protected:
    std::pair<bool, std::vector<Streaming::SelectionItem>> categories(std::int32_t index)
    {
        // The promise is shared because a promise cannot be copied, while the callback that
        // captures it may be. It must be fulfilled exactly once, as a second set_value would
        // throw.
        auto promise = std::make_shared<std::promise<std::pair<bool, std::vector<Streaming::SelectionItem>>>>();
        auto future = promise->get_future();
        client->getCategories(index, [promise](bool ok, std::vector<Streaming::SelectionItem> items) {
            promise->set_value({ok, std::move(items)});
        });
        return awaitValue(future);
    }
};

const std::string kDaily = "/v1/mixes/daily/track";

}  // namespace

TEST_F(TidalMixesTest, TheFeaturedCategoriesGainTheirOwnEntries)
{
    // The subscription answer has to stand before the client is rebuilt and signed in.
    account.answer(kSubscription, 200, R"({"highestSoundQuality":"hi_res"})");
    client = makeClient(endpoints());
    webSignIn();
    // Of the five elements only "new" survives: "local" is left out, "../x" is no plain path, one
    // has no path and 5 is no object.
    api.answer("/v1/featured", 200, R"([{"path":"new","name":"New","hasAlbums":true,"hasTracks":true},
        {"path":"local","name":"Local"},{"path":"../x","name":"Bad"},{"name":"No path"},5])");
    const auto [ok, items] = categories(2);
    ASSERT_TRUE(ok);
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    // The service's own entry comes first and the three added ones follow in a fixed order.
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "mqaMaster", "rising/new", "myMix"}));
    // Albums and tracks together give 3.
    EXPECT_EQ(items[0].contentKinds, 3);
    for (const auto& item : items) EXPECT_EQ(item.service, Streaming::Service::TIDAL) << item.id;
    EXPECT_EQ(items[0].imageUri, account.url("/assets/tidal/new.jpg"));
    // The picture address is built on the account host from the entry's id.
    EXPECT_EQ(items[3].imageUri, account.url("/assets/tidal/myMix.jpg"));
    EXPECT_EQ(items[1].contentKinds, 10);
    EXPECT_EQ(api.requests("/v1/featured").back().target, "/v1/featured?countryCode=DE");

    // A service that lists the high-resolution page itself keeps its own entry, once.
    api.answer("/v1/featured", 200, R"([{"path":"mqaMaster","name":"Masters","hasAlbums":true}])");
    const auto listed = categories(2);
    ASSERT_TRUE(listed.first);
    ids.clear();
    for (const auto& item : listed.second) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"mqaMaster", "rising/new", "myMix"}));
    EXPECT_EQ(listed.second[0].name, "Masters");

    api.answer("/v1/genres", 200, R"({"userMessage":"nope"})");
    // The status is 200 here, yet a userMessage in the body makes the call fail and supplies the
    // logged text.
    EXPECT_FALSE(categories(0).first);
    EXPECT_EQ(logLines().back(), "TIDAL login error: nope");
    // An index without a category fails locally; the unchanged total over all paths shows that
    // nothing was sent.
    const std::size_t sent = api.requests().size();
    EXPECT_FALSE(categories(7).first);
    EXPECT_EQ(api.requests().size(), sent);
}

TEST_F(TidalMixesTest, MixesBecomePlaylistsWithTheirPicturesAndTheirTracksArePaged)
{
    webSignIn();
    api.answer(kDaily, 200, R"([
        {"id":"m1","title":"Daily\nOne","mixImages":{"S":{"url":"https://p/s"},"L":{"url":"https://p/l"},
                                                      "M":{"url":"https://p/m"}}},
        {"id":"m2","title":"Two","mixImages":{"L":{"url":"https://p/l2"}},"images":{"S":"https://q/s","L":"https://q/l"}},
        {"id":"m3","title":"Three","images":{"S":"file:///etc/passwd","L":"https://q/l3"}},
        {"id":"m4"}])");
    auto promise = std::make_shared<std::promise<std::vector<Data::Playlist>>>();
    auto future = promise->get_future();
    client->getMyMixes([promise](bool ok, std::int64_t count, std::vector<Data::Playlist> p) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(count, static_cast<std::int64_t>(p.size()));
        promise->set_value(std::move(p));
    });
    const auto mixes = awaitValue(future);
    // Four elements came in and three remain, because m4 has no title.
    ASSERT_EQ(mixes.size(), 3u);
    EXPECT_EQ(mixes[0].title, "Daily\nOne");
    EXPECT_EQ(mixes[0].streamingId, "m1");
    // The picture is chosen by its size key, not by its place in the object, where L stands before
    // M.
    EXPECT_EQ(mixes[0].mediumImageUrls, (std::vector<std::string>{"https://p/s"}));
    EXPECT_EQ(mixes[0].largeImageUrls, (std::vector<std::string>{"https://p/l"}));
    // m2 has an S picture only under "images", so the small address comes from there although
    // mixImages is present.
    EXPECT_EQ(mixes[1].smallImageUrls, (std::vector<std::string>{"https://q/s"}));
    EXPECT_TRUE(mixes[2].smallImageUrls.empty());  // a picture address that is no web address is dropped

    auto details = std::make_shared<std::promise<std::string>>();
    auto detailsFuture = details->get_future();
    // The details use the M picture, which the list checks above never see. A failed call yields
    // the word "failed", so it shows up as a plain mismatch.
    client->getMyMixDetails("m1", [details](bool ok, const std::string& title, std::vector<Data::Artist>,
                                            const std::string& picture) { details->set_value(ok ? title + "|" + picture : "failed"); });
    EXPECT_EQ(awaitValue(detailsFuture), "Daily\nOne|https://p/m");

    // A page that brings more than it was asked moves the offset on by what it brought.
    api.route("/v1/mixes/m%201/items", [](const LoopbackRequest& request) {
        // The closing ampersand makes this match offset 0 alone, and needs another parameter after
        // the offset.
        const bool first = request.target.find("&offset=0&") != std::string::npos;
        std::string items;
        // The ids start at 1 again on the second page, so the 60 tracks expected below also show
        // that repeated ids are kept.
        for (int i = 0; i < (first ? 40 : 20); ++i)
            items += std::string(i ? "," : "") + R"({"item":{"id":)" + std::to_string(i + 1) + R"(,"title":"t"}})";
        return LoopbackReply::make(200, R"({"totalNumberOfItems":60,"items":[)" + items + "]}");
    });
    auto tracks = std::make_shared<std::promise<std::pair<std::int64_t, std::size_t>>>();
    auto tracksFuture = tracks->get_future();
    client->getMixTracks("m 1", 9999, [tracks](bool, std::int64_t total, std::vector<Data::Track> t) {
        tracks->set_value({total, t.size()});
    });
    EXPECT_EQ(awaitValue(tracksFuture), (std::pair<std::int64_t, std::size_t>{60, 60}));
    std::vector<std::string> pages;
    for (const auto& request : api.requests("/v1/mixes/m%201/items"))
        pages.push_back(request.target.substr(request.target.find("&offset")));
    // The first request asks for 25 but receives 40, so the next offset is 40 and its limit is 60
    // - 40 = 20. The requested 9999 is cut down by the reported total.
    EXPECT_EQ(pages, (std::vector<std::string>{"&offset=0&limit=25", "&offset=40&limit=20"}));
}

}  // namespace TestFile_streaming_tidal_TidalMixesTest
