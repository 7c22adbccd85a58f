// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists browse page behind a running remote server: curl asks for the page's stack and
// for its section's tiles, a folder tile's section lists that folder, a playlist's page opens.

#include "presenters/navigation/RemoteNavigationAdapter.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <rapidjson/document.h>

namespace TestFile_presenters_navigation_PlaylistsBrowseOverTheServerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Runs the application's own navigation over a small library of folders and playlists. The rows
// are saved and the controller is wired to the host in configureHost, so the test itself only logs
// in and compares what curl gets back.
class PlaylistsBrowseOverTheServer : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Both folders are saved before their contents, because the ids returned here become the
        // parent ids below. The titles mix upper and lower case on purpose: in plain byte order "B
        // folder" and "Top" would come before "a folder".
        folderA = save("a folder", Data::PlaylistType::folder);
        folderB = save("B folder", Data::PlaylistType::folder);
        save("inside a", Data::PlaylistType::normal, folderA);
        save("Also inside a", Data::PlaylistType::smart, folderA);
        save("inside B", Data::PlaylistType::normal, folderB);
        top = save("Top", Data::PlaylistType::normal);
        save("another", Data::PlaylistType::normal);
        controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false),
                                                       nullptr);
        // The empty deleter makes this pointer a loan: the fixture's library keeps the database,
        // and dropping the controller's pointer does not delete it.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        // The closure reads the member at each call, so it returns whatever controller the fixture
        // holds at that moment.
        host.navigation = Controller::remoteNavigationHost([this] { return controller; });
    }
    void TearDown() override
    {
        // The base is torn down first, while the controller that the navigation closure returns
        // still exists. The library is then taken from the controller before the controller itself
        // is released.
        RemoteFixture::TearDown();
        controller->libraryDatabase.reset();
        controller.reset();
    }
    // Without a parent the playlist stands at the top level. A failed save is reported but does
    // not stop the set-up; a missing id then comes back as 0.
    std::int64_t save(const std::string& title, Data::PlaylistType type, std::optional<std::int64_t> parent = {})
    {
        Data::Playlist playlist(library.db.get());
        playlist.title = title;
        playlist.type = type;
        playlist.parentId = parent;
        EXPECT_TRUE(playlist.save());
        return playlist.playlistId.value_or(0);
    }
    // The --data option makes curl send a POST with the body as a form. The token has to be filled
    // by the login first.
    CurlReply ask(const std::string& path, const std::string& body)
    {
        return curl({"-H", "X-App-Auth: " + token, "--data", body, url(path)});
    }
    // Keeps the titles in the order of the reply, so a comparison checks the sorting as well as
    // the content.
    std::vector<std::string> tileTitles(const std::string& body)
    {
        const auto reply = ask("/view/item", body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        rapidjson::Document page;
        page.Parse(reply.body.c_str());
        std::vector<std::string> titles;
        // Members may only be read from an object that has them, so an unusable reply is reported
        // with its text and gives an empty list.
        if (!page.IsObject() || !page.HasMember("items")) {
            ADD_FAILURE() << reply.body;
            return titles;
        }
        EXPECT_EQ(std::string(page["objectType"].GetString()), "playlist");
        for (const auto& item : page["items"].GetArray()) titles.emplace_back(item["title"].GetString());
        return titles;
    }

    LibraryFile library;
    std::shared_ptr<Controller::AppController> controller;
    std::string token;
    std::int64_t folderA = 0, folderB = 0, top = 0;
};

}  // namespace

TEST_F(PlaylistsBrowseOverTheServer, TheTopPageFoldersAndPlaylistsComeFromTheLibrary)
{
    control->setStartupPhase(3);
    token = pairAndLogin("browse-1");
    const auto stack = ask("/view/stack", "viewType=playlistsBrowse&otherStringId=root");
    ASSERT_EQ(stack.status, 200) << stack.body;
    EXPECT_NE(stack.body.find("\"viewType\":\"playlistsBrowse\""), std::string::npos) << stack.body;

    // Titles compared without case; a page of the library alone has no groups.
    EXPECT_EQ(tileTitles("viewType=playlistsBrowse&otherStringId=root"),
              (std::vector<std::string>{"a folder", "another", "B folder", "Top"}));
    // A folder is named by its id, where the top page is named by the text "root". Normal and
    // smart playlists are listed together.
    EXPECT_EQ(tileTitles("viewType=playlistsBrowse&integerId=" + std::to_string(folderA)),
              (std::vector<std::string>{"Also inside a", "inside a"}));
    EXPECT_EQ(tileTitles("viewType=playlistsBrowse&integerId=" + std::to_string(folderB)),
              std::vector<std::string>{"inside B"});
    // A playlist tile leads to its details page.
    const auto details = ask("/view/stack", "viewType=playlistDetails&integerId=" + std::to_string(top));
    EXPECT_EQ(details.status, 200) << details.body;
}

}  // namespace TestFile_presenters_navigation_PlaylistsBrowseOverTheServerTest
