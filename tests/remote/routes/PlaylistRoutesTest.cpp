// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist tree through the remote: one level listed at a time (library folders, source
// groups, a streaming service's playlists), and playlists moved between folders, with the
// rows read back by the sqlite3 shell.

#include "library/preferences/LibraryPreferences.h"
#include "tests/remote/routes/LibraryRemoteFixture.h"

namespace TestFile_remote_routes_PlaylistRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

using Streaming::Service;

class PlaylistRoutesTest : public LibraryRemoteFixture {
protected:
    // Inserts by SQL rather than through the library's own classes, so any type number can be
    // stored, special ones included. The title is pasted into the statement unescaped and must not
    // hold a single quote. With no parent the column gets NULL, which is how the top level is
    // stored.
    std::int64_t row(const std::string& title, int type, std::optional<std::int64_t> parent = std::nullopt)
    {
        execSql(*database, "INSERT INTO playlists (title, type, viewtype, parent_id) VALUES ('" + title + "', " +
                               std::to_string(type) + ", 1, " + (parent ? std::to_string(*parent) : "NULL") + ")");
        // The row just inserted has the largest id, so tests that create rows in sequence get
        // rising ids.
        return queryInt(*database, "SELECT MAX(playlist_id) FROM playlists");
    }
    // A library playlist as the list writes it, with no optional field but the parent.
    static std::string local(std::int64_t id, const std::string& title, const std::string& type,
                             std::optional<std::int64_t> parent = std::nullopt)
    {
        // Replies are compared as whole strings, so the order of the keys matters here. At the top
        // level parentId is left out altogether, not written as null.
        return "{\"playlist_id\":" + std::to_string(id) + ",\"title\":\"" + title + "\",\"type\":\"" + type +
               "\",\"viewType\":\"track\",\"viewScrollPosition\":0,\"isFilterBrowserExpanded\":false" +
               (parent ? ",\"parentId\":" + std::to_string(*parent) : std::string()) + "}";
    }
    static std::string streaming(const std::string& word, const std::string& id, const std::string& title)
    {
        // Unlike a library playlist, this one carries a service and streamingId in place of
        // playlist_id, and no isFilterBrowserExpanded.
        return "{\"service\":\"" + word + "\",\"streamingId\":\"" + id + "\",\"title\":\"" + title +
               "\",\"type\":\"streamingNormal\",\"viewType\":\"track\",\"viewScrollPosition\":0}";
    }
    static Data::Playlist streamingRecord(Service service, const std::string& id, const std::string& title)
    {
        // Only title and type are set; the view type and scroll position that streaming() expects
        // come from the record's defaults.
        Data::Playlist playlist(service, id);
        playlist.title = title;
        playlist.type = Data::PlaylistType::streamingNormal;
        return playlist;
    }
    std::string parents()
    {
        // Writes the whole tree as one line, such as "1:- 2:- 3:2" for two top-level rows and one
        // inside row 2. The coalesce is needed because joining text with NULL gives NULL, and
        // group_concat would then drop the top-level rows silently. The subquery fixes the order
        // by id.
        return queryText(*database, "SELECT group_concat(playlist_id || ':' || coalesce(parent_id, '-'), ' ') FROM "
                                    "(SELECT * FROM playlists ORDER BY playlist_id)");
    }
};

// Deep sits two levels below "b folder" and appears in no expected reply, which shows that neither
// the top nor a folder listing descends further than one level.
TEST_F(PlaylistRoutesTest, ListsOneLevel)
{
    const auto folder = row("b folder", 2);
    const auto plain = row("A list", 0);
    const auto smart = row("c smart", 1);
    // Types 18 and 15 are special playlists: both are at the top level, yet the expected top list
    // leaves them out.
    row("History", 18);
    row("Library", 15);
    const auto inner = row("Inner", 2, folder);
    row("Deep", 0, inner);
    const std::string top = "[" + local(plain, "A list", "normal") + "," + local(folder, "b folder", "folder") + "," +
                            local(smart, "c smart", "smart") + "]";
    const std::string folderText = std::to_string(folder);

    // The ids are read leniently: the folder's id followed by "xy" still finds the folder, while
    // "xy" alone counts as no id and gives the top. A well-formed id that matches nothing gives an
    // empty list instead. The service is looked at before playlist_id, so naming tidal with a real
    // folder's id gives "[]", not the folder's children.
    const struct {
        const char* behaviour;
        std::string body;
        std::string json;
    } cases[] = {
        {"the top level: plain, smart and folders by title, no special playlist", "", top},
        {"a folder's children", "playlist_id=" + folderText, "[" + local(inner, "Inner", "folder", folder) + "]"},
        {"an id read up to its first letter", "playlist_id=" + folderText + "xy",
         "[" + local(inner, "Inner", "folder", folder) + "]"},
        {"an id that is no number lists the top", "playlist_id=xy", top},
        {"a plain playlist has no children", "playlist_id=" + std::to_string(plain), "[]"},
        {"an unknown folder lists nothing", "playlist_id=999999", "[]"},
        {"a service word in capitals is no service", "service=Qobuz", top},
        {"a service without a client", "service=tidal&playlist_id=" + folderText, "[]"},
        {"the iTunes library is never open here", "iTunesPlaylist=1", "[]"},
        {"source groups win over a service", "sourceGroups=TRUE&service=tidal",
         R"([{"title":"My Playlists","type":"sourceGroup"}])"},
    };
    for (const auto& c : cases) {
        const auto reply = send("POST", "/playlist/list", c.body);
        EXPECT_EQ(reply.status, 200) << c.behaviour;
        EXPECT_EQ(reply.body, c.json) << c.behaviour;
        EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos) << c.behaviour;
    }
}

TEST_F(PlaylistRoutesTest, SourceGroupsAndStreamingPlaylists)
{
    preferences = std::make_shared<Data::LibraryPreferences>(*database);
    // A stored value under this key is what brings the iTunes group into the source groups; the
    // previous test stores none and expects only My Playlists.
    preferences->setValue("LibraryLastiTunesSynchronization", "12345");
    const auto qobuz = addClient(Service::Qobuz);
    // Given out of order, so that the sorted reply can't come from simply keeping the cache's
    // order.
    qobuz->setCache({streamingRecord(Service::Qobuz, "3", "zebra"), streamingRecord(Service::Qobuz, "1", "Alpha"),
                     streamingRecord(Service::Qobuz, "2", "beta")});
    const auto tidal = addClient(Service::TIDAL);
    // Being signed out keeps TIDAL out of the source groups, though its playlists can still be
    // listed by naming the service.
    tidal->loggedIn = false;
    // These reach the reply only through a fetch. "day" must come before "Night", which a plain
    // byte comparison would reverse, since capitals sort before small letters.
    tidal->onService = {streamingRecord(Service::TIDAL, "t2", "Night"), streamingRecord(Service::TIDAL, "t1", "day")};
    const auto hra = addClient(Service::HRA);  // signed in, but nothing on the service
    hra->setCache({});

    // The calls column tells a cached answer from a fetched one. Qobuz has a filled cache and must
    // cause no call; the signed-in HRA client has an empty cache, so it is asked once and the
    // reply is still "[]". The playlist_id sent with qobuz doesn't narrow the list.
    const struct {
        const char* behaviour;
        std::string body;
        std::string json;
        std::vector<std::string> calls;
    } cases[] = {
        {"library, iTunes and each signed-in service", "sourceGroups=1",
         R"([{"title":"My Playlists","type":"sourceGroup"},)"
         R"({"title":"iTunes Playlists","type":"sourceGroup","iTunesPlaylist":true},)"
         R"({"title":"Qobuz","type":"sourceGroup","service":"qobuz"},)"
         R"({"title":"HRA-Streaming","type":"sourceGroup","service":"hrastreaming"}])",
         {}},
        {"a signed-in cache answers at once, sorted without regard to case", "service=qobuz&playlist_id=4",
         "[" + streaming("qobuz", "1", "Alpha") + "," + streaming("qobuz", "2", "beta") + "," +
             streaming("qobuz", "3", "zebra") + "]",
         {}},
        {"not signed in: fetched first", "service=tidal",
         "[" + streaming("tidal", "t1", "day") + "," + streaming("tidal", "t2", "Night") + "]",
         {"tidal retrieveInCacheUserPlaylists"}},
        {"still empty after the fetch: an empty list", "service=hrastreaming", "[]",
         {"hrastreaming retrieveInCacheUserPlaylists"}},
    };
    for (const auto& c : cases) {
        // Discards whatever was recorded earlier, so the comparison below sees only the calls this
        // request made.
        takeRecorded();
        const auto reply = send("POST", "/playlist/list", c.body);
        EXPECT_EQ(reply.status, 200) << c.behaviour;
        EXPECT_EQ(reply.body, c.json) << c.behaviour;
        EXPECT_EQ(takeRecorded(), c.calls) << c.behaviour;
    }
}

TEST_F(PlaylistRoutesTest, MovesWithinTheTree)
{
    // The starting tree is F holding G holding Deep, with A, Smart, History and H at the top. The
    // creation order matters, because tree() lists the rows in it and parents() sorts by id.
    const auto a = row("A", 0);
    const auto f = row("F", 2);
    const auto g = row("G", 2, f);
    const auto deep = row("Deep", 0, g);
    const auto smart = row("Smart", 1);
    const auto history = row("History", 18);
    const auto h = row("H", 2);
    const auto id = [](std::int64_t n) { return std::to_string(n); };
    // Builds the text parents() should give when only A and F may have moved. An empty aParent or
    // an fParent of 0 both print "-". With ids 1 to 7, tree(g, 0) is "1:3 2:- 3:2 4:3 5:- 6:-
    // 7:-".
    const auto tree = [&](std::optional<std::int64_t> aParent, std::int64_t fParent) {
        return id(a) + ":" + (aParent ? id(*aParent) : "-") + " " + id(f) + ":" + (fParent ? id(fParent) : "-") +
               " " + id(g) + ":" + id(f) + " " + id(deep) + ":" + id(g) + " " + id(smart) + ":- " + id(history) +
               ":- " + id(h) + ":-";
    };
    // The order of the cases matters. The second and fourth undo the moves of the first and third,
    // so every refusal after them is checked against A and F at the top. Moving F under H changes
    // F's row alone: G still points to F and Deep to G.
    const struct {
        const char* behaviour;
        std::string body;
        int status;
        std::string parents;
    } cases[] = {
        {"into a folder", "playlist_id=" + id(a) + "&parentId=" + id(g), 200, tree(g, 0)},
        {"to the top without a parent", "playlist_id=" + id(a), 200, tree(std::nullopt, 0)},
        {"a folder with its whole sub-tree", "playlist_id=" + id(f) + "&parentId=" + id(h), 200,
         tree(std::nullopt, h)},
        {"a parent that is no number means the top", "playlist_id=" + id(f) + "&parentId=top", 200,
         tree(std::nullopt, 0)},
        {"a folder into its own child", "playlist_id=" + id(f) + "&parentId=" + id(g), 400, tree(std::nullopt, 0)},
        {"a folder into itself", "playlist_id=" + id(f) + "&parentId=" + id(f), 400, tree(std::nullopt, 0)},
        {"a parent that is no folder", "playlist_id=" + id(a) + "&parentId=" + id(smart), 400,
         tree(std::nullopt, 0)},
        {"an unknown parent", "playlist_id=" + id(a) + "&parentId=999999", 400, tree(std::nullopt, 0)},
        {"an unknown playlist", "playlist_id=999999&parentId=" + id(h), 400, tree(std::nullopt, 0)},
        {"no playlist", "parentId=" + id(h), 400, tree(std::nullopt, 0)},
        {"a playlist id that is no number", "playlist_id=x&parentId=" + id(h), 400, tree(std::nullopt, 0)},
        {"a special playlist keeps its place", "playlist_id=" + id(history) + "&parentId=" + id(h), 400,
         tree(std::nullopt, 0)},
    };
    for (const auto& c : cases) {
        const auto reply = send("POST", "/playlist/move", c.body);
        EXPECT_EQ(reply.status, c.status) << c.behaviour;
        EXPECT_EQ(reply.body, "") << c.behaviour;
        // Checked after refusals too, since a 400 that had already changed a row would otherwise
        // pass.
        EXPECT_EQ(parents(), c.parents) << c.behaviour;
    }
    // Deep is a plain playlist, so it can't be a parent any more than Smart could in the table.
    // Smart itself may still be moved into a folder.
    EXPECT_EQ(send("POST", "/playlist/move", "playlist_id=" + id(a) + "&parentId=" + id(deep)).status, 400);
    EXPECT_EQ(send("POST", "/playlist/move", "playlist_id=" + id(smart) + "&parentId=" + id(g)).status, 200);

    // Closed first, so the shell reads what was really stored in the file.
    database->close();
    // quote() makes the top level visible as NULL, where the shell would otherwise print nothing,
    // and would put quotes round an id stored as text.
    EXPECT_EQ(sqliteShell(libraryPath, "SELECT playlist_id, quote(parent_id) FROM playlists WHERE playlist_id IN (" +
                                           id(f) + "," + id(g) + "," + id(smart) + ") ORDER BY playlist_id;"),
              id(f) + "|NULL\n" + id(g) + "|" + id(f) + "\n" + id(smart) + "|" + id(g) + "\n");
}

}  // namespace

}  // namespace TestFile_remote_routes_PlaylistRoutesTest
