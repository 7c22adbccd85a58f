// SPDX-License-Identifier: GPL-3.0-or-later
// The filter browser's value lists on a small library: one table of columns for the whole
// library, the restrictions of plain, smart and streaming playlists, and the sqlite3 shell
// reading the same file.

#include "library/playlists/Playlist.h"
#include "library/predicates/FilterBrowser.h"
#include "library/predicates/Predicate.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TestFile_library_playlists_FilterBrowserColumnsTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Four library tracks and one streaming track:
//   1 album "Blue" (rated 60), Jazz, 48 kHz stereo, not MQA, rating 40, artist Ann
//   2 the other album "Blue" (no rating), Rock, 44.1 kHz mono, MQA, rating 100, Ann and Zed
//   3 no album, no genre, DSD64, six channels, MQA Studio, rating 10, no artist
//   4 album "Blue" of 1, Jazz, DSD128 stereo, MQA code 3, rating 120, Zed
//   5 streaming, Pop, 96 kHz: never in the library's columns
struct Fixture {
    // file owns the connection and db only refers to it, so file has to be declared first, and db
    // must not be used once a test resets file.db. The inserts below run in declaration order,
    // which lets the tracks use the album ids.
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    // The sort names differ in case on purpose. By bytes "Zed" comes before "ann", since Z is 0x5A
    // and a is 0x61; ignoring case it is the other way round. The artist and album-artist columns
    // expect different orders because of this.
    std::int64_t ann = insertArtist(db, "Ann", 0, "ann");
    std::int64_t zed = insertArtist(db, "Zed", 0, "Zed");
    // Same title, two rows: a column that grouped albums by title would merge them.
    std::int64_t blue1 = insertAlbum(db, "Blue");
    std::int64_t blue2 = insertAlbum(db, "Blue");
    std::int64_t t1 = insertTrack(db, "t1", blue1);
    std::int64_t t2 = insertTrack(db, "t2", blue2);
    std::int64_t t3 = insertTrack(db, "t3");
    std::int64_t t4 = insertTrack(db, "t4", blue1);
    // The last argument puts the track in source 1, while the library's columns cover source 0
    // only.
    std::int64_t t5 = insertTrack(db, "t5", std::nullopt, 1);

    Fixture()
    {
        // Only the first "Blue" is rated. Track 2 on the other album and track 3 without an album
        // are what bring up the row for no album rating.
        execSql(db, "UPDATE albums SET rating = 60 WHERE album_id = " + std::to_string(blue1));
        auto set = [&](std::int64_t track, const std::string& columns) {
            execSql(db, "UPDATE tracks SET " + columns + " WHERE track_id = " + std::to_string(track));
        };
        set(t1, "genre = 'Jazz', rating = 40, sample_rate = 48000, audio_channels = 2, mqa = 0, "
                "sort_binary_artists = 'ann', sort_binary_album_artists = 'ann'");
        set(t2, "genre = 'Rock', rating = 100, sample_rate = 44100, audio_channels = 1, mqa = 1, "
                "sort_binary_artists = 'ann, zed', sort_binary_album_artists = 'Zed'");
        set(t3, "genre = NULL, rating = 10, sample_rate = 2822400, audio_channels = 6, mqa = 2");
        set(t4, "genre = 'Jazz', rating = 120, sample_rate = 5644800, audio_channels = 2, mqa = 3, "
                "sort_binary_artists = 'zed', sort_binary_album_artists = 'ann'");
        set(t5, "genre = 'Pop', sample_rate = 96000");
        // Track 3 gets no link at all, which is what the "No Artist" row needs. Track 2 gets two
        // and so counts for both artists.
        linkTrackArtist(db, t1, ann);
        linkTrackArtist(db, t2, ann);
        linkTrackArtist(db, t2, zed);
        linkTrackArtist(db, t4, zed);
        // Tracks 1 and 4 have Ann as album artist through their album, track 2 has Zed. This
        // differs from the track artists: track 4 is performed by Zed.
        linkAlbumArtist(db, blue1, ann);
        linkAlbumArtist(db, blue2, zed);
    }

    // Never saved: the type alone makes it stand for the whole library, so it has no id of its
    // own.
    Playlist library()
    {
        Playlist playlist(&db);
        playlist.type = PlaylistType::localLibrary;
        return playlist;
    }

    // The rule is stored as JSON text, the form in which a smart playlist keeps it. Without a rule
    // predicateText stays unset. The save comes before the return because the folder test needs
    // the playlistId.
    Playlist saved(PlaylistType type, std::optional<Predicate> rule = std::nullopt)
    {
        Playlist playlist(&db);
        playlist.title = "Page";
        playlist.type = type;
        if (rule) playlist.predicateText = Predicate::toJsonText(*rule);
        EXPECT_TRUE(playlist.save());
        return playlist;
    }
};

// A column as one line: "*title" for the All row, "-name" for the no-value row, "id=name"
// for values.
std::string describe(const std::vector<FilterValue>& values)
{
    std::string text;
    for (const auto& value : values) {
        if (!text.empty()) text += " | ";
        // The All row is tested first so that it is not taken for the no-value row, whatever its
        // value holds. A value whose name is empty still prints its id, as in "10=".
        if (value.isAll)
            text += "*" + value.name;
        else if (!value.value)
            text += "-" + value.name;
        else
            text += *value.value + "=" + value.name;
    }
    return text;
}

// filter is a copy. columnValues writes the restriction it used back into it, and the caller's
// predicate must not change with that.
std::string columnOf(const Playlist& playlist, FilterBrowserCriteria criteria, std::optional<Predicate> filter = {})
{
    // Starts with one leftover row; if columnValues appended instead of replacing, it would show
    // up in the text.
    std::vector<FilterValue> values{FilterValue{}};  // emptied first
    FilterBrowser::columnValues(playlist, static_cast<std::int32_t>(criteria), filter, values);
    return describe(values);
}

Predicate textIs(PredicateKey key, const char* text, ComparisonType comparison = ComparisonType::equalTo)
{
    return Predicate(PredicateExpression::forKey(key), PredicateExpression(std::string(text)), comparison);
}

// The bound is included: at least 100 takes in a rating of 100 as well as the 120 of track 4.
Predicate numberAtLeast(PredicateKey key, std::int64_t number)
{
    return Predicate(PredicateExpression::forKey(key), PredicateExpression(number), ComparisonType::greaterThanOrEqualTo);
}

}  // namespace

TEST(FilterBrowserColumns, LibraryColumnsWithTheirAllAndNoValueRows)
{
    Fixture f;
    // The ids are assigned by the database, so the expected texts are put together from them at
    // run time.
    const std::string a = std::to_string(f.ann), z = std::to_string(f.zed);
    const std::string b1 = std::to_string(f.blue1), b2 = std::to_string(f.blue2);
    struct Case {
        FilterBrowserCriteria criteria;
        std::string column;
    };
    // The number in the All row counts the no-value row too: "No Artist", Ann and Zed make 3.
    // Twenty points are one star, so 40 shows two and 100 five; 10 is too little for a star and
    // has an empty name, and 120 lies beyond five stars and shows as a number. The second blank
    // after "48 kHz" belongs to that name. Pop and 96 kHz of the streaming track must not appear.
    const Case cases[] = {
        {FilterBrowserCriteria::artists, "*All (3 Artists) | -No Artist | " + a + "=Ann | " + z + "=Zed"},
        // Two albums of one title stay two values, each with its own id.
        {FilterBrowserCriteria::albums, "*All (3 Albums) | -No Album | " + b1 + "=Blue | " + b2 + "=Blue"},
        // Sorted by sort-name bytes: the upper-case initial first.
        {FilterBrowserCriteria::albumArtists, "*All (3 Album Artists) | -No Album Artist | " + z + "=Zed | " + a + "=Ann"},
        {FilterBrowserCriteria::genres, "*All (3 Genres) | -No Genre | Jazz=Jazz | Rock=Rock"},
        {FilterBrowserCriteria::ratings, "*All (4 Ratings) | 10= | 40=★★ | 100=★★★★★ | 120=120"},
        {FilterBrowserCriteria::albumRatings, "*All (2 Album Ratings) | -No Album Rating | 60=★★★"},
        {FilterBrowserCriteria::sampleRates,
         "*All (4 Sample Rates) | 44100=44.1 kHz | 48000=48 kHz  | 2822400=DSD64 | 5644800=DSD128"},
        {FilterBrowserCriteria::channels, "*All (3 Channel Counts) | 1=Mono | 2=Stereo | 6=6"},
        // Code 3 is no MQA state: its track adds no row.
        {FilterBrowserCriteria::mqa, "*All (3 Types) | 0=Not MQA | 1=MQA | 2=MQA Studio"},
        {FilterBrowserCriteria::fileTypes, "*All (1 Type) | flac=flac"},
    };
    Playlist library = f.library();
    // All columns are read through the same Playlist object, so one read must not affect the next.
    // On failure the criterion's number is printed, as the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(columnOf(library, c.criteria), c.column) << static_cast<int>(c.criteria);
}

TEST(FilterBrowserColumns, PlaylistRestrictions)
{
    Fixture f;
    Playlist plain = f.saved(PlaylistType::normal);
    // Track 2 goes in twice to show that a repeated member neither doubles a row nor raises the
    // count.
    ASSERT_TRUE(plain.appendTracks({f.t2, f.t3, f.t2}));
    Playlist empty = f.saved(PlaylistType::normal);
    Playlist jazz = f.saved(PlaylistType::smart, textIs(PredicateKey::genre, "Jazz"));
    // This rule reads album artists, the same data as the column it is tested with, so the
    // restriction and the column have to work together in one query.
    Playlist byAlbumArtist = f.saved(PlaylistType::smart, textIs(PredicateKey::albumArtistsNames, "Ann",
                                                                 ComparisonType::contains));
    Playlist folder = f.saved(PlaylistType::folder);
    // Both children must be saved already, because they are passed by id.
    ASSERT_TRUE(folder.moveIntoFolder({*plain.playlistId, *jazz.playlistId}));
    const std::string a = std::to_string(f.ann), z = std::to_string(f.zed);

    struct Case {
        const char* behaviour;
        // Points at the playlists declared above, which live until the end of the test.
        Playlist* playlist;
        FilterBrowserCriteria criteria;
        std::optional<Predicate> filter;
        std::string column;
    };
    // The plain playlist holds tracks 2 (Rock, rating 100) and 3 (no genre, rating 10). A filter
    // for at least 50 drops track 3 and with it the "No Genre" row. The Jazz rule finds tracks 1
    // and 4, and at least 100 leaves only track 4, the DSD128 one. The folder joins both
    // playlists: Rock and no genre from one, Jazz from the other. With no tracks the All row
    // remains, counting 0.
    const Case cases[] = {
        {"plain: its tracks only, a repeated track once", &plain, FilterBrowserCriteria::genres, {},
         "*All (2 Genres) | -No Genre | Rock=Rock"},
        {"plain with a filter", &plain, FilterBrowserCriteria::genres, numberAtLeast(PredicateKey::rating, 50),
         "*All (1 Genre) | Rock=Rock"},
        {"plain without tracks", &empty, FilterBrowserCriteria::genres, {}, "*All (0 Genres)"},
        {"album artists of no track still complete", &empty, FilterBrowserCriteria::albumArtists, {},
         "*All (0 Album Artists)"},
        {"smart: its rule", &jazz, FilterBrowserCriteria::sampleRates, {},
         "*All (2 Sample Rates) | 48000=48 kHz  | 5644800=DSD128"},
        {"smart: its rule and the filter", &jazz, FilterBrowserCriteria::sampleRates,
         numberAtLeast(PredicateKey::rating, 100), "*All (1 Sample Rate) | 5644800=DSD128"},
        {"smart rule on album artists, album-artist column", &byAlbumArtist, FilterBrowserCriteria::albumArtists, {},
         "*All (1 Album Artist) | " + a + "=Ann"},
        {"album-artist filter on the album-artist column", &plain, FilterBrowserCriteria::albumArtists,
         textIs(PredicateKey::albumArtistsNames, "Zed"), "*All (1 Album Artist) | " + z + "=Zed"},
        {"folder: plain and smart playlists below it", &folder, FilterBrowserCriteria::genres, {},
         "*All (3 Genres) | -No Genre | Jazz=Jazz | Rock=Rock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnOf(*c.playlist, c.criteria, c.filter), c.column) << c.behaviour;
}

// Looks at the filter argument instead of the rows: columnValues takes the user's filter in and
// hands back the complete restriction, the playlist's own part included.
TEST(FilterBrowserColumns, EffectiveRestrictionStreamingAndUnknownColumns)
{
    Fixture f;
    Playlist plain = f.saved(PlaylistType::normal);
    ASSERT_TRUE(plain.appendTracks({f.t2, f.t1, f.t2}));
    // Left empty, so whatever it holds after the call comes from the playlist.
    std::optional<Predicate> filter;
    std::vector<FilterValue> values;
    FilterBrowser::columnValues(plain, static_cast<std::int32_t>(FilterBrowserCriteria::genres), filter, values);
    // Stops the test here if nothing was written back, as the next check dereferences the filter.
    ASSERT_TRUE(filter);
    // The membership in position order, a repeated track kept.
    EXPECT_EQ(*filter, Predicate(PredicateExpression::forKey(PredicateKey::track_id),
                                 PredicateExpression::integerList({f.t2, f.t1, f.t2}), ComparisonType::in));

    Playlist jazz = f.saved(PlaylistType::smart, textIs(PredicateKey::genre, "Jazz"));
    filter = numberAtLeast(PredicateKey::rating, 100);
    FilterBrowser::columnValues(jazz, static_cast<std::int32_t>(FilterBrowserCriteria::genres), filter, values);
    // The playlist's rule and the given filter are joined by AND, the rule first.
    EXPECT_EQ(filter, Predicate(CompoundType::andPredicate,
                                {textIs(PredicateKey::genre, "Jazz"), numberAtLeast(PredicateKey::rating, 100)}));

    Playlist streaming(Streaming::Service::TIDAL, "abc");
    filter = numberAtLeast(PredicateKey::rating, 1);
    // Two leftover rows, so an empty result proves that the list was cleared and not just left
    // alone.
    values.assign(2, FilterValue{});
    FilterBrowser::columnValues(streaming, 5, filter, values);
    EXPECT_TRUE(values.empty());
    // For a streaming playlist the filter comes back exactly as it went in.
    EXPECT_EQ(filter, numberAtLeast(PredicateKey::rating, 1));

    Playlist library = f.library();
    // Still holds the rating filter from the streaming check, which would otherwise be applied to
    // the library.
    filter.reset();
    // For this column number not even the All row is returned, unlike a known column without
    // tracks, which keeps its "All (0 ...)" row.
    FilterBrowser::columnValues(library, 20, filter, values);
    EXPECT_TRUE(values.empty());
}

// Works in two steps: first all columns are read through the open library and reduced to an id
// list and a flag, then the library is closed and the shell answers the same questions from the
// file.
TEST(FilterBrowserColumns, ValuesAsTheSqliteShellReadsTheFile)
{
    Fixture f;
    Playlist library = f.library();
    // Each column's value ids and whether its no-value row is there, as the shell answers.
    struct Case {
        FilterBrowserCriteria criteria;
        const char* ids;
        const char* missing;
    };
    // source = 0 keeps the streaming track out, as in the library's columns. Each inner SELECT
    // sorts before group_concat joins the values, so order is compared as well as content. Sample
    // rates are never missing here, hence the constant 0.
    const Case cases[] = {
        {FilterBrowserCriteria::genres,
         "SELECT group_concat(genre, ',') FROM (SELECT DISTINCT genre FROM tracks WHERE source = 0 AND genre IS NOT "
         "NULL ORDER BY genre COLLATE NOCASE);",
         "SELECT COUNT(*) > 0 FROM tracks WHERE source = 0 AND genre IS NULL;"},
        {FilterBrowserCriteria::albums,
         "SELECT group_concat(album_id, ',') FROM (SELECT DISTINCT album_id FROM tracks WHERE source = 0 AND album_id "
         "IS NOT NULL ORDER BY album_id);",
         "SELECT COUNT(*) > 0 FROM tracks WHERE source = 0 AND album_id IS NULL;"},
        {FilterBrowserCriteria::sampleRates,
         "SELECT group_concat(sample_rate, ',') FROM (SELECT DISTINCT sample_rate FROM tracks WHERE source = 0 ORDER "
         "BY sample_rate);",
         "SELECT 0;"},
        {FilterBrowserCriteria::artists,
         "SELECT group_concat(artist_id, ',') FROM (SELECT DISTINCT artist_id FROM tracks_artists NATURAL JOIN tracks "
         "WHERE source = 0 ORDER BY artist_id);",
         "SELECT COUNT(*) > 0 FROM tracks WHERE source = 0 AND track_id NOT IN (SELECT track_id FROM "
         "tracks_artists);"},
    };
    std::vector<std::pair<std::string, bool>> ours;
    for (const auto& c : cases) {
        std::optional<Predicate> filter;
        std::vector<FilterValue> values;
        FilterBrowser::columnValues(library, static_cast<std::int32_t>(c.criteria), filter, values);
        std::vector<std::string> ids;
        bool missing = false;
        // Begins at 1 because row 0 is the All row.
        for (std::size_t i = 1; i < values.size(); ++i) {
            // The no-value row counts only directly behind the All row: All, none, Jazz sets
            // missing, while All, Jazz, none leaves it false and would fail against the shell's 1.
            if (values[i].value) ids.push_back(*values[i].value);
            else missing = i == 1;
        }
        // These two columns are ordered by name but the shell sorts them by id, so ours are
        // brought into id order. The comparison is numeric, since as text "10" would come before
        // "9". Genres and sample rates stay in column order, which is thereby checked too.
        if (c.criteria == FilterBrowserCriteria::albums || c.criteria == FilterBrowserCriteria::artists)
            std::sort(ids.begin(), ids.end(), [](const auto& x, const auto& y) { return std::stoll(x) < std::stoll(y); });
        std::string joined;
        // A comma goes before every id but the first, matching group_concat: Jazz and Rock give
        // "Jazz,Rock".
        for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;
        ours.emplace_back(joined, missing);
    }
    // From here on f.db and the library playlist refer to a closed connection, so only the
    // collected results and the file path may be used.
    f.file.db.reset();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The shell ends its answer with a newline, so one is added to our side: "Jazz,Rock" is
        // compared as "Jazz,Rock\n". The flag is spelled as SQLite prints a comparison, 1 or 0.
        EXPECT_EQ(ours[i].first + "\n", sqliteShell(f.file.path, cases[i].ids)) << i;
        EXPECT_EQ(std::string(ours[i].second ? "1" : "0") + "\n", sqliteShell(f.file.path, cases[i].missing)) << i;
    }
}

}  // namespace TestFile_library_playlists_FilterBrowserColumnsTest
