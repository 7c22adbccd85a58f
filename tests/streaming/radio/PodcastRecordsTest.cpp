// SPDX-License-Identifier: GPL-3.0-or-later
// Podcast feeds with their episodes and episode play targets, read into the library's records;
// then the podcast requests of the directory client against a TLS loopback directory.

#include "streaming/radio/PodcastRecords.h"

#include "library/albums/RadioInfo.h"
#include "library/favorites/FavoritesIndex.h"
#include "streaming/net/HttpClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace TestFile_streaming_radio_PodcastRecordsTest {

using namespace Corvelane;
using namespace Corvelane::Streaming;
using namespace Corvelane::Testing;

namespace {

std::optional<FeedRecord> feed(const std::string& json, std::uint64_t id = 42)
{
    return readFeed(json.data(), json.size(), id);
}

// The key joins episode and stream with a slash: the default names stream 9 of episode 7001. It is
// passed beside the reply, which carries only the episode's own id.
EpisodePlay episode(const std::string& json, const std::string& key = "7001/9")
{
    return readEpisodePlay(json.data(), json.size(), key);
}

// key, streams and extra are pasted in as raw JSON, so a text key must bring its own quotes and
// extra must start with a comma.
std::string episodeEntry(const std::string& key, const std::string& title, const std::string& streams,
                         const std::string& extra = "")
{
    return R"({"id":["a","feed.episode",)" + key + R"(],"title":")" + title + R"(","streams":)" + streams + extra + "}";
}

// total is the size the directory claims and need not match the entries given. The first listing
// belongs to feed 41 and is empty, so episodes turn up only when the reader picks the listing
// keyed feed.42.episodes.
std::string feedWith(const std::vector<std::string>& episodes, std::uint64_t total = 2)
{
    std::string list;
    for (std::size_t i = 0; i < episodes.size(); ++i) list += (i ? "," : "") + episodes[i];
    return R"({"id":["a","feed",42],"title":"Feed","content":{"entries":[{"id":["a","listing","feed.41.episodes"],"content":{}},)"
           R"({"id":["a","listing","feed.42.episodes"],"content":{"collection":{"size":)" +
           std::to_string(total) + R"(},"entries":[)" + list + "]}}]}}";
}

}  // namespace

// A document is taken when its id says feed, its key equals the requested 42 as number or text,
// and it has a title. The million open brackets must be refused without the nesting exhausting the
// stack.
TEST(PodcastRecords, TheFeedMustBeTheRequestedOne)
{
    EXPECT_TRUE(feed(R"({"id":["a","feed",42],"title":"F"})"));
    EXPECT_TRUE(feed(R"({"id":["a","feed","42"],"title":"F"})"));
    EXPECT_FALSE(feed(R"({"id":["a","feed",43],"title":"F"})"));
    EXPECT_FALSE(feed(R"({"id":["a","radio",42],"title":"F"})"));
    EXPECT_FALSE(feed(R"({"id":["a","feed",42]})"));
    EXPECT_FALSE(feed("<html/>"));
    EXPECT_FALSE(feed(std::string(1000000, '[')));
    const auto bare = feed(R"({"id":["a","feed",42],"title":"F"})");
    EXPECT_EQ(bare->total, 0u);
    EXPECT_TRUE(bare->episodes.empty());
    EXPECT_EQ(bare->album.objectSource, Data::ObjectSource::podcast);
    EXPECT_EQ(bare->album.labelName, "");
    // A slogan turns labelName from an empty text into a JSON object in which the absent language
    // and location are empty texts. The widths 500 and 700 are equally far from 600, and the first
    // listed is taken. The favorite.remove action, third element of its id, gives the feed its
    // favourite date.
    const auto slogan = feed(R"({"id":["a","feed",42],"title":"F","slogan":"S",
        "images":[{"url":"w500","width":500},{"url":"w700","width":700}],
        "actions":[{"id":["a","b","favorite.remove"]}]})");
    EXPECT_EQ(slogan->album.labelName, R"({"language":"","location":"","slogan":"S"})");
    EXPECT_EQ(slogan->album.strmLargeImage, "w500");
    EXPECT_TRUE(slogan->album.favoritedDate);
}

TEST(PodcastRecords, Episodes)
{
    const std::string stream = R"([{"id":["a","feed.stream",9],"codec":{"name":"mp3","bitrate":128}},{"id":["a","x",1]}])";
    // Seven entries go in and four come out: 7003 has no stream, 7004 has one of another kind, and
    // the key 70/05 holds the slash that separates episode from stream in the joined id. The
    // claimed size of 57 is unaffected by the dropped entries.
    const auto record = feed(feedWith({
        episodeEntry("7001", "One, 48000, mono, x", stream, R"(,"duration":1800.5)"),
        episodeEntry("7002", "Two, 48000, mono", R"([{"id":["a","feed.stream","b-2"]}])", R"(,"duration":12)"),
        episodeEntry("7003", "No streams", "[]"),
        episodeEntry("7004", "Other kind", R"([{"id":["a","radio.stream",1]}])"),
        episodeEntry("\"70/05\"", "Key with a slash", stream),
        episodeEntry("7006", "Codec bitrate -1", R"([{"id":["a","feed.stream",1],"codec":{"name":"aac","bitrate":-1}}])"),
        episodeEntry("7007", "Duration past 32 bits", stream, R"(,"duration":1e12)"),
    }, 57));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->total, 57u);
    std::vector<std::string> ids;
    for (const auto& track : record->episodes) ids.push_back(track.locationDevOrStreamingId);
    EXPECT_EQ(ids, (std::vector<std::string>{"7001/9", "7002/b-2", "7006/1", "7007/9"}));
    const auto& one = record->episodes[0];
    EXPECT_EQ(one.objectSource, Data::ObjectSource::podcast);
    EXPECT_EQ(one.sampleRate, 48000);
    EXPECT_EQ(one.audioChannels, 1);
    EXPECT_DOUBLE_EQ(one.totalTime, 1800.5);
    EXPECT_EQ(one.fileType, "mp3");
    EXPECT_EQ(one.bitrate, 128);
    // The title of 7002 stops right after mono, and its channels stay at 2, whereas the first
    // title goes on with x and gives 1.
    EXPECT_EQ(record->episodes[1].audioChannels, 2);
    // The bitrate of -1 costs 7006 its whole codec, so even the name aac is gone, but the episode
    // stays. In the same way 7007 keeps its place and only its duration of 1e12 falls back to 0.
    EXPECT_EQ(record->episodes[2].fileType, "");
    EXPECT_DOUBLE_EQ(record->episodes[3].totalTime, 0.0);
    Data::Track copy = one;
    EXPECT_EQ(copy.album()->title, "Feed");
}

TEST(PodcastRecords, EpisodePlayTargets)
{
    // feedKey goes in as raw JSON, so it can be a number or a quoted text. The rest of the reply
    // stays the same, and a change of outcome comes from the feed key alone.
    const auto reply = [](const std::string& feedKey, const std::string& rest = "") {
        return R"({"id":["a","redirect","x"],"url":"https://s/e.mp3","content":{"id":["a","feed.episode",7001],)"
               R"("title":"Ep, 48000, mono, x","duration":60,"feed":{"id":["a","feed",)" +
               feedKey + R"(],"title":"Feed","description":"About","images":[{"url":"img","width":600}]})" + rest + "}}";
    };
    const auto accepted = episode(reply("42"));
    ASSERT_EQ(accepted.outcome, EpisodePlayOutcome::track);
    Data::Track track = *accepted.track;
    EXPECT_EQ(track.locationDevOrStreamingId, "7001/9");
    EXPECT_EQ(track.title, "Ep, 48000, mono, x");
    // Here the title leaves the format alone, unlike in a feed's episode list: it says 48000 and
    // mono, yet the rate is 44100.
    EXPECT_EQ(track.sampleRate, 44100);
    EXPECT_DOUBLE_EQ(track.totalTime, 60.0);
    EXPECT_EQ(track.album()->title, "Feed");
    EXPECT_EQ(track.album()->abstract, "About");
    EXPECT_EQ(track.album()->strmLargeImage, "img");
    EXPECT_EQ(episode(reply("\"42\"")).outcome, EpisodePlayOutcome::track);
    // A text key counts only if all of it is the number: 42abc does not pass as 42. The outcome is
    // noTitle, since the redirect and its content were already accepted.
    EXPECT_EQ(episode(reply("\"abc\"")).outcome, EpisodePlayOutcome::noTitle);
    EXPECT_EQ(episode(reply("\"42abc\"")).outcome, EpisodePlayOutcome::noTitle);
    EXPECT_EQ(episode(R"({"id":["a","redirects","x"],"content":{}})").outcome, EpisodePlayOutcome::noAddress);
    EXPECT_EQ(episode(R"({"id":["a","redirect","x"]})").outcome, EpisodePlayOutcome::noAddress);
    // The feed is missing here, not the title, and the outcome is still noTitle. The reply has no
    // url either, so noAddress does not depend on one; the two replies above get it for a wrong
    // kind and for missing content.
    EXPECT_EQ(episode(R"({"id":["a","redirect","x"],"content":{"id":["a","feed.episode",1],"title":"t"}})").outcome,
              EpisodePlayOutcome::noTitle);
}

namespace {

class Directory {
public:
    Directory()
    {
        RadioDirectoryClient::Setup setup;
        setup.baseAddress = m_server.url("/api/airable");
        setup.log = [](const std::string&, int) {};
        client = std::make_shared<RadioDirectoryClient>(std::move(setup));
        client->httpClient = std::make_shared<Net::HttpClient>(true);
        client->favoritesIndex = index;
    }
    void answer(const std::string& path, const std::string& body) { m_server.answer("/api/airable" + path, 200, body); }
    std::string lastTarget() const { return m_server.requests().back().target; }
    std::size_t requestCount() const { return m_server.requestCount(); }

    std::shared_ptr<Data::FavoritesIndex> index = std::make_shared<Data::FavoritesIndex>();
    std::shared_ptr<RadioDirectoryClient> client;

private:
    RoutedServer m_server;
};

}  // namespace

TEST(PodcastRecords, WhereEachPodcastRequestGoes)
{
    Directory directory;
    auto& client = *directory.client;
    // Waiting on the promise keeps it alive until the callback has run, and by then the request is
    // on record. The result is ignored, so the paths need no prepared answer.
    const auto listed = [&](const std::function<void(DirectoryCollectionCallback)>& call) {
        std::promise<void> done;
        call([&done](bool, std::uint64_t, std::vector<Controller::VignetteItem>) { done.set_value(); });
        done.get_future().wait();
        return directory.lastTarget();
    };
    using Kind = RadioSelectionKind;
    // Twenty entries make a page, so offset 40 is 40 / 20 + 1 = page 3. The page follows a filter
    // with & and opens the query with ? when the filter is empty.
    EXPECT_EQ(listed([&](auto cb) { client.getFeedsByFilter(Kind::language, "l=12", 40, cb); }),
              "/api/airable/airable/feeds/filter?l=12&p=3");
    EXPECT_EQ(listed([&](auto cb) { client.getFeedsByFilter(Kind::language, "", 40, cb); }),
              "/api/airable/airable/feeds/filter?p=3");
    EXPECT_EQ(listed([&](auto cb) { client.getFeedsByFilter(Kind::local, "", 0, cb); }), "/api/airable/airable/feeds/local");
    EXPECT_EQ(listed([&](auto cb) { client.searchFeeds("jazz club", 0, cb); }), "/api/airable/airable/feeds/filter?q=jazz+club");
    // The & of the search text is sent as %26; left bare it would end q and start another
    // parameter.
    EXPECT_EQ(listed([&](auto cb) { client.searchFeeds("a&b", 20, cb); }), "/api/airable/airable/feeds/filter?q=a%26b&p=2");
    // Both sides of the page boundary: 19 still belongs to page 1, which carries no parameter, and
    // 20 starts page 2. Offset 45 lies inside page 3.
    for (const std::uint64_t offset : {0u, 19u, 20u, 45u}) {
        std::promise<void> done;
        client.getFeedEpisodes(42, offset, [&](bool, Data::Album, std::uint64_t, std::vector<Data::Track>) { done.set_value(); });
        done.get_future().wait();
        EXPECT_EQ(directory.lastTarget(), std::string("/api/airable/id/airable/feed/42") +
                                              (offset < 20 ? "" : offset < 40 ? "?p=2" : "?p=3"));
    }
    // An episode key that could change the request is never sent.
    const std::size_t before = directory.requestCount();
    std::promise<bool> refused;
    client.resolveEpisodeStream("7001/9?x", [&](bool ok, const std::string&, std::int32_t) { refused.set_value(ok); });
    EXPECT_FALSE(refused.get_future().get());
    EXPECT_EQ(directory.requestCount(), before);
    // The url is the same as in the accepted reply below, but the kind is message and not
    // redirect, so neither success nor the address may come through.
    directory.answer("/airable/play/feed.episode/7001/9", R"({"id":["a","message","x"],"url":"https://s/e.mp3"})");
    std::promise<std::pair<bool, std::string>> notRedirect;
    client.resolveEpisodeStream("7001/9", [&](bool ok, const std::string& url, std::int32_t) { notRedirect.set_value({ok, url}); });
    EXPECT_EQ(notRedirect.get_future().get(), std::make_pair(false, std::string()));
    directory.answer("/airable/play/feed.episode/7001/9", R"({"id":["a","redirect","x"],"url":"https://s/e.mp3"})");
    std::promise<std::pair<bool, std::string>> redirect;
    client.resolveEpisodeStream("7001/9", [&](bool ok, const std::string& url, std::int32_t) { redirect.set_value({ok, url}); });
    EXPECT_EQ(redirect.get_future().get(), std::make_pair(true, std::string("https://s/e.mp3")));
}

TEST(PodcastRecords, FavouritePodcasts)
{
    Directory directory;
    // The confirmation names feed 7 for a request about feed 8, which must count as a failure and
    // add no tile.
    directory.answer("/actions/favorites/airable/feed/8/insert", R"({"id":["a","message","favorites.feed.7.insert"]})");
    directory.answer("/actions/favorites/airable/feed/42/insert", R"({"id":["a","message","favorites.feed.42.insert"]})");
    directory.answer("/actions/favorites/airable/feed/42/remove", R"({"id":["a","message","favorites.feed.42.remove"]})");
    directory.answer("/actions/favorites/airable/feed/9/remove", R"({"id":["a","message","favorites.feed.9.remove"]})");
    // Once the insert is confirmed, the tile is made from this document, with the slogan as its
    // subtitle.
    directory.answer("/id/airable/feed/42", R"({"id":["a","feed",42],"title":"Forty-two","slogan":"Talk"})");
    const auto mark = [&](bool add, std::uint64_t id) {
        std::promise<bool> done;
        if (add)
            directory.client->addFeedFavorite(id, [&](bool ok) { done.set_value(ok); });
        else
            directory.client->removeFeedFavorite(id, [&](bool ok) { done.set_value(ok); });
        return done.get_future().get();
    };
    std::vector<Data::SearchResultItem> found;
    EXPECT_FALSE(mark(true, 8));
    EXPECT_TRUE(directory.client->podcastFavorites().empty());
    EXPECT_TRUE(mark(true, 42));
    EXPECT_TRUE(mark(true, 42));
    const auto tiles = directory.client->podcastFavorites();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].objectSource, Data::ObjectSource::podcast);
    EXPECT_EQ(tiles[0].subtitle, "Talk");
    EXPECT_EQ(directory.index->searchPodcasts("Forty", 0, 10, found), 1);
    // Feed 9 was never listed: its confirmed removal is reported as done, while the tile of feed
    // 42 stays.
    EXPECT_TRUE(mark(false, 9));
    EXPECT_EQ(directory.client->podcastFavorites().size(), 1u);
    EXPECT_TRUE(mark(false, 42));
    EXPECT_TRUE(directory.client->podcastFavorites().empty());
    EXPECT_EQ(directory.index->searchPodcasts("Forty", 0, 10, found), 0);
}

}  // namespace TestFile_streaming_radio_PodcastRecordsTest
