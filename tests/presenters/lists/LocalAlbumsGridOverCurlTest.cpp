// SPDX-License-Identifier: GPL-3.0-or-later
// The local albums grid behind a running remote server, with a real play queue: curl asks
// /view/item for the library's grid grouped by album artist (tiles, groups, totals), plays one
// tile and then the whole grid through /playqueue/add/viewitem, and reads the play queue's own
// page back. The whole grid plays the playlist's tracks in the order its track list shows,
// within the filter browser's choices; a tile index past the tiles is refused and leaves the
// queue as it was.

#include "tests/presenters/navigation/NavigationServerFixture.h"

#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/FilterBrowserCriterion.h"

#include <rapidjson/document.h>

#include <map>
#include <sstream>

namespace TestFile_presenters_lists_LocalAlbumsGridOverCurlTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

class LocalAlbumsGridOverCurl : public NavigationServerFixture {
protected:
    void fillLibrary() override
    {
        const auto ann = insertArtist(*library.db, "Ann");
        const auto bob = insertArtist(*library.db, "Bob");
        // (album, album artist, title, disc, track, genre), out of play order.
        struct Row {
            const char* album;
            std::int64_t artist;
            const char* title;
            int disc;
            int track;
            const char* genre;
        };
        const Row rows[] = {
            {"Blue", ann, "Blue three", 2, 1, "Jazz"}, {"Blue", ann, "Blue one", 1, 1, "Jazz"},
            {"Red", bob, "Red one", 1, 1, "Jazz"},     {"Blue", ann, "Blue two", 1, 2, "Rock"},
            {"Green", ann, "Green one", 1, 1, "Jazz"},
        };
        std::map<std::string, std::int64_t> albums;
        for (const Row& row : rows) {
            auto [at, fresh] = albums.emplace(row.album, 0);
            if (fresh) {
                at->second = insertAlbum(*library.db, row.album);
                linkAlbumArtist(*library.db, at->second, row.artist);
            }
            const auto track = insertTrack(*library.db, row.title, at->second);
            linkTrackArtist(*library.db, track, row.artist);
            std::ostringstream sql;
            sql << "UPDATE tracks SET disc_number = " << row.disc << ", track_number = " << row.track << ", genre = '"
                << row.genre << "', location_dev_or_strmid = 'dev', total_time_seconds = 60"
                // The sort keys the library's save writes, as plain bytes of the names.
                << ", sort_binary_album = CAST('" << row.album << "' AS BLOB), sort_binary_album_artists = CAST('"
                << (row.artist == ann ? "Ann" : "Bob") << "' AS BLOB) WHERE track_id = " << track;
            execSql(*library.db, sql.str());
            trackIds[row.title] = track;
        }
    }

    void configureHost(Remote::RemoteHost& host) override
    {
        NavigationServerFixture::configureHost(host);
        controller->preferences->setLibraryAlbumCollectionSortDescriptors({{3, true}, {2, true}});
        controller->preferences->setLibraryAlbumCollectionIsGrouping(true);
        controller->preferences->setLibraryTrackListSortDescriptors({{0, true}});
        undo = std::make_shared<Controller::UndoStack>();
        queue = Controller::LocalPlayQueue::create(library.db.get(), undo.get(), nullptr,
                                                   Controller::ShuffleSource::seeded(3));
        controller->services = std::make_unique<Controller::Services>();
        controller->services->playbackController = Controller::PlaybackController::create({}, queue, nullptr);
    }
    void TearDown() override
    {
        controller->services.reset();
        NavigationServerFixture::TearDown();
    }

    rapidjson::Document page(const std::string& body)
    {
        const auto reply = ask(token, body);
        EXPECT_EQ(reply.status, 200) << body << "\n" << reply.body;
        rapidjson::Document json;
        json.Parse(reply.body.c_str());
        EXPECT_TRUE(json.IsObject()) << reply.body;
        return json;
    }
    // The titles of the play queue's page, in queue order, as a client that opens it now
    // reads them (a client's open view follows the queue through the player's events).
    std::vector<std::string> queuedTitles()
    {
        const std::string reader = pairAndLogin("queue-reader-" + std::to_string(++m_readers));
        const auto reply = ask(reader, "viewType=tracksPlayQueue&offset=0&limit=50");
        EXPECT_EQ(reply.status, 200) << reply.body;
        rapidjson::Document json;
        json.Parse(reply.body.c_str());
        std::vector<std::string> titles;
        if (!json.IsObject() || !json.HasMember("items")) return titles;
        for (const auto& item : json["items"].GetArray()) titles.emplace_back(item["title"].GetString());
        return titles;
    }
    CurlReply play(const std::string& grid, const std::string& extra)
    {
        return curl({"-H", "X-App-Auth: " + token, "--data", grid + "&insertAction=replace" + extra,
                     url("/playqueue/add/viewitem")});
    }
    // The grid's section as the library's albums page names it.
    std::string librarySection()
    {
        const auto reply = curl({"-H", "X-App-Auth: " + token, "--data", "viewType=albumsList", url("/view/stack")});
        rapidjson::Document stack;
        stack.Parse(reply.body.c_str());
        EXPECT_TRUE(stack.IsObject() && stack.HasMember("views")) << reply.body;
        if (!stack.IsObject() || !stack.HasMember("views") || stack["views"].Empty()) return {};
        const auto& view = stack["views"][0];
        EXPECT_EQ(std::string(view["viewType"].GetString()), "albumsLocal");
        return "viewType=albumsLocal&integerId=" + std::to_string(view["integerId"].GetInt64());
    }

    std::string token;
    std::map<std::string, std::int64_t> trackIds;
    std::shared_ptr<Controller::UndoStack> undo;
    std::shared_ptr<Controller::LocalPlayQueue> queue;

private:
    int m_readers = 0;
};

}  // namespace

TEST_F(LocalAlbumsGridOverCurl, TilesGroupsAndTotalsThenATileAndTheWholeGridPlay)
{
    control->setStartupPhase(3);
    token = pairAndLogin("albums-grid");
    const std::string grid = librarySection();
    ASSERT_FALSE(grid.empty());

    const auto tiles = page(grid + "&offset=0&limit=50");
    ASSERT_TRUE(tiles.HasMember("items"));
    std::vector<std::string> titles;
    for (const auto& item : tiles["items"].GetArray()) titles.emplace_back(item["title"].GetString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Blue", "Green", "Red"}));
    EXPECT_EQ(tiles["totalItems"].GetInt64(), 3);
    EXPECT_EQ(tiles["totalTracks"].GetInt64(), 5);
    EXPECT_DOUBLE_EQ(tiles["totalDuration"].GetDouble(), 300.0);
    // Grouped by album artist: each tile names its group.
    std::vector<std::string> groups;
    for (const auto& item : tiles["items"].GetArray()) groups.emplace_back(item["groupingKeyValue"].GetString());
    EXPECT_EQ(groups, (std::vector<std::string>{"Ann", "Ann", "Bob"}));

    // One tile: its album's tracks in disc and track order.
    const auto one = play(grid, "&itemIndex=0");
    ASSERT_EQ(one.status, 200) << one.body;
    const std::vector<std::string> blue{"Blue one", "Blue two", "Blue three"};
    ASSERT_TRUE(pumpUntil([&] { return queue->count() == 3; }));
    EXPECT_EQ(queuedTitles(), blue);

    // A tile that is not there plays nothing and keeps the queue.
    const auto past = play(grid, "&itemIndex=3");
    EXPECT_EQ(past.status, 400) << past.body;
    EXPECT_EQ(queuedTitles(), blue);

    // The whole grid: every track in the track list's sort (by title).
    const auto whole = play(grid, "");
    ASSERT_EQ(whole.status, 200) << whole.body;
    ASSERT_TRUE(pumpUntil([&] { return queue->count() == 5; }));
    EXPECT_EQ(queuedTitles(),
              (std::vector<std::string>{"Blue one", "Blue three", "Blue two", "Green one", "Red one"}));
}

TEST_F(LocalAlbumsGridOverCurl, TheWholeGridKeepsAPlainPlaylistsOrderAndTheFilterBrowsersChoice)
{
    control->setStartupPhase(3);
    Data::Playlist mine(library.db.get());
    mine.title = "Mine";
    ASSERT_TRUE(mine.save());
    ASSERT_TRUE(mine.appendTracks({trackIds["Red one"], trackIds["Blue two"], trackIds["Green one"], trackIds["Blue one"]}));
    const std::string grid = "viewType=albumsLocal&integerId=" + std::to_string(*mine.playlistId);

    struct Case {
        const char* behaviour;
        bool sortManualPlaylists;
        std::vector<Data::FilterBrowserCriterion> filter;
        std::vector<std::string> queued;
    };
    const std::vector<Case> cases = {
        {"its own order", false, {}, {"Red one", "Blue two", "Green one", "Blue one"}},
        {"sorted when manual playlists take the sort", true, {}, {"Blue one", "Blue two", "Green one", "Red one"}},
        {"only the genre the filter browser chose", false,
         {Data::FilterBrowserCriterion(5, {std::string("Jazz")}, "Genres")}, {"Red one", "Green one", "Blue one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        controller->preferences->setValue("LibraryTrackListSortManualPlaylists", c.sortManualPlaylists ? "1" : "0");
        mine.filterBrowser = c.filter;
        ASSERT_TRUE(mine.save());
        // Each case is a client of its own, whose grid reads the playlist as it is now.
        token = pairAndLogin("albums-grid-case-" + std::to_string(&c - cases.data()));
        queue->prune(false);
        ASSERT_TRUE(pumpUntil([&] { return queue->count() == 0; }));
        const auto reply = play(grid, "");
        ASSERT_EQ(reply.status, 200) << reply.body;
        ASSERT_TRUE(pumpUntil([&] { return queue->count() == c.queued.size(); }));
        EXPECT_EQ(queuedTitles(), c.queued);
    }
}

}  // namespace TestFile_presenters_lists_LocalAlbumsGridOverCurlTest
