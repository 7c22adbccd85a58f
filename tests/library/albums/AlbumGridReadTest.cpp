// SPDX-License-Identifier: GPL-3.0-or-later
// The library's album grid read from the albums table when it orders by the albums' own keys
// (title, album artists) gives the tiles the read through every track gives: the same albums
// in the same order (equal keys too), the same texts, groups and badges; its top read alone,
// the same first tiles. The library is one the import made of tagged FLAC files: a
// compilation, an album of two album artists, one of two discs, equal titles by two artists
// and by one artist in two folders, accented and lower-case names, a composer; then two
// albums left without a title.

#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_library_albums_AlbumGridReadTest {
namespace {

using namespace Corvelane::Data;
using Controller::VignetteItem;
namespace fs = std::filesystem;

using Tags = std::vector<std::pair<std::string, std::string>>;

// A tagged FLAC where a key may stand several times (two album artists).
void makeFile(const std::string& path, const Tags& tags)
{
    // The shell command below writes straight to path, so its folder must exist first; folders
    // already there are left as they are.
    fs::create_directories(fs::path(path).parent_path());
    // One short tone serves as the audio of each file, so the files differ by their tags. At 44100
    // and 16 bits it lies within the 48000 and 16 that tilesThroughTracks takes as the hi-res
    // limits.
    const std::string tone = cachedFixtureFile(soxToneRecipe(44100, 2, 0.2, "-b 16"), ".flac");
    // A failed ASSERT leaves makeFile alone, not its caller: makeLibrary would go on with the next
    // file and the test is marked as failed.
    ASSERT_FALSE(tone.empty());
    // The copy is retagged in place, so the shared tone stays untouched. Old tags go first, then
    // each --set-tag adds a value without replacing an earlier one of the same key, which is how
    // two ALBUMARTIST values both stay.
    std::string recipe = "cp " + shellQuote(tone) + " {out} && metaflac --remove-all-tags";
    for (const auto& [key, value] : tags)
        recipe += " " + shellQuote("--set-tag=" + key + "=" + value);
    // The closing {out} is metaflac's own file argument, the copy made by cp; it must follow the
    // options.
    ASSERT_EQ(makeFixtureFile(path, recipe + " {out}"), 0) << path;
}

// One folder of files. Two entries may carry the same ALBUM and album artist, as the CD1 and CD2
// folders do.
struct Album {
    std::string folder;
    Tags albumTags;
    std::vector<Tags> tracks;  // each track's own tags
};

// Writes the tagged files under f.root, then has the fixture sync them once. The tests below rest
// on these exact tags: changing a genre, year or title can empty a condition or remove a tie.
void makeLibrary(SyncFixture& f)
{
    const std::vector<Album> albums = {
        {"Beatles/Abbey Road/CD1",
         {{"ALBUM", "Abbey Road"}, {"ALBUMARTIST", "The Beatles"}, {"ALBUMARTISTSORT", "Beatles, The"},
          {"ARTIST", "The Beatles"}, {"GENRE", "Rock"}, {"DATE", "1969"}, {"DISCNUMBER", "1"}},
         {{{"TITLE", "Come Together"}, {"TRACKNUMBER", "1"}}, {{"TITLE", "Something"}, {"TRACKNUMBER", "2"}}}},
        {"Beatles/Abbey Road/CD2",
         {{"ALBUM", "Abbey Road"}, {"ALBUMARTIST", "The Beatles"}, {"ALBUMARTISTSORT", "Beatles, The"},
          {"ARTIST", "The Beatles"}, {"GENRE", "Rock"}, {"DATE", "1969"}, {"DISCNUMBER", "2"}},
         {{{"TITLE", "Here Comes the Sun"}, {"TRACKNUMBER", "1"}}}},
        {"Various/Now",
         {{"ALBUM", "Now"}, {"COMPILATION", "1"}, {"GENRE", "Pop"}, {"DATE", "1990"}},
         {{{"TITLE", "One"}, {"ARTIST", "Zed"}, {"TRACKNUMBER", "1"}},
          {{"TITLE", "Two"}, {"ARTIST", "Amy"}, {"TRACKNUMBER", "2"}}}},
        {"Jazz/Ella and Louis",
         {{"ALBUM", "Ella and Louis"}, {"ALBUMARTIST", "Louis Armstrong"}, {"ALBUMARTIST", "Ella Fitzgerald"},
          {"GENRE", "Jazz"}, {"DATE", "1956"}},
         {{{"TITLE", "Can't We Be Friends"}, {"ARTIST", "Ella Fitzgerald"}, {"ARTIST", "Louis Armstrong"}}}},
        {"Eno/Loose", {{"ARTIST", "Eno"}, {"GENRE", "Ambient"}, {"DATE", "1975"}}, {{{"TITLE", "Untitled A"}}}},
        {"Eno/Other", {{"ARTIST", "Eno"}, {"GENRE", "Ambient"}, {"DATE", "1978"}}, {{{"TITLE", "Untitled B"}}}},
        {"Queen/Greatest Hits",
         {{"ALBUM", "Greatest Hits"}, {"ARTIST", "Queen"}, {"GENRE", "Rock"}, {"DATE", "1981"}},
         {{{"TITLE", "Bohemian Rhapsody"}}}},
        {"Queen/Greatest Hits (again)",
         {{"ALBUM", "Greatest Hits"}, {"ARTIST", "Queen"}, {"GENRE", "Rock"}, {"DATE", "1981"}},
         {{{"TITLE", "Bohemian Rhapsody again"}}}},
        {"ABBA/Greatest Hits",
         {{"ALBUM", "Greatest Hits"}, {"ARTIST", "ABBA"}, {"GENRE", "Pop"}, {"DATE", "1975"}}, {{{"TITLE", "SOS"}}}},
        {"Emile/Ete", {{"ALBUM", "été"}, {"ARTIST", "Émile"}, {"GENRE", "Chanson"}, {"DATE", "1960"}},
         {{{"TITLE", "Soleil"}}}},
        {"apple/Zebra", {{"ALBUM", "zebra"}, {"ARTIST", "apple"}, {"GENRE", "Pop"}, {"DATE", "2001"}},
         {{{"TITLE", "Stripes"}}}},
        {"Gould/Goldberg",
         {{"ALBUM", "Goldberg Variations"}, {"ARTIST", "Glenn Gould"}, {"COMPOSER", "Johann Sebastian Bach"},
          {"GENRE", "Classical"}, {"DATE", "1955"}},
         {{{"TITLE", "Aria"}, {"TRACKNUMBER", "1"}}, {{"TITLE", "Variatio 1"}, {"TRACKNUMBER", "2"}}}},
    };
    // The counter runs on across the folders, so file names do not repeat: CD1 holds 1.flac and
    // 2.flac, CD2 holds 3.flac, and the last Goldberg track is 15.flac.
    int n = 0;
    for (const Album& album : albums)
        for (const Tags& own : album.tracks) {
            // Tags add up and do not override. A key given both here and in a track's own list
            // would end up with two values, so ARTIST stands with the tracks where they differ, as
            // in "Various/Now".
            Tags tags = album.albumTags;
            tags.insert(tags.end(), own.begin(), own.end());
            makeFile(f.root + "/" + album.folder + "/" + std::to_string(++n) + ".flac", tags);
        }
    // Runs after the last file is written, so one sync sees the whole library.
    f.sync(f.root, true, true);
}

// The tiles as the read through every track gives them: the album's rows joined to their
// tracks, grouped by album (and album artists when grouped) and ordered by the tracks' copies
// of the album keys.
std::vector<VignetteItem> tilesThroughTracks(LibraryDatabase& database,
                                             const std::optional<std::vector<TrackSortDescriptor>>& descriptors,
                                             bool grouped, int artistKind, const std::optional<Predicate>& condition,
                                             const std::set<std::string>& locations)
{
    // An empty list counts as no order. first is then -1, which matches neither key 2 (title) nor
    // key 3 (album artists).
    const bool described = descriptors && !descriptors->empty();
    const int first = described ? descriptors->front().key : -1;
    // Groups exist only when album artists lead the order; grouped with a title first gives plain
    // tiles, their group fields left empty.
    const bool byArtists = grouped && first == 3;
    std::string artist = "get_album_artists(tracks.album_id)";
    std::string composerJoin;
    // Kind 1 puts the composer in the subtitle instead of the album artists. The outer join keeps
    // albums without a composer; their null name becomes an empty subtitle.
    if (artistKind == 1) {
        artist = "album_composer.name";
        composerJoin = " LEFT OUTER JOIN artists album_composer ON album.composer_id = album_composer.artist_id ";
    }
    // The sort text follows the leading key: the title's for key 2 or no order, the first artist's
    // for key 3. Key 3 with composers shown (kind 1) gives an empty text.
    const std::string sortText = !described || first == 2    ? "album.sort_title"
        : first == 3 && artistKind == 0 ? "album_first_artist_sort_name(tracks.album_id)"
                                        : "''";
    // The filter's own keys tell which further tables it needs; without a filter there are none.
    std::set<TrackJoin> joins = condition ? Predicate::usedKeys(*condition) : std::set<TrackJoin>{};
    // The FROM below already joins albums, so that join must not be added again.
    joins.erase(TrackJoin::Album);
    const SqlWhere where = condition ? Predicate::toSqlWhere(*condition, "tracks") : SqlWhere{};
    // Columns 0 to 9 stand in a fixed order that the loop reads by number; 10 and 11 exist only
    // when byArtists. WHERE tests tracks before GROUP BY folds them, so an album stays if one
    // track matches, and two matching tracks still give one tile. The brackets keep an OR inside
    // the filter from getting past source = 0.
    const std::string sql =
        "SELECT album.album_id, album.title, album.frontcover_image_id, album.mqa, album.sample_rate, album.bitdepth, "
        "album.parent_dev_or_strmid, album.favorite_date, "
        + artist + ", " + sortText
        + (byArtists ? ", get_album_artists(tracks.album_id), tracks.sort_binary_album_artists" : "")
        + " FROM albums AS album JOIN tracks ON tracks.album_id = album.album_id" + composerJoin
        + LibraryDatabase::joinClausesText(joins) + " WHERE album.source = 0"
        + (where.text.empty() ? "" : " AND (" + where.text + ")") + " GROUP BY album.album_id"
        + (byArtists ? ", tracks.sort_binary_album_artists" : "")
        + (described ? *orderByClause(*descriptors, "tracks") : " ORDER BY tracks.sort_binary_album");
    std::vector<VignetteItem> tiles;
    // The lambda fills tiles by reference. Its ASSERT leaves only the lambda, so SQL that cannot
    // be prepared yields an empty list, which the caller's check for emptiness reports too.
    database.runSync([&] {
        auto s = TrackSql::prepare(database.connection(), sql);
        ASSERT_TRUE(s) << sql;
        bindSqlValues(*s, where.values);
        auto text = [&](int column) { return s->columnIsNull(column) ? std::string() : s->columnText(column); };
        // Tiles are appended as rows arrive, so their order is the query's order, and the
        // comparison depends on it.
        while (s->stepResult() == Platform::SqliteCode::Row) {
            VignetteItem& tile = tiles.emplace_back();
            tile.albumId = s->columnInt64(0);
            tile.title = text(1);
            // An album without a cover keeps the tile's default imageId.
            if (!s->columnIsNull(2))
                tile.imageId = s->columnInt64(2);
            const int64_t mqa = s->columnInt64(3);
            // Only 0, 1 and 2 pass; a stored 3 or -1 becomes 0.
            tile.mqa = mqa >= 0 && mqa <= 2 ? static_cast<int32_t>(mqa) : 0;
            // Either value is enough and both limits are strict: 96000 with 16 bits or 44100 with
            // 24 is hi-res, 48000 with 16 is not.
            tile.hiRes = s->columnInt64(4) > 48000 || s->columnInt64(5) > 16;
            tile.playable = Controller::idSetContains(locations, text(6));
            // Only the presence of a date counts, not its value.
            tile.favorite = !s->columnIsNull(7);
            tile.subtitle = text(8);
            tile.sortText = text(9);
            // The group carries two values: the artists' names as text and the binary key the rows
            // are grouped by, read as a blob.
            if (byArtists) {
                tile.groupingKeyValue = text(10);
                tile.groupPredValue = s->columnIsNull(11) ? std::string() : s->columnBlob(11);
            }
        }
    });
    return tiles;
}

// One line per tile, so that a failed comparison shows which album differs or is out of place.
// Cover, mqa, hi-res, favourite and the binary group key are left out, hence the extra == on the
// lists themselves.
std::string described(const std::vector<VignetteItem>& tiles)
{
    std::string text;
    for (const VignetteItem& t : tiles)
        text += std::to_string(t.albumId) + " '" + t.title + "' / '" + t.subtitle + "' sort '" + t.sortText
            + "' group '" + t.groupingKeyValue + "'" + (t.playable ? "" : " unplayable") + "\n";
    return text;
}

// Builds one "key compared with value" term, for use alone or inside a compound predicate.
Predicate compared(PredicateKey key, PredicateExpression value, ComparisonType type)
{
    return Predicate(PredicateExpression::forKey(key), std::move(value), type);
}

}  // namespace

// Runs 14 orders over 5 conditions and 2 artist kinds, 140 combinations, each read in full and
// again with a limit of 3; the 14 orders then run once more through a smart playlist. The UPDATEs
// come before the reads, so both sides see the same rows.
TEST(AlbumGridRead, TheAlbumsOwnKeysGiveTheTilesTheReadThroughEveryTrackGives)
{
    SyncFixture f;
    makeLibrary(f);
    LibraryDatabase& database = *f.database;
    // Two albums of one artist whose titles were taken away (a file without an album is named
    // after its folder): equal on both keys. The album's keys reach its tracks by its triggers.
    f.exec("UPDATE albums SET title = '', title_collated = '', sort_title = '', sort_binary_title = "
           "collated_string('') WHERE title IN ('Loose', 'Other')");
    // Twelve folders are imported, two of them discs of one album, so at least ten albums leaves
    // room for discs being joined.
    ASSERT_GE(f.count("SELECT count(*) FROM albums WHERE source = 0"), 10);
    // What the cases below must meet to show anything: equal keys, several artists, a title
    // left empty, a composer.
    ASSERT_GT(f.count("SELECT count(*) FROM albums a JOIN albums b ON a.album_id < b.album_id AND "
                      "a.sort_binary_title = b.sort_binary_title AND a.sort_binary_album_artists IS "
                      "b.sort_binary_album_artists"),
              0);
    // Counts albums linked to more than one artist, such as "Ella and Louis".
    ASSERT_GT(f.count("SELECT count(*) FROM (SELECT album_id FROM albums_artists GROUP BY album_id HAVING "
                      "count(*) > 1)"),
              0);
    ASSERT_GT(f.count("SELECT count(*) FROM albums WHERE title = ''"), 0);
    ASSERT_GT(f.count("SELECT count(*) FROM albums WHERE composer_id IS NOT NULL"), 0);
    // One album's files out of reach: its tile is not playable in either read.
    const std::set<std::string> locations{f.deviceId};
    // 'elsewhere' is not in locations, which holds only the fixture's device. The date gives the
    // same album a favourite mark, so that flag is set somewhere too.
    f.exec("UPDATE albums SET parent_dev_or_strmid = 'elsewhere', favorite_date = 2451544.5 WHERE title = 'zebra'");

    using Order = std::optional<std::vector<TrackSortDescriptor>>;
    // Each descriptor pairs a key with an ascending flag: {3, false}, {2, true} is album artists
    // from last to first, then titles from first to last.
    struct Case {
        const char* why;
        Order order;
        bool grouped;
    };
    const std::vector<Case> cases = {
        {"no order given: by title", std::nullopt, false},
        {"titles ascending", Order{{{2, true}}}, false},
        {"titles descending: equal titles keep the album order", Order{{{2, false}}}, false},
        {"the page's first order: album artists, then titles", Order{{{3, true}, {2, true}}}, false},
        {"album artists descending, titles ascending", Order{{{3, false}, {2, true}}}, false},
        {"titles, then album artists descending", Order{{{2, true}, {3, false}}}, false},
        {"album artists alone, equal ones in the album order", Order{{{3, true}}}, false},
        {"grouped by album artists", Order{{{3, true}, {2, true}}}, true},
        {"grouped by album artists descending, titles descending", Order{{{3, false}, {2, false}}}, true},
        {"grouped by album artists descending, titles ascending", Order{{{3, false}, {2, true}}}, true},
        {"grouped by album artists ascending, titles descending", Order{{{3, true}, {2, false}}}, true},
        {"grouped by album artists descending alone", Order{{{3, false}}}, true},
        {"grouped by album artists, three terms", Order{{{3, false}, {2, true}, {3, true}}}, true},
        {"grouping asked under a title order: no groups", Order{{{2, true}}}, true},
    };
    // Each condition must leave at least one album, or the check for emptiness fails. The last one
    // keeps three: both Queen "Greatest Hits" of 1981 and ABBA's of 1975.
    const std::vector<std::pair<const char*, std::optional<Predicate>>> conditions = {
        {"the whole library", std::nullopt},
        {"a genre left out", compared(PredicateKey::genre, PredicateExpression(std::string("Pop")),
                                      ComparisonType::notEqualTo)},
        {"a track artist's name (a join of its own)",
         compared(PredicateKey::artistsNames, PredicateExpression(std::string("Louis")), ComparisonType::contains)},
        {"an album artist's name", compared(PredicateKey::albumArtistsNames,
                                            PredicateExpression(std::string("Beatles")), ComparisonType::contains)},
        {"a year from 1970 and an album title", Predicate(CompoundType::andPredicate,
                                                          {compared(PredicateKey::year, PredicateExpression(int64_t{1970}),
                                                                    ComparisonType::greaterThanOrEqualTo),
                                                           compared(PredicateKey::albumTitle,
                                                                    PredicateExpression(std::string("Greatest")),
                                                                    ComparisonType::beginsWith)})},
    };
    for (const Case& c : cases)
        for (const auto& [which, filter] : conditions)
            for (int artistKind : {0, 1}) {
                SCOPED_TRACE(std::string(c.why) + "; " + which + "; artist kind " + std::to_string(artistKind));
                // Starts with a blank tile, so a read that appended to the list instead of
                // replacing it would show one tile too many.
                std::vector<VignetteItem> ours{VignetteItem{}};
                queryLibraryItems(std::nullopt, filter, c.order, c.grouped, artistKind, database, locations, {}, ours);
                const std::vector<VignetteItem> theirs =
                    tilesThroughTracks(database, c.order, c.grouped, artistKind, filter, locations);
                // Two empty lists would compare equal and prove nothing.
                EXPECT_FALSE(theirs.empty());
                EXPECT_EQ(described(ours), described(theirs));
                EXPECT_TRUE(ours == theirs);
                // The top of the grid read alone (names by the album's own look-ups): the same
                // first tiles; a grouped grid gives none that way.
                std::vector<VignetteItem> top{VignetteItem{}};
                queryLibraryItems(std::nullopt, filter, c.order, c.grouped, artistKind, database, locations, {}, top, 3);
                // The same rule as byArtists in tilesThroughTracks. front() is reached only when
                // an order is given, and no case gives an empty list, so it has an element.
                const bool groups = c.grouped && c.order && c.order->front().key == 3;
                // A condition may leave fewer than three albums, so the count is cut to the list's
                // size. For a grouped grid it is 0, and top must then lose its blank tile as well.
                const std::vector<VignetteItem> first(theirs.begin(),
                                                      theirs.begin() + std::min<std::ptrdiff_t>(groups ? 0 : 3,
                                                                                                std::ssize(theirs)));
                EXPECT_EQ(described(top), described(first));
                EXPECT_TRUE(top == first);
            }

    // A smart playlist's grid reads its rule the same way: a rule of years, with a filter.
    const Predicate rule = compared(PredicateKey::year, PredicateExpression(int64_t{1970}),
                                    ComparisonType::greaterThanOrEqualTo);
    // The row goes in without its rule, which is JSON text and is bound as a parameter below
    // rather than quoted into SQL.
    f.exec("INSERT INTO playlists (title, type) VALUES ('From 1970', 1)");
    // Reads back the id of the row just inserted, as the highest one in the table.
    const int64_t smartId = f.count("SELECT max(playlist_id) FROM playlists");
    database.runSync([&] {
        auto s = TrackSql::prepare(database.connection(), "UPDATE playlists SET predicate = ? WHERE playlist_id = ?");
        s->bindText(1, Predicate::toJsonText(rule)).bindInt64(2, smartId);
        s->stepResult();
    });
    // Loaded only after the UPDATE, so that the playlist read from the database has its rule.
    Playlist smart(&database);
    ASSERT_TRUE(smart.reload(smartId));
    // The rule keeps seven albums from 1970 on; this filter takes away the two by Queen, leaving
    // "Now", the two untitled ones, ABBA's and "zebra".
    const Predicate filter = compared(PredicateKey::genre, PredicateExpression(std::string("Rock")),
                                      ComparisonType::notEqualTo);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("smart playlist: ") + c.why);
        std::vector<VignetteItem> ours;
        queryLibraryItems(smart, filter, c.order, c.grouped, 0, database, locations, {}, ours);
        // The reference read knows nothing of playlists, so it gets rule and filter combined into
        // one condition on the whole library.
        const std::vector<VignetteItem> theirs =
            tilesThroughTracks(database, c.order, c.grouped, 0, withFilter(filter, rule), locations);
        EXPECT_FALSE(theirs.empty());
        EXPECT_EQ(described(ours), described(theirs));
        EXPECT_TRUE(ours == theirs);
    }
}

}  // namespace TestFile_library_albums_AlbumGridReadTest
}  // namespace Corvelane::Testing
