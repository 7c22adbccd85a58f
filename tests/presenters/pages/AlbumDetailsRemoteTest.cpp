// SPDX-License-Identifier: GPL-3.0-or-later
// The album page as a remote client sees it over curl: the header members of a library
// album in the order the client reads them, its sections in page order, the tracks page of
// its first section, and a streaming album that no client can fetch.

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/records/StackContentKind.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace TestFile_presenters_pages_AlbumDetailsRemoteTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Seeds one library album, serves it through a remote host and checks the JSON that comes back
// over curl. The fixture writes the rows and builds the controller while the host is being
// configured, and each test then logs in, stores the token and sends its requests with it. The
// stack reply gives the header and the sections, and the library test feeds a section's view type
// back into an item request. The controller borrows the fixture's database, so teardown has to let
// go of it in a fixed order.
class AlbumDetailsRemoteTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        album = insertAlbum(*library.db, "Quiet Rooms");
        const auto artist = insertArtist(*library.db, "Nina Park");
        linkAlbumArtist(*library.db, album, artist);
        // Three tracks of 200 seconds each give the 3 items and the 600 second total that the
        // tracks page is checked against.
        for (const char* title : {"One", "Two", "Three"}) {
            const auto track = insertTrack(*library.db, title, album);
            execSql(*library.db, "UPDATE tracks SET total_time_seconds = 200 WHERE track_id = " + std::to_string(track));
        }
        // These columns feed the header checks: the label and rating come back as they are, the
        // set favorite date makes favorite true, and 24 bits at 96000 Hz makes hires true.
        execSql(*library.db, "UPDATE albums SET label = 'House', rating = 80, bitdepth = 24, sample_rate = 96000, "
                             "favorite_date = 2460000.5 WHERE album_id = " +
                                 std::to_string(album));
        controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false),
                                                       nullptr);
        // The empty deleter makes this a borrowed pointer: library keeps ownership of the
        // database, and dropping the shared pointer must not delete it a second time.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        // The callback captures the fixture and reads the controller member on each call, so the
        // fixture must outlive any use of it by the host.
        host.navigation = Controller::remoteNavigationHost([this] { return controller; });
    }
    void TearDown() override
    {
        // The base goes first, while the controller the navigation callback hands out still
        // exists. The borrowed database pointer and then the controller are dropped afterwards,
        // before the library member is destroyed.
        RemoteFixture::TearDown();
        controller->libraryDatabase.reset();
        controller.reset();
    }
    CurlReply ask(const std::string& path, const std::string& body)
    {
        // With --data curl sends a form-encoded POST. The token is read at call time, so a test
        // has to log in before it calls this.
        return curl({"-H", "X-App-Auth: " + token, "--data", body, url(path)});
    }

    LibraryFile library;
    std::int64_t album = 0;
    std::shared_ptr<Controller::AppController> controller;
    std::string token;
};

// RapidJSON iterates members in document order and keeps repeated names, so comparing this list
// also catches a moved or duplicated member.
std::vector<std::string> albumPageMembers(const rapidjson::Value& object)
{
    std::vector<std::string> names;
    for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
    return names;
}

// Needs a views array whose entries each have a string viewType, because RapidJSON asserts on a
// missing member or a wrong type instead of returning an error.
std::vector<std::string> albumPageViews(const rapidjson::Document& document)
{
    std::vector<std::string> kinds;
    for (const auto& view : document["views"].GetArray()) kinds.emplace_back(view["viewType"].GetString());
    return kinds;
}

}  // namespace

TEST_F(AlbumDetailsRemoteTest, ALibraryAlbumsHeaderSectionsAndTracksOverCurl)
{
    control->setStartupPhase(3);
    token = pairAndLogin("album-page");
    const auto stack =
        ask("/view/stack", "viewType=albumDetails&otherStringId=library&integerId=" + std::to_string(album));
    // A fatal check with the body attached: parsing an error reply would only hide the real cause
    // behind later failures.
    ASSERT_EQ(stack.status, 200) << stack.body;
    rapidjson::Document document;
    document.Parse(stack.body.c_str());
    ASSERT_TRUE(document.IsObject() && document.HasMember("header")) << stack.body;
    const auto& header = document["header"];
    // The whole list is compared, so an added, missing or reordered header member fails here even
    // when its value is right.
    EXPECT_EQ(albumPageMembers(header),
              (std::vector<std::string>{"id", "isComplete", "type", "objectSource", "vignettesViewType", "tabs",
                                        "albumArtists", "albumLabel", "albumRating", "favorite", "hires", "mqa",
                                        "techSpecs", "title", "secondaryInfoLine", "image",
                                        "imageShallAspectFill", "text", "playAllItem", "canSortView", "canFilterView",
                                        "nbActiveFilters"}))
        << stack.body;
    EXPECT_STREQ(header["type"].GetString(), "album");
    EXPECT_STREQ(header["title"].GetString(), "Quiet Rooms");
    EXPECT_STREQ(header["albumLabel"].GetString(), "House");
    EXPECT_EQ(header["albumRating"].GetInt(), 80);
    EXPECT_TRUE(header["favorite"].GetBool());
    EXPECT_TRUE(header["hires"].GetBool());
    EXPECT_EQ(header["playAllItem"].GetUint64(), 0u);
    // Section kinds are compared by the name looked up from their number, and their order counts:
    // kind 35 has to come before kind 14.
    EXPECT_EQ(albumPageViews(document),
              (std::vector<std::string>{std::string(Data::stackContentKindName(35)),
                                        std::string(Data::stackContentKindName(14))}));

    // The first section's tracks.
    const auto& tracksView = document["views"][0];
    // The view type is taken from the stack reply and not written out here, so the test follows
    // the same path as a client opening that section.
    const auto tracks = ask("/view/item", "viewType=" + std::string(tracksView["viewType"].GetString()) +
                                              "&integerId=" + std::to_string(album) + "&otherStringId=library");
    ASSERT_EQ(tracks.status, 200) << tracks.body;
    rapidjson::Document page;
    page.Parse(tracks.body.c_str());
    ASSERT_TRUE(page.IsObject()) << tracks.body;
    EXPECT_STREQ(page["objectType"].GetString(), "track");
    EXPECT_EQ(page["totalItems"].GetUint64(), 3u);
    EXPECT_DOUBLE_EQ(page["totalDuration"].GetDouble(), 600.0);
}

TEST_F(AlbumDetailsRemoteTest, AStreamingAlbumWithoutClientIsShownAsNotAvailableWithItsTracksSection)
{
    control->setStartupPhase(3);
    token = pairAndLogin("album-page-2");
    // The album is named by service and string id, with no integerId, since it has no row in the
    // library.
    const auto stack = ask("/view/stack", "viewType=albumDetails&otherStringId=streamingTemp&service=tidal&stringId=t-9");
    // An album that can't be fetched still answers 200 with a full page; the unavailability shows
    // in the header title.
    ASSERT_EQ(stack.status, 200) << stack.body;
    rapidjson::Document document;
    document.Parse(stack.body.c_str());
    ASSERT_TRUE(document.IsObject()) << stack.body;
    EXPECT_STREQ(document["header"]["objectSource"].GetString(), "streamingTemp");
    EXPECT_NE(std::string(document["header"]["title"].GetString()).find("TIDAL"), std::string::npos) << stack.body;
    // TIDAL finds similar albums by the album's identifier, so that section stays.
    ASSERT_EQ(albumPageViews(document), (std::vector<std::string>{std::string(Data::stackContentKindName(35)),
                                                                  std::string(Data::stackContentKindName(15))}));
    // The id and service from the request have to come back on the first section, so that a client
    // can ask for its tracks without remembering them.
    EXPECT_STREQ(document["views"][0]["stringId"].GetString(), "t-9");
    EXPECT_STREQ(document["views"][0]["service"].GetString(), "tidal");
}

}  // namespace TestFile_presenters_pages_AlbumDetailsRemoteTest
