// SPDX-License-Identifier: GPL-3.0-or-later
// The track and artist searches behind the running server, through curl: a client asks for
// the tracks or the artists section of a search over the library and two scripted
// catalogues, and gets their merged first page with the totals of this search; a source the
// registry has no client for adds nothing and holds nothing up.

#include "controller/app/AppController.h"
#include "foundation/records/StackContentKind.h"
#include "library/artists/Artist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "presenters/lists/ArtistsSearchListModel.h"
#include "presenters/lists/TracksSearchListModel.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/SearchServerController.h"
#include "tests/remote/core/RemoteFixture.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <future>
#include <mutex>

namespace TestFile_presenters_lists_TrackAndArtistSearchOverTheServerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// A catalogue of tracks and artists, each by (name, id), answered a slice at a time on the
// caller's thread; every search is recorded as "kind offset limit".
class ScriptedSearchCatalog final : public Streaming::UnavailableServiceClient {
public:
    explicit ScriptedSearchCatalog(Service service) : UnavailableServiceClient(service) {}
    // Larger than either catalogue and than the 25 items the test asks the server for, so one
    // request per catalogue can cover everything.
    std::int32_t pageSize() const override { return 50; }
    std::int32_t defaultPageSize(bool) const override { return 50; }
    // Fills tracks and artists alike whatever kind was asked for; the kind is merely recorded, as
    // -1 when absent. The query is ignored too, so every entry counts as a match.
    void searchCatalog(const std::string&, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t> kind,
                       bool, SearchCallback callback) override
    {
        // Declared outside the locked block, which ends before the callback is called. The
        // callback runs on this same thread, so one that searched again would otherwise block on
        // the mutex.
        SearchResults results;
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::to_string(kind.value_or(-1)) + " " + std::to_string(offset) + " "
                               + std::to_string(limit));
            // The totals are those of the whole catalogue, not of the slice: an offset past the
            // end gives no items but the same total.
            results.tracksTotal = static_cast<std::int64_t>(tracks.size());
            results.artistsTotal = static_cast<std::int64_t>(artists.size());
            // Stops at the end of the slice or of the catalogue, whichever comes first; offset 0
            // and limit 50 over two tracks give items 0 and 1.
            for (std::int64_t i = offset; i < offset + limit && i < results.tracksTotal; ++i) {
                Data::Track track;
                track.type = Data::TrackType::streamingTrack;
                track.objectSource = Data::ObjectSource::streamingTemp;
                track.service = serviceId();
                track.title = tracks[static_cast<std::size_t>(i)].first;
                track.locationDevOrStreamingId = tracks[static_cast<std::size_t>(i)].second;
                results.tracks.push_back(track);
            }
            for (std::int64_t i = offset; i < offset + limit && i < results.artistsTotal; ++i) {
                Data::Artist artist;
                artist.objectSource = Data::ObjectSource::streamingTemp;
                artist.service = serviceId();
                artist.name = artists[static_cast<std::size_t>(i)].first;
                artist.streamingId = artists[static_cast<std::size_t>(i)].second;
                results.artists.push_back(artist);
            }
        }
        callback(true, results);
    }
    // Hands the list over and leaves it empty, so the next section's requests are counted from
    // zero.
    std::vector<std::string> takeRequests()
    {
        std::lock_guard lock(mutex);
        return std::exchange(requests, {});
    }

    std::vector<std::pair<std::string, std::string>> tracks;
    std::vector<std::pair<std::string, std::int64_t>> artists;

private:
    std::mutex mutex;
    std::vector<std::string> requests;
};

// Runs the real server over one library and two scripted catalogues. The token is filled in by the
// test after login and has to be there before firstPage is called.
class SearchListsOverTheServer : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // One track matches "blue" and one does not, so the library's share shows that its search
        // really filters.
        insertTrack(*library.db, "Blue Train");
        insertTrack(*library.db, "Giant Steps");
        // Both artists are marked as performers, so it is the name and not the flag that keeps
        // John Coltrane out of the result.
        for (const char* name : {"Blue Mitchell", "John Coltrane"})
            execSql(*library.db, "UPDATE artists SET is_performer = 1 WHERE artist_id = "
                                     + std::to_string(insertArtist(*library.db, name)));
        // Listed out of alphabetical order; the test sorts the names it gets before comparing
        // them.
        qobuz->tracks = {{"Blue Note", "q1"}, {"Blue Moon", "q2"}};
        qobuz->artists = {{"Blue Cheer", 11}, {"Blue Lagoon", 12}};
        tidal->tracks = {{"Blue Lines", "t1"}};
        tidal->artists = {{"Blue Orchids", 21}};
        // HRA has no client: its share of the search is empty.
        controller = searchServerController(*library.db, [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            if (service == Service::Qobuz) return qobuz;
            if (service == Service::TIDAL) return tidal;
            return nullptr;
        });
        // The controller is looked up at each call, not copied now, so the host holds no reference
        // of its own through this function.
        host.navigation = Controller::remoteNavigationHost([this] { return controller; });
    }
    void TearDown() override
    {
        // The base class goes first because the host asks this fixture for the controller. After
        // that the controller gives up the library database while the fixture's library still
        // exists.
        RemoteFixture::TearDown();
        controller->libraryDatabase.reset();
        controller.reset();
    }
    // One section of the search "blue" over the library, Qobuz, HRA and TIDAL, as a client
    // asks for its first page.
    CurlReply firstPage(int kind)
    {
        // The search is passed as JSON, whose quotes and braces need URL encoding; curl joins all
        // the data options into one form body.
        const std::vector<std::string> args = {
            "-H", "X-App-Auth: " + token,
            "--data-urlencode", "viewType=" + std::string(Data::stackContentKindName(kind)),
            "--data-urlencode", R"(stringId={"query":"blue","activeSources":[6000,5000,5001,5002]})",
            "--data", "offset=0&limit=25", url("/view/item")};
        // Curl waits on a thread of its own because this one has to keep running the main queue
        // while the request is served; blocking here would hold up the answer.
        auto reply = std::async(std::launch::async, [args] { return runCurl(args); });
        // A wait of zero seconds asks whether the reply is ready without stopping the pump.
        EXPECT_TRUE(pumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return reply.get();
    }

    LibraryFile library;
    std::shared_ptr<ScriptedSearchCatalog> qobuz = std::make_shared<ScriptedSearchCatalog>(Service::Qobuz);
    std::shared_ptr<ScriptedSearchCatalog> tidal = std::make_shared<ScriptedSearchCatalog>(Service::TIDAL);
    std::shared_ptr<Controller::AppController> controller;
    std::string token;
};

}  // namespace

// Each section expects four names: one from the library, two from Qobuz and one from TIDAL. The
// missing HRA client must neither add to the total nor keep the page from being answered.
TEST_F(SearchListsOverTheServer, EachSectionMergesTheLibraryAndTheCataloguesIntoItsFirstPage)
{
    struct Case {
        int kind;
        const char* objectType;
        const char* nameMember;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {Controller::TracksSearchListModel::kContentKind, "track", "title",
         {"Blue Lines", "Blue Moon", "Blue Note", "Blue Train"}},
        {Controller::ArtistsSearchListModel::kContentKind, "artist", "name",
         {"Blue Cheer", "Blue Lagoon", "Blue Mitchell", "Blue Orchids"}},
    };
    control->setStartupPhase(3);
    token = pairAndLogin("search-lists-1");
    for (const Case& c : cases) {
        const CurlReply answer = firstPage(c.kind);
        ASSERT_EQ(answer.status, 200) << answer.body;
        rapidjson::Document page;
        page.Parse(answer.body.c_str());
        // The shape is asserted before any member is read, since rapidjson does not allow reading
        // a member that is absent or of another type.
        ASSERT_TRUE(page.IsObject() && page.HasMember("items") && page["items"].IsArray()) << answer.body;
        EXPECT_STREQ(page["objectType"].GetString(), c.objectType) << answer.body;
        // The total has to be that of this section alone; tracks and artists have four each and
        // must not be added up to eight.
        EXPECT_EQ(page["totalItems"].GetInt64(), static_cast<std::int64_t>(c.expected.size())) << answer.body;
        std::vector<std::string> names;
        for (const auto& item : page["items"].GetArray()) {
            ASSERT_TRUE(item.HasMember(c.nameMember)) << answer.body;
            names.emplace_back(item[c.nameMember].GetString());
        }
        // Only the set of names is compared, in alphabetical order, so the order in which the
        // sources were merged is not fixed by this test.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.expected) << answer.body;
        // Each catalogue was asked once for its first page, whatever the client's page size.
        EXPECT_EQ(qobuz->takeRequests().size(), 1u) << c.objectType;
        // Taking the requests also empties the record, without which the artists section would
        // count the request of the tracks section again.
        EXPECT_EQ(tidal->takeRequests().size(), 1u) << c.objectType;
    }
}

}  // namespace TestFile_presenters_lists_TrackAndArtistSearchOverTheServerTest
