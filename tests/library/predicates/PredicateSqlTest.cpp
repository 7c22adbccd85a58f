// SPDX-License-Identifier: GPL-3.0-or-later
// Rule trees as WHERE text: the texts and join sets, the values bound in place of every
// constant, the rows each text selects on a small library, and hostile trees.

#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_predicates_PredicateSqlTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

using E = PredicateExpression;
using K = PredicateKey;
using C = ComparisonType;

E key(K k)
{
    return E::forKey(k);
}
E integer(std::int64_t v)
{
    return E(v);
}
E text(const char* v)
{
    return E(std::string(v));
}

// The comparison type stands between the operands so that a row reads like the rule: rating, at
// least, 4. An option of 0 asks for no special matching.
Predicate compare(E left, C type, E right, std::uint32_t option = 0)
{
    return Predicate(std::move(left), std::move(right), type, option);
}

// One rule tree with everything the SQL side derives from it. The literal and the bound text must
// differ only in how constants appear, so a new row has to keep the two in step.
struct TextCase {
    std::string name;
    Predicate tree;
    std::string literal;             // written-out constants
    std::string bound;               // with placeholders
    // The order matters because placeholders carry no names: the first value belongs to the first
    // question mark in the bound text.
    std::vector<SqlValue> values;    // bound in order
    // Tables the query must join for the text to be valid. They are gathered separately from the
    // text, by usedKeys.
    std::set<PredicateJoin> joins;
};

// Builds the table anew on each call, as a function and not a global, so that no trees are
// constructed before the tests start.
std::vector<TextCase> textCases()
{
    // Written as (julianday('now') - 30): the function becomes SQL while the 30 stays a constant
    // and is bound like any other.
    const auto daysAgo = E::forFunction(PredicateFunction::subtract,
                                        {E::forFunction(PredicateFunction::now, {}), integer(30)});
    return {
        {"constant true", Predicate(true), "1", "1", {}, {}},
        {"constant false", Predicate(false), "0", "0", {}, {}},
        {"empty and", Predicate(CompoundType::andPredicate, {}), "1", "1", {}, {}},
        {"empty not", Predicate(CompoundType::notPredicate, {}), "1", "1", {}, {}},
        {"rating at least", compare(key(K::rating), C::greaterThanOrEqualTo, integer(4)),
         "( tracks.rating >= 4 )", "( tracks.rating >= ? )", {std::int64_t{4}}, {}},
        {"album title contains, any case", compare(key(K::albumTitle), C::contains, text("Live"), 1),
         "( album.title LIKE '%Live%' ESCAPE '\\' )", "( album.title LIKE ? ESCAPE '\\' )", {std::string("%Live%")},
         {PredicateJoin::Album}},
        {"title begins with a quote", compare(key(K::title), C::beginsWith, text("Don't")),
         "( tracks.title LIKE 'Don''t%' ESCAPE '\\' )", "( tracks.title LIKE ? ESCAPE '\\' )",
         {std::string("Don't%")}, {}},
        {"pattern characters are literal", compare(key(K::title), C::contains, text("5%_\\")),
         "( tracks.title LIKE '%5\\%\\_\\\\%' ESCAPE '\\' )", "( tracks.title LIKE ? ESCAPE '\\' )",
         {std::string("%5\\%\\_\\\\%")}, {}},
        {"exact contains goes through GLOB", compare(key(K::title), C::contains, text("a*["), 4),
         "( tracks.title GLOB '*a[*][[]*' )", "( tracks.title GLOB ? )", {std::string("*a[*][[]*")}, {}},
        {"added on a day", compare(key(K::addedDate), C::equalTo, text("2021-05-03")),
         "( date(tracks.added_date) IS '2021-05-03' )", "( date(tracks.added_date) IS ? )",
         {std::string("2021-05-03")}, {}},
        {"last played is a text", compare(key(K::lastPlayedDate), C::equalTo, text("2021-05-03")),
         "( tracks.last_played_date IS '2021-05-03' )", "( tracks.last_played_date IS ? )",
         {std::string("2021-05-03")}, {}},
        {"empty text is no value", compare(key(K::title), C::equalTo, text("")), "( tracks.title IS NULL )",
         "( tracks.title IS NULL )", {}, {}},
        {"ids in a list", compare(key(K::track_id), C::in, E::integerList({1, 2, 3})),
         "( tracks.track_id IN (1, 2, 3) )", "( tracks.track_id IN (?, ?, ?) )",
         {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}}, {}},
        {"ids in an empty list", compare(key(K::track_id), C::in, E::integerList({})),
         "( tracks.track_id IN () )", "( tracks.track_id IN () )", {}, {}},
        {"genre in texts", compare(key(K::genre), C::in, E::stringList({"Rock", "Jazz"})),
         "( tracks.genre IN ('Rock', 'Jazz') )", "( tracks.genre IN (?, ?) )",
         {std::string("Rock"), std::string("Jazz")}, {}},
        {"genre in texts, any case", compare(key(K::genre), C::in, E::stringList({"rock"}), 1),
         "( tracks.genre COLLATE NOCASE IN ('rock') )", "( tracks.genre COLLATE NOCASE IN (?) )",
         {std::string("rock")}, {}},
        {"year between", compare(key(K::year), C::between, E::aggregate({integer(1990), integer(1999)})),
         "( tracks.year BETWEEN 1990 AND 1999 )", "( tracks.year BETWEEN ? AND ? )",
         {std::int64_t{1990}, std::int64_t{1999}}, {}},
        {"artist not among", compare(E::aggregate({key(K::artist_id)}), C::notContains, integer(7)),
         "( 7 IN (any_artist.artist_id) ) IS NOT TRUE", "( ? IN (any_artist.artist_id) ) IS NOT TRUE",
         {std::int64_t{7}}, {PredicateJoin::AnyArtist}},
        {"added in the last 30 days", compare(key(K::addedDate), C::greaterThan, daysAgo),
         "( tracks.added_date > (julianday('now') - 30) )", "( tracks.added_date > (julianday('now') - ?) )",
         {std::int64_t{30}}, {}},
        {"reals", compare(key(K::bpm), C::in, E::realList({2.0, 0.5, 0.0000001})),
         "( tracks.bpm IN (2, 0.500000, 0.000000) )", "( tracks.bpm IN (?, ?, ?) )", {2.0, 0.5, 0.0000001}, {}},
        {"not reads its first operand only",
         Predicate(CompoundType::notPredicate, {compare(key(K::albumTitle), C::equalTo, text("A")),
                                                compare(key(K::composerName), C::equalTo, text("B"))}),
         "( NOT ( album.title IS 'A' ) )", "( NOT ( album.title IS ? ) )", {std::string("A")},
         {PredicateJoin::Album, PredicateJoin::Composer}},
        {"unknown comparison", compare(key(K::title), static_cast<C>(14), text("x")), "0", "0", {}, {}},
    };
}

}  // namespace

TEST(PredicateSql, TextsValuesAndJoins)
{
    for (const auto& c : textCases()) {
        EXPECT_EQ(Predicate::toSqlLiteral(c.tree, "tracks"), c.literal) << c.name;
        // The bound form returns text and values together; they belong to each other and must come
        // from the same call.
        const SqlWhere where = Predicate::toSqlWhere(c.tree, "tracks");
        EXPECT_EQ(where.text, c.bound) << c.name;
        EXPECT_EQ(where.values, c.values) << c.name;
        EXPECT_EQ(Predicate::usedKeys(c.tree), c.joins) << c.name;
    }
    // With an empty table name the column stands alone, without a leading dot.
    EXPECT_EQ(Predicate::toSqlLiteral(compare(key(K::rating), C::greaterThanOrEqualTo, integer(4)), ""),
              "( rating >= 4 )");
    // Options without an effect read as none.
    auto withOption2 = compare(key(K::title), C::lessThan, text("m"), 2);
    // Both the text and the values must agree, so option 2 leaves no trace in a "less than"
    // comparison.
    EXPECT_EQ(Predicate::toSqlWhere(withOption2, "tracks"),
              Predicate::toSqlWhere(compare(key(K::title), C::lessThan, text("m"), 0), "tracks"));
    // An expression can be written without a rule around it, and the table name passed in becomes
    // the prefix of the column.
    EXPECT_EQ(PredicateExpression::toSqlLiteral(E::forKey(3), "t"), "t.title");
    PredicateExpression kind3;
    kind3.type = 3;
    // An expression of an unknown kind has no text at all.
    EXPECT_EQ(PredicateExpression::toSqlLiteral(kind3, "tracks"), "");
}

namespace {

// Twenty tracks with the fields the rules below look at.
class RuleLibrary : public ::testing::Test {
protected:
    // Runs before each test, so every test starts with a fresh library and may add rows without
    // affecting another.
    void SetUp() override
    {
        db = makeNewLibrary(dir.file("rules.sqlite"));
        const auto live = insertAlbum(*db, "Live at Home");
        const auto studio = insertAlbum(*db, "Studio");
        const auto miles = insertArtist(*db, "Miles");
        const auto nina = insertArtist(*db, "Nina");
        // Chosen for the edge cases of matching: pairs that differ only in case, quotes, the
        // pattern characters %, _ and *, and accented letters. Reordering the titles changes which
        // rating, genre or album each one gets, and with it the row counts below.
        const char* titles[20] = {"Don't Stop", "don't look", "100% Pure", "a_b", "aXb", "Blue", "blue",
                                  "Green", "Red", "Rock On", "O'Neil", "Zed", "Émile", "émile", "Star*",
                                  "Quiet", "Loud", "Alpha", "Beta", "Gamma"};
        const char* genres[4] = {"Rock", "Jazz", "rock", "Pop"};
        // The fields follow from the index, so expected counts can be worked out by hand. Track 7,
        // for example, is in Studio, by Miles, with rating 1, year 1992, bpm 112.5, sample rate
        // 44100, added 21 days ago and genre Pop. Genre is NULL at 0, 5, 10 and 15, which gives
        // the rules rows without a value.
        for (int i = 0; i < 20; ++i) {
            const auto id = insertTrack(*db, titles[i], i % 3 == 0 ? live : studio);
            ids.push_back(id);
            linkTrackArtist(*db, id, i % 2 ? miles : nina);
            std::string sql = "UPDATE tracks SET rating = " + std::to_string(i % 6) +
                              ", year = " + std::to_string(1985 + i) +
                              ", bpm = " + std::to_string(60 + i * 7.5) +
                              ", sample_rate = " + std::to_string(i % 4 ? 44100 : 96000) +
                              ", added_date = julianday('now') - " + std::to_string(i * 3) +
                              (i % 5 ? ", genre = '" + std::string(genres[i % 4]) + "'" : ", genre = NULL") +
                              " WHERE track_id = " + std::to_string(id);
            execSql(*db, sql);
        }
    }

    // Track ids selected by a WHERE text, each once.
    std::vector<std::int64_t> rows(const std::string& where, const std::vector<SqlValue>& values,
                                   const std::set<PredicateJoin>& joins)
    {
        // The WHERE text goes in parentheses so that an OR in it cannot escape the source
        // condition. Joining artists can repeat a track, hence DISTINCT, and the fixed order lets
        // two results be compared as vectors.
        const std::string sql = "SELECT DISTINCT tracks.track_id FROM tracks" + LibraryDatabase::joinClausesText(joins) +
                                " WHERE tracks.source = 0 AND (" + where + ") ORDER BY 1";
        // The statement is created, bound, stepped and destroyed inside the callback, so it does
        // not outlive the use of the connection there; just the ids leave it.
        return db->runSync([&] {
            Corvelane::Platform::SqliteStatement statement(db->connection(), sql);
            // An empty list is passed for the written-out form, whose text has no placeholders.
            bindSqlValues(statement, values);
            std::vector<std::int64_t> found;
            while (statement.step()) found.push_back(statement.columnInt64(0));
            return found;
        });
    }

    // Runs the form with placeholders. The joins come from the same tree, since the text may name
    // columns of the joined tables.
    std::vector<std::int64_t> boundRows(const Predicate& tree)
    {
        const auto where = Predicate::toSqlWhere(tree, "tracks");
        return rows(where.text, where.values, Predicate::usedKeys(tree));
    }

    // Runs the form with written-out constants, so comparing it with boundRows shows whether
    // quoting changed what a rule selects.
    std::vector<std::int64_t> literalRows(const Predicate& tree)
    {
        return rows(Predicate::toSqlLiteral(tree, "tracks"), {}, Predicate::usedKeys(tree));
    }

    // Declared before db because members are destroyed in reverse order: the database goes first,
    // while the directory holding its file is still there.
    TempDir dir;
    std::unique_ptr<LibraryDatabase> db;
    std::vector<std::int64_t> ids;
};

}  // namespace

TEST_F(RuleLibrary, BoundAndWrittenOutTextsSelectTheSameRows)
{
    struct Case {
        std::string name;
        Predicate tree;
        // Worked out from the values SetUp gives, so a wrong rule is noticed even when both forms
        // agree on it.
        std::size_t count;
    };
    // Ratings run from 0 to 5, and "at least 4" hits indexes 4, 5, 10, 11, 16 and 17, so 6 rows.
    // The genre rock sits at 2, 6, 14 and 18, index 10 being NULL; any case adds the four Rock
    // tracks for 8. "Genre not contains o" counts four Jazz tracks and the four without a genre.
    // Hi-res gives five tracks and rating 5 three others, 8 together. A bpm above 150.5 starts at
    // index 13, where it is 157.5, leaving 7.
    const std::vector<Case> cases = {
        {"rating at least 4", compare(key(K::rating), C::greaterThanOrEqualTo, integer(4)), 6},
        {"album contains live", compare(key(K::albumTitle), C::contains, text("live"), 1), 7},
        {"begins with don't, any case", compare(key(K::title), C::beginsWith, text("don't")), 2},
        {"begins with don't, exact", compare(key(K::title), C::beginsWith, text("don't"), 4), 1},
        {"percent is literal", compare(key(K::title), C::contains, text("%")), 1},
        {"underscore is literal", compare(key(K::title), C::contains, text("_")), 1},
        {"star is literal when exact", compare(key(K::title), C::endsWith, text("*"), 4), 1},
        {"exact like pattern", compare(key(K::title), C::like, text("b%"), 4), 1},
        {"genre in, as stored", compare(key(K::genre), C::in, E::stringList({"rock"})), 4},
        {"genre in, any case", compare(key(K::genre), C::in, E::stringList({"rock"}), 1), 8},
        {"genre not contains", compare(key(K::genre), C::notContains, text("o")), 8},
        {"years between", compare(key(K::year), C::between, E::aggregate({integer(1990), integer(1994)})), 5},
        {"bpm above a real", compare(key(K::bpm), C::greaterThan, E(150.5)), 7},
        {"recently added",
         compare(key(K::addedDate), C::greaterThan,
                 E::forFunction(PredicateFunction::subtract, {E::forFunction(PredicateFunction::now, {}), integer(10)})),
         4},
        {"hi-res or high rating",
         Predicate(CompoundType::orPredicate, {compare(key(K::sampleRate), C::greaterThan, integer(48000)),
                                               compare(key(K::rating), C::equalTo, integer(5))}),
         8},
        {"not by miles", compare(E::aggregate({key(K::artistsNames)}), C::notContains, text("Miles")), 10},
        {"quote in a value", compare(key(K::title), C::equalTo, text("O'Neil")), 1},
    };
    for (const auto& c : cases) {
        const auto bound = boundRows(c.tree);
        EXPECT_EQ(bound.size(), c.count) << c.name;
        // Compares the ids and not just the counts, so two forms that select different tracks in
        // equal number still fail.
        EXPECT_EQ(bound, literalRows(c.tree)) << c.name;
    }
}

TEST_F(RuleLibrary, HostileTreesSelectNothing)
{
    // Pasted into a statement unquoted, this text would make the condition true for every row, so
    // a single returned row would give it away.
    const std::string injected = " OR 1=1 OR tracks.title = ";
    auto deep = compare(key(K::title), C::equalTo, text("Blue"));
    // Each round wraps the previous tree in one more NOT, ending ten levels beyond the limit.
    for (int i = 0; i < Predicate::kMaxSqlDepth + 10; ++i) deep = Predicate(CompoundType::notPredicate, {deep});
    struct Case {
        std::string name;
        Predicate tree;
        bool refused;  // the whole text is "0"
    };
    // Several rows put the unusable rule under a NOT on purpose. If only that rule became "0", the
    // NOT around it would turn it into true and select the whole library, so the complete text
    // must be "0". Rows marked false are ordinary rules with odd texts: they keep their SQL, and
    // they select nothing because no title holds such a text.
    const std::vector<Case> cases = {
        {"list element closing the pattern", compare(key(K::title), C::contains, E::stringList({injected})), true},
        {"list element, begins with", compare(key(K::title), C::beginsWith, E::stringList({"x' OR 1=1 --"})), true},
        {"list element, not contains",
         Predicate(CompoundType::notPredicate, {compare(key(K::title), C::notContains, E::stringList({injected}))}),
         true},
        {"column as pattern", compare(key(K::title), C::contains, key(K::genre)), true},
        {"list element in an in-list", compare(key(K::title), C::in, E::stringList({injected, "x' OR '1'='1"})), false},
        {"quotes in a text", compare(key(K::title), C::equalTo, text("' OR '1'='1")), false},
        {"quotes in a pattern", compare(key(K::title), C::contains, text("' OR '1'='1")), false},
        {"short between", compare(key(K::year), C::between, E::aggregate({integer(1990)})), true},
        {"between without an aggregate", compare(key(K::year), C::between, integer(1990)), true},
        {"short function",
         Predicate(CompoundType::notPredicate,
                   {compare(key(K::year), C::equalTo, E::forFunction(PredicateFunction::subtract, {integer(1)}))}),
         true},
        {"unknown key under not", Predicate(CompoundType::notPredicate, {compare(E::forKey(37), C::equalTo, integer(1))}),
         true},
        {"deep nesting", deep, true},
    };
    for (const auto& c : cases) {
        const auto where = Predicate::toSqlWhere(c.tree, "tracks");
        if (c.refused) {
            EXPECT_EQ(where.text, "0") << c.name;
            // A leftover value would have no placeholder to go to in the text "0".
            EXPECT_TRUE(where.values.empty()) << c.name;
        }
        // Checked for both groups by running the query, so the accepted texts must also be valid
        // SQL.
        EXPECT_TRUE(boundRows(c.tree).empty()) << c.name;
    }
}

// SQLite refuses LIKE against a row value and MATCH outside a full-text table when the
// statement runs; such a rule selects nothing instead, wherever it sits in the tree, and a
// single pattern still selects its rows.
TEST_F(RuleLibrary, LikeAgainstAListAndMatchesSelectNothingInsteadOfFailing)
{
    // Selects six tracks on its own. Joined by OR with an unusable rule it must select none, which
    // shows that the refusal covers the whole tree and not one branch.
    const auto rated = compare(key(K::rating), C::greaterThanOrEqualTo, integer(4));
    struct Case {
        const char* name;
        Predicate tree;
        std::size_t count;
    };
    // The last row is the counterpart: the single pattern b% ignores case and finds Blue, blue and
    // Beta.
    const std::vector<Case> cases = {
        {"like a text list", compare(key(K::title), C::like, E::stringList({"b%", "d%"})), 0},
        {"like a text list, exact", compare(key(K::title), C::like, E::stringList({"b%"}), 4), 0},
        {"like an integer list", compare(key(K::year), C::like, E::integerList({1990, 1991})), 0},
        {"like an aggregate", compare(key(K::title), C::like, E::aggregate({text("b%"), text("d%")})), 0},
        {"a list like a text", compare(E::aggregate({key(K::title), key(K::genre)}), C::like, text("b%")), 0},
        {"matches a text", compare(key(K::title), C::matches, text("blue")), 0},
        {"matches under not", Predicate(CompoundType::notPredicate, {compare(key(K::genre), C::matches, text("r*"))}),
         0},
        {"matches beside a usable rule", Predicate(CompoundType::orPredicate,
                                                   {rated, compare(key(K::title), C::matches, text("blue"))}),
         0},
        {"like one pattern", compare(key(K::title), C::like, text("b%")), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the try block because they are compared after it.
        std::vector<std::int64_t> bound, literal;
        try {
            bound = boundRows(c.tree);
            literal = literalRows(c.tree);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the statement failed: " << e.what();
            // After an exception the lists are incomplete, so comparing them would only add
            // misleading failures.
            continue;
        }
        EXPECT_EQ(bound.size(), c.count);
        EXPECT_EQ(bound, literal);
        // An empty result could also come from a rule that simply matches nothing; the text "0"
        // shows that the rule was refused before reaching SQLite.
        if (c.count == 0) { EXPECT_EQ(Predicate::toSqlWhere(c.tree, "tracks").text, "0"); }
    }
}

// SQLite refuses longer LIKE and GLOB patterns when the statement runs, which would empty
// even a "does not contain" list: such rules are refused when saved, with the reason.
TEST_F(RuleLibrary, RulesWithPatternsLongerThanSqliteTakesAreRefusedAtSave)
{
    // Exactly at the limit by itself. "Contains" puts a wildcard on both sides and "begins with"
    // one at the end, which takes the pattern two bytes or one byte over.
    const std::string longText(Predicate::kMaxPatternBytes, 'x');
    // Two bytes shorter, so that with both wildcards the pattern has exactly kMaxPatternBytes and
    // must still be accepted.
    const std::string fitting(Predicate::kMaxPatternBytes - 2, 'x');
    struct Case {
        const char* name;
        Predicate tree;
        bool refused;
    };
    // "Like" adds no wildcards of its own, so its text gets two more characters to go over the
    // limit. Equality makes no pattern, so twice the limit is fine there. The row under NOT checks
    // that the whole tree is searched for such patterns.
    const std::vector<Case> cases = {
        {"does not contain", compare(key(K::title), C::notContains, E(longText)), true},
        {"begins with, exact", compare(key(K::title), C::beginsWith, E(longText), 4), true},
        {"like", compare(key(K::title), C::like, E(longText + "xx")), true},
        {"under not", Predicate(CompoundType::notPredicate, {compare(key(K::genre), C::contains, E(longText))}), true},
        {"contains, just fitting", compare(key(K::title), C::contains, E(fitting)), false},
        {"equal to a long text", compare(key(K::title), C::equalTo, E(longText + longText)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds a reason when the rule cannot be saved and is empty when it can.
        const auto refusal = Predicate::saveRefusal(c.tree);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_NE(refusal->find("too long"), std::string::npos) << *refusal;
        } else {
            // A rule accepted for saving must also run, or the limit checked here would not match
            // the one SQLite applies.
            EXPECT_NO_THROW(boundRows(c.tree));
        }

        // Counted anew for each case, because accepted playlists stay in the table and raise the
        // number for later ones.
        const auto before = queryInt(*db, "SELECT COUNT(*) FROM playlists");
        Playlist playlist(db.get());
        playlist.title = c.name;
        playlist.type = PlaylistType::smart;
        // The tree is handed over as its JSON text, so the check in save() works on the stored
        // form and not on the tree built here.
        playlist.predicateText = Predicate::toJsonText(c.tree);
        EXPECT_EQ(playlist.save(), !c.refused);
        // A refused save must leave no row behind, which the return value alone would not show.
        EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM playlists"), before + (c.refused ? 0 : 1));
    }
}

}  // namespace TestFile_library_predicates_PredicateSqlTest
