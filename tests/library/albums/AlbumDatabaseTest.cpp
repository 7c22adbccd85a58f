// SPDX-License-Identifier: GPL-3.0-or-later
// Album rows on a real library file: save, track assignment, artists, recomputation,
// favourite marks, checked with the sqlite3 shell.

#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/TrackIndexes.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_albums_AlbumDatabaseTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Runs Album and Artist against a real library file and checks what reaches the tables. A test
// usually makes a Library, changes an album in memory, calls one operation such as save,
// setTracks, setArtists or recomputeFromTracks, and then reads the outcome through a second Album,
// through SQL or through the sqlite3 shell. Reading back matters because the album at hand also
// holds its values in memory. Several tests add triggers that count or refuse writes, placed after
// the setup so that only the operation under test meets them. The shell closes the connection, so
// it comes last in a test.
std::string ids(const std::vector<Track>& tracks)
{
    std::string text;
    for (const Track& track : tracks)
        text += (text.empty() ? "" : ",") + std::to_string(track.track_id.value_or(0));
    return text;
}

// Adds two shortcuts to the library file. Tests declare it before their albums, which are built on
// its database pointer, so that the database outlives them.
struct Library : LibraryFile {

    // Gives an album that already has a row, so callers dereference albumId without asking. Title,
    // sort title and parent folder all come from the one argument. A failed save is reported here
    // but does not stop the calling test.
    Album storedAlbum(const std::string& title)
    {
        Album album(db.get());
        album.title = title;
        album.setSortTitle(title);
        album.parentDeviceOrStreamingId = "dev";
        album.parentFolder = "Music/" + title;
        EXPECT_TRUE(album.save());
        return album;
    }
    std::string shell(const std::string& sql)
    {
        // The connection is closed before the shell opens the same file; nothing after this call
        // can use the album's database again.
        db->close();
        return sqliteShell(path, sql);
    }
};

}  // namespace

TEST(AlbumRows, SaveWritesTheFixedColumnsNullsAndJulianDays)
{
    Library library;
    // Only the title and sort title are set, so this row shows what save writes for everything
    // left at its default.
    Album bare(library.db.get());
    bare.title = "Bare";
    bare.setSortTitle("Bare");
    ASSERT_TRUE(bare.save());

    Album dated(library.db.get());
    dated.title = "Dated";
    dated.setSortTitle("Dated");
    // Zero is a real date, 1970-01-01, and must come back as 0 rather than as an absent value.
    dated.releaseDate = 0;
    dated.favoritedDate = 946684800.0;  // 2000-01-01 00:00 UTC
    dated.artistIds = std::set<int64_t>{insertArtist(*library.db, "B"), insertArtist(*library.db, "A")};
    ASSERT_TRUE(dated.save());
    Album reread(library.db.get(), *dated.albumId);
    EXPECT_EQ(reread.releaseDate, 0);
    EXPECT_EQ(reread.favoritedDate, 946684800.0);
    EXPECT_EQ(reread.artistIds, dated.artistIds);

    // From here on the dated album is taken apart: resetting artistIds removes its links, and
    // remove() deletes the row and clears albumId. That leaves the bare album alone for the shell
    // query below, and no links to count.
    dated.mbid.clear();
    dated.artistIds.reset();
    ASSERT_TRUE(dated.save());  // the update drops every artist link
    EXPECT_TRUE(dated.remove() == true && !dated.albumId);

    // The eight 1s are the IS NULL columns from mb_title to favorite_date: text and dates left
    // unset are stored as NULL, not as empty text or zero. The sort key must be a blob, and the
    // last four values are the defaults.
    EXPECT_EQ(library.shell("SELECT title, mb_title IS NULL, mbid IS NULL, label IS NULL, release_date IS NULL, "
                            "rating IS NULL, composer_id IS NULL, service_id IS NULL, favorite_date IS NULL, "
                            "typeof(sort_binary_title), sample_rate, bitdepth, audio_channels, source FROM albums;"
                            "SELECT count(*) FROM albums_artists;"),
              "Bare|1|1|1|1|1|1|1|1|blob|44100|16|2|0\n0\n");
}

// Saving an album whose artists did not change keeps its artist links as they are; a changed
// set is written anew.
TEST(AlbumRows, UnchangedArtistLinksAreKeptAndChangedOnesRewritten)
{
    Library library;
    const auto a = insertArtist(*library.db, "A");
    const auto b = insertArtist(*library.db, "B");
    const auto c = insertArtist(*library.db, "C");
    Album album(library.db.get());
    album.title = "Linked";
    album.setSortTitle("Linked");
    album.artistIds = std::set<int64_t>{a, b};
    ASSERT_TRUE(album.save());
    // Every write to the links leaves a mark.
    execSql(*library.db, "CREATE TABLE link_writes (n INTEGER); "
                         "CREATE TRIGGER link_deleted AFTER DELETE ON albums_artists BEGIN INSERT INTO link_writes VALUES (1); END; "
                         "CREATE TRIGGER link_inserted AFTER INSERT ON albums_artists BEGIN INSERT INTO link_writes VALUES (2); END;");
    // The title changes so that the save has something to write, while the artist set stays {a,
    // b}. The triggers were added after the first save, so the links it inserted are not in the
    // count.
    album.title = "Linked again";
    ASSERT_TRUE(album.save());
    EXPECT_EQ(queryText(*library.db, "SELECT count(*) FROM link_writes"), "0");

    album.artistIds = std::set<int64_t>{b, c};
    ASSERT_TRUE(album.save());
    // The inner query orders the ids before group_concat joins them; the expected text counts on
    // b, inserted first, having the lower id.
    EXPECT_EQ(queryText(*library.db, "SELECT group_concat(artist_id) FROM (SELECT artist_id FROM albums_artists ORDER BY "
                                     "artist_id)"),
              std::to_string(b) + "," + std::to_string(c));
}

TEST(AlbumRows, JulianDaysAsTheShellReadsThem)
{
    Library library;
    Album album(library.db.get());
    // Dates are held as seconds since 1970 and stored as Julian days: seconds / 86400 + 2440587.5.
    // Zero becomes 2440587.5, and 946684800 is 10957 days, which gives 2451544.5. The half is
    // there because Julian days begin at noon.
    album.releaseDate = 0;
    album.favoritedDate = 946684800.0;
    ASSERT_TRUE(album.save());
    Artist plain(library.db.get());
    plain.name = "Plain";
    plain.setSortName("Plain");
    // A mark at time zero must be stored as a date; treating 0.0 as "not a favourite" would give
    // NULL in the last column.
    plain.favoritedDate = 0.0;
    ASSERT_TRUE(plain.save());
    // No sort name is set here, yet the query expects a blob in sort_binary_name for this artist
    // too. The service is stored as its number, 2, beside the streaming id.
    Artist streamed(library.db.get());
    streamed.name = "Streamed";
    streamed.service = Corvelane::Streaming::Service::TIDAL;
    streamed.streamingId = 77;
    ASSERT_TRUE(streamed.save());
    EXPECT_EQ(library.shell("SELECT release_date, favorite_date FROM albums;"
                            "SELECT name, mb_name IS NULL, mbid IS NULL, biography IS NULL, typeof(sort_binary_name), "
                            "ifnull(streaming_id, 'NULL'), ifnull(service_id, 'NULL'), ifnull(favorite_date, 'NULL') "
                            "FROM artists ORDER BY artist_id;"),
              "2440587.5|2451544.5\nPlain|1|1|1|blob|NULL|NULL|2440587.5\nStreamed|1|1|1|blob|77|2|NULL\n");
}

TEST(AlbumTracks, AssignmentStoresKeysAsBlobsAndDropsAdjacentDuplicates)
{
    Library library;
    Album album = library.storedAlbum("Kind of Blue");
    album.sortBinaryAlbumArtists = std::string("\x01\x02", 2);
    const int64_t a = insertTrack(*library.db, "A", std::nullopt, 0, "Music/A/1.flac");
    const int64_t b = insertTrack(*library.db, "B", std::nullopt, 0, "Music/A/2.flac");
    // This track is in the album beforehand and missing from the new list, so setTracks has to
    // detach it and clear both of its album sort keys.
    const int64_t before = insertTrack(*library.db, "Old", *album.albumId, 0, "Music/A/0.flac");

    // The assignment's own writes: without the trigger that copies a saved title key to the
    // tracks, which would hide a key stored in the wrong class.
    execSql(*library.db, "DROP TRIGGER album_title_to_track");

    auto load = [&](int64_t id) { return Track::loadById(library.db.get(), id, true); };
    // Only neighbours that repeat are dropped from the caller's list: a, a, b, a becomes a, b, a.
    // A track row has a single album_id, so the database can hold a only once, and tracks() and
    // the count give two.
    std::vector<Track> list{load(a), load(a), load(b), load(a)};
    ASSERT_TRUE(album.setTracks(list));
    EXPECT_EQ(ids(list), std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(a));
    EXPECT_EQ(ids(album.tracks()), std::to_string(a) + "," + std::to_string(b));
    EXPECT_EQ(album.tracksCountAndDuration(), (std::pair<int32_t, double>{2, 2.0}));

    const std::string albumId = std::to_string(*album.albumId);
    // SQLite never finds a text value equal to a blob, even with the same bytes. The join
    // therefore counts 2 only if setTracks stored the album key as a blob, as the album row does.
    EXPECT_EQ(library.shell("SELECT track_id, album_id IS NULL, typeof(sort_binary_album), "
                            "typeof(sort_binary_album_artists) FROM tracks ORDER BY track_id;"
                            "SELECT count(*) FROM tracks t JOIN albums al ON al.album_id = t.album_id WHERE "
                            "t.sort_binary_album = al.sort_binary_title;"),
              std::to_string(a) + "|0|blob|blob\n" + std::to_string(b) + "|0|blob|blob\n" + std::to_string(before)
                  + "|1|null|null\n2\n");
}

TEST(AlbumTracks, StreamingAndUnstoredAlbumsStayOutOfTheDatabase)
{
    Library library;
    Album streaming(Corvelane::Streaming::Service::Qobuz, "1");
    // The totals are set apart from the list on purpose: after one track is assigned, tracks() has
    // size 1 while the count and duration still come from these fields, 12 and 3600.
    streaming.totalTracks = 12;
    streaming.totalDuration = 3600.0;
    std::vector<Track> list{Track::makeStreamingTrack(Corvelane::Streaming::Service::Qobuz, 5)};
    EXPECT_TRUE(streaming.setTracks(list));
    EXPECT_EQ(streaming.tracks().size(), 1u);
    EXPECT_EQ(streaming.tracksCountAndDuration(), (std::pair<int32_t, double>{12, 3600.0}));

    // This album has a database but no id, so there is no row for tracks to point to and setTracks
    // refuses. A favourite mark is still accepted, but lives in memory only.
    Album unstored(library.db.get());
    EXPECT_FALSE(unstored.setTracks(list));
    EXPECT_TRUE(unstored.tracks().empty());
    EXPECT_EQ(unstored.tracksCountAndDuration(), (std::pair<int32_t, double>{0, 0.0}));
    EXPECT_TRUE(unstored.setFavorite(true));
    EXPECT_TRUE(unstored.favoritedDate);
    Album radio(0, 3, "R");
    EXPECT_TRUE(radio.tracks().empty());
    // A refused mark must leave favoritedDate unset as well, so that the object does not claim
    // what the call denied.
    EXPECT_FALSE(radio.setFavorite(true));
    EXPECT_FALSE(radio.favoritedDate);
}

TEST(AlbumTracks, AFailureInsideAnOpenTransactionRollsBackToItsSavepointOnly)
{
    Library library;
    Album album = library.storedAlbum("Album");
    const int64_t kept = insertTrack(*library.db, "Kept", *album.albumId, 0, "Music/A/1.flac");
    const int64_t refused = insertTrack(*library.db, "Refused", std::nullopt, 0, "Music/A/2.flac");
    // RAISE(ABORT) undoes the failing statement alone and leaves the transaction open, so the
    // detach of "Kept" that ran before it would survive unless setTracks rolls back to its own
    // savepoint. The condition on album_id lets detaching pass and stops only the assignment. As a
    // TEMP trigger it belongs to this connection and is not written into the library file.
    execSql(*library.db, "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF album_id ON main.tracks WHEN new.track_id = "
                             + std::to_string(refused) + " AND new.album_id IS NOT NULL BEGIN SELECT RAISE(ABORT, "
                             "'refused'); END");
    std::vector<Track> list{Track::loadById(library.db.get(), refused, true)};
    bool assigned = true;
    bool stillOpen = false;
    library.db->runSync([&] {
        // The image row stands for work the caller did before setTracks. A full rollback inside
        // setTracks would lose it and would also end the transaction, which the checks on
        // stillOpen and the images count would show.
        library.db->connection().exec("BEGIN; INSERT INTO images (data) VALUES (x'01')");
        assigned = album.setTracks(list);
        stillOpen = library.db->connection().inTransaction();
        library.db->connection().exec("COMMIT");
    });
    EXPECT_FALSE(assigned);
    EXPECT_TRUE(stillOpen) << "the caller's transaction stays open";
    EXPECT_EQ(queryInt(*library.db, "SELECT album_id FROM tracks WHERE track_id = " + std::to_string(kept)),
              *album.albumId)
        << "the detach was rolled back with the savepoint";
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM images"), 1) << "the caller's own work was committed";
}

TEST(AlbumTracks, FavouriteMarkIsWrittenAndAFailedWriteIsReported)
{
    Library library;
    Album album = library.storedAlbum("Fav");
    // setFavorite writes the date by itself; no save() follows in this test.
    ASSERT_TRUE(album.setFavorite(true));
    EXPECT_EQ(queryInt(*library.db, "SELECT favorite_date IS NOT NULL FROM albums"), 1);
    ASSERT_TRUE(album.setFavorite(false));
    EXPECT_EQ(queryInt(*library.db, "SELECT favorite_date IS NULL FROM albums"), 1);

    Artist artist(library.db.get(), insertArtist(*library.db, "Gould"));
    ASSERT_TRUE(artist.setFavorite(true));
    EXPECT_EQ(queryInt(*library.db, "SELECT favorite_date IS NOT NULL FROM artists"), 1);

    // With these triggers every write of favorite_date fails, so setting and clearing a mark must
    // both report false instead of passing over the error.
    execSql(*library.db, "CREATE TEMP TRIGGER refuseAlbum BEFORE UPDATE OF favorite_date ON main.albums BEGIN "
                         "SELECT RAISE(ABORT, 'read-only'); END;"
                         "CREATE TEMP TRIGGER refuseArtist BEFORE UPDATE OF favorite_date ON main.artists BEGIN "
                         "SELECT RAISE(ABORT, 'read-only'); END");
    EXPECT_FALSE(album.setFavorite(true)) << "the page must not show a mark that was never stored";
    EXPECT_FALSE(artist.setFavorite(false));

    // A streaming artist has no database here, so there is nowhere to store the mark: the call
    // returns false and the date stays unset.
    Artist streaming(nullptr);
    streaming.type = ArtistType::streaming;
    EXPECT_FALSE(streaming.setFavorite(true));
    EXPECT_FALSE(streaming.favoritedDate);
}

TEST(AlbumArtists, SetArtistsSortsDeduplicatesAndLinksOnlyStoredArtists)
{
    Library library;
    Album album = library.storedAlbum("Duets");
    Artist zed(library.db.get(), insertArtist(*library.db, "Zed"));
    Artist amy(library.db.get(), insertArtist(*library.db, "Amy"));
    Artist unstored(library.db.get());
    unstored.name = "Guest";
    unstored.setSortName("Guest");
    // The two Zeds are not neighbours, so they can only be merged once the list is sorted. The
    // caller's own list is changed: four entries become Amy, Guest, Zed.
    std::vector<Artist> list{zed, amy, zed, unstored};
    ASSERT_TRUE(album.setArtists(list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Amy");
    EXPECT_EQ(list[1].name, "Guest");
    EXPECT_EQ(list[2].name, "Zed");
    // Guest has no row and so cannot be linked, but still takes part in the sort key and in the
    // text, which are made from all three names.
    EXPECT_EQ(album.artistIds, (std::set<int64_t>{*zed.artist_id, *amy.artist_id}));
    EXPECT_FALSE(album.isAlbumArtistComputed);
    EXPECT_EQ(album.sortBinaryAlbumArtists, librarySortKey(library.db.get(), "Amy, Guest, Zed"));
    EXPECT_EQ(album.artistsText(false), "Amy, Guest, Zed");

    // Read from the database, the album has lost Guest from its artists, because only links are
    // stored. The sort key was stored whole and still includes the name.
    Album reread(library.db.get(), *album.albumId);
    EXPECT_EQ(reread.artistIds, album.artistIds);
    EXPECT_EQ(reread.sortBinaryAlbumArtists, album.sortBinaryAlbumArtists);
    const std::vector<Artist> loaded = reread.artists();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].name, "Amy");  // by sort key
    EXPECT_EQ(reread.artistsText(true), "Amy, Zed");

    // Emptied: the links go and the tracks decide the album artists again.
    for (const char* title : {"t1", "t2", "t3", "t4"}) {
        // All four tracks get the same artist key, which is more than the three quarters needed
        // for the album to take its artists from the tracks.
        const int64_t track = insertTrack(*library.db, title, *album.albumId);
        linkTrackArtist(*library.db, track, *zed.artist_id);
        execSql(*library.db, "UPDATE tracks SET sort_binary_artists = x'0a0b' WHERE track_id = " + std::to_string(track));
    }
    // An empty list does not mean an album without artists. It hands the choice back to the
    // tracks: the computed flag is set and, within the same call, Zed becomes the only linked
    // artist.
    std::vector<Artist> none;
    ASSERT_TRUE(album.setArtists(none));
    EXPECT_TRUE(album.isAlbumArtistComputed);
    EXPECT_EQ(album.artistIds, (std::set<int64_t>{*zed.artist_id}));
    EXPECT_EQ(queryText(*library.db, "SELECT group_concat(artist_id) FROM albums_artists"), std::to_string(*zed.artist_id));

    Album streaming(Corvelane::Streaming::Service::TIDAL, "1");
    Artist x(nullptr), y(nullptr);
    x.sortBinaryName = "x";
    y.sortBinaryName = "y";
    // The order y, x is kept, unlike for the library album above, where the list is sorted first.
    std::vector<Artist> pair{y, x};
    streaming.setArtists(pair);
    EXPECT_EQ(streaming.sortBinaryAlbumArtists, "y,x") << "streaming keys joined as given, no blank";
}

TEST(AlbumRecompute, ComputedFieldsFromTheTracks)
{
    // One track's values for a case. The composer is an index into the test's composers array, and
    // releaseDate is pasted into the UPDATE as SQL, so it must be a valid expression, including
    // the word NULL.
    struct Track4 {
        std::optional<int> composer, rating;
        int mqa, rate, depth, channels;
        const char* releaseDate;  // SQL expression or NULL
        std::optional<int> year;
    };
    // The album's state before the recomputation, its tracks, and what the row must hold
    // afterwards.
    struct Case {
        const char* why;
        std::vector<Track4> tracks;
        std::optional<int> albumRating;
        bool ratingComputed;
        std::optional<int> expectedRating;
        std::optional<int> expectedComposer;  // index into the composers, none = unchanged
        int mqa, rate, depth, channels;
        const char* expectedDate;
        bool yearOnly;
    };
    // Unrated tracks count as zero: (80 + 0 + 60 + 0) / 4 = 35. The depth belongs to the track
    // with the highest rate, so 96000/16 beats 44100/24; at equal rates the greater depth wins,
    // giving 24 in the second case. Channels are the maximum on their own, 6 in the first case
    // though that track has the lower rate. A bare year counts as its first of January, and the
    // latest date wins: 2003-01-01 is after 2001-05-01, but before 2003-05-01.
    const std::vector<Case> cases = {
        {"rating 35 for 80, NULL, 60, 0; composer 3 of 4 is not enough",
         {{0, 80, 1, 44100, 24, 2, "NULL", {}}, {0, {}, 1, 96000, 16, 2, "NULL", {}},
          {0, 60, 2, 44100, 16, 6, "NULL", {}}, {1, 0, 1, 44100, 16, 1, "NULL", {}}},
         std::nullopt, false, 35, std::nullopt, 1, 96000, 16, 6, "NULL", false},
        {"all four composers agree; the user's rating stays",
         {{0, 80, -1, 96000, 16, 2, "julianday('2001-05-01')", {}}, {0, 20, 1, 96000, 24, 2, "NULL", 2003},
          {0, {}, 1, 44100, 16, 2, "NULL", {}}, {0, {}, 1, 44100, 16, 2, "NULL", {}}},
         50, false, 50, 0, 0, 96000, 24, 2, "2003-01-01", true},
        {"a computed rating is recomputed; a full date after the year wins",
         {{{}, 10, 2, 44100, 16, 2, "julianday('2003-05-01')", 2003}, {{}, 30, 2, 44100, 16, 2, "NULL", 2003}},
         90, true, 20, std::nullopt, 2, 44100, 16, 2, "2003-05-01", false},
    };
    for (const Case& c : cases) {
        Library library;
        const int64_t composers[2] = {insertArtist(*library.db, "Bach"), insertArtist(*library.db, "Handel")};
        Album album = library.storedAlbum("Works");
        album.rating = c.albumRating;
        album.isRatingComputed = c.ratingComputed;
        album.composerId = composers[1];  // what "unchanged" keeps
        album.artistIds = std::set<int64_t>{composers[0]};
        // No track is linked to an artist here. The key and the artist set stand for a choice made
        // by the user, which the recomputation must leave marked as not computed.
        album.sortBinaryAlbumArtists = "user";
        ASSERT_TRUE(album.save());
        for (const Track4& t : c.tracks) {
            const int64_t id = insertTrack(*library.db, "t", *album.albumId);
            execSql(*library.db,
                    "UPDATE tracks SET composer_id = "
                        + (t.composer ? std::to_string(composers[*t.composer]) : std::string("NULL"))
                        + ", rating = " + (t.rating ? std::to_string(*t.rating) : std::string("NULL"))
                        + ", mqa = " + std::to_string(t.mqa) + ", sample_rate = " + std::to_string(t.rate)
                        + ", bitdepth = " + std::to_string(t.depth) + ", audio_channels = " + std::to_string(t.channels)
                        + ", release_date = " + t.releaseDate
                        + ", year = " + (t.year ? std::to_string(*t.year) : std::string("NULL"))
                        + " WHERE track_id = " + std::to_string(id));
        }
        ASSERT_TRUE(album.recomputeFromTracks()) << c.why;
        // A second object is loaded from the row, so the checks below see what was stored and not
        // what the first album merely holds in memory.
        Album stored(library.db.get(), *album.albumId);
        EXPECT_EQ(stored.rating, c.expectedRating) << c.why;
        EXPECT_EQ(stored.composerId, c.expectedComposer ? composers[*c.expectedComposer] : composers[1]) << c.why;
        EXPECT_EQ(stored.mqa, c.mqa) << c.why;
        EXPECT_EQ(stored.sampleRate, static_cast<uint32_t>(c.rate)) << c.why;
        EXPECT_EQ(stored.bitdepth, static_cast<uint32_t>(c.depth)) << c.why;
        EXPECT_EQ(stored.audioChannels, static_cast<uint32_t>(c.channels)) << c.why;
        EXPECT_EQ(stored.isReleaseDateYearOnly, c.yearOnly) << c.why;
        // date() turns the stored Julian day back into calendar text, and ifnull makes a missing
        // date comparable with the word in the table.
        EXPECT_EQ(queryText(*library.db, "SELECT ifnull(date(release_date), 'NULL') FROM albums"), c.expectedDate)
            << c.why;
        EXPECT_FALSE(stored.isAlbumArtistComputed) << "user-set album artists stay: " << c.why;
    }

    Library empty;
    Album lonely = empty.storedAlbum("Lonely");
    // The rating is changed in memory only. With no tracks the recomputation returns false and
    // must not save the album on the way, so the column is still NULL.
    lonely.rating = 7;
    EXPECT_FALSE(lonely.recomputeFromTracks()) << "no track, no change";
    EXPECT_EQ(queryInt(*empty.db, "SELECT rating IS NULL FROM albums"), 1);
}

// Album artists computed from the tracks: a key held by more than three quarters of the album's
// tracks gives the album the artists of its first track (its lowest id), each track with an
// artist counted once whatever the number of its artists, a track without one not at all.
TEST(AlbumRecompute, AlbumArtistsFromTheTracksCountEachTrackOnceAndTakeTheFirstTracksArtists)
{
    // The values index the artists array filled below, so Amy, Zed and Bo have to be inserted
    // there in this same order.
    enum Who { amy, zed, bo };
    // One track of the album. The key decides which tracks belong together; the artists are linked
    // separately and decide whether the track counts at all.
    struct Row {
        const char* key;  // the track's sort_binary_artists, as hex
        std::vector<Who> artists;
        int trackNumber;
    };
    struct Case {
        const char* why;
        std::vector<Row> tracks;  // inserted in this order, so the first has the lowest id
        std::set<Who> expected;
    };
    // Where Bo is expected, the album keeps what it had. Three of four is exactly 75 percent and
    // must not win. In the third case, counting artist links instead of tracks would give 6 of 7
    // and wrongly pass. In the last, 4 of 5 is 80 percent, and the lowest id overall has the
    // losing key, so the first track must be sought among those with the winning key.
    const std::vector<Case> cases = {
        {"the lowest id of the winning key gives the artists, not the first track by disc and number",
         {{"0a", {zed}, 4}, {"0a", {amy}, 3}, {"0a", {amy}, 2}, {"0a", {amy}, 1}},
         {zed}},
        {"a track without an artist is not counted: three of four is not enough",
         {{"0a", {amy}, 1}, {"0a", {amy}, 2}, {"0a", {amy}, 3}, {"0a", {}, 4}},
         {bo}},
        {"a track of two artists counts once",
         {{"0a", {amy, zed}, 1}, {"0a", {amy, zed}, 2}, {"0a", {amy, zed}, 3}, {"0b", {bo}, 4}},
         {bo}},
        {"four of five with the same key win, the odd one out first",
         {{"0b", {bo}, 5}, {"0a", {amy, zed}, 4}, {"0a", {amy, zed}, 3}, {"0a", {amy, zed}, 2}, {"0a", {amy, zed}, 1}},
         {amy, zed}},
    };
    // Also without the list indexes, as a first import recomputes its albums: the rows then come
    // by disc and number rather than by id.
    for (const bool importing : {false, true}) {
        for (const Case& c : cases) {
            Library library;
            if (importing) {
                // The indexes go before any row is inserted, so the whole case runs without them.
                // The expected artists are the same either way, which shows that the result does
                // not lean on the order in which rows happen to arrive.
                ASSERT_TRUE(library.db->runSync([&] { return TrackIndexes::dropForImport(library.db->connection()); }));
            }
            const int64_t artists[3] = {insertArtist(*library.db, "Amy"), insertArtist(*library.db, "Zed"),
                                        insertArtist(*library.db, "Bo")};
            Album album = library.storedAlbum("Mix");
            // The computed flag permits the recomputation to replace the artists; an album whose
            // artists the user set would keep them. Bo is stored first, so that an unchanged album
            // can be told from one that was emptied.
            album.isAlbumArtistComputed = true;
            album.artistIds = std::set<int64_t>{artists[bo]};
            album.sortBinaryAlbumArtists = "bo";
            ASSERT_TRUE(album.save());
            for (const Row& row : c.tracks) {
                const int64_t track = insertTrack(*library.db, "t" + std::to_string(row.trackNumber), *album.albumId);
                // The key is written as an SQL blob literal: "0a" becomes x'0a', a single byte.
                // The track numbers run against the insertion order in all but the second and
                // third case.
                execSql(*library.db, "UPDATE tracks SET sort_binary_artists = x'" + std::string(row.key)
                                         + "', track_number = " + std::to_string(row.trackNumber)
                                         + " WHERE track_id = " + std::to_string(track));
                for (Who who : row.artists)
                    linkTrackArtist(*library.db, track, artists[who]);
            }
            ASSERT_TRUE(album.recomputeFromTracks()) << c.why << (importing ? ", importing" : "");
            std::set<int64_t> expected;
            for (Who who : c.expected)
                expected.insert(artists[who]);
            // A std::set is walked in ascending order, so this text matches the query's ORDER BY
            // artist_id whatever order the case names its artists in.
            std::string stored;
            for (int64_t id : expected)
                stored += (stored.empty() ? "" : ",") + std::to_string(id);
            EXPECT_EQ(queryText(*library.db, "SELECT ifnull(group_concat(artist_id), '') FROM (SELECT artist_id FROM "
                                             "albums_artists ORDER BY artist_id)"),
                      stored)
                << c.why << (importing ? ", importing" : "");
            // The links were just checked in the table; this asks whether a freshly loaded album
            // reads the same set from them.
            EXPECT_EQ(Album(library.db.get(), *album.albumId).artistIds, std::optional(expected))
                << c.why << (importing ? ", importing" : "");
        }
    }
}

TEST(AlbumArtists, ComposerIsLoadedOnceAndAMissingOneIsAbsent)
{
    Library library;
    Album album = library.storedAlbum("Passions");
    album.composerId = insertArtist(*library.db, "Bach");
    // The first call loads Bach and the second is answered with the same name.
    ASSERT_TRUE(album.composer());
    EXPECT_EQ(album.composer()->name, "Bach");
    // The kept composer is cleared by hand, so the next call has to look up id 999. No artist has
    // it, and the answer is empty rather than an error.
    album.composerCache.reset();
    album.composerId = 999;
    EXPECT_FALSE(album.composer());
}

TEST(AlbumRows, DisplayFormNamesArtistsComposerAndCover)
{
    Library library;
    Album album = library.storedAlbum("Shown");
    // Zed is inserted first and has the lower id, so Amy can only come first in the JSON if the
    // artists are ordered by sort key.
    album.artistIds = std::set<int64_t>{insertArtist(*library.db, "Zed"), insertArtist(*library.db, "Amy")};
    album.composerId = insertArtist(*library.db, "Bach");
    // In a new library these two rows get the ids 1 and 2, which the cases below rely on; 99 has
    // no row.
    execSql(*library.db, "INSERT INTO images (data, isDataUrl) VALUES (CAST('data:image/png;base64,AA==' AS BLOB), 1), "
                         "(x'ffd8', 0)");
    struct Case {
        const char* why;
        std::optional<int64_t> cover;
        const char* imageUri;  // null: no key
    };
    const std::vector<Case> cases = {
        {"a data URL row gives its text", 1, "\"imageUri\":\"data:image/png;base64,AA==\""},
        {"picture bytes give the library address", 2, "\"imageUri\":\"localdb://image/2\""},
        {"a missing row gives no address", 99, nullptr},
    };
    for (const Case& c : cases) {
        album.frontCoverImageId = c.cover;
        // Each case gets a new buffer and writer, since a writer produces one complete JSON
        // document.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        album.toJson(writer, true);
        const std::string text = buffer.GetString();
        EXPECT_NE(text.find("\"artists\":[{\"type\":0"), std::string::npos) << c.why;
        EXPECT_LT(text.find("\"name\":\"Amy\""), text.find("\"name\":\"Zed\"")) << "by sort key";
        EXPECT_NE(text.find("\"composer\":{\"type\":0"), std::string::npos) << c.why;
        // The id is written even for the missing image 99; only the address is left out.
        EXPECT_NE(text.find("\"frontCoverImage_id\":" + std::to_string(*c.cover)), std::string::npos) << c.why;
        if (c.imageUri)
            EXPECT_NE(text.find(c.imageUri), std::string::npos) << c.why << ": " << text;
        else
            EXPECT_EQ(text.find("imageUri"), std::string::npos) << c.why;
    }
}

TEST(AlbumArtists, ACacheOfTheSameIdsIsAnsweredWithoutTheDatabase)
{
    Library library;
    Album album = library.storedAlbum("Cached");
    const int64_t id = insertArtist(*library.db, "Amy");
    album.artistIds = std::set<int64_t>{id};
    // This call fills the cache the rest of the test depends on; without it the read after close()
    // would have to go to the database.
    ASSERT_EQ(album.artists().size(), 1u);  // loads and keeps
    library.db->close();
    std::vector<Artist> cached;
    EXPECT_NO_THROW(cached = album.artists()) << "a closed database is never asked";
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].name, "Amy");
    // The cache is good only for the set of ids it was loaded for. One id more makes it useless,
    // the album turns to the closed database, and that throws.
    album.artistIds = std::set<int64_t>{id, id + 1};
    EXPECT_THROW(album.artists(), std::runtime_error) << "other ids load again";
}

// A save copies the album's sort keys to its tracks, as the sort-key triggers do; for a key
// and title that are the stored ones, only the tracks that differ are written.
TEST(AlbumRows, SavingGivesTheTracksTheSortKeysWritingOnlyTheTracksThatDiffer)
{
    // A change made after the tracks are in step, with the number of track rows the next save may
    // write and the album name the full-text table must then hold.
    struct Case {
        const char* why;
        // The library is passed along so that a case can also alter track rows by SQL, behind the
        // album's back.
        std::function<void(Album&, Library&)> change;
        int trackWrites;
        const char* fullTextAlbum;
    };
    // Each changed key's trigger writes every track, 3 here; a new title sets off both.
    const std::vector<Case> cases = {
        {"keys and title kept, tracks in step", [](Album& a, Library&) { a.rating = 5; }, 0, "Works"},
        {"keys and title kept, one track out of step",
         [](Album& a, Library& l) {
             a.rating = 5;
             execSql(*l.db, "UPDATE tracks SET sort_binary_album = x'00' WHERE title = 'two'");
         },
         1, "Works"},
        {"keys kept, track artists' key out of step",
         [](Album&, Library& l) {
             execSql(*l.db, "UPDATE tracks SET sort_binary_album_artists = NULL WHERE title = 'one'");
         },
         1, "Works"},
        {"a new title under the same sort title", [](Album& a, Library&) { a.title = "Works (Live)"; }, 6,
         "Works (Live)"},
        {"a new sort title", [](Album& a, Library&) { a.setSortTitle("Zz"); }, 3, "Works"},
        {"new album artists", [](Album& a, Library&) { a.sortBinaryAlbumArtists = std::string("other"); }, 3,
         "Works"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Library library;
        Album album = library.storedAlbum("Works");
        album.sortBinaryAlbumArtists = std::string("user");
        for (const char* title : {"one", "two", "three"})
            insertTrack(*library.db, title, *album.albumId);
        album.sortBinaryTitle += "x";  // a changed key: this save brings every track in step
        ASSERT_TRUE(album.save());
        // IS NOT treats NULL as a value. With <> a track whose key is NULL would compare as NULL
        // and drop out of the count, and the case that sets a key to NULL would look in step.
        const char* const outOfStep =
            "SELECT count(*) FROM tracks JOIN albums USING (album_id) WHERE tracks.sort_binary_album IS NOT "
            "albums.sort_binary_title OR tracks.sort_binary_album_artists IS NOT albums.sort_binary_album_artists";
        ASSERT_EQ(queryInt(*library.db, outOfStep), 0);

        c.change(album, library);
        // The counter is installed after the change has run, so the updates a case makes by SQL
        // are not counted. It fires once per row written, even if the new value equals the old,
        // which is how needless writes show up.
        execSql(*library.db, "CREATE TEMP TABLE track_writes (id INTEGER)");
        execSql(*library.db, "CREATE TEMP TRIGGER count_track_writes AFTER UPDATE ON main.tracks BEGIN "
                             "INSERT INTO track_writes VALUES (new.track_id); END");
        ASSERT_TRUE(album.save());
        EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM track_writes"), c.trackWrites);
        EXPECT_EQ(queryInt(*library.db, outOfStep), 0);
        // The full-text rows carry the album's title and not its sort title, so a new sort title
        // leaves "Works" in all three, while a new title must reach each of them.
        EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM tracks_fts WHERE album = '" + std::string(c.fullTextAlbum)
                                            + "'"),
                  3);
    }
}

}  // namespace TestFile_library_albums_AlbumDatabaseTest
