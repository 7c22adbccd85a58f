// SPDX-License-Identifier: GPL-3.0-or-later
// The global search behind the running server, on a small library, through curl: a client
// opens its search view, searches a text and changes its sources; the answers are the results
// page of the library's hits.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <rapidjson/document.h>

namespace TestFile_presenters_lists_GlobalSearchRemoteTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The server of the base fixture runs over a controller built here by hand. The library file, the
// controller and the login token live in the fixture, so each request of a test meets the state
// the earlier ones left: the searched text and the chosen sources carry over from one call to the
// next.
class GlobalSearchRemoteTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Two of the three albums hold the word searched for; "Giant Steps" must stay out of every
        // answer. The track's own title lacks the word too, though its album has it, so no track
        // section is expected.
        const std::int64_t album = insertAlbum(*library.db, "Blue Train");
        insertAlbum(*library.db, "Kind of Blue");
        insertAlbum(*library.db, "Giant Steps");
        insertTrack(*library.db, "Moment's Notice", album);
        controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false),
                                                       nullptr);
        // The deleter does nothing because the library file keeps owning the database. The pointer
        // must therefore be let go before the library member is destroyed.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        controller->services = std::make_unique<Controller::Services>();
        controller->services->sourceList = std::make_shared<Controller::SourceListPort>();
        // The sidebar's local library and its play queue (a key of no source).
        std::vector<Data::SourceListItem> entries(2);
        entries[0].type = Data::SourceListKind::localLibrary;
        entries[1].type = Data::SourceListKind::playQueue;
        controller->services->sourceList->entries = entries;
        // The lambda reads the member at each call instead of holding a copy, so the host adds no
        // owner to the controller.
        host.navigation = Controller::remoteNavigationHost([this] { return controller; });
    }
    void TearDown() override
    {
        // The base is torn down first, while the controller that the host's lambda returns still
        // exists. Only then are the borrowed database and the controller released, both ahead of
        // the library member.
        RemoteFixture::TearDown();
        controller->libraryDatabase.reset();
        controller.reset();
    }
    CurlReply ask(const std::string& path, const std::string& body)
    {
        // With --data curl sends a POST with a form body. The token goes into the header, so a
        // test must have logged in before its first call.
        return curl({"-H", "X-App-Auth: " + token, "--data", body, url(path)});
    }

    LibraryFile library;
    std::shared_ptr<Controller::AppController> controller;
    std::string token;
};

std::vector<std::string> memberNames(const rapidjson::Value& object)
{
    std::vector<std::string> names;
    // RapidJSON keeps members in the order of the text, so comparing these names also checks the
    // order of the page's sections.
    for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
    return names;
}

std::vector<std::string> albumTitles(const rapidjson::Document& page)
{
    std::vector<std::string> titles;
    // A page without hits has no such member, and RapidJSON asserts when a missing one is indexed;
    // an empty list is the answer instead.
    if (!page.HasMember("resultAlbums")) return titles;
    for (const auto& item : page["resultAlbums"]["items"].GetArray()) titles.emplace_back(item["title"].GetString());
    return titles;
}

}  // namespace

TEST_F(GlobalSearchRemoteTest, ANewTextAndNewSourcesAnswerWithTheResultsPage)
{
    control->setStartupPhase(3);
    token = pairAndLogin("search-1");
    const auto opened = ask("/view/item", "viewType=globalSearch&offset=0&limit=10");
    ASSERT_EQ(opened.status, 200);
    EXPECT_EQ(opened.body, "{}") << "an empty text shows the (empty) history";

    const auto found = ask("/search/newquery", "query=blue");
    ASSERT_EQ(found.status, 200);
    rapidjson::Document page;
    page.Parse(found.body.c_str());
    ASSERT_TRUE(page.IsObject()) << found.body;
    // The whole list of names is compared, so an extra section, such as one for tracks, would fail
    // here as well.
    EXPECT_EQ(memberNames(page), (std::vector<std::string>{"topResults", "resultAlbums"})) << found.body;
    // The items of the top results are an object with keys, unlike those of the albums, which are
    // an array. The key is the same number the last request sends as a source.
    EXPECT_EQ(memberNames(page["topResults"]["items"]), (std::vector<std::string>{"6000"}));
    auto titles = albumTitles(page);
    // Sorted first, so the test does not depend on the order of the hits.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Blue Train", "Kind of Blue"}));

    // Only the play queue, which searches nothing, and a key of no section, which is dropped.
    const auto narrowed = ask("/search/setsources", "sources=[0,5002]");
    ASSERT_EQ(narrowed.status, 200);
    EXPECT_EQ(narrowed.body, "{}");

    // No text is sent, so the two hits come from the "blue" given earlier. The key named twice
    // must not double them: two albums, not four.
    const auto widened = ask("/search/setsources", "sources=[6000,6000,0]");
    ASSERT_EQ(widened.status, 200);
    page.Parse(widened.body.c_str());
    ASSERT_TRUE(page.IsObject()) << widened.body;
    EXPECT_EQ(albumTitles(page).size(), 2u) << widened.body;
}

}  // namespace TestFile_presenters_lists_GlobalSearchRemoteTest
