// SPDX-License-Identifier: GPL-3.0-or-later
// The playing track's actions: the favourite toggle, the add-to-playlist menu and what
// adding to a playlist records for undo.

#include "controller/actions/TrackActions.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_controller_actions_TrackActionsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::PlaylistType;
using Data::Track;

namespace {

// Runs the track actions against a real library database and play queue, with only the streaming
// service faked. Player wires these into a TrackActionsBridge, and the actions read their input
// from it and leave their results there: the favourite button, the menu, the undo stack and the
// callbacks. FakeClient logs each request and answers it at once, so a test then runs the main
// queue before looking at the outcome. Playlist trees are either built by hand with node or read
// from the database.
class FakeClient : public TrackActionsClient {
public:
    // Requests do not change this set; isFavoriteTrack reports just what a test has put in.
    std::set<std::string> favorites;
    // The answer to favourite and add requests. getPlaylist succeeds whatever its value.
    bool accept = true;
    std::vector<std::string> requests;

    bool isFavoriteTrack(const std::string& id) const override { return favorites.count(id) > 0; }
    void addFavoriteTrack(const std::string& id, std::function<void(bool)> answer) override
    {
        requests.push_back("favorite " + id);
        answer(accept);
    }
    void removeFavoriteTrack(const std::string& id, std::function<void(bool)> answer) override
    {
        requests.push_back("unfavorite " + id);
        answer(accept);
    }
    void getPlaylist(const std::string& id, std::function<void(bool, std::optional<Data::Playlist>)> answer) override
    {
        requests.push_back("get " + id);
        Data::Playlist playlist(Streaming::Service::TIDAL, id);
        playlist.title = "Road";
        // A number the test can recognise: it must come back in the add request, logged as "token
        // 8".
        playlist.changeToken = 8;
        answer(true, playlist);
    }
    void addTracksToPlaylist(const std::string& id, const std::vector<std::string>& ids, std::int64_t token,
                             std::function<void(bool)> answer) override
    {
        requests.push_back("add " + id + " " + ids.at(0) + " token " + std::to_string(token));
        answer(accept);
    }
};

// Leaves service and streamingId unset; a streaming group needs both filled in afterwards, the
// first on the group and the second on its playlists.
PlaylistTreeNode node(std::int64_t id, const std::string& title, PlaylistType kind,
                      std::vector<PlaylistTreeNode> children = {})
{
    PlaylistTreeNode n;
    n.playlistId = id;
    n.title = title;
    n.kind = kind;
    n.children = std::move(children);
    return n;
}

// Members are destroyed in reverse order, so the queue goes before the undo stack and the database
// it holds plain pointers to, and the directory goes last.
struct Player {
    Testing::TempDir dir;
    std::unique_ptr<Data::LibraryDatabase> database;
    UndoStack undo;
    std::shared_ptr<LocalPlayQueue> queue;
    std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
    TrackActionsBridge bridge;
    std::vector<std::string> infoLines;
    std::vector<std::string> changes;

    Player()
    {
        database = std::make_unique<Data::LibraryDatabase>((dir.path() / "library.db").string());
        database->createSchema();
        database->registerSqlFunctions();
        database->ensureSqlFunctions();
        queue = LocalPlayQueue::create(database.get(), &undo, nullptr, ShuffleSource::seeded(1));
        bridge.playQueue = queue;
        bridge.database = database.get();
        bridge.undoStack = &undo;
        // Hands out the same fake for every service. It shares the object with the client member,
        // so changing accept later affects requests made through the bridge.
        bridge.client = [c = client](Streaming::Service) -> std::shared_ptr<TrackActionsClient> { return c; };
        bridge.showInfoLine = [this](const std::string& text, int) { infoLines.push_back(text); };
        bridge.favoriteChanged = [this](std::optional<Streaming::Service> service, bool favorite) {
            changes.push_back(std::string(service ? "streaming " : "local ") + (favorite ? "on" : "off"));
        };
    }
    // Makes the track the only entry and the playing one, then runs the main queue so that work
    // posted by the change is finished before the test goes on.
    void play(const Track& track)
    {
        queue->setTracks({track}, 0, false, std::nullopt);
        queue->playingIndex = 0;
        queue->updateTrack(queue->trackAt(0), false);
        Dispatch::MainQueue::instance().runPending();
    }
    // The track must be saved before it is returned, since the tests read its track_id to find the
    // row again.
    Track libraryTrack(const std::string& title)
    {
        Track track(database.get());
        track.title = title;
        track.locationRelPath = title + ".flac";
        EXPECT_TRUE(track.saveSync());
        return track;
    }
    std::int64_t playlist(const std::string& title, int type)
    {
        // The insert and the row id lookup share one runSync block, so the id returned belongs to
        // this insert.
        return database->runSync([&] {
            database->connection().exec("INSERT INTO playlists (title, type) VALUES ('" + title + "', "
                                        + std::to_string(type) + ")");
            return database->connection().lastInsertRowid();
        });
    }
};

}  // namespace

TEST(TrackActions, TheMenuListsLocalPlaylistsAndThoseOfTheTracksService)
{
    Player player;
    // Two entries must vanish from the menu: the folder "Smart only", whose single child is a
    // smart playlist, and "Selected", whose id 6 matches the selected playlist set below.
    PlaylistTreeNode local = node(0, "Library", PlaylistType::sourceGroup,
                                  {node(1, "A", PlaylistType::normal),
                                   node(2, "Smart only", PlaylistType::folder, {node(3, "S", PlaylistType::smart)}),
                                   node(4, "G", PlaylistType::folder, {node(5, "B", PlaylistType::normal)}),
                                   node(6, "Selected", PlaylistType::normal)});
    PlaylistTreeNode tidal = node(0, "TIDAL", PlaylistType::sourceGroup, {node(0, "Road", PlaylistType::streamingNormal)});
    tidal.service = Streaming::Service::TIDAL;
    tidal.children[0].streamingId = "road-1";
    player.bridge.playlistsTree = std::vector<PlaylistTreeNode>{local, tidal};
    player.bridge.selectedPlaylist = Data::Playlist(player.database.get());
    player.bridge.selectedPlaylist->playlistId = 6;

    // Flattens the menu into one line: entries are joined by commas and children stand in braces,
    // so folder G with playlist B reads "G{B;}".
    auto titles = [](const std::vector<MenuItem>& items) {
        std::string text;
        for (const auto& item : items) {
            text += (text.empty() ? "" : ",") + item.title;
            if (!item.children.empty()) {
                text += "{";
                for (const auto& child : item.children) text += child.title + ";";
                text += "}";
            }
        }
        return text;
    };
    const std::string title = Util::localizedString("MoreMenuAddToPlaylist");
    // A local track has no service, so the TIDAL group is left out although the tree contains it.
    player.play(player.libraryTrack("Local"));
    EXPECT_EQ(titles(showAddToPlaylistMenu(player.bridge)), title + ",A,G{B;}");

    Track streaming = Track::makeStreamingTrack(Streaming::Service::TIDAL, 77);
    player.play(streaming);
    auto& menu = showAddToPlaylistMenu(player.bridge);
    EXPECT_EQ(titles(menu), title + ",A,G{B;},TIDAL{Road;}");
    // The last entry is the TIDAL group and its first child is Road. Adding takes two requests:
    // the playlist is fetched first, because the add must carry its change token.
    menu.back().children[0].action();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(player.client->requests, (std::vector<std::string>{"get road-1", "add road-1 77 token 8"}));
    ASSERT_EQ(player.infoLines.size(), 1u);
    EXPECT_FALSE(player.undo.canUndo());  // the service keeps its own history

    player.bridge.playlistsTree.reset();
    // Without a tree even the heading entry is gone.
    EXPECT_TRUE(showAddToPlaylistMenu(player.bridge).empty());
}

TEST(TrackActions, FavouriteToggles)
{
    Player player;
    // Starts at 1 so that the reset to 0 can be seen.
    player.bridge.favoriteButton = 1;
    toggleFavorite(player.bridge);
    EXPECT_EQ(player.bridge.favoriteButton, 0);  // nothing playing

    Track local = player.libraryTrack("Song");
    player.play(local);
    toggleFavorite(player.bridge);
    EXPECT_EQ(player.bridge.favoriteButton, 1);
    EXPECT_TRUE(player.queue->trackAt(0).favoritedDate);
    toggleFavorite(player.bridge);
    EXPECT_EQ(player.bridge.favoriteButton, 0);
    EXPECT_FALSE(player.queue->trackAt(0).favoritedDate);
    EXPECT_EQ(player.changes, (std::vector<std::string>{"local on", "local off"}));

    // A record that only names its library row is marked through that row.
    player.play(local);
    // The toggles above left the row unmarked, so the next one must turn it on. Loading with false
    // gives a bare reference, which the assertion below confirms before the test relies on it.
    player.queue->updateTrack(Track::loadById(player.database.get(), *local.track_id, false), false);
    ASSERT_EQ(player.queue->playingTrack()->type, Data::TrackType::libraryReference);
    toggleFavorite(player.bridge);
    EXPECT_EQ(player.bridge.favoriteButton, 1);
    // Read again from the database, since the mark has to reach the row and not just the record in
    // the queue.
    EXPECT_TRUE(Track::loadById(player.database.get(), *local.track_id, true).favoritedDate);
    EXPECT_EQ(player.changes.back(), "local on");

    player.play(Track::makeStreamingTrack(Streaming::Service::Qobuz, 5));
    // A refusal must leave both the button and the track unmarked. The same toggle is then
    // repeated with an accepting client, so the two results differ only by the service's answer.
    player.client->accept = false;
    toggleFavorite(player.bridge);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(player.bridge.favoriteButton, 0);
    EXPECT_FALSE(player.queue->trackAt(0).favoritedDate);
    player.client->accept = true;
    toggleFavorite(player.bridge);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(player.bridge.favoriteButton, 1);
    EXPECT_TRUE(player.queue->trackAt(0).favoritedDate);
    EXPECT_EQ(player.changes.back(), "streaming on");
}

TEST(TrackActions, AddingToALocalPlaylistIsUndoneOnlyWhenItHappened)
{
    Player player;
    Track first = player.libraryTrack("First");
    Track playing = player.libraryTrack("Playing");
    // Longer than the 249 bytes allowed for the undo name and the info line, so both have to be
    // shortened.
    const std::string longTitle(300, 'x');
    std::int64_t mix = player.playlist(longTitle, 0);
    std::int64_t smart = player.playlist("Smart", 1);
    // The playlist starts with one entry, so undo must remove just the added track and not empty
    // the list.
    ASSERT_TRUE(Data::Playlist(player.database.get(), mix).appendTracks({*first.track_id}));
    // The smart playlist is entered as a normal node on purpose. The menu then offers it, and the
    // refusal has to come from the add itself, which goes by the type stored in the database.
    player.bridge.playlistsTree = std::vector<PlaylistTreeNode>{node(
        0, "Library", PlaylistType::sourceGroup,
        {node(mix, longTitle, PlaylistType::normal), node(smart, "Smart", PlaylistType::normal)})};
    player.play(playing);
    auto& menu = showAddToPlaylistMenu(player.bridge);
    // The heading comes first, so menu[1] is the long-titled playlist and menu[2] the smart one.
    ASSERT_EQ(menu.size(), 3u);

    menu[2].action();  // refused: a rule-based playlist takes no entries
    EXPECT_FALSE(player.undo.canUndo());
    EXPECT_TRUE(player.infoLines.empty());

    menu[1].action();
    // Reads the entries from the database on each call, so every check sees what is stored after
    // the add, the undo or the redo.
    auto ids = [&] {
        std::vector<std::int64_t> result;
        for (const auto& entry : Data::Playlist(player.database.get(), mix).trackEntries()) result.push_back(entry.trackId);
        return result;
    };
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{*first.track_id, *playing.track_id}));
    ASSERT_EQ(player.undo.undoCount(), 1u);
    EXPECT_LE(player.undo.undoName().size(), 249u);
    ASSERT_EQ(player.infoLines.size(), 1u);
    EXPECT_LE(player.infoLines[0].size(), 249u);
    ASSERT_TRUE(player.undo.undo());
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{*first.track_id}));
    ASSERT_TRUE(player.undo.redo());
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{*first.track_id, *playing.track_id}));
}

TEST(TrackActions, TheLibraryTreeNestsFoldersAndLeavesOtherKindsOut)
{
    Player player;
    std::int64_t folder = player.playlist("Folder", 2);
    player.playlist("Top", 0);
    player.playlist("History", 18);
    std::int64_t inner = player.playlist("Inner", 0);
    // The helper inserts playlists without a parent, so Inner is moved into the folder afterwards.
    player.database->runSync([&] {
        player.database->connection().exec("UPDATE playlists SET parent_id = " + std::to_string(folder)
                                           + " WHERE playlist_id = " + std::to_string(inner));
    });
    auto tree = libraryPlaylistsTree(*player.database);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].kind, PlaylistType::sourceGroup);
    // Four rows give two entries at the top: Inner moves below Folder, and History, with type 18,
    // is left out.
    ASSERT_EQ(tree[0].children.size(), 2u);
    EXPECT_EQ(tree[0].children[0].title, "Folder");
    ASSERT_EQ(tree[0].children[0].children.size(), 1u);
    EXPECT_EQ(tree[0].children[0].children[0].title, "Inner");
    EXPECT_EQ(tree[0].children[1].title, "Top");
}

}  // namespace TestFile_controller_actions_TrackActionsTest
