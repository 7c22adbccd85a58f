// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks, entries and figures of plain, smart and folder playlists, with and without a
// filter and sort descriptors, each checked against the sqlite3 shell on the same file.

#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace TestFile_library_playlists_PlaylistTrackQueriesTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// The leading zero makes text order agree with number order for the 30 tracks (T09 before T10),
// which the case sorted by title relies on. Numbers from 100 up would break that.
std::string titleOf(int i)
{
    return (i < 10 ? "T0" : "T") + std::to_string(i);
}

// 30 tracks: albums Blue (1-10), Red (11-20), Green (21-25), none (26, 27) and the streaming
// album Cloud (28-30, streaming tracks); genres Jazz, Rock, none and one Pop; every third
// disc number NULL; track numbers falling; hi-res every fifth track and the first; a
// quarter of the tracks by two artists both named Smith; Red by two album artists both named
// Smith, Blue by Bob Jones.
struct Fixture {
    // Must stay declared before `db`: members are initialised in declaration order, and `db` is
    // bound to the database that `file` owns.
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    // Playlist ids, filled in by the constructor. `hires` and `mix` sit directly in the folder
    // `box`; `deep` sits one level lower, in a folder inside it, so reading `box` expanded has to
    // descend through nested folders.
    std::int64_t plain = 0, smiths = 0, hires = 0, box = 0, mix = 0, deep = 0, albumSmiths = 0;

    // Builds the tracks first, then the album artists, then the playlists. A folder has to be
    // inserted before its children, since they store its id, and the rows of plain playlists name
    // tracks by number, which works because track i is the i-th one inserted into a new file.
    Fixture()
    {
        const std::int64_t blue = insertAlbum(db, "Blue");
        const std::int64_t red = insertAlbum(db, "Red");
        const std::int64_t green = insertAlbum(db, "Green");
        const std::int64_t cloud = insertAlbum(db, "Cloud", 1);
        const std::int64_t anna = insertArtist(db, "Anna Smith");
        const std::int64_t anne = insertArtist(db, "Anne Smith");
        const std::int64_t bob = insertArtist(db, "Bob Jones");
        for (int i = 1; i <= 30; ++i) {
            // Tracks 26 and 27 get a NULL album, so they match no album-artist condition and add
            // nothing to a count of distinct albums.
            std::optional<std::int64_t> album = i <= 10 ? blue : i <= 20 ? red : i <= 25 ? green : i <= 27 ? std::nullopt
                                                                                                             : std::optional(cloud);
            // The last argument is the source: 1 for tracks 28 to 30, 0 for the others. T28 is by
            // both Smiths and yet must be missing from the rule's playlist, while the plain
            // playlist that names it still lists it.
            const std::int64_t id = insertTrack(db, titleOf(i), album, i >= 28 ? 1 : 0);
            // The test for 7 has to come first, because 7 % 4 is 3 and would otherwise give NULL.
            // The remainder 1 gives Rock; 0 and 2 give Jazz.
            const char* genre = i == 7 ? "'Pop'" : i % 4 == 3 ? "NULL" : i % 4 == 1 ? "'Rock'" : "'Jazz'";
            // Discs are NULL for multiples of three, otherwise 1 for even and 2 for odd numbers.
            // Track numbers run against the ids, so an order by disc and track cannot be mistaken
            // for the order of insertion: T28 has disc 1, track 3 and comes before T16 with disc
            // 1, track 15.
            execSql(db, "UPDATE tracks SET genre = " + std::string(genre) + ", disc_number = "
                            + (i % 3 == 0 ? std::string("NULL") : std::to_string(1 + i % 2)) + ", track_number = "
                            + std::to_string(31 - i) + ", total_time_seconds = " + std::to_string(i * 10)
                            + ", sample_rate = " + (i % 5 == 0 || i == 1 ? "96000" : "44100")
                            + " WHERE track_id = " + std::to_string(id));
            // Two matching artists on one track are what would list it twice if a filter joined
            // the artists instead of testing for their existence.
            if (i % 4 == 0) {
                linkTrackArtist(db, id, anna);
                linkTrackArtist(db, id, anne);
            } else if (i % 4 == 1) {
                linkTrackArtist(db, id, anne);
            } else {
                linkTrackArtist(db, id, bob);
            }
        }
        // The same trap one level up: each track of Red reaches two Smiths through its album,
        // whoever its own artists are.
        linkAlbumArtist(db, red, anna);
        linkAlbumArtist(db, red, anne);
        linkAlbumArtist(db, blue, bob);
        plain = playlist("Plain", 0, std::nullopt, nullptr);
        // The positions have gaps (nothing at 3, 4 or 8) and track 2 stands twice, so a read that
        // returned row indexes instead of the stored positions, or merged the copies, would fail.
        rows(plain, {{0, 5}, {1, 2}, {2, 2}, {5, 12}, {6, 28}, {7, 9}, {9, 16}});
        // The temporary string behind `c_str()` lives until the end of the full expression, so it
        // outlasts the call, and `playlist` copies it into its statement.
        smiths = playlist("Smiths", 1, std::nullopt, smithRule().c_str());
        box = playlist("Box", 2, std::nullopt, nullptr);
        hires = playlist("HiRes", 1, box, hiresRule().c_str());
        mix = playlist("Mix", 0, box, nullptr);
        rows(mix, {{0, 3}, {1, 20}, {2, 12}});
        const std::int64_t inner = playlist("Inner", 2, box, nullptr);
        deep = playlist("Deep", 0, inner, nullptr);
        // Starts at position 3, after the 0 to 2 of `mix`, so ordering the two playlists' rows
        // together by position leaves no ties: T03, T20, T12, T07.
        rows(deep, {{3, 7}});
        albumSmiths = playlist("Album Smiths", 1, std::nullopt, Predicate::toJsonText(albumSmith()).c_str());
    }

    // The rules are stored as JSON text made from the same predicates that serve as filters
    // elsewhere, so one condition is tried both as a playlist's rule and as a filter on top of
    // another playlist.
    static std::string smithRule()
    {
        return Predicate::toJsonText(smith());
    }
    static Predicate smith()
    {
        return Predicate(PredicateExpression::forKey(PredicateKey::artistsNames), PredicateExpression(std::string("Smith")),
                         ComparisonType::contains);
    }
    static Predicate albumSmith()
    {
        return Predicate(PredicateExpression::forKey(PredicateKey::albumArtistsNames), PredicateExpression(std::string("Smith")),
                         ComparisonType::contains);
    }
    // The threshold lies between the two rates the fixture stores: 96000 passes and 44100 does
    // not.
    static std::string hiresRule()
    {
        return Predicate::toJsonText(Predicate(PredicateExpression::forKey(PredicateKey::sampleRate),
                                               PredicateExpression(std::int64_t{48000}), ComparisonType::greaterThan));
    }
    static Predicate jazz()
    {
        return Predicate(PredicateExpression::forKey(PredicateKey::genre), PredicateExpression(std::string("Jazz")),
                         ComparisonType::equalTo);
    }

    // Inserts one playlist record and returns its id, read back as the largest one in the table.
    // Title and rule are placed between single quotes as they are, so neither may contain a single
    // quote. A missing parent or rule is stored as NULL.
    std::int64_t playlist(const std::string& title, int type, std::optional<std::int64_t> parent, const char* rule)
    {
        execSql(db, "INSERT INTO playlists (title, type, parent_id, predicate) VALUES ('" + title + "', "
                        + std::to_string(type) + ", " + (parent ? std::to_string(*parent) : "NULL") + ", "
                        + (rule ? "'" + std::string(rule) + "'" : "NULL") + ")");
        return queryInt(db, "SELECT MAX(playlist_id) FROM playlists");
    }
    // Rows (position, track number i) of a plain playlist; track i has id i.
    void rows(std::int64_t playlistId, std::vector<std::pair<int, int>> entries)
    {
        for (auto [position, track] : entries)
            execSql(db, "INSERT INTO playlists_tracks VALUES (" + std::to_string(playlistId) + ", "
                            + std::to_string(position) + ", " + std::to_string(track) + ")");
    }
};

// Conditions of the shell's reference queries, written apart from ours.
const std::string kSmith = "EXISTS (SELECT 1 FROM tracks_artists ta JOIN artists a ON a.artist_id = ta.artist_id "
                           "WHERE ta.track_id = t.track_id AND a.name LIKE '%Smith%')";
// Needs the outer query to name its tracks `t`, like the other conditions here. EXISTS yields one
// row per track however many album artists match, and a NULL album matches none.
const std::string kAlbumSmith = "EXISTS (SELECT 1 FROM albums_artists aa JOIN artists a ON a.artist_id = aa.artist_id "
                                "WHERE aa.album_id = t.album_id AND a.name LIKE '%Smith%')";
const std::string kHires = "t.sample_rate > 48000";
// Begins with a space because it is appended directly to a query. SQLite puts NULLs first in
// ascending order, so tracks without a disc lead the list.
const std::string kDiscTrack = " ORDER BY t.disc_number ASC, t.track_number ASC";

// Reference query for plain playlists. `ids` is a comma-separated list for IN, `condition` may be
// empty, and `order` must bring its own leading space. The column names title, secs, album and pos
// are fixed, because the queries wrapped around this one select by them.
std::string plainRows(const std::string& ids, const std::string& condition, const std::string& order)
{
    return "SELECT t.title AS title, t.total_time_seconds AS secs, t.album_id AS album, p.position AS pos FROM "
           "playlists_tracks p JOIN tracks t ON t.track_id = p.track_id WHERE p.playlist_id IN ("
        + ids + ")" + (condition.empty() ? "" : " AND " + condition) + order;
}

// Reference query for a rule. It has the same four columns as `plainRows`, with a NULL position,
// so both can be wrapped in the same way. `condition` follows an AND and therefore may not be
// empty.
std::string smartRows(const std::string& condition, const std::string& order)
{
    return "SELECT t.title AS title, t.total_time_seconds AS secs, t.album_id AS album, NULL AS pos FROM tracks t "
           "WHERE t.source = 0 AND "
        + condition + order;
}

// The separator goes in once the text is no longer empty, so empty items at the front leave no
// trace: seven empty strings give "" and not six commas. The check for absent sort texts depends
// on this.
std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

}  // namespace

// Works in two passes. The first reads every case through `Playlist` and keeps the answers as
// text; then the database is closed, and the second compares those answers with the written
// expectations and with the sqlite3 shell. Checking the expectations against the shell as well
// shows that they describe the stored data.
TEST(PlaylistTrackQueries, TracksEntriesAndFiguresAsTheShellReadsThem)
{
    Fixture f;
    // Each descriptor is a column key and whether the order ascends. Key 13 is matched with the
    // disc number and 12 with the track number in `kDiscTrack`; below, 11 goes with the total time
    // and 0 with the title.
    const std::vector<TrackSortDescriptor> discTrack{{13, true}, {12, true}};
    const std::vector<TrackSortDescriptor> timeDown{{11, false}};
    const std::vector<TrackSortDescriptor> titleDown{{0, false}};
    // `parts` names the two plain playlists found under the folder at either depth. The shell's
    // query gets them ready listed and does no walk of its own through the folders.
    const std::string plain = std::to_string(f.plain), parts = std::to_string(f.mix) + ", " + std::to_string(f.deep);
    // The folder's two parts as the shell reads them: its rule's tracks, then its plain rows.
    auto folderRows = [&](const std::string& condition) {
        const std::string extra = condition.empty() ? "" : " AND " + condition;
        // The key `k` is the track id for the rule's rows and a constant 0 for the plain rows, so
        // within the second part the position decides. T20 satisfies the rule and also stands in
        // `mix`, so it comes out twice, once per part. The condition is applied inside each part.
        return "SELECT title, secs, album, pos FROM (SELECT 0 AS part, t.track_id AS k, t.title AS title, "
               "t.total_time_seconds AS secs, t.album_id AS album, NULL AS pos FROM tracks t WHERE t.source = 0 AND "
            + kHires + extra + " UNION ALL SELECT 1, 0, title, secs, album, pos FROM (" + plainRows(parts, condition, "")
            + ")) ORDER BY part, k, pos";
    };

    struct Case {
        const char* behaviour;
        std::int64_t playlist;
        bool expand;
        std::optional<Predicate> filter;
        Playlist::SortDescriptors sort;
        std::string titles;       // tracks in order
        std::string positions;    // plain playlists only
        std::string figures;      // count|seconds|albums
        std::string genres;       // most frequent first, at most `limit` (unfiltered rows)
        std::uint64_t limit;
        std::string shellRows;    // title|secs|album|pos in order, for the figures
        std::string shellTitles;  // when the list is not shellRows' titles
    };
    // Figures follow the rows, copies included. The plain playlist adds up to
    // 50+20+20+120+280+90+160 = 740 seconds over Blue, Red and Cloud. The folder has 760 from the
    // rule and 30+200+120+70 from the plain rows, 1180 in all. Sorting the folder brings the two
    // T20 next to each other, so 9 titles are listed while the count stays 10; that case needs its
    // own `shellTitles`. Genres are left empty where there is a filter, because they are not read
    // there.
    const std::vector<Case> cases = {
        {"plain: by position, a track twice, a streaming track", f.plain, true, std::nullopt, std::nullopt,
         "T05,T02,T02,T12,T28,T09,T16", "0,1,2,5,6,7,9", "7|740|3", "Jazz,Rock", 3,
         plainRows(plain, "", " ORDER BY p.position"), ""},
        {"plain with an artist filter: a track of two Smiths listed and counted once", f.plain, true, Fixture::smith(),
         std::nullopt, "T05,T12,T28,T09,T16", "0,5,6,7,9", "5|700|3", "", 3,
         plainRows(plain, kSmith, " ORDER BY p.position"), ""},
        {"plain with an album-artist filter: a track of an album of two Smiths listed and counted once", f.plain, true,
         Fixture::albumSmith(), std::nullopt, "T12,T16", "5,9", "2|280|1", "", 3,
         plainRows(plain, kAlbumSmith, " ORDER BY p.position"), ""},
        {"plain by disc then track: NULL discs first", f.plain, true, std::nullopt, discTrack,
         "T12,T09,T28,T16,T02,T02,T05", "5,7,6,9,1,2,0", "7|740|3", "Jazz,Rock", 3,
         plainRows(plain, "", kDiscTrack + ", p.position"), ""},
        {"smart through two artists: each track once, library tracks only", f.smiths, true, std::nullopt, std::nullopt,
         "T01,T04,T05,T08,T09,T12,T13,T16,T17,T20,T21,T24,T25", "", "13|1750|3", "Rock,Jazz", 3,
         smartRows(kSmith, " ORDER BY t.track_id"), ""},
        {"smart through an album's two album artists: each track once", f.albumSmiths, true, std::nullopt, std::nullopt,
         "T11,T12,T13,T14,T15,T16,T17,T18,T19,T20", "", "10|1550|1", "Jazz,Rock", 3,
         smartRows(kAlbumSmith, " ORDER BY t.track_id"), ""},
        {"smart with a genre filter, longest first", f.smiths, true, Fixture::jazz(), timeDown,
         "T24,T20,T16,T12,T08,T04", "", "6|840|3", "", 3,
         smartRows(kSmith + " AND t.genre = 'Jazz'", " ORDER BY t.total_time_seconds DESC"), ""},
        {"smart by title, descending", f.smiths, true, std::nullopt, titleDown,
         "T25,T24,T21,T20,T17,T16,T13,T12,T09,T08,T05,T04,T01", "", "13|1750|3", "Rock", 1,
         smartRows(kSmith, " ORDER BY t.title DESC"), ""},
        {"smart hi-res by disc then track", f.hires, true, std::nullopt, discTrack, "T15,T20,T10,T25,T05,T01", "",
         "6|760|3", "Rock,Jazz", 2, smartRows(kHires, kDiscTrack), ""},
        {"folder: rules' tracks, then plain rows by position, copies kept", f.box, true, std::nullopt, std::nullopt,
         "T01,T05,T10,T15,T20,T25,T03,T20,T12,T07", "", "10|1180|3", "Jazz,Rock,Pop", 3, folderRows(""), ""},
        {"folder genres cut to the limit after the merge", f.box, true, std::nullopt, std::nullopt,
         "T01,T05,T10,T15,T20,T25,T03,T20,T12,T07", "", "10|1180|3", "Jazz", 1, folderRows(""), ""},
        {"folder sorted: neighbouring copies of a track become one", f.box, true, std::nullopt, discTrack,
         "T15,T12,T03,T20,T10,T25,T07,T05,T01", "", "10|1180|3", "Jazz,Rock,Pop", 3, folderRows(""),
         "SELECT DISTINCT title FROM (" + folderRows("")
             + ") JOIN tracks t USING (title) ORDER BY t.disc_number, t.track_number"},
        {"folder with an artist filter: each part narrowed, a Smith duet once per part", f.box, true,
         Fixture::smith(), std::nullopt, "T01,T05,T20,T25,T20,T12", "", "6|830|3", "", 3,
         folderRows("(" + kSmith + ")"), ""},
        {"folder not expanded: its own rows, none", f.box, false, std::nullopt, std::nullopt, "", "", "0|0|0", "", 3,
         plainRows(std::to_string(f.box), "", ""), ""},
    };

    // What one case answered, kept as plain text so that nothing in it depends on the database
    // once that is closed.
    struct Seen {
        std::string titles, entryIds, sortTexts, positions, figures, genres;
        std::string trackIds;
    };
    std::vector<Seen> seen;
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so no playlist still holds a pointer to the database
        // when it is closed below.
        Playlist playlist(&f.db, c.playlist);
        Seen s;
        std::vector<Track> tracks;
        std::optional<std::vector<std::int64_t>> positions;
        const bool listed = playlist.tracks(c.expand, c.filter, c.sort, tracks, &positions);
        EXPECT_TRUE(listed) << c.behaviour;
        std::vector<std::string> titles, ids;
        for (const auto& t : tracks) {
            titles.push_back(t.title);
            ids.push_back(std::to_string(*t.track_id));
        }
        s.titles = joined(titles, ",");
        s.trackIds = joined(ids, ",");
        if (positions) {
            std::vector<std::string> texts;
            for (auto p : *positions)
                texts.push_back(std::to_string(p));
            s.positions = joined(texts, ",");
        }
        // Text alone could not tell an absent list from an empty one, as both join to "". A plain
        // playlist has positions; so does the folder when not expanded, since it is then read for
        // its own rows and gives an empty list. Rules and expanded folders give none.
        EXPECT_EQ(positions.has_value(), c.playlist == f.plain || !c.expand) << c.behaviour;

        // The entry put in beforehand must be gone after the read. If rows were appended instead,
        // 99 would show up in the ids and differ from those of `tracks`.
        std::vector<TrackListEntry> entries{{99, 1.0, "stale"}};
        std::optional<std::vector<std::int64_t>> entryPositions;
        playlist.trackEntries(c.expand, c.filter, c.sort, entries, &entryPositions);
        std::vector<std::string> entryIds, texts;
        for (const auto& e : entries) {
            entryIds.push_back(std::to_string(e.track_id));
            texts.push_back(e.sortValue);
        }
        s.entryIds = joined(entryIds, ",");
        s.sortTexts = joined(texts, ",");
        EXPECT_EQ(entryPositions, positions) << c.behaviour;

        const auto [count, seconds] = playlist.tracksCountAndDuration(c.expand, c.filter);
        // The page's figures from the entries it read: the same as a count of its own.
        const auto [entriesCount, entriesSeconds] = playlist.entriesCountAndDuration(c.expand, c.filter, entries);
        EXPECT_EQ(entriesCount, count) << c.behaviour;
        EXPECT_NEAR(entriesSeconds, seconds, 1e-6) << c.behaviour;
        // `albumsCount` takes no expand argument, so the unexpanded folder gets its 0 here to fit
        // the common figures text.
        const std::int32_t albums = c.expand ? playlist.albumsCount(c.filter) : 0;
        // The cast drops any fraction of a second, as the shell's CAST to INTEGER does.
        s.figures = std::to_string(count) + "|" + std::to_string(static_cast<std::int64_t>(seconds)) + "|"
            + std::to_string(albums);
        // `genres` takes no filter, so for a filtered case its answer would describe other rows
        // than the ones listed.
        if (!c.filter)
            s.genres = joined(playlist.genres(c.expand, c.limit), ",");
        seen.push_back(s);
    }

    // `f.db` refers to nothing from here on. Only the file's path and the texts gathered in `seen`
    // may be used below.
    f.file.db.reset();  // the shell needs the file to itself
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Seen& s = seen[i];
        EXPECT_EQ(s.titles, c.titles) << c.behaviour;
        // Both reads must agree on every row, copies and merged neighbours included.
        EXPECT_EQ(s.entryIds, s.trackIds) << c.behaviour;
        EXPECT_EQ(s.positions, c.positions) << c.behaviour;
        EXPECT_EQ(s.figures, c.figures) << c.behaviour;
        if (!c.filter) {
            EXPECT_EQ(s.genres, c.genres) << c.behaviour;
        }
        // With the title as first key, the text beside each entry is the title itself, so the
        // joined texts equal the expected titles.
        if (c.sort && !c.sort->empty() && c.sort->front().key == 0)
            EXPECT_EQ(s.sortTexts, c.titles) << c.behaviour;
        else  // no readable text for a number key or without descriptors
            EXPECT_EQ(s.sortTexts, "") << c.behaviour;

        // The outer SELECT has no order of its own; the ORDER BY inside `shellRows` sets the
        // sequence.
        const std::string titlesSql = c.shellTitles.empty() ? "SELECT title FROM (" + c.shellRows + ");" : c.shellTitles + ";";
        std::string shellTitles = sqliteShell(f.file.path, titlesSql);
        // The shell ends each row with a newline, so three rows become "T05,T02,T12," and the last
        // comma has to go. The unexpanded folder prints nothing, and `pop_back` on an empty string
        // is undefined, hence the check.
        std::replace(shellTitles.begin(), shellTitles.end(), '\n', ',');
        if (!shellTitles.empty())
            shellTitles.pop_back();
        EXPECT_EQ(shellTitles, c.titles) << c.behaviour;
        // `total` gives 0.0 for no rows where `sum` would give NULL, which keeps the empty folder
        // at "0|0|0". Counting DISTINCT albums passes over NULL. The rows come from `shellRows`
        // even where `shellTitles` is set, so merged copies are still counted.
        EXPECT_EQ(sqliteShell(f.file.path, "SELECT count(*) || '|' || CAST(total(secs) AS INTEGER) || '|' || "
                                           "count(DISTINCT album) FROM ("
                                               + c.shellRows + ");"),
                  c.figures + "\n")
            << c.behaviour;
        if (!c.positions.empty()) {
            std::string shellPositions = sqliteShell(f.file.path, "SELECT pos FROM (" + c.shellRows + ");");
            std::replace(shellPositions.begin(), shellPositions.end(), '\n', ',');
            shellPositions.pop_back();
            EXPECT_EQ(shellPositions, c.positions) << c.behaviour;
        }
        if (!c.filter && !c.genres.empty()) {
            // The reference rows carry no genre, so it is fetched back by title, which works
            // because each title belongs to one track. `<> ''` is not true for NULL either, so
            // missing genres drop out. Equal counts would come in no fixed order; the cases avoid
            // this, as with the folder's Jazz 4, Rock 3, Pop 1.
            std::string shellGenres = sqliteShell(
                f.file.path, "SELECT g FROM (SELECT t.genre AS g, count(*) AS n FROM (" + c.shellRows
                                 + ") r JOIN tracks t USING (title) WHERE t.genre <> '' GROUP BY t.genre ORDER BY n "
                                   "DESC LIMIT "
                                 + std::to_string(c.limit) + ");");
            std::replace(shellGenres.begin(), shellGenres.end(), '\n', ',');
            shellGenres.pop_back();
            EXPECT_EQ(shellGenres, c.genres) << c.behaviour;
        }
    }
}

// Covers the reads that return false. Each output is filled beforehand, so the test shows that
// such a read empties the caller's lists and does not just leave them alone.
TEST(PlaylistTrackQueries, ReadsThatListNothing)
{
    Fixture f;
    // The folder gets a child folder without any playlist in it, so the walk finds a child but
    // still nothing to read.
    const std::int64_t empty = f.playlist("Empty", 2, std::nullopt, nullptr);
    f.playlist("Only a folder", 2, empty, nullptr);
    Playlist unsaved(&f.db);
    struct Case {
        const char* behaviour;
        Playlist playlist;
        Playlist::SortDescriptors sort;
    } cases[] = {
        {"a record never saved, without a rule", unsaved, std::nullopt},
        {"a folder holding only an empty folder", Playlist(&f.db, empty), std::nullopt},
        {"a sort key outside the column table", Playlist(&f.db, f.plain), std::vector<TrackSortDescriptor>{{99, true}}},
    };
    for (auto& c : cases) {
        std::vector<Track> tracks(1);
        std::optional<std::vector<std::int64_t>> positions = std::vector<std::int64_t>{1};
        EXPECT_FALSE(c.playlist.tracks(true, std::nullopt, c.sort, tracks, &positions)) << c.behaviour;
        EXPECT_TRUE(tracks.empty()) << c.behaviour;
        // The positions must come back absent, not as an empty list.
        EXPECT_FALSE(positions) << c.behaviour;
        std::vector<TrackListEntry> entries(1);
        c.playlist.trackEntries(true, std::nullopt, c.sort, entries, nullptr);
        EXPECT_TRUE(entries.empty()) << c.behaviour;
        // The case with the unknown sort key uses the plain playlist, which does have tracks, and
        // the figures take no sort. Only the two truly empty cases can expect zeros.
        if (!c.sort) {
            EXPECT_EQ(c.playlist.tracksCountAndDuration(true), (std::pair<std::int32_t, double>{0, 0.0})) << c.behaviour;
            EXPECT_EQ(c.playlist.albumsCount(), 0) << c.behaviour;
            EXPECT_TRUE(c.playlist.genres(true, 3).empty()) << c.behaviour;
        }
    }
}

// Checks two things for each state of the stored location keys: that the order stays right, and
// whether SQLite got it by walking the index. The second is read from the query plan of the
// statement that the playlist itself ran.
TEST(PlaylistTrackQueries, TheLibrarysDefaultOrderWalksItsIndexWhileEveryLocationHoldsItsKey)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    // Five tracks that tie on album, disc and track number, so that their locations alone
    // order them (a number read by value, case and an accent that do not count first), and a
    // track of an album before theirs.
    const std::vector<std::string> tied{"m/Track 10.flac", "m/track 2.flac", "m/Ärger.flac", "m/Track 1.flac",
                                        "m/zebra.flac"};
    std::vector<std::int64_t> ids;
    for (const std::string& location : tied)
        ids.push_back(insertTrack(db, "Tied", std::nullopt, 0, location));
    const std::int64_t first = insertTrack(db, "First", std::nullopt, 0, "m/zz.flac");
    // Gives every row the same album key, disc and track number, and a location key made from its
    // path. The next statement lowers the album key of one track.
    execSql(db, "UPDATE tracks SET sort_binary_album = 'b', disc_number = 1, track_number = 1, "
                "sort_binary_location = collated_string(location_rel_path)");
    // 'a' sorts before 'b', so this track must lead although its location, m/zz.flac, would put it
    // behind m/zebra.flac.
    execSql(db, "UPDATE tracks SET sort_binary_album = 'a' WHERE track_id = " + std::to_string(first));
    std::vector<std::size_t> byLocation{0, 1, 2, 3, 4};
    // The expected order is computed with the database's own collator and not written out, so it
    // follows the same rules as the stored keys. Indexes are sorted instead of the paths so that
    // the ids can be picked in the same order afterwards.
    std::sort(byLocation.begin(), byLocation.end(), [&](std::size_t a, std::size_t b) {
        return Util::collationKey(tied[a], db.sortCollator()) < Util::collationKey(tied[b], db.sortCollator());
    });
    std::vector<std::int64_t> expected{first};
    for (std::size_t i : byLocation)
        expected.push_back(ids[i]);

    const Playlist library = Playlist::localLibrary(db, 1);
    const std::vector<TrackSortDescriptor> defaultOrder{{2, true}, {13, true}, {12, true}, {31, true}};
    std::vector<std::string> traced;
    // Captures nothing, so it can be passed to SQLite as a C function pointer; the vector arrives
    // through `context`. The expanded text has the bound values filled in, which lets it be
    // prepared again without binding. SQLite allocates that text, so it is released with
    // `sqlite3_free`, and it can be null.
    const auto onStatement = [](unsigned, void* context, void* statement, void*) -> int {
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(sql);
            sqlite3_free(sql);
        }
        return 0;
    };
    // The page's ids in order, and the query planner's answer for the statement that ordered them.
    const auto read = [&] {
        traced.clear();
        db.runSync([&] { sqlite3_trace_v2(db.connection().handle(), SQLITE_TRACE_STMT, onStatement, &traced); });
        std::vector<TrackListEntry> entries;
        library.trackEntries(true, std::nullopt, defaultOrder, entries);
        // Tracing has to stop before the loop below: it runs statements while walking `traced`,
        // and a callback that added to the vector then would invalidate the loop's iterators.
        db.runSync([&] { sqlite3_trace_v2(db.connection().handle(), 0, nullptr, nullptr); });
        std::vector<std::int64_t> order;
        for (const auto& entry : entries)
            order.push_back(entry.track_id);
        std::string plan;
        // The read may run other statements too; the plan wanted is that of the one that sorts.
        for (const std::string& statement : traced)
            if (statement.find(" ORDER BY ") != std::string::npos)
                plan += db.runSync([&] {
                          std::string text;
                          sqlite3_stmt* explained = nullptr;
                          const std::string sql = "EXPLAIN QUERY PLAN " + statement;
                          // The text returned on failure names no index, so a case that expects
                          // the index fails and prints the reason.
                          if (sqlite3_prepare_v2(db.connection().handle(), sql.c_str(), -1, &explained, nullptr) != SQLITE_OK)
                              return std::string("not prepared");
                          // The fourth column of EXPLAIN QUERY PLAN holds the readable description
                          // of a step. The steps are joined into one text that the checks can
                          // search.
                          while (sqlite3_step(explained) == SQLITE_ROW)
                              text += reinterpret_cast<const char*>(sqlite3_column_text(explained, 3)) + std::string("; ");
                          sqlite3_finalize(explained);
                          return text;
                      });
        return std::make_pair(order, plan);
    };

    // The cases share one database and build on each other: one key is removed, then those of all
    // tied rows, then every key is stored again. Changing their sequence changes what each one
    // tests.
    const struct Case {
        const char* state;
        const char* change;
        bool walksTheIndex;
    } cases[] = {
        {"every location keyed", "", true},
        {"a tied row written with the triggers set aside",
         "UPDATE tracks SET sort_binary_location = NULL WHERE location_rel_path = 'm/zebra.flac'", false},
        {"every tied row without its key", "UPDATE tracks SET sort_binary_location = NULL WHERE title = 'Tied'", false},
        {"the keys stored again by the sort-key pass",
         "UPDATE tracks SET sort_binary_location = collated_string(location_rel_path)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        if (*c.change)
            execSql(db, c.change);
        const auto [order, plan] = read();
        // The order is the same in all four states. NULL sorts first in SQLite, so ordering by the
        // bare column would move m/zebra.flac to the front of the tied rows as soon as its key is
        // missing.
        EXPECT_EQ(order, expected);
        // Walked in order to its end: no sort of every track.
        EXPECT_EQ(plan.find("COVERING INDEX tracks_library_order") != std::string::npos, c.walksTheIndex) << plan;
        // A plan can name the index and still sort some of the columns afterwards. SQLite reports
        // such a step as a temporary B-tree, so its absence is checked as well.
        if (c.walksTheIndex) {
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        }
    }
}

// A long list shows its top before the rest is read: the rows cut short are the first rows of
// the whole read, texts and lengths too, in any order a rule is read in; a plain playlist or a
// folder, read as a whole, gives none that way.
TEST(PlaylistTrackQueries, TheFirstRowsOfARuleAreTheWholeReadsFirstRows)
{
    Fixture f;
    const Playlist library = Playlist::localLibrary(f.db, 1);
    const Playlist smiths(&f.db, f.smiths);
    const std::vector<TrackSortDescriptor> defaultOrder{{2, true}, {13, true}, {12, true}, {31, true}};
    // The location as second key settles any tracks of equal length, so the short and the whole
    // read cannot differ by chance.
    const std::vector<TrackSortDescriptor> byLengthDown{{11, false}, {31, true}};
    const std::vector<TrackSortDescriptor> byTitle{{0, true}};
    const struct Case {
        const char* name;
        const Playlist* playlist;
        std::optional<Predicate> filter;
        std::vector<TrackSortDescriptor> order;
        // How many rows the short read asks for. The 1000 of the last case is more than the
        // fixture holds, so that read has to return everything.
        std::size_t first;
    } cases[] = {
        {"the library in its default order", &library, std::nullopt, defaultOrder, 4},
        {"the library by length, down", &library, std::nullopt, byLengthDown, 5},
        {"the library by title", &library, std::nullopt, byTitle, 6},
        {"the library narrowed by a filter", &library, Fixture::jazz(), defaultOrder, 3},
        {"a rule's playlist", &smiths, std::nullopt, defaultOrder, 2},
        {"more rows asked for than there are", &library, std::nullopt, defaultOrder, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackListEntry> whole, first;
        c.playlist->trackEntries(true, c.filter, c.order, whole);
        c.playlist->trackEntries(true, c.filter, c.order, first, nullptr, c.first);
        // With fewer than two rows, a comparison of the beginnings would say little about order.
        ASSERT_GT(whole.size(), 1u);
        // Has to stop the test on failure, because the loop below indexes `whole` by the size of
        // `first`.
        ASSERT_EQ(first.size(), std::min(c.first, whole.size()));
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].track_id, whole[i].track_id) << i;
            EXPECT_EQ(first[i].sortValue, whole[i].sortValue) << i;
            EXPECT_EQ(first[i].totalTime, whole[i].totalTime) << i;
        }
    }
    // Asked for three rows, these two give none, though the plain playlist has seven and the
    // folder ten. The entry put in beforehand shows that the list is emptied.
    for (const std::int64_t whole : {f.plain, f.box}) {
        std::vector<TrackListEntry> first{TrackListEntry{}};
        Playlist(&f.db, whole).trackEntries(true, std::nullopt, defaultOrder, first, nullptr, 3);
        EXPECT_TRUE(first.empty()) << whole;
    }
}

// No database is involved: the playlist is built from a service and an id, and its fields are
// filled by hand.
TEST(PlaylistTrackQueries, StreamingPlaylistsAnswerFromTheirRecord)
{
    auto tracks = std::make_shared<std::vector<Track>>();
    // The empty name makes a fourth track whose `albumCache` stays unset. Album A comes twice,
    // with B between its tracks, so a filter has to pick out rows that are not neighbours and keep
    // their order.
    for (const char* album : {"A", "B", "A", ""}) {
        Track& track = tracks->emplace_back();
        track.title = std::string("from ") + album;
        if (*album)
            track.albumCache = Album(Streaming::Service::Qobuz, album);
    }
    Playlist playlist(Streaming::Service::Qobuz, "p");
    playlist.streamingTracks = tracks;
    // Deliberately not the four tracks held above, so an answer of 40 can only come from the
    // record and not from counting.
    playlist.trackCount = 40;
    playlist.totalDuration = 3600.0;
    playlist.streamingGenres = {"Jazz", "Rock", "Pop"};

    auto onAlbum = [](ComparisonType comparison, PredicateExpression right) {
        return Predicate(PredicateExpression::forKey(PredicateKey::album_id), std::move(right), comparison);
    };
    // Equality with an album and membership in a list of albums narrow the tracks. Any other
    // filter tried here is passed over and still succeeds with all four tracks, instead of failing
    // or returning none.
    struct Case {
        const char* behaviour;
        std::optional<Predicate> filter;
        std::string titles;
    } cases[] = {
        {"equal to an album: that album's tracks in order", onAlbum(ComparisonType::equalTo, PredicateExpression(std::string("A"))),
         "from A,from A"},
        {"in a list of albums", onAlbum(ComparisonType::in, PredicateExpression::stringList({"B", "C"})), "from B"},
        {"not equal is no album filter: every track", onAlbum(ComparisonType::notEqualTo, PredicateExpression(std::string("A"))),
         "from A,from B,from A,from "},
        {"a title filter does not apply", Fixture::jazz(), "from A,from B,from A,from "},
    };
    for (const auto& c : cases) {
        std::vector<Track> out;
        EXPECT_TRUE(playlist.tracks(true, c.filter, std::nullopt, out)) << c.behaviour;
        std::vector<std::string> titles;
        for (const auto& t : out)
            titles.push_back(t.title);
        EXPECT_EQ(joined(titles, ","), c.titles) << c.behaviour;
    }
    // Unlike a playlist read from the database, this one leaves the caller's list as it was: the
    // entry put in beforehand is still there.
    std::vector<TrackListEntry> entries{{7, 1.0, "kept"}};
    playlist.trackEntries(true, std::nullopt, std::nullopt, entries);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(playlist.tracksCountAndDuration(false), (std::pair<std::int32_t, double>{40, 3600.0}));
    EXPECT_EQ(playlist.albumsCount(), 3);  // A, B and the track without an album
    // The genres come in the order of the record and are cut to the limit, so Pop falls away.
    EXPECT_EQ(playlist.genres(true, 2), (std::vector<std::string>{"Jazz", "Rock"}));
}

}  // namespace TestFile_library_playlists_PlaylistTrackQueriesTest
