// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/PlaylistEditRoutes.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "remote/routes/ReorderTracksInVector.h"
#include "tests/remote/core/RemoteFixture.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/mount.h>

namespace TestFile_remote_routes_PlaylistEditRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Folder 1 holds plain playlist 2 (tracks 1..5 at positions 0..4); 3 is smart, 4 the play
// history; folder 5 holds folder 6 holding 7; folder 8 holds a built-in library view.
constexpr const char* kSeed =
    "DELETE FROM playlists_tracks; DELETE FROM playlists; DELETE FROM tracks;"
    "DELETE FROM preferences WHERE name LIKE '%PlaylistViewType%';"
    "INSERT INTO playlists (playlist_id, title, type, parent_id, predicate) VALUES "
    "(1, 'Folder', 2, NULL, NULL), (2, 'Plain', 0, 1, NULL), (3, 'Smart', 1, NULL, '{}'), (4, 'History', 18, NULL, NULL),"
    "(5, 'Outer', 2, NULL, NULL), (6, 'Inner', 2, 5, NULL), (7, 'Deep', 0, 6, NULL), (8, 'Guard', 2, NULL, NULL),"
    "(9, 'Recently added', 23, 8, NULL);"
    "INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, last_frame, length_frames,"
    " total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, location_rel_path,"
    " parent_folder, source, file_type) VALUES "
    "(1, 't0', 't0', 't0', 't0', 1, 1, 1.0, 0, 1, 44100, 16, 'dev', 't0.flac', '', 0, 'flac'),"
    "(2, 't1', 't1', 't1', 't1', 1, 1, 1.0, 0, 1, 44100, 16, 'dev', 't1.flac', '', 0, 'flac'),"
    "(3, 't2', 't2', 't2', 't2', 1, 1, 1.0, 0, 1, 44100, 16, 'dev', 't2.flac', '', 0, 'flac'),"
    "(4, 't3', 't3', 't3', 't3', 1, 1, 1.0, 0, 1, 44100, 16, 'dev', 't3.flac', '', 0, 'flac'),"
    "(5, 't4', 't4', 't4', 't4', 1, 1, 1.0, 0, 1, 44100, 16, 'dev', 't4.flac', '', 0, 'flac');"
    "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (2, 0, 1), (2, 1, 2), (2, 2, 3), (2, 3, 4),"
    " (2, 4, 5);";

// The shell prints a line for each row with | between the columns; ifnull shows a missing parent
// as - and a missing description as nothing. Comparing the whole text also catches a change to a
// playlist the request did not name.
constexpr const char* kTree =
    "SELECT playlist_id, title, type, ifnull(parent_id, '-'), ifnull(description, ''), viewtype FROM playlists "
    "ORDER BY playlist_id;";
// Playlist 2's entries as track titles in position order, then its positions.
constexpr const char* kEntries =
    "SELECT group_concat(title, ' ') FROM (SELECT t.title FROM playlists_tracks p JOIN tracks t USING (track_id) "
    "WHERE p.playlist_id = 2 ORDER BY p.position); SELECT group_concat(position, ',') FROM (SELECT position FROM "
    "playlists_tracks WHERE playlist_id = 2 ORDER BY position);";

// Runs the edit routes on a real library file and reads the outcome with the sqlite3 shell, not
// through the program's own code. The server and the token live on while shell() closes the
// library and opens it again.
class PlaylistEditRoutesTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Looks at the member at each call, so a request gets the database that shell() opened
        // last and not the one it closed.
        host.libraryDatabase = [this] { return libraryOpen ? database : nullptr; };
    }
    void SetUp() override
    {
        RemoteFixture::SetUp();
        if (!Util::isLoggingSetUp()) Util::setUpLogging();
        // Opens whatever path holds by now, so a derived fixture that wants the file elsewhere
        // must change path before calling this SetUp. The tables must exist before seed() can
        // empty and fill them.
        open();
        database->createSchema();
        seed();
        control->setStartupPhase(3);
        token = pairAndLogin("playlist-editor");
    }
    void open()
    {
        database = std::make_shared<Data::LibraryDatabase>(path);
        // Built on *database, which is why shell() and TearDown let the preferences go before the
        // database.
        preferences = std::make_shared<Data::LibraryPreferences>(*database, secrets);
    }
    void seed()
    {
        // Can be repeated at will: the text empties its tables first and sets fixed ids, so
        // playlist 2 holds t0 to t4 again whatever the case before did.
        database->runSync([&] { database->connection().exec(kSeed); });
    }
    // The sqlite3 shell's answer; the library holds its file exclusively, so it is closed
    // for the shell and opened again.
    std::string shell(const std::string& sql)
    {
        // Keep this order: preferences, close, pointer. close() is called outright because reset()
        // destroys the database just when no one else holds a pointer to it.
        preferences.reset();
        database->close();
        database.reset();
        const std::string output = sqliteShell(path, sql);
        open();
        return output;
    }
    CurlReply send(const std::string& method, const std::string& route, const std::string& body)
    {
        // --data is passed even for an empty body, so that a request without fields is still sent
        // as a form.
        return curl({"-X", method, "--data", body, "-H", "X-App-Auth: " + token, url(route)});
    }

    // One request on the seeded library, and what the sqlite3 shell reads afterwards.
    struct EditCase {
        const char* name;
        const char* method;
        const char* route;
        std::string body;
        int status;
        // Besides the refused cases, this stays empty for an accepted request that changes
        // nothing, such as deleting past the end.
        std::string expected;    // empty: what `query` read on the seed
        std::string query = {};  // empty: the runner's
    };
    // Every reply has no body; the captured standard error must hold each of `logLines`.
    void runEditCases(const std::vector<EditCase>& cases, const std::string& query,
                      const std::vector<std::string>& logLines)
    {
        ::testing::internal::CaptureStderr();
        for (const auto& c : cases) {
            seed();
            const std::string& read = c.query.empty() ? query : c.query;
            // The unchanged state has to be read before the request goes out; afterwards there
            // would be nothing to compare with.
            const std::string expected = c.expected.empty() ? shell(read) : c.expected;
            const auto reply = send(c.method, c.route, c.body);
            EXPECT_EQ(reply.status, c.status) << c.name;
            EXPECT_EQ(reply.body, "") << c.name;
            EXPECT_NE(reply.headers.find("Content-Length: 0"), std::string::npos) << c.name;
            EXPECT_EQ(shell(read), expected) << c.name;
        }
        // One capture spans the whole table, so a log line is not tied to its case. It is ended
        // before the return below, or it would still be open when the next test starts.
        const std::string log = ::testing::internal::GetCapturedStderr();
        if (!Util::isLoggingSetUp()) return;
        for (const auto& line : logLines) EXPECT_NE(log.find(line), std::string::npos) << line;
    }

    TempDir files;
    // Members are initialised in the order of their declaration, so files has to stay above path.
    std::string path = files.file("library.sqlite");
    std::shared_ptr<Data::LibraryDatabase> database;
    bool libraryOpen = true;
    std::string token;
};

// The cases run without seeding in between, so the new playlists pile up. A refused case must
// leave the table as the case before left it; an accepted one must answer with the id of a row
// that has the given title, type and parent.
TEST_F(PlaylistEditRoutesTest, CreateStoresTheRowOrRefusesWithoutChangingAnything)
{
    ::testing::internal::CaptureStderr();
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string row;  // title|type|parent of the new playlist; empty: refused
    };
    // Forms are decoded first: Mix+%2B1 is stored as "Mix +1". The stored types are 0 for plain, 1
    // for smart and 2 for a folder. Letter case counts: tidal is a known service and refused here,
    // while Tidal is unknown, so the playlist becomes a local one at the top level and parentId=1
    // is passed over. Parent 2 exists but is no folder and is refused; 999 and -1 match no
    // playlist and mean the top level.
    const std::vector<Case> cases = {
        {"a plain playlist at the top", "title=Mix+%2B1", 200, "Mix +1|0|-"},
        {"a folder", "title=Box&type=folder", 200, "Box|2|-"},
        {"a smart playlist", "title=Rules&type=smart", 200, "Rules|1|-"},
        {"inside a folder", "title=Inner&parentId=1", 200, "Inner|0|1"},
        {"an empty service word is no service", "title=E&service=&parentId=5", 200, "E|0|5"},
        {"an unknown service word: local, top level, parent not read", "title=T&service=Tidal&parentId=1", 200, "T|0|-"},
        {"a type name in other letter case is no type", "title=Cap&type=Folder", 200, "Cap|0|-"},
        {"no title", "type=folder", 400, ""},
        {"an empty title", "title=", 400, ""},
        {"a parent that is no folder", "title=X&parentId=2", 400, ""},
        {"a parent that does not exist: the top level", "title=X&parentId=999", 200, "X|0|-"},
        {"a negative parent names none: the top level", "title=N&parentId=-1", 200, "N|0|-"},
        {"a parent that is no number counts as none", "title=L&parentId=nan", 200, "L|0|-"},
        {"a built-in kind", "title=X&type=history", 400, ""},
        {"a streaming kind", "title=X&type=streamingNormal", 400, ""},
        {"a streaming service without client", "title=X&service=tidal&parentId=1&type=folder", 400, ""},
    };
    std::string before = shell(kTree);
    for (const auto& c : cases) {
        const auto reply = send("POST", "/playlist/create", c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        const std::string after = shell(kTree);
        if (c.row.empty()) {
            EXPECT_EQ(reply.body, "") << c.name;
            EXPECT_NE(reply.headers.find("Content-Length: 0"), std::string::npos) << c.name;
            EXPECT_EQ(reply.headers.find("Content-Type"), std::string::npos) << c.name;
            EXPECT_EQ(after, before) << c.name;
        } else {
            // The new row is taken to be the one with the highest id. The shell's output ends in a
            // line feed, which is cut off before the id goes into the expected JSON and the next
            // query.
            const std::string id = shell("SELECT max(playlist_id) FROM playlists;");
            const std::string idText = id.substr(0, id.size() - 1);
            EXPECT_EQ(reply.body, "{\"playlist_id\":" + idText + "}") << c.name;
            EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos) << c.name;
            EXPECT_EQ(shell("SELECT title, type, ifnull(parent_id, '-') FROM playlists WHERE playlist_id = " + idText + ";"),
                      c.row + "\n")
                << c.name;
        }
        // The next refusal is measured against the table with this case's row in it.
        before = after;
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (Util::isLoggingSetUp()) {
        EXPECT_NE(log.find("Remote Error: non folder parent playlist identifier 2 in createPlaylist"), std::string::npos);
    }
}

// Each case starts from the seed. Refused ones are compared with what was read before the request,
// accepted ones with a query of their own for the value in question.
TEST_F(PlaylistEditRoutesTest, DeleteRenameDescriptionAndViewTypeChangeOnlyWhatTheyName)
{
    const std::string ids = "SELECT group_concat(playlist_id) FROM playlists;";
    // The view types of a whole service and of iTunes playlists are stored as preferences, where
    // the tree query would not see them.
    const std::string prefs =
        "SELECT name || '=' || value FROM preferences WHERE name LIKE '%PlaylistViewType%' ORDER BY name;";
    // Deleting folder 5 takes 6 and, inside that, 7. Folder 8 is an ordinary folder but is refused
    // because of the built-in view 9 in it. View types are stored as 1 for track and 2 for album.
    // Field names are read in any letter case, as Playlist_ID and TITLE show, but the value Track
    // is refused.
    const std::vector<EditCase> cases = {
        {"delete a folder takes its sub-tree", "DELETE", "/playlist", "playlist_id=5", 200, "1,2,3,4,8,9\n", ids},
        {"delete a smart playlist", "DELETE", "/playlist", "playlist_id=3", 200, "1,2,4,5,6,7,8,9\n", ids},
        {"delete the play history", "DELETE", "/playlist", "playlist_id=4", 400, ""},
        {"delete a folder holding a built-in view", "DELETE", "/playlist", "playlist_id=8", 400, ""},
        {"delete an unknown playlist", "DELETE", "/playlist", "playlist_id=77", 400, ""},
        {"delete without id", "DELETE", "/playlist", "", 400, ""},
        {"delete a streaming playlist without client", "DELETE", "/playlist", "service=qobuz&streamingId=12", 400, ""},
        {"rename", "POST", "/playlist/rename", "playlist_id=2&title=Road+trip", 200,
         "Road trip\n", "SELECT title FROM playlists WHERE playlist_id = 2;"},
        {"rename a folder", "POST", "/playlist/rename", "Playlist_ID=1&TITLE=Box", 200,
         "Box\n", "SELECT title FROM playlists WHERE playlist_id = 1;"},
        {"rename to nothing", "POST", "/playlist/rename", "playlist_id=2&title=", 400, ""},
        {"rename the play history", "POST", "/playlist/rename", "playlist_id=4&title=Mine", 400, ""},
        {"rename with an unknown service word names playlist 0", "POST", "/playlist/rename",
         "service=Tidal&playlist_id=2&title=X", 400, ""},
        {"rename with a playlist id that is no number", "POST", "/playlist/rename", "playlist_id=inf&title=X", 400, ""},
        {"describe", "POST", "/playlist/description", "playlist_id=2&description=Long+drive", 200,
         "Long drive\n", "SELECT description FROM playlists WHERE playlist_id = 2;"},
        {"describe without text clears it", "POST", "/playlist/description", "playlist_id=3", 200,
         "NULL\n", "SELECT quote(description) FROM playlists WHERE playlist_id = 3;"},
        {"describe a built-in view", "POST", "/playlist/description", "playlist_id=9&description=X", 400, ""},
        {"albums view of a playlist", "POST", "/playlist/viewtype", "playlist_id=2&viewtype=album", 200,
         "2\n", "SELECT viewtype FROM playlists WHERE playlist_id = 2;"},
        {"albums view of every TIDAL playlist", "POST", "/playlist/viewtype", "service=tidal&viewtype=album", 200,
         "StreamingPlaylistViewTypetidal=2\n", prefs},
        {"tracks view of every iTunes playlist", "POST", "/playlist/viewtype",
         "playlist_id=7&viewtype=track&iTunesPlaylist=TRUE", 200, "ItunesPlaylistViewType=1\n", prefs},
        {"an iTunes view type still needs a playlist id", "POST", "/playlist/viewtype", "viewtype=track&iTunesPlaylist=1",
         400, "", prefs},
        {"two kinds at once", "POST", "/playlist/viewtype", "playlist_id=2&viewtype=track%7Calbum", 400, ""},
        {"a kind in capitals", "POST", "/playlist/viewtype", "playlist_id=2&viewtype=Track", 400, ""},
        {"artists are no playlist view", "POST", "/playlist/viewtype", "playlist_id=2&viewtype=artist", 400, ""},
        {"the view of an unknown playlist", "POST", "/playlist/viewtype", "playlist_id=-3&viewtype=album", 400, ""},
    };
    // 77 and -3 are the unknown ids of the delete and view type cases. The 0 belongs to
    // service=Tidal: with an unknown service word the id 2 in the request is not used.
    runEditCases(cases, kTree,
                 {"Remote Error in playlist identifier 77 in removePlaylist",
                  "Remote Error in playlist identifier 0 in renamePlaylist",
                  "Remote Error in playlist identifier -3 in setPlaylistViewType"});
}

// After an accepted edit the positions run from 0 without gaps: deleting 2 and 0 leaves t1 t3 t4
// at 0, 1 and 2. The query reads titles and positions, so a case fails if either is wrong.
TEST_F(PlaylistEditRoutesTest, TrackDeleteAndReorderRenumberFromZeroOrChangeNothing)
{
    std::string manyPositions = "0";
    // Gives 10001 positions, each from 0 to 4 and valid by itself, so the request is refused for
    // their number.
    for (int i = 1; i <= 10000; ++i) manyPositions += "," + std::to_string(i % 5);
    // The destination counts in the list as it was before the move: from=0,1 and to=4 put t0 and
    // t1 in front of t4. With from=3,1 position 1 leaves first, so 3 then names t4, and both go to
    // the front in the order listed: t4 t1 t0 t2 t3. Unreadable pieces of a delete list are
    // skipped, but a list with nothing readable or with a negative position gets 400.
    const std::vector<EditCase> cases = {
        {"delete a position listed twice once", "DELETE", "/playlist/tracks", "playlist_id=2&indexes=2,0,2", 200,
         "t1 t3 t4\n0,1,2\n"},
        {"delete skips pieces without a number", "DELETE", "/playlist/tracks", "playlist_id=2&indexes=1,x,3", 200,
         "t0 t2 t4\n0,1,2\n"},
        {"delete past the end removes nothing", "DELETE", "/playlist/tracks", "playlist_id=2&indexes=9", 200, ""},
        {"delete with no readable position", "DELETE", "/playlist/tracks", "playlist_id=2&indexes=x,", 400, ""},
        {"delete with a negative position", "DELETE", "/playlist/tracks", "playlist_id=2&indexes=0,-1", 400, ""},
        {"delete more positions than any list holds", "DELETE", "/playlist/tracks",
         "playlist_id=2&indexes=" + manyPositions, 400, ""},
        {"delete from a smart playlist", "DELETE", "/playlist/tracks", "playlist_id=3&indexes=0", 400, ""},
        {"delete from an unknown playlist", "DELETE", "/playlist/tracks", "playlist_id=70&indexes=0", 400, ""},
        {"delete from a streaming playlist without client", "DELETE", "/playlist/tracks",
         "service=qobuz&streamingId=&indexes=0", 400, ""},
        {"move two forward", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=0,1&to=4", 200,
         "t2 t3 t0 t1 t4\n0,1,2,3,4\n"},
        {"move one to the front", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=3&to=0", 200,
         "t3 t0 t1 t2 t4\n0,1,2,3,4\n"},
        {"move past the end", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=0,1&to=99", 200,
         "t2 t3 t4 t0 t1\n0,1,2,3,4\n"},
        {"each position read after the later ones left", "POST", "/playlist/tracks/reorder",
         "playlist_id=2&from=3,1&to=0", 200, "t4 t1 t0 t2 t3\n0,1,2,3,4\n"},
        {"a position listed twice moves one track", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=1,1&to=0",
         200, "t1 t0 t2 t3 t4\n0,1,2,3,4\n"},
        {"reorder without destination", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=1", 400, ""},
        {"reorder to a negative destination", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=1&to=-1", 400, ""},
        {"reorder to an infinite destination", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=1&to=inf", 400, ""},
        {"reorder a negative position", "POST", "/playlist/tracks/reorder", "playlist_id=2&from=-2&to=0", 400, ""},
        {"reorder a smart playlist", "POST", "/playlist/tracks/reorder", "playlist_id=3&from=0&to=1", 400, ""},
        {"reorder an unknown playlist", "POST", "/playlist/tracks/reorder", "playlist_id=70&from=0&to=1", 400, ""},
        {"reorder without playlist", "POST", "/playlist/tracks/reorder", "from=0&to=1", 400, ""},
        {"reorder a streaming playlist without client", "POST", "/playlist/tracks/reorder",
         "service=hrastreaming&streamingId=5&from=0&to=1", 400, ""},
    };
    runEditCases(cases, kEntries,
                 {"RemoteServer: received malformed /playlist/tracks DELETE request",
                  "RemoteServer: received malformed /playlist/tracks/reorder request"});
}

// The requests are well formed and fit the seed, so a 503 here cannot be taken for a refusal of
// their content.
TEST_F(PlaylistEditRoutesTest, RequestsWhoseLibraryWentAwayAreAnswered503)
{
    // Hides the library from the host without closing it. The fixture still holds it, so the shell
    // can check at the end that playlist 2 kept its entries.
    libraryOpen = false;
    const std::vector<std::tuple<const char*, const char*, const char*>> requests = {
        {"POST", "/playlist/create", "title=A"},
        {"DELETE", "/playlist", "playlist_id=2"},
        {"POST", "/playlist/rename", "playlist_id=2&title=B"},
        {"POST", "/playlist/description", "playlist_id=2&description=C"},
        {"POST", "/playlist/viewtype", "playlist_id=2&viewtype=album"},
        {"DELETE", "/playlist/tracks", "playlist_id=2&indexes=0"},
        {"POST", "/playlist/tracks/reorder", "playlist_id=2&from=0&to=3"},
    };
    for (const auto& [method, route, body] : requests) {
        const auto reply = send(method, route, body);
        EXPECT_EQ(reply.status, 503) << route;
        EXPECT_NE(reply.headers.find("Content-Length: 0"), std::string::npos) << route;
    }
    libraryOpen = true;
    EXPECT_EQ(shell(kEntries), "t0 t1 t2 t3 t4\n0,1,2,3,4\n");
}

// An environment variable that tells the two runs apart: it is set in the run inside the namespace
// and absent in the outer one.
constexpr const char* kFullDiskMarker = "CVL_PLAYLIST_EDITS_FULL_DISK_NAMESPACE";

// The library on a 2 MB tmpfs of its own, in a mount namespace of this test program's own
// (the run inside it mounts; the run outside only starts it).
class PlaylistEditsOnAFullDisk : public PlaylistEditRoutesTest {
protected:
    void SetUp() override
    {
        // The path moves to the small disk before the base SetUp opens the library there. The
        // outer run keeps the usual temporary file, as it sends no edits itself.
        if (std::getenv(kFullDiskMarker)) {
            disk = files.file("disk");
            std::filesystem::create_directories(disk);
            // A failed mount leaves SetUp here, with mounted still false and no database made,
            // which is why TearDown tests for both.
            ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m"), 0) << std::strerror(errno);
            mounted = true;
            path = disk + "/library.sqlite";
        }
        PlaylistEditRoutesTest::SetUp();
    }
    void TearDown() override
    {
        PlaylistEditRoutesTest::TearDown();
        // The library is closed before its disk goes. MNT_DETACH takes the mount out of the tree
        // at once, even if something on it is still in use.
        preferences.reset();
        if (database) database->close();
        database.reset();
        if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    }
    // Fills the disk to its last byte.
    void fill()
    {
        // Each block is flushed so that a full disk shows at that very write and not later, when a
        // buffer is emptied. The file stays until the test removes it to make room.
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }

    std::string disk;
    bool mounted = false;
};

// With the library's disk full, every playlist edit that would write is answered as a failure
// of the server's own, 500 with the reason in words, and the library is left as it was; a
// request the server refuses for what it names is still answered 400.
TEST_F(PlaylistEditsOnAFullDisk, AnEditTheLibraryCannotWriteIsAServerFailureWithItsReason)
{
    // This test runs twice. The outer run starts the program again with the marker set and judges
    // it by its status and output; the inner run finds the marker and does the work below.
    if (!std::getenv(kFullDiskMarker)) {
        const auto run = runSelfInNamespace("-m --propagation private", kFullDiskMarker, "PlaylistEditsOnAFullDisk.*");
        if (!run.permitted) GTEST_SKIP() << "mount namespaces are not permitted here";
        EXPECT_EQ(run.status, 0) << run.output;
        // The status alone is not enough, as a filter that matches no test also ends with 0. The
        // text expects a single passed test, so adding a second one to this fixture changes the
        // line to look for.
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        return;
    }
    // Read (and the log folded into the file) before the disk fills: every write after it
    // needs room the disk no longer has.
    const std::string tree = shell(kTree);
    const std::string entries = shell(kEntries);
    const std::string viewTypes = "SELECT name || '=' || value FROM preferences WHERE name LIKE '%PlaylistViewType%';";
    // No view type may be stored yet, or the empty answer at the end would not show that the
    // failed writes left nothing behind.
    ASSERT_EQ(shell(viewTypes), "");
    fill();
    struct Case {
        const char* method;
        const char* route;
        const char* body;
    };
    // Each edit fits the seed, so the full disk is what stops it. They need no seeding in between,
    // because a failed edit must leave the library as it was. The service and iTunes view types
    // are here as well because they write preferences, not playlist rows.
    const std::vector<Case> writes = {
        {"POST", "/playlist/create", "title=New"},
        {"DELETE", "/playlist", "playlist_id=3"},
        {"POST", "/playlist/rename", "playlist_id=2&title=Road+trip"},
        {"POST", "/playlist/description", "playlist_id=2&description=Long+drive"},
        {"POST", "/playlist/viewtype", "playlist_id=2&viewtype=album"},
        {"POST", "/playlist/viewtype", "service=tidal&viewtype=album"},
        {"POST", "/playlist/viewtype", "playlist_id=7&viewtype=album&iTunesPlaylist=1"},
        {"DELETE", "/playlist/tracks", "playlist_id=2&indexes=0"},
        {"POST", "/playlist/tracks/reorder", "playlist_id=2&from=0&to=3"},
        {"POST", "/playlist/move", "playlist_id=2"},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(std::string(c.route) + " " + c.body);
        const auto reply = send(c.method, c.route, c.body);
        EXPECT_EQ(reply.status, 500);
        // Unlike a 400, this reply has a body. The words after the colon are SQLite's own message
        // for a full disk.
        EXPECT_EQ(reply.body, "{\"error\":\"The library could not be written: database or disk is full\"}");
        EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos) << reply.headers;
    }
    // Refused for what it names, whatever the disk.
    const auto refused = send("POST", "/playlist/rename", "playlist_id=4&title=Mine");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "");

    // Room is made before shell() closes the library and opens it again, and for the rename that
    // must succeed at the end.
    std::filesystem::remove(disk + "/filler");
    EXPECT_EQ(shell(kTree), tree);
    EXPECT_EQ(shell(kEntries), entries);
    EXPECT_EQ(shell(viewTypes), "");
    EXPECT_EQ(shell("PRAGMA integrity_check;"), "ok\n");
    // With room again the same edit is made.
    EXPECT_EQ(send("POST", "/playlist/rename", "playlist_id=2&title=Road+trip").status, 200);
    EXPECT_EQ(shell("SELECT title FROM playlists WHERE playlist_id = 2;"), "Road trip\n");
}

// Tests the move by itself, without server or database, on the numbers 0 to 4, where each value is
// also its old position.
TEST(ReorderTracksInVector, MatchesTheWorkedExamples)
{
    struct Case {
        std::vector<std::uint64_t> from;
        std::uint64_t to;
        std::vector<int> result;
    };
    // The pair {0, 1} moved to 4 lands in front of the 4; targets 5 and 99 both mean the end. {1,
    // 3} and {3, 1} differ because the position listed last leaves first: 3 and then 1 takes out 3
    // and 1, but 1 and then 3 takes out 1 and 4. Position 7 is not in the list and moves nothing.
    const std::vector<Case> cases = {
        {{1, 3}, 0, {1, 3, 0, 2, 4}}, {{0, 1}, 4, {2, 3, 0, 1, 4}}, {{0, 1}, 5, {2, 3, 4, 0, 1}},
        {{0, 1}, 99, {2, 3, 4, 0, 1}}, {{3, 1}, 0, {4, 1, 0, 2, 3}}, {{7}, 0, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        std::vector<int> items{0, 1, 2, 3, 4};
        Remote::reorderTracksInVector(items, c.from, c.to);
        EXPECT_EQ(items, c.result) << c.from.front() << " to " << c.to;
    }
    // Repeats are dropped without sorting, since the order of the positions decides the order of
    // the moved tracks.
    EXPECT_EQ(Remote::firstOccurrences({3, 1, 3, 0, 1}), (std::vector<std::uint64_t>{3, 1, 0}));
}

}  // namespace

}  // namespace TestFile_remote_routes_PlaylistEditRoutesTest
