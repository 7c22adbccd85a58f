// SPDX-License-Identifier: GPL-3.0-or-later
// The list models behind a running remote server: curl asks for pages of the favourite
// tracks, the play history and a folder's albums; a client that holds a view and receives
// events is sent that view's reload event once its rows change, another client nothing.

#include "tests/presenters/navigation/NavigationServerFixture.h"
#include "tests/support/SourceTree.h"

#include <rapidjson/document.h>

#include <sstream>

namespace TestFile_presenters_navigation_ListViewsOverTheServerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

class ListViewsOverTheServer : public NavigationServerFixture {
protected:
    void fillLibrary() override
    {
        const std::int64_t album = insertAlbum(*library.db, "Folder album");
        favorite = insertTrack(*library.db, "Loved", album);
        played = insertTrack(*library.db, "Played", album);
        std::ostringstream sql;
        sql << "UPDATE albums SET parent_dev_or_strmid = 'dev', parent_folder = 'A' WHERE album_id = " << album << ";"
            << "UPDATE tracks SET location_dev_or_strmid = 'dev', parent_folder = 'A', total_time_seconds = 60;"
            << "UPDATE tracks SET favorite_date = 2451544.5 WHERE track_id = " << favorite << ";"
            << "UPDATE tracks SET play_count = 1, last_played_date = 2451545.5 WHERE track_id = " << played << ";";
        execSql(*library.db, sql.str());
    }

    std::int64_t favorite = 0;
    std::int64_t played = 0;
};

}  // namespace

TEST_F(ListViewsOverTheServer, PagesComeFromTheLibraryAndOnlyTheViewsClientHearsOfItsChange)
{
    control->setStartupPhase(3);
    // The lists tell the clients through the controller's remote control.
    controller->remoteControl = control;
    const std::string holder = pairAndLogin("views-1", true);
    const std::string other = pairAndLogin("views-2", true);

    struct Case {
        std::string body;
        std::string objectType;
        std::string firstTitle;
    };
    const std::vector<Case> cases = {
        {"viewType=tracksFavorites", "track", "Loved"},
        {"viewType=tracksHistory", "track", "Played"},
        {"viewType=localFolderAlbums&stringId=dev&otherStringId=A", "album", "Folder album"},
    };
    std::int64_t favoritesView = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = ask(holder, c.body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        rapidjson::Document page;
        page.Parse(reply.body.c_str());
        ASSERT_TRUE(page.IsObject()) << reply.body;
        EXPECT_EQ(std::string(page["objectType"].GetString()), c.objectType);
        EXPECT_EQ(page["totalItems"].GetUint64(), 1u);
        ASSERT_EQ(page["items"].Size(), 1u);
        EXPECT_EQ(std::string(page["items"][0]["title"].GetString()), c.firstTitle);
        ASSERT_TRUE(page.HasMember("viewId"));
        if (c.body == "viewType=tracksFavorites") favoritesView = page["viewId"].GetInt64();
    }
    ASSERT_GE(favoritesView, 0);

    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
    auto holderClient = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, address, holder,
                        R"([{"untilContains":"\"type\":\"view\"","count":1}])"});
    });
    auto otherClient = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, address, other, R"([{"untilContains":"marker","count":1}])"});
    });
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 2; }));

    // The favourite track changes: its list reloads and tells the client holding it.
    execSql(*library.db, "UPDATE tracks SET title = 'Loved more' WHERE track_id = " + std::to_string(favorite));
    ASSERT_TRUE(pumpUntil([&] { return holderClient.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // Then one line every client is sent: had the other client been sent the view event, it
    // would stand before this line on its connection.
    control->currentServer()->sendInfoLine("marker");
    const auto holderResult = holderClient.get();
    pumpUntil([&] { return otherClient.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto otherResult = otherClient.get();
    ASSERT_EQ(holderResult.exitStatus, 0) << holderResult.errors;
    ASSERT_EQ(otherResult.exitStatus, 0) << otherResult.errors;
    const std::string expected = "\"R{\\\"type\\\":\\\"view\\\",\\n\\\"id\\\":" + std::to_string(favoritesView) + "}\"";
    EXPECT_NE(holderResult.output.find(expected), std::string::npos) << holderResult.output;
    EXPECT_EQ(otherResult.output.find("\\\"view\\\""), std::string::npos) << otherResult.output;
}

}  // namespace TestFile_presenters_navigation_ListViewsOverTheServerTest
