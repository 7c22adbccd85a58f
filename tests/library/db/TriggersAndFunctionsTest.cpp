// SPDX-License-Identifier: GPL-3.0-or-later
// The SQL functions, the triggers that keep full-text rows and sort keys current, and the
// full-text query text made from what a user types.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_db_TriggersAndFunctionsTest {

using namespace Corvelane::Testing;
using Corvelane::Data::LibraryDatabase;

namespace {

// Ids are joined straight into SQL text; as plain integers they need no quoting or escaping.
std::string id(std::int64_t value)
{
    return std::to_string(value);
}

}  // namespace

// The rows are set up so that the possible orders give different answers: two artists carry sort
// names that reverse the order of their names, one track has a conductor, and one album has no
// artist at all. Each function is then called through a plain SELECT.
TEST(LibraryFunctions, ResultsOfEachFunction)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    // "B" sorts first by its sort name although its name is later.
    auto b = insertArtist(*db, "B", 0, "Aardvark");
    auto a = insertArtist(*db, "A", 0, "Zebra");
    auto x = insertArtist(*db, "X");
    auto y = insertArtist(*db, "Y");
    // Linked to "Odd", this artist shows that an empty sort name counts as none:
    // album_first_artist_sort_name gives NULL there, just as it does for "Bare", which has no
    // artist.
    auto emptySort = insertArtist(*db, "Nobody", 0, "");
    auto album = insertAlbum(*db, "Album");
    auto bareAlbum = insertAlbum(*db, "Bare");
    auto oddAlbum = insertAlbum(*db, "Odd");
    linkAlbumArtist(*db, album, b);
    linkAlbumArtist(*db, album, a);
    linkAlbumArtist(*db, oddAlbum, emptySort);
    auto t1 = insertTrack(*db, "One", album);
    // Linked as A then B while 'B, A' is expected, so neither link order nor name order can pass;
    // "Aardvark" before "Zebra" does.
    linkTrackArtist(*db, t1, a);
    linkTrackArtist(*db, t1, b);
    auto t2 = insertTrack(*db, "Two", album);
    linkTrackArtist(*db, t2, x);
    linkTrackArtist(*db, t2, y);
    // Y is a linked artist and the conductor at once. The track's key has to equal that of 'Y, X',
    // with Y in front and listed once.
    execSql(*db, "UPDATE tracks SET conductor_id = " + id(y) + " WHERE track_id = " + id(t2));
    // X is the only artist here, so leaving X out leaves nobody, and the result has to be NULL,
    // not an empty key.
    auto t3 = insertTrack(*db, "Three", album);
    linkTrackArtist(*db, t3, x);

    struct Case {
        std::string expression;
        std::string expected;  // quote() of the result
    };
    // quote() keeps NULL apart from text: a null result reads NULL, the text Album reads 'Album'.
    // The display functions join names while the keys join sort names, so without artist A the
    // album's key is that of 'Aardvark', not of 'B'. Empty and null input to collated_string both
    // give a zero-length blob, which typeof and length turn into blob0. 'Track 2' has to come
    // before 'Track 10', an order that plain byte comparison would reverse because '1' is below
    // '2'.
    const std::vector<Case> cases = {
        {"get_track_artists(" + id(t1) + ")", "'B, A'"},
        {"get_album_artists(" + id(album) + ")", "'B, A'"},
        {"get_track_artists(NULL)", "NULL"},
        {"get_artist_name(NULL)", "NULL"},
        {"get_artist_name(9999)", "NULL"},
        {"get_album_title(" + id(album) + ")", "'Album'"},
        // The conductor comes first whatever the keys say.
        {"track_sort_binary_artists(" + id(t2) + ") = collated_string('Y, X')", "1"},
        {"track_sort_binary_artists_except(" + id(t3) + ", " + id(x) + ")", "NULL"},
        {"album_sort_binary_artists_except(" + id(album) + ", " + id(a) + ") = collated_string('Aardvark')", "1"},
        {"album_first_artist_sort_name(" + id(album) + ")", "X'4161726476617226B'"},
        {"album_first_artist_sort_name(" + id(bareAlbum) + ")", "NULL"},
        {"album_first_artist_sort_name(" + id(oddAlbum) + ")", "NULL"},
        {"typeof(collated_string('')) || length(collated_string(''))", "'blob0'"},
        {"typeof(collated_string(NULL)) || length(collated_string(NULL))", "'blob0'"},
        {"collated_string('Track 2') < collated_string('Track 10')", "1"},
    };
    for (const auto& c : cases) {
        std::string result = queryText(*db, "SELECT quote(" + c.expression + ")");
        // An expected value starting with X' stands for a blob. Its content is compared as text
        // and its storage class asked for separately, since the cast alone would also accept a
        // text result.
        if (c.expected.rfind("X'", 0) == 0) {
            EXPECT_EQ(queryText(*db, "SELECT CAST(" + c.expression + " AS TEXT)"), "Aardvark") << c.expression;
            EXPECT_EQ(queryText(*db, "SELECT typeof(" + c.expression + ")"), "blob") << c.expression;
        } else {
            EXPECT_EQ(result, c.expected) << c.expression;
        }
    }
}

// One database goes through all the steps in order, so a step starts from what the earlier ones
// left: the composer is already renamed when it is deleted. Moving a step changes what the later
// ones must expect.
TEST(LibraryTriggers, FullTextRowsAndSortKeysFollowTheRows)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    auto composer = insertArtist(*db, "Glenn Gould");
    auto performer = insertArtist(*db, "Performer");
    auto album = insertAlbum(*db, "Goldberg Variations");
    linkAlbumArtist(*db, album, performer);
    auto track = insertTrack(*db, "Aria", album);
    auto streaming = insertTrack(*db, "Streamed", std::nullopt, 1);
    // The composer and album keys are written by hand, so that later steps can check that saving
    // the artist or the album replaces them.
    execSql(*db, "UPDATE tracks SET composer_id = " + id(composer) + ", sort_binary_composer = collated_string('Glenn "
                 "Gould'), sort_binary_album = collated_string('Goldberg Variations') WHERE track_id = " + id(track));
    execSql(*db, "UPDATE albums SET composer_id = " + id(composer));
    // The performer is linked first, yet 'Glenn Gould, Performer' is expected, so link order must
    // not decide the list.
    linkTrackArtist(*db, track, performer);
    linkTrackArtist(*db, track, composer);
    execSql(*db, "INSERT INTO playlists (title, type) VALUES ('Smart one', 7)");

    struct Step {
        // Empty when the check looks at one more effect of the action before it.
        std::string action;
        // Columns that may be null go through quote(), because || with a NULL operand gives NULL
        // and would swallow the rest of the text.
        std::string check;
        std::string expected;
    };
    // The artist update tells the two kinds of text apart: full-text rows take the name, giving
    // 'Gould, Glenn, Performer', while the sort key takes the sort name and equals that of 'Gould,
    // Performer'. Deleting the album keeps its track, with album_id and album key both null, hence
    // NULLNULL.
    const std::vector<Step> steps = {
        {"", "SELECT quote(artists) || '|' || quote(composer) || '|' || album FROM tracks_fts WHERE rowid = " + id(track),
         "'Glenn Gould, Performer'|'Glenn Gould'|Goldberg Variations"},
        {"", "SELECT count(*) FROM tracks_fts WHERE rowid = " + id(streaming), "0"},
        {"", "SELECT title || type FROM playlists_fts", "Smart one7"},
        // Saving an artist re-keys its tracks and albums and renames it in their full-text rows.
        {"UPDATE artists SET name = 'Gould, Glenn', sort_name = 'Gould', sort_binary_name = collated_string('Gould') "
         "WHERE artist_id = " + id(composer),
         "SELECT composer || '|' || artists FROM tracks_fts WHERE rowid = " + id(track),
         "Gould, Glenn|Gould, Glenn, Performer"},
        {"", "SELECT composer FROM albums_fts WHERE rowid = " + id(album), "Gould, Glenn"},
        {"", "SELECT sort_binary_composer = collated_string('Gould') FROM tracks", "1"},
        {"", "SELECT sort_binary_artists = collated_string('Gould, Performer') FROM tracks WHERE track_id = " + id(track),
         "1"},
        {"UPDATE albums SET sort_binary_title = collated_string('New') WHERE album_id = " + id(album),
         "SELECT sort_binary_album = collated_string('New') FROM tracks WHERE track_id = " + id(track), "1"},
        // Deleting the composer, also a linked artist: keys recomputed without it first.
        {"DELETE FROM artists WHERE artist_id = " + id(composer),
         "SELECT quote(sort_binary_composer) || '|' || (sort_binary_artists = collated_string('Performer')) FROM "
         "tracks WHERE track_id = " + id(track),
         "NULL|1"},
        {"", "SELECT artists FROM tracks_fts WHERE rowid = " + id(track), "Performer"},
        {"DELETE FROM albums", "SELECT quote(sort_binary_album) || quote(album_id) FROM tracks WHERE track_id = " + id(track),
         "NULLNULL"},
        {"DELETE FROM tracks", "SELECT count(*) FROM tracks_fts", "0"},
    };
    for (const auto& step : steps) {
        if (!step.action.empty()) execSql(*db, step.action);
        EXPECT_EQ(queryText(*db, step.check), step.expected) << step.action << "\n" << step.check;
    }
}

// Typed text becomes a row of quoted strings, so AND, OR, NOT and NEAR are searched for as words
// instead of acting as operators. A word gets a * for prefix search; one broken by a hyphen,
// apostrophe or colon has it on the last piece only, as c-moll gives "c" "moll"*. Text with
// nothing to search for gives "", which is valid and matches no row.
TEST(LibraryFullTextQuery, EveryTypedTextSearchesWithoutSyntaxError)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    for (const char* title : {"Earth, Wind & Fire", "Glenn Gould Goldberg", "c-moll Messe", "Guns N' Roses",
                              "AND then", "Bach Partita", "(Live) Song"})
        insertTrack(*db, title);

    struct Case {
        std::string typed;
        std::string query;
        int matches;
    };
    // Typed quotes keep a phrase whole and without a *. An unclosed quote runs to the end, so bach
    // "part looks for the full word part and does not find Partita. Typed * and ^ disappear, while
    // parentheses stay inside the strings; "(Live)"* still finds its title because the tokenizer
    // skips them. The last case passes a length of 3, as a string built from the bare literal
    // would end at the zero byte.
    const std::vector<Case> cases = {
        {"", R"("")", 0},
        {".", R"("")", 0},
        {"(", R"("")", 0},
        {")", R"("")", 0},
        {"bach", R"("bach"*)", 1},
        {"glenn gould", R"("glenn"* "gould"*)", 1},
        {"c-moll", R"("c" "moll"*)", 1},
        {"Earth, Wind & Fire", R"("Earth"* "Wind"* "Fire"*)", 1},
        {"Guns N' Roses", R"("Guns"* "N"* "Roses"*)", 1},
        {"AND", R"("AND"*)", 1},
        {"OR NOT", R"("OR"* "NOT"*)", 0},
        {"\"glenn gould\" gold", R"("glenn gould" "gold"*)", 1},
        {"bach \"part", R"("bach"* "part")", 0},
        {"bach\"", R"("bach"*)", 1},
        {"bach* gould", R"("bach"* "gould"*)", 0},
        {"  gould  ", R"("gould"*)", 1},
        {"it's", R"("it" "s"*)", 0},
        {"title:bach", R"("title" "bach"*)", 0},
        {"NEAR(a b)", R"q("NEAR(a"* "b)"*)q", 0},
        {"{title} : x ^y", R"("{title}"* "x"* "y"*)", 0},
        {"\"\"\"", R"("")", 0},
        {"(Live)", R"q("(Live)"*)q", 1},
        {std::string("a\0b", 3), "\"a\" \"b\"*", 0},
    };
    for (const auto& c : cases) {
        std::string query = LibraryDatabase::ftsMatchQuery(c.typed);
        EXPECT_EQ(query, c.query) << c.typed;
        // Split back into its phrases, the expression is whole again.
        std::string joined;
        for (const std::string& phrase : LibraryDatabase::ftsMatchPhrases(query))
            joined += (joined.empty() ? "" : " ") + phrase;
        EXPECT_EQ(joined, query) << c.typed;
        int matches = db->runSync([&] {
            Corvelane::Platform::SqliteStatement statement(db->connection(),
                                                           "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH ?");
            statement.bindText(1, query);
            // The MATCH text is bound, so a syntax error in it shows up when stepping, not when
            // preparing. EXPECT is used because ASSERT returns without a value, which a lambda
            // returning a number cannot do.
            EXPECT_TRUE(statement.step());
            return statement.columnInt(0);
        });
        EXPECT_EQ(matches, c.matches) << c.typed;
    }
}

TEST(LibraryFullTextQuery, PhrasesOfAnExpression)
{
    using Phrases = std::vector<std::string>;
    // A doubled quote is an escaped quote inside the phrase, not its end, and the space in "c d"
    // does not split either. The * stays with its phrase.
    EXPECT_EQ(LibraryDatabase::ftsMatchPhrases(R"("a""b"* "c d")"), (Phrases{R"("a""b"*)", R"("c d")"}));
    // Anything but a row of quoted strings is not split: a wrong phrase would take another
    // phrase's row count.
    for (const char* other : {"a OR b", R"("a)", R"("a"b)", R"("a" OR "b")", R"("a"**)", R"({title} : "a")"})
        EXPECT_TRUE(LibraryDatabase::ftsMatchPhrases(other).empty()) << other;
}

TEST(LibraryFullTextQuery, JoinClausesInKindOrder)
{
    using Corvelane::Data::TrackJoin;
    EXPECT_EQ(LibraryDatabase::joinClausesText({}), "");
    // Soloist is passed first but the album join comes out first, so the order does not depend on
    // the caller. Each clause starts with a space and can be appended directly to a FROM clause.
    EXPECT_EQ(LibraryDatabase::joinClausesText({TrackJoin::Soloist, TrackJoin::Album}),
              " LEFT OUTER JOIN albums album ON tracks.album_id = album.album_id LEFT OUTER JOIN artists soloist ON "
              "tracks.soloist_id = soloist.artist_id");
    // One kind expands to three joins. The last two are inner joins, so tracks without an album
    // artist drop out and a track with two of them appears twice.
    EXPECT_EQ(LibraryDatabase::joinClausesText({TrackJoin::AnyAlbumArtist}),
              " LEFT OUTER JOIN albums albforart ON tracks.album_id = albforart.album_id JOIN albums_artists albart ON "
              "albforart.album_id = albart.album_id JOIN artists any_album_artist ON any_album_artist.artist_id = "
              "albart.artist_id");
    EXPECT_EQ(LibraryDatabase::joinClausesText({static_cast<TrackJoin>(9)}), "");
}

TEST(LibraryFullTextQuery, TextKeysFollowTheLibraryCollators)
{
    TempDir dir;
    LibraryDatabase fresh(dir.file("fresh.sqlite"));
    // Before createSchema both keys return the text unchanged, so these two checks have to come
    // first.
    EXPECT_EQ(fresh.matchKey("Bach"), "Bach");
    EXPECT_EQ(fresh.numericSortKey("Bach"), "Bach");
    fresh.createSchema();
    EXPECT_EQ(fresh.matchKey(""), "");
    EXPECT_EQ(fresh.numericSortKey(""), "");
    // Match keys ignore case but keep accents apart.
    EXPECT_EQ(fresh.matchKey("Beyoncé"), fresh.matchKey("BEYONCÉ"));
    EXPECT_NE(fresh.matchKey("Beyoncé"), fresh.matchKey("Beyonce"));
    // Digits compare as numbers, 2 below 10, and unlike the match key this key still tells upper
    // from lower case.
    EXPECT_LT(fresh.numericSortKey("Disc 2"), fresh.numericSortKey("Disc 10"));
    EXPECT_NE(fresh.numericSortKey("bach"), fresh.numericSortKey("Bach"));
}

}  // namespace TestFile_library_db_TriggersAndFunctionsTest
