// SPDX-License-Identifier: GPL-3.0-or-later
// The favourites routes on library items and their refusals: the favorite_date columns as
// the routes leave them (read back by the sqlite3 shell), and the favourites events a
// connected client receives.

#include "tests/remote/routes/LibraryRemoteFixture.h"

namespace TestFile_remote_routes_FavoriteRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Adds one unmarked album, track and artist to the library, and reads all three marks back as a
// single string. Every comparison therefore also notices a write to the wrong table.
class FavoriteRoutesTest : public LibraryRemoteFixture {
protected:
    void SetUp() override
    {
        // The base class pairs and logs in here; the library file is already open, being made with
        // the fixture object itself.
        LibraryRemoteFixture::SetUp();
        albumId = insertAlbum(*database, "Album");
        trackId = insertTrack(*database, "Track", albumId);
        artistId = insertArtist(*database, "Artist");
    }
    // The three favourite columns: "-" for none, "set" for a date within a minute of now.
    std::string marks()
    {
        // A Julian day counts in days, so 1.0 / 1440 is one minute. A date further off is returned
        // as its raw number: one two minutes old differs by about 0.0014, misses the limit of
        // about 0.0007, and shows up in the failure message.
        const auto mark = [&](const std::string& table, const std::string& key, std::int64_t id) {
            return queryText(*database, "SELECT CASE WHEN favorite_date IS NULL THEN '-' WHEN abs(favorite_date - "
                                        "julianday('now')) < 1.0 / 1440 THEN 'set' ELSE favorite_date END FROM " +
                                            table + " WHERE " + key + " = " + std::to_string(id));
        };
        return "track " + mark("tracks", "track_id", trackId) + ", album " + mark("albums", "album_id", albumId) +
               ", artist " + mark("artists", "artist_id", artistId);
    }
    // Filled in by SetUp from the inserted rows.
    std::int64_t albumId = 0, trackId = 0, artistId = 0;
};

TEST_F(FavoriteRoutesTest, LibraryMarksAndRefusals)
{
    const std::string track = std::to_string(trackId), album = std::to_string(albumId),
                      artist = std::to_string(artistId);
    // The rows run in order against one library, and `marks` is the state after each of them, so a
    // row depends on all those before it. From the first unknown id on, every request is refused
    // and the marks must stay at "track -, album -, artist set". That leaves the artist's mark in
    // place to reveal a wrong delete, and the two cleared ones to reveal a wrong insert. The
    // artist id with "xyz" behind it is read up to its last digit.
    const struct {
        const char* behaviour;
        const char* method;
        std::string path, body;
        int status;
        std::string marks;
    } cases[] = {
        {"marks a track", "POST", "/favorites/track", "track_id=" + track, 200, "track set, album -, artist -"},
        {"marks an album", "POST", "/favorites/album", "album_id=" + album, 200, "track set, album set, artist -"},
        {"marks an artist", "POST", "/favorites/artist", "artist_id=" + artist + "xyz", 200,
         "track set, album set, artist set"},
        {"an empty service word is no service", "DELETE", "/favorites/track", "service=&track_id=" + track, 200,
         "track -, album set, artist set"},
        {"unmarks an album", "DELETE", "/favorites/album", "album_id=" + album + "&objectSource=library", 200,
         "track -, album -, artist set"},
        {"an unknown track id", "POST", "/favorites/track", "track_id=999999", 400, "track -, album -, artist set"},
        {"an unknown album id", "POST", "/favorites/album", "album_id=999999", 400, "track -, album -, artist set"},
        {"an unknown artist id", "DELETE", "/favorites/artist", "artist_id=999999", 400,
         "track -, album -, artist set"},
        {"no track id", "POST", "/favorites/track", "", 400, "track -, album -, artist set"},
        {"a track id that is no number", "POST", "/favorites/track", "track_id=abc", 400,
         "track -, album -, artist set"},
        {"an unknown service word never reaches a library artist", "DELETE", "/favorites/artist",
         "service=Qobuz&streamingId=" + artist + "&artist_id=" + artist, 400, "track -, album -, artist set"},
        {"an unknown service word never reaches a library track", "POST", "/favorites/track",
         "service=deezer&track_id=" + track, 400, "track -, album -, artist set"},
        {"an album named only by a streaming id is no library album", "POST", "/favorites/album",
         "streamingId=" + album, 400, "track -, album -, artist set"},
        {"neither album id nor streaming id", "POST", "/favorites/album", "objectSource=radio", 400,
         "track -, album -, artist set"},
        {"a file album", "POST", "/favorites/album", "objectSource=fileTemp&streamingId=4", 400,
         "track -, album -, artist set"},
        {"a streaming track while the service has no client", "POST", "/favorites/track",
         "service=qobuz&streamingId=t1", 400, "track -, album -, artist set"},
        {"a radio while there is no directory", "POST", "/favorites/album", "objectSource=radio&streamingId=12", 400,
         "track -, album -, artist set"},
        {"a playlist while the service has no client", "POST", "/favorites/playlist",
         "service=tidal&streamingId=p", 400, "track -, album -, artist set"},
    };
    for (const auto& c : cases) {
        const auto reply = send(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.behaviour;
        // Success and refusal look alike apart from the status: no body, an explicit zero length
        // and no content type.
        EXPECT_EQ(reply.body, "") << c.behaviour;
        EXPECT_NE(reply.headers.find("Content-Length: 0"), std::string::npos) << c.behaviour;
        EXPECT_EQ(reply.headers.find("Content-Type"), std::string::npos) << c.behaviour;
        EXPECT_EQ(marks(), c.marks) << c.behaviour;
    }
    // Nothing asked the desktop: library items show their change through the library.
    EXPECT_TRUE(takeRecorded().empty());

    // The file as another program reads it: a Julian day close to now, and NULLs.
    database->close();
    // quote() turns a missing date into the word NULL, which the shell would otherwise print as an
    // empty line. Each SELECT gives one line: the track and album were unmarked again, and the
    // artist's date lies within 0.001 day, about 86 seconds.
    EXPECT_EQ(sqliteShell(libraryPath, "SELECT quote(favorite_date) FROM tracks; SELECT quote(favorite_date) FROM "
                                       "albums; SELECT abs(favorite_date - julianday('now')) < 0.001 FROM artists;"),
              "NULL\nNULL\n1\n");
}

// Runs each change while an event client is connected and checks what that client printed.
TEST_F(FavoriteRoutesTest, ClientsHearOfLibraryChanges)
{
    // The album was never marked in this library, yet unmarking it answers 200 and sends the event
    // all the same.
    const struct {
        const char* method;
        std::string path, body, event;
    } cases[] = {
        {"POST", "/favorites/track", "track_id=" + std::to_string(trackId),
         R"(F{"type":"track","stackViewType":"tracksFavorites"})"},
        {"DELETE", "/favorites/album", "album_id=" + std::to_string(albumId),
         R"(F{"type":"album","stackViewType":"albumsFavorites"})"},
        {"POST", "/favorites/artist", "artist_id=" + std::to_string(artistId),
         R"(F{"type":"artist","stackViewType":"artistsFavorites"})"},
    };
    for (const auto& c : cases) {
        // The request is sent inside the callback, once the client is connected, so its status is
        // carried out through this variable.
        int status = 0;
        const std::string output = watchEvents(c.event, [&] { status = send(c.method, c.path, c.body).status; });
        EXPECT_EQ(status, 200) << c.path;
        EXPECT_NE(output.find("DONE"), std::string::npos) << c.path << "\n" << output;
        // The first and last match coincide when there is a single message. The opening quote
        // belongs to the client's JSON output and ties the match to the start of a message. With
        // no message at all both searches would also agree, so the "DONE" check above is needed
        // too.
        EXPECT_EQ(output.find("\"F{"), output.rfind("\"F{")) << "one event only\n" << output;
        // watchEvents waits for a count of exactly one connection, so the previous client has to
        // be gone before the next round starts.
        pumpUntil([&] { return control->currentServer()->connectionCount() == 0; });
    }
    // A refused change tells nobody: the client stops at the accepted one that follows.
    const std::string output = watchEvents(cases[0].event, [&] {
        EXPECT_EQ(send("POST", "/favorites/artist", "artist_id=999999").status, 400);
        EXPECT_EQ(send("POST", "/favorites/track", "track_id=" + std::to_string(trackId)).status, 200);
    });
    EXPECT_EQ(output.find("artistsFavorites"), std::string::npos) << output;
    EXPECT_NE(output.find("DONE"), std::string::npos) << output;
}

}  // namespace

}  // namespace TestFile_remote_routes_FavoriteRoutesTest
