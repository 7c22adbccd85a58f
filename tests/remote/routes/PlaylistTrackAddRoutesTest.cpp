// SPDX-License-Identifier: GPL-3.0-or-later
// POST /playlist/tracks/add on a library file: the rows each request leaves, read back with
// the sqlite3 shell, and the requests refused without a row changing.

#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/playlists/Playlist.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <gtest/gtest.h>

namespace TestFile_remote_routes_PlaylistTrackAddRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Qobuz answers every track at once on the calling thread; the directory knows episode "e1".
class AnsweringClients : public Data::PlaylistItemClients {
public:
    // Every other service counts as having no client.
    bool hasServiceClient(Streaming::Service service) const override { return service == Streaming::Service::Qobuz; }
    // The completion runs before this returns, so a request never waits on a service. The id must
    // start with digits, because std::stoll throws otherwise. The title "S" plus the id, such as
    // "S77", lets rows() show which entry a row came from.
    void getTrack(Streaming::Service service, const std::string& id, TrackCompletion completion) override
    {
        auto track = Data::Track::makeStreamingTrack(service, std::stoll(id));
        track.title = "S" + id;
        completion(true, track, 0);
    }
    bool hasRadioDirectory() const override { return true; }
    // No radio stream is ever found; only episodes can resolve through the directory.
    void getRadioStream(const std::string&, TrackCompletion completion) override { completion(false, std::nullopt, 0); }
    void getEpisodeStream(const std::string& id, TrackCompletion completion) override
    {
        // An unknown id still completes, with failure and no track, so the caller isn't left
        // waiting. The entry "nope" takes this path and is left out of the playlist.
        if (id != "e1") return completion(false, std::nullopt, 0);
        auto track = Data::Track::makeRadioOrPodcastTrack(1, id);
        track.title = "P" + id;
        completion(true, track, 0);
    }
};

class PlaylistTrackAddTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Both callbacks look at the members when they are called, not when they are set, so the
        // host gets whatever the fixture holds at that moment.
        host.libraryDatabase = [this] { return database; };
        host.itemClients = [this] { return clients; };
    }
    std::int64_t playlist(const std::string& title, Data::PlaylistType type)
    {
        // The id exists only once save() has stored the record, so it is read afterwards.
        Data::Playlist record(database.get());
        record.title = title;
        record.type = type;
        EXPECT_TRUE(record.save());
        return *record.playlistId;
    }
    // "title@position ..." of a playlist's rows in position order.
    std::string rows(std::int64_t playlistId)
    {
        // Positions are printed with the titles, so a gap, a repeat or a wrong start shows up in
        // the text. A playlist with no rows gives NULL from group_concat, which the smart and
        // folder cases expect to read as empty text.
        return queryText(*database, "SELECT group_concat(title || '@' || position, ' ') FROM (SELECT t.title, "
                                    "p.position FROM playlists_tracks p JOIN tracks t USING (track_id) "
                                    "WHERE p.playlist_id = " + std::to_string(playlistId) + " ORDER BY p.position)");
    }

    // The declaration order matters: the directory must exist before the path and database built
    // from it, and members are destroyed in reverse, so the fixture lets go of the database before
    // the directory.
    TempDir files;
    std::string path = files.file("library.sqlite");
    std::shared_ptr<Data::LibraryDatabase> database = makeNewLibrary(path);
    std::shared_ptr<AnsweringClients> clients = std::make_shared<AnsweringClients>();
};

// A library entry needs only its track_id, with no objectSource.
std::string library(std::int64_t id)
{
    return "{\"track_id\":" + std::to_string(id) + "}";
}

}  // namespace

// One playlist, Mix, grows through the accepted cases, then must stay the same through each
// refusal.
TEST_F(PlaylistTrackAddTest, TracksGoInRequestOrderAtTheirPositionAndRowsStayNumberedFromZero)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("playlist-add");
    const auto a = insertTrack(*database, "A"), b = insertTrack(*database, "B"), x = insertTrack(*database, "X");
    const auto mix = playlist("Mix", Data::PlaylistType::normal);
    const auto empty = playlist("Empty", Data::PlaylistType::normal);
    const auto smart = playlist("Smart", Data::PlaylistType::smart);
    const auto folder = playlist("Folder", Data::PlaylistType::folder);
    const std::string m = "playlist_id=" + std::to_string(mix);
    const std::string ab = "[" + library(a) + "," + library(b) + "]";
    struct Case {
        const char* behaviour;
        std::string form;  // without "tracks"
        std::string tracks;
        int status;
        // The playlist whose rows are read afterwards, which need not be the one in the form: the
        // unknown playlist case reads Mix to show it was left alone.
        std::int64_t playlist;
        std::string rows;
    };
    // Each case builds on the rows the earlier ones left, so moving or adding one changes the
    // expected text of those after it. In the third, five entries go in at position 1 and three
    // resolve: S77, B and Pe1 take 1 to 3, and the old A and B shift from 1 and 2 to 4 and 5. The
    // same track may appear more than once. The position 4294967296 is 2 to the 32nd, which would
    // become 0 if cut to 32 bits and put the track first.
    const std::vector<Case> cases = {
        {"no position appends", m, ab, 200, mix, "A@0 B@1"},
        {"position 0 puts them first", m + "&insertBefore=0", "[" + library(x) + "]", 200, mix, "X@0 A@1 B@2"},
        {"streaming, library and podcast entries keep the request's order; unknown ids are left out",
         m + "&insertBefore=1",
         R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"77"},)" + library(b) +
             R"(,{"track_id":999999},{"objectSource":"podcast","streamingId":"e1"},)"
             R"({"objectSource":"podcast","streamingId":"nope"}])",
         200, mix, "X@0 S77@1 B@2 Pe1@3 A@4 B@5"},
        {"a position far past the end appends, never wrapping to the front", m + "&insertBefore=4294967296",
         "[" + library(a) + "]", 200, mix, "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6"},
        {"a position that is no number appends", m + "&insertBefore=abc", "[" + library(x) + "]", 200, mix,
         "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"nothing resolves: nothing changes, and that is no failure", m, "[" + library(999999) + "]", 200, mix,
         "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"an empty playlist starts at 0 whatever the position", "playlist_id=" + std::to_string(empty) +
         "&insertBefore=5", ab, 200, empty, "A@0 B@1"},
        // Refused, nothing changes.
        {"unknown playlist", "playlist_id=4242", ab, 400, mix, "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"no playlist id", "x=1", ab, 400, mix, "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"playlist id no number", "playlist_id=abc", ab, 400, mix, "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"smart playlist", "playlist_id=" + std::to_string(smart), ab, 400, smart, ""},
        {"folder", "playlist_id=" + std::to_string(folder), ab, 400, folder, ""},
        {"unknown service word", m + "&service=deezer&streamingId=1", ab, 400, mix,
         "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"a streaming playlist without a client", "service=qobuz&streamingId=1",
         R"([{"objectSource":"streamingTemp","service":"qobuz","streamingId":"77"}])", 400, mix,
         "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"tracks not JSON", m, "[{\"track_id\":", 400, mix, "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
        {"tracks of no object", m, R"([5,"x"])", 400, mix, "X@0 S77@1 B@2 Pe1@3 A@4 B@5 A@6 X@7"},
    };
    for (const auto& c : cases) {
        // curl joins the two data options with "&". The form goes out as written, while the JSON
        // is percent-encoded after "tracks=", so its quotes and brackets arrive intact.
        const auto reply = curl({"-H", "X-App-Auth: " + token, "--data", c.form, "--data-urlencode",
                                 "tracks=" + c.tracks, url("/playlist/tracks/add")});
        EXPECT_EQ(reply.status, c.status) << c.behaviour;
        EXPECT_EQ(reply.body, "") << c.behaviour;
        // Compared for refusals as well, so a request that fails halfway through its inserts would
        // be noticed.
        EXPECT_EQ(rows(c.playlist), c.rows) << c.behaviour;
    }
    // Leaving out tracks altogether is refused, unlike a list whose ids are merely unknown, which
    // gets 200.
    EXPECT_EQ(curl({"-H", "X-App-Auth: " + token, "--data", m, url("/playlist/tracks/add")}).status, 400);

    // What another program reads from the file.
    control->stopServer();
    // Released only after the server has stopped, since requests take the database through the
    // host's callback.
    database.reset();
    // The refused requests added nothing, so the file must hold the eight rows left by the last
    // accepted change to Mix, numbered 0 to 7 without a gap.
    EXPECT_EQ(sqliteShell(path, "SELECT group_concat(position || ':' || title, ' ') FROM (SELECT p.position, t.title "
                                "FROM playlists_tracks p JOIN tracks t USING (track_id) WHERE p.playlist_id = " +
                                    std::to_string(mix) + " ORDER BY p.position);"),
              "0:X 1:S77 2:B 3:Pe1 4:A 5:B 6:A 7:X\n");
}

}  // namespace TestFile_remote_routes_PlaylistTrackAddRoutesTest
