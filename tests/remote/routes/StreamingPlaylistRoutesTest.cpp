// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist routes on a playlist of the user at a streaming service: each request reaches
// the service's client with what it asked, the cache and the desktop's branch follow before
// the answer, and a client nobody is signed in to is refused in words without being asked.

#include "remote/routes/StreamingPlaylistEdits.h"
#include "tests/remote/routes/LibraryRemoteFixture.h"

namespace TestFile_remote_routes_StreamingPlaylistRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Outcome = ScriptedService::Outcome;
using Streaming::Service;

class StreamingPlaylistRoutesTest : public LibraryRemoteFixture {
protected:
    void SetUp() override
    {
        LibraryRemoteFixture::SetUp();
        // Two services get a client and hrastreaming gets none, which the table below uses for
        // requests to a service without a client.
        for (const auto service : {Service::Qobuz, Service::TIDAL}) {
            auto client = addClient(service);
            client->entries = {"e0", "e1", "e2"};
        }
    }
    // curl joins both data options with "&" into one form body and sends it as POST, so this
    // helper suits only the POST routes. The tracks are URL-encoded because their JSON holds
    // characters that a form body cannot carry as they are.
    CurlReply sendTracks(const std::string& path, const std::string& form, const std::string& tracks)
    {
        return curl({"-H", "X-App-Auth: " + token, "--data", form, "--data-urlencode", "tracks=" + tracks, url(path)});
    }
};

// Three elements of which one fits a Qobuz playlist: the second belongs to TIDAL and the third has
// only a track_id. Adding them to a Qobuz playlist must therefore send 11 alone, and adding them
// to an hrastreaming playlist leaves nothing to send.
constexpr const char* kQobuzTrack = R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"11"},)"
                                    R"({"objectSource":"streamingTemp","service":"tidal","streamingId":"99"},)"
                                    R"({"track_id":5}])";

// Status and body are compared together with the exact list of recorded calls, so an extra
// refresh, a missing rebuild or a changed order fails the case. Removing and moving by position
// fetch the playlist first, because the service is given entry ids: indexes=2,0,7 over e0, e1, e2
// becomes "e2,e0", in the order sent.
TEST_F(StreamingPlaylistRoutesTest, EachRequestReachesTheServiceAndAnswersWhenTheDesktopFollows)
{
    using Calls = std::vector<std::string>;
    const struct {
        const char* behaviour;
        const char* method;
        const char* path;
        std::string form;
        std::string tracks;  // empty: no "tracks" field
        // What both clients report for this case. A refused deletion is still followed by a
        // refresh of the cache but not by a rebuild of the branch, while a refused creation stops
        // after the one call.
        Outcome outcome;
        bool listedAtOnce;   // the new playlist is in the first refresh of the cache
        int status;
        std::string body;
        // Service calls and the desktop's "playlists ..." rebuild share one record, which is what
        // makes their order testable. For a move the last numbers are destination, entries from
        // above and change token: from=0,2 to=2 gives "1 1 41", since e0 leaves from above
        // position 2 and pulls the destination down to 1. An added track moved to position 1 came
        // from the end, hence "1 0 41".
        Calls calls;
    } cases[] = {
        {"a new playlist: made, the cache refreshed, the panel rebuilt, then its id", "POST", "/playlist/create",
         "service=qobuz&title=Late&parentId=1&type=folder", "", Outcome::succeed, true, 200,
         R"({"service":"qobuz","streamingId":"new-7"})",
         {"qobuz createPlaylist Late", "qobuz retrieveInCacheUserPlaylists", "playlists qobuz"}},
        {"a new playlist the service lists late: the cache is asked once more", "POST", "/playlist/create",
         "service=tidal&title=Late", "", Outcome::succeed, false, 200, R"({"service":"tidal","streamingId":"new-7"})",
         {"tidal createPlaylist Late", "tidal retrieveInCacheUserPlaylists", "tidal retrieveInCacheUserPlaylists",
          "playlists tidal"}},
        {"a creation the service refuses", "POST", "/playlist/create", "service=qobuz&title=Late", "", Outcome::fail,
         true, 400, "", {"qobuz createPlaylist Late"}},
        {"deleted: the branch rebuilt", "DELETE", "/playlist", "service=qobuz&streamingId=p1", "", Outcome::succeed,
         true, 200, "", {"qobuz deletePlaylist p1", "qobuz retrieveInCacheUserPlaylists", "playlists qobuz"}},
        {"a deletion the service refuses leaves the branch", "DELETE", "/playlist", "service=qobuz&streamingId=p1", "",
         Outcome::fail, true, 400, "", {"qobuz deletePlaylist p1", "qobuz retrieveInCacheUserPlaylists"}},
        {"renamed", "POST", "/playlist/rename", "service=tidal&streamingId=p1&title=Night+Owl", "", Outcome::succeed,
         true, 200, "", {"tidal renamePlaylist p1 Night Owl", "tidal retrieveInCacheUserPlaylists", "playlists tidal"}},
        {"described", "POST", "/playlist/description", "service=qobuz&streamingId=p1&description=Slow", "",
         Outcome::succeed, true, 200, "",
         {"qobuz setPlaylistDescription p1 Slow", "qobuz retrieveInCacheUserPlaylists", "playlists qobuz"}},
        {"tracks added: the service's own only, with the record's change token", "POST", "/playlist/tracks/add",
         "service=qobuz&streamingId=p1", kQobuzTrack, Outcome::succeed, true, 200, "",
         {"qobuz getPlaylist p1 0", "qobuz addTracksToPlaylist p1 11 41"}},
        {"tracks added at a position: appended, then moved there", "POST", "/playlist/tracks/add",
         "service=qobuz&streamingId=p1&insertBefore=1", kQobuzTrack, Outcome::succeed, true, 200, "",
         {"qobuz getPlaylist p1 0", "qobuz addTracksToPlaylist p1 11 41", "qobuz getPlaylist p1 9999",
          "qobuz moveTracksInPlaylist p1 n11 1 0 41"}},
        {"tracks added at the end need no move", "POST", "/playlist/tracks/add",
         "service=qobuz&streamingId=p1&insertBefore=3", kQobuzTrack, Outcome::succeed, true, 200, "",
         {"qobuz getPlaylist p1 0", "qobuz addTracksToPlaylist p1 11 41"}},
        {"no track of the playlist's service: nothing asked", "POST", "/playlist/tracks/add",
         "service=hrastreaming&streamingId=p1", kQobuzTrack, Outcome::succeed, true, 400, "", {}},
        {"tracks removed by their entries, positions past the end skipped", "DELETE", "/playlist/tracks",
         "service=qobuz&streamingId=p1&indexes=2,0,7", "", Outcome::succeed, true, 200, "",
         {"qobuz getPlaylist p1 9999", "qobuz removeTracksFromPlaylist p1 e2,e0 41"}},
        {"tracks moved: the destination less those from above it", "POST", "/playlist/tracks/reorder",
         "service=qobuz&streamingId=p1&from=0,2&to=2", "", Outcome::succeed, true, 200, "",
         {"qobuz getPlaylist p1 9999", "qobuz moveTracksInPlaylist p1 e0,e2 1 1 41"}},
        {"a playlist the service cannot fetch is not changed", "POST", "/playlist/tracks/reorder",
         "service=qobuz&streamingId=p1&from=0&to=2", "", Outcome::fail, true, 400, "", {"qobuz getPlaylist p1 9999"}},
        {"no streaming id: the service is not asked", "POST", "/playlist/rename", "service=qobuz&title=X", "",
         Outcome::succeed, true, 400, "", {}},
        {"a service without a client", "DELETE", "/playlist", "service=hrastreaming&streamingId=p1", "",
         Outcome::succeed, true, 400, "", {}},
    };
    // The clients live through the whole table, so each round sets outcome, entries and listed
    // playlists again for both, whichever service the case names.
    for (const auto& c : cases) {
        for (auto& [service, client] : clients) {
            client->outcome = c.outcome;
            client->entries = {"e0", "e1", "e2"};
            // The id matches the "new-7" of the expected replies. With listedAtOnce off the
            // service lists nothing, so the refresh after a creation misses the new playlist and
            // must be repeated once, after which the request is answered all the same.
            Data::Playlist created(service, "new-7");
            client->onService = c.listedAtOnce ? std::vector<Data::Playlist>{created} : std::vector<Data::Playlist>{};
        }
        // Drops whatever was recorded before the request, so that the comparison at the end sees
        // this case alone.
        takeRecorded();
        // An empty tracks string selects send(), which takes the method from the table; the cases
        // with tracks are all POST, as sendTracks() requires.
        const auto reply = c.tracks.empty() ? send(c.method, c.path, c.form) : sendTracks(c.path, c.form, c.tracks);
        for (auto& [service, client] : clients) client->settle();
        EXPECT_EQ(reply.status, c.status) << c.behaviour;
        EXPECT_EQ(reply.body, c.body) << c.behaviour;
        EXPECT_EQ(takeRecorded(), c.calls) << c.behaviour;
    }
}

TEST_F(StreamingPlaylistRoutesTest, SignedOutEachRequestIsRefusedInWordsAndTheServiceIsNotAsked)
{
    // The clients stay registered and are only signed out. That sets this refusal apart from a
    // service without a client, which answers 400 with an empty body.
    for (auto& [service, client] : clients) client->loggedIn = false;
    const struct {
        const char* method;
        const char* path;
        const char* form;
    } requests[] = {
        {"POST", "/playlist/create", "service=qobuz&title=Late"},
        {"POST", "/playlist/rename", "service=qobuz&streamingId=p1&title=X"},
        {"DELETE", "/playlist", "service=qobuz&streamingId=p1"},
        {"POST", "/playlist/tracks/add", "service=qobuz&streamingId=p1"},
        {"DELETE", "/playlist/tracks", "service=qobuz&streamingId=p1&indexes=0"},
        {"POST", "/playlist/tracks/reorder", "service=qobuz&streamingId=p1&from=0&to=2"},
    };
    takeRecorded();
    for (const auto& r : requests) {
        // Adding gets a usable track list, so its refusal cannot be put down to missing tracks.
        const auto reply = std::string(r.path) == "/playlist/tracks/add" ? sendTracks(r.path, r.form, kQobuzTrack)
                                                                        : send(r.method, r.path, r.form);
        EXPECT_EQ(reply.status, 400) << r.path;
        EXPECT_EQ(reply.body, R"({"error":"Not signed in to Qobuz: sign in to change its playlists."})") << r.path;
        EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos) << r.path;
    }
    // Checked once after all six requests: not one of them may have reached a client, not even to
    // fetch the playlist.
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{});
}

// Each index below the running destination lowers it by one and counts as moved from above. For
// {0, 1} to 4: 0 is below 4, so 3; 1 is below 3, so 2, with two from above.
TEST(StreamingPlaylistMove, TheServiceIsToldTheDestinationAfterTheMovedEntriesLeave)
{
    // The third entry has no id. It still takes up a position, so it shifts the destination when
    // it is moved, although it cannot be named to the service.
    const std::vector<std::string> listed = {"a", "b", "", "d", "e"};
    const struct {
        const char* behaviour;
        std::vector<std::uint64_t> from;
        std::uint64_t to;
        std::vector<std::string> entries;
        std::int64_t destination, movedAbove;
    } cases[] = {
        {"down past two: both came from above", {0, 1}, 4, {"a", "b"}, 2, 2},
        {"up: none came from above", {3, 4}, 0, {"d", "e"}, 0, 0},
        {"in the order sent, each against the running destination", {4, 0}, 3, {"e", "a"}, 2, 1},
        {"past the end skipped", {9, 1}, 2, {"b"}, 1, 1},
        {"an entry without an id counts but is not sent", {2, 3}, 4, {"d"}, 3, 1},
        {"onto itself", {1}, 1, {"b"}, 1, 0},
    };
    for (const auto& c : cases) {
        const auto move = Remote::streamingMove(listed, c.from, c.to);
        EXPECT_EQ(move.entryIds, c.entries) << c.behaviour;
        EXPECT_EQ(move.destination, c.destination) << c.behaviour;
        EXPECT_EQ(move.movedAbove, c.movedAbove) << c.behaviour;
        // The two numbers must always add up to the position the client asked for, for example 2 +
        // 1 = 3, so the original request can be recovered from the result.
        EXPECT_EQ(static_cast<std::uint64_t>(move.destination + move.movedAbove), c.to) << c.behaviour;
    }
}

}  // namespace TestFile_remote_routes_StreamingPlaylistRoutesTest
