// SPDX-License-Identifier: GPL-3.0-or-later
// The album search behind the running server, through curl: a client asks for the albums
// section of a search over the library, the favourites and two scripted catalogues; the
// first page comes once the slowest catalogue answered, with the totals of this search.

#include "controller/app/AppController.h"
#include "foundation/records/StackContentKind.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/SearchServerController.h"
#include "tests/presenters/lists/ScriptedAlbumClient.h"
#include "tests/remote/core/RemoteFixture.h"

#include <rapidjson/document.h>

#include <future>

namespace TestFile_presenters_lists_AlbumSearchOverTheServerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// Runs a real server over a library file and two scripted catalogues. The base fixture calls
// configureHost with the host, and each test sets the token before it builds a request.
class AlbumSearchOverTheServer : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Two of the three titles contain "blue"; Giant Steps is there to show that the search
        // leaves out what does not match.
        insertAlbum(*library.db, "Blue Train");
        insertAlbum(*library.db, "Kind of Blue");
        insertAlbum(*library.db, "Giant Steps");
        qobuz->catalogue = {{"Blue Note", "q1"}, {"Blue Moon", "q2"}};
        tidal->catalogue = {{"Blue Lines", "t1"}};
        // The two scripted clients are shared with the fixture, so a test can hold back or inspect
        // the same objects that the server asks. For another service there is no client.
        controller = searchServerController(*library.db, [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            if (service == Service::Qobuz) return qobuz;
            if (service == Service::TIDAL) return tidal;
            return nullptr;
        });
        host.navigation = Controller::remoteNavigationHost([this] { return controller; });
    }
    void TearDown() override
    {
        // A test that ended early may have left this catalogue closed, so it is opened before the
        // server goes down and no search stays waiting for it. The controller is released last,
        // because the host's navigation callback hands it out.
        qobuz->open();
        RemoteFixture::TearDown();
        controller->libraryDatabase.reset();
        controller.reset();
    }
    // The albums section of the search, as a client asks for one of its pages.
    std::vector<std::string> pageRequest(std::size_t offset) const
    {
        // The query is JSON with quotes and braces and has to be encoded for the form body; the
        // offset and limit are plain numbers and go as they are.
        return {"-H", "X-App-Auth: " + token,
                "--data-urlencode", "viewType=" + std::string(Data::stackContentKindName(13)),
                "--data-urlencode", R"(stringId={"query":"blue","activeSources":[6000,2000,5000,5002]})",
                "--data", "offset=" + std::to_string(offset) + "&limit=25", url("/view/item")};
    }

    LibraryFile library;
    std::shared_ptr<ScriptedAlbumClient> qobuz = std::make_shared<ScriptedAlbumClient>(Service::Qobuz, 25);
    std::shared_ptr<ScriptedAlbumClient> tidal = std::make_shared<ScriptedAlbumClient>(Service::TIDAL, 25);
    std::shared_ptr<Controller::AppController> controller;
    std::string token;
};

std::vector<std::string> pageTitles(const rapidjson::Document& page)
{
    std::vector<std::string> titles;
    for (const auto& item : page["items"].GetArray()) titles.emplace_back(item["title"].GetString());
    // The order of the merged albums is not under test, so sorting lets the titles be compared
    // with a fixed list.
    std::sort(titles.begin(), titles.end());
    return titles;
}

}  // namespace

TEST_F(AlbumSearchOverTheServer, TheFirstPageWaitsForTheSlowestSourceAndCountsThisSearch)
{
    control->setStartupPhase(3);
    token = pairAndLogin("album-search-1");
    // Closing comes before the request, so that this catalogue is sure to hold back its answer.
    qobuz->close();
    // The blocking curl call gets its own thread, since this one has to keep pumping the main
    // queue while the server works.
    auto first = std::async(std::launch::async, [args = pageRequest(0)] { return runCurl(args); });
    // Waits for the moment when one catalogue has answered and the other has been asked but is
    // still held back. Checking earlier would prove nothing about waiting for the slowest.
    ASSERT_TRUE(pumpUntil([&] { return qobuz->requestCount() == 1 && tidal->answered() == 1; }));
    // A second page asked for while the search runs waits with the first.
    auto second = std::async(std::launch::async, [args = pageRequest(0)] { return runCurl(args); });
    Dispatch::MainQueue::instance().runPending();
    // A wait of zero seconds just polls: the reply must still be outstanding although the library
    // and one catalogue have their results.
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    qobuz->open();
    ASSERT_TRUE(pumpUntil([&] {
        return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    // Both requests ask for offset 0, so both replies must carry the same albums and the same
    // total.
    for (auto* reply : {&first, &second}) {
        const CurlReply answer = reply->get();
        ASSERT_EQ(answer.status, 200) << answer.body;
        rapidjson::Document page;
        page.Parse(answer.body.c_str());
        ASSERT_TRUE(page.IsObject()) << answer.body;
        EXPECT_STREQ(page["objectType"].GetString(), "album");
        // Two albums from the library, two from the first catalogue and one from the second make
        // 5.
        EXPECT_EQ(page["totalItems"].GetInt64(), 5) << answer.body;
        EXPECT_EQ(pageTitles(page),
                  (std::vector<std::string>{"Blue Lines", "Blue Moon", "Blue Note", "Blue Train", "Kind of Blue"}));
    }
    // One request per catalogue for two client requests shows that the second joined the running
    // search instead of starting its own.
    EXPECT_EQ(qobuz->takeRequests(), std::vector<std::string>{"0 25"});
    EXPECT_EQ(tidal->takeRequests(), std::vector<std::string>{"0 25"});
}

}  // namespace TestFile_presenters_lists_AlbumSearchOverTheServerTest
