// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist search over scripted services: the merge order by score with its tie rule, a
// playlist a service repeats shown once, a source asked again only when its next result
// decides the next tile, sources the list cannot answer, and a reload searching afresh.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/PlaylistsSearchListModel.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/presenters/lists/GridPage.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace TestFile_presenters_lists_PlaylistsSearchTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// A catalogue of playlists by (title, id), answered a slice at a time on the caller's thread,
// or twice; every search is recorded as "text offset limit".
class ScriptedSearchClient final : public Streaming::UnavailableServiceClient {
public:
    ScriptedSearchClient(Service service, std::int32_t pageSize) : UnavailableServiceClient(service), pageSize(pageSize) {}
    std::int32_t defaultPageSize(bool) const override { return pageSize; }
    // The answer arrives before this call returns, so the model receives it while still inside its
    // own request. A slice reaching past the end is cut short but the total stays complete: with
    // five entries, offset 4 and limit 2 give one playlist and a total of 5.
    void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t>,
                       bool, SearchCallback callback) override
    {
        SearchResults results;
        {
            // Held only while the log and the slice are built. The callback below may lead
            // straight to another search on this client, and the mutex is not recursive, so
            // holding it across the callback would block the thread on itself.
            std::lock_guard lock(mutex);
            requests.push_back(text + " " + std::to_string(offset) + " " + std::to_string(limit));
            results.playlistsTotal = static_cast<std::int64_t>(catalogue.size());
            for (std::int64_t i = offset; i < offset + limit && i < results.playlistsTotal; ++i) {
                const auto& [title, id] = catalogue[static_cast<std::size_t>(i)];
                Data::Playlist playlist(serviceId(), id);
                playlist.title = title;
                results.playlists.push_back(playlist);
            }
        }
        callback(true, results);
        if (twice) callback(true, results);
    }
    // Hands over the log and leaves it empty, so a call reports only the searches made since the
    // previous one.
    std::vector<std::string> takeRequests()
    {
        std::lock_guard lock(mutex);
        return std::exchange(requests, {});
    }

    std::int32_t pageSize;
    std::vector<std::pair<std::string, std::string>> catalogue;
    bool twice = false;

private:
    std::mutex mutex;
    std::vector<std::string> requests;
};

struct PlaylistsSearch : ::testing::Test {
    PlaylistsSearch() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~PlaylistsSearch() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<PlaylistsSearchListModel> make(std::vector<std::uint32_t> keys)
    {
        // A copy of the map goes into the lookup, so a model knows only the clients registered
        // before it was made; the shared pointers keep those clients alive after client() has
        // replaced them in the fixture.
        auto clients = this->clients;
        return std::make_shared<PlaylistsSearchListModel>(
            nullptr, ListModelMode::RemoteRequest, "jazz", std::move(keys), nullptr,
            [clients](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
                auto found = clients.find(service);
                return found == clients.end() ? nullptr : found->second;
            });
    }
    std::shared_ptr<ScriptedSearchClient> client(Service service, std::int32_t pageSize,
                                                 std::vector<std::pair<std::string, std::string>> catalogue)
    {
        auto made = std::make_shared<ScriptedSearchClient>(service, pageSize);
        made->catalogue = std::move(catalogue);
        clients[service] = made;
        return made;
    }
    std::string page(VignettesListModel& model, std::size_t offset, std::size_t limit)
    {
        return Testing::answeredGridPage(model, offset, limit);
    }

    std::map<Service, std::shared_ptr<Streaming::StreamingServiceClient>> clients;
};

// "Q:title" / "T:title" per tile, in order.
std::vector<std::string> merged(const VignettesListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items)
        found.push_back(std::string(tile.service == Service::TIDAL ? "T:" : "Q:") + tile.streamingId);
    return found;
}

bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

}  // namespace

TEST_F(PlaylistsSearch, TheBestScoreComesFirstAndEqualScoresGoToTheSourceThatDidNotGiveThePreviousTile)
{
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, std::string>> qobuz, tidal;
        std::vector<std::string> expected;
    };
    // At each step only the first unused result of each source competes. First case: q1 and t1 tie
    // and 5002 is the higher key, so t1 goes first; q1 then beats "jazz a"; t2 beats q2, whose
    // title has one more extra word. Second case: the titles always tie, so after t1 the turn
    // passes to Qobuz, then back. Third case: t1 beats q1, and q2 waits behind q1 although its
    // title matches the query exactly.
    const std::vector<Case> cases = {
        {"scores decide; each source keeps its own order",
         {{"jazz", "q1"}, {"jazz a b", "q2"}},
         {{"jazz", "t1"}, {"jazz a", "t2"}},
         {"T:t1", "Q:q1", "T:t2", "Q:q2"}},
        {"equal scores alternate, the higher key first",
         {{"jazz", "q1"}, {"jazz", "q2"}},
         {{"jazz", "t1"}, {"jazz", "t2"}},
         {"T:t1", "Q:q1", "T:t2", "Q:q2"}},
        {"a source's lower score is not moved ahead of its better one",
         {{"jazz a b c", "q1"}, {"jazz", "q2"}},
         {{"jazz a", "t1"}},
         {"T:t1", "Q:q1", "Q:q2"}},
    };
    for (const auto& c : cases) {
        client(Service::Qobuz, 25, c.qobuz);
        client(Service::TIDAL, 25, c.tidal);
        auto model = make({5000, 5002});
        const std::string first = page(*model, 0, 25);
        EXPECT_EQ(merged(*model), c.expected) << c.why;
        // The total adds up both catalogues: 4, 4 and 3 in the three cases. The page's object type
        // is "album" for playlists too, so the loop below checks the kind on the tiles.
        EXPECT_TRUE(holds(first, "\"objectType\":\"album\",\"offset\":0,\"limit\":25,\"totalItems\":" +
                                     std::to_string(c.qobuz.size() + c.tidal.size())))
            << c.why << first;
        for (const auto& tile : model->items) EXPECT_TRUE(tile.isPlaylist) << c.why;
    }
}

TEST_F(PlaylistsSearch, APlaylistAServiceRepeatsIsShownOnceAndASourceIsAskedAgainOnlyWhenNeeded)
{
    // TIDAL's page size (2) lowers the merge page to 2: the search asks two at a time.
    auto tidal = client(Service::TIDAL, 2, {{"jazz", "t1"}, {"jazz", "t1"}, {"jazz a", "t2"}, {"jazz a", "t1"}, {"jazz a b", "t3"}});
    auto model = make({5002});
    page(*model, 0, 2);
    EXPECT_EQ(model->pageSize(), 2u);
    // The first answer holds t1 twice and fills one tile, so a second slice is needed; it brings
    // t2, which completes the page, and another t1 that stays unused.
    EXPECT_EQ(tidal->takeRequests(), (std::vector<std::string>{"jazz 0 2", "jazz 2 2"}));
    EXPECT_EQ(merged(*model), (std::vector<std::string>{"T:t1", "T:t2"}));
    EXPECT_EQ(model->requestedCount, 2);

    page(*model, 2, 2);
    // The t1 left over from the second slice is a repeat, so the list has to ask from offset 4.
    // Offsets count the service's raw results, five here, and not the tiles shown.
    EXPECT_EQ(tidal->takeRequests(), std::vector<std::string>{"jazz 4 2"});
    EXPECT_EQ(merged(*model), (std::vector<std::string>{"T:t1", "T:t2", "T:t3"}));
    // Counts the tiles asked for, two pages of two, though the catalogue has only three distinct
    // playlists.
    EXPECT_EQ(model->requestedCount, 4);
}

TEST_F(PlaylistsSearch, SourcesTheListCannotAnswerAreLeftOutAndTheOthersAnswerAtOnce)
{
    EXPECT_EQ(PlaylistsSearchListModel::searchableSources({1000, 2000, 3000, 4000, 5000, 5001, 5002, 5003, 6000, 7000}),
              (std::vector<std::uint32_t>{2000, 3000, 4000, 5000, 5001, 5002, 6000}));
    // 7000 and 5003 are not searchable, and the other three keys have no client in this fixture.
    // The page must still be answered and loading must end, or the grid would wait for sources
    // with nothing to give.
    auto model = make({2000, 3000, 4000, 7000, 5003});
    const std::string first = page(*model, 0, 25);
    EXPECT_TRUE(holds(first, "\"totalItems\":0,\"items\":[]")) << first;
    EXPECT_FALSE(model->loading);
    // A service without a client answers empty too.
    auto lonely = make({5001});
    EXPECT_TRUE(holds(page(*lonely, 0, 25), "\"totalItems\":0,\"items\":[]"));
}

TEST_F(PlaylistsSearch, AReloadSearchesAfreshAndAClientAnsweringTwiceCountsOnce)
{
    auto qobuz = client(Service::Qobuz, 25, {{"jazz", "q1"}, {"jazz a", "q2"}});
    qobuz->twice = true;
    auto model = make({5000});
    page(*model, 0, 25);
    EXPECT_EQ(merged(*model), (std::vector<std::string>{"Q:q1", "Q:q2"}));
    model->reloadNeeded = true;
    const std::string again = page(*model, 0, 25);
    EXPECT_EQ(merged(*model), (std::vector<std::string>{"Q:q1", "Q:q2"}));
    EXPECT_TRUE(holds(again, "\"totalItems\":2")) << again;
    // One request per page call, both from offset 0: the reload starts over rather than
    // continuing, and the second answer causes no further request.
    EXPECT_EQ(qobuz->takeRequests(), (std::vector<std::string>{"jazz 0 25", "jazz 0 25"}));
}

TEST_F(PlaylistsSearch, OpeningATileNavigatesToItsPlaylist)
{
    client(Service::TIDAL, 25, {{"jazz", "t1"}});
    auto model = make({5002});
    page(*model, 0, 25);
    std::vector<Data::NavItem> opened;
    model->navigate = [&](const Data::NavItem& item) { opened.push_back(item); };
    model->openItem(0);
    model->openItem(5);  // no such tile
    // Index 5 must open nothing. The assertion ends the test on a wrong count, since opened[0]
    // would be out of bounds on an empty vector.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::playlistDetails);
    EXPECT_EQ(opened[0].service, Service::TIDAL);
    EXPECT_EQ(opened[0].stringId, "t1");
    EXPECT_EQ(opened[0].integerId, -1);
}

TEST(SectionSearch, TheQueryAndItsSourcesOrTheSidebars)
{
    const std::vector<std::uint32_t> sidebar{6000, 5002};
    struct Case {
        const char* why;
        std::string stringId;
        std::string query;
        std::vector<std::int32_t> sources;
    };
    // An empty source list falls back to the sidebar, in the sidebar's order, and so does a text
    // that is not a JSON object, which also yields an empty query. An object whose query is a
    // number gives no sources at all, without that fallback.
    const std::vector<Case> cases = {
        {"named sources", R"({"query":"x","activeSources":[5000]})", "x", {5000}},
        {"no sources named: the sidebar's", R"({"query":"x","activeSources":[]})", "x", {6000, 5002}},
        {"no JSON object: the sidebar's", "jazz", "", {6000, 5002}},
        {"a query that is no text: nothing, nowhere", R"({"query":5})", "", {}},
    };
    for (const auto& c : cases) {
        const auto search = sectionSearch(c.stringId, sidebar);
        EXPECT_EQ(search.query, c.query) << c.why;
        EXPECT_EQ(search.activeSources, c.sources) << c.why;
    }
}

}  // namespace TestFile_presenters_lists_PlaylistsSearchTest
